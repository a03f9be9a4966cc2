#pragma once
// The local check of a transaction's request, before any network traffic.
#include <QString>
#include <cstdint>

#include "RequestRecord.h"

namespace telvio112 {

// What the check reads of the Booster object besides the record: the credentials as they stand
// after the account files, and the binary file location.
struct ValidationInput {
    QString userKey;
    QString password;
    QString binaryFileLocation;
};

// 1 when the request may go to the gateway, else its ErrorCode. A limit that is exceeded (user
// key 8, password 9, originator 10, payload 12 or 27, MCC 14, MNC 15, notification addresses 17 to
// 19, missing recipient 20) wins, in that order; otherwise a location whose file gave no payload
// gives 4, a missing payload 21 and a file location of the wrong type 13. Lengths count bytes,
// which are the characters sent.
int16_t ValidateRequest(const ValidationInput& input, const RequestRecord& record);

}  // namespace telvio112

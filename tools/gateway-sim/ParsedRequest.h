#pragma once
// The meaning of a request's items, as the gateway reads them.
#include <QByteArray>
#include <optional>
#include <vector>

#include "RequestItems.h"

namespace gatewaysim {

struct ParsedRecipient {
    QByteArray number;        // 08
    QByteArray reference;     // 09
    QByteArray messageData;   // 50
    QByteArray deferredTime;  // 51
};

struct ParsedRequest {
    QByteArray clientId;         // 01
    QByteArray affiliateId;      // 43
    QByteArray protocolVersion;  // 02
    QByteArray method;           // 04
    QByteArray originator;       // 07
    std::vector<ParsedRecipient> recipients;
    std::vector<QByteArray> inquiryReferences;  // 22
    QByteArray messageData;                     // 11
    QByteArray binaryData;                      // 12
    bool flashing = false;                      // 10
    bool blinking = false;                      // 21
    QByteArray xSer;                            // 20
    QByteArray urlBuffered;                     // 13: notification addresses of the events
    QByteArray urlDelivered;                    // 14 (the component sends it twice)
    QByteArray urlNotDelivered;                 // 15
    QByteArray deferredTime;                    // 16
    QByteArray timeZone;                        // 17
    int notificationFormat = 0;                 // 24
    QByteArray separator;                       // 25
    QByteArray unlockCode;                      // 47
};

// Reads the items of a request. Returns nothing (and a reason in note) for an item the gateway
// does not know, a recipient item (09, 50, 51) before any 08 item, a number that does not read,
// a wrong client ID or protocol version, a missing method code, or more recipients (08) or
// inquiry references (22) than a client sends in one request (RequestLimits.h).
std::optional<ParsedRequest> InterpretRequestItems(const std::vector<RequestItem>& items, QByteArray* note);

}  // namespace gatewaysim

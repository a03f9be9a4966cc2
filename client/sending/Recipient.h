#pragma once
// One message of a job as the Send command hands it to the batch submission.
#include <QString>

namespace client {

struct Recipient {
    QString sRecipient;                   // the mobile number as the gateway receives it
    QString sRecipientName;               // the name of the recipients grid, at most 150 characters
    QString sTransactionReferenceNumber;  // gateway timestamp, "_" and the message's number in the job
    QString sMessageData;                 // personal text of a text SMS; empty otherwise
    QString sDeferredDeliveryTime;        // local delivery time as a date text; empty when sent at once
    QString sPhonebookName;               // without a name: the phone book's at the confirmation (JobRow)
};

}  // namespace client

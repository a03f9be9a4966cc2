#pragma once
// The request record of a gateway transaction and its serialisation into the request text: a flat
// sequence of items, each a 4-byte big-endian length (of code and value together), a two-digit
// field code and the value. Texts are bytes, one byte per character of Windows-1252.
#include <QByteArray>
#include <cstdint>
#include <vector>

namespace telvio112 {

// The 4 bytes of the value's 32-bit form, most significant first (6 -> 00 00 00 06).
QByteArray EncodeLength4(quint32 n);

// The big-endian count of the last 4 bytes of the text; a shorter text reads as if NUL bytes
// preceded it (so "" is 0). A value of 2^31 or more does not fit a signed 32-bit count and reads 0.
quint32 DecodeLength4(const QByteArray& text);

// One entry of the recipients list.
struct RequestRecipient {
    QByteArray sRecipient;
    QByteArray sTransactionReferenceNumber;
    QByteArray sMessageData;
    QByteArray sDeferredDeliveryTime;
};

// The values of a Booster (its properties, settings objects and lists) that a request carries,
// taken once when the transaction starts. The lists are copies: a change made while the
// transaction runs does not reach its request.
struct RequestValues {
    qint32 AffiliateID = 0;
    QByteArray PhysicalAddress;  // the machine's hardware address from the TCP layer
    QByteArray IP;
    QByteArray Originator;
    std::vector<RequestRecipient> Recipients;
    std::vector<QByteArray> InquiryReferences;  // sTransactionReferenceNumber of each entry
    QByteArray MessageData;
    QByteArray BinaryData;  // the chosen binary payload, one byte per character
    bool FlashingSMS = false;
    bool BlinkingSMS = false;
    qint16 MCC = 0;
    qint16 MNC = 0;
    QByteArray XSer;
    QByteArray URLBufferedMessageNotification;
    QByteArray URLDeliveryNotification;
    QByteArray URLNonDeliveryNotification;
    QByteArray DeferredDeliveryTime;
    QByteArray TimeZone;
    qint16 ReplaceMessage = 0;
    qint16 NotificationInquiryFormat = 0;
    QByteArray NotificationInquirySeparator;
    QByteArray VCardName;
    QByteArray VCardPhoneNumber;
    bool VoiceIndication = false;
    bool FaxIndication = false;
    bool EmailIndication = false;
    bool OtherIndication = false;
    quint8 CountVoiceMessages = 0;
    quint8 CountFaxMessages = 0;
    quint8 CountEmailMessages = 0;
    quint8 CountOtherMessages = 0;
    bool StoreMessage = false;
    QByteArray OriginatorUnlockCode;
    QByteArray WAPPushURL;
    QByteArray WAPPushDescription;
    QByteArray BinaryFileLocation;
    qint16 LifeTime = 0;
};

// The record of one transaction: the values plus the fixed identification and the method code.
struct RequestRecord : RequestValues {
    QByteArray ClientID;         // constants::kClientID
    QByteArray ProtocolVersion;  // constants::kProtocolVersion
    QByteArray MethodCode;       // "01" to "20"
};

// Builds the record of a transaction with the given method code (two digits).
RequestRecord BuildRequestRecord(const RequestValues& values, const QByteArray& methodCode);

// One item of the request text.
struct RequestItem {
    QByteArray Code;   // two ASCII digits, "01" to "52"
    QByteArray Value;  // the value text
    // EncodeLength4(code + value length), the code, the value.
    QByteArray Serialize() const;
    bool operator==(const RequestItem&) const = default;
};

// The record's items in the order they are sent (the item 14 twice, the message-waiting items
// only for method "13", optional items left out when empty or clear).
std::vector<RequestItem> RequestItems(const RequestRecord& record);

// The request text: the serialised items, one after the other, without separator.
QByteArray PutAllPropertiesIntoString(const RequestRecord& record);

}  // namespace telvio112

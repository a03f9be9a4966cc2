/*
 * Turns the values of a transaction into its request text. BuildRequestRecord copies the values
 * and adds the identification and method code, RequestItems lays the record out as an ordered list
 * of code and value pairs, and PutAllPropertiesIntoString joins their serialised forms. No state
 * is kept between calls, and no value is checked or shortened on the way, so limits have to be
 * enforced before the text is built.
 */
#include "RequestRecord.h"

#include <algorithm>

#include "telvio112/GatewayConstants.h"

namespace telvio112 {
namespace {

QByteArray FromView(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QByteArray Decimal(qint64 value) {
    return QByteArray::number(value);
}

QByteArray TrueFalse(bool flag) {
    return flag ? QByteArrayLiteral("TRUE") : QByteArrayLiteral("FALSE");
}

// Collects items in call order, which becomes the order in the request text. Add keeps an empty
// value as an item of length 2 (the code alone), while AddWhenNotEmpty leaves the item out.
class ItemList {
public:
    void Add(const char* code, const QByteArray& value) { items_.push_back({QByteArray(code), value}); }
    void AddWhenNotEmpty(const char* code, const QByteArray& value) {
        if (!value.isEmpty()) Add(code, value);
    }
    // Moves the list out instead of copying it, so this has to be the last call on the object.
    std::vector<RequestItem> Take() { return std::move(items_); }

private:
    std::vector<RequestItem> items_;
};

}  // namespace

QByteArray EncodeLength4(quint32 n) {
    QByteArray bytes(4, '\0');
    bytes[0] = static_cast<char>((n >> 24) & 0xFF);
    bytes[1] = static_cast<char>((n >> 16) & 0xFF);
    bytes[2] = static_cast<char>((n >> 8) & 0xFF);
    bytes[3] = static_cast<char>(n & 0xFF);
    return bytes;
}

quint32 DecodeLength4(const QByteArray& text) {
    const qsizetype start = std::max<qsizetype>(0, text.size() - 4);
    quint32 value = 0;
    // The cast to uint8_t matters where char is signed: a byte such as 0xFF would otherwise widen
    // to a negative number and overwrite the higher bits. The bytes 00 00 01 2C give 1, then 1 *
    // 256 + 44 = 300.
    for (qsizetype i = start; i < text.size(); ++i) value = (value << 8) | static_cast<uint8_t>(text[i]);
    if (value >= 0x80000000u) return 0;  // does not fit a signed 32-bit count
    return value;
}

RequestRecord BuildRequestRecord(const RequestValues& values, const QByteArray& methodCode) {
    RequestRecord record;
    // Assigns only the base part; the three members that RequestRecord adds stay empty until the
    // lines below fill them.
    static_cast<RequestValues&>(record) = values;
    record.ClientID = FromView(constants::kClientID);
    record.ProtocolVersion = FromView(constants::kProtocolVersion);
    record.MethodCode = methodCode;
    return record;
}

QByteArray RequestItem::Serialize() const {
    // The length leaves out its own four bytes: code "18" with value "262" gives 00 00 00 05, then
    // "18262".
    return EncodeLength4(static_cast<quint32>(Code.size() + Value.size())) + Code + Value;
}

std::vector<RequestItem> RequestItems(const RequestRecord& r) {
    ItemList items;
    items.Add("01", r.ClientID);
    items.Add("43", Decimal(r.AffiliateID));
    items.Add("02", r.ProtocolVersion);
    items.Add("04", r.MethodCode);
    items.Add("07", r.Originator);
    // Each recipient group starts with its 08 item, so a receiver splits the recipients there.
    for (const RequestRecipient& recipient : r.Recipients) {
        items.Add("08", recipient.sRecipient);
        items.AddWhenNotEmpty("09", recipient.sTransactionReferenceNumber);
        items.AddWhenNotEmpty("50", recipient.sMessageData);
        items.AddWhenNotEmpty("51", recipient.sDeferredDeliveryTime);
    }
    for (const QByteArray& reference : r.InquiryReferences) items.Add("22", reference);
    items.Add("11", r.MessageData);
    items.AddWhenNotEmpty("12", r.BinaryData);
    // The two flags are sent only when set, unlike the message-waiting flags below, which are
    // written as TRUE or FALSE either way.
    if (r.FlashingSMS) items.Add("10", QByteArrayLiteral("TRUE"));
    if (r.BlinkingSMS) items.Add("21", QByteArrayLiteral("TRUE"));
    items.Add("18", Decimal(r.MCC));
    items.Add("19", Decimal(r.MNC));
    items.Add("20", r.XSer);
    items.Add("13", r.URLBufferedMessageNotification);
    // The gateway expects the delivery address twice.
    items.Add("14", r.URLDeliveryNotification);
    items.Add("14", r.URLDeliveryNotification);
    items.Add("15", r.URLNonDeliveryNotification);
    items.Add("16", r.DeferredDeliveryTime);
    items.Add("17", r.TimeZone);
    // 0 stands for no replacement and sends no item, whereas MCC, MNC and LifeTime are sent even
    // when 0.
    if (r.ReplaceMessage != 0) items.Add("42", Decimal(r.ReplaceMessage));
    items.Add("23", r.PhysicalAddress);
    items.Add("24", Decimal(r.NotificationInquiryFormat));
    items.AddWhenNotEmpty("25", r.NotificationInquirySeparator);
    items.AddWhenNotEmpty("26", r.VCardName);
    items.AddWhenNotEmpty("27", r.VCardPhoneNumber);
    items.Add("52", Decimal(r.LifeTime));
    if (r.MethodCode == "13") {
        items.Add("33", TrueFalse(r.VoiceIndication));
        items.Add("34", TrueFalse(r.FaxIndication));
        items.Add("35", TrueFalse(r.EmailIndication));
        items.Add("36", TrueFalse(r.OtherIndication));
        items.Add("37", Decimal(r.CountVoiceMessages));
        items.Add("38", Decimal(r.CountFaxMessages));
        items.Add("39", Decimal(r.CountEmailMessages));
        items.Add("40", Decimal(r.CountOtherMessages));
        items.Add("41", TrueFalse(r.StoreMessage));
    }
    items.AddWhenNotEmpty("46", r.IP);
    items.AddWhenNotEmpty("47", r.OriginatorUnlockCode);
    items.AddWhenNotEmpty("44", r.WAPPushURL);
    items.AddWhenNotEmpty("45", r.WAPPushDescription);
    items.AddWhenNotEmpty("48", r.BinaryFileLocation);
    return items.Take();
}

QByteArray PutAllPropertiesIntoString(const RequestRecord& record) {
    const std::vector<RequestItem> items = RequestItems(record);
    qsizetype total = 0;
    // Six bytes per item are the four of the length and the two of the code, so the reservation
    // matches the final size and the appends need not reallocate. A code of another length would
    // make this sum wrong.
    for (const RequestItem& item : items) total += 6 + item.Value.size();
    QByteArray text;
    text.reserve(total);
    for (const RequestItem& item : items) text += item.Serialize();
    return text;
}

}  // namespace telvio112

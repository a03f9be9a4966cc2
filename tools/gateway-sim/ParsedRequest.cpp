/*
 * Turns the code and value pairs of a request into a ParsedRequest in a single pass. Each item is
 * first checked against the code sets, then stored in its field; the first item that breaks a rule
 * ends the pass with a reason. Items 09, 50 and 51 belong to the latest 08 before them, so their
 * order matters. Client ID, protocol version and method are judged after the loop and may
 * therefore stand anywhere.
 */
#include "ParsedRequest.h"

#include <QSet>
#include <set>

#include "RequestLimits.h"
#include "telvio112/GatewayConstants.h"

namespace gatewaysim {
namespace {

// Accepts an optional minus and at least one digit: "-5" passes, while "", "-" and "+5" do not.
// The size of the number is not checked.
bool IsDecimal(const QByteArray& text) {
    qsizetype i = text.startsWith('-') ? 1 : 0;
    if (i >= text.size()) return false;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

}  // namespace

std::optional<ParsedRequest> InterpretRequestItems(const std::vector<RequestItem>& items, QByteArray* note) {
    static const std::set<QByteArray> kNumeric = {"43", "18", "19", "42", "24", "52", "37", "38", "39", "40"};
    static const std::set<QByteArray> kTrueFalse = {"33", "34", "35", "36", "41"};
    // A code must be listed here before a branch below can see it. Some listed codes, such as 18,
    // 33 or 44, have no branch: they are checked where a set above names them, and their values
    // are then dropped.
    static const std::set<QByteArray> kKnown = {"01", "43", "02", "04", "07", "08", "09", "50", "51", "22", "11",
                                                "12", "10", "21", "18", "19", "20", "13", "14", "15", "16", "17",
                                                "42", "23", "24", "25", "26", "27", "52", "33", "34", "35", "36",
                                                "37", "38", "39", "40", "41", "46", "47", "44", "45", "48"};
    // The caller may pass a null note; on success the note is left untouched.
    auto refuse = [&](const QByteArray& why) -> std::optional<ParsedRequest> {
        if (note) *note = why;
        return std::nullopt;
    };

    ParsedRequest request;
    QSet<QByteArray> namedReferences;
    // Kept apart from the value, so that an item 04 with an empty value still counts as present.
    bool haveMethod = false;
    for (const RequestItem& item : items) {
        const QByteArray& c = item.code;
        const QByteArray& v = item.value;
        if (!kKnown.count(c)) return refuse("unknown item " + c);
        if (kNumeric.count(c) && !IsDecimal(v)) return refuse("item " + c + " is not a number");
        if (kTrueFalse.count(c) && v != "TRUE" && v != "FALSE") return refuse("item " + c + " is not TRUE or FALSE");
        if ((c == "10" || c == "21") && v != "TRUE") return refuse("item " + c + " is not TRUE");
        // Guards the calls of back() below, which are undefined on an empty vector.
        if ((c == "09" || c == "50" || c == "51") && request.recipients.empty())
            return refuse("item " + c + " before any recipient");

        // A field with a single value keeps the last one sent: two 14 items leave the second
        // address.
        if (c == "01")
            request.clientId = v;
        else if (c == "43")
            request.affiliateId = v;
        else if (c == "02")
            request.protocolVersion = v;
        else if (c == "04") {
            request.method = v;
            haveMethod = true;
        } else if (c == "07")
            request.originator = v;
        else if (c == "08") {
            // Tested before the append, so exactly kMaxRecipients recipients pass and the next one
            // is refused.
            if (static_cast<qsizetype>(request.recipients.size()) == kMaxRecipients)
                return refuse("more than " + QByteArray::number(kMaxRecipients) + " recipients");
            request.recipients.push_back({v, {}, {}, {}});
        } else if (c == "09")
            request.recipients.back().reference = v;
        else if (c == "50")
            request.recipients.back().messageData = v;
        else if (c == "51")
            request.recipients.back().deferredTime = v;
        else if (c == "22") {
            // Counted once however often named: a client's object keeps the references of all its
            // inquiries, the same one at every poll, and the gateway answers each reference once.
            if (!namedReferences.contains(v)) {
                namedReferences.insert(v);
                // Tested after the insertion, hence "greater than": the limit itself still passes.
                if (namedReferences.size() > kMaxInquiryReferences)
                    return refuse("more than " + QByteArray::number(kMaxInquiryReferences) + " inquiry references");
            }
            // Repeated references are kept here in the order sent, so this list can be longer than
            // the limit on distinct ones.
            request.inquiryReferences.push_back(v);
        } else if (c == "11")
            request.messageData = v;
        else if (c == "12")
            request.binaryData = v;
        else if (c == "10")
            request.flashing = true;
        else if (c == "21")
            request.blinking = true;
        else if (c == "20")
            request.xSer = v;
        else if (c == "13")
            request.urlBuffered = v;
        else if (c == "14")
            request.urlDelivered = v;
        else if (c == "15")
            request.urlNotDelivered = v;
        else if (c == "16")
            request.deferredTime = v;
        else if (c == "17")
            request.timeZone = v;
        else if (c == "24")
            request.notificationFormat = v.toInt();
        else if (c == "25")
            request.separator = v;
        else if (c == "47")
            request.unlockCode = v;
    }
    // A request without item 01 reaches this comparison with an empty client ID. Because the loop
    // has finished, a faulty item is reported ahead of a wrong ID.
    if (request.clientId != QByteArrayView(telvio112::constants::kClientID)) return refuse("wrong client ID");
    if (request.protocolVersion != QByteArrayView(telvio112::constants::kProtocolVersion))
        return refuse("wrong protocol version");
    if (!haveMethod) return refuse("no method code");
    return request;
}

}  // namespace gatewaysim

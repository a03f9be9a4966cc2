/*
 * Checks a request against the rules of its method and returns a single code, 1 when no rule
 * objects. Some findings are only stored in result and may be replaced by later ones, while others
 * return at once and so outrank a stored finding. Reordering the checks therefore changes which
 * code a caller sees.
 */
#include "RequestValidation.h"

#include <initializer_list>

#include "vb/Cp1252.h"
#include "vb/Strings.h"

namespace telvio112 {
namespace {

bool IsOneOf(const QByteArray& code, std::initializer_list<const char*> codes) {
    for (const char* c : codes) {
        if (code == c) return true;
    }
    return false;
}

// The file types a binary file location may name.
bool HasPayloadFileType(const QString& location) {
    // The four characters include the dot, and trimming first lets "logo.bmp " pass as ".BMP".
    const QString type = vb::UCaseAscii(vb::Right(vb::Trim(location), 4));
    return type == QLatin1String(".BMP") || type == QLatin1String(".OTT") || type == QLatin1String(".TXT");
}

}  // namespace

int16_t ValidateRequest(const ValidationInput& input, const RequestRecord& record) {
    const QByteArray& method = record.MethodCode;
    const bool locationSet = !input.binaryFileLocation.isEmpty();
    int16_t result = 1;

    if (method != "17" && locationSet && !HasPayloadFileType(input.binaryFileLocation)) result = 13;
    // Replaces a 13 stored just above.
    if (IsOneOf(method, {"03", "04", "05", "12", "11"}) && record.BinaryData.isEmpty()) result = 21;

    // Lengths are measured on the converted bytes, not on the QString.
    const qsizetype userKeyLength = vb::ToCp1252(input.userKey).size();
    const qsizetype passwordLength = vb::ToCp1252(input.password).size();
    if (userKeyLength == 0 || userKeyLength > 50) return 8;
    if (passwordLength == 0 || passwordLength > 50) return 9;
    if (record.Originator.size() > 100) return 10;
    if (method != "17" && record.BinaryData.size() > 4000) return 12;
    if (method == "17" && record.BinaryData.size() > 300000) return 27;
    if (record.MCC > 1000) return 14;
    if (record.MNC > 100) return 15;
    if (record.URLBufferedMessageNotification.size() > 500) return 17;
    if (record.URLDeliveryNotification.size() > 500) return 18;
    if (record.URLNonDeliveryNotification.size() > 500) return 19;
    if (record.Recipients.empty() && !IsOneOf(method, {"20", "19", "18", "08", "01"})) return 20;

    // Comes last, so it overrides a stored 13 or 21: method "03" with location "a.gif" and no data
    // goes 13, 21, 4, while method "02" keeps 13.
    if (locationSet && !IsOneOf(method, {"07", "02", "01"}) && record.BinaryData.isEmpty()) result = 4;
    return result;
}

}  // namespace telvio112

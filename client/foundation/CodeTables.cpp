/*
 * Turns codes into text numbers, which GetLanguageText then resolves in the wanted language. A
 * reason code first passes ThreeDigitCode, which reduces malformed text to -1, and then the ranges
 * of ReasonCodeTextNumber or the switch of explanations. The overloads that take a ClientState
 * only supply its current language. The operator lookup instead reads a database row and reports a
 * failure through the caller's hook.
 */
#include "foundation/CodeTables.h"

#include "db/DbError.h"
#include "db/Recordset.h"
#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"

namespace client {
namespace {

// The value of a code of exactly three decimal digits, or -1.
int ThreeDigitCode(const QString& code) {
    // Leading zeros count: "007" gives 7, while "7" gives -1 and ends as an unknown code.
    if (code.size() != 3) return -1;
    int value = 0;
    for (QChar c : code) {
        // QChar::isDigit would also accept digits of other scripts, for which subtracting '0'
        // gives a wrong value.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

constexpr int kUnknownReasonCodeText = 310;

// Text number of a reason code's short text, 0 for an unknown code.
int ReasonCodeTextNumber(int code) {
    // Each range adds its own offset to reach its run of texts: 5 gives 266, 107 gives 279, 108
    // gives 281. The -1 of a malformed code fits no range and gives 0.
    if (code >= 0 && code <= 10) return 261 + code;
    if (code >= 100 && code <= 107) return 172 + code;  // 272 to 279
    if (code >= 108 && code <= 127) return 173 + code;  // 281 to 300 (280 is not in the table)
    if (code >= 200 && code <= 208) return 101 + code;  // 301 to 309
    return 0;
}

QString JoinTexts(int language, int first, int second) {
    return GetLanguageText(language, first) + QLatin1Char(' ') + GetLanguageText(language, second);
}

}  // namespace

QString GetGatewayErrorText(int language, int code) {
    // The bounds keep the sum within texts 420 (code 2) to 449 (code 31).
    if (code < 2 || code > 31) return QString();
    return GetLanguageText(language, 418 + code);
}

QString GetDeliveryStatusText(int language, const QString& status) {
    // The match is on the exact text, so "01" gives an empty result. The number cannot be computed
    // from the status, since "3" has text 375, away from 203 to 206.
    if (status == QLatin1String("-1")) return GetLanguageText(language, 203);
    if (status == QLatin1String("0")) return GetLanguageText(language, 204);
    if (status == QLatin1String("1")) return GetLanguageText(language, 205);
    if (status == QLatin1String("2")) return GetLanguageText(language, 206);
    if (status == QLatin1String("3")) return GetLanguageText(language, 375);
    return QString();
}

QString GetDeliveryStatusText(const ClientState& state, const QString& status) {
    return GetDeliveryStatusText(state.Language, status);
}

QString GetReasonCodeText(int language, const QString& code) {
    // Tested first because ThreeDigitCode gives -1 for an empty code too, which would then show
    // the unknown text.
    if (code.isEmpty()) return QString();
    const int number = ReasonCodeTextNumber(ThreeDigitCode(code));
    return GetLanguageText(language, number != 0 ? number : kUnknownReasonCodeText);
}

QString GetReasonCodeText(const ClientState& state, const QString& code) {
    return GetReasonCodeText(state.Language, code);
}

QString GetReasonCodeExplanation(int language, const QString& code, const QString& status) {
    if (code.isEmpty()) return QString();
    const int value = ThreeDigitCode(code);
    const QString noExplanation = QStringLiteral("-");
    switch (value) {
        // Reached by "000" alone, since malformed text gives -1 and not 0.
        case 0:
            return GetLanguageText(language, 351);
        case 103:
            return GetLanguageText(language, 352);
        case 107:
            return GetLanguageText(language, 353);
        // The one code that looks at the status. A status other than "1" or "2" gives an empty
        // text here, not the dash.
        case 108:
            if (status == QLatin1String("1")) return JoinTexts(language, 354, 355);
            if (status == QLatin1String("2")) return GetLanguageText(language, 356);
            return QString();
        case 110:
            return GetLanguageText(language, 358);
        case 118:
            return GetLanguageText(language, 359);
        case 119:
            return GetLanguageText(language, 360);
        case 120:
            return JoinTexts(language, 361, 362);
        case 121:
            return JoinTexts(language, 363, 364);
        default:
            break;
    }
    // Every other code of the short-text table has no explanation of its own.
    if (ReasonCodeTextNumber(value) != 0) return noExplanation;
    // Reached by -1 and by codes outside the table, such as 128; a code like 101 is in the table
    // and has returned the dash above.
    return GetLanguageText(language, kUnknownReasonCodeText);
}

QString GetReasonCodeExplanation(const ClientState& state, const QString& code, const QString& status) {
    return GetReasonCodeExplanation(state.Language, code, status);
}

}  // namespace client

// ---- Home operators ---------------------------------------------------------------------------

namespace client {

OperatorInfo GetOperatorInfo(const ClientState& state, int32_t key, const MessageBoxHook& showMessage) {
    try {
        db::Recordset rs(state.CurrentDatabase, QStringLiteral("SELECT * from Internal1 WHERE lNumber1 = ?"), {key});
        OperatorInfo info;
        info.lNumber1 = key;
        // Both ends at once mean that the recordset has no rows.
        if (rs.Eof() && rs.Bof()) {
            info.sText1 = GetLanguageText(state.Language, 2034);
            info.sText2 = GetLanguageText(state.Language, 2035);
        } else {
            info.sText1 = rs.Value(QStringLiteral("sText1")).toString();
            info.sText2 = rs.Value(QStringLiteral("sText2")).toString();
            info.sText3 = rs.Value(QStringLiteral("sText3")).toString();
            info.sText4 = rs.Value(QStringLiteral("sText4")).toString();
        }
        rs.Close();
        return info;
    } catch (const vb::VbError& e) {
        // Without a hook the failure passes silently, and the key 0 of the result is its one
        // trace; a call for key 0 cannot tell the two apart.
        if (showMessage) showMessage(e.Description(), QString(), MessageIcon::None);
    } catch (const std::exception& e) {
        if (showMessage) showMessage(QString::fromLocal8Bit(e.what()), QString(), MessageIcon::None);
    }
    // The record being filled is local to the try block, so a failure at a later column also drops
    // the texts already read.
    return OperatorInfo{};
}

}  // namespace client

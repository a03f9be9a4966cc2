/*
 * Brings typed phone numbers into one international form, looks numbers up in the phone book and
 * searches message texts for placeholders. The three functions do not call each other; in
 * particular the lookup compares the number as given, so a caller wanting the common form
 * normalizes first.
 */
#include "foundation/PhoneNumbers.h"

#include "db/Recordset.h"
#include "foundation/ClientState.h"
#include "foundation/EditionProfile.h"
#include "foundation/LanguageTexts.h"
#include "vb/VbError.h"

namespace client {

QString NormalizePhoneNumber(const QString& number) {
    QString typed = number;
    const bool plus = typed.startsWith(QLatin1Char('+'));
    // Done before the filter below, which would drop the "+" and with it the sign of an
    // international number.
    if (plus) typed.replace(0, 1, QStringLiteral("00"));
    QString digits;
    digits.reserve(typed.size());
    for (QChar c : typed) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
    }
    // A "+" without any digit after it is no number.
    if (plus && digits.size() == 2) return QString();
    // "079 000 00 00" has ten digits and becomes "0041790000000". A longer number with the same
    // beginning falls through to the rules below.
    if (digits.size() <= 10 && (digits.startsWith(QLatin1String("076")) || digits.startsWith(QLatin1String("078")) ||
                                digits.startsWith(QLatin1String("079")))) {
        digits = QStringLiteral("0041") + digits.mid(1);
    }
    if (digits.isEmpty() || digits.startsWith(QLatin1String("00"))) return digits;
    // One zero is added to the one present: "0123" becomes "00123", the same result as for "123"
    // in the next line.
    if (digits.startsWith(QLatin1Char('0'))) return QLatin1Char('0') + digits;
    return QStringLiteral("00") + digits;
}

bool PhonebookNumberExists(const ClientState& state, const QString& number, const MessageBoxHook& showMessage) {
    try {
        db::Recordset rs(state.CurrentDatabase, QStringLiteral("select * from Phonebook where sNumber = ?"),
                         {number.isNull() ? QString(QLatin1String("")) : number});
        // Both ends at once mean that the query returned no row.
        const bool exists = !(rs.Bof() && rs.Eof());
        rs.Close();
        return exists;
    } catch (const vb::VbError& e) {
        // Without a hook the failure stays silent, and the result is false just as for a number
        // not found.
        if (showMessage) {
            showMessage(QString::number(e.Number()) + QLatin1Char(' ') + e.Description(),
                        QString::fromLatin1(edition::kProductName), MessageIcon::None);
        }
    }
    return false;
}

bool TextContainsPlaceholder(const ClientState& state, const QString& text) {
    const auto bracketed = [](const QString& caption) { return QLatin1Char('<') + caption + QLatin1Char('>'); };
    QStringList searched;
    // Texts 234 and 235 are searched for as they stand in the table; the captions 213 to 215 get
    // their angle brackets here.
    for (int n : {234, 235}) {
        searched << GetLanguageText(kLanguageEnglish, n) << GetLanguageText(kLanguageGerman, n);
    }
    for (int n : {213, 214, 215}) {
        searched << bracketed(GetLanguageText(kLanguageEnglish, n)) << bracketed(GetLanguageText(kLanguageGerman, n));
    }
    // The fields are counted from 1, and the first index is the language number itself.
    for (int field = 1; field <= 3; ++field) {
        for (int language : {kLanguageEnglish, kLanguageGerman}) {
            searched << bracketed(state.PhonebookVariableFieldName[language][field]);
        }
    }
    for (const QString& placeholder : searched) {
        // An empty text (a missing table text) would match everywhere; it is no placeholder.
        if (!placeholder.isEmpty() && text.contains(placeholder, Qt::CaseSensitive)) return true;
    }
    return false;
}

}  // namespace client

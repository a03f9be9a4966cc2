/*
 * Turns values into the form a field of a given kind takes, and orders two values for comparison.
 * Conversion switches on the field's kind and either returns a QVariant or throws DbError with
 * DataTypeConversion, so a value that does not fit is not stored as something else. Comparison
 * works by number when both sides can be read as numbers and at least one is of a numeric type,
 * and otherwise by text without regard to ASCII case. Both paths share the same test for numeric
 * types and the same reading of number text, and nothing here keeps state between calls.
 */
#include "db/FieldValues.h"

#include <cmath>

#include "db/DbError.h"
#include "vb/Conversion.h"

namespace db {

namespace {

// A text cut to at most width UTF-16 units without splitting a surrogate pair.
QString CutText(const QString& s, int width) {
    // A width of zero or less means no limit. With width 3, a text of two letters and one
    // surrogate pair (4 units) would end on the pair's high half, so n drops to 2 and the pair
    // goes whole.
    if (width <= 0 || s.size() <= width) return s;
    qsizetype n = width;
    if (s[n - 1].isHighSurrogate()) --n;
    return s.left(n);
}

[[noreturn]] void ConversionError(const QString& field, const QVariant& value) {
    Throw(err::DataTypeConversion,
          "Data type conversion error: '" + value.toString() + "' does not fit field '" + field + "'.");
}

// Bool counts as an integer here, since only Double and Float are excluded.
bool IsIntegerType(const QVariant& v) {
    return IsNumberValue(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

// The code point at s[i] (a pair of surrogates counts as one), ASCII upper case folded to lower
// case as SQLite's NOCASE folds it; i moves past it.
char32_t FoldedCodePoint(const QString& s, qsizetype& i) {
    // Whole code points are compared because UTF-16 units sort differently: U+1F600 starts with
    // unit D83D, below U+FF21, though its code point is higher. An unpaired surrogate is returned
    // as it is.
    char32_t c = s[i++].unicode();
    if (QChar::isHighSurrogate(c) && i < s.size() && s[i].isLowSurrogate()) {
        c = QChar::surrogateToUcs4(static_cast<char16_t>(c), s[i++].unicode());
    }
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    return c;
}

}  // namespace

// On failure, which includes empty text, out keeps its former value.
bool ReadNumberText(const QString& text, double* out) {
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (ok) *out = d;
    return ok;
}

bool IsNumberValue(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
    }
}

QVariant ConvertForField(const FieldInfo& col, const QVariant& value) {
    const bool isNull = !value.isValid() || value.isNull();
    switch (col.kind) {
        case FieldKind::Text:
        case FieldKind::Memo: {
            if (isNull) return {};
            QString text;
            if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
                // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 becomes "0.3",
                // not "0.30000000000000004".
                text = QString::number(value.toDouble(), 'g', 15);
            } else {
                text = value.toString();
            }
            return QVariant(col.kind == FieldKind::Text ? CutText(text, col.width) : text);
        }
        case FieldKind::Long: {
            if (isNull) return {};
            // Integers skip the double below, which cannot hold every whole number above 2^53
            // (9007199254740993 would become 9007199254740992).
            if (IsIntegerType(value)) return QVariant(value.toLongLong());
            double d = 0;
            if (IsNumberValue(value)) {
                d = value.toDouble();
            } else if (value.typeId() == QMetaType::QString) {
                if (!ReadNumberText(value.toString(), &d)) ConversionError(col.name, value);
            } else {
                ConversionError(col.name, value);
            }
            // The bound lies just under 2^63 (about 9.223e18), so the cast below stays defined;
            // infinity and NaN, which number text can also yield, are refused first.
            if (!std::isfinite(d) || std::fabs(d) > 9.2e18) ConversionError(col.name, value);
            return QVariant(static_cast<qlonglong>(vb::RoundHalfEven(d)));
        }
        case FieldKind::Double:
        case FieldKind::Date: {
            if (isNull) return {};
            if (IsNumberValue(value)) return QVariant(value.toDouble());
            // Dates pass through unchanged, so the result for these two kinds may be a date rather
            // than a double.
            if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate) return value;
            double d = 0;
            if (value.typeId() == QMetaType::QString && ReadNumberText(value.toString(), &d)) return QVariant(d);
            ConversionError(col.name, value);
        }
        case FieldKind::Boolean: {
            // Unlike the other kinds, a Boolean field has no null: a missing value becomes false.
            if (isNull) return QVariant(false);
            if (IsNumberValue(value)) return QVariant(value.toDouble() != 0.0);
            if (value.typeId() == QMetaType::QString) {
                const QString t = value.toString().trimmed();
                if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return QVariant(true);
                if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return QVariant(false);
                double d = 0;
                if (ReadNumberText(t, &d)) return QVariant(d != 0.0);
            }
            ConversionError(col.name, value);
        }
        case FieldKind::Other:
            break;
    }
    return value;
}

int CompareFieldValues(const QVariant& a, const QVariant& b, bool* comparable) {
    *comparable = a.isValid() && !a.isNull() && b.isValid() && !b.isNull();
    // The 0 returned here does not mean equal; callers must look at comparable first.
    if (!*comparable) return 0;
    const bool an = IsNumberValue(a), bn = IsNumberValue(b);
    double x = 0, y = 0;
    bool numeric = false;
    if (an && bn) {
        // Compared as 64-bit integers, because as doubles large neighbours such as 2^53 and 2^53 +
        // 1 would come out equal.
        if (IsIntegerType(a) && IsIntegerType(b)) {
            const qlonglong i = a.toLongLong(), j = b.toLongLong();
            return i < j ? -1 : (i > j ? 1 : 0);
        }
        x = a.toDouble();
        y = b.toDouble();
        numeric = true;
    } else if (an && b.typeId() == QMetaType::QString) {
        x = a.toDouble();
        // The number 10 against the text "9" is compared by value and is greater, while two texts
        // "10" and "9" go to the text comparison, where "10" comes first. Text that is no number
        // also ends up there.
        numeric = ReadNumberText(b.toString(), &y);
    } else if (bn && a.typeId() == QMetaType::QString) {
        y = b.toDouble();
        numeric = ReadNumberText(a.toString(), &x);
    }
    if (numeric) return x < y ? -1 : (x > y ? 1 : 0);
    return CompareTextNoCase(a.toString(), b.toString());
}

int CompareTextNoCase(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = FoldedCodePoint(a, i), y = FoldedCodePoint(b, j);
        if (x != y) return x < y ? -1 : 1;
    }
    // One text has run out with no difference found, so the longer one sorts after: "ab" comes
    // before "ABC".
    if (i < a.size()) return 1;
    return j < b.size() ? -1 : 0;
}

}  // namespace db

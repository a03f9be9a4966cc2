#include "db/JetFunctions.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QString>
#include <vector>

#include "db/DbError.h"
#include "vb/OleDate.h"

namespace db {

namespace {

// One element of a compiled LIKE pattern; every element but Star matches exactly one character.
struct PatternItem {
    enum Kind { Literal, AnyChar, Digit, Set, Star } kind = Literal;
    char16_t ch = 0;
    bool negated = false;
    std::vector<std::pair<char16_t, char16_t>> ranges;  // for Set: inclusive, case-folded
};

char16_t Fold(QChar c) {
    return c.toCaseFolded().unicode();
}

[[noreturn]] void BadPattern(const QString& pattern) {
    Throw(err::InvalidPattern, "Invalid pattern string '" + pattern + "'.");
}

std::vector<PatternItem> Compile(const QString& pattern) {
    std::vector<PatternItem> items;
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern[i];
        PatternItem item;
        if (c == '*') {
            if (!items.empty() && items.back().kind == PatternItem::Star) continue;
            item.kind = PatternItem::Star;
        } else if (c == '?') {
            item.kind = PatternItem::AnyChar;
        } else if (c == '#') {
            item.kind = PatternItem::Digit;
        } else if (c == '[') {
            const qsizetype close = pattern.indexOf(']', i + 1);
            if (close < 0) BadPattern(pattern);
            qsizetype j = i + 1;
            item.kind = PatternItem::Set;
            if (j < close && pattern[j] == '!') {
                item.negated = true;
                ++j;
            }
            if (j == close && !item.negated) {
                // "[]" matches the empty text at its place: nothing to match.
                i = close;
                continue;
            }
            while (j < close) {
                const char16_t from = pattern[j].unicode();
                if (j + 2 < close && pattern[j + 1] == '-') {
                    const char16_t to = pattern[j + 2].unicode();
                    if (to < from) BadPattern(pattern);
                    item.ranges.emplace_back(from, to);
                    j += 3;
                } else {
                    item.ranges.emplace_back(from, from);
                    ++j;
                }
            }
            i = close;
        } else {
            item.kind = PatternItem::Literal;
            item.ch = Fold(c);
        }
        items.push_back(std::move(item));
    }
    return items;
}

bool InRanges(const PatternItem& item, QChar c) {
    // Case-blind: a character matches when it or its lower- or upper-case form lies in a range.
    const char16_t forms[3] = {c.unicode(), c.toLower().unicode(), c.toUpper().unicode()};
    for (const auto& [from, to] : item.ranges) {
        for (char16_t f : forms) {
            if (f >= from && f <= to) return true;
        }
    }
    return false;
}

bool MatchOne(const PatternItem& item, QChar c) {
    switch (item.kind) {
        case PatternItem::Literal:
            return Fold(c) == item.ch;
        case PatternItem::AnyChar:
            return true;
        case PatternItem::Digit:
            return c >= '0' && c <= '9';
        case PatternItem::Set:
            return InRanges(item, c) != item.negated;
        case PatternItem::Star:
            break;
    }
    return false;
}

bool Match(const std::vector<PatternItem>& items, const QString& value) {
    // Two-pointer glob matching with backtracking to the last star; every other item takes one
    // character, so this is exact and linear in practice.
    qsizetype v = 0, p = 0, starP = -1, starV = 0;
    const qsizetype nv = value.size(), np = static_cast<qsizetype>(items.size());
    while (v < nv) {
        if (p < np && items[p].kind == PatternItem::Star) {
            starP = p++;
            starV = v;
        } else if (p < np && MatchOne(items[p], value[v])) {
            ++p;
            ++v;
        } else if (starP >= 0) {
            p = starP + 1;
            v = ++starV;
        } else {
            return false;
        }
    }
    while (p < np && items[p].kind == PatternItem::Star) ++p;
    return p == np;
}

QString TextOf(sqlite3_value* v) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return QString::fromUtf8(text, sqlite3_value_bytes(v));
}

void LikeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc == 3) {
        sqlite3_result_error(ctx, "Invalid pattern string: LIKE ... ESCAPE is not supported", -1);
        return;
    }
    // "x LIKE p" calls like(p, x).
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    try {
        sqlite3_result_int(ctx, JetLike(TextOf(argv[1]), TextOf(argv[0])) ? 1 : 0);
    } catch (const DbError& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// The truth of a condition value: NULL and 0 are false; a text must read as a number.
int Truth(sqlite3_value* v, bool* ok) {
    *ok = true;
    switch (sqlite3_value_type(v)) {
        case SQLITE_NULL:
            return 0;
        case SQLITE_INTEGER:
            return sqlite3_value_int64(v) != 0;
        case SQLITE_FLOAT:
            return sqlite3_value_double(v) != 0.0;
        case SQLITE_TEXT: {
            bool numeric = false;
            const double d = TextOf(v).trimmed().toDouble(&numeric);
            if (numeric) return d != 0.0;
            const QString t = TextOf(v).trimmed();
            if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return 1;
            if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return 0;
            break;
        }
        default:
            break;
    }
    *ok = false;
    return 0;
}

void IIfFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    bool ok = false;
    const int truth = Truth(argv[0], &ok);
    if (!ok) {
        sqlite3_result_error(ctx, "Data type conversion error: IIf condition is not a number", -1);
        return;
    }
    sqlite3_result_value(ctx, truth ? argv[1] : argv[2]);
}

void CVDateFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    double value = 0;
    switch (sqlite3_value_type(argv[0])) {
        case SQLITE_NULL:
            sqlite3_result_null(ctx);
            return;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            value = sqlite3_value_double(argv[0]);
            break;
        case SQLITE_TEXT: {
            const QString t = TextOf(argv[0]).trimmed();
            bool numeric = false;
            value = t.toDouble(&numeric);
            if (!numeric) {
                QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
                if (!dt.isValid()) dt = QDateTime::fromString(t, "yyyy-MM-dd HH:mm:ss");
                if (!dt.isValid()) dt = QDateTime::fromString(t, "yyyy-MM-dd HH:mm");
                if (!dt.isValid()) {
                    const QDate d = QDate::fromString(t, Qt::ISODate);
                    if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
                }
                if (!dt.isValid()) {
                    sqlite3_result_error(ctx, "Data type conversion error: CVDate of a text that is no date", -1);
                    return;
                }
                value = vb::ToOleDate({dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(),
                                       dt.time().minute(), dt.time().second()});
            }
            break;
        }
        default:
            sqlite3_result_error(ctx, "Data type conversion error: CVDate of binary data", -1);
            return;
    }
    if (!(value >= vb::kMinOleDate && value <= vb::kMaxOleDate + 1.0)) {
        sqlite3_result_error(ctx, "Data type conversion error: CVDate value out of the date range", -1);
        return;
    }
    sqlite3_result_double(ctx, value);
}

}  // namespace

bool JetLike(const QString& value, const QString& pattern) {
    return Match(Compile(pattern), value);
}

void RegisterJetFunctions(sqlite3* handle) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(handle, "like", 2, flags, nullptr, LikeFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(handle, "like", 3, flags, nullptr, LikeFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(handle, "iif", 3, flags, nullptr, IIfFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(handle, "cvdate", 1, flags, nullptr, CVDateFunction, nullptr, nullptr, nullptr);
}

}  // namespace db

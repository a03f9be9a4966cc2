/*
 * Gives SQLite the functions like, iif and cvdate with Jet's rules, and offers the same LIKE
 * matching to C++ code. RegisterJetFunctions ties the three callbacks to a connection; SQLite then
 * calls them with the argument values, and each sets either a result or an error that fails the
 * statement. LikeFunction and JetLike both match through LikePattern and both keep the compiled
 * pattern: the first with the SQL statement, the second one per thread.
 */
#include "db/JetFunctions.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QString>
#include <memory>

#include "db/DbError.h"
#include "db/LikePattern.h"
#include "vb/OleDate.h"

namespace db {

namespace {

QString TextOf(sqlite3_value* v) {
    // The text is asked for before its size: the first call may convert the value to UTF-8, and
    // the size must be that of the converted text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return QString::fromUtf8(text, sqlite3_value_bytes(v));
}

void DeletePattern(void* pattern) {
    delete static_cast<LikePattern*>(pattern);
}

void LikeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // Only the form with ESCAPE passes three arguments.
    if (argc == 3) {
        sqlite3_result_error(ctx, "Invalid pattern string: LIKE ... ESCAPE is not supported", -1);
        return;
    }
    // "x LIKE p" calls like(p, x).
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The pattern is compiled once per statement: SQLite keeps the compiled pattern with the
    // pattern argument while that stays constant (a bound value or a literal) and drops it when
    // the argument changes (a pattern read from a column, a statement reset to be bound again).
    auto* pattern = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 0));
    // Set only in the call that compiles the pattern. This function owns it until it is handed to
    // SQLite at the end.
    LikePattern* compiled = nullptr;
    if (pattern == nullptr) {
        const auto* patternText = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        const int patternSize = sqlite3_value_bytes(argv[0]);
        // The callers are SQLite's C functions, which an exception must not pass through, so a
        // malformed pattern becomes an error of the statement.
        try {
            compiled = new LikePattern(patternText, patternSize);
        } catch (const DbError& e) {
            sqlite3_result_error(ctx, e.what(), -1);
            return;
        }
        pattern = compiled;
    }
    const auto* value = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const int valueSize = sqlite3_value_bytes(argv[1]);
    sqlite3_result_int(ctx, pattern->MatchesUtf8(value, valueSize) ? 1 : 0);
    // Handed over last: SQLite may delete it at once (when it cannot keep it).
    if (compiled) sqlite3_set_auxdata(ctx, 0, compiled, &DeletePattern);
}

// The truth of a condition value: NULL and 0 are false; a text must read as a number.
int Truth(sqlite3_value* v, bool* ok) {
    *ok = true;
    switch (sqlite3_value_type(v)) {
        case SQLITE_NULL:
            return 0;
        case SQLITE_INTEGER:
            // Compared as 64 bits and not narrowed, so 4294967296 is true as well.
            return sqlite3_value_int64(v) != 0;
        case SQLITE_FLOAT:
            return sqlite3_value_double(v) != 0.0;
        case SQLITE_TEXT: {
            bool numeric = false;
            // " -1 " is true and "0.0" is false. Only a text that is no number is compared with
            // the words true and false; any other text, the empty one included, leaves *ok false.
            const double d = TextOf(v).trimmed().toDouble(&numeric);
            if (numeric) return d != 0.0;
            const QString t = TextOf(v).trimmed();
            if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return 1;
            if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return 0;
            break;
        }
        // Binary data has no truth value.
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
    // Both values have been worked out before the call; the chosen one is passed on with its type
    // unchanged.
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
            // A number is tried first, so "20240501" is taken as a day count and not as a date.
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
                // The date and time are taken as written, without any time zone conversion, and
                // fractions of a second are dropped. "2024-05-01 12:00" gives 45413.5: whole days
                // since 1899-12-30, with noon as half a day.
                value = vb::ToOleDate({dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(),
                                       dt.time().minute(), dt.time().second()});
            }
            break;
        }
        default:
            sqlite3_result_error(ctx, "Data type conversion error: CVDate of binary data", -1);
            return;
    }
    // Written as a negated test so that NaN, for which both comparisons are false, is refused too.
    // The upper bound lies one day past kMaxOleDate.
    if (!(value >= vb::kMinOleDate && value <= vb::kMaxOleDate + 1.0)) {
        sqlite3_result_error(ctx, "Data type conversion error: CVDate value out of the date range", -1);
        return;
    }
    sqlite3_result_double(ctx, value);
}

}  // namespace

bool JetLike(const QString& value, const QString& pattern) {
    // A search through many rows asks with one pattern again and again: it is compiled once.
    thread_local QString lastText;
    // One pattern per thread, so no lock is needed.
    thread_local std::unique_ptr<LikePattern> last;
    // The first test matters on a thread's first call: an empty pattern would equal the still
    // empty lastText while nothing is compiled.
    if (!last || lastText != pattern) {
        // A malformed pattern throws here, before either variable changes, so the old text and its
        // compiled pattern still belong together.
        last = std::make_unique<LikePattern>(pattern);
        lastText = pattern;
    }
    return last->Matches(value);
}

void RegisterJetFunctions(sqlite3* handle) {
    // Deterministic: equal arguments give equal results, so SQLite may reuse a result within a
    // statement.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(handle, "like", 2, flags, nullptr, LikeFunction, nullptr, nullptr, nullptr);
    // Registered too, since ESCAPE would otherwise reach SQLite's built-in like and match by its
    // wildcards.
    sqlite3_create_function_v2(handle, "like", 3, flags, nullptr, LikeFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(handle, "iif", 3, flags, nullptr, IIfFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(handle, "cvdate", 1, flags, nullptr, CVDateFunction, nullptr, nullptr, nullptr);
}

}  // namespace db

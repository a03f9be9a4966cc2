/*
 * Wraps one prepared SQLite statement: it compiles the text, binds QVariant values, steps and
 * reads columns back, and turns SQLite result codes into DbError exceptions. Binding, stepping and
 * counting go through Ready(), which compiles the kept text again after Release() has finalized
 * the statement. A statement on a known Connection sits in a list headed by that connection, so
 * moving or destroying one also repairs the list. Values are bound first, then Step() runs, and
 * columns can be read only while it has a row. StatementByText borrows a statement from the
 * connection or makes its own.
 */
#include "db/Statement.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cstring>
#include <utility>

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/LockWait.h"
#include "db/StatementYield.h"
#include "vb/OleDate.h"

namespace db {

namespace {

// Takes the date and time fields as the QDateTime shows them, without a time zone conversion, and
// drops the milliseconds.
double OleFromDateTime(const QDateTime& dt) {
    const QDate d = dt.date();
    const QTime t = dt.time();
    return vb::ToOleDate({d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()});
}

}  // namespace

void ThrowSqlite(sqlite3* handle, int rc, const QString& statement) {
    // A commit that the connection refused or could not complete because its file lost its name.
    bool told = false, moved = false;
    if (const QString refusal = Connection::TakeRefusal(handle, &told, &moved); !refusal.isEmpty()) {
        if (moved) {
            const Connection* connection = Connection::Of(handle);
            throw MovedFileRefusal(connection ? connection->Path() : QString(), statement);
        }
        DbError refused(err::EngineError, refusal, statement);
        if (told) refused.SetTold();
        throw refused;
    }
    // The message belongs to the latest call on the handle, so it is copied before another call
    // can replace it.
    const QString message = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc));
    // Extended codes keep the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517
    // & 0xff gives 5, SQLITE_BUSY.
    const int primary = rc & 0xff;
    // Another program kept its lock for the whole wait: said so, not in SQLite's words.
    if (primary == SQLITE_BUSY && handle) {
        const Connection* connection = Connection::Of(handle);
        const char* file = sqlite3_db_filename(handle, "main");
        throw LockedByAnotherProgram(connection ? connection->Path() : QString::fromUtf8(file ? file : ""),
                                     LockWaitMilliseconds(handle), statement);
    }
    if (primary == SQLITE_NOTADB) Throw(err::NotADatabase, "Unrecognized database format. " + message, statement);
    // This error and the next are known only by how their message begins, so rewording it where it
    // is raised would turn them into a plain EngineError.
    if (message.startsWith(QLatin1String("Invalid pattern string"))) Throw(err::InvalidPattern, message, statement);
    if (message.startsWith(QLatin1String("Data type conversion error")))
        Throw(err::DataTypeConversion, message, statement);
    Throw(err::EngineError, message, statement);
}

namespace {

// A connection whose statement is in the middle of a step while the window's events run
// (StatementYield) must not be used by them.
void RefuseWhileYielding(sqlite3* handle, const QString& sql) {
    if (StatementYield::Yielding(handle))
        Throw(err::EngineError, QStringLiteral("The database is busy with a query that is running."), sql);
}

}  // namespace

Statement::Statement(sqlite3* handle, const QString& sql, bool persistent) : sql_(sql), persistent_(persistent) {
    Prepare(handle);
    // Linked only after Prepare() has succeeded: a constructor that throws runs no destructor, so
    // an earlier link would leave the connection's list pointing at a dead object.
    Link(Connection::Of(handle));
}

// Accepts exactly one statement. On a throw stmt_ is left null, so a linked statement is compiled
// afresh at its next use.
void Statement::Prepare(sqlite3* handle) {
    RefuseWhileYielding(handle, sql_);
    handle_ = handle;
    const QByteArray utf8 = sql_.toUtf8();
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(handle, utf8.constData(), static_cast<int>(utf8.size()),
                                      persistent_ ? SQLITE_PREPARE_PERSISTENT : 0, &stmt_, &tail);
    if (rc != SQLITE_OK) {
        // A file that is no database may first show here, when SQLite reads the schema. Other
        // failures, such as an unknown table, count as syntax errors.
        if ((rc & 0xff) == SQLITE_NOTADB) ThrowSqlite(handle, rc, sql_);
        Throw(err::SyntaxError, QString::fromUtf8(sqlite3_errmsg(handle)), sql_);
    }
    // SQLite reports success with a null statement for a text that is empty or only a comment.
    if (!stmt_) Throw(err::SyntaxError, QStringLiteral("The query holds no SQL statement."), sql_);
    while (tail && *tail && std::strchr(" \t\r\n;", *tail)) ++tail;
    // Only blanks and semicolons may follow: "select 1; " passes, while "select 1; select 2" is
    // refused, as is a comment after the semicolon.
    if (tail && *tail) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        Throw(err::SyntaxError, QStringLiteral("Characters found after end of SQL statement."), sql_);
    }
}

// A default-constructed statement has no connection to prepare on, so it yields null here.
sqlite3_stmt* Statement::Ready() {
    if (!stmt_ && connection_) {
        sqlite3* handle = connection_->Handle();
        if (!handle) Throw(err::CannotOpenFile, connection_->UnusableText());
        Prepare(handle);
    }
    return stmt_;
}

// Keeps sql_ and the link to the connection, which is all Ready() needs to prepare anew.
void Statement::Release() {
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    handle_ = nullptr;
}

// Puts the statement at the head of the list. previous_ is not touched, so it must be null
// already, as it is in a new or unlinked statement.
void Statement::Link(Connection* connection) {
    connection_ = connection;
    if (!connection_) return;
    next_ = connection_->statements_;
    if (next_) next_->previous_ = this;
    connection_->statements_ = this;
}

// A null previous_ marks the head of the list, where the connection's own pointer has to move on.
// A second call does nothing.
void Statement::Unlink() {
    if (!connection_) return;
    if (previous_) {
        previous_->next_ = next_;
    } else {
        connection_->statements_ = next_;
    }
    if (next_) next_->previous_ = previous_;
    connection_ = nullptr;
    previous_ = next_ = nullptr;
}

// The list holds addresses, so the source is taken out and this object linked in its own right.
// The caller must have dropped its own statement and link before, or they would be overwritten.
void Statement::TakeFrom(Statement& other) noexcept {
    handle_ = other.handle_;
    stmt_ = std::exchange(other.stmt_, nullptr);
    sql_ = std::move(other.sql_);
    persistent_ = other.persistent_;
    // Read before Unlink(), which clears it.
    Connection* connection = other.connection_;
    other.Unlink();
    Link(connection);
}

Statement::~Statement() {
    Unlink();
    if (stmt_) sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept {
    TakeFrom(other);
}

Statement& Statement::operator=(Statement&& other) noexcept {
    // Without this test a self-move would finalize the statement it is meant to keep.
    if (this != &other) {
        Unlink();
        if (stmt_) sqlite3_finalize(stmt_);
        TakeFrom(other);
    }
    return *this;
}

int Statement::ParameterCount() {
    return sqlite3_bind_parameter_count(Ready());
}

// Wants the name with its prefix, as in ":id". An unknown name gives 0, which Bind() then reports
// as an error, since parameters count from 1.
int Statement::ParameterIndex(const char* name) {
    return sqlite3_bind_parameter_index(Ready(), name);
}

// SQLite takes values only while the statement is reset, so binding again after a Step() needs a
// Reset() first.
void Statement::Bind(int index, const QVariant& value) {
    Ready();
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(stmt_, index);
    } else {
        switch (value.typeId()) {
            case QMetaType::Bool:
                rc = sqlite3_bind_int(stmt_, index, value.toBool() ? 1 : 0);
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Char:
            case QMetaType::SChar:
            case QMetaType::UChar:
                rc = sqlite3_bind_int64(stmt_, index, value.toLongLong());
                break;
            case QMetaType::ULong:
            // SQLite integers are signed 64-bit, so the bits are kept but read as signed: 2^64 - 1
            // is stored as -1.
            case QMetaType::ULongLong:
                rc = sqlite3_bind_int64(stmt_, index, static_cast<sqlite3_int64>(value.toULongLong()));
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt_, index, value.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = value.toByteArray();
                // SQLITE_TRANSIENT makes SQLite copy the bytes at once, as b is gone when this
                // case ends.
                rc = sqlite3_bind_blob64(stmt_, index, b.constData(), static_cast<sqlite3_uint64>(b.size()),
                                         SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QDateTime:
                rc = sqlite3_bind_double(stmt_, index, OleFromDateTime(value.toDateTime()));
                break;
            case QMetaType::QDate:
                rc = sqlite3_bind_double(stmt_, index, OleFromDateTime(QDateTime(value.toDate(), QTime(0, 0))));
                break;
            default: {
                // Texts (and anything else, as its text). An empty text binds "", never NULL.
                const QByteArray utf8 = value.toString().toUtf8();
                rc = sqlite3_bind_text64(stmt_, index, utf8.isNull() ? "" : utf8.constData(),
                                         static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
        }
    }
    if (rc != SQLITE_OK) ThrowSqlite(handle_, rc, sql_);
}

void Statement::BindInt64(int index, int64_t value) {
    const int rc = sqlite3_bind_int64(Ready(), index, value);
    if (rc != SQLITE_OK) ThrowSqlite(handle_, rc, sql_);
}

void Statement::BindText(int index, QByteArrayView utf8) {
    // SQLite binds NULL for a null pointer, so a null view passes "" to remain a text.
    const int rc = sqlite3_bind_text64(Ready(), index, utf8.isNull() ? "" : utf8.data(),
                                       static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) ThrowSqlite(handle_, rc, sql_);
}

void Statement::BindAll(const QVariantList& values, int extra) {
    // With 3 parameters and extra = 1, two values are expected. They fill parameters 1 and 2,
    // which leaves 3 to the caller.
    const int expected = ParameterCount() - extra;
    if (values.size() != expected) {
        Throw(err::TooFewParameters,
              QString("Wrong number of parameters. Expected %1, given %2.").arg(expected).arg(values.size()), sql_);
    }
    for (int i = 0; i < values.size(); ++i) Bind(i + 1, values[i]);
}

bool Statement::Step() {
    Ready();
    // Release() clears handle_, so this check has to follow Ready(), which sets it again.
    RefuseWhileYielding(handle_, sql_);
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Ends the failed run, so that the statement can be bound and run again. The connection keeps
    // the error for ThrowSqlite().
    sqlite3_reset(stmt_);
    ThrowSqlite(handle_, rc, sql_);
}

void Statement::Reset() {
    // sqlite3_reset() only repeats the error of the last step, which Step() has reported, so its
    // result is ignored. Bound values stay.
    if (stmt_) sqlite3_reset(stmt_);
}

int Statement::Run() {
    while (Step()) {
    }
    Reset();
    // SQLite keeps the count of the latest INSERT, UPDATE or DELETE on the connection, so after
    // another kind of statement this is an earlier one's number.
    return sqlite3_changes(handle_);
}

int Statement::ColumnCount() {
    return sqlite3_column_count(Ready());
}

// Reads stmt_ directly, so a row must be current. NULL comes back as 0.
int64_t Statement::ColumnInt64(int index) const {
    return sqlite3_column_int64(stmt_, index);
}

// The stored type picks the branch and the kind adjusts numbers only: integer 1 becomes true for
// Boolean, 1.0 for Date or Double and 1 otherwise, while a text stays a text for each kind.
QVariant Statement::Column(int index, FieldKind kind) const {
    switch (sqlite3_column_type(stmt_, index)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER: {
            const qlonglong v = sqlite3_column_int64(stmt_, index);
            if (kind == FieldKind::Boolean) return QVariant(v != 0);
            if (kind == FieldKind::Date || kind == FieldKind::Double) return QVariant(static_cast<double>(v));
            return QVariant(v);
        }
        case SQLITE_FLOAT: {
            const double v = sqlite3_column_double(stmt_, index);
            if (kind == FieldKind::Boolean) return QVariant(v != 0.0);
            return QVariant(v);
        }
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
            // Asked after sqlite3_column_text(), which may convert the value and so change its
            // length in bytes.
            const int bytes = sqlite3_column_bytes(stmt_, index);
            return QVariant(QString::fromUtf8(text, bytes));
        }
        default: {
            const void* blob = sqlite3_column_blob(stmt_, index);
            const int bytes = sqlite3_column_bytes(stmt_, index);
            return QVariant(QByteArray(static_cast<const char*>(blob), bytes));
        }
    }
}

StatementByText::StatementByText(sqlite3* handle, const QString& sql) {
    Connection* connection = Connection::Of(handle);
    Statement* kept = connection ? connection->KeptStatement(sql, &inUse_) : nullptr;
    if (kept) {
        st_ = kept;
        *inUse_ = true;
    } else {
        // st_ points at own_ from its initializer, so filling own_ in place is enough.
        own_ = Statement(handle, sql);
    }
}

StatementByText::~StatementByText() {
    if (!inUse_) return;
    // Uses stmt_ rather than Ready(), so a statement released meanwhile is not prepared again just
    // to be cleared.
    if (sqlite3_stmt* stmt = st_->stmt_) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
    *inUse_ = false;
}

// The first match wins, so the order of the tests matters. "VARCHAR( 20 )" gives Text with width
// 20, while "TEXT", "TEXT(0)" and "CHAR(10,2)" give Memo with width 0, as no single positive
// number stands in the parentheses.
FieldKind KindFromDeclaredType(const char* declType, int* width) {
    if (width) *width = 0;
    if (!declType) return FieldKind::Other;
    const QString t = QString::fromUtf8(declType).trimmed().toUpper();
    if (t.startsWith(QLatin1String("TEXT")) || t.contains(QLatin1String("CHAR"))) {
        const int open = t.indexOf('(');
        const int close = t.indexOf(')');
        if (open > 0 && close > open) {
            bool ok = false;
            const int n = t.mid(open + 1, close - open - 1).trimmed().toInt(&ok);
            if (ok && n > 0) {
                if (width) *width = n;
                return FieldKind::Text;
            }
        }
        return FieldKind::Memo;
    }
    if (t.startsWith(QLatin1String("BOOL"))) return FieldKind::Boolean;
    if (t.startsWith(QLatin1String("DATE"))) return FieldKind::Date;
    if (t.contains(QLatin1String("INT"))) return FieldKind::Long;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return FieldKind::Double;
    return FieldKind::Other;
}

}  // namespace db

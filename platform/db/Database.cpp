/*
 * Turns the calls on a database handle into work on the SQLite connection it shares with other
 * handles. Calls that need the file reach it through Checked(), which throws a DbError for a
 * closed handle or an unusable connection before SQLite is touched. The transaction depth is kept
 * in the connection, not in the handle, so transactions begun through different handles on it nest
 * in one another, and each begin needs its own commit or rollback. The observers and the repaint
 * interval belong to the whole process and live in function-local statics.
 */
#include "db/Database.h"

#include <sqlite3.h>

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Statement.h"

namespace db {

Database Database::Open(const QString& path, TableCheck check) {
    return Database(Connection::Acquire(path, check == TableCheck::Required));
}

Database Database::OpenReadOnly(const QString& path) {
    return Database(Connection::OpenReadOnly(path));
}

const QStringList& Database::RequiredTables() {
    static const QStringList tables{"Settings",  "Jobs",     "SendJournal", "Phonebook",
                                    "Templates", "Networks", "Internal1"};
    return tables;
}

// The list is built once, by the lambda on the first call; later calls return the same vector, so
// the reference stays valid.
const std::vector<Database::IndexDefinition>& Database::ProgramIndexes() {
    static const std::vector<IndexDefinition> indexes = [] {
        std::vector<IndexDefinition> list{
            {"SendJournal_lJobID", "SendJournal", "lJobID"},
            {"SendJournal_sTransactionReferenceNumber", "SendJournal", "sTransactionReferenceNumber"},
            {"SendJournal_sName", "SendJournal", "sName"},
            {"SendJournal_sRecipient", "SendJournal", "sRecipient"},
            {"Phonebook_sNumber", "Phonebook", "sNumber"},
            {"Phonebook_sName", "Phonebook", "sName"},
        };
        for (int n = 1; n <= 6; ++n) {
            // The number is padded to two digits: n = 1 gives the column JobRemarksField01 and the
            // index Jobs_JobRemarksField01, up to 06.
            const QString column = QStringLiteral("JobRemarksField%1").arg(n, 2, 10, QLatin1Char('0'));
            list.push_back({"Jobs_" + column, "Jobs", column});
        }
        list.push_back({"Jobs_FSMSType", "Jobs", "FSMSType"});
        list.push_back({"Jobs_FSendingType", "Jobs", "FSendingType"});
        return list;
    }();
    return indexes;
}

namespace {
Database::IndexWorkObserver& IndexWorkObserverSlot() {
    static Database::IndexWorkObserver observer;
    return observer;
}
std::chrono::milliseconds& IndexWorkRepaintSlot() {
    static std::chrono::milliseconds interval(30);
    return interval;
}
}  // namespace

namespace {
Database::FileNameObserver& FileNameObserverSlot() {
    static Database::FileNameObserver observer;
    return observer;
}
}  // namespace

void Database::SetFileNameObserver(FileNameObserver observer) {
    FileNameObserverSlot() = std::move(observer);
}

// Hands out a copy, so a caller can finish a call through it even when the observer is replaced
// meanwhile.
Database::FileNameObserver Database::GetFileNameObserver() {
    return FileNameObserverSlot();
}

void Database::CheckFileName() {
    Checked().CheckFileName();
}

bool Database::WasNamed(const QString& path) const {
    return Checked().WasNamed(path);
}

// Sets both values together: a call that leaves out the interval puts it back to 30 ms.
void Database::SetIndexWorkObserver(IndexWorkObserver observer, std::chrono::milliseconds repaintInterval) {
    IndexWorkObserverSlot() = std::move(observer);
    IndexWorkRepaintSlot() = repaintInterval;
}

std::chrono::milliseconds Database::IndexWorkRepaintInterval() {
    return IndexWorkRepaintSlot();
}

Database::IndexWorkObserver Database::GetIndexWorkObserver() {
    return IndexWorkObserverSlot();
}

Connection& Database::Checked() const {
    if (!connection_) Throw(err::ObjectClosed, "Object invalid or no longer set (the database is closed).");
    if (!connection_->Handle()) Throw(err::CannotOpenFile, connection_->UnusableText());
    return *connection_;
}

QString Database::Path() const {
    return Checked().Path();
}

const std::shared_ptr<DatabaseFile>& Database::File() const {
    return Checked().File();
}

int Database::Execute(const QString& sql, const QVariantList& params) {
    StatementByText st(Checked().Handle(), sql);
    st->BindAll(params);
    return st->Run();
}

QVariant Database::Scalar(const QString& sql, const QVariantList& params) {
    StatementByText st(Checked().Handle(), sql);
    st->BindAll(params);
    QVariant result;
    if (st->Step()) result = st->Column(0);
    // The value is taken first, because SQLite's column values go with the row. A query left
    // standing on its first row would keep its read open.
    st->Reset();
    return result;
}

// The width counts UTF-16 units, as QString::size() does, not visible characters.
QString Database::FitText(const QString& table, const QString& column, const QString& text) const {
    const int width = Checked().TextWidth(table, column);
    if (width <= 0 || text.size() <= width) return text;
    qsizetype n = width;
    // Never cuts a surrogate pair in half: with width 5 and a pair in units 5 and 6, text[4] is
    // the high half, so 4 units are kept.
    if (text[n - 1].isHighSurrogate()) --n;
    return text.left(n);
}

// The value belongs to the shared connection: an insert through another handle on it replaces the
// key, so read it right after the insert.
qint64 Database::LastInsertKey() const {
    return sqlite3_last_insert_rowid(Checked().Handle());
}

void Database::BeginTrans(Begin begin) {
    Connection& c = Checked();
    if (c.transactionDepth == 0) c.CheckFileName(true);
    // A deferred transaction would take the write lock at its first write, and fail there when
    // another program's transaction holds it past the wait, with half the work done; an immediate
    // one waits for the lock before anything is done.
    const QString sql = c.transactionDepth > 0          ? QString("SAVEPOINT sp%1").arg(c.transactionDepth)
                        : begin == Begin::Immediate ? QString("BEGIN IMMEDIATE")
                                                  : QString("BEGIN");
    Statement(c.Handle(), sql).Run();
    // Counted only after the statement succeeded, so a begin that throws leaves the depth as it
    // was. From depth 0, three begins run BEGIN IMMEDIATE, SAVEPOINT sp1 and SAVEPOINT sp2; the
    // begin argument matters only for the first.
    if (++c.transactionDepth == 1) c.TransactionBegins();
}

void Database::CommitTrans() {
    Connection& c = Checked();
    if (c.transactionDepth == 0) Throw(err::EngineError, "Commit without a transaction.");
    // The savepoint to end carries the depth before its begin: at depth 3 this releases sp2. Its
    // changes then belong to the enclosing level and are still undone if that rolls back.
    const int inner = c.transactionDepth - 1;
    const QString sql = inner == 0 ? QString("COMMIT") : QString("RELEASE sp%1").arg(inner);
    Statement(c.Handle(), sql).Run();
    // A COMMIT that throws leaves the depth unchanged, so the caller can still call Rollback().
    if (--c.transactionDepth == 0) c.TransactionEnded();
}

void Database::Rollback() {
    Connection& c = Checked();
    if (c.transactionDepth == 0) Throw(err::EngineError, "Rollback without a transaction.");
    const int inner = c.transactionDepth - 1;
    if (inner == 0) {
        // A failed statement may already have ended the transaction; then there is nothing to undo.
        if (!sqlite3_get_autocommit(c.Handle())) Statement(c.Handle(), "ROLLBACK").Run();
    } else {
        Statement(c.Handle(), QString("ROLLBACK TO sp%1").arg(inner)).Run();
        // ROLLBACK TO undoes the changes but keeps the savepoint open; without the release
        // SQLite's stack would be one level deeper than transactionDepth says.
        Statement(c.Handle(), QString("RELEASE sp%1").arg(inner)).Run();
    }
    if (--c.transactionDepth == 0) c.TransactionEnded();
}

int Database::TransactionDepth() const {
    return Checked().transactionDepth;
}

void Database::Close() {
    connection_.reset();
}

sqlite3* Database::Handle() const {
    return Checked().Handle();
}

const std::shared_ptr<Connection>& Database::SharedConnection() const {
    // Called only for its exceptions. The reference returned is this handle's own member, which
    // Close() empties; copy it to keep the connection.
    Checked();
    return connection_;
}

}  // namespace db

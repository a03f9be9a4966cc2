/*
 * Keeps the marks of dropped indexes in two places: rows of the table IndexesSetAside, which other
 * processes can read, and a set in memory, guarded by a mutex, of what this process still holds.
 * Read gives the rows, and Held joins both sides: a mark of this process is looked up in the set,
 * a mark of another process is judged by the pid, start time and boot id in its owner text. Hold
 * and Release change only the set, and Record, Forget and GiveUp only the table, so a caller must
 * keep the two in step. WriteSection brackets the table work.
 */
#include "db/IndexesSetAside.h"

#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <mutex>
#include <set>
#include <tuple>

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/Statement.h"
#include "vb/Strings.h"

namespace db {

namespace {

// The first line of a small file of the kernel's; empty when it cannot be read.
QString KernelLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(file.readLine(4096)).trimmed();
}

// Read once, since the id stays the same until the machine restarts. When it is empty, Held skips
// the comparisons that need it.
const QString& BootId() {
    static const QString id = KernelLine(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return id;
}

// The start time of the process (clock ticks after boot, field 22 of its stat line); empty when
// there is no such process, or it has ended and waits only to be reaped.
QString StartTime(long long pid) {
    const QString line = KernelLine(QStringLiteral("/proc/%1/stat").arg(pid));
    // "pid (name) state ppid ...": the name may hold blanks and parentheses, so the fields are
    // counted after its last ')'.
    const qsizetype end = line.lastIndexOf(QLatin1Char(')'));
    // No ")" means no stat line was read, as when the process does not exist.
    if (end < 0) return {};
    const QStringList fields = line.mid(end + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The state, field 3 of the line, is fields[0] here, so field 22 is fields[19] and at least 20
    // fields are needed.
    if (fields.size() < 20) return {};
    if (fields[0] == QLatin1String("Z") || fields[0] == QLatin1String("X")) return {};
    return fields[19];
}

// Asked before each read or change, because a statement on a missing table would fail to prepare.
// Only Record makes the table.
bool TableExists(sqlite3* handle) {
    Statement st(handle, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = "
                                        "'IndexesSetAside' COLLATE NOCASE"));
    return st.Step() && st.ColumnInt64(0) > 0;
}

void Run(sqlite3* handle, const QString& sql, const QVariantList& params = {}) {
    Statement st(handle, sql);
    st.BindAll(params);
    st.Run();
}

using HolderKey = std::tuple<unsigned long long, unsigned long long, QString>;
std::mutex holdersMutex;
std::set<HolderKey>& Holders() {
    static std::set<HolderKey> holders;
    return holders;
}
// SQLite matches index names without regard to ASCII case, so the name is folded: "ixName" and
// "IXNAME" give one key.
HolderKey KeyOf(const IndexesSetAside::FileKey& file, const QString& index) {
    return {file.device, file.inode, vb::UCaseAscii(index)};
}

}  // namespace

const QString& IndexesSetAside::ThisProcess() {
    // Worked out once for the process. A part that cannot be read stays empty but keeps its blank,
    // so Held still splits the text into three parts.
    static const QString owner =
        QStringLiteral("%1 %2 %3").arg(static_cast<long long>(::getpid())).arg(StartTime(::getpid()), BootId());
    return owner;
}

std::vector<IndexesSetAside::Mark> IndexesSetAside::Read(sqlite3* handle) {
    std::vector<Mark> marks;
    if (!TableExists(handle)) return marks;
    Statement st(handle, QStringLiteral("SELECT sIndex, sTable, sSql, sOwner FROM IndexesSetAside ORDER BY sIndex"));
    while (st.Step()) {
        marks.push_back(
            {st.Column(0).toString(), st.Column(1).toString(), st.Column(2).toString(), st.Column(3).toString()});
    }
    return marks;
}

void IndexesSetAside::Record(sqlite3* handle, const QString& index, const QString& table, const QString& sql) {
    Run(handle, QStringLiteral("CREATE TABLE IF NOT EXISTS IndexesSetAside (sIndex TEXT COLLATE NOCASE PRIMARY KEY, "
                               "sTable TEXT COLLATE NOCASE, sSql TEXT, sOwner TEXT, sSince TEXT)"));
    // The primary key ignores case, so a second mark of the same index replaces the first, with
    // its owner and time.
    Run(handle,
        QStringLiteral("INSERT OR REPLACE INTO IndexesSetAside (sIndex, sTable, sSql, sOwner, sSince) "
                       "VALUES (?, ?, ?, ?, ?)"),
        {index, table, sql, ThisProcess(), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)});
}

void IndexesSetAside::Forget(sqlite3* handle, const QString& index) {
    if (TableExists(handle)) Run(handle, QStringLiteral("DELETE FROM IndexesSetAside WHERE sIndex = ?"), {index});
}

void IndexesSetAside::GiveUp(sqlite3* handle, const std::vector<QString>& indexes) {
    if (!TableExists(handle)) return;
    for (const QString& index : indexes) {
        // The owner is part of the condition, so a mark that another process has written since is
        // left alone.
        Run(handle, QStringLiteral("UPDATE IndexesSetAside SET sOwner = '' WHERE sIndex = ? AND sOwner = ?"),
            {index, ThisProcess()});
    }
}

bool IndexesSetAside::Held(const Mark& mark, const FileKey& file) {
    if (mark.owner.isEmpty()) return false;
    // That this process runs proves nothing about its own mark: the object that set the index
    // aside may be gone. Only the set of holders tells.
    if (mark.owner == ThisProcess()) {
        std::lock_guard lock(holdersMutex);
        return Holders().count(KeyOf(file, mark.index)) > 0;
    }
    const QStringList parts = mark.owner.split(QLatin1Char(' '));
    bool ok = false;
    const long long pid = parts.value(0).toLongLong(&ok);
    // A pid of 0 or below must not reach kill, where it would name a group of processes instead of
    // one.
    if (parts.size() != 3 || !ok || pid <= 0) return false;
    // A mark of an earlier boot: its process has ended.
    if (!parts[2].isEmpty() && !BootId().isEmpty() && parts[2] != BootId()) return false;
    const QString start = StartTime(pid);
    // An ended process gives an empty start time and a later one with the same pid a different
    // one, so neither equals the mark's. If the mark has no start time or the boot id cannot be
    // read, kill with signal 0 only asks whether the process exists; EPERM means that it does,
    // under another user.
    if (!parts[1].isEmpty() && !BootId().isEmpty()) return start == parts[1];
    // Without the kernel's process files: whether a process of that number runs.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void IndexesSetAside::Hold(const FileKey& file, const QString& index) {
    std::lock_guard lock(holdersMutex);
    Holders().insert(KeyOf(file, index));
}

void IndexesSetAside::Release(const FileKey& file, const QString& index) {
    std::lock_guard lock(holdersMutex);
    Holders().erase(KeyOf(file, index));
}

QString IndexesSetAside::StatementIfNotExists(const QString& createIndexSql) {
    // A mark is read from the file, which may come from anywhere: what it holds runs only when it
    // is a statement that makes an index (the layer's statements are one statement each).
    static const QRegularExpression create(QStringLiteral("^\\s*CREATE\\s+(UNIQUE\\s+)?INDEX\\s+"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ifNotExists(QStringLiteral("IF\\s+NOT\\s+EXISTS\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = create.match(createIndexSql);
    if (!m.hasMatch()) return {};
    QString sql = createIndexSql;
    // Looked for only right after "INDEX" and its blanks, not further on in the text. "CREATE
    // INDEX a ON t(x)" becomes "CREATE INDEX IF NOT EXISTS a ON t(x)".
    if (!ifNotExists
             .match(sql, m.capturedEnd(), QRegularExpression::NormalMatch,
                    QRegularExpression::AnchorAtOffsetMatchOption)
             .hasMatch())
        sql.insert(m.capturedEnd(), QStringLiteral("IF NOT EXISTS "));
    return sql;
}

IndexesSetAside::WriteSection::WriteSection(sqlite3* handle) : handle_(handle) {
    // SQLite has no nested BEGIN: with autocommit off a transaction is already open, and a
    // savepoint is used inside it.
    savepoint_ = sqlite3_get_autocommit(handle_) == 0;
    Run(handle_, savepoint_ ? QStringLiteral("SAVEPOINT index_work") : QStringLiteral("BEGIN IMMEDIATE"));
    // Set only after the statement has succeeded.
    open_ = true;
}

IndexesSetAside::WriteSection::~WriteSection() {
    if (!open_) return;
    try {
        if (savepoint_) {
            // ROLLBACK TO undoes the work but leaves the savepoint open; RELEASE then removes it.
            Run(handle_, QStringLiteral("ROLLBACK TO index_work"));
            Run(handle_, QStringLiteral("RELEASE index_work"));
        } else if (sqlite3_get_autocommit(handle_) == 0) {
            Run(handle_, QStringLiteral("ROLLBACK"));
        }
    } catch (const DbError&) {
    }
}

void IndexesSetAside::WriteSection::Commit() {
    Run(handle_, savepoint_ ? QStringLiteral("RELEASE index_work") : QStringLiteral("COMMIT"));
    // Reached only when the statement did not throw. After a failed COMMIT the section is still
    // open, and the destructor rolls it back.
    open_ = false;
}

IndexesSetAside::MomentaryLockWait::MomentaryLockWait(sqlite3* handle) : handle_(handle) {
    Connection::SetBusyWait(handle_, kMilliseconds);
}

IndexesSetAside::MomentaryLockWait::~MomentaryLockWait() {
    // Sets the usual wait, not the one found at the start, so an inner object would end the short
    // wait of an outer one on the same connection.
    Connection::SetBusyWait(handle_, Connection::kBusyTimeoutMs);
}

}  // namespace db

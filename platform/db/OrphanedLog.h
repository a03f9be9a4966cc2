#pragma once
// Logs that belong to no database. SQLite keeps the work in progress of a database beside the
// name it was opened by (its -wal and -shm files). A database renamed or moved while a program
// has it open leaves that log under the old name; a new database made at that name would take
// the old file's pages for its own (SQLite applies a -wal beside any non-empty file) or delete
// them (beside an empty file). So, where a database file is about to be made, or a file that is
// empty or new (never in WAL mode, hence no log of its own) is about to be opened, a -wal or
// -shm of that name is renamed aside first ("<name>.orphaned-log-<time>-wal"), and whoever
// watches is told. A database file that is later put at "<name>.orphaned-log-<time>" finds its
// log again.
//
// A log that a live connection uses is never touched: its -shm is held open and locked by that
// connection (in this process or another), and such a log stays where it is: nothing is made or
// opened at its name until that connection lets it go (the attempt is refused). A log that holds no
// committed rows (a -wal without a whole commit in it, or none) is nobody's loss: it is removed,
// and nobody is told.
//
//   db::SetOrphanedLogObserver([](const std::vector<db::OrphanedLogSetAside>& logs) { ...tell... });
//   db::PutOrphanedLogsAside(path);    // before a new database is named path
#include <QString>
#include <functional>
#include <vector>

#include "db/DbError.h"

namespace db {

class DatabaseFile;

struct OrphanedLogSetAside {
    QString database;  // the name the log was kept under, without "-wal" or "-shm"
    QString from;      // the log's name
    QString to;        // the name it was put aside as
};

// Told what was put aside (on the thread that did it). Without an observer a warning goes to
// the program's log output.
using OrphanedLogObserver = std::function<void(const std::vector<OrphanedLogSetAside>&)>;
void SetOrphanedLogObserver(OrphanedLogObserver observer);

// The refusal of a name whose log a live connection uses (err::CannotOpenFile): the facts, for a
// program that words the refusal in its user's language; the description is English (tools).
class LogInUseError : public DbError {
public:
    LogInUseError(const QString& database, const QString& log);
    // The name where nothing may be made or opened now, and its log that the connection uses.
    const QString& DatabasePath() const noexcept { return database_; }
    const QString& LogPath() const noexcept { return log_; }

private:
    QString database_;
    QString log_;
};

// Puts the -wal and -shm of path aside when they exist, nobody uses them and they hold rows, and
// tells the observer (unless tell is false: the caller tells, TellOrphanedLogs, once the database
// it makes has its name). Returns what was put aside. Throws DbError (err::CannotOpenFile) when a
// live connection uses them (LogInUseError) or one cannot be renamed: then nothing may be made at
// path.
// opening: the file about to be opened at path, when there is one (its own logs are not yet live).
std::vector<OrphanedLogSetAside> PutOrphanedLogsAside(const QString& path, bool tell = true,
                                                      const DatabaseFile* opening = nullptr);
void TellOrphanedLogs(const std::vector<OrphanedLogSetAside>& logs);

// The name a log of path is put aside under ("<path>.orphaned-log-<date>-<time>[-n]", with
// "-wal" and "-shm" added), free at the moment it is asked; empty when none is.
QString OrphanedLogName(const QString& path);

// True when a live connection (of this process or another) uses the log beside path: its -shm is
// open here as a companion of an open database, or locked by another process.
bool LogInUse(const QString& path, const DatabaseFile* opening = nullptr);
// True when the -wal beside path holds at least one whole commit.
bool LogHoldsRows(const QString& path);

// Before SQLite opens the file for writing: when a -wal or -shm lies beside it and the file is
// empty or its header says it was never in WAL mode, those logs are not its own and are put
// aside (PutOrphanedLogsAside). The header is read through the descriptor the process keeps.
void PutAsideLogsNotOfFile(const DatabaseFile& file);

}  // namespace db

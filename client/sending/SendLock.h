#pragma once
// One Send at a time on a database file, across program instances, and the seconds its jobs have
// used in their transaction references.
//
// The lock is the exclusive advisory lock of the database file itself (db::DatabaseFile), held
// through the descriptor the process keeps of the file as long as it has the file open: two
// programs that reach one file by different names (a symbolic link, a relative path) exclude each
// other, no side file can be lost or replaced, and the system releases the lock when its holder
// lets it go or the process ends, so a program that crashed never leaves the database locked.
//
// The last UTC second that a job put into a reference is kept by the database itself: the
// Settings row LastTransactionReferenceSecond, written in the transaction of the batch's journal
// rows (or on its own, committed before the batch leaves, for a job without journal). A file of
// an earlier build, which stores none, gives the newest second of its journal's references. A
// later job (of this or another program, also after a restart or with a clock set back) starts at
// the next second.
//
//   SendLock lock = SendLock::TryAcquire(state.CurrentDatabase);
//   if (lock.Outcome() != SendLock::Result::Held) { ...tell the user, send nothing...; return; }
//   const int64_t first = std::max(now, lock.LastUsedSecond() + 1);
//   ... in the transaction of a batch's rows: SendLock::StoreUsedSecond(database, newest) ...
#include <QString>
#include <cstdint>
#include <memory>

namespace db {
class Database;
class DatabaseFile;
}  // namespace db

namespace client {

class SendLock {
public:
    enum class Result {
        Held,    // this object holds the lock
        Busy,    // another holder (another program's Send, or another Send of this one) has it
        Failed,  // the lock cannot be taken, or the file is not safe to send from; Problem() says why
    };

    // Tries to take the lock of the open database's file. Never waits. A file with more than one
    // name (hard links) is refused: each name would have a log of its own; so is a database that
    // cannot tell its last second (Failed with the database's text).
    static SendLock TryAcquire(const db::Database& database);

    SendLock(SendLock&& other) noexcept;
    SendLock& operator=(SendLock&& other) noexcept;
    SendLock(const SendLock&) = delete;
    SendLock& operator=(const SendLock&) = delete;
    ~SendLock();  // lets the lock go

    Result Outcome() const { return result_; }
    // The system's text of what failed (Failed only).
    const QString& Problem() const { return problem_; }

    // The last UTC second (seconds since 1970) that a job of the database used, as the database
    // told it when the lock was taken; 0 when it tells none.
    int64_t LastUsedSecond() const { return lastUsed_; }

    // The last second the database records (see above); 0 when it records none. Throws
    // db::DbError.
    static int64_t RecordedLastUsedSecond(const db::Database& database);
    // Records the second as the last one used, in the transaction open on the database (the one
    // of the batch's rows); a later second recorded already stays. Throws db::DbError.
    static void StoreUsedSecond(const db::Database& database, int64_t second);
    // Raises the recorded second to the newest second of the journal's references, in the
    // transaction open on the database: rows an import brought from another database may carry
    // newer ones, which no later job may repeat. Throws db::DbError.
    static void RecordJournalReferences(const db::Database& database);

private:
    SendLock() = default;
    void Release() noexcept;

    Result result_ = Result::Failed;
    std::shared_ptr<db::DatabaseFile> file_;  // set while held
    QString problem_;
    int64_t lastUsed_ = 0;
};

}  // namespace client

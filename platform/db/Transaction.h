#pragma once
// Scope guard for a transaction on a Database.
//
//   {
//       db::Transaction tx(cur);          // begins (nested inside an open one as a savepoint)
//       ... AddNew / Update 100 journal rows ...
//       tx.Commit();                      // without this, leaving the scope rolls back
//   }
//   {
//       db::Transaction reading(cur, db::Database::Begin::Deferred);   // takes no write lock
//       ... many reads of one snapshot ...
//       reading.Commit();
//   }
//
// Commit() and Rollback() end the transaction; a second call throws err::EngineError. The
// destructor rolls back quietly when neither was called (an exception left the scope).
//
// Durable commits. The connection runs synchronous=NORMAL, whose last commits in WAL mode may be
// lost on a power failure. For rows that record what leaves the program right after the commit:
// - Durability::Full: for an outermost transaction the connection runs synchronous=FULL until it
//   has ended (SQLite takes the level only outside a transaction), so that when Commit() returns
//   the rows are on the disk.
// - Durability::FullInBackground: the same guarantee, with the wait for the disk taken off the
//   calling thread. CommitInBackground() commits as NORMAL does and has a worker thread sync the
//   write-ahead log, which is exactly what FULL adds to a commit in WAL mode, and then take the
//   rows into the file: the connection's pin does both (LogPin.h; the file's own sync follows
//   later, off the path), or, where it does not take the commit (no event loop, a file that moved),
//   the worker syncs the log and runs SQLite's checkpoint with its syncs (Connection.h).
//   The caller goes on with work that does not need the rows on the disk and calls Wait() on the
//   returned DurableCommit before anything that does (before the request that the rows record is
//   sent). Where the pin takes the commit, Wait() returns once the rows are on the disk and in the
//   file; else it waits for the log's sync alone, and the DurableCommit's end (its destructor)
//   waits for the checkpoint too.
//
//       db::Transaction tx(cur, db::Durability::FullInBackground);
//       ... rows ...
//       db::DurableCommit durable = tx.CommitInBackground();
//       ... build the request, connect, log in ...
//       durable.Wait();                   // the rows are on the disk, or DbError is thrown
//       ... send ...
//
//   Commit() of such a transaction commits and waits at once. Where the sync cannot be taken
//   off the thread (no write-ahead log, a build of SQLite without connection mutexes, a device
//   without power-safe overwrite) the transaction runs as Durability::Full and its DurableCommit
//   is complete when it is returned. Nested inside another transaction the durability is the
//   outer one's, as with Full.
#include <chrono>
#include <future>

#include "db/Database.h"

namespace db {

enum class Durability { Normal, Full, FullInBackground };

// The sync that makes a committed transaction durable, and the checkpoint after it. Wait() returns
// when the rows are on the disk and throws DbError (err::EngineError with SQLite's text) when the
// disk refused them; it may be called again and gives the same outcome. Destroying one waits for
// what is left of both without throwing. Move-only; one thread (the one that committed).
class DurableCommit {
public:
    DurableCommit() = default;  // nothing to wait for
    ~DurableCommit();
    DurableCommit(DurableCommit&&) noexcept = default;
    DurableCommit& operator=(DurableCommit&& other) noexcept;

    // True when the sync has ended (the rows are durable, or the disk refused them), waiting at most
    // that long for it.
    bool Finished(std::chrono::milliseconds wait = std::chrono::milliseconds(0)) const;
    void Wait();

private:
    friend class Transaction;
    DurableCommit(Database database, std::future<int> sync, std::future<void> done);
    void TakeResult();
    void Settle() noexcept;

    Database database_;  // keeps the connection (and its log file) open while the sync runs
    std::future<int> sync_;
    std::future<void> done_;  // the checkpoint after the sync has ended
    bool counted_ = false;    // counted in the connection's background syncs until it has ended
    int result_ = 0;          // SQLite's result code of the sync once it has ended
};

class Transaction {
public:
    explicit Transaction(const Database& database, Durability durability = Durability::Normal);
    // A transaction begun Deferred (Database::BeginTrans): one that only reads (one snapshot for
    // many statements) takes no write lock.
    Transaction(const Database& database, Database::Begin begin);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit();
    // See above; for a transaction that is not Durability::FullInBackground the commit is made
    // as Commit() makes it and the DurableCommit has nothing to wait for.
    DurableCommit CommitInBackground();
    void Rollback();
    bool Active() const { return active_; }

private:
    void RestoreSynchronous() noexcept;
    Database database_;
    bool active_ = false;
    bool syncInBackground_ = false;
    int restoreSynchronous_ = -1;  // the level to put back after the end; -1 none
};

}  // namespace db

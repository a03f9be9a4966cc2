#include "db/Transaction.h"

#include <sqlite3.h>

#include <memory>
#include <system_error>
#include <utility>

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/SyncWorker.h"

namespace db {

namespace {

// The connection's synchronous level: 0 OFF, 1 NORMAL, 2 FULL, 3 EXTRA.
int SynchronousLevel(sqlite3* handle) {
    int level = 2;
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(handle, "PRAGMA synchronous", -1, &query, nullptr) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW)
        level = sqlite3_column_int(query, 0);
    sqlite3_finalize(query);
    return level;
}

bool InWalMode(sqlite3* handle) {
    bool wal = false;
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(handle, "PRAGMA journal_mode", -1, &query, nullptr) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW) {
        const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
        wal = mode != nullptr && sqlite3_stricmp(mode, "wal") == 0;
    }
    sqlite3_finalize(query);
    return wal;
}

// The open file object of the main database (SQLITE_FCNTL_FILE_POINTER) or of its write-ahead
// log (SQLITE_FCNTL_JOURNAL_POINTER); null when there is none.
sqlite3_file* OpenFile(sqlite3* handle, int which) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(handle, "main", which, &file) != SQLITE_OK) return nullptr;
    return file != nullptr && file->pMethods != nullptr ? file : nullptr;
}

// Whether a commit at NORMAL followed by a sync of the log on another thread is what a commit at
// FULL does. In WAL mode FULL adds one thing: the log is synced after the commit's frames (FULL
// would also pad the frames to a whole sector on a device that may tear a sector's earlier
// bytes; ours is asked for that). The log's file object may be used from the worker only under
// the connection's mutex, as SQLite itself uses it; without one (a build without mutexes) it
// stays on the connection's thread. (The log itself may not be open before the connection's
// first read; the transaction's writes open it.)
bool CanSyncInBackground(sqlite3* handle) {
    if (sqlite3_db_mutex(handle) == nullptr || !InWalMode(handle)) return false;
    sqlite3_file* database = OpenFile(handle, SQLITE_FCNTL_FILE_POINTER);
    return database != nullptr &&
           (database->pMethods->xDeviceCharacteristics(database) & SQLITE_IOCAP_POWERSAFE_OVERWRITE) != 0;
}

// Syncs the write-ahead log as a FULL commit does (through the connection's file object, so that
// its VFS and its handling of a new file's directory apply).
int SyncLog(sqlite3* handle) {
    sqlite3_mutex* mutex = sqlite3_db_mutex(handle);
    sqlite3_mutex_enter(mutex);
    int rc = SQLITE_IOERR_FSYNC;
    if (sqlite3_file* log = OpenFile(handle, SQLITE_FCNTL_JOURNAL_POINTER))
        rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
    sqlite3_mutex_leave(mutex);
    return rc;
}

// What a background commit's worker does when the connection's pin does not take the commit: it
// syncs the log (the rows are durable: durable tells that outcome at once), then checkpoints the
// rows into the file.
void SyncThenCheckpoint(sqlite3* handle, std::promise<int>& durable) {
    const int rc = SyncLog(handle);
    durable.set_value(rc);
    if (rc == SQLITE_OK) Connection::CheckpointAfterSync(handle);
}

}  // namespace

// --- DurableCommit ---------------------------------------------------------------------------

DurableCommit::DurableCommit(Database database, std::future<int> sync, std::future<void> done)
    : database_(std::move(database)), sync_(std::move(sync)), done_(std::move(done)) {
    if (sync_.valid() && database_.IsOpen()) {
        ++database_.SharedConnection()->backgroundSyncs;
        counted_ = true;
    }
}

DurableCommit::~DurableCommit() {
    Settle();
}

DurableCommit& DurableCommit::operator=(DurableCommit&& other) noexcept {
    if (this != &other) {
        Settle();
        database_ = std::move(other.database_);
        sync_ = std::move(other.sync_);
        done_ = std::move(other.done_);
        result_ = other.result_;
        counted_ = std::exchange(other.counted_, false);
    }
    return *this;
}

bool DurableCommit::Finished(std::chrono::milliseconds wait) const {
    return !sync_.valid() || sync_.wait_for(wait) == std::future_status::ready;
}

void DurableCommit::TakeResult() {
    if (sync_.valid()) result_ = sync_.get();
}

void DurableCommit::Settle() noexcept {
    TakeResult();
    if (done_.valid()) done_.get();
    if (counted_) {
        counted_ = false;
        // The handle this sync used may be closed from now on (see Connection::Reopen).
        try {
            if (database_.IsOpen()) --database_.SharedConnection()->backgroundSyncs;
        } catch (...) {
        }
    }
}

void DurableCommit::Wait() {
    TakeResult();
    if (result_ != SQLITE_OK)
        Throw(err::EngineError, QStringLiteral("The committed rows could not be written to the disk: ") +
                                    QString::fromUtf8(sqlite3_errstr(result_)));
}

// --- Transaction -----------------------------------------------------------------------------

Transaction::Transaction(const Database& database, Durability durability) : database_(database) {
    // A file that lost its name is dealt with before the level is set: the connection may open
    // the file again by its new name, which gets the level then (see Connection.h).
    if (database_.TransactionDepth() == 0) database_.SharedConnection()->CheckFileName(true);
    if (durability != Durability::Normal && database_.TransactionDepth() == 0) {
        sqlite3* handle = database_.Handle();
        const int level = SynchronousLevel(handle);
        if (durability == Durability::FullInBackground && level == 1 && CanSyncInBackground(handle)) {
            syncInBackground_ = true;
        } else if (level < 2) {
            if (sqlite3_exec(handle, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK)
                Throw(err::EngineError, QString::fromUtf8(sqlite3_errmsg(handle)));
            restoreSynchronous_ = level;
        }
    }
    try {
        database_.BeginTrans();
    } catch (...) {
        RestoreSynchronous();
        throw;
    }
    active_ = true;
}

Transaction::Transaction(const Database& database, Database::Begin begin) : database_(database) {
    database_.BeginTrans(begin);
    active_ = true;
}

Transaction::~Transaction() {
    if (!active_) return;
    try {
        database_.Rollback();
    } catch (...) {
        // Leaving a scope by an exception must not raise a second one.
    }
    RestoreSynchronous();
}

void Transaction::Commit() {
    if (syncInBackground_) {
        CommitInBackground().Wait();
        return;
    }
    if (!active_) Throw(err::EngineError, "The transaction has already ended.");
    database_.CommitTrans();
    active_ = false;
    RestoreSynchronous();
}

DurableCommit Transaction::CommitInBackground() {
    if (!syncInBackground_) {
        Commit();
        return DurableCommit();
    }
    if (!active_) Throw(err::EngineError, "The transaction has already ended.");
    sqlite3* handle = database_.Handle();
    // The checkpoint that makes the file whole follows the sync (see Connection.h): the pin's round
    // makes both, or they are made here.
    Connection* connection = Connection::Of(handle);
    {
        struct Deferred {
            Connection* connection;
            explicit Deferred(Connection* c) : connection(c) {
                if (!connection) return;
                connection->checkpointInBackground = true;
                connection->durableRound = {};
            }
            ~Deferred() {
                if (connection) connection->checkpointInBackground = false;
            }
        } deferred(connection);
        database_.CommitTrans();
    }
    active_ = false;
    if (connection && connection->durableRound.valid())
        return DurableCommit(database_, std::move(connection->durableRound), {});
    auto durable = std::make_shared<std::promise<int>>();
    auto done = std::make_shared<std::promise<void>>();
    std::future<int> synced = durable->get_future();
    std::future<void> ended = done->get_future();
    try {
        SyncWorker::Run([handle, durable] { SyncThenCheckpoint(handle, *durable); },
                        // The end is told once the worker is free: the waiter may take the next
                        // commit to it at once.
                        [done] { done->set_value(); });
        return DurableCommit(database_, std::move(synced), std::move(ended));
    } catch (const std::system_error&) {
        // No thread to be had: the sync runs here.
        SyncThenCheckpoint(handle, *durable);
        return DurableCommit(database_, std::move(synced), {});
    }
}

void Transaction::Rollback() {
    if (!active_) Throw(err::EngineError, "The transaction has already ended.");
    active_ = false;
    try {
        database_.Rollback();
    } catch (...) {
        RestoreSynchronous();
        throw;
    }
    RestoreSynchronous();
}

void Transaction::RestoreSynchronous() noexcept {
    if (restoreSynchronous_ < 0) return;
    const char* sql = restoreSynchronous_ == 0 ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=NORMAL";
    restoreSynchronous_ = -1;
    if (database_.IsOpen()) sqlite3_exec(database_.Handle(), sql, nullptr, nullptr, nullptr);
}

}  // namespace db

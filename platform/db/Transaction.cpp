#include "db/Transaction.h"

#include <sqlite3.h>

#include "db/DbError.h"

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

}  // namespace

Transaction::Transaction(const Database& database, Durability durability) : database_(database) {
    if (durability == Durability::Full && database_.TransactionDepth() == 0) {
        sqlite3* handle = database_.Handle();
        const int level = SynchronousLevel(handle);
        if (level < 2) {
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
    if (!active_) Throw(err::EngineError, "The transaction has already ended.");
    database_.CommitTrans();
    active_ = false;
    RestoreSynchronous();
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

#include "db/Transaction.h"

#include "db/DbError.h"

namespace db {

Transaction::Transaction(const Database& database) : database_(database) {
    database_.BeginTrans();
    active_ = true;
}

Transaction::~Transaction() {
    if (!active_) return;
    try {
        database_.Rollback();
    } catch (...) {
        // Leaving a scope by an exception must not raise a second one.
    }
}

void Transaction::Commit() {
    if (!active_) Throw(err::EngineError, "The transaction has already ended.");
    database_.CommitTrans();
    active_ = false;
}

void Transaction::Rollback() {
    if (!active_) Throw(err::EngineError, "The transaction has already ended.");
    active_ = false;
    database_.Rollback();
}

}  // namespace db

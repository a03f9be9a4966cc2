#pragma once
// Scope guard for a transaction on a Database.
//
//   {
//       db::Transaction tx(cur);          // begins (nested inside an open one as a savepoint)
//       ... AddNew / Update 100 journal rows ...
//       tx.Commit();                      // without this, leaving the scope rolls back
//   }
//
// Commit() and Rollback() end the transaction; a second call throws err::EngineError. The
// destructor rolls back quietly when neither was called (an exception left the scope).
//
// Durability::Full makes the commit durable: the connection otherwise runs synchronous=NORMAL,
// whose last commits in WAL mode may be lost on a power failure; for an outermost transaction
// begun with Full the connection runs synchronous=FULL until it has ended (SQLite takes the
// level only outside a transaction), so that when Commit() returns the rows are on the disk. Use
// it for rows that record what leaves the program right after the commit.
#include "db/Database.h"

namespace db {

enum class Durability { Normal, Full };

class Transaction {
public:
    explicit Transaction(const Database& database, Durability durability = Durability::Normal);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit();
    void Rollback();
    bool Active() const { return active_; }

private:
    void RestoreSynchronous() noexcept;
    Database database_;
    bool active_ = false;
    int restoreSynchronous_ = -1;  // the level to put back after the end; -1 none
};

}  // namespace db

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
#include "db/Database.h"

namespace db {

class Transaction {
public:
    explicit Transaction(const Database& database);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit();
    void Rollback();
    bool Active() const { return active_; }

private:
    Database database_;
    bool active_ = false;
};

}  // namespace db

#pragma once
// The indexes of one table set aside while many rows are written into it, and made again after:
// a table's rows go in in the order they come, but every index insert lands anywhere in its
// index, and a million of them touch every page of it in every batch; building an index again
// sorts its entries once.
//
//   std::unique_ptr<db::DeferredIndexes> indexes = db::DeferredIndexes::SetAsideIfWorthwhile(cur, "Phonebook", rows);
//   ... the rows, in as many transactions as the writer likes ...
//   if (indexes) indexes->Restore();                 // made again, as they were
//
// Setting them aside drops the table's indexes and records each in the file (IndexesSetAside.h)
// in one transaction: when that fails nothing is dropped. Other instances of the program that
// open the file meanwhile see the record and leave the indexes alone; when the process ends
// without making them again (it crashed), the next opening of the file makes them from the record.
//
// Restore() makes every index that was dropped from the SQL text the file held for it (one that
// exists again meanwhile is left as it is), each with its record removed in the same
// transaction; when it fails (another program holds the write lock) it throws db::DbError and the
// indexes not made stay pending: a second call tries again. The destructor makes what is left,
// unless a Restore() has failed already; what it cannot make it gives up: the indexes are made at
// the next opening of the file, by this process (the connection's next Acquire) or any other.
// Only the indexes a CREATE INDEX statement made are set aside (not those of UNIQUE or PRIMARY KEY
// constraints).
#include <QString>
#include <memory>
#include <vector>

#include "db/Database.h"

namespace db {

class DeferredIndexes {
public:
    // Sets the table's indexes aside; throws db::DbError with nothing set aside when it cannot.
    // Indexes of the table that an import which has ended left set aside are taken over (made
    // again by Restore with the others).
    DeferredIndexes(const Database& database, const QString& table);
    ~DeferredIndexes();
    DeferredIndexes(const DeferredIndexes&) = delete;
    DeferredIndexes& operator=(const DeferredIndexes&) = delete;

    // True when writing that many rows into the table is faster with its indexes made again
    // afterwards: at least 20,000 rows, and at least a quarter of the rows it holds now.
    static bool Worthwhile(const Database& database, const QString& table, qint64 rows);
    // The table's indexes set aside when that is Worthwhile(); null when it is not, and when they
    // cannot be set aside now (another program holds the write lock): the rows then go in beside
    // the indexes, more slowly but all the same.
    static std::unique_ptr<DeferredIndexes> SetAsideIfWorthwhile(const Database& database, const QString& table,
                                                                 qint64 rows);

    void Restore();
    // The number of indexes set aside and not yet made again.
    int Pending() const { return static_cast<int>(pending_.size()); }

private:
    struct Index {
        QString name;
        QString sql;  // its CREATE INDEX statement
    };
    void GiveUp() noexcept;

    Database database_;
    std::vector<Index> pending_;
    bool restoreFailed_ = false;
};

}  // namespace db

#pragma once
// The indexes of one table set aside while many rows are written into it, and made again after:
// a table's rows go in in the order they come, but every index insert lands anywhere in its
// index, and a million of them touch every page of it in every batch; building an index again
// sorts its entries once.
//
//   std::optional<db::DeferredIndexes> indexes;
//   if (db::DeferredIndexes::Worthwhile(cur, "Phonebook", rows)) indexes.emplace(cur, "Phonebook");
//   ... the rows, in as many transactions as the writer likes ...
//   if (indexes) indexes->Restore();                 // made again, as they were
//
// Restore() makes every index that was dropped from the SQL text the file held for it (one that
// exists again meanwhile is left as it is); when it fails it throws db::DbError (the indexes not
// made stay to be made: a second call tries again). The destructor restores what is left and swallows failures (an
// index of the program's own that is missing is made again when the file is next opened, Database::ProgramIndexes).
// Only the indexes a CREATE INDEX statement made are set aside (not those of UNIQUE or PRIMARY KEY constraints).
#include <QString>
#include <vector>

#include "db/Database.h"

namespace db {

class DeferredIndexes {
public:
    DeferredIndexes(const Database& database, const QString& table);
    ~DeferredIndexes();
    DeferredIndexes(const DeferredIndexes&) = delete;
    DeferredIndexes& operator=(const DeferredIndexes&) = delete;

    // True when writing that many rows into the table is faster with its indexes made again
    // afterwards: at least 20,000 rows, and at least a quarter of the rows it holds now.
    static bool Worthwhile(const Database& database, const QString& table, qint64 rows);

    void Restore();
    // The number of indexes set aside and not yet made again.
    int Pending() const { return static_cast<int>(pending_.size()); }

private:
    Database database_;
    std::vector<QString> pending_;  // their CREATE INDEX statements
};

}  // namespace db

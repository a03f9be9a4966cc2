#pragma once
// The rows of a table in the order of one column with an index on it ("ORDER BY sName [DESC]"),
// rows of one value in key order, read from the index: all rows of the table up to its largest
// key when the order was made, or only those of a KeySet (the rows a WHERE clause gave when the
// recordset was opened). Null comes first in ascending order, last in descending order, as
// SQLite sorts it; values compare by the column's collation.
#include <QString>
#include <map>
#include <memory>

#include "db/KeySet.h"
#include "db/PageOrder.h"
#include "db/Statement.h"

struct sqlite3;

namespace db {

class Connection;

class ColumnOrder final : public PageOrder {
public:
    ColumnOrder(Connection& connection, const QString& table, const QString& column, bool descending,
                std::shared_ptr<const KeySet> rows = nullptr);

    // False when no index gives the order (SQLite would sort the table for every page).
    bool Usable();

    std::vector<OrderPoint> Read(const OrderBound& from, const OrderBound& to, bool reversed, int64_t skip,
                                 int64_t limit, const KeyBits* without = nullptr) override;
    int64_t Count(const OrderBound& from, const OrderBound& to, const KeyBits* without = nullptr) override;
    bool Locate(int64_t key, OrderPoint* point) override;
    int Compare(const OrderPoint& a, const OrderPoint& b) override;
    std::vector<int64_t> AllKeys() override;
    int64_t MaxKey() const override { return hiKey_; }
    bool ByKey() const override { return false; }

    bool Empty() const { return empty_; }

private:
    // The order is read in ascending terms: Null rows by key, then the other rows by value and key.
    enum Part { NullRows = 0, ValueRows = 1 };
    std::vector<OrderPoint> ReadAscending(const OrderBound& lo, const OrderBound& hi, bool backward, int64_t skip,
                                          int64_t limit, const KeyBits* without);
    int64_t CountAscending(const OrderBound& lo, const OrderBound& hi, const KeyBits* without);
    bool PartIn(Part part, const OrderBound& lo, const OrderBound& hi) const;
    Statement& PartStatement(Part part, const OrderBound& lo, const OrderBound& hi, bool backward, bool count,
                             bool without);
    void BindPart(Statement& st, Part part, const OrderBound& lo, const OrderBound& hi, const KeyBits* without) const;
    OrderBound Ascending(const OrderBound& b) const;
    int CompareValues(const QVariant& a, const QVariant& b);

    sqlite3* Handle() const;  // the connection's handle now (it may open its file again)
    Connection& connection_;
    QString table_;   // quoted
    QString column_;  // quoted
    QString collation_;
    bool descending_;
    std::shared_ptr<const KeySet> rows_;
    int64_t hiKey_ = INT64_MIN;
    bool empty_ = true;
    std::map<int, Statement> statements_;
    Statement compare_;
    Statement locate_;
};

}  // namespace db

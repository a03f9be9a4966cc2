#pragma once
// The rows of a plain query in the order of the table's key, read through the query itself, so
// its WHERE clause holds. Rows are bounded by the largest key of the table when the order was
// made: rows added later (by the recordset or others) are not the query's.
#include <QString>
#include <QVariantList>

#include "db/PageOrder.h"
#include "db/Statement.h"

struct sqlite3;

namespace db {

class Connection;

class KeyOrder final : public PageOrder {
public:
    // keyQuery: the query with the key as its first column "__key", without ORDER BY;
    // countQuery: the query without ORDER BY. Both take params, in order.
    KeyOrder(Connection& connection, const QString& table, QString keyQuery, QString countQuery, QVariantList params);

    // In key order a row never moves: rows placed already lie outside every range read, so
    // `without` changes nothing.
    std::vector<OrderPoint> Read(const OrderBound& from, const OrderBound& to, bool reversed, int64_t skip,
                                 int64_t limit, const KeyBits* without = nullptr) override;
    int64_t Count(const OrderBound& from, const OrderBound& to, const KeyBits* without = nullptr) override;
    bool Locate(int64_t key, OrderPoint* point) override;
    int Compare(const OrderPoint& a, const OrderPoint& b) override { return a.key < b.key ? -1 : (a.key > b.key); }
    std::vector<int64_t> AllKeys() override;
    int64_t MaxKey() const override { return hiKey_; }
    bool ByKey() const override { return true; }

    bool Empty() const { return empty_; }

private:
    // The query's keys in [lo, up] of a bound pair, inclusive.
    std::pair<int64_t, int64_t> Range(const OrderBound& from, const OrderBound& to) const;
    int64_t CountKeys(int64_t lo, int64_t up);
    void BindRepeated(Statement& st) const;

    sqlite3* Handle() const;  // the connection's handle now (it may open its file again)
    Connection& connection_;
    QString keyQuery_;
    QString countQuery_;
    QVariantList params_;
    int64_t hiKey_ = INT64_MIN;
    bool empty_ = true;  // the table had no rows
    Statement up_, down_, range_;
};

}  // namespace db

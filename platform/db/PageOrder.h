#pragma once
// The order in which OrderedPages reads a query's rows a page at a time: by the table's key
// (KeyOrder) or by a column with an index (ColumnOrder). A row's place in the order is its point:
// its key and, ordered by a column, the column's value; rows are read between two points, so
// that what is read never overlaps what was read before, whatever other writers did meanwhile.
#include <QVariant>
#include <cstdint>
#include <vector>

#include "db/KeyBits.h"

namespace db {

struct OrderPoint {
    int64_t key = 0;
    QVariant value;  // ordered by a column: its value when the row was read (Null comes first)
};

// One end of a range: the start of the order, its end, or a row's point (not itself in the range).
struct OrderBound {
    enum Kind : uint8_t { Start, Point, End };
    Kind kind = Start;
    OrderPoint point;

    static OrderBound AtStart() { return {}; }
    static OrderBound AtEnd() { return {End, {}}; }
    static OrderBound At(const OrderPoint& p) { return {Point, p}; }
};

class PageOrder {
public:
    virtual ~PageOrder() = default;

    // The query's rows strictly between from and to, in the order, or (reversed) from `to`
    // towards `from`; the first `skip` of them left out, at most `limit` (-1: all). Rows whose keys
    // are in `without` (when given) are not among them, neither read nor skipped nor counted: rows
    // placed already, which may have moved into the range since.
    virtual std::vector<OrderPoint> Read(const OrderBound& from, const OrderBound& to, bool reversed, int64_t skip,
                                         int64_t limit, const KeyBits* without = nullptr) = 0;
    // The number of the query's rows strictly between from and to (less those in `without`).
    virtual int64_t Count(const OrderBound& from, const OrderBound& to, const KeyBits* without = nullptr) = 0;
    // Where the query's row with this key stands now; false when the query has no such row.
    virtual bool Locate(int64_t key, OrderPoint* point) = 0;
    // Below, at or above 0 as a comes before, at or after b in the order.
    virtual int Compare(const OrderPoint& a, const OrderPoint& b) = 0;
    // Every key of the query's rows, in any order.
    virtual std::vector<int64_t> AllKeys() = 0;
    // The largest key a row of the query can have (rows added later have larger keys).
    virtual int64_t MaxKey() const = 0;
    // True when a row's place never changes (ordered by the key): a key inside a range read that
    // is not on its page was never one of the rows read, and is not shown.
    virtual bool ByKey() const = 0;
};

}  // namespace db

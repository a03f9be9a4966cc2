/*
 * Reads and counts a query's rows in pages by key, by wrapping the query in a condition on __key.
 * Read, Locate and the bounded case of Count turn their limits into an inclusive key range, while
 * a count up to the end is a difference of whole counts. The largest key, taken once in the
 * constructor, caps all of them. The statements for reading are prepared there too, the one for
 * counting a range at its first use.
 */
#include "db/KeyOrder.h"

#include <sqlite3.h>

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/SqlShape.h"

namespace db {

sqlite3* KeyOrder::Handle() const {
    return connection_.Handle();
}

KeyOrder::KeyOrder(Connection& connection, const QString& table, QString keyQuery, QString countQuery,
                   QVariantList params)
    : connection_(connection),
      keyQuery_(std::move(keyQuery)),
      countQuery_(std::move(countQuery)),
      params_(std::move(params)) {
    const QString range = "SELECT __key FROM (" + keyQuery_ + ") WHERE __key >= :lo AND __key <= :up ";
    up_ = Statement(Handle(), range + "ORDER BY __key LIMIT :n OFFSET :off", true);
    down_ = Statement(Handle(), range + "ORDER BY __key DESC LIMIT :n OFFSET :off", true);
    Statement top(Handle(), "SELECT max(_rowid_) FROM " + QuoteName(table));
    // max() gives one row even for an empty table, with NULL in it; empty_ then stays true and the
    // other methods return without running a query.
    if (top.Step() && !top.Column(0).isNull()) {
        hiKey_ = top.ColumnInt64(0);
        empty_ = false;
    }
    top.Reset();
}

std::pair<int64_t, int64_t> KeyOrder::Range(const OrderBound& from, const OrderBound& to) const {
    int64_t lo = INT64_MIN, up = hiKey_;
    // {1, 0} stands for a range without rows: the callers test lo > up.
    if (from.kind == OrderBound::End) return {1, 0};
    if (to.kind == OrderBound::Start) return {1, 0};
    if (from.kind == OrderBound::Point) {
        // A bound that is a point is itself left out, and the key one further on would overflow
        // here. With hiKey_ 15, the points 10 and 20 give {11, 15}.
        if (from.point.key == INT64_MAX) return {1, 0};
        lo = from.point.key + 1;
    }
    if (to.kind == OrderBound::Point) {
        if (to.point.key == INT64_MIN) return {1, 0};
        up = std::min(up, to.point.key - 1);
    }
    return {lo, up};
}

std::vector<OrderPoint> KeyOrder::Read(const OrderBound& from, const OrderBound& to, bool reversed, int64_t skip,
                                       int64_t limit, const KeyBits*) {
    std::vector<OrderPoint> rows;
    const auto [lo, up] = Range(from, to);
    if (empty_ || lo > up || limit == 0) return rows;
    Statement& st = reversed ? down_ : up_;
    // The 4 equals the number of named parameters, which are bound by name below; CountKeys passes
    // 2 for its two.
    st.BindAll(params_, 4);
    st.BindInt64(st.ParameterIndex(":lo"), lo);
    st.BindInt64(st.ParameterIndex(":up"), up);
    // A negative limit means no limit to SQLite; AllKeys relies on it. With down_, the skipped
    // rows are counted from the high end.
    st.BindInt64(st.ParameterIndex(":n"), limit);
    st.BindInt64(st.ParameterIndex(":off"), std::max<int64_t>(0, skip));
    ResetOnExit reset(st);
    while (st.Step()) rows.push_back({st.ColumnInt64(0), {}});
    return rows;
}

int64_t KeyOrder::CountKeys(int64_t lo, int64_t up) {
    if (empty_ || lo > up) return 0;
    if (!range_.IsPrepared()) {
        range_ =
            Statement(Handle(), "SELECT count(*) FROM (" + keyQuery_ + ") WHERE __key >= :lo AND __key <= :up", true);
    }
    range_.BindAll(params_, 2);
    range_.BindInt64(range_.ParameterIndex(":lo"), lo);
    range_.BindInt64(range_.ParameterIndex(":up"), up);
    ResetOnExit reset(range_);
    return range_.Step() ? range_.ColumnInt64(0) : 0;
}

// Binds the parameters to every unnamed parameter of a statement that repeats the query, in
// order, once per repetition.
void KeyOrder::BindRepeated(Statement& st) const {
    const int n = sqlite3_bind_parameter_count(st.Get());
    int k = 0;
    for (int i = 1; i <= n; ++i) {
        // Named parameters such as :hi are left to the caller.
        if (sqlite3_bind_parameter_name(st.Get(), i)) continue;
        // Also keeps the remainder below from dividing by zero.
        if (params_.isEmpty()) Throw(err::TooFewParameters, QStringLiteral("Wrong number of parameters."), keyQuery_);
        // With parameters a and b and a query repeated three times, the order bound is a, b, a, b,
        // a, b.
        st.Bind(i, params_[k++ % params_.size()]);
    }
}

int64_t KeyOrder::Count(const OrderBound& from, const OrderBound& to, const KeyBits*) {
    if (empty_) return 0;
    if (to.kind != OrderBound::End || from.kind == OrderBound::End) {
        const auto [lo, up] = Range(from, to);
        return CountKeys(lo, up);
    }
    // Up to the end: the whole query counted (by the table's smallest index where SQLite can),
    // less the rows up to `from` and those added after the order was made.
    QString sql = "SELECT (SELECT count(*) FROM (" + countQuery_ + ")) - (SELECT count(*) FROM (" + keyQuery_ +
                  ") WHERE __key > :hi)";
    // With 100 rows in all, 3 of them above :hi and 40 up to :last, the count is 100 - 3 - 40 =
    // 57. Without a starting point nothing more is taken off, and the result is 97.
    if (from.kind == OrderBound::Point) sql += " - (SELECT count(*) FROM (" + keyQuery_ + ") WHERE __key <= :last)";
    Statement st(Handle(), sql);
    BindRepeated(st);
    st.BindInt64(st.ParameterIndex(":hi"), hiKey_);
    if (from.kind == OrderBound::Point) st.BindInt64(st.ParameterIndex(":last"), from.point.key);
    const int64_t n = st.Step() ? st.ColumnInt64(0) : 0;
    st.Reset();
    return std::max<int64_t>(0, n);
}

bool KeyOrder::Locate(int64_t key, OrderPoint* point) {
    // Counting the range of this one key tells both that the row exists and that it meets the
    // query's condition. *point is left as it was when the key is not found.
    if (empty_ || key > hiKey_ || CountKeys(key, key) == 0) return false;
    *point = {key, {}};
    return true;
}

std::vector<int64_t> KeyOrder::AllKeys() {
    std::vector<int64_t> keys;
    for (const OrderPoint& p : Read(OrderBound::AtStart(), OrderBound::AtEnd(), false, 0, -1)) keys.push_back(p.key);
    return keys;
}

}  // namespace db

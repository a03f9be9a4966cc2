/*
 * Pages through a table in a column's order by letting SQLite walk the index, with no sort of its
 * own. The order is cut into Null rows and value rows, and a range is answered from the parts it
 * touches, one after the other. Descending ranges are first turned into ascending ones, so that
 * one set of SQL texts serves both directions. These texts are built once per shape and kept, and
 * their parameters are bound anew for each run. The largest key and the empty flag, both set by
 * the constructor, bound what later calls can see.
 */
#include "db/ColumnOrder.h"

#include "db/Connection.h"

#include <sqlite3.h>

#include <QByteArray>

#include "db/SqlShape.h"

namespace db {

sqlite3* ColumnOrder::Handle() const {
    return connection_.Handle();
}

namespace {

bool IsNullPoint(const OrderBound& b) {
    return b.kind == OrderBound::Point && b.point.value.isNull();
}
bool IsValuePoint(const OrderBound& b) {
    return b.kind == OrderBound::Point && !b.point.value.isNull();
}

}  // namespace

ColumnOrder::ColumnOrder(Connection& connection, const QString& table, const QString& column, bool descending,
                         std::shared_ptr<const KeySet> rows)
    : connection_(connection),
      table_(QuoteName(table)),
      column_(QuoteName(column)),
      descending_(descending),
      rows_(std::move(rows)) {
    const char* collation = nullptr;
    // The metadata call takes the names as they are; the quoted forms kept in the members are for
    // SQL text.
    const QByteArray t = table.toUtf8(), c = column.toUtf8();
    if (sqlite3_table_column_metadata(Handle(), "main", t.constData(), c.constData(), nullptr, &collation, nullptr,
                                      nullptr, nullptr) == SQLITE_OK &&
        collation) {
        collation_ = QString::fromUtf8(collation);
    }
    // SQLite's default collation stands in when the lookup gives none, so that CompareValues can
    // put a COLLATE in its text.
    if (collation_.isEmpty()) collation_ = QStringLiteral("BINARY");
    Statement top(Handle(), "SELECT max(_rowid_) FROM " + table_);
    // max() over an empty table still gives one row, holding Null. The order then stays empty,
    // whatever key set was given, and the later calls return early. With a largest key of 40, rows
    // inserted afterwards from 41 up stay out.
    if (top.Step() && !top.Column(0).isNull()) {
        hiKey_ = top.ColumnInt64(0);
        empty_ = rows_ && rows_->Size() == 0;
    }
    top.Reset();
}

bool ColumnOrder::Usable() {
    for (const Part part : {NullRows, ValueRows}) {
        // Each part is planned in its unbounded forward shape. The statements stay in the cache,
        // where Read finds the same ones for a whole range.
        Statement& st = PartStatement(part, OrderBound::AtStart(), OrderBound::AtEnd(), false, false, false);
        const QString sql = QString::fromUtf8(sqlite3_sql(st.Get()));
        Statement plan(Handle(), "EXPLAIN QUERY PLAN " + sql);
        while (plan.Step()) {
            // The fourth column of a query plan row is its text, which names a temporary B-tree
            // when SQLite has to sort.
            if (plan.Column(3).toString().contains(QLatin1String("TEMP B-TREE"))) {
                plan.Reset();
                return false;
            }
        }
        plan.Reset();
    }
    return true;
}

// Mirrors one bound: the ends change places and a point stays. The caller must also swap the two
// bounds, or the range would be turned inside out.
OrderBound ColumnOrder::Ascending(const OrderBound& b) const {
    if (!descending_ || b.kind == OrderBound::Point) return b;
    return b.kind == OrderBound::Start ? OrderBound::AtEnd() : OrderBound::AtStart();
}

bool ColumnOrder::PartIn(Part part, const OrderBound& lo, const OrderBound& hi) const {
    if (lo.kind == OrderBound::End || hi.kind == OrderBound::Start) return false;
    // Null rows come first, so a range reaches them only if it begins at the start or at a Null
    // point, and reaches value rows only if it finishes at the end or at a value point. From the
    // start to the Null point with key 7, just the Null part is asked, for keys below 7.
    if (part == NullRows) return lo.kind == OrderBound::Start || IsNullPoint(lo);
    return hi.kind == OrderBound::End || IsValuePoint(hi);
}

Statement& ColumnOrder::PartStatement(Part part, const OrderBound& lo, const OrderBound& hi, bool backward, bool count,
                                      bool without) {
    const bool hasLo = part == NullRows ? IsNullPoint(lo) : IsValuePoint(lo);
    const bool hasHi = part == NullRows ? IsNullPoint(hi) : IsValuePoint(hi);
    // One bit for each thing that changes the SQL text: value rows with a lower bound read
    // backward give 1 + 2 + 8 = 11. A new condition in the text needs a bit here, or a statement
    // of another shape would be reused.
    const int id = part | (hasLo << 1) | (hasHi << 2) | (backward << 3) | (count << 4) | (without << 5);
    Statement& st = statements_[id];
    if (st.IsPrepared()) return st;
    // The unary plus keeps SQLite from using the key limit to walk the table by rowid, which would
    // lose the index order.
    QString where = rows_ ? QStringLiteral("keyset_contains(:set, _rowid_)") : QStringLiteral("+_rowid_ <= :hi");
    // Rows placed already are tested on the index's own entries (the key is in them), so leaving
    // them out reads no row of the table.
    if (without) where += QStringLiteral(" AND NOT keyset_contains(:out, _rowid_)");
    if (part == NullRows) {
        where += " AND " + column_ + " IS NULL";
        if (hasLo) where += QStringLiteral(" AND _rowid_ > :lk");
        if (hasHi) where += QStringLiteral(" AND _rowid_ < :hk");
    } else {
        where += " AND " + column_ + " IS NOT NULL";
        // Pairs compare by value first and then by key, and the bound itself is left out: after
        // ('b', 5) comes ('b', 7), but not ('b', 5) again.
        if (hasLo) where += " AND (" + column_ + ", _rowid_) > (:lv, :lk)";
        if (hasHi) where += " AND (" + column_ + ", _rowid_) < (:hv, :hk)";
    }
    const QString d = backward ? QStringLiteral(" DESC") : QString();
    const QString sql = count ? "SELECT count(*) FROM " + table_ + " WHERE " + where
                              : "SELECT _rowid_, " + column_ + " FROM " + table_ + " WHERE " + where + " ORDER BY " +
                                    column_ + d + ", _rowid_" + d + " LIMIT :n OFFSET :off";
    st = Statement(Handle(), sql, true);
    return st;
}

// Must set the parameters that PartStatement wrote for the same arguments, as a kept statement may
// still hold the values of its last run. The row limit and offset are left to ReadAscending.
void ColumnOrder::BindPart(Statement& st, Part part, const OrderBound& lo, const OrderBound& hi,
                           const KeyBits* without) const {
    if (rows_) {
        rows_->Bind(st.Get(), st.ParameterIndex(":set"));
    } else {
        st.BindInt64(st.ParameterIndex(":hi"), hiKey_);
    }
    if (without) KeySet::BindKeys(st.Get(), st.ParameterIndex(":out"), *without);
    const bool hasLo = part == NullRows ? IsNullPoint(lo) : IsValuePoint(lo);
    const bool hasHi = part == NullRows ? IsNullPoint(hi) : IsValuePoint(hi);
    if (hasLo) {
        st.BindInt64(st.ParameterIndex(":lk"), lo.point.key);
        if (part == ValueRows) st.Bind(st.ParameterIndex(":lv"), lo.point.value);
    }
    if (hasHi) {
        st.BindInt64(st.ParameterIndex(":hk"), hi.point.key);
        if (part == ValueRows) st.Bind(st.ParameterIndex(":hv"), hi.point.value);
    }
}

std::vector<OrderPoint> ColumnOrder::ReadAscending(const OrderBound& lo, const OrderBound& hi, bool backward,
                                                   int64_t skip, int64_t limit, const KeyBits* without) {
    std::vector<OrderPoint> rows;
    // Read backward, the value rows come first and the Null rows last.
    const Part parts[2] = {backward ? ValueRows : NullRows, backward ? NullRows : ValueRows};
    for (const Part part : parts) {
        if (limit >= 0 && static_cast<int64_t>(rows.size()) >= limit) break;
        if (!PartIn(part, lo, hi)) continue;
        Statement& st = PartStatement(part, lo, hi, backward, false, without != nullptr);
        BindPart(st, part, lo, hi, without);
        // SQLite takes a limit of -1 as none; otherwise this part may give only what the earlier
        // one left open.
        st.BindInt64(st.ParameterIndex(":n"), limit < 0 ? -1 : limit - static_cast<int64_t>(rows.size()));
        st.BindInt64(st.ParameterIndex(":off"), skip);
        const size_t before = rows.size();
        {
            ResetOnExit reset(st);
            while (st.Step()) rows.push_back({st.ColumnInt64(0), st.Column(1)});
        }
        if (skip == 0) continue;
        // A row came back, so the offset was used up within this part and the next one starts at
        // its first row.
        if (rows.size() > before) {
            skip = 0;
        } else {
            // The part holds no more rows than were to be skipped: the rest is skipped in the next.
            Statement& count = PartStatement(part, lo, hi, false, true, without != nullptr);
            BindPart(count, part, lo, hi, without);
            {
                ResetOnExit reset(count);
                // With 3 Null rows and 5 to skip, the first part gives nothing, 3 is taken off,
                // and the value rows are read from their third.
                skip -= count.Step() ? count.ColumnInt64(0) : 0;
            }
            skip = std::max<int64_t>(0, skip);
        }
    }
    return rows;
}

int64_t ColumnOrder::CountAscending(const OrderBound& lo, const OrderBound& hi, const KeyBits* without) {
    if (empty_) return 0;
    if (!without && lo.kind == OrderBound::Start && hi.kind == OrderBound::End) {
        // The set knows its size, so no query is needed.
        if (rows_) return rows_->Size();
        // The whole table (by its smallest index), less the rows added after the order was made.
        Statement st(Handle(), "SELECT (SELECT count(*) FROM " + table_ + ") - (SELECT count(*) FROM " + table_ +
                                   " WHERE _rowid_ > :hi)");
        st.BindInt64(st.ParameterIndex(":hi"), hiKey_);
        const int64_t n = st.Step() ? st.ColumnInt64(0) : 0;
        st.Reset();
        return std::max<int64_t>(0, n);
    }
    int64_t total = 0;
    for (const Part part : {NullRows, ValueRows}) {
        if (!PartIn(part, lo, hi)) continue;
        Statement& st = PartStatement(part, lo, hi, false, true, without != nullptr);
        BindPart(st, part, lo, hi, without);
        {
            ResetOnExit reset(st);
            total += st.Step() ? st.ColumnInt64(0) : 0;
        }
    }
    return total;
}

std::vector<OrderPoint> ColumnOrder::Read(const OrderBound& from, const OrderBound& to, bool reversed, int64_t skip,
                                          int64_t limit, const KeyBits* without) {
    if (empty_ || limit == 0) return {};
    if (!descending_) return ReadAscending(from, to, reversed, std::max<int64_t>(0, skip), limit, without);
    // A descending range is the ascending one with its bounds swapped, read the other way. From
    // the start down to a point P becomes P up to the end, read backward: the largest value first.
    return ReadAscending(Ascending(to), Ascending(from), !reversed, std::max<int64_t>(0, skip), limit, without);
}

int64_t ColumnOrder::Count(const OrderBound& from, const OrderBound& to, const KeyBits* without) {
    // Rows left out are tested one by one: the range is counted through the index then.
    if (!without && from.kind == OrderBound::Point && to.kind == OrderBound::End) {
        // The rows after a point near the start (the pages read on from the start): all rows less
        // those up to the point, so that the count goes by the table's smallest index.
        OrderPoint now;
        // The point's row is taken off only if it still stands there with the same value. Of 100
        // rows with 20 before the point, 79 follow it; if that row has gone or changed its value,
        // it is no longer at the point and nothing more is subtracted.
        const bool stands = Locate(from.point.key, &now) && Compare(now, from.point) == 0;
        // Neither inner call has both a point as its first bound and the end as its second, so
        // this branch is not entered again.
        return std::max<int64_t>(0, Count(OrderBound::AtStart(), OrderBound::AtEnd()) -
                                        Count(OrderBound::AtStart(), from) - (stands ? 1 : 0));
    }
    if (!descending_) return CountAscending(from, to, without);
    return CountAscending(Ascending(to), Ascending(from), without);
}

bool ColumnOrder::Locate(int64_t key, OrderPoint* point) {
    // Keys outside the order are refused before the table is read, and the caller's point is left
    // untouched whenever the result is false.
    if (empty_ || key > hiKey_ || (rows_ && !rows_->Contains(key))) return false;
    if (!locate_.IsPrepared()) {
        locate_ = Statement(Handle(), "SELECT " + column_ + " FROM " + table_ + " WHERE _rowid_ = ?", true);
    }
    locate_.BindInt64(1, key);
    ResetOnExit reset(locate_);
    if (!locate_.Step()) return false;
    *point = {key, locate_.Column(0)};
    return true;
}

int ColumnOrder::CompareValues(const QVariant& a, const QVariant& b) {
    // Null is settled here because an SQL comparison with Null yields Null, not a sign.
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    // By SQLite's own comparison, so that the column's collation and its ordering of storage
    // classes hold exactly as in the index.
    if (!compare_.IsPrepared()) {
        // Bound parameters carry no collation of their own, so the column's is named outright. The
        // difference of the two tests is the sign: for 2 and 10 it is 0 - 1 = -1.
        const QString c = " COLLATE " + QuoteName(collation_);
        compare_ = Statement(Handle(), "SELECT (?1 > ?2" + c + ") - (?1 < ?2" + c + ")", true);
    }
    compare_.Bind(1, a);
    compare_.Bind(2, b);
    ResetOnExit reset(compare_);
    return compare_.Step() ? static_cast<int>(compare_.ColumnInt64(0)) : 0;
}

int ColumnOrder::Compare(const OrderPoint& a, const OrderPoint& b) {
    int c = CompareValues(a.value, b.value);
    if (c == 0) c = a.key < b.key ? -1 : (a.key > b.key);
    // The sign is turned after the key has broken the tie, so equal values run from the larger key
    // down in a descending order, as Read gives them. Keys 3 and 8 with one value compare as -1
    // ascending and 1 descending.
    return descending_ ? -c : c;
}

std::vector<int64_t> ColumnOrder::AllKeys() {
    if (empty_) return {};
    if (rows_) return rows_->Keys();
    std::vector<int64_t> keys;
    // No ORDER BY is given, so callers must not take these keys to be in the column's order.
    Statement st(Handle(), "SELECT _rowid_ FROM " + table_ + " WHERE _rowid_ <= ?");
    st.BindInt64(1, hiKey_);
    while (st.Step()) keys.push_back(st.ColumnInt64(0));
    st.Reset();
    return keys;
}

}  // namespace db

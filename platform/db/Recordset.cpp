#include "db/Recordset.h"

#include <sqlite3.h>

#include <QHash>
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "db/Connection.h"
#include "db/DbError.h"
#include "db/JetFunctions.h"
#include "db/SqlShape.h"
#include "db/Statement.h"
#include "vb/Conversion.h"
#include "vb/Strings.h"

namespace db {

namespace {

// Keys of a key-ordered recordset are read in aligned pages of this many positions.
constexpr int64_t kPage = Recordset::kKeyPageSize;

// A slot of a key page: a row of the query, a row deleted since (its key still orders the page),
// a row added through this recordset that the query's pages meet again (it is shown in the added
// rows only), or a position for which the table no longer has a row (its key is the largest key
// before it, so that the keys of a page never decrease).
enum SlotState : uint8_t { kLive = 0, kGone = 1, kDuplicate = 2, kHole = 3 };

struct KeyPage {
    std::vector<int64_t> keys;
    std::vector<uint8_t> state;
    QVariant lastValue;  // ordered by a column: its value at the last slot (Null: no anchor)
};

struct Column {
    QString name;    // as the query names it (alias)
    QString origin;  // the table column behind it (updatable recordsets)
    FieldKind kind = FieldKind::Other;
    int width = 0;
    bool firstOfName = true;  // no earlier column has the same name
};

QString QuoteName(const QString& name) {
    QString q = name;
    q.replace('"', "\"\"");
    return '"' + q + '"';
}

[[noreturn]] void NoCurrent() {
    Throw(err::NoCurrentRecord, "No current record.");
}

// A text cut to at most width UTF-16 units without splitting a surrogate pair.
QString CutText(const QString& s, int width) {
    if (width <= 0 || s.size() <= width) return s;
    qsizetype n = width;
    if (s[n - 1].isHighSurrogate()) --n;
    return s.left(n);
}

bool ReadNumber(const QString& text, double* out) {
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (ok) *out = d;
    return ok;
}

[[noreturn]] void ConversionError(const QString& field, const QVariant& value) {
    Throw(err::DataTypeConversion,
          "Data type conversion error: '" + value.toString() + "' does not fit field '" + field + "'.");
}

bool IsNumberType(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            return false;
    }
}

bool IsIntegerType(const QVariant& v) {
    return IsNumberType(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

// The value as the column stores it.
QVariant ConvertForColumn(const Column& col, const QVariant& value) {
    const bool isNull = !value.isValid() || value.isNull();
    switch (col.kind) {
        case FieldKind::Text:
        case FieldKind::Memo: {
            if (isNull) return {};
            QString text;
            if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
                text = QString::number(value.toDouble(), 'g', 15);
            } else {
                text = value.toString();
            }
            return QVariant(col.kind == FieldKind::Text ? CutText(text, col.width) : text);
        }
        case FieldKind::Long: {
            if (isNull) return {};
            if (IsIntegerType(value)) return QVariant(value.toLongLong());
            double d = 0;
            if (IsNumberType(value)) {
                d = value.toDouble();
            } else if (value.typeId() == QMetaType::QString) {
                if (!ReadNumber(value.toString(), &d)) ConversionError(col.name, value);
            } else {
                ConversionError(col.name, value);
            }
            if (!std::isfinite(d) || std::fabs(d) > 9.2e18) ConversionError(col.name, value);
            return QVariant(static_cast<qlonglong>(vb::RoundHalfEven(d)));
        }
        case FieldKind::Double:
        case FieldKind::Date: {
            if (isNull) return {};
            if (IsNumberType(value)) return QVariant(value.toDouble());
            if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate) return value;
            double d = 0;
            if (value.typeId() == QMetaType::QString && ReadNumber(value.toString(), &d)) return QVariant(d);
            ConversionError(col.name, value);
        }
        case FieldKind::Boolean: {
            if (isNull) return QVariant(false);
            if (IsNumberType(value)) return QVariant(value.toDouble() != 0.0);
            if (value.typeId() == QMetaType::QString) {
                const QString t = value.toString().trimmed();
                if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return QVariant(true);
                if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return QVariant(false);
                double d = 0;
                if (ReadNumber(t, &d)) return QVariant(d != 0.0);
            }
            ConversionError(col.name, value);
        }
        case FieldKind::Other:
            break;
    }
    return value;
}

// Jet-like comparison of a field value with a criterion value: texts without regard to ASCII
// case, numbers as numbers, a text against a number as numbers when the text is one.
// Returns false in *comparable when either side is NULL.
int CompareValues(const QVariant& a, const QVariant& b, bool* comparable) {
    *comparable = a.isValid() && !a.isNull() && b.isValid() && !b.isNull();
    if (!*comparable) return 0;
    const bool an = IsNumberType(a), bn = IsNumberType(b);
    double x = 0, y = 0;
    bool numeric = false;
    if (an && bn) {
        if (IsIntegerType(a) && IsIntegerType(b)) {
            const qlonglong i = a.toLongLong(), j = b.toLongLong();
            return i < j ? -1 : (i > j ? 1 : 0);
        }
        x = a.toDouble();
        y = b.toDouble();
        numeric = true;
    } else if (an && b.typeId() == QMetaType::QString) {
        x = a.toDouble();
        numeric = ReadNumber(b.toString(), &y);
    } else if (bn && a.typeId() == QMetaType::QString) {
        y = b.toDouble();
        numeric = ReadNumber(a.toString(), &x);
    }
    if (numeric) return x < y ? -1 : (x > y ? 1 : 0);
    const QString s = vb::UCaseAscii(a.toString()), t = vb::UCaseAscii(b.toString());
    const int c = s.compare(t, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

class Recordset::Impl {
public:
    Impl(const Database& database, const QString& sql, const QVariantList& params)
        : connection_(database.SharedConnection()), sql_(sql), params_(params) {
        Open();
    }

    // --- opening -------------------------------------------------------------------------------

    void Open() {
        sqlite3* h = connection_->Handle();
        Statement original(h, sql_);
        original.BindAll(params_);
        sqlite3_stmt* st = original.Get();
        const int n = sqlite3_column_count(st);
        const int paramCount = sqlite3_bind_parameter_count(st);
        if (n == 0) Throw(err::SyntaxError, QStringLiteral("The query returns no fields."), sql_);
        columns_.clear();
        byName_.clear();
        QString table;
        bool sameTable = true;
        for (int i = 0; i < n; ++i) {
            Column c;
            c.name = QString::fromUtf8(sqlite3_column_name(st, i));
            c.kind = KindFromDeclaredType(sqlite3_column_decltype(st, i), &c.width);
            const char* t = sqlite3_column_table_name(st, i);
            const char* o = sqlite3_column_origin_name(st, i);
            const char* d = sqlite3_column_database_name(st, i);
            if (!t || !o || !d || QString::fromUtf8(d) != QLatin1String("main")) {
                sameTable = false;
            } else {
                c.origin = QString::fromUtf8(o);
                if (table.isEmpty()) {
                    table = QString::fromUtf8(t);
                } else if (table.compare(QString::fromUtf8(t), Qt::CaseInsensitive) != 0) {
                    sameTable = false;
                }
            }
            const QString key = vb::UCaseAscii(c.name);
            if (byName_.contains(key)) {
                c.firstOfName = false;
            } else {
                byName_.insert(key, i);
            }
            columns_.push_back(std::move(c));
        }
        const SqlShape shape = SqlShape::Of(sql_);
        updatable_ = sameTable && shape.plainSelect && !table.isEmpty();
        table_ = table;
        ResetState();
        paramCount_ = paramCount;
        if (!updatable_) {
            while (original.Step()) {
                std::vector<QVariant> row(n);
                for (int i = 0; i < n; ++i) row[i] = original.Column(i, columns_[i].kind);
                rows_.push_back(std::move(row));
            }
            original.Reset();
            total_ = static_cast<int64_t>(rows_.size());
        } else {
            original.Reset();
            rowidColumn_ = connection_->RowidColumn(table_);
            PrepareKeyset(shape);
        }
        if (!EnsureIndex(0)) {
            atBof_ = atEof_ = true;
        } else {
            LandForward(0);
            atBof_ = false;
        }
    }

    void ResetState() {
        rows_.clear();
        pages_.clear();
        pageOrder_.clear();
        total_ = -1;
        hiKey_ = INT64_MIN;
        deadSlots_ = 0;
        tail_.clear();
        tailDeleted_.clear();
        tailDead_ = 0;
        addedSet_.clear();
        keyIndex_.clear();
        keyLookups_ = 0;
        orderColumn_.clear();
        orderDescending_ = valueOrdered_ = false;
        deletedPositions_.clear();
        valuePageForward_ = Statement();
        valuePageBackward_ = Statement();
        valuePageAfter_ = Statement();
        pos_ = -1;
        atBof_ = atEof_ = false;
        current_.clear();
        currentDeleted_ = false;
        editMode_ = EditMode::None;
        noMatch_ = true;
        insertCache_.clear();
        updateCache_.clear();
        searchCache_.clear();
        countRange_ = Statement();
    }

    bool IsRowidName(const QString& name) const {
        if (name.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("_rowid_"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("oid"), Qt::CaseInsensitive) == 0) {
            return true;
        }
        if (!rowidColumn_.isEmpty() && name.compare(rowidColumn_, Qt::CaseInsensitive) == 0) return true;
        const int i = byName_.value(vb::UCaseAscii(name), -1);
        return i >= 0 && IsRowidColumn(i);
    }

    bool IsRowidColumn(int i) const {
        return updatable_ && !rowidColumn_.isEmpty() &&
               columns_[i].origin.compare(rowidColumn_, Qt::CaseInsensitive) == 0;
    }

    // The statement text without a trailing ";".
    static QString WithoutSemicolons(const QString& sql) {
        QString text = sql.trimmed();
        while (text.endsWith(';')) text.chop(1);
        return text.trimmed();
    }

    void PrepareKeyset(const SqlShape& shape) {
        sqlite3* h = connection_->Handle();
        const QString injected =
            sql_.left(shape.selectListStart) + " _rowid_ AS __key, " + sql_.mid(shape.selectListStart);
        QStringList cols;
        for (const Column& c : columns_) cols << QuoteName(c.origin);
        fetch_ = Statement(h, "SELECT " + cols.join(", ") + " FROM " + QuoteName(table_) + " WHERE _rowid_ = ?", true);

        keyOrdered_ = shape.orderByStart < 0 || (shape.orderBySingleAscending && IsRowidName(shape.orderByTerm));
        if (keyOrdered_) {
            // Keys are read page by page through the table's key, bounded by the largest key of
            // the table at opening (rows added later, by this recordset or others, are not part
            // of the query's rows). Opening reads the first page; another page is read when a
            // position on it is asked for, and the rows are counted when that is first needed.
            const qsizetype inserted = injected.size() - sql_.size();
            const QString base = shape.orderByStart < 0 ? injected : injected.left(shape.orderByStart + inserted);
            keyQuery_ = WithoutSemicolons(base);
            countQuery_ = WithoutSemicolons(shape.orderByStart < 0 ? sql_ : sql_.left(shape.orderByStart));
            const QString range = "SELECT __key FROM (" + keyQuery_ + ") WHERE __key >= :lo AND __key <= :up ";
            pageUp_ = Statement(h, range + "ORDER BY __key LIMIT :n OFFSET :off", true);
            pageDown_ = Statement(h, range + "ORDER BY __key DESC LIMIT :n OFFSET :off", true);
            Statement top(h, "SELECT max(_rowid_) FROM " + QuoteName(table_));
            if (top.Step() && !top.Column(0).isNull()) {
                hiKey_ = top.ColumnInt64(0);
                top.Reset();
                FetchPage(0);
            } else {
                top.Reset();
                total_ = 0;
            }
            return;
        }
        orderColumn_ = OrderColumn(shape);
        if (!orderColumn_.isEmpty()) {
            orderDescending_ = shape.orderBySingleDescending;
            // Without a WHERE clause the rows come in the order of an index on the column, when
            // the table has one: the keys are read page by page from it.
            if (shape.whereStart < 0 && shape.fromStart >= 0 && PrepareValueOrder()) return;
            // Otherwise every key is read now, from a scan of the table sorted by the column (walking an
            // index instead would read the table's rows in the index's order, a page of the file
            // per row, to test each against the WHERE clause).
            if (shape.fromStart >= 0 && ReadSortedKeys(shape)) return;
            orderColumn_.clear();
        }
        {
            // Another order: every key is read now (not the rows).
            Statement all(h, WithoutSemicolons(injected));
            all.BindAll(params_);
            std::vector<int64_t> keys;
            while (all.Step()) keys.push_back(all.ColumnInt64(0));
            all.Reset();
            StoreAllKeys(keys);
        }
    }

    // --- order by one column ----------------------------------------------------------------------

    QString OrderDirection(bool reversed = false) const {
        return orderDescending_ != reversed ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    }
    // "ORDER BY col, _rowid_" in the recordset's direction (or reversed): rows of one value come
    // in key order, so every row has one place.
    QString OrderClause(bool reversed = false, const QString& prefix = QString()) const {
        const QString d = OrderDirection(reversed);
        return " ORDER BY " + prefix + QuoteName(orderColumn_) + d + ", _rowid_" + d;
    }

    // The table column of an ORDER BY of one column that is not the key ("ORDER BY sName DESC"),
    // by the query's name of it (an alias names the column behind it); empty for anything else.
    QString OrderColumn(const SqlShape& shape) const {
        if (!shape.orderBySingle || IsRowidName(shape.orderByTerm)) return QString();
        const int i = byName_.value(vb::UCaseAscii(shape.orderByTerm), -1);
        if (i >= 0) return columns_[i].origin;
        Statement st(connection_->Handle(), "SELECT name FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE");
        st.BindAll({table_, shape.orderByTerm});
        const QString name = st.Step() ? st.Column(0).toString() : QString();
        st.Reset();
        return name;
    }

    // Every key of the query, read now in the order of the column from a scan of the table;
    // false when the query cannot be put that way (the select list holds a parameter).
    bool ReadSortedKeys(const SqlShape& shape) {
        const QString sql = "SELECT _rowid_ " +
                            WithoutSemicolons(sql_.mid(shape.fromStart, shape.orderByStart - shape.fromStart)) +
                            OrderClause(false, QStringLiteral("+"));
        Statement all(connection_->Handle(), sql);
        if (all.ParameterCount() != paramCount_) return false;
        all.BindAll(params_);
        std::vector<int64_t> keys;
        while (all.Step()) keys.push_back(all.ColumnInt64(0));
        all.Reset();
        StoreAllKeys(keys);
        return true;
    }

    void StoreAllKeys(const std::vector<int64_t>& keys) {
        total_ = static_cast<int64_t>(keys.size());
        for (int64_t start = 0; start < total_; start += kPage) {
            KeyPage page;
            const int64_t n = std::min(kPage, total_ - start);
            page.keys.assign(keys.begin() + start, keys.begin() + start + n);
            page.state.assign(static_cast<size_t>(n), kLive);
            InsertPage(start / kPage, std::move(page));
        }
    }

    // The whole table in the order of an index on the column (no WHERE clause): the rows are
    // counted, and the keys are read a page at a time from the index, bounded by the largest key
    // at opening (rows added later are not the query's). A page is read from the nearest page
    // read before it (by its last value and key), or from either end of the order by position.
    // False when no index gives the order.
    bool PrepareValueOrder() {
        sqlite3* h = connection_->Handle();
        const QString base =
            "SELECT _rowid_, " + QuoteName(orderColumn_) + " FROM " + QuoteName(table_) + " WHERE +_rowid_ <= :hi ";
        const QString forward = base + OrderClause(false) + " LIMIT :n OFFSET :off";
        {
            // The order must come from an index, not from sorting the table.
            Statement plan(h, "EXPLAIN QUERY PLAN " + forward);
            while (plan.Step()) {
                if (plan.Column(3).toString().contains(QLatin1String("TEMP B-TREE"))) {
                    plan.Reset();
                    return false;
                }
            }
            plan.Reset();
        }
        valueOrdered_ = true;
        valuePageForward_ = Statement(h, forward, true);
        valuePageBackward_ = Statement(h, base + OrderClause(true) + " LIMIT :n OFFSET :off", true);
        // After a value and key in the order. Null, the smallest value, is never after a value in
        // ascending order; in descending order it comes last, and a page that reaches it is read
        // by its position instead.
        valuePageAfter_ =
            Statement(h,
                      base + "AND (" + QuoteName(orderColumn_) + ", _rowid_) " + (orderDescending_ ? "<" : ">") +
                          " (:v, :k)" + OrderClause() + " LIMIT :n OFFSET :off",
                      true);
        Statement top(h, "SELECT max(_rowid_) FROM " + QuoteName(table_));
        if (!top.Step() || top.Column(0).isNull()) {
            top.Reset();
            total_ = 0;
            return true;
        }
        hiKey_ = top.ColumnInt64(0);
        top.Reset();
        Statement count(h, "SELECT (SELECT count(*) FROM " + QuoteName(table_) + ") - (SELECT count(*) FROM " +
                               QuoteName(table_) + " WHERE _rowid_ > :hi)");
        count.BindInt64(count.ParameterIndex(":hi"), hiKey_);
        total_ = count.Step() ? std::max<int64_t>(0, count.ColumnInt64(0)) : 0;
        count.Reset();
        if (total_ > 0) FetchValuePage(0);
        return true;
    }

    // Runs a value page statement: keys (and their values) of up to n rows after skipping off.
    std::vector<std::pair<int64_t, QVariant>> ReadValueKeys(Statement& st, int64_t n, int64_t off,
                                                            const QVariant* value = nullptr, int64_t key = 0) {
        std::vector<std::pair<int64_t, QVariant>> rows;
        if (n <= 0) return rows;
        st.BindInt64(st.ParameterIndex(":hi"), hiKey_);
        st.BindInt64(st.ParameterIndex(":n"), n);
        st.BindInt64(st.ParameterIndex(":off"), std::max<int64_t>(0, off));
        if (value) {
            st.Bind(st.ParameterIndex(":v"), *value);
            st.BindInt64(st.ParameterIndex(":k"), key);
        }
        try {
            while (st.Step()) rows.emplace_back(st.ColumnInt64(0), st.Column(1));
        } catch (...) {
            st.Reset();
            throw;
        }
        st.Reset();
        return rows;
    }

    // Rows deleted through this recordset keep their positions; the table no longer has them.
    int64_t DeletedBefore(int64_t position) const {
        return static_cast<int64_t>(std::lower_bound(deletedPositions_.begin(), deletedPositions_.end(), position) -
                                    deletedPositions_.begin());
    }

    void FetchValuePage(int64_t number) {
        const int64_t start = number * kPage;
        const int64_t size = std::min(kPage, total_ - start);
        if (size <= 0) return;
        const int64_t end = start + size;
        // The nearest page read before this one whose last value is not Null, and the distances.
        auto it = std::lower_bound(pageOrder_.begin(), pageOrder_.end(), number);
        const KeyPage* left = nullptr;
        int64_t leftEnd = 0;
        if (it != pageOrder_.begin()) {
            const int64_t n = *std::prev(it);
            const KeyPage& p = pages_.at(n);
            if (!p.lastValue.isNull()) {
                left = &p;
                leftEnd = (n + 1) * kPage;
            }
        }
        const int64_t fromStart = start - DeletedBefore(start);
        const int64_t fromEnd = (total_ - end) - (static_cast<int64_t>(deletedPositions_.size()) - DeletedBefore(end));
        std::vector<std::pair<int64_t, QVariant>> rows;
        bool backward = false;
        bool read = false;
        if (left && start - leftEnd <= std::min(fromStart, fromEnd)) {
            rows = ReadValueKeys(valuePageAfter_, size, start - leftEnd, &left->lastValue, left->keys.back());
            read = !orderDescending_ || static_cast<int64_t>(rows.size()) == size;
        }
        if (!read && fromStart <= fromEnd) {
            rows = ReadValueKeys(valuePageForward_, size, fromStart);
        } else if (!read) {
            rows = ReadValueKeys(valuePageBackward_, size, fromEnd);
            std::reverse(rows.begin(), rows.end());
            backward = true;
        }
        // Positions the table has no rows for (deleted by others) are holes at the far side.
        KeyPage page;
        page.keys.reserve(static_cast<size_t>(size));
        page.state.assign(static_cast<size_t>(size), kLive);
        const size_t missing = static_cast<size_t>(size) - std::min(rows.size(), static_cast<size_t>(size));
        const int64_t filler = rows.empty() ? (left ? left->keys.back() : 0) : rows.front().first;
        if (backward) {
            page.keys.assign(missing, filler);
            for (size_t s = 0; s < missing; ++s) page.state[s] = kHole;
        }
        for (const auto& [key, value] : rows) page.keys.push_back(key);
        if (!backward) {
            for (size_t s = page.keys.size(); s < static_cast<size_t>(size); ++s) page.state[s] = kHole;
            page.keys.resize(static_cast<size_t>(size), rows.empty() ? filler : rows.back().first);
        }
        // The next page reads on from the last value and key, unless the page ran short.
        if (!rows.empty() && missing == 0) page.lastValue = rows.back().second;
        InsertPage(number, std::move(page));
    }

    // Position of a key in the column's order (value-ordered recordsets): on a page read, or
    // counted from the rows before its value and key; -1 when the table has no such row.
    int64_t IndexOfValueKey(int64_t key) {
        for (const int64_t number : pageOrder_) {
            const KeyPage& p = pages_.at(number);
            for (size_t s = 0; s < p.keys.size(); ++s) {
                if (p.keys[s] == key && p.state[s] != kHole) return number * kPage + static_cast<int64_t>(s);
            }
        }
        if (key > hiKey_) return -1;
        sqlite3* h = connection_->Handle();
        const QString t = QuoteName(table_), c = QuoteName(orderColumn_);
        Statement valueOf(h, "SELECT " + c + " FROM " + t + " WHERE _rowid_ = ?");
        valueOf.BindInt64(1, key);
        if (!valueOf.Step()) {
            valueOf.Reset();
            return -1;
        }
        const QVariant value = valueOf.Column(0);
        valueOf.Reset();
        // Null comes first in ascending order and last in descending order.
        QString before;
        if (value.isNull()) {
            before = orderDescending_ ? c + " IS NOT NULL OR (" + c + " IS NULL AND _rowid_ > :k)"
                                      : c + " IS NULL AND _rowid_ < :k";
        } else {
            before = "(" + c + ", _rowid_) " + (orderDescending_ ? ">" : "<") + " (:v, :k)";
            if (!orderDescending_) before += " OR " + c + " IS NULL";
        }
        Statement count(h, "SELECT count(*) FROM " + t + " WHERE +_rowid_ <= :hi AND (" + before + ")");
        count.BindInt64(count.ParameterIndex(":hi"), hiKey_);
        count.BindInt64(count.ParameterIndex(":k"), key);
        if (!value.isNull()) count.Bind(count.ParameterIndex(":v"), value);
        int64_t i = count.Step() ? count.ColumnInt64(0) : 0;
        count.Reset();
        for (const int64_t q : deletedPositions_) {
            if (q <= i) ++i;
        }
        if (i >= total_) return -1;
        const KeyPage& p = PageOf(i);
        const size_t slot = static_cast<size_t>(i % kPage);
        if (slot < p.keys.size() && p.keys[slot] == key && p.state[slot] != kHole) return i;
        for (size_t s = 0; s < p.keys.size(); ++s) {
            if (p.keys[s] == key && p.state[s] != kHole) return (i / kPage) * kPage + static_cast<int64_t>(s);
        }
        return -1;  // the table changed meanwhile
    }

    // --- key pages -----------------------------------------------------------------------------
    //
    // Position p of the query's rows is slot p % kPage of page p / kPage. Pages are read when a
    // position on them is asked for: the next page after those read from the start, or (once the
    // rows are counted) any page, found from the nearest page already read or from either end of
    // the query by the key order, so that a jump to the last rows reads only them.

    void InsertPage(int64_t number, KeyPage&& page) {
        for (const uint8_t s : page.state) deadSlots_ += s == kLive ? 0 : 1;
        pages_.emplace(number, std::move(page));
        pageOrder_.insert(std::lower_bound(pageOrder_.begin(), pageOrder_.end(), number), number);
    }

    // End of the positions read from the start while the rows are not counted yet (the pages
    // read by then are 0 to n - 1).
    int64_t ReadFromStart() const { return pageOrder_.empty() ? 0 : (pageOrder_.back() + 1) * kPage; }

    // Positions of the query's rows known so far: all of them once counted.
    int64_t QueryKnown() const { return total_ >= 0 ? total_ : ReadFromStart(); }

    // Runs the page statement for the keys in [lo, up], n of them after skipping off.
    std::vector<int64_t> ReadKeys(Statement& st, int64_t lo, int64_t up, int64_t n, int64_t off) {
        std::vector<int64_t> keys;
        if (lo > up || n <= 0) return keys;
        st.BindAll(params_, 4);
        st.BindInt64(st.ParameterIndex(":lo"), lo);
        st.BindInt64(st.ParameterIndex(":up"), up);
        st.BindInt64(st.ParameterIndex(":n"), n);
        st.BindInt64(st.ParameterIndex(":off"), off);
        try {
            while (st.Step()) keys.push_back(st.ColumnInt64(0));
        } catch (...) {
            st.Reset();
            throw;
        }
        st.Reset();
        return keys;
    }

    // The key of the last slot before page `number` (INT64_MIN when none is read), and where the
    // positions after it begin.
    std::pair<int64_t, int64_t> LeftAnchor(int64_t number) const {
        auto it = std::lower_bound(pageOrder_.begin(), pageOrder_.end(), number);
        if (it == pageOrder_.begin()) return {INT64_MIN, 0};
        const int64_t left = *std::prev(it);
        return {pages_.at(left).keys.back(), (left + 1) * kPage};
    }

    // The first key of a row after page `number` (hiKey_ + 1 when none is read), and the position
    // where the pages after it begin (total_ when none).
    std::pair<int64_t, int64_t> RightAnchor(int64_t number) const {
        auto it = std::upper_bound(pageOrder_.begin(), pageOrder_.end(), number);
        const int64_t start = it == pageOrder_.end() ? total_ : *it * kPage;
        for (; it != pageOrder_.end(); ++it) {
            const KeyPage& p = pages_.at(*it);
            for (size_t s = 0; s < p.keys.size(); ++s) {
                if (p.state[s] != kHole) return {p.keys[s], start};
            }
        }
        return {hiKey_ == INT64_MAX ? INT64_MAX : hiKey_ + 1, start};
    }

    void FetchPage(int64_t number) {
        if (valueOrdered_) {
            FetchValuePage(number);
            return;
        }
        const int64_t start = number * kPage;
        const auto [leftKey, leftEnd] = LeftAnchor(number);
        if (leftKey == INT64_MAX) {
            if (total_ < 0) total_ = start;
            return;
        }
        const int64_t lo = leftKey == INT64_MIN ? INT64_MIN : leftKey + 1;
        if (total_ < 0) {
            // Reading on from the start: the next page after the last one read.
            std::vector<int64_t> keys = ReadKeys(pageUp_, lo, hiKey_, kPage, 0);
            if (static_cast<int64_t>(keys.size()) < kPage) total_ = start + static_cast<int64_t>(keys.size());
            if (!keys.empty()) StorePage(number, std::move(keys), 0, leftKey);
            return;
        }
        const int64_t size = std::min(kPage, total_ - start);
        if (size <= 0) return;
        const auto [rightKey, rightStart] = RightAnchor(number);
        const int64_t up = rightKey - 1;
        const int64_t before = start - leftEnd;             // unread positions between the left page and this one
        const int64_t after = rightStart - (start + size);  // and between this one and the right page (or the end)
        if (before <= after) {
            StorePage(number, ReadKeys(pageUp_, lo, up, size, before), size, leftKey);
        } else {
            std::vector<int64_t> keys = ReadKeys(pageDown_, lo, up, size, after);
            std::reverse(keys.begin(), keys.end());
            // Rows that are missing now leave their positions at the start of the page.
            const size_t missing = static_cast<size_t>(size) - keys.size();
            keys.insert(keys.begin(), missing, leftKey);
            KeyPage page;
            page.keys = std::move(keys);
            page.state.assign(static_cast<size_t>(size), kLive);
            for (size_t s = 0; s < missing; ++s) page.state[s] = kHole;
            MarkDuplicates(page);
            InsertPage(number, std::move(page));
        }
    }

    // Stores keys read in ascending order at the start of a page of `size` slots (size 0: as many
    // as were read); slots no row was found for become holes.
    void StorePage(int64_t number, std::vector<int64_t>&& keys, int64_t size, int64_t leftKey) {
        KeyPage page;
        const size_t got = keys.size();
        const size_t n = size > 0 ? static_cast<size_t>(size) : got;
        page.keys = std::move(keys);
        page.keys.resize(n, got > 0 ? page.keys[got - 1] : leftKey);
        page.state.assign(n, kLive);
        for (size_t s = got; s < n; ++s) page.state[s] = kHole;
        MarkDuplicates(page);
        InsertPage(number, std::move(page));
    }

    // A row added through this recordset whose key the query's pages meet is shown only among
    // the added rows.
    void MarkDuplicates(KeyPage& page) const {
        if (addedSet_.empty()) return;
        for (size_t s = 0; s < page.keys.size(); ++s) {
            if (page.state[s] == kLive && addedSet_.count(page.keys[s])) page.state[s] = kDuplicate;
        }
    }

    // Binds the recordset's parameters to every unnamed parameter of a statement that repeats the
    // query, in order, once per repetition.
    void BindRepeated(Statement& st) const {
        const int n = sqlite3_bind_parameter_count(st.Get());
        int k = 0;
        for (int i = 1; i <= n; ++i) {
            if (sqlite3_bind_parameter_name(st.Get(), i)) continue;
            if (params_.isEmpty()) Throw(err::TooFewParameters, QStringLiteral("Wrong number of parameters."), sql_);
            st.Bind(i, params_[k++ % params_.size()]);
        }
    }

    // Counts the query's rows once (key-ordered recordsets): the positions read from the start,
    // and the rows after the last key read up to the largest key at opening, counted in one
    // statement (the whole count goes by the table's smallest index where SQLite can).
    void EnsureTotal() {
        if (total_ >= 0) return;
        if (pageOrder_.empty()) {
            total_ = 0;  // nothing could be read (a failed Requery)
            return;
        }
        const int64_t last = pages_.at(pageOrder_.back()).keys.back();
        Statement st(connection_->Handle(),
                     "SELECT (SELECT count(*) FROM (" + countQuery_ + ")) - (SELECT count(*) FROM (" + keyQuery_ +
                         ") WHERE __key <= :last) - (SELECT count(*) FROM (" + keyQuery_ + ") WHERE __key > :hi)");
        BindRepeated(st);
        st.BindInt64(st.ParameterIndex(":last"), last);
        st.BindInt64(st.ParameterIndex(":hi"), hiKey_);
        const int64_t beyond = st.Step() ? st.ColumnInt64(0) : 0;
        st.Reset();
        total_ = ReadFromStart() + std::max<int64_t>(0, beyond);
    }

    // The number of the query's rows in the key range [lo, up].
    int64_t CountKeys(int64_t lo, int64_t up) {
        if (lo > up) return 0;
        Statement& st = countRange_;
        if (!st.IsPrepared()) {
            st = Statement(connection_->Handle(),
                           "SELECT count(*) FROM (" + keyQuery_ + ") WHERE __key >= :lo AND __key <= :up", true);
        }
        st.BindAll(params_, 2);
        st.BindInt64(st.ParameterIndex(":lo"), lo);
        st.BindInt64(st.ParameterIndex(":up"), up);
        int64_t n = 0;
        try {
            n = st.Step() ? st.ColumnInt64(0) : 0;
        } catch (...) {
            st.Reset();
            throw;
        }
        st.Reset();
        return n;
    }

    KeyPage& PageOf(int64_t i) {
        const int64_t number = i / kPage;
        auto it = pages_.find(number);
        if (it == pages_.end()) {
            FetchPage(number);
            it = pages_.find(number);
            if (it == pages_.end()) NoCurrent();  // the table has no more rows there
        }
        return it->second;
    }

    // --- positions -----------------------------------------------------------------------------

    // True when logical index i exists (reading keys, or counting the rows, as needed).
    bool EnsureIndex(int64_t i) {
        if (i < 0) return false;
        if (!updatable_) return i < static_cast<int64_t>(rows_.size());
        if (total_ < 0 && i >= ReadFromStart()) {
            // The next page is read without counting; beyond it the rows are counted.
            if (i < ReadFromStart() + kPage) FetchPage(pageOrder_.empty() ? 0 : pageOrder_.back() + 1);
            if (total_ < 0 && i >= ReadFromStart()) EnsureTotal();
        }
        return i < QueryKnown() || (total_ >= 0 && i < total_ + static_cast<int64_t>(tail_.size()));
    }

    int64_t KeyAt(int64_t i) {
        if (i >= 0 && i < QueryKnown()) {
            const KeyPage& p = PageOf(i);
            const size_t s = static_cast<size_t>(i % kPage);
            if (s >= p.keys.size()) NoCurrent();
            return p.keys[s];
        }
        return tail_.at(static_cast<size_t>(i - total_));
    }
    bool DeletedAt(int64_t i) {
        if (i < QueryKnown()) {
            const KeyPage& p = PageOf(i);
            const size_t s = static_cast<size_t>(i % kPage);
            return s >= p.state.size() || p.state[s] != kLive;
        }
        return tailDeleted_.at(static_cast<size_t>(i - total_));
    }
    void MarkDeleted(int64_t i) {
        if (i < QueryKnown()) {
            KeyPage& p = PageOf(i);
            const size_t s = static_cast<size_t>(i % kPage);
            if (s < p.state.size() && p.state[s] == kLive) {
                p.state[s] = kGone;
                ++deadSlots_;
                if (valueOrdered_) {
                    deletedPositions_.insert(std::lower_bound(deletedPositions_.begin(), deletedPositions_.end(), i),
                                             i);
                }
            }
        } else if (!tailDeleted_.at(static_cast<size_t>(i - total_))) {
            tailDeleted_[static_cast<size_t>(i - total_)] = true;
            ++tailDead_;
        }
    }

    // Reads row i into current_; false (and the row marked deleted) when it is gone.
    bool Load(int64_t i) { return ReadRow(i, current_); }

    // Reads row i into values; false (and the row marked deleted) when it is gone.
    bool ReadRow(int64_t i, std::vector<QVariant>& values) {
        if (!updatable_) {
            values = rows_[i];
            return true;
        }
        if (DeletedAt(i)) return false;
        fetch_.BindInt64(1, KeyAt(i));
        bool found = false;
        try {
            found = fetch_.Step();
            if (found) {
                values.resize(columns_.size());
                for (size_t c = 0; c < columns_.size(); ++c)
                    values[c] = fetch_.Column(static_cast<int>(c), columns_[c].kind);
            }
        } catch (...) {
            fetch_.Reset();
            throw;
        }
        fetch_.Reset();
        if (!found) MarkDeleted(i);
        return found;
    }

    // Lands on the first existing row at or after i; EOF when there is none.
    void LandForward(int64_t i) {
        for (; EnsureIndex(i); ++i) {
            if (Load(i)) {
                pos_ = i;
                atEof_ = atBof_ = false;
                currentDeleted_ = false;
                return;
            }
        }
        pos_ = -1;
        atEof_ = true;
        currentDeleted_ = false;
        current_.clear();
    }

    // Lands on the first existing row at or before i; BOF when there is none.
    void LandBackward(int64_t i) {
        for (; i >= 0; --i) {
            if (Load(i)) {
                pos_ = i;
                atEof_ = atBof_ = false;
                currentDeleted_ = false;
                return;
            }
        }
        pos_ = -1;
        atBof_ = true;
        currentDeleted_ = false;
        current_.clear();
    }

    void EndEdit() { editMode_ = EditMode::None; }

    void MoveFirst() {
        EndEdit();
        LandForward(0);
        if (atEof_) {
            atBof_ = true;
            NoCurrent();
        }
    }
    // The number of positions: the query's rows and those added.
    int64_t LogicalSize() {
        if (!updatable_) return static_cast<int64_t>(rows_.size());
        EnsureTotal();
        return total_ + static_cast<int64_t>(tail_.size());
    }

    void MoveLast() {
        EndEdit();
        LandBackward(LogicalSize() - 1);
        if (atBof_) {
            atEof_ = true;
            NoCurrent();
        }
    }
    void MoveNext() {
        EndEdit();
        if (atEof_) NoCurrent();
        LandForward(atBof_ ? 0 : pos_ + 1);
    }
    void MovePrevious() {
        EndEdit();
        if (atBof_) NoCurrent();
        if (atEof_) {
            LandBackward(LogicalSize() - 1);
        } else {
            LandBackward(pos_ - 1);
        }
    }

    qint64 RecordCount() {
        if (!updatable_) return static_cast<int64_t>(rows_.size());
        EnsureTotal();
        return total_ - deadSlots_ + static_cast<int64_t>(tail_.size()) - tailDead_;
    }

    void SetAbsolutePosition(int64_t p) {
        EndEdit();
        if (!EnsureIndex(p)) NoCurrent();
        if (!Load(p)) {
            pos_ = p;
            atBof_ = atEof_ = false;
            currentDeleted_ = true;
            return;
        }
        pos_ = p;
        atBof_ = atEof_ = false;
        currentDeleted_ = false;
    }

    // --- fields --------------------------------------------------------------------------------

    static bool SameName(const QString& a, const QString& b) {
        if (a.size() != b.size()) return false;
        for (qsizetype k = 0; k < a.size(); ++k) {
            char16_t x = a[k].unicode(), y = b[k].unicode();
            if (x >= 'a' && x <= 'z') x -= 32;
            if (y >= 'a' && y <= 'z') y -= 32;
            if (x != y) return false;
        }
        return true;
    }

    int Index(const QString& name) const {
        // Writers set fields in column order: the column after the last one named is tried first.
        const int hint = hint_ + 1 < static_cast<int>(columns_.size()) ? hint_ + 1 : 0;
        if (columns_[hint].firstOfName && SameName(columns_[hint].name, name)) {
            hint_ = hint;
            return hint;
        }
        const int i = byName_.value(vb::UCaseAscii(name), -1);
        if (i >= 0) hint_ = i;
        if (i < 0) Throw(err::ItemNotFound, "Item not found in this collection: field '" + name + "'.");
        return i;
    }

    void CheckIndex(int i) const {
        if (i < 0 || i >= static_cast<int>(columns_.size())) {
            Throw(err::ItemNotFound, QString("Item not found in this collection: field %1.").arg(i));
        }
    }

    QVariant Value(int i) const {
        CheckIndex(i);
        if (editMode_ != EditMode::None) return buffer_[i];
        if (currentDeleted_) Throw(err::RecordDeleted, "Record is deleted.");
        if (atBof_ || atEof_) NoCurrent();
        return current_[i];
    }

    void SetValue(int i, const QVariant& v) {
        CheckIndex(i);
        if (editMode_ == EditMode::None)
            Throw(err::UpdateWithoutEdit, "Update or CancelUpdate without AddNew or Edit.");
        buffer_[i] = ConvertForColumn(columns_[i], v);
        dirty_[i] = true;
    }

    // --- editing -------------------------------------------------------------------------------

    void RequireUpdatable() const {
        if (!updatable_) Throw(err::NotUpdatable, "Cannot update. Database or object is read-only.");
    }

    void AddNew() {
        RequireUpdatable();
        editMode_ = EditMode::Adding;
        buffer_.assign(columns_.size(), QVariant());
        dirty_.assign(columns_.size(), false);
    }

    void Edit() {
        RequireUpdatable();
        if (currentDeleted_) Throw(err::RecordDeleted, "Record is deleted.");
        if (atBof_ || atEof_) NoCurrent();
        // The row as it is now, not as it was when the cursor arrived.
        if (!Load(pos_)) {
            currentDeleted_ = true;
            Throw(err::RecordDeleted, "Record is deleted.");
        }
        editMode_ = EditMode::Editing;
        buffer_ = current_;
        dirty_.assign(columns_.size(), false);
    }

    // The INSERT or UPDATE for the set of columns written, prepared once per set.
    Statement& WriteStatement(bool insert, const std::string& mask) {
        auto& cache = insert ? insertCache_ : updateCache_;
        if (auto it = cache.find(mask); it != cache.end()) return it->second;
        QStringList names;
        for (size_t i = 0; i < columns_.size(); ++i) {
            if (mask[i] == '1') names << QuoteName(columns_[i].origin);
        }
        QString sql;
        if (insert && names.isEmpty()) {
            sql = "INSERT INTO " + QuoteName(table_) + " DEFAULT VALUES";
        } else if (insert) {
            QStringList marks;
            for (int i = 0; i < names.size(); ++i) marks << "?";
            sql = "INSERT INTO " + QuoteName(table_) + " (" + names.join(", ") + ") VALUES (" + marks.join(", ") + ")";
        } else {
            QStringList sets;
            for (const QString& n : names) sets << n + " = ?";
            sql = "UPDATE " + QuoteName(table_) + " SET " + sets.join(", ") + " WHERE _rowid_ = ?";
        }
        return cache.emplace(mask, Statement(connection_->Handle(), sql, true)).first->second;
    }

    void Update() {
        if (editMode_ == EditMode::None)
            Throw(err::UpdateWithoutEdit, "Update or CancelUpdate without AddNew or Edit.");
        std::string mask(columns_.size(), '0');
        bool any = false;
        for (size_t i = 0; i < columns_.size(); ++i) {
            if (dirty_[i]) {
                mask[i] = '1';
                any = true;
            }
        }
        if (editMode_ == EditMode::Adding) {
            Statement& st = WriteStatement(true, mask);
            int p = 1;
            for (size_t i = 0; i < columns_.size(); ++i) {
                if (dirty_[i]) st.Bind(p++, buffer_[i]);
            }
            try {
                st.Run();
            } catch (...) {
                st.Reset();
                throw;
            }
            const int64_t key = sqlite3_last_insert_rowid(connection_->Handle());
            tail_.push_back(key);
            tailDeleted_.push_back(false);
            if (key <= hiKey_) addedSet_.insert(key);  // a key the query's unread pages may still hold
            lastModified_ = key;
            editMode_ = EditMode::None;
        } else {
            const int64_t key = KeyAt(pos_);
            if (any) {
                Statement& st = WriteStatement(false, mask);
                int p = 1;
                for (size_t i = 0; i < columns_.size(); ++i) {
                    if (dirty_[i]) st.Bind(p++, buffer_[i]);
                }
                st.BindInt64(p, key);
                try {
                    st.Run();
                } catch (...) {
                    st.Reset();
                    throw;
                }
            }
            lastModified_ = key;
            editMode_ = EditMode::None;
            if (!Load(pos_)) currentDeleted_ = true;
        }
    }

    void CancelUpdate() {
        if (editMode_ == EditMode::None)
            Throw(err::UpdateWithoutEdit, "Update or CancelUpdate without AddNew or Edit.");
        editMode_ = EditMode::None;
    }

    void Delete() {
        RequireUpdatable();
        EndEdit();
        if (currentDeleted_) Throw(err::RecordDeleted, "Record is deleted.");
        if (atBof_ || atEof_) NoCurrent();
        Statement st(connection_->Handle(), "DELETE FROM " + QuoteName(table_) + " WHERE _rowid_ = ?");
        st.BindInt64(1, KeyAt(pos_));
        st.Run();
        MarkDeleted(pos_);
        currentDeleted_ = true;
    }

    // --- finding -------------------------------------------------------------------------------

    struct Resolved {
        int index;
        Op op;
        QVariant value;
    };

    std::vector<Resolved> Resolve(const Criteria& criteria) const {
        std::vector<Resolved> out;
        for (const Criterion& c : criteria) out.push_back({Index(c.field), c.op, c.value});
        return out;
    }

    static bool Holds(const Resolved& r, const std::vector<QVariant>& row) {
        const QVariant& v = row[r.index];
        const bool isNull = !v.isValid() || v.isNull();
        switch (r.op) {
            case Op::IsNull:
                return isNull;
            case Op::IsNotNull:
                return !isNull;
            case Op::Like:
                if (isNull || !r.value.isValid() || r.value.isNull()) return false;
                return JetLike(v.toString(), r.value.toString());
            default:
                break;
        }
        bool comparable = false;
        const int c = CompareValues(v, r.value, &comparable);
        if (!comparable) return false;
        switch (r.op) {
            case Op::Eq:
                return c == 0;
            case Op::Ne:
                return c != 0;
            case Op::Lt:
                return c < 0;
            case Op::Le:
                return c <= 0;
            case Op::Gt:
                return c > 0;
            case Op::Ge:
                return c >= 0;
            default:
                return false;
        }
    }

    // Logical index of a key, or -1 when neither the query's rows nor the added rows hold it.
    int64_t IndexOfKey(int64_t key) {
        if (valueOrdered_) {
            const int64_t i = IndexOfValueKey(key);
            if (i >= 0) return i;
        } else if (!keyOrdered_ && keyIndex_.empty() && ++keyLookups_ <= 2) {
            // The first lookups go through the keys; a map of them is made once they repeat.
            for (const auto& [number, page] : pages_) {
                const auto at = std::find(page.keys.begin(), page.keys.end(), key);
                if (at != page.keys.end()) return number * kPage + (at - page.keys.begin());
            }
        } else if (!keyOrdered_) {
            if (keyIndex_.empty()) {
                for (const auto& [number, page] : pages_) {
                    for (size_t s = 0; s < page.keys.size(); ++s) keyIndex_.emplace(page.keys[s], number * kPage + s);
                }
            }
            if (auto it = keyIndex_.find(key); it != keyIndex_.end()) return it->second;
        } else if (key <= hiKey_) {
            const int64_t i = IndexOfQueryKey(key);
            if (i >= 0) return i;
        }
        for (size_t t = 0; t < tail_.size(); ++t) {
            if (tail_[t] == key) {
                EnsureTotal();  // the added rows have their places after all others
                return total_ + static_cast<int64_t>(t);
            }
        }
        return -1;
    }

    // Position of a key among the query's rows (key-ordered recordsets), -1 when it is not one of
    // them. A key on a page read is found there; otherwise the rows between it and the nearer
    // page read (or end) are counted, and its page is read.
    int64_t IndexOfQueryKey(int64_t key) {
        const auto it = std::lower_bound(pageOrder_.begin(), pageOrder_.end(), key, [this](int64_t number, int64_t k) {
            return pages_.at(number).keys.back() < k;
        });
        if (it != pageOrder_.end()) {
            const KeyPage& p = pages_.at(*it);
            // Before the first position, or between pages read next to each other: not a row.
            if (p.keys.front() > key && (it == pageOrder_.begin() ? *it == 0 : *std::prev(it) + 1 == *it)) return -1;
            if (p.keys.front() <= key) {
                const auto s = std::lower_bound(p.keys.begin(), p.keys.end(), key);
                const size_t slot = static_cast<size_t>(s - p.keys.begin());
                for (size_t j = slot; j < p.keys.size() && p.keys[j] == key; ++j) {
                    if (p.state[j] != kHole) return *it * kPage + static_cast<int64_t>(j);
                }
                return -1;  // between keys read next to each other: not a row of the query
            }
        }
        if (total_ < 0 && it == pageOrder_.end()) {
            // Beyond the pages read from the start: read on while that is cheap, else count.
            for (int n = 0; n < 4 && total_ < 0; ++n) {
                FetchPage(pageOrder_.back() + 1);
                if (pages_.at(pageOrder_.back()).keys.back() >= key) return IndexOfQueryKey(key);
            }
        }
        if (CountKeys(key, key) == 0) return -1;
        EnsureTotal();
        // The gap of unread positions around the key, and the keys that bound it.
        const auto right =
            std::lower_bound(pageOrder_.begin(), pageOrder_.end(), key,
                             [this](int64_t number, int64_t k) { return pages_.at(number).keys.back() < k; });
        int64_t leftKey = INT64_MIN, leftEnd = 0;
        if (right != pageOrder_.begin()) {
            const int64_t left = *std::prev(right);
            leftKey = pages_.at(left).keys.back();
            leftEnd = (left + 1) * kPage;
        }
        const auto [rightKey, rightStart] =
            right == pageOrder_.end() ? RightAnchor(INT64_MAX) : RightAnchor(*right - 1);
        // The nearer side by the keys (journal keys are close to dense).
        const long double toLeft = static_cast<long double>(key) - static_cast<long double>(leftKey);
        const long double toRight = static_cast<long double>(rightKey) - static_cast<long double>(key);
        const int64_t i = toLeft <= toRight
                              ? leftEnd + CountKeys(leftKey == INT64_MIN ? INT64_MIN : leftKey + 1, key - 1)
                              : rightStart - 1 - CountKeys(key + 1, rightKey - 1);
        if (i < leftEnd || i >= rightStart) return -1;  // the table changed meanwhile
        if (pages_.find(i / kPage) == pages_.end()) FetchPageAround(i, key, leftKey, rightKey);
        const KeyPage& p = PageOf(i);
        const size_t slot = static_cast<size_t>(i % kPage);
        if (slot < p.keys.size() && p.keys[slot] == key && p.state[slot] != kHole) return i;
        for (size_t j = 0; j < p.keys.size(); ++j) {
            if (p.keys[j] == key && p.state[j] != kHole) return (i / kPage) * kPage + static_cast<int64_t>(j);
        }
        return -1;
    }

    // Reads the page of position i, known to hold `key`, from the key both ways (instead of
    // skipping the rows from the nearest page read once more); leftKey and rightKey are the keys
    // read on either side of the gap that holds it.
    void FetchPageAround(int64_t i, int64_t key, int64_t leftKey, int64_t rightKey) {
        const int64_t number = i / kPage;
        const int64_t start = number * kPage;
        const int64_t size = std::min(kPage, total_ - start);
        const int64_t lo = leftKey == INT64_MIN ? INT64_MIN : leftKey + 1;
        std::vector<int64_t> keys = ReadKeys(pageDown_, lo, key - 1, i - start, 0);
        std::reverse(keys.begin(), keys.end());
        const size_t missing = static_cast<size_t>(i - start) - keys.size();
        keys.insert(keys.begin(), missing, leftKey);
        const std::vector<int64_t> after = ReadKeys(pageUp_, key, rightKey - 1, start + size - i, 0);
        keys.insert(keys.end(), after.begin(), after.end());
        KeyPage page;
        page.state.assign(static_cast<size_t>(size), kLive);
        for (size_t s = 0; s < missing; ++s) page.state[s] = kHole;
        for (size_t s = keys.size(); s < static_cast<size_t>(size); ++s) page.state[s] = kHole;
        keys.resize(static_cast<size_t>(size), keys.empty() ? leftKey : keys.back());
        page.keys = std::move(keys);
        MarkDuplicates(page);
        InsertPage(number, std::move(page));
    }

    // Searching the table by an indexed comparison instead of reading every row: for a criterion
    // "text column = text", SQLite finds the candidate keys (by the column's index where it has
    // one), and each candidate that belongs to this recordset is checked with the full criteria.
    bool FindByTable(const std::vector<Resolved>& resolved, int64_t start) {
        const Resolved* textEq = nullptr;
        for (const Resolved& r : resolved) {
            const FieldKind k = columns_[r.index].kind;
            if (r.op == Op::Eq && r.value.typeId() == QMetaType::QString &&
                (k == FieldKind::Text || k == FieldKind::Memo)) {
                textEq = &r;
                break;
            }
        }
        if (!textEq) return false;
        if (!keyOrdered_) return FindByTableInOrder(resolved, *textEq, start);
        Statement& st = searchCache_.try_emplace(textEq->index).first->second;
        if (!st.IsPrepared()) {
            st = Statement(connection_->Handle(),
                           "SELECT _rowid_ FROM " + QuoteName(table_) + " WHERE " +
                               QuoteName(columns_[textEq->index].origin) +
                               " = ? AND _rowid_ > ? ORDER BY _rowid_ LIMIT 64",
                           true);
        }
        if (start > 0 && !EnsureIndex(start - 1)) return true;
        if (total_ >= 0 && start > total_) return true;  // inside the added rows: scan them
        int64_t lo = start > 0 ? KeyAt(start - 1) : INT64_MIN;
        for (;;) {
            st.Bind(1, textEq->value);
            st.BindInt64(2, lo);
            const std::vector<int64_t> candidates = StepKeys(st);
            if (MoveToFirstMatch(candidates, resolved, start, -1)) return true;
            if (candidates.size() < 64) break;
            lo = candidates.back();
        }
        return true;  // searched all rows the query returned; the added rows remain
    }

    // The keys a bound candidate statement returns (the statement is reset after).
    static std::vector<int64_t> StepKeys(Statement& st) {
        std::vector<int64_t> keys;
        try {
            while (st.Step()) keys.push_back(st.ColumnInt64(0));
        } catch (...) {
            st.Reset();
            throw;
        }
        st.Reset();
        return keys;
    }

    // Makes the first candidate at a position from `start` to before `end` whose row meets every
    // criterion the current row; false when none does. An `end` below 0 stands for the query's
    // rows as far as they are known once the candidate's own page has been read.
    bool MoveToFirstMatch(const std::vector<int64_t>& candidates, const std::vector<Resolved>& resolved, int64_t start,
                          int64_t end) {
        for (const int64_t k : candidates) {
            const int64_t i = IndexOfKey(k);
            if (i < start || i >= (end < 0 ? QueryKnown() : end) || !Load(i)) continue;
            bool all = true;
            for (const Resolved& r : resolved) all = all && Holds(r, current_);
            if (all) {
                pos_ = i;
                atBof_ = atEof_ = currentDeleted_ = false;
                noMatch_ = false;
                return true;
            }
        }
        return false;
    }

    // The same for a recordset ordered by a column: the candidates come in the recordset's order,
    // and the first at or after `start` that meets the criteria is the match.
    bool FindByTableInOrder(const std::vector<Resolved>& resolved, const Resolved& textEq, int64_t start) {
        Statement& st = searchCache_.try_emplace(textEq.index).first->second;
        if (!st.IsPrepared()) {
            st = Statement(connection_->Handle(),
                           "SELECT _rowid_ FROM " + QuoteName(table_) + " WHERE " +
                               QuoteName(columns_[textEq.index].origin) + " = :value" + OrderClause() +
                               " LIMIT 64 OFFSET :off",
                           true);
        }
        if (total_ >= 0 && start > total_) return true;  // inside the added rows: scan them
        for (int64_t off = 0;; off += 64) {
            st.Bind(st.ParameterIndex(":value"), textEq.value);
            st.BindInt64(st.ParameterIndex(":off"), off);
            const std::vector<int64_t> candidates = StepKeys(st);
            if (MoveToFirstMatch(candidates, resolved, start, total_)) return true;
            if (candidates.size() < 64) break;
        }
        return true;  // searched all rows the query returned; the added rows remain
    }

    void Find(const Criteria& criteria, bool fromStart) {
        EndEdit();
        const std::vector<Resolved> resolved = Resolve(criteria);
        if (!fromStart && atEof_) {
            noMatch_ = true;
            return;
        }
        const int64_t start = fromStart || atBof_ ? 0 : pos_ + 1;
        // A criterion on the row key finds the row by its key, without reading other rows.
        if (updatable_ && resolved.size() == 1 && resolved[0].op == Op::Eq && IsRowidColumn(resolved[0].index)) {
            double d = 0;
            const QVariant& v = resolved[0].value;
            const bool numeric = IsNumberType(v) || (v.typeId() == QMetaType::QString && ReadNumber(v.toString(), &d));
            if (numeric) {
                if (IsNumberType(v)) d = v.toDouble();
                if (d == std::floor(d) && std::fabs(d) < 9.2e18) {
                    const int64_t i = IndexOfKey(static_cast<int64_t>(d));
                    if (i >= start && i >= 0 && Load(i)) {
                        pos_ = i;
                        atBof_ = atEof_ = currentDeleted_ = false;
                        noMatch_ = false;
                        return;
                    }
                }
            }
            noMatch_ = true;
            if (!currentDeleted_ && !atBof_ && !atEof_) Load(pos_);
            return;
        }
        const int64_t keep = pos_;
        const bool keepBof = atBof_, keepEof = atEof_, keepDeleted = currentDeleted_;
        int64_t from = start;
        noMatch_ = true;
        if (updatable_ && (keyOrdered_ || !orderColumn_.isEmpty()) && FindByTable(resolved, start)) {
            if (!noMatch_) return;
            if (tail_.empty()) {
                from = INT64_MAX;
            } else {
                EnsureTotal();
                from = std::max<int64_t>(start, total_);
            }
        }
        for (int64_t i = from; i != INT64_MAX && EnsureIndex(i); ++i) {
            if (!Load(i)) continue;
            bool all = true;
            for (const Resolved& r : resolved) {
                if (!Holds(r, current_)) {
                    all = false;
                    break;
                }
            }
            if (all) {
                pos_ = i;
                atBof_ = atEof_ = currentDeleted_ = false;
                noMatch_ = false;
                return;
            }
        }
        noMatch_ = true;
        pos_ = keep;
        atBof_ = keepBof;
        atEof_ = keepEof;
        currentDeleted_ = keepDeleted;
        if (!atBof_ && !atEof_ && !currentDeleted_ && !Load(pos_)) currentDeleted_ = true;
    }

    // --- state ---------------------------------------------------------------------------------

    enum class EditMode { None, Adding, Editing };

    std::shared_ptr<Connection> connection_;
    QString sql_;
    QVariantList params_;
    std::vector<Column> columns_;
    QHash<QString, int> byName_;
    bool updatable_ = false;
    QString table_;
    QString rowidColumn_;
    bool keyOrdered_ = false;
    QString orderColumn_;  // ordered by this one column (not the key); empty otherwise
    bool orderDescending_ = false;
    bool valueOrdered_ = false;  // ... read page by page from an index on it
    int paramCount_ = 0;
    std::vector<int64_t> deletedPositions_;  // value-ordered: positions deleted through this recordset
    Statement valuePageForward_;
    Statement valuePageBackward_;
    Statement valuePageAfter_;
    int keyLookups_ = 0;

    std::vector<std::vector<QVariant>> rows_;  // read-only recordsets
    std::map<int64_t, KeyPage> pages_;         // keys the query returned, by page number
    std::vector<int64_t> pageOrder_;           // the numbers of the pages read, ascending
    int64_t total_ = -1;                       // the query's rows; -1 while not counted
    int64_t hiKey_ = INT64_MIN;                // key-ordered: the table's largest key at opening
    int64_t deadSlots_ = 0;                    // slots of pages_ that hold no current row
    QString keyQuery_;                         // the query with its key as __key, without ORDER BY
    QString countQuery_;                       // the query without ORDER BY
    std::vector<int64_t> tail_;                // keys of rows added through this recordset
    std::vector<bool> tailDeleted_;
    int64_t tailDead_ = 0;
    std::unordered_set<int64_t> addedSet_;  // added keys not above hiKey_
    std::unordered_map<int64_t, int64_t> keyIndex_;
    Statement fetch_;
    Statement pageUp_;
    Statement pageDown_;
    Statement countRange_;
    std::unordered_map<std::string, Statement> insertCache_;
    std::unordered_map<std::string, Statement> updateCache_;
    std::unordered_map<int, Statement> searchCache_;

    int64_t pos_ = -1;
    bool atBof_ = true;
    bool atEof_ = true;
    std::vector<QVariant> current_;
    bool currentDeleted_ = false;
    EditMode editMode_ = EditMode::None;
    std::vector<QVariant> buffer_;
    std::vector<bool> dirty_;
    int64_t lastModified_ = 0;
    bool noMatch_ = true;
    mutable int hint_ = -1;
};

Recordset::Recordset(const Database& database, const QString& sql, const QVariantList& params)
    : impl_(std::make_unique<Impl>(database, sql, params)) {}
Recordset::~Recordset() = default;
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;

Recordset::Impl& Recordset::Checked() const {
    if (!impl_) Throw(err::ObjectClosed, "Object invalid or no longer set (the recordset is closed).");
    return *impl_;
}

void Recordset::MoveFirst() {
    Checked().MoveFirst();
}
void Recordset::MoveNext() {
    Checked().MoveNext();
}
void Recordset::MovePrevious() {
    Checked().MovePrevious();
}
void Recordset::MoveLast() {
    Checked().MoveLast();
}
bool Recordset::Eof() const {
    return Checked().atEof_;
}
bool Recordset::Bof() const {
    return Checked().atBof_;
}
qint64 Recordset::RecordCount() {
    return Checked().RecordCount();
}
bool Recordset::ReadRow(qint64 position, std::vector<QVariant>& values) {
    Impl& i = Checked();
    if (position < 0 || !i.EnsureIndex(position)) return false;
    return i.ReadRow(position, values);
}
qint64 Recordset::AbsolutePosition() const {
    const Impl& i = Checked();
    return (i.atBof_ || i.atEof_) ? -1 : i.pos_;
}
void Recordset::SetAbsolutePosition(qint64 position) {
    Checked().SetAbsolutePosition(position);
}

int Recordset::FieldCount() const {
    return static_cast<int>(Checked().columns_.size());
}
QString Recordset::FieldName(int index) const {
    Checked().CheckIndex(index);
    return impl_->columns_[index].name;
}
int Recordset::FieldIndex(const QString& name) const {
    return Checked().byName_.value(vb::UCaseAscii(name), -1);
}
FieldKind Recordset::FieldType(int index) const {
    Checked().CheckIndex(index);
    return impl_->columns_[index].kind;
}
int Recordset::FieldSize(int index) const {
    Checked().CheckIndex(index);
    return impl_->columns_[index].width;
}
QVariant Recordset::Value(const QString& name) const {
    return Checked().Value(impl_->Index(name));
}
QVariant Recordset::Value(int index) const {
    return Checked().Value(index);
}
void Recordset::SetValue(const QString& name, const QVariant& value) {
    Checked().SetValue(impl_->Index(name), value);
}
void Recordset::SetValue(int index, const QVariant& value) {
    Checked().SetValue(index, value);
}

bool Recordset::Updatable() const {
    return Checked().updatable_;
}
void Recordset::AddNew() {
    Checked().AddNew();
}
void Recordset::Edit() {
    Checked().Edit();
}
void Recordset::Update() {
    Checked().Update();
}
void Recordset::CancelUpdate() {
    Checked().CancelUpdate();
}
void Recordset::Delete() {
    Checked().Delete();
}
qint64 Recordset::LastModified() const {
    return Checked().lastModified_;
}
qint64 Recordset::CurrentKey() const {
    Impl& i = Checked();
    i.RequireUpdatable();
    if (i.atBof_ || i.atEof_) NoCurrent();
    return i.KeyAt(i.pos_);
}

void Recordset::FindFirst(const Criteria& criteria) {
    Checked().Find(criteria, true);
}
void Recordset::FindNext(const Criteria& criteria) {
    Checked().Find(criteria, false);
}
bool Recordset::NoMatch() const {
    return Checked().noMatch_;
}

void Recordset::Requery() {
    Checked().Open();
}
void Recordset::Close() {
    impl_.reset();
}
bool Recordset::IsOpen() const {
    return impl_ != nullptr;
}
QString Recordset::Sql() const {
    return Checked().sql_;
}

}  // namespace db

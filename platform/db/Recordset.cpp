#include "db/Recordset.h"

#include <sqlite3.h>

#include <QHash>
#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "db/ColumnOrder.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/FieldValues.h"
#include "db/JetFunctions.h"
#include "db/KeyList.h"
#include "db/KeyOrder.h"
#include "db/KeySet.h"
#include "db/OrderedPages.h"
#include "db/SqlShape.h"
#include "db/Statement.h"
#include "vb/Strings.h"

namespace db {

namespace {

static_assert(Recordset::kKeyPageSize == RowPositions::kPageSize);

// A condition's rows up to this many (and at most a sixteenth of the table) are sorted by the
// column ordered by when the recordset is opened; more are read in pages from the column's index
// (where a page of them lies within about 16 pages of the index).
constexpr int64_t kSortedConditionRows = 4096;
// A text criterion with up to this many rows in the table is searched among those rows only.
constexpr int kFindCandidates = 256;

[[noreturn]] void NoCurrent() {
    Throw(err::NoCurrentRecord, "No current record.");
}

// The statement text without a trailing ";".
QString WithoutSemicolons(const QString& sql) {
    QString text = sql.trimmed();
    while (text.endsWith(';')) text.chop(1);
    return text.trimmed();
}

int64_t DataVersion(sqlite3* handle) {
    Statement st(handle, "PRAGMA data_version");
    const int64_t v = st.Step() ? st.ColumnInt64(0) : 0;
    st.Reset();
    return v;
}

enum class FindFrom { First, Last, Next, Previous };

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
        if (n == 0) Throw(err::SyntaxError, QStringLiteral("The query returns no fields."), sql_);
        fields_.clear();
        byName_.clear();
        QString table;
        bool sameTable = true;
        for (int i = 0; i < n; ++i) {
            FieldInfo f;
            f.name = QString::fromUtf8(sqlite3_column_name(st, i));
            f.kind = KindFromDeclaredType(sqlite3_column_decltype(st, i), &f.width);
            const char* t = sqlite3_column_table_name(st, i);
            const char* o = sqlite3_column_origin_name(st, i);
            const char* d = sqlite3_column_database_name(st, i);
            if (!t || !o || !d || QString::fromUtf8(d) != QLatin1String("main")) {
                sameTable = false;
            } else {
                f.origin = QString::fromUtf8(o);
                if (table.isEmpty()) {
                    table = QString::fromUtf8(t);
                } else if (table.compare(QString::fromUtf8(t), Qt::CaseInsensitive) != 0) {
                    sameTable = false;
                }
            }
            const QString key = vb::UCaseAscii(f.name);
            if (byName_.contains(key)) {
                f.firstOfName = false;
            } else {
                byName_.insert(key, i);
            }
            fields_.push_back(std::move(f));
        }
        const SqlShape shape = SqlShape::Of(sql_);
        updatable_ = sameTable && shape.plainSelect && !table.isEmpty();
        table_ = table;
        paramCount_ = sqlite3_bind_parameter_count(st);
        ResetState();
        dataVersion_ = DataVersion(h);
        totalChanges_ = sqlite3_total_changes64(h);
        if (!updatable_) {
            // Read-only: the rows are read now; a row's key is its index among them.
            std::vector<int64_t> keys;
            while (original.Step()) {
                std::vector<QVariant> row(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i) row[static_cast<size_t>(i)] = original.Column(i, fields_[i].kind);
                keys.push_back(static_cast<int64_t>(rows_.size()));
                rows_.push_back(std::move(row));
            }
            original.Reset();
            positions_ = std::make_unique<KeyList>(std::move(keys));
        } else {
            original.Reset();
            rowidColumn_ = connection_->RowidColumn(table_);
            QStringList cols;
            for (const FieldInfo& f : fields_) cols << QuoteName(f.origin);
            fetch_ =
                Statement(h, "SELECT " + cols.join(", ") + " FROM " + QuoteName(table_) + " WHERE _rowid_ = ?", true);
            positions_ = MakePositions(shape);
        }
        if (!Exists(0)) {
            atBof_ = atEof_ = true;
        } else {
            LandForward(0);
            atBof_ = false;
        }
    }

    void ResetState() {
        rows_.clear();
        positions_.reset();
        tail_.clear();
        tailDeleted_.clear();
        tailIndex_.clear();
        tailDead_ = 0;
        pos_ = -1;
        atBof_ = atEof_ = false;
        current_.clear();
        currentDeleted_ = false;
        editMode_ = EditMode::None;
        noMatch_ = true;
        insertCache_.clear();
        updateCache_.clear();
        searchCache_.clear();
    }

    bool IsRowidName(const QString& name) const {
        if (name.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("_rowid_"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("oid"), Qt::CaseInsensitive) == 0) {
            return true;
        }
        if (!rowidColumn_.isEmpty() && name.compare(rowidColumn_, Qt::CaseInsensitive) == 0) return true;
        const int i = byName_.value(vb::UCaseAscii(name), -1);
        return i >= 0 && IsRowidField(i);
    }

    bool IsRowidField(int i) const {
        return updatable_ && !rowidColumn_.isEmpty() &&
               fields_[i].origin.compare(rowidColumn_, Qt::CaseInsensitive) == 0;
    }

    RowPositions::Hooks Hooks() {
        RowPositions::Hooks hooks;
        hooks.found = [this](int64_t key) { Append(key); };
        hooks.placedElsewhere = [this](int64_t key) { return tailIndex_.count(key) != 0; };
        hooks.changed = [this] {
            sqlite3* h = connection_->Handle();
            return sqlite3_total_changes64(h) != totalChanges_ || DataVersion(h) != dataVersion_;
        };
        return hooks;
    }

    // The way the positions of the query's rows are kept, chosen from the query's order.
    std::unique_ptr<RowPositions> MakePositions(const SqlShape& shape) {
        Connection& h = *connection_;
        const QString injected =
            sql_.left(shape.selectListStart) + " _rowid_ AS __key, " + sql_.mid(shape.selectListStart);
        if (shape.orderByStart < 0 || (shape.orderBySingleAscending && IsRowidName(shape.orderByTerm))) {
            // In key order, through the query itself, a page at a time.
            const qsizetype inserted = injected.size() - sql_.size();
            const QString base = shape.orderByStart < 0 ? injected : injected.left(shape.orderByStart + inserted);
            auto order = std::make_unique<KeyOrder>(
                h, table_, WithoutSemicolons(base),
                WithoutSemicolons(shape.orderByStart < 0 ? sql_ : sql_.left(shape.orderByStart)), params_);
            const int64_t total = order->Empty() ? 0 : -1;
            return std::make_unique<OrderedPages>(std::move(order), Hooks(), total);
        }
        const QString column = OrderColumn(shape);
        if (!column.isEmpty() && shape.fromStart >= 0) {
            const bool descending = shape.orderBySingleDescending;
            auto whole = std::make_unique<ColumnOrder>(h, table_, column, descending);
            if (whole->Usable()) {
                if (shape.whereStart < 0) {
                    // The whole table in the order of the column's index, a page at a time.
                    return std::make_unique<OrderedPages>(std::move(whole), Hooks());
                }
                if (std::optional<std::vector<int64_t>> keys = ConditionKeys(shape)) {
                    // The condition is evaluated once; many rows are then read in pages from the
                    // index among those it gave, few are sorted now.
                    const int64_t few = std::min(kSortedConditionRows, std::max<int64_t>(0, whole->MaxKey()) / 16);
                    if (static_cast<int64_t>(keys->size()) > few) {
                        auto set = std::make_shared<const KeySet>(std::move(*keys));
                        const int64_t total = set->Size();
                        auto order = std::make_unique<ColumnOrder>(h, table_, column, descending, set);
                        return std::make_unique<OrderedPages>(std::move(order), Hooks(), total);
                    }
                    return std::make_unique<KeyList>(SortedByColumn(*keys, column, descending));
                }
            }
            // Without an index every key is read now, from a scan of the table sorted by the column
            // (walking an index instead would read the table's rows in the index's order, a page of
            // the file per row, to test each against the WHERE clause).
            if (std::optional<std::vector<int64_t>> keys = SortedKeys(shape, column, descending)) {
                return std::make_unique<KeyList>(std::move(*keys));
            }
        }
        // Another order: every key is read now (not the rows).
        Statement all(h.Handle(), WithoutSemicolons(injected));
        all.BindAll(params_);
        std::vector<int64_t> keys;
        while (all.Step()) keys.push_back(all.ColumnInt64(0));
        all.Reset();
        return std::make_unique<KeyList>(std::move(keys));
    }

    // The table column of an ORDER BY of one column that is not the key ("ORDER BY sName DESC"),
    // by the query's name of it (an alias names the column behind it); empty for anything else.
    QString OrderColumn(const SqlShape& shape) const {
        if (!shape.orderBySingle || IsRowidName(shape.orderByTerm)) return QString();
        const int i = byName_.value(vb::UCaseAscii(shape.orderByTerm), -1);
        if (i >= 0) return fields_[i].origin;
        Statement st(connection_->Handle(), "SELECT name FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE");
        st.BindAll({table_, shape.orderByTerm});
        const QString name = st.Step() ? st.Column(0).toString() : QString();
        st.Reset();
        return name;
    }

    // The query's FROM and WHERE clauses as SQL after "SELECT _rowid_ ", when its parameters are
    // all in them (none in the select list).
    std::optional<QString> FromAndWhere(const SqlShape& shape) const {
        const QString sql = WithoutSemicolons(sql_.mid(shape.fromStart, shape.orderByStart - shape.fromStart));
        Statement probe(connection_->Handle(), "SELECT _rowid_ " + sql);
        if (probe.ParameterCount() != paramCount_) return std::nullopt;
        return sql;
    }

    std::vector<int64_t> Keys(const QString& sql) {
        Statement all(connection_->Handle(), sql);
        all.BindAll(params_);
        std::vector<int64_t> keys;
        while (all.Step()) keys.push_back(all.ColumnInt64(0));
        all.Reset();
        return keys;
    }

    // The keys of the rows the query's condition gives, in key order.
    std::optional<std::vector<int64_t>> ConditionKeys(const SqlShape& shape) {
        const std::optional<QString> from = FromAndWhere(shape);
        if (!from) return std::nullopt;
        return Keys("SELECT _rowid_ " + *from);
    }

    QString OrderClause(const QString& column, bool descending, const QString& prefix = QString()) const {
        const QString d = descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
        return " ORDER BY " + prefix + QuoteName(column) + d + ", " + prefix + "_rowid_" + d;
    }

    // Every key of the query in the column's order, from one scan of the table, sorted.
    std::optional<std::vector<int64_t>> SortedKeys(const SqlShape& shape, const QString& column, bool descending) {
        const std::optional<QString> from = FromAndWhere(shape);
        if (!from) return std::nullopt;
        // "+column": sorted, not walked through an index (see above).
        return Keys("SELECT _rowid_ " + *from + OrderClause(column, descending, QStringLiteral("+")));
    }

    // The given keys in the column's order (rows of one value in key order).
    std::vector<int64_t> SortedByColumn(const std::vector<int64_t>& keys, const QString& column, bool descending) {
        QByteArray list = "[";
        list.reserve(static_cast<qsizetype>(keys.size()) * 8 + 2);
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i) list += ',';
            list += QByteArray::number(static_cast<qlonglong>(keys[i]));
        }
        list += ']';
        Statement st(connection_->Handle(), "SELECT t._rowid_ FROM json_each(?) AS j CROSS JOIN " + QuoteName(table_) +
                                                " AS t ON t._rowid_ = j.value" +
                                                OrderClause(column, descending, QStringLiteral("t.")));
        st.BindText(1, list);
        std::vector<int64_t> sorted;
        sorted.reserve(keys.size());
        while (st.Step()) sorted.push_back(st.ColumnInt64(0));
        st.Reset();
        return sorted;
    }

    // --- positions -----------------------------------------------------------------------------
    //
    // Positions 0 .. Count() - 1 are the query's rows (positions_); after them come the rows
    // appended: those added through this recordset and those the positions handed over.

    void Append(int64_t key) {
        tailIndex_.emplace(key, static_cast<int64_t>(tail_.size()));
        tail_.push_back(key);
        tailDeleted_.push_back(false);
    }

    // True when position i exists (reading keys, or counting the rows, as needed).
    bool Exists(int64_t i) {
        if (i < 0) return false;
        if (positions_->Reach(i)) return true;
        return i - positions_->Count() < static_cast<int64_t>(tail_.size());
    }
    // The number of positions.
    int64_t Size() { return positions_->Count() + static_cast<int64_t>(tail_.size()); }

    int64_t KeyAt(int64_t i) {
        if (i < positions_->Known()) return positions_->KeyAt(i);
        return tail_.at(static_cast<size_t>(i - positions_->Count()));
    }
    bool DeletedAt(int64_t i) {
        if (i < positions_->Known()) return positions_->StateAt(i) != SlotState::Live;
        return tailDeleted_.at(static_cast<size_t>(i - positions_->Count()));
    }
    void MarkDeleted(int64_t i) {
        if (i < positions_->Known()) {
            positions_->MarkGone(i);
            return;
        }
        const auto t = static_cast<size_t>(i - positions_->Count());
        if (!tailDeleted_.at(t)) {
            tailDeleted_[t] = true;
            ++tailDead_;
        }
    }
    // The position of a row by its key; -1 when the recordset does not hold it.
    int64_t PositionOf(int64_t key) {
        if (!updatable_) return -1;
        const int64_t i = positions_->PositionOf(key);
        if (i >= 0) return i;
        const auto it = tailIndex_.find(key);
        return it == tailIndex_.end() ? -1 : positions_->Count() + it->second;
    }

    // Reads row i into values; false (and the row marked deleted) when it is gone.
    bool ReadRow(int64_t i, std::vector<QVariant>& values) {
        if (DeletedAt(i)) return false;
        const int64_t key = KeyAt(i);
        if (!updatable_) {
            values = rows_[static_cast<size_t>(key)];
            return true;
        }
        fetch_.BindInt64(1, key);
        bool found = false;
        {
            ResetOnExit reset(fetch_);
            found = fetch_.Step();
            if (found) {
                values.resize(fields_.size());
                for (size_t c = 0; c < fields_.size(); ++c)
                    values[c] = fetch_.Column(static_cast<int>(c), fields_[c].kind);
            }
        }
        if (!found) MarkDeleted(i);
        return found;
    }
    bool Load(int64_t i) { return ReadRow(i, current_); }

    void LandAt(int64_t i) {
        pos_ = i;
        atEof_ = atBof_ = false;
        currentDeleted_ = false;
    }
    // Lands on the first existing row at or after i; EOF when there is none.
    void LandForward(int64_t i) {
        for (; Exists(i); ++i) {
            if (Load(i)) return LandAt(i);
        }
        pos_ = -1;
        atEof_ = true;
        currentDeleted_ = false;
        current_.clear();
    }
    // Lands on the first existing row at or before i; BOF when there is none.
    void LandBackward(int64_t i) {
        for (; i >= 0; --i) {
            if (Exists(i) && Load(i)) return LandAt(i);
        }
        pos_ = -1;
        atBof_ = true;
        currentDeleted_ = false;
        current_.clear();
    }
    // After a search that found nothing: the current row as it is now (deleted since, perhaps).
    void Revalidate() {
        if (!atBof_ && !atEof_ && !currentDeleted_ && !Load(pos_)) currentDeleted_ = true;
    }

    // --- moves ---------------------------------------------------------------------------------

    void EndEdit() { editMode_ = EditMode::None; }

    void MoveFirst() {
        EndEdit();
        LandForward(0);
        if (atEof_) {
            atBof_ = true;
            NoCurrent();
        }
    }
    void MoveLast() {
        EndEdit();
        // Reading the last rows may place rows of the query after them (another writer moved
        // them): the last position is taken again until it stays.
        for (int64_t last = Size() - 1;;) {
            LandBackward(last);
            const int64_t now = Size() - 1;
            if (now == last) break;
            last = now;
        }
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
        LandBackward(atEof_ ? Size() - 1 : pos_ - 1);
    }

    qint64 RecordCount() {
        return positions_->Count() - positions_->Dead() + static_cast<int64_t>(tail_.size()) - tailDead_;
    }

    void SetAbsolutePosition(int64_t p) {
        EndEdit();
        if (!Exists(p)) NoCurrent();
        const bool loaded = Load(p);
        LandAt(p);
        currentDeleted_ = !loaded;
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
        // Writers set fields in column order: the field after the last one named is tried first.
        const int hint = hint_ + 1 < static_cast<int>(fields_.size()) ? hint_ + 1 : 0;
        if (fields_[hint].firstOfName && SameName(fields_[hint].name, name)) {
            hint_ = hint;
            return hint;
        }
        const int i = byName_.value(vb::UCaseAscii(name), -1);
        if (i < 0) Throw(err::ItemNotFound, "Item not found in this collection: field '" + name + "'.");
        hint_ = i;
        return i;
    }

    void CheckIndex(int i) const {
        if (i < 0 || i >= static_cast<int>(fields_.size())) {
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
        buffer_[i] = ConvertForField(fields_[i], v);
        dirty_[i] = true;
    }

    // --- editing -------------------------------------------------------------------------------

    void RequireUpdatable() const {
        if (!updatable_) Throw(err::NotUpdatable, "Cannot update. Database or object is read-only.");
    }

    void AddNew() {
        RequireUpdatable();
        editMode_ = EditMode::Adding;
        buffer_.assign(fields_.size(), QVariant());
        dirty_.assign(fields_.size(), false);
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
        dirty_.assign(fields_.size(), false);
    }

    // The INSERT or UPDATE for the set of columns written, prepared once per set.
    Statement& WriteStatement(bool insert, const std::string& mask) {
        auto& cache = insert ? insertCache_ : updateCache_;
        if (auto it = cache.find(mask); it != cache.end()) return it->second;
        QStringList names;
        for (size_t i = 0; i < fields_.size(); ++i) {
            if (mask[i] == '1') names << QuoteName(fields_[i].origin);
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
        std::string mask(fields_.size(), '0');
        bool any = false;
        for (size_t i = 0; i < fields_.size(); ++i) {
            if (dirty_[i]) {
                mask[i] = '1';
                any = true;
            }
        }
        const bool adding = editMode_ == EditMode::Adding;
        if (!adding && !any) {
            lastModified_ = KeyAt(pos_);
            editMode_ = EditMode::None;
            if (!Load(pos_)) currentDeleted_ = true;
            return;
        }
        Statement& st = WriteStatement(adding, mask);
        int p = 1;
        for (size_t i = 0; i < fields_.size(); ++i) {
            if (dirty_[i]) st.Bind(p++, buffer_[i]);
        }
        if (!adding) st.BindInt64(p, KeyAt(pos_));
        try {
            st.Run();
        } catch (...) {
            st.Reset();
            throw;
        }
        editMode_ = EditMode::None;
        if (adding) {
            // A new row comes after all others.
            lastModified_ = sqlite3_last_insert_rowid(connection_->Handle());
            Append(lastModified_);
        } else {
            lastModified_ = KeyAt(pos_);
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
    //
    // A find looks at the positions from its start in its direction and takes the first row that
    // meets every criterion. Where a criterion names few rows of the table (the key, or a text
    // that few rows hold), only their positions are looked at; the rest of the recordset is not
    // read.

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
        const int c = CompareFieldValues(v, r.value, &comparable);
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

    // The keys of the only rows that can meet the criteria, when a criterion says so: the key
    // itself, or the rows of the table holding a text (nothing when too many do).
    std::optional<std::vector<int64_t>> Candidates(const std::vector<Resolved>& resolved) {
        if (!updatable_) return std::nullopt;
        for (const Resolved& r : resolved) {
            if (r.op != Op::Eq || !IsRowidField(r.index)) continue;
            const QVariant& v = r.value;
            double d = 0;
            if (IsNumberValue(v)) {
                d = v.toDouble();
            } else if (!(v.typeId() == QMetaType::QString && ReadNumberText(v.toString(), &d))) {
                return std::vector<int64_t>{};
            }
            if (d != std::floor(d) || std::fabs(d) >= 9.2e18) return std::vector<int64_t>{};
            return std::vector<int64_t>{static_cast<int64_t>(d)};
        }
        for (const Resolved& r : resolved) {
            const FieldKind k = fields_[r.index].kind;
            if (r.op != Op::Eq || r.value.typeId() != QMetaType::QString ||
                (k != FieldKind::Text && k != FieldKind::Memo)) {
                continue;
            }
            Statement& st = searchCache_.try_emplace(r.index).first->second;
            if (!st.IsPrepared()) {
                st = Statement(connection_->Handle(),
                               "SELECT _rowid_ FROM " + QuoteName(table_) + " WHERE " +
                                   QuoteName(fields_[r.index].origin) + " = ? LIMIT " +
                                   QString::number(kFindCandidates + 1),
                               true);
            }
            st.Bind(1, r.value);
            std::vector<int64_t> keys;
            {
                ResetOnExit reset(st);
                while (st.Step()) keys.push_back(st.ColumnInt64(0));
            }
            if (static_cast<int>(keys.size()) <= kFindCandidates) return keys;
            return std::nullopt;
        }
        return std::nullopt;
    }

    // Reads row i and tells whether it meets every criterion (then it is the current row's values).
    bool Matches(int64_t i, const std::vector<Resolved>& resolved) {
        if (!ReadRow(i, probe_)) return false;
        for (const Resolved& r : resolved) {
            if (!Holds(r, probe_)) return false;
        }
        return true;
    }

    void Find(const Criteria& criteria, FindFrom from) {
        EndEdit();
        const std::vector<Resolved> resolved = Resolve(criteria);
        const bool forward = from == FindFrom::First || from == FindFrom::Next;
        if ((from == FindFrom::Next && atEof_) || (from == FindFrom::Previous && atBof_)) {
            noMatch_ = true;
            Revalidate();
            return;
        }
        // Where the search starts. Looking a candidate up, or reading pages on the way, may place
        // a row of the query after the others (another writer moved it): searching backwards from
        // the end, such rows are looked at first.
        const auto startAt = [&] {
            switch (from) {
                case FindFrom::First:
                    return int64_t{0};
                case FindFrom::Last:
                    return Size() - 1;
                case FindFrom::Next:
                    return atBof_ ? int64_t{0} : pos_ + 1;
                case FindFrom::Previous:
                    return atEof_ ? Size() - 1 : pos_ - 1;
            }
            return int64_t{0};
        };
        int64_t found = -1;
        if (std::optional<std::vector<int64_t>> keys = Candidates(resolved)) {
            std::vector<int64_t> places;
            places.reserve(keys->size());
            for (const int64_t key : *keys) places.push_back(PositionOf(key));
            const int64_t start = startAt();
            for (const int64_t i : places) {
                if (i < 0 || (forward ? i < start : i > start)) continue;
                if (found >= 0 && (forward ? i > found : i < found)) continue;
                if (Matches(i, resolved)) {
                    found = i;
                    current_ = probe_;
                }
            }
        } else if (forward) {
            for (int64_t i = startAt(); Exists(i); ++i) {
                if (Matches(i, resolved)) {
                    found = i;
                    current_ = probe_;
                    break;
                }
            }
        } else {
            // Backwards; from the end, the positions appended meanwhile are looked at after those
            // before them, and a row found there comes first.
            const auto scan = [&](int64_t high, int64_t low) {
                for (int64_t i = high; i > low; --i) {
                    if (Exists(i) && Matches(i, resolved)) {
                        current_ = probe_;
                        return i;
                    }
                }
                return int64_t{-1};
            };
            int64_t looked = startAt();
            found = scan(looked, -1);
            if (from == FindFrom::Last || atEof_) {
                for (int64_t end = Size() - 1; end > looked; end = Size() - 1) {
                    const int64_t later = scan(end, looked);
                    if (later >= 0) found = later;
                    looked = end;
                }
            }
        }
        if (found < 0) {
            noMatch_ = true;
            Revalidate();
            return;
        }
        LandAt(found);
        noMatch_ = false;
    }

    // --- state ---------------------------------------------------------------------------------

    enum class EditMode { None, Adding, Editing };

    std::shared_ptr<Connection> connection_;
    QString sql_;
    QVariantList params_;
    std::vector<FieldInfo> fields_;
    QHash<QString, int> byName_;
    bool updatable_ = false;
    QString table_;
    QString rowidColumn_;
    int paramCount_ = 0;

    std::unique_ptr<RowPositions> positions_;  // the query's rows
    std::vector<std::vector<QVariant>> rows_;  // read-only recordsets: the rows, by key
    std::vector<int64_t> tail_;                // rows appended after the query's rows
    std::vector<bool> tailDeleted_;
    std::unordered_map<int64_t, int64_t> tailIndex_;
    int64_t tailDead_ = 0;
    int64_t dataVersion_ = 0;   // the file's data version at opening (changed by other connections)
    int64_t totalChanges_ = 0;  // rows this connection had changed at opening

    Statement fetch_;
    std::unordered_map<std::string, Statement> insertCache_;
    std::unordered_map<std::string, Statement> updateCache_;
    std::unordered_map<int, Statement> searchCache_;

    int64_t pos_ = -1;
    bool atBof_ = true;
    bool atEof_ = true;
    std::vector<QVariant> current_;
    std::vector<QVariant> probe_;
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
    if (!i.Exists(position)) return false;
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
    return static_cast<int>(Checked().fields_.size());
}
QString Recordset::FieldName(int index) const {
    Checked().CheckIndex(index);
    return impl_->fields_[index].name;
}
int Recordset::FieldIndex(const QString& name) const {
    return Checked().byName_.value(vb::UCaseAscii(name), -1);
}
FieldKind Recordset::FieldType(int index) const {
    Checked().CheckIndex(index);
    return impl_->fields_[index].kind;
}
int Recordset::FieldSize(int index) const {
    Checked().CheckIndex(index);
    return impl_->fields_[index].width;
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
    Checked().Find(criteria, FindFrom::First);
}
void Recordset::FindLast(const Criteria& criteria) {
    Checked().Find(criteria, FindFrom::Last);
}
void Recordset::FindNext(const Criteria& criteria) {
    Checked().Find(criteria, FindFrom::Next);
}
void Recordset::FindPrevious(const Criteria& criteria) {
    Checked().Find(criteria, FindFrom::Previous);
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

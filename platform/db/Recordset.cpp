#include "db/Recordset.h"

#include <sqlite3.h>

#include <QHash>
#include <algorithm>
#include <cmath>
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

constexpr int kFirstPage = 32;
constexpr int kLargestPage = 8192;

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
        if (n == 0) Throw(err::SyntaxError, "The query returns no fields: '" + sql_ + "'.");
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
        if (!updatable_) {
            while (original.Step()) {
                std::vector<QVariant> row(n);
                for (int i = 0; i < n; ++i) row[i] = original.Column(i, columns_[i].kind);
                rows_.push_back(std::move(row));
            }
            original.Reset();
            exhausted_ = true;
        } else {
            original.Reset();
            rowidColumn_ = connection_->RowidColumn(table_);
            PrepareKeyset(shape);
        }
        if (LogicalKnownSize() == 0 && !EnsureIndex(0)) {
            atBof_ = atEof_ = true;
        } else {
            LandForward(0);
            atBof_ = false;
        }
    }

    void ResetState() {
        rows_.clear();
        keys_.clear();
        deleted_.clear();
        tail_.clear();
        tailDeleted_.clear();
        addedSet_.clear();
        keyIndex_.clear();
        exhausted_ = false;
        lastKey_ = INT64_MIN;
        pageSize_ = kFirstPage;
        pos_ = -1;
        atBof_ = atEof_ = false;
        current_.clear();
        currentDeleted_ = false;
        editMode_ = EditMode::None;
        noMatch_ = true;
        insertCache_.clear();
        updateCache_.clear();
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

    void PrepareKeyset(const SqlShape& shape) {
        sqlite3* h = connection_->Handle();
        const QString injected =
            sql_.left(shape.selectListStart) + " _rowid_ AS __key, " + sql_.mid(shape.selectListStart);
        QStringList cols;
        for (const Column& c : columns_) cols << QuoteName(c.origin);
        fetch_ = Statement(h, "SELECT " + cols.join(", ") + " FROM " + QuoteName(table_) + " WHERE _rowid_ = ?", true);

        keyOrdered_ = shape.orderByStart < 0 || (shape.orderBySingleAscending && IsRowidName(shape.orderByTerm));
        if (keyOrdered_) {
            const qsizetype inserted = injected.size() - sql_.size();
            const qsizetype cut = shape.orderByStart < 0 ? -1 : shape.orderByStart + inserted;
            const QString base = cut < 0 ? injected : injected.left(cut);
            QString trimmedBase = base.trimmed();
            while (trimmedBase.endsWith(';')) trimmedBase.chop(1);
            page_ =
                Statement(h, "SELECT __key FROM (" + trimmedBase + ") WHERE __key > :lo ORDER BY __key LIMIT :n", true);
            FetchPage();
        } else {
            QString text = injected.trimmed();
            while (text.endsWith(';')) text.chop(1);
            Statement all(h, text);
            all.BindAll(params_);
            while (all.Step()) keys_.push_back(all.ColumnInt64(0));
            all.Reset();
            deleted_.assign(keys_.size(), false);
            exhausted_ = true;
        }
    }

    // Reads the next page of keys (key-ordered recordsets).
    void FetchPage() {
        if (exhausted_) return;
        page_.BindAll(params_, 2);
        page_.BindInt64(page_.ParameterIndex(":lo"), lastKey_);
        page_.BindInt64(page_.ParameterIndex(":n"), pageSize_);
        int got = 0;
        try {
            while (page_.Step()) {
                const int64_t k = page_.ColumnInt64(0);
                ++got;
                lastKey_ = k;
                if (addedSet_.count(k)) continue;  // added by us: already in the tail
                keys_.push_back(k);
                deleted_.push_back(false);
            }
        } catch (...) {
            page_.Reset();
            throw;
        }
        page_.Reset();
        if (got < pageSize_) exhausted_ = true;
        pageSize_ = std::min(pageSize_ * 4, kLargestPage);
    }

    void FetchAll() {
        while (!exhausted_) FetchPage();
    }

    // --- positions -----------------------------------------------------------------------------

    int64_t LogicalKnownSize() const {
        if (!updatable_) return static_cast<int64_t>(rows_.size());
        return static_cast<int64_t>(keys_.size()) + (exhausted_ ? static_cast<int64_t>(tail_.size()) : 0);
    }

    // True when logical index i exists (reading keys as needed).
    bool EnsureIndex(int64_t i) {
        if (i < 0) return false;
        while (i >= LogicalKnownSize() && !exhausted_) FetchPage();
        return i < LogicalKnownSize();
    }

    int64_t KeyAt(int64_t i) const {
        return i < static_cast<int64_t>(keys_.size()) ? keys_[i] : tail_[i - keys_.size()];
    }
    bool DeletedAt(int64_t i) const {
        return i < static_cast<int64_t>(keys_.size()) ? deleted_[i] : tailDeleted_[i - keys_.size()];
    }
    void MarkDeleted(int64_t i) {
        if (i < static_cast<int64_t>(keys_.size())) {
            deleted_[i] = true;
        } else {
            tailDeleted_[i - keys_.size()] = true;
        }
    }

    // Reads row i into current_; false (and the row marked deleted) when it is gone.
    bool Load(int64_t i) {
        if (!updatable_) {
            current_ = rows_[i];
            return true;
        }
        if (DeletedAt(i)) return false;
        fetch_.BindInt64(1, KeyAt(i));
        bool found = false;
        try {
            found = fetch_.Step();
            if (found) {
                current_.resize(columns_.size());
                for (size_t c = 0; c < columns_.size(); ++c)
                    current_[c] = fetch_.Column(static_cast<int>(c), columns_[c].kind);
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
    void MoveLast() {
        EndEdit();
        FetchAll();
        LandBackward(LogicalKnownSize() - 1);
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
            FetchAll();
            LandBackward(LogicalKnownSize() - 1);
        } else {
            LandBackward(pos_ - 1);
        }
    }

    qint64 RecordCount() {
        FetchAll();
        if (!updatable_) return static_cast<int64_t>(rows_.size());
        int64_t n = 0;
        for (bool d : deleted_) n += d ? 0 : 1;
        for (bool d : tailDeleted_) n += d ? 0 : 1;
        return n;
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
            if (!exhausted_) addedSet_.insert(key);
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

    // Logical index of a key, or -1 (key-ordered keys are ascending; the tail is short).
    int64_t IndexOfKey(int64_t key) {
        if (keyOrdered_) {
            while (!exhausted_ && lastKey_ < key) FetchPage();
            const auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
            if (it != keys_.end() && *it == key) return it - keys_.begin();
        } else {
            if (keyIndex_.empty() && !keys_.empty()) {
                for (size_t i = 0; i < keys_.size(); ++i) keyIndex_.emplace(keys_[i], static_cast<int64_t>(i));
            }
            if (auto it = keyIndex_.find(key); it != keyIndex_.end()) return it->second;
        }
        for (size_t t = 0; t < tail_.size(); ++t) {
            if (tail_[t] == key) {
                FetchAll();  // the added rows have their places after all others
                return static_cast<int64_t>(keys_.size() + t);
            }
        }
        return -1;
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
        Statement& st = searchCache_.try_emplace(textEq->index).first->second;
        if (!st.IsPrepared()) {
            st = Statement(connection_->Handle(),
                           "SELECT _rowid_ FROM " + QuoteName(table_) + " WHERE " +
                               QuoteName(columns_[textEq->index].origin) +
                               " = ? AND _rowid_ > ? ORDER BY _rowid_ LIMIT 64",
                           true);
        }
        int64_t lo = start > 0 && EnsureIndex(start - 1) ? KeyAt(start - 1) : INT64_MIN;
        if (start > static_cast<int64_t>(keys_.size())) return true;  // inside the added rows: scan them
        for (;;) {
            std::vector<int64_t> candidates;
            st.Bind(1, textEq->value);
            st.BindInt64(2, lo);
            try {
                while (st.Step()) candidates.push_back(st.ColumnInt64(0));
            } catch (...) {
                st.Reset();
                throw;
            }
            st.Reset();
            for (const int64_t k : candidates) {
                lo = k;
                const int64_t i = IndexOfKey(k);
                if (i < start || i >= static_cast<int64_t>(keys_.size()) || !Load(i)) continue;
                bool all = true;
                for (const Resolved& r : resolved) all = all && Holds(r, current_);
                if (all) {
                    pos_ = i;
                    atBof_ = atEof_ = currentDeleted_ = false;
                    noMatch_ = false;
                    return true;
                }
            }
            if (candidates.size() < 64) break;
        }
        return true;  // searched all rows the query returned; the added rows remain
    }

    void Find(const Criteria& criteria, bool fromStart) {
        EndEdit();
        const std::vector<Resolved> resolved = Resolve(criteria);
        const int64_t start =
            fromStart ? 0 : (atBof_ ? 0 : (atEof_ ? LogicalKnownSize() + (exhausted_ ? 0 : 1) : pos_ + 1));
        if (!fromStart && atEof_) {
            noMatch_ = true;
            return;
        }
        // A criterion on the row key finds the row by its key, without reading other rows.
        if (updatable_ && resolved.size() == 1 && resolved[0].op == Op::Eq && IsRowidColumn(resolved[0].index)) {
            double d = 0;
            const QVariant& v = resolved[0].value;
            const bool numeric = IsNumberType(v) || (v.typeId() == QMetaType::QString && ReadNumber(v.toString(), &d));
            if (numeric) {
                if (IsNumberType(v)) d = v.toDouble();
                if (d == std::floor(d)) {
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
        if (updatable_ && keyOrdered_ && FindByTable(resolved, start)) {
            if (!noMatch_) return;
            if (tail_.empty()) {
                from = INT64_MAX;
            } else {
                FetchAll();
                from = std::max<int64_t>(start, static_cast<int64_t>(keys_.size()));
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

    std::vector<std::vector<QVariant>> rows_;  // read-only recordsets
    std::vector<int64_t> keys_;                // keys the query returned, in its order
    std::vector<bool> deleted_;
    std::vector<int64_t> tail_;  // keys of rows added through this recordset
    std::vector<bool> tailDeleted_;
    std::unordered_set<int64_t> addedSet_;
    std::unordered_map<int64_t, int64_t> keyIndex_;
    bool exhausted_ = false;
    int64_t lastKey_ = INT64_MIN;
    int pageSize_ = kFirstPage;
    Statement fetch_;
    Statement page_;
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

#include "ui/BoundGridModel.h"

#include <algorithm>
#include <climits>

#include "db/StatementYield.h"
#include "vb/DateText.h"

namespace ui {
namespace {

// Rows kept at most; a screen shows a few dozen.
constexpr int kCacheRows = 2048;

qint64 CellKey(int row, int col) {
    return (static_cast<qint64>(row) << 16) | col;
}

}  // namespace

BoundGridModel::BoundGridModel(db::DataControl* dataControl, QObject* parent)
    : GridModel(parent), dataControl_(dataControl), formatter_(&BoundGridModel::DefaultFormat) {
    if (dataControl_) {
        connect(dataControl_, &db::DataControl::Refreshed, this, &BoundGridModel::Reload);
        if (dataControl_->HasRecordset()) Reload();
    }
}

BoundGridModel::~BoundGridModel() = default;

QString BoundGridModel::DefaultFormat(const QVariant& value, db::FieldKind kind) {
    if (value.isNull() || !value.isValid()) return QString();
    switch (kind) {
        case db::FieldKind::Date: {
            bool ok = false;
            const double oleDate = value.toDouble(&ok);
            if (!ok) return value.toString();
            try {
                return vb::FormatDisplayDate(oleDate);
            } catch (const std::exception&) {
                return value.toString();
            }
        }
        case db::FieldKind::Boolean:
            return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case db::FieldKind::Double:
            return QString::number(value.toDouble(), 'g', 15);
        default:
            break;
    }
    if (value.typeId() == QMetaType::Double) return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

void BoundGridModel::SetValueFormatter(ValueFormatter formatter) {
    beginResetModel();
    formatter_ = formatter ? std::move(formatter) : ValueFormatter(&BoundGridModel::DefaultFormat);
    cache_.clear();
    gone_.clear();
    endResetModel();
}

void BoundGridModel::Reload() {
    beginResetModel();
    recordset_.reset();
    cache_.clear();
    gone_.clear();
    overrides_.clear();
    rowCount_ = 0;
    fieldNames_.clear();
    fieldKinds_.clear();
    if (dataControl_ && dataControl_->HasRecordset()) {
        try {
            const std::shared_ptr<db::Recordset> rs = dataControl_->SharedRecordset().lock();
            if (rs) {
                for (int i = 0; i < rs->FieldCount(); ++i) {
                    fieldNames_ << rs->FieldName(i);
                    fieldKinds_.push_back(rs->FieldType(i));
                }
                rowCount_ = static_cast<int>(std::min<int64_t>(rs->RecordCount(), INT_MAX - 1));
                recordset_ = rs;
            }
        } catch (const std::exception&) {
            // A query that cannot be read shows an empty grid, as a failed refresh of the
            // original's grid left it; the data control reports its own errors.
            recordset_.reset();
            rowCount_ = 0;
        }
    }
    endResetModel();
}

bool BoundGridModel::MidStep() const {
    return dataControl_ && dataControl_->Database().IsOpen() &&
           db::StatementYield::Yielding(dataControl_->Database().Handle());
}

const QStringList& BoundGridModel::RowTexts(int dataRow, bool* readable) const {
    if (readable != nullptr) *readable = true;
    auto it = cache_.constFind(dataRow);
    if (it != cache_.constEnd()) return *it;
    if (MidStep()) {
        if (readable != nullptr) *readable = false;
        // A query of the connection is in the middle of a step (the window repaints while it
        // runs): a row not read yet shows empty until the next paint.
        blank_.clear();
        for (int c = 0; c < Cols(); ++c) blank_ << QString();
        return blank_;
    }
    if (cache_.size() >= kCacheRows) {
        cache_.clear();
        gone_.clear();
    }
    QStringList texts;
    texts.reserve(Cols());
    bool read = false;
    if (const std::shared_ptr<db::Recordset> rs = recordset_.lock()) {
        try {
            std::vector<QVariant> values;
            read = rs->ReadRow(dataRow, values) && static_cast<int>(values.size()) >= Cols();
            for (int c = 0; read && c < Cols(); ++c) texts << formatter_(values[c], fieldKinds_[c]);
        } catch (const std::exception&) {
            read = false;
        }
    }
    if (!read) {
        // A row deleted since the last refresh shows empty cells.
        texts.clear();
        for (int c = 0; c < Cols(); ++c) texts << QString();
        gone_.insert(dataRow);
    }
    return *cache_.insert(dataRow, texts);
}

bool BoundGridModel::RowIsGone(int row) const {
    if (row < FixedRows() || row >= Rows()) return false;
    RowTexts(row - 1);
    return gone_.contains(row - 1);
}

std::optional<QStringList> BoundGridModel::RowCells(int row, int firstCol, int lastCol, RowRead read) const {
    if (row < FixedRows()) return GridModel::RowCells(row, firstCol, lastCol, read);
    const int dataRow = row - 1;
    // Read again, the row is not taken from what the grid keeps of it: another program may have
    // deleted its record since it was shown, and a reader of the selection's cells leaves such a
    // row out whether or not the grid still keeps it (otherwise two readers of one selection would
    // disagree, by which came first). While a query of the connection is in the middle of a step
    // nothing can be read: then a row the grid keeps stands as it was shown.
    if (read == RowRead::Again && !MidStep()) {
        cache_.remove(dataRow);
        gone_.remove(dataRow);
    }
    bool readable = true;
    const QStringList texts = RowTexts(dataRow, &readable);  // kept whatever is read next
    if (!readable || gone_.contains(dataRow)) return std::nullopt;
    QStringList cells;
    cells.reserve(std::max(0, lastCol - firstCol + 1));
    for (int c = firstCol; c <= lastCol; ++c) {
        const auto over = overrides_.constFind(CellKey(row, c));
        cells << (over != overrides_.constEnd() ? *over : texts.value(c));
    }
    return cells;
}

QString BoundGridModel::TextMatrix(int row, int col) const {
    if (row == 0) {
        if (col < titles_.size() && !titles_[col].isNull()) return titles_[col];
        return fieldNames_.value(col);
    }
    const auto over = overrides_.constFind(CellKey(row, col));
    if (over != overrides_.constEnd()) return *over;
    return RowTexts(row - 1).value(col);
}

void BoundGridModel::SetTextMatrix(int row, int col, const QString& text) {
    if (row == 0) {
        while (titles_.size() <= col) titles_ << QString();
        titles_[col] = text;
    } else {
        overrides_.insert(CellKey(row, col), text);
    }
    NotifyCellChanged(row, col);
}

void BoundGridModel::SetColumnTitles(const QStringList& titles) {
    titles_ = titles;
    if (Cols() > 0) emit headerDataChanged(Qt::Horizontal, 0, Cols() - 1);
}

}  // namespace ui

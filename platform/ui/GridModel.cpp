/*
 * Maps the grid's coordinates to those of a Qt table view, leaving the cell texts to the subclass.
 * View row r is grid row r + FixedRows(), and grid row 0 serves as the header when there is a
 * title row. Display and alignment requests both end in TextMatrix, alignment only where it
 * depends on the text. Changes travel the other way through NotifyCellChanged, which turns a grid
 * row back into a header section or view row.
 */
#include "ui/GridModel.h"

#include <algorithm>

#include "vb/VbError.h"

namespace ui {

void gridErr::Raise(int number, const char* text) {
    throw vb::VbError(number, QString::fromLatin1(text));
}

// This default ignores the read mode and asks TextMatrix for each cell. An empty range (lastCol
// below firstCol) yields an empty list, which is distinct from the nullopt of a gone row.
std::optional<QStringList> GridModel::RowCells(int row, int firstCol, int lastCol, RowRead /*read*/) const {
    if (RowIsGone(row)) return std::nullopt;
    QStringList cells;
    cells.reserve(std::max(0, lastCol - firstCol + 1));
    for (int c = firstCol; c <= lastCol; ++c) cells << TextMatrix(row, c);
    return cells;
}

namespace {

bool LooksNumeric(const QString& text) {
    bool ok = false;
    text.trimmed().toDouble(&ok);
    return ok;
}

Qt::Alignment ToQtAlignment(int alignment, const QString& text) {
    switch (alignment) {
        case flexAlignLeftTop:
            return Qt::AlignLeft | Qt::AlignTop;
        case flexAlignLeftCenter:
            return Qt::AlignLeft | Qt::AlignVCenter;
        case flexAlignLeftBottom:
            return Qt::AlignLeft | Qt::AlignBottom;
        case flexAlignCenterTop:
            return Qt::AlignHCenter | Qt::AlignTop;
        case flexAlignCenterCenter:
            return Qt::AlignCenter;
        case flexAlignCenterBottom:
            return Qt::AlignHCenter | Qt::AlignBottom;
        case flexAlignRightTop:
            return Qt::AlignRight | Qt::AlignTop;
        case flexAlignRightCenter:
            return Qt::AlignRight | Qt::AlignVCenter;
        case flexAlignRightBottom:
            return Qt::AlignRight | Qt::AlignBottom;
        default:
            return (LooksNumeric(text) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    }
}

}  // namespace

int GridModel::ColAlignment(int col) const {
    return col >= 0 && col < static_cast<int>(alignments_.size()) ? alignments_[col] : flexAlignGeneral;
}

void GridModel::SetColAlignment(int col, int alignment) {
    if (col < 0) return;
    // Columns skipped over get the general alignment: setting column 3 first makes four entries, 0
    // to 2 general.
    if (col >= static_cast<int>(alignments_.size())) alignments_.resize(col + 1, flexAlignGeneral);
    alignments_[col] = alignment;
    if (rowCount() > 0 && col < columnCount()) emit dataChanged(index(0, col), index(rowCount() - 1, col));
}

int GridModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, hence 0 under a valid parent. The clamp covers a grid with no
    // rows but one fixed row, which would give -1.
    return parent.isValid() ? 0 : std::max(0, Rows() - FixedRows());
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Cols();
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) return TextMatrix(index.row() + FixedRows(), index.column());
    if (role == Qt::TextAlignmentRole) {
        const int alignment = ColAlignment(index.column());
        // The text is fetched only for the general alignment, sparing the backing a read
        // otherwise.
        const QString text =
            alignment == flexAlignGeneral ? TextMatrix(index.row() + FixedRows(), index.column()) : QString();
        return QVariant::fromValue(ToQtAlignment(alignment, text));
    }
    return {};
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || FixedRows() == 0 || section < 0 || section >= Cols()) return {};
    if (role == Qt::DisplayRole) return TextMatrix(0, section);
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void GridModel::NotifyCellChanged(int row, int col) {
    // With one fixed row, grid row 0 updates the header and grid row 3 updates view row 2; with
    // none, row 0 is already data.
    if (row < FixedRows()) {
        emit headerDataChanged(Qt::Horizontal, col, col);
    } else {
        const QModelIndex i = index(row - FixedRows(), col);
        emit dataChanged(i, i);
    }
}

}  // namespace ui

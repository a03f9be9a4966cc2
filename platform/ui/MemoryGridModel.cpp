/*
 * Keeps the grid's texts as one string list per row, with the title row, if there is one, stored
 * first in the same vector. Callers count rows with the title row included, while the signals to
 * views count from the first data row, so each change subtracts fixedRows_ before it announces a
 * range. Changes of shape stand between the matching begin and end calls, and every row keeps
 * exactly cols_ cells.
 */
#include "ui/MemoryGridModel.h"

namespace ui {
namespace {

QStringList EmptyRow(int cols) {
    QStringList row;
    row.reserve(cols);
    for (int c = 0; c < cols; ++c) row.append(QString());
    return row;
}

}  // namespace

MemoryGridModel::MemoryGridModel(QObject* parent) : GridModel(parent) {
    // Set here, not in the initialiser list: cols_ is declared after cells_ and would have no
    // value there yet. The two rows are a title row and an empty data row.
    cells_.assign(2, EmptyRow(cols_));
}

void MemoryGridModel::SetTextMatrix(int row, int col, const QString& text) {
    // An unchanged text sends no notification, so writing the same value again costs no repaint.
    if (cells_[row][col] == text) return;
    cells_[row][col] = text;
    NotifyCellChanged(row, col);
}

void MemoryGridModel::SetRows(int rows) {
    if (rows < fixedRows_) gridErr::Raise(gridErr::InvalidPropertyValue, "Invalid property value");
    const int current = Rows();
    if (rows == current) return;
    if (rows > current) {
        // With one title row, growing from 3 rows to 5 announces view rows 2 to 3.
        beginInsertRows(QModelIndex(), current - fixedRows_, rows - fixedRows_ - 1);
        cells_.resize(rows, EmptyRow(cols_));
        endInsertRows();
    } else {
        beginRemoveRows(QModelIndex(), rows - fixedRows_, current - fixedRows_ - 1);
        cells_.resize(rows);
        endRemoveRows();
    }
}

void MemoryGridModel::SetCols(int cols) {
    if (cols < 0) gridErr::Raise(gridErr::InvalidPropertyValue, "Invalid property value");
    if (cols == cols_) return;
    if (cols > cols_) {
        beginInsertColumns(QModelIndex(), cols_, cols - 1);
        for (QStringList& row : cells_) {
            while (row.size() < cols) row.append(QString());
        }
        cols_ = cols;
        endInsertColumns();
    } else {
        beginRemoveColumns(QModelIndex(), cols, cols_ - 1);
        for (QStringList& row : cells_) row.erase(row.begin() + cols, row.end());
        cols_ = cols;
        endRemoveColumns();
    }
    // The title row's texts are header data to the views, which the column signals do not refresh.
    // Without columns the range would end at -1, so nothing is sent.
    if (fixedRows_ > 0 && cols_ > 0) emit headerDataChanged(Qt::Horizontal, 0, cols_ - 1);
}

void MemoryGridModel::SetFixedRows(int fixedRows) {
    if (fixedRows < 0 || fixedRows > 1 || fixedRows > Rows()) {
        gridErr::Raise(gridErr::InvalidPropertyValue, "Invalid property value");
    }
    if (fixedRows == fixedRows_) return;
    // The texts stay where they are, but the first row changes its role and all view rows shift by
    // one, hence a reset.
    beginResetModel();
    fixedRows_ = fixedRows;
    endResetModel();
}

void MemoryGridModel::AddItem(const QString& item, int index) {
    const int rows = Rows();
    if (index == -1) index = rows;
    if (index < 0 || index > rows) gridErr::Raise(gridErr::InvalidRowValue, "Invalid Row value");
    QStringList row = EmptyRow(cols_);
    const QStringList parts = item.split(QLatin1Char('\t'));
    // With two columns "a\tb\tc" fills a and b; a text with fewer parts leaves the remaining cells
    // empty.
    for (int c = 0; c < cols_ && c < parts.size(); ++c) row[c] = parts[c];
    if (index < fixedRows_) {
        // A row put in front of the title row makes the old title row a data row.
        beginResetModel();
        cells_.insert(cells_.begin() + index, row);
        endResetModel();
        return;
    }
    beginInsertRows(QModelIndex(), index - fixedRows_, index - fixedRows_);
    cells_.insert(cells_.begin() + index, row);
    endInsertRows();
}

void MemoryGridModel::RemoveItem(int index) {
    const int rows = Rows();
    if (index < 0 || index >= rows) gridErr::Raise(gridErr::InvalidRowValue, "Invalid Row value");
    if (index < fixedRows_) gridErr::Raise(gridErr::InvalidRowValue, "Invalid Row value");
    // Counts data rows only: with a title row, 2 rows are already the minimum here, whereas
    // SetRows(1) may leave the title row alone.
    if (rows - fixedRows_ <= 1) {
        gridErr::Raise(gridErr::CannotRemoveLastNonFixedRow, "Cannot remove last non-fixed row");
    }
    beginRemoveRows(QModelIndex(), index - fixedRows_, index - fixedRows_);
    cells_.erase(cells_.begin() + index);
    endRemoveRows();
}

void MemoryGridModel::Clear() {
    for (QStringList& row : cells_) {
        for (QString& cell : row) cell.clear();
    }
    // Two signals are needed, since the title row lies outside the view rows that dataChanged can
    // name.
    if (rowCount() > 0 && cols_ > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, cols_ - 1));
    if (fixedRows_ > 0 && cols_ > 0) emit headerDataChanged(Qt::Horizontal, 0, cols_ - 1);
}

}  // namespace ui

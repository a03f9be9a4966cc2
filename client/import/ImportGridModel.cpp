/*
 * Hands every read and change to the one table it holds, wrapping row changes in the model's begin
 * and end calls so that attached views stay in step.
 */
#include "import/ImportGridModel.h"

#include "vb/VbError.h"

namespace client {

void ImportGridModel::SetTable(TextImportTable table) {
    beginResetModel();
    table_ = std::move(table);
    endResetModel();
}

void ImportGridModel::RemoveRows(int first, int last) {
    // A reversed or out-of-range span returns before beginRemoveRows, which must announce only
    // existing rows: with 5 rows, last is at most 4.
    if (first > last || first < 0 || last >= Rows()) return;
    beginRemoveRows(QModelIndex(), first, last);
    table_.RemoveRows(first, last);
    endRemoveRows();
}

QStringList ImportGridModel::RowCells(int row) const {
    QStringList cells;
    const int fields = table_.FieldCount(row);
    cells.reserve(fields);
    for (int c = 0; c < fields; ++c) cells.append(table_.Cell(row, c));
    return cells;
}

QString ImportGridModel::TextMatrix(int row, int col) const {
    return table_.CellStart(row, col, kImportCellShownChars);
}

void ImportGridModel::SetTextMatrix(int, int, const QString&) {
    throw vb::VbError(ui::gridErr::NotAllowedWhenBound, QStringLiteral("The cells of the import grid are the file's"));
}

}  // namespace client

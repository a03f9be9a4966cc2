#pragma once
// The backing of the import grid grdImport: the rows of a text file as TextImportTable holds
// them (the text once, with the offsets of its cells), shown without a title row.
//
//   auto* model = new ImportGridModel(grid);
//   grid->SetBacking(model);
//   model->SetTable(ReadTextImportFile(path, separator));
//
// The grid shows at most kImportCellShownChars characters of a cell, and its TextMatrix (which
// the tool tip shows) gives the same; CellText gives the whole cell, for storing and copying.
#include <QString>
#include <QStringList>

#include "import/TextImportFile.h"
#include "ui/GridModel.h"

namespace client {

inline constexpr int kImportCellShownChars = 4000;

class ImportGridModel : public ui::GridModel {
    Q_OBJECT
public:
    using ui::GridModel::GridModel;

    // Shows the table's rows (the grid is reset); an empty table leaves no rows and no columns.
    void SetTable(TextImportTable table);
    // Removes the rows first to last (both included); the columns stay.
    void RemoveRows(int first, int last);

    // The whole text of a cell.
    QString CellText(int row, int col) const { return table_.Cell(row, col); }
    // The whole texts of a row's fields (cells past its last field are left out).
    QStringList RowCells(int row) const;
    // The whole text of a cell in UTF-8, where the table holds it.
    QByteArrayView CellBytes(int row, int col) const { return table_.CellBytes(row, col); }

    int Rows() const override { return table_.Rows(); }
    int Cols() const override { return table_.Columns(); }
    int FixedRows() const override { return 0; }
    // The shown part of the cell.
    QString TextMatrix(int row, int col) const override;
    // The cells are the file's: writing one raises gridErr::NotAllowedWhenBound.
    void SetTextMatrix(int row, int col, const QString& text) override;

private:
    TextImportTable table_;
};

}  // namespace client

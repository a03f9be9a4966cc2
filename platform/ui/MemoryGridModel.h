#pragma once
// A grid backing that holds its texts itself: the grids the code fills row by row (recipients,
// phone book search, the import grid).
#include <QStringList>
#include <vector>

#include "ui/GridModel.h"

namespace ui {

class MemoryGridModel : public GridModel {
    Q_OBJECT
public:
    explicit MemoryGridModel(QObject* parent = nullptr);

    int Rows() const override { return static_cast<int>(cells_.size()); }
    int Cols() const override { return cols_; }
    int FixedRows() const override { return fixedRows_; }
    QString TextMatrix(int row, int col) const override { return cells_[row][col]; }
    void SetTextMatrix(int row, int col, const QString& text) override;

    // Rows below FixedRows() and negative columns raise InvalidPropertyValue. New cells are empty.
    void SetRows(int rows);
    void SetCols(int cols);
    // 0 or 1.
    void SetFixedRows(int fixedRows);
    // Inserts one row at index (at the end when index is -1); the text holds the cells from
    // column 0 on, separated by TAB (cells past the last column are dropped).
    void AddItem(const QString& item, int index = -1);
    // Removes one row; the last row that is not a title row cannot be removed.
    void RemoveItem(int index);
    // Empties every cell, the title row included; rows and columns stay.
    void Clear();

private:
    std::vector<QStringList> cells_;
    int cols_ = 2;
    int fixedRows_ = 1;
};

}  // namespace ui

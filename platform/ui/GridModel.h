#pragma once
// The data behind a FlexGrid, in the grid's own coordinates: rows 0 to Rows() - 1 and columns
// 0 to Cols() - 1, the first FixedRows() rows (0 or 1) being the title row. To the Qt view it
// shows the title row as the horizontal header and the other rows as data rows.
//
// Two backings exist: MemoryGridModel (a table of texts the code fills) and BoundGridModel (the
// rows of a data control's query, read as they are shown).
#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace ui {

// Errors the grid raises (vb::VbError), with the numbers of the original control.
namespace gridErr {
inline constexpr int InvalidPropertyValue = 380;
inline constexpr int InvalidRowValue = 30009;
inline constexpr int InvalidColValue = 30010;
inline constexpr int CannotRemoveLastNonFixedRow = 30015;
inline constexpr int NotAllowedWhenBound = 30017;
// Raises the error (vb::VbError) with the number and the control's own text.
[[noreturn]] void Raise(int number, const char* text);
}  // namespace gridErr

// Column alignments, numbered as the original's ColAlignment values.
enum FlexAlignment : int {
    flexAlignLeftTop = 0,
    flexAlignLeftCenter = 1,
    flexAlignLeftBottom = 2,
    flexAlignCenterTop = 3,
    flexAlignCenterCenter = 4,
    flexAlignCenterBottom = 5,
    flexAlignRightTop = 6,
    flexAlignRightCenter = 7,
    flexAlignRightBottom = 8,
    flexAlignGeneral = 9,  // texts left, numbers right, vertically centred
};

// How a reader takes a row's cells: as the backing keeps them, or read again from their source.
enum class RowRead { AsKept, Again };

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    virtual int Rows() const = 0;
    virtual int Cols() const = 0;
    virtual int FixedRows() const = 0;
    // Coordinates are checked by the grid before these are called.
    virtual QString TextMatrix(int row, int col) const = 0;
    virtual void SetTextMatrix(int row, int col, const QString& text) = 0;
    virtual bool IsBound() const { return false; }
    // True for a data row that shows no record: a backing over a query whose record was deleted
    // (by another program) since its rows were last loaded shows it as an empty line. Such a row
    // is no row of the user's selection. Backings of their own texts have none.
    virtual bool RowIsGone(int /*row*/) const { return false; }
    // The texts of a row's cells from firstCol to lastCol, read in one step with the check that
    // the row shows a record: none for a row that is gone (RowIsGone). A backing that keeps only
    // some rows may drop a row between a check and a later reading, and read it again then; a
    // reader of a row's cells takes them here, so that a row whose record went in between is
    // never read as empty texts.
    // With RowRead::Again a row the backing keeps is read again first, so that a row whose record
    // went since it was read is left out even while the backing still keeps it as it was shown.
    virtual std::optional<QStringList> RowCells(int row, int firstCol, int lastCol, RowRead read) const;

    int ColAlignment(int col) const;
    void SetColAlignment(int col, int alignment);

    // Data rows (the title row excluded) and columns for the view.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

protected:
    // Tells the view that a cell (grid coordinates) changed.
    void NotifyCellChanged(int row, int col);

private:
    std::vector<int> alignments_;
};

}  // namespace ui

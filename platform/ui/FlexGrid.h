#pragma once
// The grid of the client's windows, with the properties and events of the original's flex grid
// on a Qt table view.
//
// Coordinates: rows 0 to Rows() - 1, columns 0 to Cols() - 1. With FixedRows() 1, row 0 is the
// title row (shown as the header; its cells are the column titles); with 0 (the import grid)
// row 0 holds data. There are no fixed columns. Row()/Col() is the anchor of the selection and
// RowSel()/ColSel() its opposite corner; setting Row or Col collapses the selection onto the
// anchor. A selection may also be several blocks of whole-width rows (SelectRowBlocks, which code
// sets to put a selection back onto rows that now stand apart); Row and RowSel are then its two
// ends, SelectedRowBlocks() the rows it holds, and setting Row, Col, RowSel or ColSel, a change
// of the rows, or the user's own selecting makes it one block again. TopRow() is the first data
// row shown; it can be set to any row up to Rows() - 1 when the rows do not all fit. Sizes and
// positions (ColWidth, RowPos, ColPos, HeightTwips) are in twips, positions relative to the top
// left corner inside the grid's border.
//
// Invalid rows or columns raise vb::VbError (gridErr numbers). The grid does not scroll by the
// mouse wheel itself and does not select all or copy on its own keys: the windows' wheel hooks
// and key handlers do that. Right and middle clicks do not move the selection.
//
// Backings: a MemoryGridModel by default (the code fills it), or a BoundGridModel that shows a
// data control's query (SetBacking). Structural changes (SetRows, AddItem...) need the memory
// backing and raise gridErr::NotAllowedWhenBound otherwise.
#include <QPointer>
#include <QTableView>
#include <utility>
#include <vector>

#include "ui/GridModel.h"
#include "ui/MemoryGridModel.h"

namespace ui {

// A key pressed in the grid; a handler that sets handled keeps the grid from acting on it.
struct GridKeyEvent {
    int key = 0;  // Qt::Key
    Qt::KeyboardModifiers modifiers;
    bool handled = false;
};

class FlexGrid : public QTableView {
    Q_OBJECT
public:
    explicit FlexGrid(QWidget* parent = nullptr);
    ~FlexGrid() override;

    // The backing in use, and the memory backing (null while another backing is set).
    GridModel& Backing() const { return *backing_; }
    MemoryGridModel* Memory() const;
    // Uses the model (the grid takes it over as its child); null goes back to a memory backing.
    void SetBacking(GridModel* model);

    int Rows() const { return backing_->Rows(); }
    void SetRows(int rows);
    int Cols() const { return backing_->Cols(); }
    void SetCols(int cols);
    int FixedRows() const { return backing_->FixedRows(); }
    void SetFixedRows(int fixedRows);

    QString TextMatrix(int row, int col) const;
    void SetTextMatrix(int row, int col, const QString& text);
    // True for a data row that shows no record (GridModel::RowIsGone): an empty line where the
    // backing's query lost a record since its last refresh.
    bool RowIsGone(int row) const;
    // The texts of the row's cells from firstCol to lastCol (in either order), read in one step
    // with the check that the row shows a record (GridModel::RowCells): none for a row that is
    // gone. Every reader of a row's cells in a selection reads them here.
    std::optional<QStringList> RowCells(int row, int firstCol, int lastCol, RowRead read = RowRead::AsKept) const;

    int Row() const { return row_; }
    void SetRow(int row);
    int Col() const { return col_; }
    void SetCol(int col);
    int RowSel() const { return rowSel_; }
    void SetRowSel(int row);
    int ColSel() const { return colSel_; }
    void SetColSel(int col);
    int TopRow() const;
    void SetTopRow(int row);

    // Rows first to last (inclusive) of each block of the selection, from the upper block to the
    // lower one: the one block from the smaller to the larger of Row and RowSel unless
    // SelectRowBlocks set several.
    using RowBlock = std::pair<int, int>;
    std::vector<RowBlock> SelectedRowBlocks() const;
    // Selects the rows of the blocks (any order; overlapping or touching blocks merge) over the
    // columns from col to colSel. The anchor (Row) is the first row of the upper block, or with
    // anchorAtLower the last row of the lower one, and RowSel the opposite end. Rows or columns
    // outside the grid raise vb::VbError and leave the selection as it was; no blocks select
    // nothing new.
    void SelectRowBlocks(std::vector<RowBlock> blocks, bool anchorAtLower, int col, int colSel);

    double RowPos(int row) const;
    double ColPos(int col) const;
    double RowHeightTwips(int row) const;
    // 0 for a hidden column. Setting 0 hides the column, a negative width gives the default width.
    double ColWidth(int col) const;
    void SetColWidth(int col, double twips);
    // Sets the width and leaves ShareWidth as it was (a width given for the moment).
    void SetColWidthKeepingShare(int col, double twips);
    // The width the program last set for the column, or the one the user dragged it to, before a
    // title widened it (the grid's share of its width); ColWidth() when neither was given.
    double ShareWidth(int col) const;
    int ColAlignment(int col) const;
    void SetColAlignment(int col, int alignment);
    double HeightTwips() const;
    double WidthTwips() const;

    void AddItem(const QString& item, int index = -1);
    void RemoveItem(int index);
    void Clear();

    // Columns as wide as their titles at least: a width set for a shown column, a title that
    // changes (the windows' language) and the grid's font widen the column to its title in the
    // grid's font. Widths the user gives by dragging stay as they are. Off by default.
    void SetTitlesFit(bool fit);
    bool TitlesFit() const { return titlesFit_; }
    // The width (twips) the column's title needs to show whole in the header; 0 without titles.
    double TitleWidth(int col) const;

    QString ToolTipText() const { return toolTipText_; }
    void SetToolTipText(const QString& text);
    // The tool tip of a column's title: its full text when the column is too narrow to show it
    // whole, else empty.
    QString HeaderToolTip(int col) const;
    // The tool tip of a data cell: its full text when the column is too narrow to show it whole
    // (or the text has more lines than the row), else empty. A grid without a tool tip of its own
    // shows it for the cell under the mouse.
    QString CellToolTip(int row, int col) const;
    // The width (twips) a data cell needs to show the text whole.
    double CellTextWidth(const QString& text) const;
    // A column whose cells should show whole (phone numbers): CellsFitWidth is the width (twips)
    // its widest cell needs, among all rows of a memory backing or the rows a bound backing shows;
    // 0 for a column not set. The grid does not widen the column itself: the window that shares
    // out the widths gives it at least this when CellsFitChanged tells it to.
    void SetCellsFit(int col, bool fit);
    bool CellsFit(int col) const;
    double CellsFitWidth(int col) const;

signals:
    void KeyDown(ui::GridKeyEvent& key);
    // The character of a key press (Ctrl+letter gives 1 to 26); a handler may set it to 0 to
    // swallow it.
    void KeyPress(int& keyAscii);
    void KeyUp(int key, Qt::KeyboardModifiers modifiers);
    // Positions in twips, grid coordinates.
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, double x, double y);
    void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, double x, double y);
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, double x, double y);
    void Click();
    void DblClick();
    // Row or Col changed (by the user or by code).
    void RowColChange();
    void EnterCell();
    // The selection changed.
    void SelChange();
    // TopRow or the horizontal position changed.
    void Scroll();
    // A column set to fit its cells needs more than its width (told at once: a cell added or
    // changed, rows scrolled or laid out into view), or may need less (rows removed, the rows or
    // the font changed; told once the events of the moment are done, so that many removals tell
    // it once).
    void CellsFitChanged();

protected:
    void updateGeometries() override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyRowHeight();
    void ConnectBacking();
    void BeginModelChange(bool reset);
    void EndModelChange(bool reset);
    void OnViewSelectionChanged();
    void PushSelectionToView();
    void SetState(int row, int col, int rowSel, int colSel, std::vector<RowBlock> blocks = {});
    void CheckRow(int row) const;
    void CheckCol(int col) const;
    MemoryGridModel& RequireMemory() const;
    QPointF ToGridTwips(const QWidget* source, QPointF pos) const;
    int ViewportTop() const;
    int CellTextPixels(const QString& text) const;
    int TitlePixels(int col) const;
    void FitTitles();
    int WidestCellPixels(int col, int firstRow, int lastRow) const;
    // Every fitted column measured again when next asked (rows gone, a reset, another font).
    void ForgetWidestCells();
    int CellsFitPixels(int col) const;
    void CellsChanged(int firstRow, int lastRow, int firstCol, int lastCol, bool inserted);
    void CheckCellsFit();
    void QueueCellsFitCheck(bool announce);

    GridModel* backing_ = nullptr;
    QPointer<MemoryGridModel> memory_;
    int row_ = 0, col_ = 0, rowSel_ = 0, colSel_ = 0;
    std::vector<RowBlock> rowBlocks_;  // two or more while SelectRowBlocks set them, else empty
    int pendingTopRow_ = -1;           // data row index, while the grid is not laid out yet
    int pushing_ = 0;
    int modelChanging_ = 0;
    bool leftPressed_ = false;
    bool titlesFit_ = false;
    std::vector<double> savedWidths_;
    std::vector<double> shareWidths_;  // per column, negative where none was given
    // Per column: -2 not fitted; else the widest cell of a memory backing in pixels, -1 while it
    // must be measured again (rows removed, a reset, another font).
    mutable std::vector<int> cellsFit_;
    bool fitCheckQueued_ = false;
    bool fitAnnounceQueued_ = false;
    int settingWidths_ = 0;  // the grid itself sets widths: no drag to remember
    QString toolTipText_;
};

}  // namespace ui

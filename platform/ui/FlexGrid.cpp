/*
 * A table view that is addressed by grid rows, in which the title rows count, and measured in
 * twips. The cell texts live in a backing model, either the grid's own memory model or a bound
 * one. The anchor cell, the opposite corner and any separate row blocks are kept here as the
 * grid's own state: user selections arrive through OnViewSelectionChanged, program ones go out
 * through PushSelectionToView, and two counters keep one from setting off the other. Model changes
 * are bracketed by BeginModelChange and EndModelChange, which save and repair widths and
 * selection. For cells too wide for their column the grid signals CellsFitChanged and leaves the
 * widening to its listener, while titles are fitted here.
 */
#include "ui/FlexGrid.h"

#include <QCursor>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/Twips.h"

namespace ui {

FlexGrid::FlexGrid(QWidget* parent) : QTableView(parent) {
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Scrolling by item makes the scroll bar's value the number of the top data row; TopRow and
    // SetTopRow rely on that.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Tracking reports moves with no button held, so MouseMove is emitted for plain hovering too.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setMouseTracking(true);
    horizontalHeader()->installEventFilter(this);
    // A width the user drags a column to is the column's share from then on.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col, int, int pixels) {
        // Widths set by the program run with settingWidths_ raised, so that they are not taken for
        // a drag by the user. A share of -1 means that none is recorded.
        if (settingWidths_ > 0 || col < 0) return;
        if (static_cast<size_t>(col) >= shareWidths_.size()) shareWidths_.resize(col + 1, -1.0);
        shareWidths_[col] = PixelsToTwipsX(pixels);
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { emit Scroll(); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { emit Scroll(); });
    // A bound backing's fitted columns are measured over the rows shown: a scroll shows others.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!Memory()) CheckCellsFit();
    });
    ApplyRowHeight();
    // Gives the grid its memory model, so backing_ is set from here on; updateGeometries, which
    // may run earlier, tests for null.
    SetBacking(nullptr);
}

// Rows take the font's height plus 6 pixels: a font 14 pixels high gives rows of 20.
void FlexGrid::ApplyRowHeight() {
    // As in the original grid, the title row is as high as the other rows.
    const int height = fontMetrics().height() + 6;
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setDefaultSectionSize(height);
    horizontalHeader()->setFixedHeight(height);
}

void FlexGrid::changeEvent(QEvent* event) {
    // The base class takes the new font first; the row height, title widths and cell widths are
    // then measured with it.
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        ApplyRowHeight();
        FitTitles();
        ForgetWidestCells();
        QueueCellsFitCheck(true);
    }
}

FlexGrid::~FlexGrid() = default;

// Null while another model backs the grid, even though the memory model may still exist behind it.
// Callers use this as the test for a bound grid.
MemoryGridModel* FlexGrid::Memory() const {
    return backing_ == memory_.data() ? memory_.data() : nullptr;
}

// The grid becomes the model's parent and so its owner. A replaced bound model is deleted later,
// but the memory model is kept, so SetBacking(nullptr) brings it back with its contents. The
// selection goes to the first data row without RowColChange or SelChange.
void FlexGrid::SetBacking(GridModel* model) {
    if (!model) {
        if (!memory_) memory_ = new MemoryGridModel(this);
        model = memory_;
    } else if (model->parent() != this) {
        model->setParent(this);
    }
    if (model == backing_) return;
    GridModel* previous = backing_;
    if (previous) disconnect(previous, nullptr, this, nullptr);
    ++modelChanging_;
    backing_ = model;
    setModel(model);
    --modelChanging_;
    // This has to follow setModel, which installs a new selection model. It also places the grid's
    // slots after the view's own, so they find the view and header already up to date.
    ConnectBacking();
    horizontalHeader()->setVisible(FixedRows() > 0);
    rowBlocks_.clear();
    row_ = col_ = rowSel_ = colSel_ = 0;
    if (Rows() > FixedRows()) row_ = rowSel_ = FixedRows();
    PushSelectionToView();
    if (previous && previous != memory_.data()) previous->deleteLater();
}

void FlexGrid::ConnectBacking() {
    GridModel* m = backing_;
    connect(m, &QAbstractItemModel::modelAboutToBeReset, this, [this] { BeginModelChange(true); });
    connect(m, &QAbstractItemModel::modelReset, this, [this] { EndModelChange(true); });
    connect(m, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { BeginModelChange(false); });
    connect(m, &QAbstractItemModel::rowsInserted, this, [this] { EndModelChange(false); });
    connect(m, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { BeginModelChange(false); });
    connect(m, &QAbstractItemModel::rowsRemoved, this, [this] { EndModelChange(false); });
    connect(m, &QAbstractItemModel::columnsAboutToBeInserted, this, [this] { BeginModelChange(false); });
    connect(m, &QAbstractItemModel::columnsInserted, this, [this] { EndModelChange(false); });
    connect(m, &QAbstractItemModel::columnsAboutToBeRemoved, this, [this] { BeginModelChange(false); });
    connect(m, &QAbstractItemModel::columnsRemoved, this, [this] { EndModelChange(false); });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { OnViewSelectionChanged(); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { OnViewSelectionChanged(); });
    // A title in another language may need more room (the header has taken the change first).
    connect(m, &QAbstractItemModel::headerDataChanged, this, [this] { FitTitles(); });
    // The widest cells of the fitted columns: added and changed cells are measured as they come;
    // after a reset or a removal every row is measured again when asked.
    const auto remeasure = [this] {
        ForgetWidestCells();
        QueueCellsFitCheck(true);
    };
    connect(m, &QAbstractItemModel::modelReset, this, remeasure);
    connect(m, &QAbstractItemModel::rowsRemoved, this, remeasure);
    // Model rows leave out the title rows: with one fixed row, model row 0 is grid row 1.
    connect(m, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        CellsChanged(first + FixedRows(), last + FixedRows(), 0, Cols() - 1, true);
    });
    connect(m, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        CellsChanged(from.row() + FixedRows(), to.row() + FixedRows(), from.column(), to.column(), false);
    });
    remeasure();
}

// Joins the requests made before the event loop runs again into one check: removing 500 rows one
// by one gives one signal. If any of them asked to announce, CellsFitChanged is emitted whatever
// the widths, so a listener can also narrow columns; otherwise it is emitted only when a column is
// too narrow.
void FlexGrid::QueueCellsFitCheck(bool announce) {
    if (std::none_of(cellsFit_.begin(), cellsFit_.end(), [](int widest) { return widest != -2; })) return;
    fitAnnounceQueued_ = fitAnnounceQueued_ || announce;
    if (fitCheckQueued_) return;
    fitCheckQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            const bool announce = fitAnnounceQueued_;
            // Cleared before the signal, so that a listener which changes cells can queue the next
            // check.
            fitCheckQueued_ = fitAnnounceQueued_ = false;
            if (announce) {
                emit CellsFitChanged();
            } else {
                CheckCellsFit();
            }
        },
        Qt::QueuedConnection);
}

// An entry of cellsFit_ is -2 for a column that is not fitted, -1 for a fitted one still to be
// measured, and otherwise the widest cell in pixels. Columns beyond the end of the vector count as
// not fitted.
void FlexGrid::SetCellsFit(int col, bool fit) {
    CheckCol(col);
    if (static_cast<size_t>(col) >= cellsFit_.size()) cellsFit_.resize(col + 1, -2);
    cellsFit_[col] = fit ? -1 : -2;
    CheckCellsFit();
}

// Turns measured widths back to -1 and leaves the -2 of the columns that are not fitted.
void FlexGrid::ForgetWidestCells() {
    for (int& widest : cellsFit_) widest = widest == -2 ? -2 : -1;
}

bool FlexGrid::CellsFit(int col) const {
    return static_cast<size_t>(col) < cellsFit_.size() && cellsFit_[col] != -2;
}

// Takes grid rows and cuts the range to the data rows that exist. Empty cells count as 0, without
// the margins that CellTextPixels would add. On a bound backing, asking for a text may read the
// row from the database, so the range should stay short.
int FlexGrid::WidestCellPixels(int col, int firstRow, int lastRow) const {
    int widest = 0;
    for (int r = std::max(firstRow, FixedRows()); r <= lastRow && r < Rows(); ++r) {
        const QString text = backing_->TextMatrix(r, col);
        if (!text.isEmpty()) widest = std::max(widest, CellTextPixels(text));
    }
    return widest;
}

double FlexGrid::CellsFitWidth(int col) const {
    CheckCol(col);
    return PixelsToTwipsX(CellsFitPixels(col));
}

// A bound backing is measured anew at each call and over the visible rows only, since a full pass
// would read the whole query. With top row 5, a viewport of 200 pixels and rows of 20, rows 5 to
// 15 are measured, the last one perhaps partly visible. A memory backing is measured in full once,
// and the result is kept until ForgetWidestCells.
int FlexGrid::CellsFitPixels(int col) const {
    if (static_cast<size_t>(col) >= cellsFit_.size() || cellsFit_[col] == -2) return 0;
    if (!Memory()) {
        // The rows shown: from the top row to the last one the viewport reaches.
        const int top = TopRow();
        return WidestCellPixels(col, top,
                                top + viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()));
    }
    if (cellsFit_[col] < 0) cellsFit_[col] = WidestCellPixels(col, FixedRows(), Rows() - 1);
    return cellsFit_[col];
}

void FlexGrid::CellsChanged(int firstRow, int lastRow, int firstCol, int lastCol, bool inserted) {
    if (!Memory()) {
        CheckCellsFit();
        return;
    }
    if (!inserted && (lastRow > firstRow || lastCol > firstCol)) {
        // Many cells at once (emptied, refilled): the widest may have gone, so all are measured.
        // One cell is measured alone: made narrower, it leaves the widest as it was until rows go
        // or many cells change.
        ForgetWidestCells();
        // The check signals at once if a column is now too narrow; the queued announcement covers
        // the case that the cells have become narrower.
        CheckCellsFit();
        QueueCellsFitCheck(true);
        return;
    }
    bool grew = false;
    for (int c = std::max(0, firstCol); c <= lastCol && static_cast<size_t>(c) < cellsFit_.size(); ++c) {
        if (cellsFit_[c] < 0) continue;  // not fitted, or measured again when asked
        const int widest = WidestCellPixels(c, firstRow, lastRow);
        // With a kept width of 80, a new cell of 95 raises it to 95. A column 90 wide then needs
        // the signal, one 100 wide does not.
        if (widest > cellsFit_[c]) {
            cellsFit_[c] = widest;
            grew = grew || (!isColumnHidden(c) && widest > columnWidth(c));
        }
    }
    if (grew) emit CellsFitChanged();
}

// One signal stands for any number of narrow columns, so the loop stops at the first. Hidden
// columns are passed over, as they show no text.
void FlexGrid::CheckCellsFit() {
    for (int c = 0; static_cast<size_t>(c) < cellsFit_.size() && c < Cols(); ++c) {
        if (cellsFit_[c] == -2 || isColumnHidden(c)) continue;
        if (CellsFitPixels(c) > columnWidth(c)) {
            emit CellsFitChanged();
            return;
        }
    }
}

// Raises the counter that EndModelChange lowers, so the two must stay paired. While it is raised,
// the view's own selection changes are not taken into the grid's state.
void FlexGrid::BeginModelChange(bool reset) {
    ++modelChanging_;
    if (reset) {
        // A refresh of the data keeps the column widths when the columns stay the same.
        savedWidths_.clear();
        // The signal comes before the backing changes, so Cols() and the widths are still the old
        // ones. A hidden column is saved as 0, which hides it again on restoring.
        for (int c = 0; c < Cols(); ++c) savedWidths_.push_back(ColWidth(c));
    }
}

// After a reset the grid starts again at its first data row and top position; after other changes
// the old selection is kept as far as rows and columns allow. Neither way emits RowColChange or
// SelChange.
void FlexGrid::EndModelChange(bool reset) {
    if (reset) {
        // Only the number of columns is compared. The widths go back without touching the shares,
        // so a column that was widened for its title does not take that width as its share.
        if (static_cast<int>(savedWidths_.size()) == Cols()) {
            for (int c = 0; c < Cols(); ++c) SetColWidthKeepingShare(c, savedWidths_[c]);
        }
        savedWidths_.clear();
        rowBlocks_.clear();
        row_ = col_ = rowSel_ = colSel_ = 0;
        if (Rows() > FixedRows()) row_ = rowSel_ = FixedRows();
        verticalScrollBar()->setValue(0);
        pendingTopRow_ = -1;
        // Without a title row the grid shows no header.
        horizontalHeader()->setVisible(FixedRows() > 0);
        FitTitles();
        updateGeometries();
    } else {
        const int lastRow = std::max(0, Rows() - 1);
        const int lastCol = std::max(0, Cols() - 1);
        if (!rowBlocks_.empty()) {
            // The rows moved under the blocks: what stays selected is the anchor's own block,
            // never the rows between the blocks.
            const RowBlock anchorBlock = row_ == rowBlocks_.front().first ? rowBlocks_.front() : rowBlocks_.back();
            // The anchor is the first row of the first block or the last row of the last. With
            // blocks 2 to 4 and 8 to 9 and the anchor at 9, the corner becomes 8; with the anchor
            // at 2, it becomes 4.
            rowSel_ = row_ == anchorBlock.first ? anchorBlock.second : anchorBlock.first;
            rowBlocks_.clear();
        }
        // If 10 rows shrink to 8, a selection at row 9 moves to row 7. An empty grid ends at 0,
        // since lastRow and lastCol are never negative.
        row_ = std::clamp(row_, 0, lastRow);
        rowSel_ = std::clamp(rowSel_, 0, lastRow);
        col_ = std::clamp(col_, 0, lastCol);
        colSel_ = std::clamp(colSel_, 0, lastCol);
    }
    --modelChanging_;
    if (modelChanging_ == 0) PushSelectionToView();
}

// Reads a selection made in the view back into the grid's state. The view's current cell is the
// moving corner, and the anchor is the opposite corner of the range: with one title row, a drag
// from view row 2 to 5 gives row 3 and row selection 6, and a drag back up from 5 to 2 gives 6 and
// 3. With several ranges, or a current cell outside the range, the current cell is both.
void FlexGrid::OnViewSelectionChanged() {
    if (pushing_ || modelChanging_) return;
    const QModelIndex current = selectionModel()->currentIndex();
    if (!current.isValid()) return;
    const int f = FixedRows();
    const QItemSelection selection = selectionModel()->selection();
    int anchorRow = current.row(), anchorCol = current.column();
    if (selection.size() == 1 && selection.front().contains(current)) {
        const QItemSelectionRange& r = selection.front();
        anchorRow = current.row() == r.top() ? r.bottom() : r.top();
        anchorCol = current.column() == r.left() ? r.right() : r.left();
    }
    SetState(anchorRow + f, anchorCol, current.row() + f, current.column());
}

// Stores the whole state before the first signal, so handlers read the new values, and emits
// nothing when the state is the same. That matters because one click can arrive here through both
// selectionChanged and currentChanged. The view is not touched: callers that start from the
// program follow with PushSelectionToView.
void FlexGrid::SetState(int row, int col, int rowSel, int colSel, std::vector<RowBlock> blocks) {
    const bool cellChanged = row != row_ || col != col_;
    const bool selChanged = cellChanged || rowSel != rowSel_ || colSel != colSel_ || blocks != rowBlocks_;
    rowBlocks_ = std::move(blocks);
    row_ = row;
    col_ = col;
    rowSel_ = rowSel;
    colSel_ = colSel;
    if (cellChanged) {
        emit RowColChange();
        emit EnterCell();
    }
    if (selChanged) emit SelChange();
}

// Shows the grid's state in the view. It reads the members, so if a handler of SetState moved the
// selection again, the latest one is shown. The counter keeps the view's signals from coming back
// as user selections, and auto scroll is off so that the top row stays where it is.
void FlexGrid::PushSelectionToView() {
    QItemSelectionModel* sm = selectionModel();
    if (!sm) return;
    ++pushing_;
    const bool autoScrollWas = hasAutoScroll();
    setAutoScroll(false);
    const int f = FixedRows();
    const int dataRows = Rows() - f;
    if (dataRows <= 0 || Cols() <= 0 || (row_ < f && rowSel_ < f)) {
        sm->clear();
    } else {
        // A corner in the title row has no model index; the view shows it at the first data row
        // while the grid's state keeps the title row.
        const QModelIndex anchor = backing_->index(std::max(row_ - f, 0), col_);
        const QModelIndex corner = backing_->index(std::max(rowSel_ - f, 0), colSel_);
        QAbstractItemView::setCurrentIndex(anchor);
        // The current cell ends on the moving corner, where OnViewSelectionChanged expects it;
        // NoUpdate leaves the selecting to the calls below.
        sm->setCurrentIndex(corner, QItemSelectionModel::NoUpdate);
        if (rowBlocks_.empty()) {
            sm->select(QItemSelection(anchor, corner), QItemSelectionModel::ClearAndSelect);
        } else {
            const int left = std::min(col_, colSel_);
            const int right = std::max(col_, colSel_);
            QItemSelection blocks;
            for (const RowBlock& b : rowBlocks_)
                blocks.select(backing_->index(b.first - f, left), backing_->index(b.second - f, right));
            sm->select(blocks, QItemSelectionModel::ClearAndSelect);
        }
    }
    setAutoScroll(autoScrollWas);
    --pushing_;
}

void FlexGrid::CheckRow(int row) const {
    if (row < 0 || row >= Rows()) gridErr::Raise(gridErr::InvalidRowValue, "Invalid Row value");
}

void FlexGrid::CheckCol(int col) const {
    if (col < 0 || col >= Cols()) gridErr::Raise(gridErr::InvalidColValue, "Invalid Col value");
}

// For operations that only the memory model has. The dereference below relies on Raise not
// returning.
MemoryGridModel& FlexGrid::RequireMemory() const {
    MemoryGridModel* m = Memory();
    if (!m) gridErr::Raise(gridErr::NotAllowedWhenBound, "Not allowed while the grid is bound to data");
    return *m;
}

void FlexGrid::SetRows(int rows) {
    RequireMemory().SetRows(rows);
}
void FlexGrid::SetCols(int cols) {
    RequireMemory().SetCols(cols);
}

void FlexGrid::SetFixedRows(int fixedRows) {
    // Tested before RequireMemory, so a bound grid accepts the number of fixed rows it already has
    // instead of raising an error.
    if (fixedRows == FixedRows()) return;
    RequireMemory().SetFixedRows(fixedRows);
}

QString FlexGrid::TextMatrix(int row, int col) const {
    CheckRow(row);
    CheckCol(col);
    return backing_->TextMatrix(row, col);
}

bool FlexGrid::RowIsGone(int row) const {
    CheckRow(row);
    return backing_->RowIsGone(row);
}

std::optional<QStringList> FlexGrid::RowCells(int row, int firstCol, int lastCol, RowRead read) const {
    CheckRow(row);
    CheckCol(firstCol);
    CheckCol(lastCol);
    // The columns may come in either order, as the anchor and corner of a selection do.
    return backing_->RowCells(row, std::min(firstCol, lastCol), std::max(firstCol, lastCol), read);
}

void FlexGrid::SetTextMatrix(int row, int col, const QString& text) {
    CheckRow(row);
    CheckCol(col);
    backing_->SetTextMatrix(row, col, text);
}

// Moves the anchor and pulls the corner along, so the selection shrinks to one cell; SetRowSel and
// SetColSel move the corner alone. To select a range, the anchor must therefore be set first.
void FlexGrid::SetRow(int row) {
    CheckRow(row);
    SetState(row, col_, row, col_);
    PushSelectionToView();
}

void FlexGrid::SetCol(int col) {
    CheckCol(col);
    SetState(row_, col, row_, col);
    PushSelectionToView();
}

void FlexGrid::SetRowSel(int row) {
    CheckRow(row);
    SetState(row_, col_, row, colSel_);
    PushSelectionToView();
}

void FlexGrid::SetColSel(int col) {
    CheckCol(col);
    SetState(row_, col_, rowSel_, col);
    PushSelectionToView();
}

// The pairs run from the lower row number to the higher: row 7 with row selection 3 gives 3 to 7.
std::vector<FlexGrid::RowBlock> FlexGrid::SelectedRowBlocks() const {
    if (!rowBlocks_.empty()) return rowBlocks_;
    return {{std::min(row_, rowSel_), std::max(row_, rowSel_)}};
}

// Selects several blocks of rows over one range of columns. Rows and columns are checked before
// anything changes, and an empty list leaves the selection as it is. The anchor goes to the outer
// end of the first or the last block, which EndModelChange relies on to find the anchor's block
// again.
void FlexGrid::SelectRowBlocks(std::vector<RowBlock> blocks, bool anchorAtLower, int col, int colSel) {
    for (RowBlock& b : blocks) {
        CheckRow(b.first);
        CheckRow(b.second);
        if (b.first > b.second) std::swap(b.first, b.second);
    }
    CheckCol(col);
    CheckCol(colSel);
    if (blocks.empty()) return;
    std::sort(blocks.begin(), blocks.end());
    std::vector<RowBlock> merged;
    for (const RowBlock& b : blocks) {
        // Blocks that overlap or touch are joined: 2 to 3, 4 to 6 and 9 to 9 become 2 to 6 and 9
        // to 9.
        if (!merged.empty() && b.first <= merged.back().second + 1) {
            merged.back().second = std::max(merged.back().second, b.second);
        } else {
            merged.push_back(b);
        }
    }
    const int upper = merged.front().first;
    const int lower = merged.back().second;
    // A single block is kept as a plain selection; rowBlocks_ is filled only when there are gaps.
    if (merged.size() == 1) merged.clear();
    if (anchorAtLower) {
        SetState(lower, col, upper, colSel, std::move(merged));
    } else {
        SetState(upper, col, lower, colSel, std::move(merged));
    }
    PushSelectionToView();
}

// While a requested top row waits for the layout, it is reported as if already set, so a caller
// reads back what it asked for. Without data rows the result is the last row there is, or 0.
int FlexGrid::TopRow() const {
    const int f = FixedRows();
    if (Rows() <= f) return std::max(0, std::min(f, Rows() - 1));
    if (pendingTopRow_ >= 0) return f + pendingTopRow_;
    return f + verticalScrollBar()->value();
}

void FlexGrid::SetTopRow(int row) {
    CheckRow(row);
    const int f = FixedRows();
    const int target = std::max(row, f) - f;
    // The bar's range may date from before the latest rows were added, and setValue would cut the
    // target to it.
    if (verticalScrollBar()->maximum() < target) updateGeometries();
    verticalScrollBar()->setValue(target);
    // A grid that is not laid out yet takes the top row when it is.
    pendingTopRow_ = verticalScrollBar()->value() != target && !isVisible() ? target : -1;
}

void FlexGrid::updateGeometries() {
    QTableView::updateGeometries();
    if (!backing_) return;
    // As in the original grid, the top row can go down to the last row once the rows do not all
    // fit (the space below the last row stays empty).
    QScrollBar* bar = verticalScrollBar();
    const int dataRows = Rows() - FixedRows();
    // With 100 data rows of which 10 fit, the view's maximum of 90 is raised to 99. A maximum of 0
    // means that the rows all fit, and then nothing scrolls.
    if (bar->maximum() > 0 && dataRows > 0 && bar->maximum() < dataRows - 1) bar->setRange(0, dataRows - 1);
    if (pendingTopRow_ >= 0 && isVisible()) {
        const int pending = pendingTopRow_;
        // Cleared before the bar moves, because the Scroll handlers may ask TopRow, which would
        // still answer with the waiting row.
        pendingTopRow_ = -1;
        bar->setValue(pending);
    }
    // A bound backing's fitted columns are measured over the rows shown, which a new size or
    // layout changes: checked once the layout has settled.
    if (!Memory()) QueueCellsFitCheck(false);
}

int FlexGrid::ViewportTop() const {
    return viewport()->geometry().top() - contentsRect().top();
}

// The position counts from the inside of the frame, as mouse positions from ToGridTwips do, so the
// two can be compared. A row scrolled off above the viewport can give a negative value.
double FlexGrid::RowPos(int row) const {
    CheckRow(row);
    const int f = FixedRows();
    if (row < f) return 0.0;
    return PixelsToTwipsY(ViewportTop() + rowViewportPosition(row - f));
}

double FlexGrid::ColPos(int col) const {
    CheckCol(col);
    int x = 0;
    // Hidden columns take no room: with widths of 100, hidden and 50, column 2 starts at 100
    // before scrolling is taken off.
    for (int c = 0; c < col; ++c) x += isColumnHidden(c) ? 0 : columnWidth(c);
    return PixelsToTwipsX(x - horizontalOffset() + viewport()->geometry().left() - contentsRect().left());
}

double FlexGrid::RowHeightTwips(int row) const {
    CheckRow(row);
    const int f = FixedRows();
    // The header also counts as not visible while the window is not shown; the room it takes above
    // the viewport then stands in for its height.
    if (row < f) return PixelsToTwipsY(horizontalHeader()->isVisible() ? horizontalHeader()->height() : ViewportTop());
    return PixelsToTwipsY(rowHeight(row - f));
}

double FlexGrid::ColWidth(int col) const {
    CheckCol(col);
    if (isColumnHidden(col)) return 0.0;
    return PixelsToTwipsX(columnWidth(col));
}

// Zero hides the column, a negative width gives the default size, and a positive one gives at
// least one pixel, so that a tiny width does not vanish. The share records the width asked for,
// not the one reached: at 15 twips a pixel, 300 twips are 20 pixels, and a title that needs 48
// widens the column to 48 while the share stays 300.
void FlexGrid::SetColWidth(int col, double twips) {
    CheckCol(col);
    ++settingWidths_;
    if (static_cast<size_t>(col) >= shareWidths_.size()) shareWidths_.resize(col + 1, -1.0);
    shareWidths_[col] = twips < 0 ? -1.0 : twips;
    if (twips == 0.0) {
        setColumnHidden(col, true);
        --settingWidths_;
        return;
    }
    setColumnHidden(col, false);
    int pixels = twips < 0 ? horizontalHeader()->defaultSectionSize() : std::max(1, TwipsToPixelsX(twips));
    if (titlesFit_) pixels = std::max(pixels, TitlePixels(col));
    setColumnWidth(col, pixels);
    --settingWidths_;
}

// The share is read first because SetColWidth overwrites it; that call also makes the vector long
// enough for the write afterwards.
void FlexGrid::SetColWidthKeepingShare(int col, double twips) {
    CheckCol(col);
    const double share = static_cast<size_t>(col) < shareWidths_.size() ? shareWidths_[col] : -1.0;
    SetColWidth(col, twips);
    shareWidths_[col] = share;
}

// The width asked for by the program or by a drag, before any widening for the title; without a
// recorded share, the present width.
double FlexGrid::ShareWidth(int col) const {
    CheckCol(col);
    if (isColumnHidden(col)) return 0.0;
    if (static_cast<size_t>(col) < shareWidths_.size() && shareWidths_[col] >= 0) return shareWidths_[col];
    return ColWidth(col);
}

void FlexGrid::SetTitlesFit(bool fit) {
    titlesFit_ = fit;
    FitTitles();
}

int FlexGrid::TitlePixels(int col) const {
    if (FixedRows() == 0 || backing_->TextMatrix(0, col).isEmpty()) return 0;
    return horizontalHeader()->sectionSizeHint(col);
}

double FlexGrid::TitleWidth(int col) const {
    CheckCol(col);
    return PixelsToTwipsX(TitlePixels(col));
}

// Only widens, never narrows. The counter is raised so that the wider column is not recorded as
// its share.
void FlexGrid::FitTitles() {
    if (!titlesFit_) return;
    for (int c = 0; c < Cols(); ++c) {
        if (isColumnHidden(c)) continue;
        const int needed = TitlePixels(c);
        if (columnWidth(c) < needed) {
            ++settingWidths_;
            setColumnWidth(c, needed);
            --settingWidths_;
        }
    }
}

int FlexGrid::ColAlignment(int col) const {
    CheckCol(col);
    return backing_->ColAlignment(col);
}

void FlexGrid::SetColAlignment(int col, int alignment) {
    CheckCol(col);
    if (alignment < flexAlignLeftTop || alignment > flexAlignGeneral) {
        gridErr::Raise(gridErr::InvalidPropertyValue, "Invalid property value");
    }
    backing_->SetColAlignment(col, alignment);
}

double FlexGrid::HeightTwips() const {
    return PixelsToTwipsY(height());
}
double FlexGrid::WidthTwips() const {
    return PixelsToTwipsX(width());
}

void FlexGrid::AddItem(const QString& item, int index) {
    RequireMemory().AddItem(item, index);
}
void FlexGrid::RemoveItem(int index) {
    RequireMemory().RemoveItem(index);
}
void FlexGrid::Clear() {
    RequireMemory().Clear();
}

void FlexGrid::SetToolTipText(const QString& text) {
    if (text == toolTipText_) return;
    toolTipText_ = text;
    // A tip already on screen is replaced at once, so a handler can change the text while the
    // mouse moves over the grid.
    if (QToolTip::isVisible() && underMouse()) QToolTip::showText(QCursor::pos(), text, viewport());
}

// Gives the title only when the column cuts it, and otherwise an empty text, on which the event
// filter falls back to the grid's own tip.
QString FlexGrid::HeaderToolTip(int col) const {
    if (FixedRows() == 0 || col < 0 || col >= Cols() || isColumnHidden(col)) return QString();
    const QHeaderView* header = horizontalHeader();
    const QString title = backing_->TextMatrix(0, col);
    if (title.isEmpty() || header->sectionSize(col) >= header->sectionSizeHint(col)) return QString();
    return title;
}

QString FlexGrid::CellToolTip(int row, int col) const {
    if (row < FixedRows() || row >= Rows() || col < 0 || col >= Cols() || isColumnHidden(col)) return QString();
    const QString text = backing_->TextMatrix(row, col);
    if (text.isEmpty()) return QString();
    const bool severalLines = text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    // A text with line breaks is returned even when its measured width would fit the column.
    if (!severalLines && CellTextPixels(text) <= columnWidth(col)) return QString();
    return text;
}

int FlexGrid::CellTextPixels(const QString& text) const {
    // The item delegate leaves a focus frame margin and one pixel on each side of the text, the
    // grid line takes one more, and the text is laid out in fractions of a pixel.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const auto advance = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text)));
    // With a focus margin of 2, a text 40.2 pixels wide counts as 41, plus 3 on each side, 1 for
    // the grid line and 1 for rounding: 49 pixels.
    return advance + 2 * margin + (showGrid() ? 1 : 0) + 1;
}

double FlexGrid::CellTextWidth(const QString& text) const {
    return PixelsToTwipsX(CellTextPixels(text));
}

// Viewport and header have their own origins; both are mapped to the inside of the grid's frame,
// so a position means the same whichever widget reported it.
QPointF FlexGrid::ToGridTwips(const QWidget* source, QPointF pos) const {
    const QPointF inGrid = QPointF(source->mapTo(this, QPoint(0, 0))) + pos - QPointF(contentsRect().topLeft());
    return {PixelsToTwipsX(inGrid.x()), PixelsToTwipsY(inGrid.y())};
}

// Handlers see the key before the view does and can stop it at two points: by setting handled in
// KeyDown, or by setting the character to 0 in KeyPress. Both answers are read right after the
// signal, so handlers must be connected directly.
void FlexGrid::keyPressEvent(QKeyEvent* event) {
    GridKeyEvent key{event->key(), event->modifiers(), false};
    emit KeyDown(key);
    if (key.handled) {
        event->accept();
        return;
    }
    int ascii = 0;
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    if (ctrl && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z) {
        // Ctrl with a letter becomes its control character: Ctrl+A is 1 and Ctrl+C is 3.
        ascii = event->key() - Qt::Key_A + 1;
    } else if (!event->text().isEmpty()) {
        ascii = event->text().at(0).unicode();
    }
    if (ascii != 0) {
        emit KeyPress(ascii);
        if (ascii == 0) {
            event->accept();
            return;
        }
    }
    // Select all and copy belong to the windows' handlers, as in the original grid.
    if (event->matches(QKeySequence::SelectAll) || event->matches(QKeySequence::Copy) ||
        (ctrl && event->key() == Qt::Key_Insert)) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void FlexGrid::keyReleaseEvent(QKeyEvent* event) {
    emit KeyUp(event->key(), event->modifiers());
    QTableView::keyReleaseEvent(event);
}

// MouseDown comes before the view moves the selection, so a handler still reads the old cell.
// Other buttons than the left are not passed to the view and leave the selection alone.
void FlexGrid::mousePressEvent(QMouseEvent* event) {
    const QPointF p = ToGridTwips(viewport(), event->position());
    emit MouseDown(event->button(), event->modifiers(), p.x(), p.y());
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    leftPressed_ = true;
    QTableView::mousePressEvent(event);
}

void FlexGrid::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = ToGridTwips(viewport(), event->position());
    emit MouseMove(event->buttons(), event->modifiers(), p.x(), p.y());
    QTableView::mouseMoveEvent(event);
}

void FlexGrid::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF p = ToGridTwips(viewport(), event->position());
    emit MouseUp(event->button(), event->modifiers(), p.x(), p.y());
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
    // Click needs a left press that this view took. A double click brings a second release without
    // such a press, so it adds no second Click.
    if (leftPressed_) {
        leftPressed_ = false;
        emit Click();
    }
}

void FlexGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit DblClick();
    event->accept();
}

void FlexGrid::wheelEvent(QWheelEvent* event) {
    // Left to the window's wheel hook (and to the parents when there is none).
    event->ignore();
}

bool FlexGrid::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (!toolTipText_.isEmpty()) {
            QToolTip::showText(help->globalPos(), toolTipText_, viewport());
            return true;
        }
        // Without a tool tip of its own, a cell that the column cuts shows its whole text.
        const QModelIndex index = indexAt(help->pos());
        // The index counts data rows only, so the title rows are added to get the grid row.
        const QString cut = index.isValid() ? CellToolTip(index.row() + FixedRows(), index.column()) : QString();
        if (cut.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), cut, viewport(), visualRect(index));
        }
        return true;
    }
    return QTableView::viewportEvent(event);
}

bool FlexGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == horizontalHeader()) {
        // The title row is part of the grid: its mouse events are the grid's.
        QWidget* header = horizontalHeader();
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto* e = static_cast<QMouseEvent*>(event);
                const QPointF p = ToGridTwips(header, e->position());
                emit MouseDown(e->button(), e->modifiers(), p.x(), p.y());
                // False passes the event on after the grid's signal; true would end it here.
                return false;  // the header still resizes its columns
            }
            case QEvent::MouseMove: {
                auto* e = static_cast<QMouseEvent*>(event);
                const QPointF p = ToGridTwips(header, e->position());
                emit MouseMove(e->buttons(), e->modifiers(), p.x(), p.y());
                return false;
            }
            case QEvent::MouseButtonRelease: {
                auto* e = static_cast<QMouseEvent*>(event);
                const QPointF p = ToGridTwips(header, e->position());
                emit MouseUp(e->button(), e->modifiers(), p.x(), p.y());
                return false;
            }
            case QEvent::MouseButtonDblClick:
                // Ends the double click here: no DblClick is emitted for a title, and the header
                // does not act on it.
                return true;
            case QEvent::ToolTip: {
                auto* help = static_cast<QHelpEvent*>(event);
                // A title too wide for its column shows whole; elsewhere the grid's tool tip.
                const QString title = HeaderToolTip(horizontalHeader()->logicalIndexAt(help->pos()));
                if (!title.isEmpty()) {
                    QToolTip::showText(help->globalPos(), title, header);
                } else if (toolTipText_.isEmpty()) {
                    QToolTip::hideText();
                } else {
                    QToolTip::showText(help->globalPos(), toolTipText_, header);
                }
                return true;
            }
            default:
                break;
        }
    }
    return QTableView::eventFilter(watched, event);
}

}  // namespace ui

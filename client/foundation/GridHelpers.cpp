/*
 * Turns mouse wheel events into grid scrolling, reads and copies the records a grid selection
 * covers, carries a selection across a data refresh, and adjusts column widths. The wheel hooks
 * are event filters that end in the same two scroll functions. Selection readers build on
 * SelectedRecordBlocks, which trims the grid's raw blocks to rows that show a record; the row
 * lists, the record loop and the clipboard text follow from it. A selection is saved as record
 * keys before a refresh and looked up again by key afterwards, so the save must come before the
 * data changes.
 */
#include "foundation/GridHelpers.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QScrollBar>
#include <QTabWidget>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "db/DataControl.h"
#include "db/Recordset.h"
#include "foundation/ClientState.h"
#include "ui/BoundGridModel.h"
#include "ui/Hourglass.h"
#include "vb/Conversion.h"
#include "vb/DateText.h"
#include "vb/OleDate.h"
#include "vb/Val.h"

namespace client {
namespace {

constexpr int16_t kCommandCopy = 8;

// Wheel hook of one grid: sees the wheel events of the grid and its parts first.
class GridWheelHook : public QObject {
public:
    // The grid is the hook's parent, so destroying the grid destroys the hook too. Only the parts
    // that exist now get the filter; a child widget created later is not covered.
    explicit GridWheelHook(ui::FlexGrid* grid) : QObject(grid), grid_(grid) {
        grid->installEventFilter(this);
        for (QWidget* part : grid->findChildren<QWidget*>()) part->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Wheel || !grid_) return false;
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (delta == 0) return false;  // a sideways turn is not the wheel message
        if (delta > 0) {
            GridScrollUpByWheel(*grid_);
        } else {
            GridScrollDownByWheel(*grid_);
        }
        // Reporting the event as handled keeps the grid from scrolling a second time by itself,
        // also when it already stands at its first or last row.
        return true;
    }

private:
    QPointer<ui::FlexGrid> grid_;
};

// Wheel hook of the main window's tab control.
class MainTabWheelHook : public QObject {
public:
    explicit MainTabWheelHook(const MainTabWheelControls& controls) : QObject(controls.TabMain), controls_(controls) {
        // The filter sits on the application and so sees the events of every widget; eventFilter
        // must narrow them down to the tab control and what lies inside it.
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel || !controls_.TabMain || !watched->isWidgetType()) return false;
        auto* target = static_cast<QWidget*>(watched);
        QTabWidget* tab = controls_.TabMain;
        if (target != tab && !tab->isAncestorOf(target)) return false;
        // The wheel often hits an inner part, such as the viewport of a text area, so each parent
        // up to the tab control is asked as well. Returning false leaves the event to that
        // control.
        for (QWidget* w = target; w && w != tab; w = w->parentWidget()) {
            if (ScrollsItself(w)) return false;
        }
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (delta == 0) return false;
        MainTabWheel(controls_, delta);
        return true;
    }

private:
    static bool ScrollsItself(QWidget* w) {
        // Tested before the general classes, so that a grid counts as not scrolling itself
        // whatever it derives from.
        if (qobject_cast<ui::FlexGrid*>(w)) return false;
        return qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<QComboBox*>(w) ||
               qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractSlider*>(w);
    }

    MainTabWheelControls controls_;
};

void RemoveHook(QPointer<QObject>& savedHook) {
    // The pointer clears itself when the hook has already gone with its parent, so nothing is
    // deleted twice. Deleting a live hook also takes its event filter out.
    if (savedHook) delete savedHook.data();
    savedHook.clear();
}

}  // namespace

bool RunningInDesignMode(const QStringList& argumentsAfterProgram) {
    // The whole command line must match, case included: a further argument after DESIGNMODE makes
    // the answer false.
    return argumentsAfterProgram.join(QLatin1Char(' ')) == QLatin1String("DESIGNMODE");
}

bool RunningInDesignMode() {
    // Without an application object there are no arguments to read, and the answer is false.
    if (!QCoreApplication::instance()) return false;
    return RunningInDesignMode(QCoreApplication::arguments().mid(1));
}

int WheelStep(int rows) {
    // The limits are exclusive: 100 rows give a step of 2, 101 rows give 3.
    if (rows > 5000) return 10;
    if (rows > 1000) return 5;
    if (rows > 500) return 4;
    if (rows > 100) return 3;
    if (rows > 50) return 2;
    return 1;
}

double GridRowHeight(const ui::FlexGrid& grid) {
    // Rows 1 and 2 are compared so that a title row of another height does not distort the result;
    // with two rows the title row is all there is to measure.
    if (grid.Rows() >= 3) return grid.RowPos(2) - grid.RowPos(1);
    if (grid.Rows() == 2) return grid.RowPos(1) - grid.RowPos(0);
    return 0.0;
}

void GridScrollDownByWheel(ui::FlexGrid& grid) {
    const int rows = grid.Rows();
    const double rowHeight = GridRowHeight(grid);
    // No scrolling when the grid has room for all rows and one more: 10 rows of 300 twips stay put
    // from a height of 3300. A row height of 0 (fewer than two rows) ends here too.
    if (grid.HeightTwips() >= rowHeight * (rows + 1)) return;
    if (grid.TopRow() >= rows - 1) return;
    int top = grid.TopRow() + WheelStep(rows);
    // Stops at the last row: with 200 rows the step is 3, so top row 198 leads to 201 and is cut
    // to 199.
    if (top >= rows) top = rows - 1;
    grid.SetTopRow(top);
}

void GridScrollUpByWheel(ui::FlexGrid& grid) {
    const int fixedRows = grid.FixedRows();
    if (grid.TopRow() <= fixedRows) return;
    int top = grid.TopRow() - WheelStep(grid.Rows());
    // Keeps the top row out of the fixed rows: with one fixed row and a step of 3, top row 3 leads
    // to 0 and becomes 1.
    if (top < fixedRows) top = fixedRows;
    grid.SetTopRow(top);
}

void HookGridWheel(QPointer<QObject>& savedHook, ui::FlexGrid* grid) {
    if (RunningInDesignMode() || !grid) return;
    // The variable holds one hook. Overwriting it without removal would leave the earlier filter
    // installed with no pointer left to remove it by.
    RemoveHook(savedHook);
    savedHook = new GridWheelHook(grid);
}

void HookMainTabWheel(QPointer<QObject>& savedHook, const MainTabWheelControls& controls) {
    if (RunningInDesignMode() || !controls.TabMain) return;
    RemoveHook(savedHook);
    savedHook = new MainTabWheelHook(controls);
}

void UnhookWheel(QPointer<QObject>& savedHook) {
    if (RunningInDesignMode()) return;
    RemoveHook(savedHook);
}

void MainTabWheel(const MainTabWheelControls& controls, int delta) {
    if (!controls.TabMain) return;
    switch (controls.TabMain->currentIndex()) {
        case 1: {
            ui::FlexGrid* grid = controls.grdPhonebook;
            // Asks the window for its focus widget, so the choice also holds while another window
            // is active. The grid itself must have the focus; a child widget inside it does not
            // count.
            if (controls.grdRecipients && controls.TabMain->window()->focusWidget() == controls.grdRecipients) {
                grid = controls.grdRecipients;
            }
            if (!grid) return;
            if (delta > 0) {
                GridScrollUpByWheel(*grid);
            } else {
                GridScrollDownByWheel(*grid);
            }
            return;
        }
        case 10: {
            QScrollBar* bar = controls.scrlVertical;
            if (!bar || bar->isHidden()) return;
            // Only the sign of delta matters: each event moves the bar by one single step, which
            // is then cut to the bar's range.
            int value = delta > 0 ? bar->value() - bar->singleStep() : bar->value() + bar->singleStep();
            if (value > bar->maximum()) value = bar->maximum();
            if (value < bar->minimum()) value = bar->minimum();
            bar->setValue(value);
            return;
        }
        default:
            return;
    }
}

void SelectAllGridCells(ui::FlexGrid& grid) {
    if (grid.Cols() < 1 || grid.Rows() < 1) return;
    int anchorRow = 1;
    int anchorCol = 1;
    if (grid.objectName() == QLatin1String("grdRecipients")) {
        anchorCol = 0;
    } else if (grid.objectName() == QLatin1String("grdImport")) {
        anchorRow = 0;
        anchorCol = 0;
    }
    // A grid with nothing but its title row ends here, so the selection is not anchored on a row
    // that does not exist.
    if (grid.Rows() <= anchorRow || grid.Cols() <= anchorCol) return;
    grid.SetRow(anchorRow);
    grid.SetCol(anchorCol);
    grid.SetRowSel(grid.Rows() - 1);
    grid.SetColSel(grid.Cols() - 1);
}

GridSelection SaveGridSelection(const ui::FlexGrid& grid) {
    GridSelection s;
    s.TopRow = grid.TopRow();
    s.RowSel = grid.RowSel();
    s.Row = grid.Row();
    s.ColSel = grid.ColSel();
    s.Col = grid.Col();
    return s;
}

void RestoreGridSelection(ui::FlexGrid& grid, const GridSelection& selection) {
    grid.SetTopRow(selection.TopRow);
    grid.SetRow(selection.Row);
    grid.SetCol(selection.Col);
    grid.SetRowSel(selection.RowSel);
    grid.SetColSel(selection.ColSel);
}

std::optional<int32_t> GridRowKey(const ui::FlexGrid& grid, int row) {
    const std::optional<QStringList> cells = grid.RowCells(row, 0, 0);
    // Whether the row shows a record is decided by the read itself, not by its text, so a vanished
    // row gives no key instead of key 0.
    if (!cells) return std::nullopt;
    return vb::CLng(vb::Val(cells->front()));
}

std::vector<int32_t> GridRowKeys(const ui::FlexGrid& grid, const std::vector<int>& rows) {
    std::vector<int32_t> keys;
    keys.reserve(rows.size());
    for (const int r : rows) {
        // Rows without a record are skipped, so the result can be shorter than rows and its
        // positions need not match.
        if (const std::optional<int32_t> key = GridRowKey(grid, r)) keys.push_back(*key);
    }
    return keys;
}

std::vector<ui::FlexGrid::RowBlock> SelectedRecordBlocks(const ui::FlexGrid& grid) {
    std::vector<ui::FlexGrid::RowBlock> blocks;
    const int firstRow = grid.FixedRows();
    const int lastRow = grid.Rows() - 1;
    for (const auto& [upper, lower] : grid.SelectedRowBlocks()) {
        // With one fixed row, a selection of rows 0 to 6 becomes 1 to 6; if rows 1 and 6 are gone,
        // the block is 2 to 5. Gone rows inside a block remain in it, so callers must check each
        // row.
        int first = std::max(upper, firstRow);
        int last = std::min(lower, lastRow);
        while (first <= last && grid.RowIsGone(first)) ++first;
        while (last > first && grid.RowIsGone(last)) --last;
        if (first <= last) blocks.emplace_back(first, last);
    }
    return blocks;
}

std::vector<int> SelectedDataRows(const ui::FlexGrid& grid) {
    std::vector<int> rows;
    for (const auto& [first, last] : SelectedRecordBlocks(grid)) {
        for (int r = first; r <= last; ++r) {
            if (!grid.RowIsGone(r)) rows.push_back(r);
        }
    }
    return rows;
}

void ForEachSelectedRecord(const ui::FlexGrid& grid, int firstCol, int lastCol,
                           const std::function<void(int row, const QStringList& cells)>& take) {
    for (const auto& [first, last] : SelectedRecordBlocks(grid)) {
        for (int r = first; r <= last; ++r) {
            // Read again: a record deleted since its row was shown is left out, kept or not.
            if (const std::optional<QStringList> cells = grid.RowCells(r, firstCol, lastCol, ui::RowRead::Again))
                take(r, *cells);
        }
    }
}

std::vector<int> SelectedGridRows(const ui::FlexGrid& grid) {
    // Row 0 is also what RestoreGridKeySelection sets when none of the saved records is left, so
    // such a selection reads as empty here.
    if (grid.Row() == 0 || grid.RowSel() == 0) return {};
    return SelectedDataRows(grid);
}

GridKeySelection SaveGridKeySelection(const ui::FlexGrid& grid) {
    GridKeySelection saved;
    saved.cells = SaveGridSelection(grid);
    // Key 0 means no top record; the restore then falls back to the saved row number.
    if (grid.Rows() > 1 && saved.cells.TopRow >= 1 && saved.cells.TopRow < grid.Rows())
        saved.topKey = GridRowKey(grid, saved.cells.TopRow).value_or(0);
    // With Row 7 and RowSel 3 the anchor is the lower end. The keys run from top to bottom, so the
    // anchor's record is then the last key, otherwise the first.
    saved.anchorIsLower = saved.cells.Row > saved.cells.RowSel;
    saved.keys = GridRowKeys(grid, SelectedGridRows(grid));
    return saved;
}

int GridRowOfKey(const ui::FlexGrid& grid, int32_t key) {
    const auto* model = qobject_cast<const ui::BoundGridModel*>(&grid.Backing());
    if (model != nullptr) {
        db::DataControl* control = model->DataControl();
        if (control == nullptr || !control->HasRecordset() || model->FieldNames().isEmpty()) return -1;
        // Rows 1 onward are the recordset's positions 0 onward.
        db::Recordset& rows = control->Recordset();
        // The search uses the first field, which must be the one shown in column 0, since the
        // result is compared with GridRowKey below.
        rows.FindFirst({{model->FieldNames().front(), db::Op::Eq, static_cast<qlonglong>(key)}});
        if (rows.NoMatch()) return -1;
        const qint64 row = rows.AbsolutePosition() + 1;
        // The position counts only if the grid shows the same key there; a row beyond the grid's
        // count, or one with another or no record, gives -1.
        return row >= 1 && row < grid.Rows() && GridRowKey(grid, static_cast<int>(row)) == key ? static_cast<int>(row)
                                                                                               : -1;
    }
    for (int r = grid.FixedRows(); r < grid.Rows(); ++r) {
        // A row without a record yields an empty optional, which equals no key, not even 0.
        if (GridRowKey(grid, r) == key) return r;
    }
    return -1;
}

void RestoreGridKeySelection(ui::FlexGrid& grid, const GridKeySelection& saved) {
    const int rows = grid.Rows();
    // Returning here also guarantees valid bounds for the clamps below, which need at least one
    // column and one data row.
    if (rows < 2 || grid.Cols() < 1) {
        grid.SetRow(0);
        grid.SetCol(0);
        return;
    }
    const auto col = [&grid](int32_t c) { return std::clamp(c, 0, grid.Cols() - 1); };
    const int top = saved.topKey != 0 ? GridRowOfKey(grid, saved.topKey) : -1;
    grid.SetTopRow(top >= 1 ? top : std::clamp(saved.cells.TopRow, 1, rows - 1));

    // Every saved record the grid still shows, and no other row: the rows of a run of records
    // that stood together mostly still do, so the row after the one found before is tried first,
    // and the grid is searched only for a record that moved.
    std::vector<int> found;
    found.reserve(saved.keys.size());
    int next = -1;
    for (const int32_t key : saved.keys) {
        const int row = next >= 1 && next < rows && GridRowKey(grid, next) == key ? next : GridRowOfKey(grid, key);
        if (row >= 1) found.push_back(row);
        // A missing record leaves the guess where it was. With keys 7, 8, 9 and 8 deleted, 7 is
        // found at row 3, the search for 8 fails, and 9 is still tried at row 4 first, where it
        // now stands.
        next = row >= 1 ? row + 1 : next;
    }
    if (found.empty()) {
        // None is shown any more: nothing that the user did not choose is selected.
        grid.SetRow(0);
        grid.SetCol(col(saved.cells.Col));
        return;
    }
    // The anchor goes to the end where the anchor's record (or the saved record nearest to it that
    // is still shown) stands now; where the records came apart in another order, to the end the
    // anchor was at.
    const int anchorRecordRow = saved.anchorIsLower ? found.back() : found.front();
    // Sorting must come after the anchor's row was taken, because until here the rows are in the
    // order of the saved keys.
    std::sort(found.begin(), found.end());
    // Two equal saved keys lead to the same row; without this the row would start a second block
    // of its own.
    found.erase(std::unique(found.begin(), found.end()), found.end());
    bool anchorAtLower = saved.anchorIsLower;
    // Example: the anchor was the lower of two records and a new sort order put it at row 2, the
    // other at row 9. The anchor then becomes the upper end. A single row keeps the saved side, as
    // does an anchor record that landed between the others.
    if (found.size() > 1 && anchorRecordRow == found.back()) anchorAtLower = true;
    if (found.size() > 1 && anchorRecordRow == found.front()) anchorAtLower = false;
    // Rows that stand together form one block; a row between them that was not selected (another
    // program added it, or it came into the filter) splits them.
    std::vector<ui::FlexGrid::RowBlock> blocks;
    for (const int row : found) {
        // Rows 3, 4 and 6 become the blocks 3 to 4 and 6 to 6.
        if (!blocks.empty() && row == blocks.back().second + 1) {
            blocks.back().second = row;
        } else {
            blocks.emplace_back(row, row);
        }
    }
    grid.SelectRowBlocks(std::move(blocks), anchorAtLower, col(saved.cells.Col), col(saved.cells.ColSel));
}

QString GridSelectionText(const ui::FlexGrid& grid) {
    if (grid.Row() == 0 || grid.RowSel() == 0) return QString();
    // The selection may have been drawn from right to left: Col 5 with ColSel 2 gives columns 2 to
    // 5.
    const int firstCol = std::min(grid.Col(), grid.ColSel());
    const int lastCol = std::max(grid.Col(), grid.ColSel());
    QStringList titles;
    for (int c = firstCol; c <= lastCol; ++c) titles << grid.TextMatrix(0, c);
    QString text = titles.join(QLatin1Char('\t'));
    bool rows = false;
    // Each row's cells as read with the check that it shows a record: a row gone meanwhile is
    // left out, never copied as an empty line.
    ForEachSelectedRecord(grid, firstCol, lastCol, [&](int, const QStringList& cells) {
        text += QLatin1String("\r\n");
        text += cells.join(QLatin1Char('\t'));
        rows = true;
    });
    // Without a single record row the titles alone are not worth a copy, and the empty text tells
    // the caller so.
    return rows ? text : QString();
}

void CopyGridSelectionToClipboard(ClientState& state, ui::FlexGrid& grid) {
    // Set before anything is checked, so the command is noted even when nothing gets copied.
    state.SendLogLastCommand = kCommandCopy;
    try {
        if (grid.RowSel() == 0 || grid.Row() == 0) return;
        ui::HourglassGuard hourglass;
        // The text is complete before the clipboard is cleared, so a failure while reading the
        // grid leaves the old contents in place.
        const QString text = GridSelectionText(grid);
        if (text.isEmpty()) return;  // empty lines alone: no row to copy
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
    } catch (const std::exception&) {
        // Copying fails quietly; the hourglass guard has restored the pointer.
    }
}

void ShowGridCellToolTip(ui::FlexGrid& grid, float x, float y, int& col, int& row) {
    try {
        const double h = GridRowHeight(grid);
        int r = 0;
        if (h > 0) {
            // A height above 0 means the grid has at least two rows, so row 1 exists.
            const double p = grid.RowPos(1);
            // Example with rows of 300 twips and row 1 at 300: y 750 gives (750 + 300 - 150) / 300
            // = 3, less 1 is row 2, which spans 600 to 900.
            r = static_cast<int>(vb::RoundHalfEven((y + std::fabs(p) - h / 2) / h));
            r += p >= 0 ? -1 : 1;
            if (y <= h) r = 0;
        }
        int c = 0;
        while (c < grid.Cols() && x > grid.ColPos(c)) ++c;
        // The loop counted the columns that begin left of x. With columns at 0, 1000 and 2500, x
        // 1200 counts 2 and gives column 1; a point right of the last column still gives the last
        // one.
        c -= 1;
        // Outside the grid the tooltip keeps its former text, while column and row are still
        // handed back.
        if (c >= 0 && c < grid.Cols() && r >= 0 && r < grid.Rows()) grid.SetToolTipText(grid.TextMatrix(r, c));
        col = c;
        row = r;
    } catch (const std::exception&) {
        col = 0;
        row = 0;
    }
}

void WidenDateColumns(ui::FlexGrid& grid) {
    const auto* model = qobject_cast<const ui::BoundGridModel*>(&grid.Backing());
    if (model == nullptr) return;
    // Two-digit days, months and hours, in the morning and the evening: the widest texts of the
    // display form.
    double needed = 0;
    for (const vb::CivilDateTime& sample :
         {vb::CivilDateTime{2026, 12, 28, 22, 58, 58}, vb::CivilDateTime{2026, 11, 30, 10, 48, 38}}) {
        needed = std::max(needed, grid.CellTextWidth(vb::FormatDisplayDate(vb::ToOleDate(sample))));
    }
    needed = std::ceil(needed);
    for (int c = 0; c < grid.Cols(); ++c) {
        if (model->ColumnKind(c) != db::FieldKind::Date) continue;
        const double width = grid.ColWidth(c);
        // Width 0 marks a hidden column, which widening would bring into view.
        if (width > 0 && width < needed) grid.SetColWidth(c, needed);
    }
}

void WidenFittedColumns(ui::FlexGrid& grid) {
    for (int c = 0; c < grid.Cols(); ++c) {
        const double width = grid.ColWidth(c);
        const double needed = std::ceil(grid.CellsFitWidth(c));
        // A column whose fit width is 0 fails this test and keeps its width.
        if (width > 0 && width < needed) grid.SetColWidth(c, needed);
    }
}

void FitCellsInSharedWidths(ui::FlexGrid& grid, const std::vector<double>& widths, bool takeRoom) {
    // The shorter of the two counts limits the loops, so neither the grid nor the list is read
    // past its end.
    const int cols = std::min(grid.Cols(), static_cast<int>(widths.size()));
    double needed = 0;
    double spare = 0;
    std::vector<double> fits;
    std::vector<double> fitted = widths;
    for (int c = 0; c < cols; ++c) {
        // Hidden columns get an entry of 0, so that fits keeps the same index as the columns.
        fits.push_back(widths[c] > 0 ? grid.CellsFitWidth(c) : 0.0);
        if (widths[c] <= 0) continue;
        if (fits[c] > widths[c]) {
            needed += fits[c] - widths[c];
            fitted[c] = fits[c];
        } else if (fits[c] == 0) {
            spare += std::max(0.0, widths[c] - grid.TitleWidth(c));
        }
    }
    if (needed <= 0) return;
    // Example: widths 1000, 2000, 3000; the first needs 1600, the others have titles of 800 and
    // 1200. Needed is 600, spare 3000, the share 0.2, and the widths become 1600, 1760 and 2640,
    // again 6000 in total. The cap of 1 stops the others at their title widths; what is still
    // lacking makes the grid wider.
    const double share = takeRoom && spare > 0 ? std::min(1.0, needed / spare) : 0.0;
    for (int c = 0; c < cols; ++c) {
        if (widths[c] > 0 && fits[c] == 0) fitted[c] -= share * std::max(0.0, widths[c] - grid.TitleWidth(c));
        // Unchanged columns are not set again.
        if (fitted[c] != widths[c]) grid.SetColWidthKeepingShare(c, vb::RoundHalfEven(fitted[c]));
    }
}

}  // namespace client

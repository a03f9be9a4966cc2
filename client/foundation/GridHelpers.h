#pragma once
// What the client's grids get beyond the grid itself: scrolling by the mouse wheel, select all,
// copy to the clipboard, the tooltip of the cell under the mouse, and keeping a selection across
// a refresh of the grid's data.
//
// Wheel hooks: five windows hook one control each in their load handler and unhook it in their
// unload handler, both unless the command line is "DESIGNMODE" (the hook functions check it):
//
//   HookGridWheel(state.OldWindowProcSendLog, grdSendLog);        // load
//   UnhookWheel(state.OldWindowProcSendLog);                       // unload
//   HookMainTabWheel(state.OldWindowProcTabMain, {TabMain, grdRecipients, grdPhonebook, scrlVertical});
//
// A hook is an event filter that sees the wheel events of the control before the control does;
// the saved-hook variable holds it while it is installed, and unhooking removes it. Loading a
// window again hooks again and replaces the previous hook.
#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ui/FlexGrid.h"

class QScrollBar;
class QTabWidget;

namespace client {

struct ClientState;

// The selection of a grid, in this order.
struct GridSelection {
    int32_t TopRow = 0;
    int32_t RowSel = 0;
    int32_t Row = 0;
    int32_t ColSel = 0;
    int32_t Col = 0;
    bool operator==(const GridSelection&) const = default;
};

// True when the command line (the arguments after the program name) is exactly "DESIGNMODE".
bool RunningInDesignMode();
bool RunningInDesignMode(const QStringList& argumentsAfterProgram);

// Rows one wheel turn scrolls, from the grid's row count (title row included).
int WheelStep(int rows);
// Height of a row as the wheel and the tooltip measure it (twips): RowPos(2) - RowPos(1) with
// three rows or more, RowPos(1) - RowPos(0) with two, else 0.
double GridRowHeight(const ui::FlexGrid& grid);
void GridScrollDownByWheel(ui::FlexGrid& grid);
void GridScrollUpByWheel(ui::FlexGrid& grid);

// The hook of the send journal, job log, phone book search and import grids: a wheel turn away
// from the user scrolls the grid up, towards the user down, one step per event.
void HookGridWheel(QPointer<QObject>& savedHook, ui::FlexGrid* grid);

// The controls the main window's tab hook works on.
struct MainTabWheelControls {
    QTabWidget* TabMain = nullptr;
    ui::FlexGrid* grdRecipients = nullptr;
    ui::FlexGrid* grdPhonebook = nullptr;
    QScrollBar* scrlVertical = nullptr;
};
// The hook of the main window's tab control: it gets the wheel turns that the controls on the
// tab pages leave unhandled (everything but lists, text areas, combo boxes, spin boxes and
// scroll bars, which scroll themselves; the grids leave the wheel to the hooks).
void HookMainTabWheel(QPointer<QObject>& savedHook, const MainTabWheelControls& controls);
// What the tab hook does with one wheel turn (delta > 0: away from the user): on tab 1 scroll
// grdRecipients when it is the window's active control, else grdPhonebook; on tab 10 move
// scrlVertical by its small change while it is shown; nothing on other tabs.
void MainTabWheel(const MainTabWheelControls& controls, int delta);

// Removes the hook (nothing in design mode, where none was installed).
void UnhookWheel(QPointer<QObject>& savedHook);

// Selects the grid's data: from row 1, column 0 in grdRecipients; row 0, column 0 in grdImport
// (its row 0 is data); row 1, column 1 in the other grids (column 0 is their record ID); to the
// last row and column. A grid without its anchor row or column is left as it is.
void SelectAllGridCells(ui::FlexGrid& grid);

GridSelection SaveGridSelection(const ui::FlexGrid& grid);
// Sets TopRow, Row, Col, RowSel and ColSel in this order (the anchor before the opposite
// corner). Values the grid refuses raise vb::VbError; callers trap it.
void RestoreGridSelection(ui::FlexGrid& grid, const GridSelection& selection);

// The selection of a grid whose column 0 holds each row's record key (the send journal, the job
// log, the phone book), by those keys: after a refresh it goes back onto the same records
// wherever they stand then, also when another program deleted or added rows meanwhile.
//
//   const GridKeySelection saved = SaveGridKeySelection(grid);
//   ... a run, a refresh ...
//   RestoreGridKeySelection(grid, saved);
struct GridKeySelection {
    GridSelection cells;         // as the grid had it
    std::vector<int32_t> keys;   // of the selected rows, from the upper to the lower one
    bool anchorIsLower = false;  // Row (the anchor) is the lower end
    int32_t topKey = 0;          // of the top row; 0 when it shows no record
};
// What every command on a grid's selection acts on: the rows of each block of the selection
// (FlexGrid::SelectedRowBlocks), never the rows between two blocks, and of those only the rows
// that show a record. A selection put back onto records that now stand apart (a Save that re-sorts
// a row, another program adding a row between selected ones) is several blocks; one the user made
// is one block, from Row to RowSel. A row whose record another program deleted before the grid
// read it shows as an empty line (FlexGrid::RowIsGone): it is a row that is gone, never a record
// of key 0, an empty text or the end of a range.
//
// The blocks of the selection over the data rows (the fixed rows left out), from the upper to the
// lower one, each with its ends moved in past the empty lines there; a block of empty lines alone
// is left out. Only the rows at the ends are read: a block's first and last rows are records.
std::vector<ui::FlexGrid::RowBlock> SelectedRecordBlocks(const ui::FlexGrid& grid);
// The data rows of the selection that show a record, from the upper to the lower one, the fixed
// rows (the title row) left out: a selection that reaches into the title row gives the data rows
// it covers (the recipients, the phone book, the templates, the phone book search and the import
// grid). They showed a record when each was looked at: a grid over a query keeps only some of
// its rows, and a row looked at again later may be gone by then. Its cells are therefore read
// with ForEachSelectedRecord (or FlexGrid::RowCells, or GridRowKey), never by TextMatrix after it.
std::vector<int> SelectedDataRows(const ui::FlexGrid& grid);
// Calls take(row, cells) for each data row of the selection that shows a record (the rows of
// SelectedDataRows, from the upper to the lower one), with the texts of its cells from firstCol
// to lastCol read in the same step as the check that it shows one (FlexGrid::RowCells): a row
// whose record another program deleted is left out, whenever it went and however many rows the
// selection holds.
void ForEachSelectedRecord(const ui::FlexGrid& grid, int firstCol, int lastCol,
                           const std::function<void(int row, const QStringList& cells)>& take);
// The same, but none when Row or RowSel is 0 (a selection that touches the title row there
// selects no data row: the journal windows).
std::vector<int> SelectedGridRows(const ui::FlexGrid& grid);
// The key of a grid row: the leading number of its column 0 text; none for a row that shows no
// record (an empty line).
std::optional<int32_t> GridRowKey(const ui::FlexGrid& grid, int row);
// The keys of the rows that show a record, in the order of the rows.
std::vector<int32_t> GridRowKeys(const ui::FlexGrid& grid, const std::vector<int>& rows);
// The selection and the keys of its records; no keys when no data row is selected (Row or RowSel
// 0) or every selected row is an empty line.
GridKeySelection SaveGridKeySelection(const ui::FlexGrid& grid);
// The grid row that shows the record with the key, or -1. A grid over a data control finds it
// through its recordset (without reading the rows before it), any other grid by its rows.
int GridRowOfKey(const ui::FlexGrid& grid, int32_t key);
// Selects every saved record the grid still shows and no other row: records that stand apart
// now (another program added a row between them, or one came into the filter) are selected as
// blocks of their own (FlexGrid::SelectRowBlocks). Row, the anchor, is the end of the selection
// where the anchor's record (or the saved record nearest to it still shown) stands, else the end
// on the side the saved anchor was. The top row goes to its record while it is shown, the
// columns stay as far as the grid has them. When none of the records is shown any more, no data
// row is selected (Row 0). Values the grid refuses raise vb::VbError.
void RestoreGridKeySelection(ui::FlexGrid& grid, const GridKeySelection& saved);

// The text CopyGridSelectionToClipboard puts on the clipboard: the title cells of the selected
// columns, then the selected rows top to bottom (the rows of every block that show a record); TAB
// between cells, CR LF between lines. Empty when the selection touches row 0 or holds empty lines
// alone.
QString GridSelectionText(const ui::FlexGrid& grid);
// Sets SendLogLastCommand to 8 and puts GridSelectionText on the clipboard (nothing, and the
// clipboard stays as it was, when it is empty). Failures end it quietly.
void CopyGridSelectionToClipboard(ClientState& state, ui::FlexGrid& grid);

// Widens every shown date column of a grid over a query to the width of a date and time in the
// display form of the locale (vb::FormatDisplayDate); hidden and wider columns stay as they are.
void WidenDateColumns(ui::FlexGrid& grid);
// The columns set to fit their cells (the recipients' numbers) as wide as their widest cell shown,
// whatever width was stored or given. Call it again when the grid tells that they outgrew their
// columns (CellsFitChanged).
void WidenFittedColumns(ui::FlexGrid& grid);
// After a window shared out a grid's width (widths: those it just gave, per column), the columns
// set to fit their cells (numbers) get the width of their widest cell shown. With takeRoom, that
// room comes from the other shown columns, in proportion to what each has beyond its title and
// never below it; without, the grid grows and scrolls sideways. The widths are given for the
// moment: the shares stay those asked for, so that the numbers' room is not kept once they are gone.
void FitCellsInSharedWidths(ui::FlexGrid& grid, const std::vector<double>& widths, bool takeRoom);

// The cell under the point (twips, grid coordinates); sets the grid's tooltip to its text when
// it lies inside the grid. Column and row are returned also outside the grid (-1 left of the
// first column); after a failure both are 0.
void ShowGridCellToolTip(ui::FlexGrid& grid, float x, float y, int& col, int& row);

}  // namespace client

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "DbFixtures.h"
#include "db/DataControl.h"
#include "foundation/ClientState.h"
#include "foundation/GridHelpers.h"
#include "support/UiTestSupport.h"
#include "ui/BoundGridModel.h"
#include "ui/Hourglass.h"
#include "vb/VbError.h"

namespace {

using client::GridSelection;

// A turn of the wheel on a widget: away from the user (positive) or towards the user.
void Wheel(QWidget* target, int delta) {
    const QPointF local(5, 5);
    QWheelEvent event(local, target->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &event);
}

// A grid of the given row count (title row included) with cells "r<row>c<col>" and titles "T<col>".
void Fill(ui::FlexGrid& grid, int rows, int cols = 4) {
    grid.SetRows(1);
    grid.SetCols(cols);
    for (int c = 0; c < cols; ++c) grid.SetTextMatrix(0, c, QStringLiteral("T%1").arg(c));
    grid.SetRows(rows);
    for (int r = 1; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) grid.SetTextMatrix(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
    }
}

class GridHelpersTest : public ::testing::Test, protected uitest::WithGuiApplication {
protected:
    void SetUp() override {
        uitest::EnsureGuiApplication();
        grid.resize(400, 300);
        grid.show();
    }
    ui::FlexGrid grid;
    client::ClientState state;
};

TEST(WheelStepTest, GrowsWithTheRowCount) {
    const std::pair<int, int> cases[] = {{1, 1},   {50, 1},   {51, 2},   {100, 2},  {101, 3},   {500, 3},
                                         {501, 4}, {1000, 4}, {1001, 5}, {5000, 5}, {5001, 10}, {1000000, 10}};
    for (auto [rows, step] : cases) EXPECT_EQ(client::WheelStep(rows), step) << rows;
}

TEST_F(GridHelpersTest, ScrollingStopsAtTheLastRowAndAtTheFixedRows) {
    Fill(grid, 51);
    client::GridScrollDownByWheel(grid);
    EXPECT_EQ(grid.TopRow(), 3);  // 51 rows: two rows a turn
    for (int i = 0; i < 40; ++i) client::GridScrollDownByWheel(grid);
    EXPECT_EQ(grid.TopRow(), 50);
    client::GridScrollUpByWheel(grid);
    EXPECT_EQ(grid.TopRow(), 48);
    for (int i = 0; i < 40; ++i) client::GridScrollUpByWheel(grid);
    EXPECT_EQ(grid.TopRow(), 1);

    ui::FlexGrid import;
    import.resize(400, 300);
    import.show();
    import.SetFixedRows(0);
    Fill(import, 5001);
    import.SetFixedRows(0);
    client::GridScrollDownByWheel(import);
    EXPECT_EQ(import.TopRow(), 10);
    for (int i = 0; i < 3; ++i) client::GridScrollUpByWheel(import);
    EXPECT_EQ(import.TopRow(), 0);  // its row 0 is data
}

TEST_F(GridHelpersTest, AGridWhoseRowsFitDoesNotScrollDown) {
    Fill(grid, 5);
    client::GridScrollDownByWheel(grid);
    EXPECT_EQ(grid.TopRow(), 1);
    EXPECT_GT(client::GridRowHeight(grid), 0.0);
    ui::FlexGrid single;
    single.SetRows(1);
    EXPECT_EQ(client::GridRowHeight(single), 0.0);
}

TEST_F(GridHelpersTest, TheGridHookScrollsByTheWheelUntilRemoved) {
    Fill(grid, 200);
    QPointer<QObject> saved;
    client::HookGridWheel(saved, &grid);
    ASSERT_FALSE(saved.isNull());
    Wheel(grid.viewport(), -120);
    EXPECT_EQ(grid.TopRow(), 4);  // 200 rows: three a turn
    Wheel(grid.viewport(), -15);  // a small turn is one step as well
    EXPECT_EQ(grid.TopRow(), 7);
    Wheel(grid.viewport(), 120);
    EXPECT_EQ(grid.TopRow(), 4);
    client::HookGridWheel(saved, &grid);  // loading again replaces the hook
    Wheel(grid.viewport(), -120);
    EXPECT_EQ(grid.TopRow(), 7);
    client::UnhookWheel(saved);
    EXPECT_TRUE(saved.isNull());
    Wheel(grid.viewport(), -120);
    EXPECT_EQ(grid.TopRow(), 7);

    auto* other = new ui::FlexGrid;
    client::HookGridWheel(saved, other);
    delete other;  // closing the window removes its hook
    EXPECT_TRUE(saved.isNull());
}

class MainTabWheelTest : public ::testing::Test, protected uitest::WithGuiApplication {
protected:
    void SetUp() override {
        uitest::EnsureGuiApplication();
        window.setObjectName("frmSMSVantor");
        auto* layout = new QVBoxLayout(&window);
        tab = new QTabWidget;
        layout->addWidget(tab);
        for (int i = 0; i <= 10; ++i) {
            auto* page = new QWidget;
            page->setObjectName(QStringLiteral("page%1").arg(i));
            pages.push_back(page);
            tab->addTab(page, QString::number(i));
        }
        auto* recipientsLayout = new QVBoxLayout(pages[1]);
        recipients = new ui::FlexGrid;
        phonebook = new ui::FlexGrid;
        filter = new QLineEdit;
        recipientsLayout->addWidget(recipients);
        recipientsLayout->addWidget(filter);
        recipientsLayout->addWidget(phonebook);
        Fill(*recipients, 300);
        Fill(*phonebook, 300);
        auto* pictureLayout = new QVBoxLayout(pages[10]);
        scrollBar = new QScrollBar(Qt::Vertical);
        scrollBar->setRange(0, 100);
        scrollBar->setSingleStep(5);
        pictureLayout->addWidget(scrollBar);
        window.resize(500, 600);
        window.show();
        client::HookMainTabWheel(saved, {tab, recipients, phonebook, scrollBar});
    }
    void TearDown() override { client::UnhookWheel(saved); }

    QWidget window;
    QTabWidget* tab = nullptr;
    std::vector<QWidget*> pages;
    ui::FlexGrid* recipients = nullptr;
    ui::FlexGrid* phonebook = nullptr;
    QLineEdit* filter = nullptr;
    QScrollBar* scrollBar = nullptr;
    QPointer<QObject> saved;
};

TEST_F(MainTabWheelTest, OnTheRecipientsTabTheWheelScrollsTheActiveGridElseThePhoneBook) {
    tab->setCurrentIndex(1);
    filter->setFocus();
    Wheel(filter, -120);  // a text box has the focus: the phone book scrolls
    EXPECT_EQ(phonebook->TopRow(), 4);
    EXPECT_EQ(recipients->TopRow(), 1);
    recipients->setFocus();
    Wheel(phonebook->viewport(), -120);  // the recipients grid is the active control
    EXPECT_EQ(recipients->TopRow(), 4);
    EXPECT_EQ(phonebook->TopRow(), 4);
    Wheel(filter, 120);
    EXPECT_EQ(recipients->TopRow(), 1);
}

TEST_F(MainTabWheelTest, OnThePictureTabTheWheelMovesTheScrollBarWithinItsRange) {
    tab->setCurrentIndex(10);
    scrollBar->setValue(100);
    Wheel(pages[10], -120);
    EXPECT_EQ(scrollBar->value(), 100);  // at Max towards the user: stays
    Wheel(pages[10], 120);
    EXPECT_EQ(scrollBar->value(), 95);
    scrollBar->hide();
    Wheel(pages[10], 120);
    EXPECT_EQ(scrollBar->value(), 95);
    // Other tabs: nothing.
    tab->setCurrentIndex(3);
    scrollBar->show();
    Wheel(pages[3], 120);
    EXPECT_EQ(scrollBar->value(), 95);
    EXPECT_EQ(phonebook->TopRow(), 1);
}

TEST_F(GridHelpersTest, SelectAllAnchorsPerGrid) {
    struct Case {
        const char* name;
        int fixedRows;
        int row, col;
    };
    for (const Case& c : {Case{"grdRecipients", 1, 1, 0}, Case{"grdImport", 0, 0, 0}, Case{"grdPhonebook", 1, 1, 1},
                          Case{"grdSendLog", 1, 1, 1}}) {
        ui::FlexGrid g;
        g.setObjectName(c.name);
        Fill(g, 6);
        g.SetFixedRows(c.fixedRows);
        client::SelectAllGridCells(g);
        EXPECT_EQ(g.Row(), c.row) << c.name;
        EXPECT_EQ(g.Col(), c.col) << c.name;
        EXPECT_EQ(g.RowSel(), 5) << c.name;
        EXPECT_EQ(g.ColSel(), 3) << c.name;
    }
    // One recipient: row 1 alone. Only the title row: nothing changes.
    ui::FlexGrid one;
    one.setObjectName("grdRecipients");
    Fill(one, 2);
    client::SelectAllGridCells(one);
    EXPECT_EQ(one.Row(), 1);
    EXPECT_EQ(one.RowSel(), 1);
    ui::FlexGrid empty;
    empty.setObjectName("grdPhonebook");
    Fill(empty, 1);
    client::SelectAllGridCells(empty);
    EXPECT_EQ(empty.Row(), 0);
    EXPECT_EQ(empty.ColSel(), 0);
}

TEST_F(GridHelpersTest, ASavedSelectionComesBackAfterARefresh) {
    Fill(grid, 60);
    grid.SetTopRow(4);
    grid.SetRow(5);
    grid.SetCol(3);
    grid.SetRowSel(2);
    grid.SetColSel(1);
    const GridSelection saved = client::SaveGridSelection(grid);
    EXPECT_EQ(saved, (GridSelection{4, 2, 5, 1, 3}));
    Fill(grid, 60);  // the refresh keeps the rows
    grid.SetRow(1);
    grid.SetCol(0);
    grid.SetTopRow(1);
    client::RestoreGridSelection(grid, saved);
    EXPECT_EQ(client::SaveGridSelection(grid), saved);
    // Values the grid refuses reach the caller.
    EXPECT_THROW(client::RestoreGridSelection(grid, GridSelection{1, 99, 1, 0, 0}), vb::VbError);
}

TEST_F(GridHelpersTest, ASelectionKeptByKeysGoesBackOntoItsRowsAndNeverOntoOthers) {
    // Column 0 holds the keys. The grid shows keys 10..19, rows 3..6 (keys 12..15) are selected;
    // then the grid's rows change.
    const auto show = [this](const std::vector<int>& keys) {
        grid.SetRows(1 + static_cast<int>(keys.size()));
        for (size_t r = 0; r < keys.size(); ++r)
            grid.SetTextMatrix(static_cast<int>(r) + 1, 0, QString::number(keys[r]));
    };
    std::vector<int> before;
    for (int k = 10; k <= 19; ++k) before.push_back(k);
    struct Case {
        const char* what;
        bool anchorAtLower;
        std::vector<int> after;
        int row;                    // key at Row afterwards (0: none selected)
        int rowSel;                 // key at RowSel afterwards
        std::vector<int> selected;  // keys of the selected rows, top to bottom
    } cases[] = {
        {"unchanged", false, before, 12, 15, {12, 13, 14, 15}},
        {"rows before deleted", false, {14, 15, 16}, 14, 15, {14, 15}},
        {"rows inside deleted", true, {10, 11, 12, 14, 16}, 14, 12, {12, 14}},
        {"the anchor deleted", false, {10, 13, 14, 15, 16}, 13, 15, {13, 14, 15}},
        {"another row added inside", false, {10, 12, 13, 40, 14, 15}, 12, 15, {12, 13, 14, 15}},
        {"added inside, from the lower end", true, {10, 12, 13, 40, 14, 15}, 15, 12, {12, 13, 14, 15}},
        {"added and deleted inside", false, {12, 40, 41, 14, 42, 15, 16}, 12, 15, {12, 14, 15}},
        {"order changed", false, {15, 10, 12, 13, 14}, 15, 14, {15, 12, 13, 14}},
        {"none left", false, {10, 11, 16, 17}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(grid, 11, 3);
        show(before);
        grid.SetRow(c.anchorAtLower ? 6 : 3);
        grid.SetCol(1);
        grid.SetRowSel(c.anchorAtLower ? 3 : 6);
        grid.SetColSel(2);
        const client::GridKeySelection saved = client::SaveGridKeySelection(grid);
        EXPECT_EQ(saved.keys, (std::vector<int32_t>{12, 13, 14, 15}));
        show(c.after);
        client::RestoreGridKeySelection(grid, saved);
        const auto keyAt = [this](int row) { return row == 0 ? 0 : grid.TextMatrix(row, 0).toInt(); };
        EXPECT_EQ(keyAt(grid.Row()), c.row);
        EXPECT_EQ(keyAt(grid.RowSel()), c.rowSel);
        std::vector<int> selected;
        for (const int r : client::SelectedGridRows(grid)) selected.push_back(keyAt(r));
        EXPECT_EQ(selected, c.selected);
        if (c.row != 0) {
            EXPECT_EQ(grid.Col(), 1);
            EXPECT_EQ(grid.ColSel(), 2);
        }
    }
}

TEST_F(GridHelpersTest, CopyPutsTitlesAndRowsOfTheSelectionOnTheClipboard) {
    Fill(grid, 7);
    grid.SetRow(5);
    grid.SetCol(3);
    grid.SetRowSel(2);
    grid.SetColSel(1);
    client::CopyGridSelectionToClipboard(state, grid);
    EXPECT_EQ(state.SendLogLastCommand, 8);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "T1\tT2\tT3\r\nr2c1\tr2c2\tr2c3\r\nr3c1\tr3c2\tr3c3\r\nr4c1\tr4c2\tr4c3\r\nr5c1\tr5c2\tr5c3");
    EXPECT_FALSE(ui::HourglassShown());

    // A hidden column inside the range is copied too.
    grid.SetColWidth(2, 0);
    grid.SetRow(1);
    grid.SetCol(1);
    grid.SetColSel(3);
    EXPECT_EQ(client::GridSelectionText(grid), "T1\tT2\tT3\r\nr1c1\tr1c2\tr1c3");
}

TEST_F(GridHelpersTest, ASelectionOfSeveralBlocksCopiesTheirRowsOnlyAndOneSelectingJoinsIt) {
    Fill(grid, 9, 3);
    grid.SelectRowBlocks({{6, 7}, {2, 3}, {4, 4}}, true, 1, 2);  // 2..4 touch: one block
    EXPECT_EQ(grid.SelectedRowBlocks(), (std::vector<ui::FlexGrid::RowBlock>{{2, 4}, {6, 7}}));
    EXPECT_EQ(grid.Row(), 7);
    EXPECT_EQ(grid.RowSel(), 2);
    EXPECT_EQ(grid.selectionModel()->selectedIndexes().size(), 10);              // the view shows the same rows
    EXPECT_FALSE(grid.selectionModel()->isSelected(grid.model()->index(4, 1)));  // grid row 5
    EXPECT_EQ(client::GridSelectionText(grid),
              "T1\tT2\r\nr2c1\tr2c2\r\nr3c1\tr3c2\r\nr4c1\tr4c2\r\nr6c1\tr6c2\r\nr7c1\tr7c2");
    EXPECT_THROW(grid.SelectRowBlocks({{1, 9}}, false, 1, 1), vb::VbError);
    EXPECT_EQ(grid.SelectedRowBlocks().size(), 2u);  // a refused one leaves it as it was
    // Setting the opposite corner makes it one block from the anchor.
    grid.SetRowSel(5);
    EXPECT_EQ(grid.SelectedRowBlocks(), (std::vector<ui::FlexGrid::RowBlock>{{5, 7}}));
}

TEST_F(GridHelpersTest, ASelectionTouchingRowZeroCopiesNothing) {
    Fill(grid, 4);
    QGuiApplication::clipboard()->setText("before");
    grid.SetRow(0);
    grid.SetRowSel(3);
    client::CopyGridSelectionToClipboard(state, grid);
    EXPECT_EQ(state.SendLogLastCommand, 8);  // set whatever happens
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");

    ui::FlexGrid import;
    import.setObjectName("grdImport");
    Fill(import, 4);
    import.SetFixedRows(0);
    client::SelectAllGridCells(import);
    client::CopyGridSelectionToClipboard(state, import);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

TEST_F(GridHelpersTest, TooltipShowsTheCellUnderTheMouse) {
    Fill(grid, 30);
    grid.SetColWidth(0, 0);  // the hidden ID column
    grid.SetColWidth(1, 1500);
    grid.SetColWidth(2, 1500);
    const double h = client::GridRowHeight(grid);
    const double top = grid.RowPos(1);
    int col = 9, row = 9;

    client::ShowGridCellToolTip(grid, 100, static_cast<float>(h / 2), col, row);  // title row
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 1);
    EXPECT_EQ(grid.ToolTipText(), "T1");

    client::ShowGridCellToolTip(grid, 1600, static_cast<float>(top + 2 * h + h / 2), col, row);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(col, 2);
    EXPECT_EQ(grid.ToolTipText(), "r3c2");

    grid.SetTopRow(11);  // row 11 is now right below the title row
    client::ShowGridCellToolTip(grid, 1600, static_cast<float>(grid.RowPos(11) + h / 2), col, row);
    EXPECT_EQ(row, 11);
    EXPECT_EQ(grid.ToolTipText(), "r11c2");

    client::ShowGridCellToolTip(grid, 0, static_cast<float>(top + h / 2), col, row);  // left of column 0
    EXPECT_EQ(col, -1);
    EXPECT_EQ(grid.ToolTipText(), "r11c2");  // unchanged
}

}  // namespace

// A grid over a query of 3000 journal rows whose records 1, 2, 5 and 9 another program deleted
// before the grid read them (their keys came with the first page): those rows are empty lines,
// and no reader of the selection takes them for records. The blocks end at records and reading
// them reads only the rows at their ends.
TEST_F(GridHelpersTest, TheReadersOfASelectionLeaveEmptyLinesOut) {
    dbtest::TempDatabase tmp;
    tmp.Open().Execute(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 3000) "
        "INSERT INTO SendJournal (lJobID, sName) SELECT 1, 'Name ' || x FROM n");
    db::DataControl dta;
    dta.SetDatabaseName(tmp.Path());
    dta.SetRecordSource("select lID, sName from SendJournal order by lID");
    dta.Refresh();
    auto* model = new ui::BoundGridModel(&dta);
    ui::FlexGrid bound;
    bound.SetBacking(model);
    tmp.Open().Execute("DELETE FROM SendJournal WHERE lID IN (1, 2, 5, 9)");

    client::SelectAllGridCells(bound);
    EXPECT_EQ(client::SelectedRecordBlocks(bound), (std::vector<ui::FlexGrid::RowBlock>{{3, 3000}}));
    EXPECT_LE(model->CachedRowCount(), 4);  // rows 1 to 3 and 3000
    EXPECT_EQ(client::GridRowKey(bound, 2), std::nullopt);
    EXPECT_EQ(client::GridRowKey(bound, 3), 3);

    bound.SetTopRow(5);
    // A block of empty lines, one with an empty line inside and one ending at an empty line.
    bound.SelectRowBlocks({{1, 2}, {4, 6}, {8, 9}}, true, 1, 1);
    EXPECT_EQ(client::SelectedRecordBlocks(bound), (std::vector<ui::FlexGrid::RowBlock>{{4, 6}, {8, 8}}));
    EXPECT_EQ(client::SelectedDataRows(bound), (std::vector<int>{4, 6, 8}));
    EXPECT_EQ(client::GridRowKeys(bound, client::SelectedGridRows(bound)), (std::vector<int32_t>{4, 6, 8}));
    const client::GridKeySelection saved = client::SaveGridKeySelection(bound);
    EXPECT_EQ(saved.keys, (std::vector<int32_t>{4, 6, 8}));
    EXPECT_EQ(saved.topKey, 0);  // the top row is an empty line
    EXPECT_EQ(client::GridSelectionText(bound), "sName\r\nName 4\r\nName 6\r\nName 8");

    // After a refresh the empty lines are gone and the selection goes back onto its records.
    dta.Refresh();
    client::RestoreGridKeySelection(bound, saved);
    EXPECT_EQ(bound.SelectedRowBlocks(), (std::vector<ui::FlexGrid::RowBlock>{{2, 3}, {5, 5}}));
    EXPECT_EQ(client::GridRowKeys(bound, client::SelectedGridRows(bound)), saved.keys);

    // Empty lines alone are no selection: no keys, nothing to copy.
    tmp.Open().Execute("DELETE FROM SendJournal WHERE lID IN (100, 101)");  // rows 96 and 97
    bound.SetRow(96);
    bound.SetRowSel(97);
    EXPECT_TRUE(client::SelectedRecordBlocks(bound).empty());
    EXPECT_TRUE(client::SaveGridKeySelection(bound).keys.empty());
    QGuiApplication::clipboard()->setText("before");
    client::CopyGridSelectionToClipboard(state, bound);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

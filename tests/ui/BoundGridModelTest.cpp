#include <gtest/gtest.h>
#include <QHeaderView>
#include <QSignalSpy>

#include "DbFixtures.h"
#include "UiTestSupport.h"
#include "db/DataControl.h"
#include "db/Recordset.h"
#include "db/StatementYield.h"
#include "ui/BoundGridModel.h"
#include "ui/FlexGrid.h"
#include "vb/VbError.h"

namespace {

class BoundGridModelTest : public ::testing::Test, protected uitest::WithGuiApplication {
protected:
    void SetUp() override {
        uitest::EnsureGuiApplication();
        db::Database cur = tmp.Open();
        cur.Execute(
            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
            "INSERT INTO SendJournal (lJobID, sName, sRecipient, dSubmissionDate) "
            "SELECT x % 7, 'Name ' || x, '0049' || x, CASE WHEN x = 1 THEN 45000.5 ELSE NULL END FROM n",
            {kRows});
        dta.SetDatabaseName(tmp.Path());
        dta.SetRecordSource("select lID, lJobID, sName, sRecipient, dSubmissionDate from SendJournal");
        dta.Refresh();
        grid.resize(500, 300);
        model = new ui::BoundGridModel(&dta);
        grid.SetBacking(model);
        grid.show();
        QCoreApplication::processEvents();
    }

    static constexpr int kRows = 5000;
    dbtest::TempDatabase tmp;
    db::DataControl dta;
    ui::FlexGrid grid;
    ui::BoundGridModel* model = nullptr;
};

TEST_F(BoundGridModelTest, ShowsTheQueryWithTitlesAndReadsOnlyTheRowsShown) {
    EXPECT_EQ(grid.Rows(), kRows + 1);
    EXPECT_EQ(grid.Cols(), 5);
    EXPECT_EQ(grid.TextMatrix(0, 2), "sName");
    EXPECT_EQ(grid.TextMatrix(1, 0), "1");
    EXPECT_EQ(grid.TextMatrix(1, 2), "Name 1");
    EXPECT_EQ(grid.TextMatrix(2, 4), "");  // NULL
    EXPECT_FALSE(grid.TextMatrix(1, 4).isEmpty());
    EXPECT_LT(model->CachedRowCount(), 100);
    grid.SetTopRow(kRows);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.TextMatrix(kRows, 2), QStringLiteral("Name %1").arg(kRows));
    EXPECT_LT(model->CachedRowCount(), 200);

    model->SetColumnTitles({"ID", "JobID", "Name"});
    EXPECT_EQ(grid.TextMatrix(0, 2), "Name");
    EXPECT_EQ(grid.TextMatrix(0, 3), "sRecipient");
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), "ID");
}

TEST_F(BoundGridModelTest, RefreshOfTheDataControlReloadsAndKeepsColumnWidths) {
    grid.SetColWidth(0, 0);
    grid.SetColWidth(2, 1500);
    grid.SetRow(5);
    grid.SetTopRow(100);
    tmp.Open().Execute("delete from SendJournal where lID <= 10");
    dta.Refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.Rows(), kRows - 10 + 1);
    EXPECT_EQ(grid.TextMatrix(1, 0), "11");
    EXPECT_DOUBLE_EQ(grid.ColWidth(0), 0);
    EXPECT_DOUBLE_EQ(grid.ColWidth(2), 1500);
    EXPECT_EQ(grid.TopRow(), 1);
    EXPECT_EQ(grid.Row(), 1);
}

TEST_F(BoundGridModelTest, TheGridShowsTheDataControlsRecordsetWithoutMovingIt) {
    // The rows are those of the data control's own recordset: a row deleted through it shows
    // empty, and painting any rows leaves its cursor and a row being added where they were.
    db::Recordset& rs = dta.Recordset();
    rs.SetAbsolutePosition(kRows - 10);  // a row the grid has not shown yet
    rs.Delete();
    rs.SetAbsolutePosition(6);
    rs.AddNew();
    rs.SetValue("sName", "being added");
    grid.SetTopRow(kRows - 20);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.TextMatrix(kRows, 2), QStringLiteral("Name %1").arg(kRows));
    EXPECT_EQ(grid.TextMatrix(kRows - 9, 2), "");
    EXPECT_EQ(grid.TextMatrix(kRows - 8, 2), QStringLiteral("Name %1").arg(kRows - 8));
    rs.Update();
    EXPECT_EQ(rs.AbsolutePosition(), 6);
    EXPECT_EQ(rs.Value("sName").toString(), "Name 7");
    // Once the data control is closed the grid shows no rows' texts, and does not fail.
    dta.Close();
    grid.SetTopRow(1);
    EXPECT_EQ(grid.TextMatrix(kRows - 100, 2), "");
}

TEST_F(BoundGridModelTest, StructureBelongsToTheQuery) {
    EXPECT_THROW(grid.AddItem("x"), vb::VbError);
    EXPECT_THROW(grid.SetRows(3), vb::VbError);
    grid.SetTextMatrix(3, 2, "shown only");
    EXPECT_EQ(grid.TextMatrix(3, 2), "shown only");
    dta.Refresh();
    EXPECT_EQ(grid.TextMatrix(3, 2), "Name 3");
}

TEST_F(BoundGridModelTest, AnEmptyQueryLeavesTheTitleRow) {
    dta.SetRecordSource("select lID, sName from SendJournal where lID < 0");
    dta.Refresh();
    EXPECT_EQ(grid.Rows(), 1);
    EXPECT_EQ(grid.Cols(), 2);
    EXPECT_EQ(grid.Row(), 0);
    EXPECT_EQ(grid.TopRow(), 0);
}

}  // namespace

// While a long statement of the connection gives way to the window (a search), rows the grid has
// read show as they were and rows it has not read show empty without being read or kept; they
// are read at the next paint after the statement.
TEST_F(BoundGridModelTest, RowsNotReadYetWaitWhileAStatementOfTheConnectionYields) {
    const QString shown = grid.TextMatrix(1, 2);
    const int far = kRows - 10;
    int yields = 0;
    {
        const db::StatementYield yield(
            dta.Database(),
            [&] {
                ++yields;
                EXPECT_EQ(grid.TextMatrix(1, 2), shown);
                EXPECT_EQ(grid.TextMatrix(far, 2), "");
            },
            std::chrono::milliseconds(0));
        dta.Database().Scalar("select count(*) from SendJournal a, SendJournal b where a.lID < 300");
    }
    EXPECT_GT(yields, 0);
    EXPECT_EQ(grid.TextMatrix(far, 2), QStringLiteral("Name %1").arg(far));
}

// A row whose record another program deleted before the grid read it shows as an empty line and
// is gone; a row read before the deletion keeps its texts and is not; rows of a later page of
// keys move up past the deleted ones and leave empty lines at the end. Title row and live rows are
// never gone, and neither is a row that cannot be read while a statement of the connection yields.
TEST_F(BoundGridModelTest, AnEmptyLineIsARowThatIsGone) {
    dta.SetRecordSource("select lID, lJobID, sName from SendJournal where lID <= 600 ORDER BY lID");
    dta.Refresh();
    ASSERT_EQ(grid.TextMatrix(2, 0), "2");  // shown
    int yields = 0;
    {
        const db::StatementYield yield(
            dta.Database(),
            [&] {
                ++yields;
                EXPECT_FALSE(grid.RowIsGone(100));
            },
            std::chrono::milliseconds(0));
        tmp.Open().Execute("delete from SendJournal where lID in (2, 100, 101, 400)");  // another program
        dta.Database().Scalar("select count(*) from SendJournal a, SendJournal b where a.lID < 50");
    }
    EXPECT_GT(yields, 0);
    std::vector<int> gone;
    for (int r = 0; r < grid.Rows(); ++r) {
        if (grid.RowIsGone(r)) gone.push_back(r);
        EXPECT_EQ(grid.RowIsGone(r), grid.TextMatrix(r, 0).isEmpty()) << r;
    }
    EXPECT_EQ(gone, (std::vector<int>{100, 101, 600}));
    EXPECT_EQ(grid.TextMatrix(2, 0), "2");
    EXPECT_EQ(grid.TextMatrix(400, 0), "401");
    EXPECT_THROW(grid.RowIsGone(601), vb::VbError);
    // A refresh shows the records left, none of them gone; a grid of its own texts has none.
    dta.Refresh();
    ASSERT_EQ(grid.Rows(), 597);
    for (int r = 0; r < grid.Rows(); ++r) EXPECT_FALSE(grid.RowIsGone(r)) << r;
    ui::FlexGrid memory;
    memory.SetRows(3);
    EXPECT_FALSE(memory.RowIsGone(2));
}

// A row's cells are read in one step with the check that it shows a record: a row read before
// another program deleted its record gives its texts while they are kept; once many other rows
// were read, it is read again and gives none (where its bare cells read as empty texts). Cells the
// code set show; while a statement of the connection yields, a row not read yet gives none.
TEST_F(BoundGridModelTest, ARowsCellsAreReadWithTheCheckThatItShowsARecord) {
    ASSERT_EQ(grid.RowCells(3, 0, 2), (QStringList{"3", "3", "Name 3"}));
    tmp.Open().Execute("delete from SendJournal where lID = 3");           // another program
    EXPECT_EQ(grid.RowCells(3, 2, 0), (QStringList{"3", "3", "Name 3"}));  // either order of columns
    for (int r = 10; r < 10 + 2100; ++r) ASSERT_TRUE(grid.RowCells(r, 2, 2)) << r;
    EXPECT_EQ(grid.RowCells(3, 0, 2), std::nullopt);
    EXPECT_EQ(grid.TextMatrix(3, 2), "");
    grid.SetTextMatrix(4, 2, "set here");
    EXPECT_EQ(grid.RowCells(4, 1, 2), (QStringList{"4", "set here"}));
    EXPECT_EQ(grid.RowCells(0, 2, 3), (QStringList{"sName", "sRecipient"}));
    int yields = 0;
    {
        const db::StatementYield yield(
            dta.Database(),
            [&] {
                ++yields;
                EXPECT_EQ(grid.RowCells(4, 0, 0), QStringList{"4"});
                EXPECT_EQ(grid.RowCells(kRows - 5, 0, 0), std::nullopt);
            },
            std::chrono::milliseconds(0));
        dta.Database().Scalar("select count(*) from SendJournal a, SendJournal b where a.lID < 300");
    }
    EXPECT_GT(yields, 0);
    EXPECT_EQ(grid.RowCells(kRows - 5, 0, 0), QStringList{QString::number(kRows - 5)});
    EXPECT_THROW(grid.RowCells(kRows + 1, 0, 0), vb::VbError);
    ui::FlexGrid memory;
    memory.SetRows(2);
    memory.SetCols(2);
    memory.SetTextMatrix(1, 1, "b");
    EXPECT_EQ(memory.RowCells(1, 0, 1), (QStringList{"", "b"}));
}

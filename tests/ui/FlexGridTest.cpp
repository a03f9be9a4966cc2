/*
 * Drives ui::FlexGrid through its row and column calls and through Qt events sent to it, and
 * checks what both sides then report. Each test gets a new grid, already shown, from the fixture,
 * and most fill it with texts that name their own row and column. Grid rows count the title row as
 * row 0, while the Qt model starts after the fixed rows, so grid row 4 is model row 3 as long as
 * there is one title row. Positions and widths come in twips from the grid's own calls and in
 * pixels from Qt's, which is why many expectations convert. Pending events are processed after
 * showing and filling, so that the layout is done before anything is measured or clicked.
 */
#include <gtest/gtest.h>
#include <QHeaderView>
#include <QHelpEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include "UiTestSupport.h"
#include "ui/FlexGrid.h"
#include "ui/Twips.h"
#include "vb/VbError.h"

namespace {

// Gives the number of the VbError that f throws, or 0 if it returns normally. Other exceptions
// pass through and fail the test.
int ErrorNumber(const std::function<void()>& f) {
    try {
        f();
    } catch (const vb::VbError& e) {
        return e.Number();
    }
    return 0;
}

class FlexGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs the application object before the first widget is constructed, so this comes
        // before make_unique.
        uitest::EnsureGuiApplication();
        grid = std::make_unique<ui::FlexGrid>();
        // PositionsAndWidthsAreInTwips expects exactly this height of 300 pixels.
        grid->resize(400, 300);
        grid->show();
        QCoreApplication::processEvents();
    }

    // A grid with a title row and n data rows "r<i>c<j>".
    void Fill(int dataRows, int cols = 3) {
        grid->SetCols(cols);
        // Cuts the grid to the title row, so that the first AddItem becomes row 1 and the number
        // in each text equals its grid row.
        grid->SetRows(1);
        for (int c = 0; c < cols; ++c) grid->SetTextMatrix(0, c, QStringLiteral("T%1").arg(c));
        for (int r = 1; r <= dataRows; ++r) {
            QStringList cells;
            for (int c = 0; c < cols; ++c) cells << QStringLiteral("r%1c%2").arg(r).arg(c);
            // AddItem splits its text into cells at the tabs: row 1 with three columns is added as
            // r1c0, r1c1 and r1c2.
            grid->AddItem(cells.join(QLatin1Char('\t')));
        }
        QCoreApplication::processEvents();
    }

    QPoint CellCenter(int row, int col) {
        // The point is in viewport coordinates, as QTest::mouseClick on the viewport needs. The
        // title row has no model index and so no cell rectangle; pass data rows that are in view.
        return grid->visualRect(grid->model()->index(row - grid->FixedRows(), col)).center();
    }

    // A pointer, because a grid held by value would be constructed with the fixture, before SetUp
    // has made sure of the application.
    std::unique_ptr<ui::FlexGrid> grid;
};

TEST_F(FlexGridTest, TitleRowIsTheHeaderAndCellsFollowAddItem) {
    Fill(2);
    EXPECT_EQ(grid->Rows(), 3);
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "T1");
    EXPECT_EQ(grid->TextMatrix(2, 2), "r2c2");
    // The grid has three columns, so the fourth text is lost. Index 1 inserts before the old row
    // 1, which becomes row 2.
    grid->AddItem("a\tb\tc\td-dropped", 1);
    EXPECT_EQ(grid->TextMatrix(1, 0), "a");
    EXPECT_EQ(grid->TextMatrix(2, 0), "r1c0");
    grid->AddItem("only");  // missing cells stay empty
    EXPECT_EQ(grid->TextMatrix(4, 0), "only");
    EXPECT_EQ(grid->TextMatrix(4, 2), "");
    grid->Clear();
    // Clear empties the texts, titles included, but keeps the rows: the title row, the two filled
    // and the two added make 5.
    EXPECT_EQ(grid->Rows(), 5);
    EXPECT_EQ(grid->TextMatrix(0, 0), "");
    EXPECT_EQ(grid->TextMatrix(1, 0), "");
}

TEST_F(FlexGridTest, WithoutTitleRowRowZeroIsData) {
    Fill(3);
    grid->SetFixedRows(0);
    // The former title row joins the model as its row 0, so three data rows become four model
    // rows.
    EXPECT_EQ(grid->model()->rowCount(), 4);
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), "T0");
    EXPECT_FALSE(grid->horizontalHeader()->isVisible());
    // With the header hidden, nothing but row 0 lies above row 1.
    EXPECT_DOUBLE_EQ(grid->RowPos(1), ui::PixelsToTwipsY(grid->rowHeight(0)));
}

TEST_F(FlexGridTest, InvalidCoordinatesAndRemovalsRaiseTheGridErrors) {
    Fill(1);
    // The rows are 0 and 1 and the columns 0 to 2, so row 2 here and column 3 below are the first
    // ones out of range.
    EXPECT_EQ(ErrorNumber([&] { grid->TextMatrix(2, 0); }), ui::gridErr::InvalidRowValue);
    EXPECT_EQ(ErrorNumber([&] { grid->SetCol(3); }), ui::gridErr::InvalidColValue);
    EXPECT_EQ(ErrorNumber([&] { grid->SetTopRow(-1); }), ui::gridErr::InvalidRowValue);
    // RemoveItem refuses to take the last data row, whereas SetRows(1) further down may drop it.
    EXPECT_EQ(ErrorNumber([&] { grid->RemoveItem(1); }), ui::gridErr::CannotRemoveLastNonFixedRow);
    EXPECT_EQ(ErrorNumber([&] { grid->SetRows(0); }), ui::gridErr::InvalidPropertyValue);
    grid->SetRows(1);  // cut back to the title row
    EXPECT_EQ(grid->Rows(), 1);
}

TEST_F(FlexGridTest, SettingTheAnchorCollapsesTheSelectionAndTheViewFollows) {
    Fill(6);
    grid->SetRow(2);
    grid->SetCol(0);
    grid->SetRowSel(5);
    grid->SetColSel(2);
    // Rows 2 to 5 by columns 0 to 2: 4 x 3 = 12 cells.
    EXPECT_EQ(grid->selectionModel()->selectedIndexes().size(), 12);
    grid->SetRow(3);
    EXPECT_EQ(grid->RowSel(), 3);  // the corner collapses onto the anchor
    EXPECT_EQ(grid->ColSel(), 0);
    EXPECT_EQ(grid->Col(), 0);
    // Stretches the selection again, this time along row 3, so that SetCol has something to
    // collapse: from three cells to the single cell in column 1.
    grid->SetColSel(2);
    grid->SetCol(1);
    EXPECT_EQ(grid->ColSel(), 1);
    EXPECT_EQ(grid->selectionModel()->selectedIndexes().size(), 1);
    grid->SetRow(0);  // the title row: nothing selected on screen
    EXPECT_TRUE(grid->selectionModel()->selectedIndexes().isEmpty());
}

TEST_F(FlexGridTest, UserClicksSetTheAnchorAndShiftClicksTheCorner) {
    Fill(6);
    QSignalSpy enterCell(grid.get(), &ui::FlexGrid::EnterCell);
    QSignalSpy clicks(grid.get(), &ui::FlexGrid::Click);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCenter(4, 2));
    EXPECT_EQ(grid->Row(), 4);
    EXPECT_EQ(grid->Col(), 2);
    // At least one, since a click may change row and column in separate steps; Click itself must
    // come exactly once.
    EXPECT_GE(enterCell.count(), 1);
    EXPECT_EQ(clicks.count(), 1);
    // The corner may lie above and to the left of the anchor, which stays at row 4, column 2.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, CellCenter(2, 0));
    EXPECT_EQ(grid->Row(), 4);
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_EQ(grid->RowSel(), 2);
    EXPECT_EQ(grid->ColSel(), 0);
    // A right click reports the press but leaves the selection.
    QSignalSpy downs(grid.get(), &ui::FlexGrid::MouseDown);
    // Row 6 lies outside the selected rows 2 to 4, so a selection that followed the right button
    // would show in Row or RowSel.
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, CellCenter(6, 1));
    EXPECT_EQ(downs.count(), 1);
    EXPECT_EQ(grid->Row(), 4);
    EXPECT_EQ(grid->RowSel(), 2);
}

TEST_F(FlexGridTest, TopRowCanReachTheLastRowOnceRowsDoNotFit) {
    Fill(100);
    EXPECT_EQ(grid->TopRow(), 1);
    grid->SetTopRow(40);
    EXPECT_EQ(grid->TopRow(), 40);
    // The last row can stand at the top with empty space below it. Qt's usual scroll range would
    // end earlier, with the last row at the bottom of the view.
    grid->SetTopRow(100);
    EXPECT_EQ(grid->TopRow(), 100);
    grid->SetTopRow(0);  // above the data rows: the first data row
    EXPECT_EQ(grid->TopRow(), 1);
    // Setting Row does not scroll.
    grid->SetRow(90);
    // Row 90 is far out of view here, so a grid that scrolled to its current cell would fail this.
    EXPECT_EQ(grid->TopRow(), 1);
}

TEST_F(FlexGridTest, TopRowSetBeforeTheGridIsShownHolds) {
    ui::FlexGrid hidden;
    hidden.resize(300, 200);
    hidden.SetRows(200);
    // The grid has not been shown yet, so the row asked for has to hold both before and after the
    // layout that show() brings.
    hidden.SetTopRow(150);
    EXPECT_EQ(hidden.TopRow(), 150);
    hidden.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(hidden.TopRow(), 150);
    // The scroll bar counts model rows from 0: grid row 150 less the one title row is 149.
    EXPECT_EQ(hidden.verticalScrollBar()->value(), 149);
}

TEST_F(FlexGridTest, PositionsAndWidthsAreInTwips) {
    Fill(50);
    const double header = grid->RowPos(1);
    EXPECT_DOUBLE_EQ(grid->RowPos(0), 0.0);
    EXPECT_DOUBLE_EQ(header, ui::PixelsToTwipsY(grid->horizontalHeader()->height()));
    const double rowHeight = grid->RowPos(2) - grid->RowPos(1);
    EXPECT_DOUBLE_EQ(rowHeight, ui::PixelsToTwipsY(grid->rowHeight(0)));
    grid->SetTopRow(3);
    // Positions are measured from the grid's top edge and move with scrolling. With row 3 directly
    // below the header, row 1 lies two row heights higher, which is above that edge.
    EXPECT_LT(grid->RowPos(1), 0.0);  // scrolled out above
    EXPECT_DOUBLE_EQ(grid->RowPos(3), header);

    // At 96 dpi a pixel is 15 twips, so 1500 is 100 pixels and 750 is 50. Widths that are whole
    // pixels come back unchanged, which the exact comparisons need.
    grid->SetColWidth(0, 1500);
    // Width 0 hides the column instead of leaving a thin one, and any later width above 0 shows it
    // again.
    grid->SetColWidth(1, 0);
    EXPECT_DOUBLE_EQ(grid->ColWidth(0), 1500);
    EXPECT_TRUE(grid->isColumnHidden(1));
    EXPECT_DOUBLE_EQ(grid->ColWidth(1), 0);
    EXPECT_DOUBLE_EQ(grid->ColPos(1), 1500);
    EXPECT_DOUBLE_EQ(grid->ColPos(2), 1500);  // the hidden column takes no room
    grid->SetColWidth(1, 750);
    EXPECT_FALSE(grid->isColumnHidden(1));
    // 1500 for column 0 plus 750 for column 1.
    EXPECT_DOUBLE_EQ(grid->ColPos(2), 2250);
    EXPECT_DOUBLE_EQ(grid->HeightTwips(), ui::PixelsToTwipsY(300));
}

TEST_F(FlexGridTest, AlignmentGeneralPutsNumbersRight) {
    Fill(1, 2);
    grid->SetTextMatrix(1, 0, "123");
    grid->SetTextMatrix(1, 1, "abc");
    auto alignment = [&](int col) {
        // Model row 0 is grid row 1, the data row set above.
        return grid->model()->index(0, col).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    };
    // Until a column alignment is set, each cell's text decides its side; the mask looks at the
    // horizontal part only.
    EXPECT_TRUE(alignment(0) & Qt::AlignRight);
    EXPECT_TRUE(alignment(1) & Qt::AlignLeft);
    grid->SetColAlignment(0, ui::flexAlignLeftCenter);
    // A column alignment that is set wins over the content: 123 now stands on the left.
    EXPECT_EQ(alignment(0), Qt::AlignLeft | Qt::AlignVCenter);
    // The column is valid, so the error is about the alignment value and not about the column.
    EXPECT_EQ(ErrorNumber([&] { grid->SetColAlignment(0, 10); }), ui::gridErr::InvalidPropertyValue);
}

TEST_F(FlexGridTest, KeysGoToTheHandlersAndNotToBuiltInSelectAllOrCopy) {
    Fill(5);
    grid->SetRow(2);
    grid->SetCol(1);
    std::vector<int> keys;
    std::vector<int> chars;
    // Handlers get the event by reference, which lets them mark it as handled, as the one for the
    // Down key does below.
    QObject::connect(grid.get(), &ui::FlexGrid::KeyDown, [&](ui::GridKeyEvent& k) { keys.push_back(k.key); });
    QObject::connect(grid.get(), &ui::FlexGrid::KeyPress, [&](int& ascii) { chars.push_back(ascii); });
    grid->setFocus();
    QTest::keyClick(grid.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_NE(std::find(keys.begin(), keys.end(), Qt::Key_A), keys.end());  // Ctrl itself comes too
    // Ctrl+A arrives as its control character: A is 65, and 65 - 64 = 1.
    EXPECT_EQ(chars, std::vector<int>{1});
    EXPECT_EQ(grid->selectionModel()->selectedIndexes().size(), 1);  // no built-in select all
    // A handled key does not move the current cell.
    QObject::connect(grid.get(), &ui::FlexGrid::KeyDown, [&](ui::GridKeyEvent& k) {
        if (k.key == Qt::Key_Down) k.handled = true;
    });
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(grid->Row(), 2);
    // Up is not marked as handled, so the grid moves from row 2 to row 1. This shows that it was
    // the flag that held the cell still for Down.
    QTest::keyClick(grid.get(), Qt::Key_Up);
    EXPECT_EQ(grid->Row(), 1);
}

TEST_F(FlexGridTest, TheGridLeavesTheWheelToItsWindow) {
    Fill(200);
    // An angle delta of -120 is one notch downwards, and 200 rows leave plenty of room to scroll.
    QWheelEvent wheel(QPointF(50, 50), grid->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(grid->viewport(), &wheel);
    EXPECT_EQ(grid->TopRow(), 1);
}

TEST_F(FlexGridTest, ToolTipTextIsKeptByTheGrid) {
    Fill(1);
    grid->SetToolTipText("full text");
    EXPECT_EQ(grid->ToolTipText(), "full text");
}

TEST_F(FlexGridTest, ColumnsFitTheirTitlesWhenTheyAreSetOrTheTitlesChange) {
    Fill(3);
    // The width in pixels the header wants for a title. It is asked for anew on each use, so it
    // follows later changes of text and font.
    const auto needs = [&](int col) { return grid->horizontalHeader()->sectionSizeHint(col); };
    // Off: a narrow width stays narrow.
    grid->SetTextMatrix(0, 1, QStringLiteral("Telefonnummer des Empfängers"));
    grid->SetColWidth(1, 200);
    EXPECT_LT(grid->columnWidth(1), needs(1));
    // Switching the fit on widens columns that are too narrow at once, without a new SetColWidth.
    grid->SetTitlesFit(true);
    EXPECT_EQ(grid->columnWidth(1), needs(1));
    EXPECT_NEAR(grid->TitleWidth(1), ui::PixelsToTwipsX(needs(1)), 1.0);
    // Widths set later, a title in another language, a longer title in a bigger font.
    grid->SetColWidth(0, 100);
    EXPECT_EQ(grid->columnWidth(0), needs(0));
    grid->SetColWidth(2, 4000);
    const int wide = grid->columnWidth(2);
    EXPECT_GT(wide, needs(2));
    // The column still has the width of its long title here; the shorter one must leave it alone.
    const int before = grid->columnWidth(1);
    grid->SetTextMatrix(0, 1, QStringLiteral("Nummer"));
    EXPECT_EQ(grid->columnWidth(1), before);  // a shorter title narrows nothing
    grid->SetTextMatrix(0, 0, QStringLiteral("Nombre de pila del destinatario"));
    EXPECT_EQ(grid->columnWidth(0), needs(0));
    QFont bigger = grid->font();
    bigger.setPointSizeF(bigger.pointSizeF() * 2);
    grid->setFont(bigger);
    // The size hint is measured in the header's own font, so the header gets the bigger font as
    // well as the grid.
    grid->horizontalHeader()->setFont(bigger);
    grid->SetColWidth(0, 100);
    EXPECT_EQ(grid->columnWidth(0), needs(0));
    EXPECT_EQ(grid->columnWidth(2), wide);  // wide enough already
    // A hidden column stays hidden; the user's own narrower drag stays.
    grid->SetColWidth(2, 0);
    // Widening this column to its new title would bring it back into view, so the fit has to skip
    // hidden columns.
    grid->SetTextMatrix(0, 2, QStringLiteral("Tratamiento del destinatario"));
    EXPECT_TRUE(grid->isColumnHidden(2));
    // A direct resize of the section stands in for the user's drag; unlike SetColWidth it may go
    // below the title's width.
    grid->horizontalHeader()->resizeSection(0, 20);
    EXPECT_EQ(grid->columnWidth(0), 20);
}

TEST_F(FlexGridTest, AColumnWidenedByItsTitleKeepsTheWidthAskedForAsItsShare) {
    Fill(3);
    grid->SetTitlesFit(true);
    grid->SetTextMatrix(0, 1, QStringLiteral("Nombre de pila del destinatario"));
    grid->SetColWidth(1, 100);
    // ColWidth tells the width on screen and ShareWidth the one asked for. The margin of 30 twips,
    // 2 pixels at 96 dpi, rules out a difference that is mere rounding.
    EXPECT_GT(grid->ColWidth(1), 100.0 + 30);  // widened to its title
    EXPECT_EQ(grid->ShareWidth(1), 100.0);     // the width asked for
    grid->SetColWidth(2, 0);
    EXPECT_EQ(grid->ShareWidth(2), 0.0);
    // A drag by the user is the column's share from then on.
    grid->horizontalHeader()->resizeSection(1, 200);
    // The drag replaces the 100 twips asked for earlier; at 96 dpi, 200 pixels are 3000 twips.
    EXPECT_NEAR(grid->ShareWidth(1), ui::PixelsToTwipsX(200), 1.0);
}

TEST_F(FlexGridTest, ATitleTooWideForItsColumnShowsWholeAsToolTip) {
    Fill(1, 2);
    const QString title = QStringLiteral("A title much wider than its column");
    grid->SetTextMatrix(0, 0, title);
    grid->SetTextMatrix(0, 1, QStringLiteral("T1"));
    // Qt's own call takes pixels: 40 cut the long title, while 200 leave room for T1.
    grid->setColumnWidth(0, 40);
    grid->setColumnWidth(1, 200);
    grid->SetToolTipText(QStringLiteral("cell text"));
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->HeaderToolTip(0), title);
    EXPECT_EQ(grid->HeaderToolTip(1), QString());

    // Pointing at the titles: the clipped one shows whole, the other gives the grid's tool tip.
    QHeaderView* header = grid->horizontalHeader();
    const auto toolTipAt = [&](int col) {
        // A point 5 pixels inside the section, halfway down the header.
        const QPoint at(header->sectionViewportPosition(col) + 5, header->height() / 2);
        QHelpEvent help(QEvent::ToolTip, at, header->mapToGlobal(at));
        // Sent straight to the header, the event brings up the tool tip without a real pointer
        // resting there.
        QCoreApplication::sendEvent(header, &help);
        return QToolTip::text();
    };
    EXPECT_EQ(toolTipAt(0), title);
    EXPECT_EQ(toolTipAt(1), QStringLiteral("cell text"));
    // Widened, the title shows whole and needs no tool tip.
    grid->setColumnWidth(0, header->sectionSizeHint(0) + 10);
    EXPECT_EQ(grid->HeaderToolTip(0), QString());
}

TEST_F(FlexGridTest, ACutCellShowsItsWholeTextAsToolTip) {
    Fill(2, 2);
    const QString number = QStringLiteral("+491701234567");
    grid->SetTextMatrix(1, 0, number);
    // Its column gets 200 pixels, so what makes this cell count as cut is the line break and not
    // the width.
    grid->SetTextMatrix(2, 1, QStringLiteral("two\r\nlines"));
    grid->setColumnWidth(0, 40);
    grid->setColumnWidth(1, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->CellToolTip(1, 0), number);
    EXPECT_EQ(grid->CellToolTip(1, 1), QString());                       // fits
    EXPECT_EQ(grid->CellToolTip(2, 1), QStringLiteral("two\r\nlines"));  // more lines than the row
    EXPECT_EQ(grid->CellToolTip(0, 0), QString());                       // the title row has the header's tool tip
    // The rows end at 2. Row 3 gives an empty text here, where TextMatrix would raise an error.
    EXPECT_EQ(grid->CellToolTip(3, 0), QString());

    // Pointing at the cut cell shows it whole; a grid's own tool tip goes first.
    const auto toolTipAt = [&](int row, int col) {
        const QPoint at = CellCenter(row, col);
        QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(grid->viewport(), &help);
        // Without a visible tool tip the result is empty, so a text left from an earlier one
        // cannot pass for a new one.
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(toolTipAt(1, 0), number);
    grid->SetToolTipText(QStringLiteral("the grid's own"));
    EXPECT_EQ(toolTipAt(1, 0), QStringLiteral("the grid's own"));
    grid->SetToolTipText(QString());
    // Wide enough, the number needs no tool tip; nor does a hidden column.
    grid->setColumnWidth(0, 300);
    EXPECT_EQ(grid->CellToolTip(1, 0), QString());
    grid->setColumnWidth(0, 40);
    // A hidden column has no room for its text either, yet there is no cell to point at, so it
    // must not count as cut.
    grid->setColumnHidden(0, true);
    EXPECT_EQ(grid->CellToolTip(1, 0), QString());
}

TEST_F(FlexGridTest, AColumnSetToFitItsCellsKnowsItsWidestCellAndTellsWhenItOutgrowsTheColumn) {
    Fill(2, 2);
    grid->setColumnWidth(1, 60);
    QSignalSpy changed(grid.get(), &ui::FlexGrid::CellsFitChanged);
    // 0 stands for nothing measured: the column is not set to fit, or, as after Clear below, its
    // cells have no text.
    EXPECT_EQ(grid->CellsFitWidth(1), 0.0);  // not set
    grid->SetCellsFit(1, true);
    // Setting it measures the rows already there, not just those added later.
    EXPECT_EQ(grid->CellsFitWidth(1), grid->CellTextWidth(QStringLiteral("r1c1")));
    EXPECT_EQ(changed.count(), 0);  // "r1c1" fits in 60 px
    // A wider cell, by a row added (as the recipients list takes them) or changed.
    const QString number = QStringLiteral("00491701234567");
    grid->AddItem(QStringLiteral("x\t") + number);
    // The widest cell is now in row 3, the row just added; it outgrows the 60 pixels and is
    // reported at once.
    EXPECT_EQ(grid->CellsFitWidth(1), grid->CellTextWidth(number));
    EXPECT_EQ(changed.count(), 1);
    grid->SetTextMatrix(1, 1, number + QStringLiteral("99"));
    EXPECT_EQ(grid->CellsFitWidth(1), grid->CellTextWidth(number + QStringLiteral("99")));
    EXPECT_EQ(changed.count(), 2);
    // Wide enough, nothing to tell; without the rows it needs no more than what is left.
    grid->setColumnWidth(1, 300);
    // This text is one digit shorter than the widest and fits into 300 pixels, so neither reason
    // for a signal applies.
    grid->SetTextMatrix(2, 1, number + QStringLiteral("9"));
    EXPECT_EQ(changed.count(), 2);
    // Rows removed may need less: told once, when the events of the moment are done.
    grid->RemoveItem(1);
    // Row 1 again, because the rows moved up. The two longer texts are gone and the row added with
    // the plain number is left.
    grid->RemoveItem(1);
    EXPECT_EQ(changed.count(), 2);
    QCoreApplication::processEvents();
    // Both removals together give one signal, from the event loop; growth was reported directly
    // within the call.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(grid->CellsFitWidth(1), grid->CellTextWidth(number));
    // Clear leaves the row in place without text, so the need falls to 0 and is again reported
    // only after the events.
    grid->Clear();
    EXPECT_EQ(grid->CellsFitWidth(1), 0.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 4);
    // Columns not set are not measured.
    EXPECT_EQ(grid->CellsFitWidth(0), 0.0);
    grid->SetCellsFit(1, false);
    // With the fit switched off, even a text twice as long is neither measured nor reported.
    grid->SetTextMatrix(1, 1, number + number);
    EXPECT_EQ(grid->CellsFitWidth(1), 0.0);
    EXPECT_EQ(changed.count(), 4);
}

}  // namespace

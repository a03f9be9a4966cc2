#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <chrono>
#include <cmath>

#include "EmptyLineSelections.h"
#include "OtherConnection.h"
#include "RecipientsTestSupport.h"
#include "foundation/LanguageTexts.h"
#include "mainwindow/CoalescedSearch.h"
#include "mainwindow/frmPhonebookSearch.h"

using namespace client;
using rcptest::MainWindowFixture;

namespace {

class PhonebookSearch : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Load({{"Anna", "0049170001"}, {"Bert", "0049170002"}, {"Cleo", "0041790003"}, {"Dora", "0049170004"}});
        boxWidget = std::make_unique<QLineEdit>();
    }
    void TearDown() override {
        boxWidget.reset();
        MainWindowFixture::TearDown();
    }
    // Opens the dialog for the box; the function plays the user.
    void Open(const QString& boxText, const std::function<void(frmPhonebookSearch&)>& user) {
        box().setText(boxText);
        bool shown = false;
        ui::SetModalHook([&](QWidget* form) {
            shown = true;
            auto* dialog = qobject_cast<frmPhonebookSearch*>(form);
            ASSERT_NE(dialog, nullptr);
            user(*dialog);
        });
        PickPhoneNumberFromPhonebook(state, box(), window.get());
        ui::SetModalHook({});
        EXPECT_TRUE(shown);
    }
    QString Caption(int count) const { return GetLanguageText(1, 892).replace("<\?\?\?>", QString::number(count)); }

    std::unique_ptr<QLineEdit> boxWidget;
    QLineEdit& box() { return *boxWidget; }
};

}  // namespace

TEST_F(PhonebookSearch, ListsTheRecordsHoldingTheCallersTextAndOkTakesTheLowestSelectedRow) {
    Open("004917", [&](frmPhonebookSearch& dialog) {
        EXPECT_EQ(dialog.txtPhonebookSearch->text(), "004917");
        EXPECT_EQ(Column(*dialog.grdPhonebookSearch, 1), QStringList({"Anna", "Bert", "Dora"}));
        EXPECT_EQ(dialog.windowTitle(), Caption(3));
        EXPECT_EQ(dialog.grdPhonebookSearch->TextMatrix(0, 2), GetLanguageText(1, 197));
        SelectRows(*dialog.grdPhonebookSearch, 3, 1);
        dialog.cmdOk->click();
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(box().text(), "0049170004");
    // Closing stored the window's place and size.
    EXPECT_GT(window->Settings().GetNumber("WindowSettingWidthPhonebookSearch", 0), 0);
    EXPECT_GT(window->Settings().GetNumber("WindowSettingHeightPhonebookSearch", 0), 0);
}

TEST_F(PhonebookSearch, ClosingWhereItOpenedWritesNothing) {
    // The first closing stores the place; the next opening is centred at the same place, so its
    // closing writes nothing: another program's write lock goes unnoticed, nothing is reported.
    Open("", [&](frmPhonebookSearch& dialog) { dialog.cmdCancel->click(); });
    const double top = window->Settings().GetNumber("WindowSettingTopPhonebookSearch", -1);
    mwtest::OtherConnection other(folder.DatabasePath());
    other.HoldWriteLock();
    Open("", [&](frmPhonebookSearch& dialog) { dialog.cmdCancel->click(); });
    other.Release();
    EXPECT_EQ(window->Settings().GetNumber("WindowSettingTopPhonebookSearch", -1), top);
}

TEST_F(PhonebookSearch, EmptyBoxListsEverythingAndCancelKeepsTheBox) {
    Open("", [&](frmPhonebookSearch& dialog) {
        EXPECT_EQ(Column(*dialog.grdPhonebookSearch, 1), QStringList({"Anna", "Bert", "Cleo", "Dora"}));
        emit dialog.grdPhonebookSearch->DblClick();  // the first row is current: same as Ok
    });
    EXPECT_EQ(box().text(), "0049170001");
    Open("0041", [&](frmPhonebookSearch& dialog) { dialog.cmdCancel->click(); });
    EXPECT_EQ(box().text(), "0041");
}

TEST_F(PhonebookSearch, OkInAnEmptyListKeepsTheDialogOpen) {
    Open("nobody", [&](frmPhonebookSearch& dialog) {
        EXPECT_EQ(dialog.grdPhonebookSearch->Rows(), 1);
        EXPECT_EQ(dialog.windowTitle(), Caption(0));
        dialog.cmdOk->click();
        EXPECT_TRUE(dialog.isVisible());
    });
    EXPECT_EQ(box().text(), "nobody");
}

TEST_F(PhonebookSearch, RefusedPatternShowsTheErrorAndTheQuery) {
    Open("Bert", [&](frmPhonebookSearch& dialog) {
        prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKOnly});
        prompts.ExpectMessageBox(
            {.textContains = QString("sName like '*Bert[*'"), .buttons = ui::MsgBoxButtons::OKOnly});
        dialog.txtPhonebookSearch->setText("Bert[");
        prompts.VerifyAllShown();
        EXPECT_TRUE(dialog.txtPhonebookSearch->isEnabled());
        EXPECT_EQ(Column(*dialog.grdPhonebookSearch, 1), QStringList({"Bert"}));  // the grid keeps its rows
        dialog.cmdCancel->click();
    });
    EXPECT_EQ(box().text(), "Bert");
}

// A number cut short is no number: however narrow the user makes the dialog, the numbers show
// whole, also those that come into view by scrolling. The room comes from the names; where they
// cannot give enough, the grid scrolls sideways.
TEST_F(PhonebookSearch, NumbersShowWholeHoweverNarrowTheDialog) {
    {
        db::Database d = folder.Open();
        d.Execute(
            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 300) "
            "INSERT INTO Phonebook (sName, sNumber) SELECT printf('Zeno %03d', x), "
            "CASE WHEN x > 280 THEN '00491701234' || (100000 + x) ELSE '0043' || x END FROM n");
    }
    Open("", [&](frmPhonebookSearch& dialog) {
        ui::FlexGrid& grid = *dialog.grdPhonebookSearch;
        const auto needed = [&](int row) {
            const QString number = grid.TextMatrix(row, 2);
            // The text, the delegate's margins and the grid line.
            const int margin = 2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1);
            return static_cast<int>(std::ceil(QFontMetricsF(grid.font()).horizontalAdvance(number))) + margin + 1;
        };
        const int last = grid.Rows() - 1;  // the long numbers are at the end, out of view at first
        for (const int width : {dialog.width(), 260, 180}) {
            // Made narrow with the short numbers in view, then scrolled to the long ones.
            grid.SetTopRow(1);
            QCoreApplication::processEvents();
            dialog.resize(width, dialog.height());
            for (const int row : {1, last}) {
                grid.SetTopRow(row);
                QCoreApplication::processEvents();
                EXPECT_GE(grid.columnWidth(2), needed(row))
                    << width << " px: " << grid.TextMatrix(row, 2).toStdString();
                // Where the name can give the room, the number is in view without scrolling sideways.
                if (width >= 260) {
                    EXPECT_LE(grid.columnViewportPosition(2) + grid.columnWidth(2), grid.viewport()->width()) << width;
                }
            }
        }
        dialog.cmdCancel->click();
    });
}

// As in the main window: keys typed while the dialog's search runs make one more search when it
// ends, and a close asked for meanwhile closes the dialog then.
TEST_F(PhonebookSearch, KeysTypedWhileASearchRunsMakeOneMoreSearchAndACloseWaitsForIt) {
    {
        db::Database d = folder.Open();
        d.Execute(
            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2000) "
            "INSERT INTO Phonebook (sName, sNumber) SELECT 'Name ' || x, '0043' || x FROM n");
    }
    CoalescedSearch::SetYieldInterval(std::chrono::milliseconds(0));
    Open("", [&](frmPhonebookSearch& dialog) {
        const int before = dialog.Searches().Searches();
        for (const QChar c : QString("ame 19")) {
            QCoreApplication::postEvent(dialog.txtPhonebookSearch,
                                        new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, c));
            QCoreApplication::postEvent(dialog.txtPhonebookSearch,
                                        new QKeyEvent(QEvent::KeyRelease, 0, Qt::NoModifier, c));
        }
        QTest::keyClick(dialog.txtPhonebookSearch, 'N');
        EXPECT_EQ(dialog.Searches().Searches() - before, 2);
        EXPECT_EQ(dialog.txtPhonebookSearch->text(), "Name 19");
        EXPECT_EQ(dialog.grdPhonebookSearch->Rows() - 1, 111);  // 19, 190..199, 1900..1999
        EXPECT_EQ(dialog.windowTitle(), Caption(111));

        QCoreApplication::postEvent(&dialog, new QCloseEvent);
        QTest::keyClick(dialog.txtPhonebookSearch, Qt::Key_Backspace);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.grdPhonebookSearch->Rows() - 1, 1111);  // "Name 1": 1, 10..19, 100..199, 1000..1999
        QApplication::processEvents();
        EXPECT_FALSE(dialog.isVisible());
    });
    CoalescedSearch::SetYieldInterval(std::chrono::milliseconds(30));
    EXPECT_EQ(box().text(), "");  // closed, not Ok
}

// Ok takes the number of the lowest selected row that shows a contact: an empty line (a contact
// another program deleted before the grid read its row) gives no number, and a selection of empty
// lines alone leaves the box as it was.
TEST_F(PhonebookSearch, OkTakesTheLowestSelectedContactBesideEmptyLines) {
    mwtest::OtherConnection other(folder.DatabasePath());
    other.Execute(
        "DELETE FROM Phonebook; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
        "INSERT INTO Phonebook (ID, sName, sNumber, bInvalidNumber) SELECT i, printf('Name %04d', i), "
        "printf('0049170%04d', i), 0 FROM n");
    for (const mwtest::EmptyLineSelection& s : mwtest::EmptyLineSelections()) {
        SCOPED_TRACE(s.what);
        Open("", [&](frmPhonebookSearch& dialog) {
            other.Execute(QString("DELETE FROM Phonebook WHERE ID ") + mwtest::kUnreadRecordsDeleted);
            mwtest::ExpectEmptyLines(*dialog.grdPhonebookSearch);
            if (HasFatalFailure()) return;
            mwtest::Select(*dialog.grdPhonebookSearch, s, 1, 1);
            box().setText("as it was");
            dialog.cmdOk->click();
        });
        EXPECT_EQ(box().text(), s.keys.empty() ? QString("as it was")
                                               : QString("0049170%1").arg(s.keys.back(), 4, 10, QLatin1Char('0')));
        other.Execute(
            "INSERT INTO Phonebook (ID, sName, sNumber, bInvalidNumber) SELECT i, printf('Name %04d', i), "
            "printf('0049170%04d', i), 0 FROM (SELECT 100 AS i UNION SELECT 101 UNION SELECT 200 UNION SELECT 400)");
    }
}

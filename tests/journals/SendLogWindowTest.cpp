// The send journal window on a fixture database: the grid and its caption, the column widths,
// deleting rows, the popup menu and its default item, marking numbers invalid, the details.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "DbFixtures.h"
#include "SendLogFixture.h"
#include "foundation/LanguageTexts.h"
#include "journals/frmDeactivatePendingSMS.h"
#include "journals/frmDetails.h"
#include "journals/frmFilterSendlog.h"

using namespace client;
using namespace sendlogtest;

namespace {

class SendLogWindow : public SendLogTestBase {
protected:
    // The settings of the open database.
    SettingsStore& Settings() { return Main().Settings(); }
};

}  // namespace

TEST_F(SendLogWindow, ShowsTheJournalUnderItsFilterWithTheRecordCount) {
    AddRows(3, 7);
    AddRows(2, 8);
    Main();
    state.SendLogFilter.JobIDFilterActive = true;  // what the job log's Details sets
    state.SendLogFilter.JobIDFilterValue = 8;
    auto log = OpenSendLog();
    ui::FlexGrid& grid = *log->grdSendLog;
    ASSERT_EQ(grid.Rows(), 3);
    EXPECT_EQ(grid.TextMatrix(0, 0), "ID");
    EXPECT_EQ(grid.TextMatrix(0, 1), GetLanguageText(1, 615));
    EXPECT_EQ(grid.TextMatrix(1, 0), "4");
    EXPECT_EQ(grid.TextMatrix(2, 0), "5");
    EXPECT_EQ(grid.Cols(), 18);
    EXPECT_EQ(log->windowTitle(), "Sendlog / Delivery Notifications / 2 Records");
    EXPECT_EQ(log->cmdInquireDeliveryNotification->text(), GetLanguageText(1, 42));
    EXPECT_FALSE(log->cmdDeliveryQuote->isVisibleTo(log.get()));

    // Closing clears the job filter and keeps the others.
    state.SendLogFilter.NameFilterActive = true;
    log->reject();
    EXPECT_FALSE(state.SendLogFilter.JobIDFilterActive);
    EXPECT_EQ(state.SendLogFilter.JobIDFilterValue, 0);
    EXPECT_TRUE(state.SendLogFilter.NameFilterActive);
}

TEST_F(SendLogWindow, ColumnWidthsFromTheSettingsAndBackOnClose) {
    AddRows(1);
    Main();
    for (int n = 1; n <= 18; ++n) state.SendLogFieldEnabled[n] = n == 3 || n == 4 || n == 14;
    Settings().PutNumber("ColWidthSendLog00", 900);
    Settings().PutNumber("ColWidthSendLog01", 1500);
    Settings().PutNumber("ColWidthSendLog02", 0);  // a stored 0 keeps the column hidden
    {
        auto log = OpenSendLog();
        ui::FlexGrid& grid = *log->grdSendLog;
        ASSERT_EQ(grid.Cols(), 4);
        EXPECT_EQ(grid.ColWidth(0), 0);  // field 1 off: the ID stays hidden whatever is stored
        EXPECT_NEAR(grid.ColWidth(1), 1500, 15);
        EXPECT_EQ(grid.ColWidth(2), 0);
        // None stored: 7 %, or the width of its title when that is more.
        EXPECT_NEAR(grid.ColWidth(3), std::max(grid.WidthTwips() * 0.07, grid.TitleWidth(3)), 15);
        grid.SetColWidth(1, 2400);
        log->reject();
    }
    EXPECT_NEAR(Settings().GetNumber("ColWidthSendLog01", -1), 2400, 15);
    EXPECT_EQ(Settings().GetNumber("ColWidthSendLog02", -1), 0);

    // Closing stored the hidden ID column as 0; a width stored for it shows once field 1 is on.
    EXPECT_EQ(Settings().GetNumber("ColWidthSendLog00", -1), 0);
    Settings().PutNumber("ColWidthSendLog00", 900);
    state.SendLogFieldEnabled[1] = true;
    auto log = OpenSendLog();
    EXPECT_NEAR(log->grdSendLog->ColWidth(0), 900, 15);
}

TEST_F(SendLogWindow, DeleteAsksAndRemovesTheSelectedRowsOnly) {
    AddRows(5);
    auto log = OpenSendLog();
    ui::FlexGrid& grid = *log->grdSendLog;
    Select(grid, 4, 2);

    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 45),
                              .buttons = ui::MsgBoxButtons::OKCancel,
                              .icon = ui::MsgBoxIcon::Question,
                              .caption = state.ApplicationTitle},
                             ui::MsgBoxResult::Cancel);
    log->cmdDeleteRows->click();
    EXPECT_EQ(Db().Scalar("select count(*) from SendJournal").toInt(), 5);

    prompts.ExpectMessageBox({}, ui::MsgBoxResult::OK);
    log->cmdDeleteRows->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(state.SendLogLastCommand, sendlogcmd::Delete);
    EXPECT_EQ(Db().Scalar("select group_concat(lID) from SendJournal").toString(), "1,5");
    ASSERT_EQ(grid.Rows(), 3);
    // The saved row 4 lies beyond the rows left: the last row, one cell selected.
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_EQ(grid.RowSel(), 2);
    EXPECT_EQ(log->windowTitle(), "Sendlog / Delivery Notifications / 2 Records");

    // Deleting everything leaves no selection, and the commands on the selection do nothing.
    Select(grid, 1, 2);
    prompts.ExpectMessageBox({}, ui::MsgBoxResult::OK);
    log->cmdDeleteRows->click();
    EXPECT_EQ(grid.Rows(), 1);
    EXPECT_EQ(grid.Row(), 0);
    EXPECT_EQ(grid.Col(), 0);
    log->cmdDeleteRows->click();  // no question
    log->cmdInquireDeliveryNotification->click();
    prompts.VerifyAllShown();
}

TEST_F(SendLogWindow, ADeleteOrMarkThatFailsIsReportedAndKeepsTheRowsDoneBefore) {
    AddRows(6);
    // The database refuses the fourth row and the phone book entry "B" (the connection, which the
    // window shares, kept open so that its handle runs the triggers).
    db::Database d = Db();
    dbtest::RunTriggers(d);
    {
        d.Execute(
            "CREATE TRIGGER refuse_delete BEFORE DELETE ON SendJournal WHEN old.lID = 4 "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        d.Execute(
            "CREATE TRIGGER refuse_mark BEFORE UPDATE ON Phonebook WHEN new.sName = 'B' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        d.Execute(
            "INSERT INTO Phonebook (sName, sNumber, bInvalidNumber) VALUES ('A', '004917000001', 0), "
            "('B', '004917000002', 0), ('C', '004917000003', 0)");
    }
    auto log = OpenSendLog();
    ui::FlexGrid& grid = *log->grdSendLog;

    // Marking rows 1 to 3: the first number stays marked, the one after the failure is not
    // reached; the failure is reported (text 207 and the database's text).
    const ui::MessageBoxExpectation refused{.textContains = GetLanguageText(1, 207) + "\r\nrefused",
                                            .buttons = ui::MsgBoxButtons::OKOnly,
                                            .icon = ui::MsgBoxIcon::Exclamation,
                                            .caption = state.ApplicationTitle};
    Select(grid, 1, 3);
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 887)}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox(refused);
    log->MarkSelectedNumbersAsInvalidWithinPhonebook();
    prompts.VerifyAllShown();
    EXPECT_EQ(Db().Scalar("select group_concat(sName) from Phonebook where bInvalidNumber = 1").toString(), "A");

    // Deleting rows 2 to 5: rows 2 and 3 are gone, 4 failed, 5 was not reached.
    Select(grid, 2, 5);
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 45)}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox(refused);
    log->cmdDeleteRows->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(Db().Scalar("select group_concat(lID) from SendJournal").toString(), "1,4,5,6");
    ASSERT_EQ(grid.Rows(), 5);  // the grid shows what is left
    EXPECT_EQ(grid.TextMatrix(2, 0), "4");
    EXPECT_EQ(log->windowTitle(), "Sendlog / Delivery Notifications / 4 Records");
}

TEST_F(SendLogWindow, PopupDefaultFollowsTheLastCommandAndDeferredItemsRunAfterIt) {
    AddRows(2);
    auto log = OpenSendLog();
    Select(*log->grdSendLog, 1, 1);
    struct Case {
        int16_t last;
        const char* expectedDefault;
    } cases[] = {{0, "mnuInquireDeliveryNotification"},
                 {4, "mnuDetails"},
                 {5, "mnuDeleteRows"},
                 {6, "mnuFilter"},
                 {7, "mnuDBAttributeSettings"},
                 {8, "mnuCopy"},
                 {9, "mnuInquireDeliveryNotification"},
                 {10, "mnuMenu02"}};
    for (const Case& c : cases) {
        state.SendLogLastCommand = c.last;
        prompts.ExpectPopupMenu("mnuEditTop", c.expectedDefault, "");
        log->ShowPopupMenu();
        EXPECT_EQ(state.SendLogLastCommand, c.last);  // nothing chosen, nothing run
    }
    prompts.VerifyAllShown();
    EXPECT_EQ(log->mnuMenu02->text(), GetLanguageText(1, 886));
    EXPECT_FALSE(log->mnuMenu01->isEnabled());

    // The deactivation item opens its dialog once the menu has closed.
    state.SendLogLastCommand = 0;
    QStringList opened;
    ui::SetModalHook([&](QWidget* form) { opened << form->objectName(); });
    prompts.ExpectPopupMenu("mnuEditTop", "mnuInquireDeliveryNotification", "mnuMenu03");
    log->ShowPopupMenu();
    EXPECT_EQ(opened, QStringList{"frmDeactivatePendingSMS"});
    EXPECT_EQ(state.SendLogLastCommand, sendlogcmd::Deactivation);

    // Copy from the popup puts the selection on the clipboard.
    prompts.ExpectPopupMenu("mnuEditTop", "mnuInquireDeliveryNotification", "mnuCopy");
    log->ShowPopupMenu();
    EXPECT_EQ(state.SendLogLastCommand, sendlogcmd::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), GetLanguageText(1, 615) + "\r\n1");
    prompts.VerifyAllShown();
}

TEST_F(SendLogWindow, MarkingNumbersInvalidCountsEachPhonebookEntryOnce) {
    AddRow({.recipient = QString("0049170111")});
    AddRow({.recipient = QString("0049170111")});
    AddRow({.recipient = QString("0049170222")});
    AddRow({.recipient = QVariant()});
    {
        db::Database d = Db();
        d.Execute(
            "INSERT INTO Phonebook (sName, sNumber, bInvalidNumber) VALUES ('A', '0049170111', 0), "
            "('B', '0049170111', 0), ('C', '0049170222', 1), ('D', '0049170333', 0)");
    }
    auto log = OpenSendLog();
    Select(*log->grdSendLog, 1, 4);
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 887), .buttons = ui::MsgBoxButtons::OKCancel},
                             ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.textContains = "2", .icon = ui::MsgBoxIcon::Information});
    log->MarkSelectedNumbersAsInvalidWithinPhonebook();
    prompts.VerifyAllShown();
    EXPECT_EQ(Db().Scalar("select group_concat(sName) from Phonebook where bInvalidNumber = 1").toString(), "A,B,C");

    prompts.ExpectMessageBox({}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 895).left(30)});
    log->MarkSelectedNumbersAsInvalidWithinPhonebook();
    prompts.VerifyAllShown();
    EXPECT_EQ(state.SendLogLastCommand, sendlogcmd::MarkInvalid);
}

TEST_F(SendLogWindow, DetailsOpenForTheRowWhereTheSelectionEnded) {
    AddRows(3);
    auto log = OpenSendLog();
    Select(*log->grdSendLog, 1, 3);
    QString shownName;
    ui::SetModalHook([&](QWidget* form) {
        if (auto* details = qobject_cast<frmDetails*>(form)) shownName = details->lblDetailsName->text();
    });
    log->cmdDetails->click();
    EXPECT_EQ(shownName, "Name 3");
    EXPECT_EQ(state.SendLogLastCommand, sendlogcmd::Details);
}

TEST_F(SendLogWindow, GridKeysSelectCopyDeleteAndOpenDetails) {
    AddRows(3);
    auto log = OpenSendLog();
    ui::FlexGrid& grid = *log->grdSendLog;
    auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&grid, &event);
    };
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(grid.RowSel(), 3);
    EXPECT_EQ(grid.ColSel(), grid.Cols() - 1);

    Select(grid, 2, 3, 2);
    press(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), GetLanguageText(1, 600) + "\r\nName 2\r\nName 3");
    EXPECT_EQ(state.SendLogLastCommand, sendlogcmd::Copy);

    QString shownName;
    ui::SetModalHook([&](QWidget* form) {
        if (auto* details = qobject_cast<frmDetails*>(form)) shownName = details->lblDetailsName->text();
    });
    press(Qt::Key_Return);
    EXPECT_EQ(shownName, "Name 3");

    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 45)}, ui::MsgBoxResult::Cancel);
    press(Qt::Key_Delete);
    prompts.VerifyAllShown();
    EXPECT_EQ(state.SendLogLastCommand, sendlogcmd::Delete);
}

TEST_F(SendLogWindow, CommandsReachTheirRowsOnEveryPage) {
    // 1,200 rows (more than four pages of the recordsets the commands search), phone book
    // entries for the numbers of rows 600 to 610.
    AddRows(1200);
    Db().Execute(
        "INSERT INTO Phonebook (sName, sNumber, bInvalidNumber) SELECT sName, sRecipient, 0 FROM SendJournal "
        "WHERE lID BETWEEN 600 AND 610");
    auto log = OpenSendLog();
    ui::FlexGrid& grid = *log->grdSendLog;
    ASSERT_EQ(grid.Rows(), 1201);

    Select(grid, 610, 600);
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 887)}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 894).replace("<\?\?\?>", "11")});
    log->MarkSelectedNumbersAsInvalidWithinPhonebook();
    prompts.VerifyAllShown();
    EXPECT_EQ(Db().Scalar("select count(*) from Phonebook where bInvalidNumber = 1").toInt(), 11);

    QString shownName;
    ui::SetModalHook([&](QWidget* form) {
        if (auto* details = qobject_cast<frmDetails*>(form)) shownName = details->lblDetailsName->text();
    });
    Select(grid, 1000, 1000);
    log->ShowDetails();
    EXPECT_EQ(shownName, "Name 1000");

    // 700 rows: two commits of the delete.
    Select(grid, 400, 1099);
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 45)}, ui::MsgBoxResult::OK);
    log->DeleteSelectedRows();
    prompts.VerifyAllShown();
    EXPECT_EQ(Db().Scalar("select count(*) from SendJournal").toInt(), 500);
    EXPECT_EQ(Db().Scalar("select count(*) from SendJournal where lID between 400 and 1099").toInt(), 0);
    ASSERT_EQ(grid.Rows(), 501);
    EXPECT_EQ(grid.TextMatrix(400, 0), "1100");  // the row now where the selection began
    EXPECT_EQ(grid.Row(), 400);
}

/*
 * Checks the job log window and the query behind it against a real database in a temporary program
 * folder. The query tests build the SQL from the client state and run it, while the window tests
 * fill the tables, open the log and drive it through buttons, key events or direct calls. A
 * command may ask something or open a dialog, so its answers are scripted and its modal handler
 * set before it is started. The outcome is then read from the grid, the shared client state and
 * the tables. The last two tests put the commands through the same difficult selections from a
 * table of commands.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <algorithm>
#include <functional>
#include <optional>

#include "EmptyLineSelections.h"
#include "JobLogFixture.h"
#include "OtherConnection.h"
#include "db/Transaction.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "journals/JobLogQuery.h"
#include "journals/frmDBAttributeSettings.h"
#include "journals/frmEditJobInfo.h"
#include "journals/frmFilterJoblog.h"
#include "journals/frmJoblog.h"
#include "ui/FlexGrid.h"
#include "ui/LazyComboBox.h"

using namespace client;
using namespace joblogtest;

namespace {

// Tests the query builder without a window: a test changes the field switches and filters in the
// state, builds the query and may run it on the folder's database.
class JobLogQueryTest : public ::testing::Test {
protected:
    // Field numbers start at 1. Every field starts visible, so a test switches off what it does
    // not want to see.
    void SetUp() override {
        mwtest::EnsureApplication();
        for (int n = 1; n <= kJobLogFieldCount; ++n) state.JobLogFieldEnabled[n] = true;
        database = folder.Open();
        state.CurrentDatabase = database;
    }
    // Runs the query with its bound values and collects column 0, which is lID in the queries
    // built here. Running it also shows that the database accepts the statement and knows its
    // columns.
    QList<qint64> Ids(const JobLogQuery& q) {
        QList<qint64> ids;
        db::Recordset rs(database, q.sql, q.params);
        for (; !rs.Eof(); rs.MoveNext()) ids << rs.Value(0).toLongLong();
        return ids;
    }
    mwtest::ProgramFolder folder;
    ClientState state;
    db::Database database;
    // Members are constructed in the order they are declared, so folder has to stay above the
    // store that is opened from it.
    SettingsStore store{folder.Open()};
};

// The job log on four jobs, where job i has the remark "Purpose i" and i messages, ten messages
// altogether. The unequal numbers let a count of the remaining messages show which jobs were
// deleted.
class JobLog : public MainWindowFixture {
protected:
    void SetUp() override {
        // The base class loads the main window and sets database, which the inserts below need.
        MainWindowFixture::SetUp();
        for (int i = 1; i <= 4; ++i) {
            const qint64 id = AddJob(database, {{"JobRemarksField01", QString("Purpose %1").arg(i)},
                                                {"FSMSType", "Text SMS"},
                                                {"FSendingType", "Immediately"},
                                                {"FNumberOfMessages", i},
                                                {"FNumberOfRecipients", i}});
            for (int m = 0; m < i; ++m) AddMessage(database, id, {{"sRecipient", "0049170"}});
        }
    }
    // Opens a job log whose send log is replaced by a counter, so Details can be tested without a
    // second window. The counter belongs to the fixture and goes on counting across several logs
    // of one test.
    std::unique_ptr<frmJoblog> Open() {
        auto log = std::make_unique<frmJoblog>(state, *window);
        log->SetSendLogOpener([this](frmJoblog&) { ++sendLogOpened; });
        return log;
    }
    // Sets the current cell in column 1 first and the far end of the selection after it. rowSel
    // may lie above row: (3, 2) selects the same two jobs as (2, 3), from the bottom up.
    static void Select(ui::FlexGrid& grid, int row, int rowSel) {
        grid.SetRow(row);
        grid.SetCol(1);
        grid.SetRowSel(rowSel);
        grid.SetColSel(1);
    }
    int sendLogOpened = 0;
};

}  // namespace

TEST_F(JobLogQueryTest, VisibleFieldsMakeTheColumnsAndTitles) {
    // With just field 1 left, the query still reads lID, because column 0 is part of every grid
    // and field 1 adds no column of its own.
    for (int n = 2; n <= kJobLogFieldCount; ++n) state.JobLogFieldEnabled[n] = false;
    JobLogQuery q = BuildJobLogQuery(state, store, kLanguageEnglish);
    // The text is compared exactly, including the two spaces before ORDER BY, between which the
    // filter's WHERE clause goes when there is one.
    EXPECT_EQ(q.sql, "SELECT lID FROM Jobs  ORDER BY lID");
    EXPECT_EQ(q.titles, QStringList{"ID"});
    EXPECT_TRUE(q.params.isEmpty());

    // The title loses the brackets, the point, the exclamation mark and the backquote, so "Cost
    // [centre].v2!`x" becomes "Cost centrev2x". The column in the SQL keeps its database name.
    store.PutText("JobRemarksField02", "Cost [centre].v2!`x");
    // Field 3 is JobRemarksField02, field 11 is FJobDate and field 16 is FNumberOfRecipients. The
    // columns follow the field numbers, after lID.
    state.JobLogFieldEnabled[3] = true;
    state.JobLogFieldEnabled[11] = true;
    state.JobLogFieldEnabled[16] = true;
    state.JobLogFieldEnabled[1] = false;  // field 1 only decides the width of column 0
    q = BuildJobLogQuery(state, store, kLanguageGerman);
    EXPECT_EQ(q.sql, "SELECT lID, JobRemarksField02, FJobDate, FNumberOfRecipients FROM Jobs  ORDER BY lID");
    EXPECT_EQ(q.titles, (QStringList{"ID", "Cost centrev2x", GetLanguageText(2, 554), GetLanguageText(2, 559)}));
    // The text comparison above cannot tell whether these columns exist in the table; running the
    // query does.
    EXPECT_NO_THROW(Ids(q));
}

TEST_F(JobLogQueryTest, FilterValuesMatchExactlyThemselves) {
    // Of these six jobs, a is the one the first filter wants. The next one merely begins with the
    // same text and the fourth differs in its type, so a comparison by prefix or a lost second
    // condition would show up as an extra ID.
    const qint64 a = AddJob(database, {{"JobRemarksField02", "O'Brien"}, {"FSMSType", "Text SMS"}});
    AddJob(database, {{"JobRemarksField02", "O'Brien' or '1'='1"}, {"FSMSType", "Text SMS"}});
    const qint64 c =
        AddJob(database, {{"JobRemarksField02", ""}, {"FSMSType", "Text SMS"}, {"FSendingType", "Periodic"}});
    AddJob(database, {{"JobRemarksField02", "O'Brien"}, {"FSMSType", "Operatorlogo"}});
    // This job gets no remark at all, unlike job c, whose remark is an empty text. Both have to be
    // found by an empty filter value.
    const qint64 e = AddJob(database, {{"FSMSType", "Text SMS"}, {"FSendingType", "Periodic"}});
    AddJob(database, {{"FSMSType", "Text SMS"}, {"FSendingType", "Immediately"}});
    JobLogFilterSettings& f = state.JobLogFilter;
    f.RemarksFieldFilterActive[2] = true;
    f.RemarksFieldFilterValue[2] = "O'Brien";
    f.SMSTypeFilterActive = true;
    f.SMSTypeFilterValue = "Text SMS";
    JobLogQuery q = BuildJobLogQuery(state, store, kLanguageEnglish);
    // The values appear as question marks and are passed as parameters, so the apostrophe in
    // O'Brien needs no escaping.
    EXPECT_TRUE(q.sql.endsWith(" FROM Jobs WHERE (JobRemarksField02 = ?) and (FSMSType = ?)  ORDER BY lID"))
        << q.sql.toStdString();
    EXPECT_EQ(Ids(q), QList<qint64>{a});
    // An empty value stands for no value (empty or missing); the sending type filters too.
    f.RemarksFieldFilterValue[2] = "";
    f.SendingTypeFilterActive = true;
    f.SendingTypeFilterValue = "Periodic";
    q = BuildJobLogQuery(state, store, kLanguageEnglish);
    // Jobs c and e are periodic text messages without a remark. The last job added has no remark
    // either but is sent immediately, and job a has one, so both stay out.
    EXPECT_EQ(Ids(q), (QList<qint64>{c, e}));
}

TEST_F(JobLog, LoadShowsTheJobsWithCountAndWidths) {
    // The stored widths are read while the log loads, so they have to be in place before Open.
    window->Settings().PutNumber("ColWidthJobs02", 0);
    window->Settings().PutNumber("ColWidthJobs03", 2500);
    auto log = Open();
    ui::FlexGrid& grid = *log->grdJobLog;
    EXPECT_EQ(log->windowTitle(), "Joblog / 4 Records");
    // One title row and four job rows.
    EXPECT_EQ(grid.Rows(), 5);
    // Column 0 with the ID and one column for each of the fields 2 to 16, so field n stands in
    // column n - 1.
    EXPECT_EQ(grid.Cols(), 16);
    EXPECT_EQ(grid.TextMatrix(0, 0), "ID");
    EXPECT_EQ(grid.TextMatrix(0, 1), "Purpose");
    EXPECT_EQ(grid.TextMatrix(3, 1), "Purpose 3");
    // Column 15 is field 16, the number of recipients, which is 3 for job 3.
    EXPECT_EQ(grid.TextMatrix(3, 15), "3");
    EXPECT_EQ(log->cmdDeleteRows->text(), "Delete selected Jobs");
    EXPECT_EQ(log->mnuCopy->text(), "Copy");
    // Column 0 is hidden without a stored width; a stored 0 hides, a missing width is 7 %.
    EXPECT_EQ(grid.ColWidth(0), 0);
    EXPECT_EQ(grid.ColWidth(2), 0);
    EXPECT_NEAR(grid.ColWidth(3), 2500, 15);
    EXPECT_NEAR(grid.ColWidth(4), std::round(grid.WidthTwips() * 7 / 100), 15);
    // Closing the window stores the current widths under the two-digit column number. The hidden
    // column 0 is stored as 0, not left out.
    log->grdJobLog->SetColWidth(5, 3000);
    log->cmdClose->click();
    EXPECT_NEAR(window->Settings().GetNumber("ColWidthJobs05", -1), 3000, 15);
    EXPECT_EQ(window->Settings().GetNumber("ColWidthJobs00", -1), 0);
    // A stored width of column 0 shows it only while field 1 is visible.
    window->Settings().PutNumber("ColWidthJobs00", 900);
    EXPECT_NEAR(Open()->grdJobLog->ColWidth(0), 900, 15);
    state.JobLogFieldEnabled[1] = false;
    EXPECT_EQ(Open()->grdJobLog->ColWidth(0), 0);
}

TEST_F(JobLog, DeleteRemovesTheJobsWithTheirMessages) {
    auto log = Open();
    ui::FlexGrid& grid = *log->grdJobLog;
    // Cancel keeps everything.
    Select(grid, 3, 2);
    // The selection runs upwards from row 3 to row 2. The box has to be scripted before the click,
    // because the click returns after the question has been answered.
    prompts.ExpectMessageBox({.textContains = "delete the selected jobs",
                              .buttons = ui::MsgBoxButtons::OKCancel,
                              .icon = ui::MsgBoxIcon::Question,
                              .caption = state.ApplicationTitle},
                             ui::MsgBoxResult::Cancel);
    log->cmdDeleteRows->click();
    EXPECT_EQ(Count(database, "select count(*) from Jobs"), 4);
    // The command is remembered even though the user cancelled it.
    EXPECT_EQ(state.JobLogLastCommand, joblogcmd::Delete);
    // OK deletes jobs 2 and 3 and their five messages.
    prompts.ExpectMessageBox({}, ui::MsgBoxResult::OK);
    log->cmdDeleteRows->click();
    EXPECT_EQ(Count(database, "select count(*) from Jobs"), 2);
    // Ten messages less the two of job 2 and the three of job 3 leave five: one of job 1 and four
    // of job 4.
    EXPECT_EQ(Count(database, "select count(*) from SendJournal"), 5);
    EXPECT_EQ(Count(database, "select count(*) from SendJournal where lJobID in (2, 3)"), 0);
    // The title row and the jobs 1 and 4, so row 2 now shows job 4.
    EXPECT_EQ(grid.Rows(), 3);
    EXPECT_EQ(log->windowTitle(), "Joblog / 2 Records");
    // The remembered row 3 is past the end: the last row, one cell.
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_EQ(grid.RowSel(), 2);
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(grid.TextMatrix(2, 1), "Purpose 4");
    // Deleting the rest leaves the title row as current row.
    Select(grid, 1, 2);
    prompts.ExpectMessageBox({}, ui::MsgBoxResult::OK);
    log->DeleteSelectedJobs();
    EXPECT_EQ(grid.Rows(), 1);
    EXPECT_EQ(grid.Row(), 0);
    EXPECT_EQ(grid.Col(), 0);
    EXPECT_EQ(Count(database, "select count(*) from SendJournal"), 0);
    // With no job row nothing is asked.
    log->DeleteSelectedJobs();
}

TEST_F(JobLog, DetailsShowsTheMessagesOfTheLastSelectedJob) {
    // Filters left over from an earlier use of the send log would hide messages of the chosen job.
    // Details has to switch them off, but keeps their values, as "Anna" shows below.
    state.SendLogFilter.NameFilterActive = true;
    state.SendLogFilter.NameFilterValue = "Anna";
    state.SendLogFilter.ReasonCodeFilterActive = true;
    auto log = Open();
    // Rows 1 to 3 are selected, and the end of the selection decides, so Details takes job 3 and
    // not job 1.
    Select(*log->grdJobLog, 1, 3);
    log->cmdDetails->click();
    EXPECT_EQ(sendLogOpened, 1);
    EXPECT_EQ(state.JobLogLastCommand, joblogcmd::Details);
    EXPECT_TRUE(state.SendLogFilter.JobIDFilterActive);
    EXPECT_EQ(state.SendLogFilter.JobIDFilterValue, 3);
    EXPECT_FALSE(state.SendLogFilter.NameFilterActive);
    EXPECT_FALSE(state.SendLogFilter.ReasonCodeFilterActive);
    EXPECT_EQ(state.SendLogFilter.NameFilterValue, "Anna");
    // Enter in the grid, and a grid without jobs reads job 0 from the title.
    database.Execute("delete from Jobs");
    log->FormLoadWithoutSubClassing();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the effect can be checked at once.
    QApplication::sendEvent(log->grdJobLog, &enter);
    EXPECT_EQ(sendLogOpened, 2);
    EXPECT_EQ(state.SendLogFilter.JobIDFilterValue, 0);
}

TEST_F(JobLog, PopupDefaultFollowsTheLastCommand) {
    auto log = Open();
    ui::FlexGrid& grid = *log->grdJobLog;
    Select(grid, 2, 2);
    // Each step gives the expected default item, the item chosen (empty: the menu is closed
    // without a choice) and the last command afterwards. The steps build on each other: after Copy
    // the next menu offers Copy as default, but a menu closed without a choice leaves PopupOpen,
    // and the one after that falls back to Details.
    struct Step {
        QString expectedDefault;
        QString chosen;
        int16_t after;
    } steps[] = {{"mnuDetails", "", joblogcmd::PopupOpen},
                 {"mnuDetails", "mnuCopy", joblogcmd::Copy},
                 {"mnuCopy", "mnuDetails", joblogcmd::Details},
                 {"mnuDetails", "", joblogcmd::PopupOpen},
                 {"mnuDetails", "mnuDBAttributeSettings", joblogcmd::VisibleFields},
                 {"mnuDBAttributeSettings", "", joblogcmd::PopupOpen}};
    // Only the step that chooses the visible fields opens a dialog; the handler checks which one
    // it is and changes nothing in it.
    OnModal([](QWidget* w) { EXPECT_EQ(w->objectName(), "frmDBAttributeSettings"); });
    for (const Step& s : steps) {
        prompts.ExpectPopupMenu("mnuEditTop", s.expectedDefault, s.chosen);
        log->ShowPopupMenu(100, 100);
        EXPECT_EQ(state.JobLogLastCommand, s.after) << s.chosen.toStdString();
    }
    // Details was chosen in just one of the six steps. Being the default item does not run it.
    EXPECT_EQ(sendLogOpened, 1);
    EXPECT_EQ(state.SendLogLastCommand, 8);  // the copy ran
    // Several rows selected: Details and Edit are greyed and the current cell stays.
    Select(grid, 1, 3);
    // The last step closed the menu without a choice, so Details is the default again, although it
    // is greyed for several rows.
    prompts.ExpectPopupMenu("mnuEditTop", "mnuDetails", "");
    log->ShowPopupMenu(100, 100);
    EXPECT_FALSE(log->mnuDetails->isEnabled());
    EXPECT_FALSE(log->mnuEdit->isEnabled());
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.RowSel(), 3);
}

TEST_F(JobLog, RightClickMovesTheCurrentCellToTheClickedRow) {
    auto log = Open();
    ui::FlexGrid& grid = *log->grdJobLog;
    log->show();
    // The window has to be shown and laid out before the positions of its rows and columns are
    // read.
    QApplication::processEvents();
    Select(grid, 1, 1);
    // The middle of row 3 and of column 2 is taken, so that rounding cannot put the click on a
    // neighbouring cell.
    const double y = grid.RowPos(3) + grid.RowHeightTwips(3) / 2;
    const double x = grid.ColPos(2) + grid.ColWidth(2) / 2;
    prompts.ExpectPopupMenu("mnuEditTop", "mnuDetails", "");
    log->ShowPopupMenu(x, y);
    EXPECT_EQ(grid.Row(), 3);
    EXPECT_EQ(grid.Col(), 2);
    // The click leaves a single job selected, so Edit is available.
    EXPECT_TRUE(log->mnuEdit->isEnabled());
}

TEST_F(JobLog, EditKeepsTheSelectionOnItsJobsWhereverTheReloadedGridShowsThem) {
    // While the job info editor is open, another program deletes jobs before the edited one, or
    // the edit takes the job out of the filter: the selection follows the job, and selects
    // nothing rather than a job the user never chose.
    struct Case {
        const char* what;
        const char* otherProgram;
        int field;    // the remark field edited
        int row;      // of job 4 afterwards; 0: no job selected
        int records;  // in the reloaded grid
    } cases[] = {
        {"jobs before it deleted", "DELETE FROM Jobs WHERE lID IN (1, 2)", 1, 2, 2},
        {"it leaves the filter", "", 2, 0, 3},
    };
    // The filter shows the jobs whose second remark is empty. Editing field 1 keeps job 4 in the
    // grid, editing field 2 takes it out.
    state.JobLogFilter.RemarksFieldFilterActive[2] = true;
    state.JobLogFilter.RemarksFieldFilterValue[2] = "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        database.Execute("delete from Jobs where lID > 4");
        // Undoes the edit of the previous round, so that each of the jobs passes the filter again.
        database.Execute("update Jobs set JobRemarksField02 = ''");
        // Brings back jobs 1 and 2, which the first case deletes; where they still exist, the
        // insert is ignored. Job 4 is thus in row 4 at the start of both rounds.
        for (int id = 1; id <= 2; ++id) database.Execute("insert or ignore into Jobs (lID) values (?)", {id});
        auto log = Open();
        ui::FlexGrid& grid = *log->grdJobLog;
        ASSERT_EQ(grid.Rows(), 5);
        Select(grid, 4, 4);
        OnModal([&](QWidget* w) {
            auto* dialog = qobject_cast<frmEditJobInfo*>(w);
            // A failed ASSERT in the handler leaves the handler, not the test.
            ASSERT_TRUE(dialog);
            EXPECT_EQ(state.EditJobID, 4);
            // The other program acts before OK is clicked, so the reload that follows the edit
            // already sees its change. In the first case jobs 3 and 4 are left and job 4 moves
            // from row 4 to row 2. The second case runs an empty statement.
            mwtest::OtherConnection(folder.DatabasePath()).Execute(c.otherProgram);
            dialog->cboJobRemarks[c.field]->setEditText("edited");
            dialog->cmdOk->click();
        });
        // The handler runs while this key is being delivered. When sendEvent returns, the editor
        // is closed and the grid reloaded.
        QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
        QApplication::sendEvent(&grid, &f2);
        EXPECT_EQ(state.JobLogLastCommand, joblogcmd::Edit);
        // The edit must have reached job 4 itself, even when the grid no longer shows it.
        EXPECT_EQ(
            Count(database,
                  QString("select count(*) from Jobs where lID = 4 and JobRemarksField0%1 = 'edited'").arg(c.field)),
            1);
        EXPECT_EQ(log->windowTitle(), QString("Joblog / %1 Records").arg(c.records));
        EXPECT_EQ(grid.Row(), c.row);
        EXPECT_EQ(grid.RowSel(), c.row);
        if (c.row > 0) {
            EXPECT_EQ(grid.TextMatrix(c.row, 0), "4");
        }
        // A Delete now offers nothing the user did not choose.
        if (c.row == 0) log->DeleteSelectedJobs();
        // The handler holds references to the variables of this round and must not outlive them.
        OnModal({});
    }
}

TEST_F(JobLog, FilterDialogRebuildsTheGrid) {
    auto log = Open();
    // The new width is not stored yet; the check inside the handler shows that the Filter command
    // stores it before its dialog opens.
    log->grdJobLog->SetColWidth(2, 1800);
    OnModal([&](QWidget* w) {
        auto* dialog = qobject_cast<frmFilterJoblog*>(w);
        ASSERT_TRUE(dialog);
        // The widths were stored before the dialog opened.
        EXPECT_NEAR(window->Settings().GetNumber("ColWidthJobs02", -1), 1800, 15);
        dialog->cboJobRemarks[1]->showPopup();  // the user opens the list and picks
        dialog->cboJobRemarks[1]->hidePopup();
        dialog->cboJobRemarks[1]->setCurrentIndex(dialog->cboJobRemarks[1]->findText("Purpose 2"));
        dialog->cmdOk->click();
    });
    log->cmdFilter->click();
    EXPECT_EQ(state.JobLogLastCommand, joblogcmd::Filter);
    // The title row and the one job that passes the new filter.
    EXPECT_EQ(log->grdJobLog->Rows(), 2);
    EXPECT_EQ(log->grdJobLog->TextMatrix(1, 1), "Purpose 2");
}

TEST_F(JobLog, VisibleFieldsDialogReloadsWithEqualWidths) {
    auto log = Open();
    OnModal([&](QWidget* w) {
        auto* dialog = qobject_cast<frmDBAttributeSettings*>(w);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->Tag(), "2");
        // Fields 1 and 2 stay checked, which leaves column 0 and the column of the first remark.
        for (int n = 3; n <= 16; ++n) dialog->chkAttribute[n]->setChecked(false);
        dialog->cmdSaveSettings->click();
    });
    log->cmdDBAttributeSettings->click();
    ui::FlexGrid& grid = *log->grdJobLog;
    ASSERT_EQ(grid.Cols(), 2);
    // On an ordinary load column 0 is hidden while it has no stored width. After this dialog the
    // columns share the space equally, so it is shown as well.
    EXPECT_GT(grid.ColWidth(0), 0);
    EXPECT_NEAR(grid.ColWidth(0), grid.ColWidth(1), 1);
}

TEST_F(JobLog, ALoadThatFailsIsReportedAndTheWindowStays) {
    auto log = Open();
    const QString path = state.DatabasePath;
    // Points the log to a database that does not exist, so that the next load fails.
    state.DatabasePath = folder.Path() + "/gone.db";
    prompts.ExpectMessageBox(
        {.textContains = "", .buttons = ui::MsgBoxButtons::OKOnly, .caption = state.ApplicationTitle});
    log->FormLoadWithoutSubClassing();
    // Asking here, and not just in TearDown, ties the message box to this load.
    prompts.VerifyAllShown();
    // The rows of the earlier load stay in the grid.
    EXPECT_EQ(log->grdJobLog->Rows(), 5);
    // SQLite by default creates a missing database file when it opens one; a failed load must not
    // leave an empty one behind.
    EXPECT_FALSE(QFile::exists(state.DatabasePath));
    state.DatabasePath = path;
}

TEST_F(JobLog, GridKeysAndWheelHook) {
    auto log = Open();
    ui::FlexGrid& grid = *log->grdJobLog;
    // Set while the log is open and cleared when it closes, as the last check of this test shows.
    EXPECT_TRUE(state.OldWindowProcJobLog);
    auto press = [&](int key, Qt::KeyboardModifiers modifiers, const QString& text = QString()) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(&grid, &event);
    };
    // Ctrl+A arrives with the control character 1 as its text. It selects every job row but leaves
    // out the title row and column 0.
    press(Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(grid.RowSel(), 4);
    EXPECT_EQ(grid.ColSel(), 15);
    // Cleared first, so that the 8 below can come only from this copy.
    state.SendLogLastCommand = 0;
    press(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(state.SendLogLastCommand, 8);
    EXPECT_EQ(state.JobLogLastCommand, joblogcmd::None);  // only the popup item records a copy
    prompts.ExpectMessageBox({.textContains = "delete the selected jobs"}, ui::MsgBoxResult::Cancel);
    press(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(state.JobLogLastCommand, joblogcmd::Delete);
    log->cmdClose->click();
    EXPECT_FALSE(state.OldWindowProcJobLog);
}

TEST_F(JobLog, CommandsReachTheirJobsOnEveryPage) {
    // 600 more jobs with one message each (more than two pages of the job log's recordset).
    database.Execute(
        "WITH RECURSIVE n(i) AS (SELECT 5 UNION ALL SELECT i + 1 FROM n WHERE i < 604) "
        "INSERT INTO Jobs (lID, JobRemarksField01) SELECT i, 'Purpose ' || i FROM n");
    // The first four jobs have their messages from SetUp; the new ones, 5 to 604, get one each.
    database.Execute("INSERT INTO SendJournal (lJobID, sRecipient) SELECT lID, '0049170' FROM Jobs WHERE lID > 4");
    auto log = Open();
    ui::FlexGrid& grid = *log->grdJobLog;
    // The title row and 604 jobs. No ID is missing yet, so row n shows job n.
    ASSERT_EQ(grid.Rows(), 605);
    // Delete: the jobs of rows 520 to 530, with their messages.
    Select(grid, 520, 530);
    prompts.ExpectMessageBox({}, ui::MsgBoxResult::OK);
    log->DeleteSelectedJobs();
    // Rows 520 to 530 are eleven jobs, and 604 - 11 = 593.
    EXPECT_EQ(Count(database, "select count(*) from Jobs"), 593);
    EXPECT_EQ(Count(database, "select count(*) from Jobs where lID between 520 and 530"), 0);
    EXPECT_EQ(Count(database, "select count(*) from SendJournal where lJobID between 520 and 530"), 0);
    // The jobs on either side of the deleted range keep their one message each.
    EXPECT_EQ(Count(database, "select count(*) from SendJournal where lJobID in (519, 531)"), 2);
    // Details of the last job.
    Select(grid, 593, 593);
    // Behind the gap a row shows the job with an ID eleven higher, so row 593 is job 604.
    log->ShowDetails();
    EXPECT_EQ(state.SendLogFilter.JobIDFilterValue, 604);
    // Edit keeps the selection on its job while another program deletes jobs before it.
    Select(grid, 580, 580);
    // Row 580 shows job 591. The ID is kept as text now, because the row will show another job
    // after the reload.
    const QString job = grid.TextMatrix(580, 0);
    OnModal([&](QWidget* w) {
        auto* dialog = qobject_cast<frmEditJobInfo*>(w);
        ASSERT_TRUE(dialog);
        mwtest::OtherConnection(folder.DatabasePath()).Execute("DELETE FROM Jobs WHERE lID BETWEEN 100 AND 199");
        dialog->cboJobRemarks[1]->setEditText("edited");
        dialog->cmdOk->click();
    });
    log->EditJob();
    // The hundred jobs deleted meanwhile all stood before the edited one, so it moves from row 580
    // to row 480.
    EXPECT_EQ(grid.Row(), 480);
    EXPECT_EQ(grid.TextMatrix(grid.Row(), 0), job);
    EXPECT_EQ(grid.TextMatrix(grid.Row(), 1), "edited");
}

// Every command of the job log on a selection that an edit put back in two blocks (another program
// added a job between the selected ones meanwhile) takes the jobs of the blocks, not the one
// between them: Delete, Copy and the report.
TEST_F(JobLog, EveryCommandOnASelectionInTwoBlocksTakesExactlyItsJobs) {
    const QString report = folder.Path() + "/report.txt";
    const auto jobs = [this](const QString& sql) {
        QList<int> ids;
        for (db::Recordset rs(database, sql); !rs.Eof(); rs.MoveNext()) ids << rs.Value(0).toInt();
        return ids;
    };
    // What each command must take, in this order: the jobs of both blocks without job 4 between
    // them.
    const QList<int> selected{2, 3, 5, 6};
    // run scripts the prompts and starts the command, and taken works out from its result which
    // jobs it took. A new command needs just another entry.
    const struct {
        const char* what;
        std::function<void(frmJoblog&)> run;
        std::function<QList<int>()> taken;
    } commands[] = {
        {"Delete",
         [&](frmJoblog& log) {
             prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 591)}, ui::MsgBoxResult::OK);
             log.DeleteSelectedJobs();
         },
         [&] {
             // Starts with all seven jobs and strikes out those still in the table, which leaves
             // the deleted ones. The messages are checked too: those of jobs 1, 4 and 7 must
             // remain.
             QList<int> gone{1, 2, 3, 4, 5, 6, 7};
             for (int id : jobs("select lID from Jobs")) gone.removeOne(id);
             EXPECT_EQ(jobs("select distinct lJobID from SendJournal order by lJobID"), (QList<int>{1, 4, 7}));
             return gone;
         }},
        {"Copy",
         [&](frmJoblog& log) {
             // A known text replaces whatever an earlier copy left in the clipboard. If nothing is
             // copied, it yields an empty list, which does not match.
             QGuiApplication::clipboard()->setText("before");
             log.CopySelection();
         },
         [&] {
             QList<int> copied;
             // The first line holds the titles. Only column 0 is selected, so each further line is
             // just an ID.
             for (const QString& line : QGuiApplication::clipboard()->text().split("\r\n").mid(1))
                 copied << line.toInt();
             return copied;
         }},
        {"the report",
         [&](frmJoblog& log) {
             prompts.ExpectSaveFile(report);
             prompts.ExpectMessageBox({.textContains = "exported successfully"});
             log.ExportJobs();
         },
         [&] {
             QFile file(report);
             EXPECT_TRUE(file.open(QIODevice::ReadOnly));
             const QString text = QString::fromUtf8(file.readAll());
             QList<int> reported;
             for (int id = 1; id <= 7; ++id) {
                 if (text.contains(QString("Purpose: \tPurpose %1\r\n").arg(id))) reported << id;
             }
             return reported;
         }},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.what);
        // Jobs 1 to 7 but 4, each with one message; job 4 comes while the editor is open.
        database.Execute("delete from Jobs");
        database.Execute("delete from SendJournal");
        for (int id = 1; id <= 7; ++id) {
            if (id == 4) continue;
            // The ID is given explicitly, because the expected lists name the jobs by number and
            // the table is refilled for each command.
            AddJob(database, {{"lID", id}, {"JobRemarksField01", QString("Purpose %1").arg(id)}});
            AddMessage(database, id, {{"sRecipient", "0049170"}});
        }
        auto log = Open();
        ui::FlexGrid& grid = *log->grdJobLog;
        // Without job 4 the rows 1 to 6 show the jobs 1, 2, 3, 5, 6 and 7, so rows 2 to 5 are the
        // jobs 2, 3, 5 and 6.
        grid.SetRow(2);
        grid.SetCol(0);
        grid.SetRowSel(5);  // jobs 2 to 6
        grid.SetColSel(0);
        OnModal([&](QWidget* w) {
            auto* dialog = qobject_cast<frmEditJobInfo*>(w);
            ASSERT_TRUE(dialog);
            // Job 4 is added while the editor is open. OK without a change is enough to reload the
            // grid, where row 4 now shows the new job.
            mwtest::OtherConnection other(folder.DatabasePath());
            other.Execute(
                "insert into Jobs (lID, JobRemarksField01) values (4, 'Purpose 4'); "
                "insert into SendJournal (lJobID, sRecipient) values (4, '0049170')");
            dialog->cmdOk->click();
        });
        log->EditJob();
        // The handler expects the job editor and refers to variables of this round, so it is
        // removed before the command runs.
        OnModal({});
        // The precondition of the whole test: the selection really is in two blocks, around row 4.
        // Without it the commands would prove nothing about the gap.
        ASSERT_EQ(grid.SelectedRowBlocks(), (std::vector<ui::FlexGrid::RowBlock>{{2, 3}, {5, 6}}));
        command.run(*log);
        prompts.VerifyAllShown();
        EXPECT_EQ(command.taken(), selected);
    }
}

// Every command of the job log on a selection that begins, ends or lies beside empty lines (jobs
// another program deleted before the grid read their rows) takes exactly the jobs the grid shows:
// Delete (counted by plain SQLite), Copy, the report; Details and Edit take the selection's end
// row, and an empty line there opens nothing.
TEST_F(JobLog, EveryCommandOnASelectionBesideEmptyLinesTakesExactlyItsJobs) {
    using mwtest::EmptyLineSelection;
    const QString report = folder.Path() + "/report.txt";
    const auto ids = [this](const QString& sql) {
        std::vector<int> found;
        for (db::Recordset rs(database, sql); !rs.Eof(); rs.MoveNext()) found.push_back(rs.Value(0).toInt());
        return found;
    };
    // The job shown in the end row of the selection, or no value if that row is an empty line.
    const auto endJob = [](const frmJoblog& log) { return mwtest::KeyShownAt(log.grdJobLog->RowSel()); };
    // A command whose effect is checked within run has no check of its own; the loop skips it
    // then.
    const struct {
        const char* what;
        std::function<void(frmJoblog&, const EmptyLineSelection&)> run;
        std::function<void(const EmptyLineSelection&)> check;
    } commands[] = {
        {"Delete",
         [&](frmJoblog& log, const EmptyLineSelection& s) {
             // With no job in the selection Delete must not ask, so no box is scripted for that
             // case.
             if (!s.keys.empty())
                 prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 591)}, ui::MsgBoxResult::OK);
             log.DeleteSelectedJobs();
         },
         [&](const EmptyLineSelection& s) {
             // The jobs went with their messages.
             EXPECT_EQ(ids("SELECT lID FROM Jobs ORDER BY lID"), mwtest::KeysLeftAfter(s.keys));
             EXPECT_EQ(ids("SELECT lJobID FROM SendJournal ORDER BY lJobID"), mwtest::KeysLeftAfter(s.keys));
         }},
        {"Copy",
         [&](frmJoblog& log, const EmptyLineSelection&) {
             QGuiApplication::clipboard()->setText("before");
             log.CopySelection();
         },
         [&](const EmptyLineSelection& s) {
             const QStringList lines = QGuiApplication::clipboard()->text().split("\r\n");
             std::vector<int> copied;
             if (lines != QStringList{"before"}) {  // else nothing was copied
                 // The selection has more than one column here, so the ID is the text before the
                 // first tab.
                 for (const QString& line : lines.mid(1)) copied.push_back(line.section('\t', 0, 0).toInt());
             }
             EXPECT_EQ(copied, s.keys);
         }},
        {"the report",
         [&](frmJoblog& log, const EmptyLineSelection& s) {
             // A report left by the previous selection would otherwise be read as the result of
             // this one.
             QFile::remove(report);
             prompts.ExpectSaveFile(report);
             // The file name is asked for in either case, but success is reported only if the
             // selection holds a job.
             if (!s.keys.empty()) prompts.ExpectMessageBox({.textContains = "exported successfully"});
             log.ExportJobs();
         },
         [&](const EmptyLineSelection& s) {
             QFile file(report);
             std::vector<int> reported;
             if (file.open(QIODevice::ReadOnly)) {  // else no report was written
                 const QString text = QString::fromUtf8(file.readAll());
                 EXPECT_TRUE(text.startsWith("SMS Jobfile"));
                 // The jobs are separated by lines of 300 dashes. Each block gives the number
                 // between its "Job ID" label and the end of that line.
                 for (const QString& block : text.split(QString(300, '-')))
                     reported.push_back(block.section("Job ID: \t", 1).section("\r\n", 0, 0).trimmed().toInt());
             }
             EXPECT_EQ(reported, s.keys);
         }},
        {"Details",
         [&](frmJoblog& log, const EmptyLineSelection&) {
             // The counter and the filter still hold the result of the previous selection and are
             // reset, so that the checks below see this call alone.
             sendLogOpened = 0;
             state.SendLogFilter = {};
             log.ShowDetails();
             const std::optional<int> job = endJob(log);
             EXPECT_EQ(sendLogOpened, job ? 1 : 0);
             EXPECT_EQ(state.SendLogFilter.JobIDFilterActive, job.has_value());
             EXPECT_EQ(state.SendLogFilter.JobIDFilterValue, job.value_or(0));
         },
         nullptr},
        {"Edit",
         [&](frmJoblog& log, const EmptyLineSelection&) {
             // Stays without a value if no editor opens, which is just what endJob gives for an
             // empty line.
             std::optional<int> edited;
             OnModal([&](QWidget* w) {
                 auto* dialog = qobject_cast<frmEditJobInfo*>(w);
                 ASSERT_TRUE(dialog);
                 edited = state.EditJobID;
                 // Closes the editor without saving.
                 dialog->cmdClose->click();
             });
             log.EditJob();
             OnModal({});
             EXPECT_EQ(edited, endJob(log));  // an empty line opens no editor
         },
         nullptr},
    };
    for (const auto& command : commands) {
        for (const EmptyLineSelection& selection : mwtest::EmptyLineSelections()) {
            SCOPED_TRACE(std::string(command.what) + ", " + selection.what);
            // Jobs 1 to 600, each with one message; then another program deletes jobs the grid
            // has not read.
            {
                // The tables are refilled in one transaction. It has to be committed before the
                // other connection deletes, since SQLite lets one connection write at a time.
                db::Transaction tx(database);
                database.Execute("DELETE FROM Jobs");
                database.Execute("DELETE FROM SendJournal");
                database.Execute(
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) INSERT INTO Jobs "
                    "(lID, JobRemarksField01) SELECT i, 'Purpose ' || i FROM n",
                    {mwtest::kEmptyLineRecords});
                database.Execute("INSERT INTO SendJournal (lJobID, sRecipient) SELECT lID, '0049170' FROM Jobs");
                tx.Commit();
            }
            auto log = Open();
            ui::FlexGrid& grid = *log->grdJobLog;
            // The log is already open and has its rows, so deleting jobs now leaves empty lines
            // where the grid has not read them yet. Deleting them before Open would just give a
            // shorter grid.
            mwtest::OtherConnection other(folder.DatabasePath());
            other.Execute(QString("DELETE FROM Jobs WHERE lID ") + mwtest::kUnreadRecordsDeleted);
            other.Execute(QString("DELETE FROM SendJournal WHERE lJobID ") + mwtest::kUnreadRecordsDeleted);
            mwtest::ExpectEmptyLines(grid);
            // A fatal failure in the helper ends the helper only, so the test has to stop here
            // itself.
            if (HasFatalFailure()) return;
            mwtest::Select(grid, selection, 0, 1);
            command.run(*log, selection);
            // Checked in every round, so that a box that did not appear is reported with the
            // command and selection it belongs to.
            prompts.VerifyAllShown();
            if (command.check) command.check(selection);
        }
    }
}

// Every command of the journal windows, the job info tab, the general settings and the phone book
// and template editors that writes to the database, tried while another connection holds the
// database's write lock (BEGIN EXCLUSIVE): each must say so (text 207 and the engine's text, the
// warning icon), keep its window and the user's input, and store nothing; once the lock is gone
// the same input can be stored.
#include <sqlite3.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>
#include <memory>
#include <optional>

#include "DbFixtures.h"
#include "GatewayFixture.h"
#include "GatewaySimulator.h"
#include "OtherConnection.h"
#include "db/Connection.h"
#include "foundation/LanguageTexts.h"
#include "import/frmImport.h"
#include "import/frmImportLegacy.h"
#include "journals/frmDBAttributeSettings.h"
#include "journals/frmEditJobInfo.h"
#include "journals/frmJoblog.h"
#include "mainwindow/frmPhonebookAddNew.h"
#include "mainwindow/frmPhonebookSearch.h"
#include "mainwindow/frmSettings.h"
#include "telvio112/Booster.h"
#include "ui/LazyComboBox.h"
#include "ui/Twips.h"
#include "vb/Conversion.h"

using namespace client;
using namespace sendlogtest;
using gatewaysim::GatewaySimulator;

namespace {

// Another connection on the file that holds its write lock while it lives.
class HeldWriteLock {
public:
    // BEGIN EXCLUSIVE takes the lock at once instead of at the first write, so it is held when the
    // constructor returns. It cannot succeed while another connection has a write transaction
    // open, so the check also catches a program that left one behind.
    explicit HeldWriteLock(const QString& path) {
        sqlite3_open_v2(path.toUtf8().constData(), &handle_, SQLITE_OPEN_READWRITE, nullptr);
        EXPECT_EQ(sqlite3_exec(handle_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // Nothing was written in the transaction, so the rollback gives up the lock and leaves the
    // file as it was. The end of the enclosing block therefore decides when the program can write
    // again.
    ~HeldWriteLock() {
        sqlite3_exec(handle_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(handle_);
    }
    // A copy would roll back and close the same handle a second time.
    HeldWriteLock(const HeldWriteLock&) = delete;
    HeldWriteLock& operator=(const HeldWriteLock&) = delete;

private:
    sqlite3* handle_ = nullptr;
};

// Fixture with a small known database: three journal rows, one job, one phone book entry and one
// template. The grids show a title row as well, so one entry means Rows() == 2 and the three
// journal rows mean 4.
class WriteLock : public GatewayTestBase {
protected:
    // The base class comes first because the simulator and the database used below are its own.
    // The rows are stored before Main() is called here, and the shorter wait is set last, on the
    // connection the program itself uses.
    void SetUp() override {
        GatewayTestBase::SetUp();
        sim.Model().SetDeliveryRules({{"", 0, 0, "000", -1, "000", 262}});  // delivered at once
        AddRows(3);
        db::Database d = Db();
        d.Execute("INSERT INTO Jobs (lID, JobRemarksField01, JobRemarksMemo) VALUES (1, 'Old', 'Old memo')");
        d.Execute("INSERT INTO Phonebook (sName, sNumber, bInvalidNumber) VALUES ('A', '004917000001', 0)");
        d.Execute("INSERT INTO Templates (Message) VALUES ('Template one')");
        Main();
        // A refused write is reported after a short wait instead of the usual five seconds.
        db::Connection::SetBusyWait(state.CurrentDatabase.Handle(), 20);
    }

    // Everything the program keeps in the file, to see that a refused command stored nothing.
    QString Contents() {
        // Builds one line per table, its name and then its rows joined with '|'. Two snapshots are
        // compared as plain text, so a changed, added or missing row in these five tables shows up
        // as a difference. A table without rows adds no row text, as group_concat over nothing is
        // NULL.
        QString text;
        for (const char* table : {"Settings", "Jobs", "SendJournal", "Phonebook", "Templates"}) {
            text += QString::fromLatin1(table) + ":";
            // quote() puts the row's text in single quotes and doubles the quotes inside it, so a
            // '|' within a message cannot pass for the border between two rows.
            text += Db().Scalar(QStringLiteral("SELECT group_concat(r, '|') FROM (SELECT quote(%1) AS r FROM %2)")
                                    .arg(RowText(table), QString::fromLatin1(table)))
                        .toString();
            text += "\n";
        }
        return text;
    }
    // All columns of a row as one expression.
    QString RowText(const char* table) {
        // For columns lID and Message the result is: coalesce(lID, '') || '/' || coalesce(Message,
        // ''). Without coalesce a single NULL column would make the whole expression NULL, and
        // changes in the row's other columns would go unseen. The price is that NULL and an empty
        // text look alike.
        QStringList columns;
        // Opened for its field names alone. Taking them from the table keeps the snapshot complete
        // when a column is added.
        db::Recordset rs(Db(), QStringLiteral("SELECT * FROM %1").arg(QString::fromLatin1(table)));
        for (int i = 0; i < rs.FieldCount(); ++i) columns << QStringLiteral("coalesce(%1, '')").arg(rs.FieldName(i));
        return columns.join(" || '/' || ");
    }
    void SubmitRows() {
        // Sends the three fixture rows through a Booster of its own, with the reference numbers
        // stored in the journal. The simulator then knows these messages, and a later inquiry from
        // the journal window finds notifications for them.
        telvio112::Booster b;
        PrepareSubmission(b);
        for (int i = 1; i <= 3; ++i)
            b.AddRecipient(Field(i, "sRecipient").toString(), Field(i, "sTransactionReferenceNumber").toString());
        b.SendTextSMS();
        // An ErrorCode of 1 stands for success here. A failing ASSERT leaves this helper but not
        // the caller, which goes on with its own checks.
        ASSERT_EQ(b.ErrorCode(), 1) << b.ErrorDescription().toStdString();
    }
    // Fixed to language 1. A case that runs in another language must get its texts with that
    // language's number instead.
    QString T(int n) { return GetLanguageText(1, n); }
};

}  // namespace

// The cases run in order on one database and one main window, so a successful retry changes what
// later cases find: the template added by one case is the second row that "templates: Save" and
// "templates: Delete" count on. Moving, adding or removing a case can therefore change the numbers
// expected further down.
TEST_F(WriteLock, EveryWritingCommandReportsTheRefusalAndKeepsItsWindowAndInput) {
    // The windows live outside the cases because a case's functions share them: open creates a
    // window, command and kept use it, and the loop destroys it before the next case.
    std::unique_ptr<frmSendLog> log;
    std::unique_ptr<frmJoblog> jobLog;
    std::unique_ptr<frmEditJobInfo> edit;
    std::unique_ptr<frmDBAttributeSettings> fields;
    std::unique_ptr<frmSettings> settings;
    std::unique_ptr<frmImport> import;
    std::unique_ptr<frmImportLegacy> legacy;
    std::unique_ptr<frmPhonebookSearch> search;
    bool reloaded = false;
    bool addNewKept = false;
    size_t messagesBefore = 0;

    // One command and its checks. The loop calls open, then command under the lock, then kept and,
    // if given, retry without the lock. The members are filled by position, so a case that needs a
    // late one, such as refusal, must also give those before it.
    struct Case {
        const char* what;
        std::function<void()> open;        // the window and the user's input, before the lock
        // Parts of the texts of the boxes expected before the refusal, in the order they appear.
        QStringList questions;             // answered with OK before the refusal
        std::function<void()> command;     // tried under the lock
        std::function<void()> kept;        // the window and the input afterwards
        // Left empty, the case ends after kept, and the database stays as it was before the
        // command.
        std::function<void()> retry = {};  // the same input once the lock is gone: stored
        int16_t language = 1;              // the language the program runs in
        // How the refusal is told, where it is not text 207 with the engine's text.
        std::optional<ui::MessageBoxExpectation> refusal = {};
    };
    // An import file of three lines and a file of an earlier version with one phone book entry.
    const QString importFile = folder.Path() + "/import.txt";
    {
        // The inner block closes the file, which writes its buffer out before the import opens it.
        // A tab parts name and number, so the import sees two columns.
        QFile f(importFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Ina\t0049170201\r\nJan\t0049170202\r\nKai\t0049170203\r\n");
    }
    const QString earlier = dbtest::CreateEarlierLayoutDatabase(folder.Path() + "/earlier.db");
    db::Database::Open(earlier, db::Database::TableCheck::None)
        .Execute("insert into Phonebook (Name, Number) values ('Old', '0049170301')");
    // Adds one recipient below the title row, so the grid then has two rows.
    const auto sendOne = [&] {
        Main().grdRecipients->AddItem("Rita\t0049170401");
        Main().txtSMS->setPlainText("Hello");
    };
    // Returns the number of entries and not just yes or no: 1 shows that the retry stored the name
    // and that the refused try did not leave a second copy.
    const auto phonebookHas = [&](const char* name) {
        return Db().Scalar("select count(*) from Phonebook where sName = ?", {QString(name)}).toInt();
    };
    const std::vector<Case> cases = {
        {"send journal: mark numbers invalid in the phone book",
         [&] {
             log = OpenSendLog();
             Select(*log->grdSendLog, 1, 1);
         },
         {T(887)},
         [&] { log->MarkSelectedNumbersAsInvalidWithinPhonebook(); },
         [&] { EXPECT_TRUE(ui::IsFormLoaded(log.get())); }},
        {"send journal: storing the notifications of an inquiry",
         [&] {
             // The messages must be with the gateway before the inquiry, and this has to happen
             // before the lock is taken.
             SubmitRows();
             log = OpenSendLog();
             Select(*log->grdSendLog, 1, 3);
         },
         {},
         [&] { log->InquireDeliveryNotification(false); },
         [&] {
             EXPECT_TRUE(ui::IsFormLoaded(log.get()));
             // The selection is part of the user's input: rows 1 to 3 must still be marked so that
             // the same inquiry can be repeated at once.
             EXPECT_EQ(log->grdSendLog->Row(), 1);
             EXPECT_EQ(log->grdSendLog->RowSel(), 3);
         },
         [&] {
             // No new submission is needed, as the simulator still has the three messages from
             // open. Each of the three rows must now carry the status '0'.
             log->InquireDeliveryNotification(false);
             EXPECT_EQ(Db().Scalar("select count(*) from SendJournal where sDeliveryStatus = '0'").toInt(), 3);
         }},
        {"send journal: visible fields Save",
         [&] {
             log = OpenSendLog();
             // The callback reloads the journal after a successful save and reaches it through the
             // variable log, so log has to stay alive as long as this dialog can call it.
             fields = std::make_unique<frmDBAttributeSettings>(state, Main().Settings(),
                                                               [&] { log->FormLoadWithoutSubClassing(); });
             fields->AdjustLanguageSettingsSendLog(1);
             fields->show();
             fields->chkAttribute[3]->setChecked(false);
         },
         {},
         [&] { fields->cmdSaveSettings->click(); },
         [&] {
             EXPECT_TRUE(fields->isVisible());
             EXPECT_FALSE(fields->chkAttribute[3]->isChecked());
             // The setting in memory must not run ahead of the database: after a refused save the
             // field still counts as visible, although its box is unticked.
             EXPECT_TRUE(state.SendLogFieldEnabled[3]);
         },
         [&] {
             fields->cmdSaveSettings->click();
             EXPECT_FALSE(fields->isVisible());
             EXPECT_FALSE(state.SendLogFieldEnabled[3]);
         }},
        {"job log: Delete selected Jobs",
         [&] {
             jobLog = std::make_unique<frmJoblog>(state, Main());
             Select(*jobLog->grdJobLog, 1, 1);
         },
         {T(591)},
         [&] { jobLog->cmdDeleteRows->click(); },
         [&] {
             EXPECT_TRUE(ui::IsFormLoaded(jobLog.get()));
             // The title row and the one job, which is still shown because it was not deleted.
             EXPECT_EQ(jobLog->grdJobLog->Rows(), 2);
         }},
        {"job log: Edit Ok",
         [&] {
             // The dialog edits the job named by EditJobID, so this is set before the dialog is
             // created. The case runs in language 2, which shows that the refusal follows the
             // current language and is not fixed to the first one.
             state.EditJobID = 1;
             reloaded = false;
             edit = std::make_unique<frmEditJobInfo>(state, Main().Settings(), [&] { reloaded = true; });
             edit->show();
             edit->SetJobRemarksText(1, "New remark");
             edit->txtJobRemarksMemo->setPlainText("Typed\nmemo");
         },
         {},
         [&] { edit->cmdOk->click(); },
         [&] {
             EXPECT_TRUE(edit->isVisible());
             // The callback would reload the job log. It must not run when nothing was stored.
             EXPECT_FALSE(reloaded);
             EXPECT_EQ(edit->JobRemarksText(1), "New remark");
             EXPECT_EQ(edit->txtJobRemarksMemo->toPlainText(), "Typed\nmemo");
         },
         [&] {
             edit->cmdOk->click();
             EXPECT_FALSE(edit->isVisible());
             EXPECT_TRUE(reloaded);
             // The text box gives line ends as a bare LF, while the database keeps CR LF, so the
             // typed "Typed\nmemo" is stored as "Typed\r\nmemo".
             EXPECT_EQ(Db().Scalar("select JobRemarksMemo from Jobs").toString(), "Typed\r\nmemo");
         },
         2},
        {"job log: visible fields Save",
         [&] {
             jobLog = std::make_unique<frmJoblog>(state, Main());
             fields = std::make_unique<frmDBAttributeSettings>(state, Main().Settings(),
                                                               [&] { jobLog->FormLoadWithoutSubClassing(); });
             fields->AdjustLanguageSettingsJobLog(1);
             fields->show();
             fields->chkAttribute[2]->setChecked(false);
         },
         {},
         [&] { fields->cmdSaveSettings->click(); },
         [&] {
             EXPECT_TRUE(fields->isVisible());
             EXPECT_FALSE(fields->chkAttribute[2]->isChecked());
             EXPECT_TRUE(state.JobLogFieldEnabled[2]);
         }},
        {"job log: the column widths before the filter",
         [&] { jobLog = std::make_unique<frmJoblog>(state, Main()); },
         {},
         [&] {
             bool filterShown = false;
             // The filter opens as a modal window, so the hook is what notices it. It refers to a
             // local variable and must be taken out again before this function ends, or a later
             // modal window would write to a variable that is gone.
             ui::SetModalHook([&](QWidget*) { filterShown = true; });
             jobLog->cmdFilter->click();
             ui::SetModalHook({});
             EXPECT_TRUE(filterShown);  // the filter opens all the same
         },
         [&] { EXPECT_TRUE(ui::IsFormLoaded(jobLog.get())); }},
        {"job info tab: Save current Settings as Default",
         [&] {
             Main().cboJobRemarks[1]->setEditText("Default remark");
             Main().txtRecipientDeliveryNotification->setText("0049170555");
         },
         {},
         [&] { Main().cmdSaveCurrentJobRemarksAsDefault->click(); },
         [&] {
             EXPECT_EQ(Main().cboJobRemarks[1]->currentText(), "Default remark");
             EXPECT_EQ(Main().txtRecipientDeliveryNotification->text(), "0049170555");
         },
         [&] {
             Main().cmdSaveCurrentJobRemarksAsDefault->click();
             EXPECT_EQ(Main().Settings().GetText("JobRemarksDefault01"), "Default remark");
         }},
        {"general settings: Save",
         [&] {
             frmSMSVantor& main = Main();
             // These functions read the main window's boxes at the time they are called. They
             // capture main, itself a reference, and so refer to the window and not to a local
             // object that ends with this function.
             AccountBoxes boxes{[&main] { return main.txtUserkey->text(); },
                                [&main] { return main.txtPassword->text(); },
                                [&main] { return main.txtOriginator->text(); }};
             settings =
                 std::make_unique<frmSettings>(state, main.Settings(), &main, boxes, OriginatorCheckOpener{}, &main);
             settings->show();
             settings->txtUserkey->setText("NEWKEY");
         },
         {},
         [&] { settings->cmdOk->click(); },
         [&] {
             EXPECT_TRUE(settings->isVisible());
             EXPECT_EQ(settings->txtUserkey->text(), "NEWKEY");
         },
         [&] {
             settings->cmdOk->click();
             EXPECT_FALSE(settings->isVisible());
             // The stored key stays changed from here on, as the cases share the database.
             EXPECT_EQ(Main().Settings().GetText("Userkey"), "NEWKEY");
         }},
        {"phone book: Update",
         [&] {
             Main().txtPhonebookName->setText("Typed name");
             Main().txtPhonebookPhoneNumber->setText("0049170777");
         },
         {},
         [&] { Main().cmdUpdate->click(); },
         [&] { EXPECT_EQ(Main().txtPhonebookName->text(), "Typed name"); }},
        {"phone book: Delete",
         [&] {
             // Setting Row and RowSel to the same number marks exactly one row, the only entry.
             Main().grdPhonebook->SetRow(1);
             Main().grdPhonebook->SetRowSel(1);
         },
         {T(208)},
         [&] { Main().cmdDelete->click(); },
         [&] { EXPECT_EQ(Main().grdPhonebook->Rows(), 2); }},
        {"phone book: new entry Save",
         [&] { addNewKept = false; },
         {},
         [&] {
             // The dialog is modal, so control returns from cmdAddNew after it has ended. Typing,
             // saving and looking at the result must therefore happen inside the hook, and the
             // outcome is noted in addNewKept for the check that follows.
             ui::SetModalHook([&](QWidget* form) {
                 auto* dialog = qobject_cast<frmPhonebookAddNew*>(form);
                 // Leaves the hook alone when another window turns up. addNewKept then stays
                 // false, so the case's last check fails too.
                 ASSERT_NE(dialog, nullptr);
                 dialog->txtPhonebookName->setText("New name");
                 dialog->txtPhonebookPhoneNumber->setText("0049170888");
                 dialog->cmdSave->click();
                 addNewKept = dialog->isVisible() && dialog->txtPhonebookName->text() == "New name";
             });
             Main().cmdAddNew->click();
             ui::SetModalHook({});
         },
         [&] { EXPECT_TRUE(addNewKept); }},
        {"templates: Add new",
         [&] { Main().txtTemplateMessage->setPlainText("Typed template"); },
         {},
         [&] { Main().cmdTemplateAddnew->click(); },
         [&] {
             EXPECT_EQ(Main().txtTemplateMessage->toPlainText(), "Typed template");
             EXPECT_EQ(Main().grdTemplates->Rows(), 2);  // no half-made row
             // The grid and the record set behind it are checked separately, since a new record
             // dropped from one could still linger in the other.
             EXPECT_EQ(Main().dtaTemplates.Recordset().RecordCount(), 1);
         },
         [&] {
             // The box still holds the typed text, so a second click is enough. The list shows one
             // new row and the first template untouched.
             Main().cmdTemplateAddnew->click();
             EXPECT_EQ(Db().Scalar("select group_concat(Message, '|') from Templates").toString(),
                       "Template one|Typed template");
         }},
        {"templates: Save",
         [&] {
             Main().grdTemplates->SetRow(1);
             // SetRow does not stand for a click here, so the handler is called to choose the
             // template for editing. The new text must come after it, or loading the row would
             // replace it.
             Main().grdTemplates_Click();
             Main().txtTemplateMessage->setPlainText("Changed template");
         },
         {},
         [&] { Main().cmdTemplateSave->click(); },
         [&] { EXPECT_EQ(Main().txtTemplateMessage->toPlainText(), "Changed template"); },
         [&] {
             Main().cmdTemplateSave->click();
             // The first row changed and the one added by the earlier case did not, so the save
             // went to the chosen template and made no new one.
             EXPECT_EQ(Db().Scalar("select group_concat(Message, '|') from Templates").toString(),
                       "Changed template|Typed template");
         }},
        {"templates: Delete",
         [&] {
             Main().grdTemplates->SetRow(1);
             Main().grdTemplates->SetRowSel(1);
         },
         {T(208)},
         [&] { Main().cmdTemplateDelete->click(); },
         [&] { EXPECT_EQ(Main().grdTemplates->Rows(), 3); }},
        {"send journal: Delete selected Rows",
         [&] {
             log = OpenSendLog();
             Select(*log->grdSendLog, 1, 2);
         },
         {T(45)},
         [&] { log->cmdDeleteRows->click(); },
         [&] {
             EXPECT_TRUE(ui::IsFormLoaded(log.get()));
             EXPECT_EQ(log->grdSendLog->Rows(), 4);
         },
         [&] {
             Select(*log->grdSendLog, 1, 2);
             // The loop queues the questions for the refused try alone, so a retry has to queue
             // its own before the click.
             prompts.ExpectMessageBox({.textContains = T(45)}, ui::MsgBoxResult::OK);
             log->cmdDeleteRows->click();
             // Three rows less the two selected leave one.
             EXPECT_EQ(Db().Scalar("select count(*) from SendJournal").toInt(), 1);
         }},
        {"send: the job's rows before its first batch",
         [&] {
             // The account of the fixture (the general settings case above changed the user key).
             Main().txtUserkey->setText("user");
             Main().txtPassword->setText("secret");
             Main().txtOriginator->setText("0041791230567");
             sendOne();
             // The simulator already holds the messages of the earlier inquiry case, so the checks
             // compare with this count and not with zero.
             messagesBefore = sim.Model().Messages().size();
         },
         {T(210)},
         [&] { Main().cmdSend->click(); },
         [&] {
             EXPECT_EQ(sim.Model().Messages().size(), messagesBefore);  // nothing handed to the gateway
             EXPECT_EQ(Main().grdRecipients->Rows(), 2);
             // A refused start must not leave a run marked as active.
             EXPECT_FALSE(state.Runs.Active());
         },
         [&] {
             prompts.ExpectMessageBox({.textContains = T(210)}, ui::MsgBoxResult::OK);
             // Two boxes this time: the question before sending and then the report, which the
             // refused try never reached.
             prompts.ExpectMessageBox({.textContains = T(180)});
             Main().cmdSend->click();
             EXPECT_EQ(Db().Scalar("select count(*) from SendJournal where sRecipient = '0049170401'").toInt(), 1);
             EXPECT_EQ(sim.Model().Messages().size(), messagesBefore + 1);
             // Cuts the grid back to its title row, so the recipient is not left over for the
             // cases that follow.
             Main().grdRecipients->SetRows(1);
         }},
        {"text import: storing into the phone book",
         [&] {
             import = std::make_unique<frmImport>(state, Main());
             // The file box is answered while no lock is held. The two columns are then assigned
             // to a field each, and rows 0 to 2 are marked, which are the file's three lines.
             prompts.ExpectOpenFile(importFile, QString("*.txt"));
             import->cmdSelectFile->click();
             import->cboDatabaseField[0]->setCurrentIndex(1);
             import->cboDatabaseField[1]->setCurrentIndex(2);
             import->grdImport->SetRow(0);
             import->grdImport->SetRowSel(2);
         },
         {"3"},
         [&] { import->cmdSaveRecords[2]->click(); },
         [&] {
             // This grid has no title row: three lines in the file make three rows.
             EXPECT_EQ(import->grdImport->Rows(), 3);
             EXPECT_FALSE(import->Busy());
         },
         [&] {
             prompts.ExpectMessageBox({.textContains = "3"}, ui::MsgBoxResult::OK);
             import->cmdSaveRecords[2]->click();
             EXPECT_EQ(phonebookHas("Jan"), 1);
         }},
        {"earlier version's import",
         [&] {
             legacy = std::make_unique<frmImportLegacy>(Main());
             prompts.ExpectOpenFile(earlier, QString("SMS Vantor Databases (*.db)|*.db|All (*.*)|*.*"));
             legacy->cmdSelectFile->click();
             // With the other parts switched off, the phone book is the one table this import has
             // to write.
             for (QCheckBox* box : {legacy->chkImportSendlog, legacy->chkImportTemplates, legacy->chkImportSettings})
                 box->setChecked(false);
             legacy->chkImportPhonebook->setChecked(true);
         },
         {QString()},
         [&] { legacy->cmdImport->click(); },
         [&] {
             EXPECT_TRUE(legacy->cmdImport->isEnabled() && legacy->chkImportPhonebook->isChecked());
             EXPECT_FALSE(legacy->ImportRunning());
         },
         [&] {
             // This first box is recognised by its OK and Cancel buttons and not by its text. The
             // report with text 468 follows once the entry is stored.
             prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKCancel}, ui::MsgBoxResult::OK);
             prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 468)});
             legacy->cmdImport->click();
             EXPECT_EQ(phonebookHas("Old"), 1);
         },
         1,
         ui::MessageBoxExpectation{.textContains = GetLanguageText(1, 469),
                                   .buttons = ui::MsgBoxButtons::OKOnly,
                                   .icon = ui::MsgBoxIcon::Critical,
                                   .caption = state.ApplicationTitle}},
        {"send journal: the column widths at closing",
         [&] {
             log = OpenSendLog();
             log->grdSendLog->SetColWidth(3, 1230);
         },
         {},
         [&] { log->cmdClose->click(); },
         [&] { EXPECT_EQ(log->result(), QDialog::Rejected); },  // closed all the same
         [&] {
             // The refused try closed the window, so the retry needs a new one with the same width
             // set again.
             log = OpenSendLog();
             log->grdSendLog->SetColWidth(3, 1230);
             const double width = log->grdSendLog->ColWidth(3);  // at least its title's
             log->cmdClose->click();
             // The default of -1 is no possible width, so a setting that was never written fails
             // the comparison.
             EXPECT_EQ(Main().Settings().GetNumber("ColWidthSendLog03", -1), width);
         }},
        {"job log: the column widths at closing",
         [&] {
             jobLog = std::make_unique<frmJoblog>(state, Main());
             jobLog->grdJobLog->SetColWidth(3, 1230);
         },
         {},
         [&] { jobLog->cmdClose->click(); },
         [&] { EXPECT_EQ(jobLog->result(), QDialog::Rejected); },
         [&] {
             jobLog = std::make_unique<frmJoblog>(state, Main());
             jobLog->grdJobLog->SetColWidth(3, 1230);
             jobLog->cmdClose->click();
             EXPECT_EQ(Main().Settings().GetNumber("ColWidthJobs03", -1), 1230);
         }},
        {"phone book search: its place at closing",
         [&] {
             search = std::make_unique<frmPhonebookSearch>(state, &Main());
             search->show();
             // Moves the window away from where it opened, so that closing it has a new place to
             // store.
             search->move(search->pos() + QPoint(40, 30));
         },
         {},
         [&] { search->cmdCancel->click(); },
         [&] { EXPECT_FALSE(search->isVisible()); },
         [&] {
             search = std::make_unique<frmPhonebookSearch>(state, &Main());
             search->show();
             search->move(search->pos() + QPoint(40, 30));
             // The setting is kept in twips, not pixels. The place is read before the click, while
             // the window is still on the screen.
             const double left = vb::RoundHalfEven(ui::PixelsToTwipsX(search->frameGeometry().left()));
             search->cmdCancel->click();
             EXPECT_EQ(Main().Settings().GetNumber("WindowSettingLeftPhonebookSearch", -1), left);
         }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before open, so the case's windows are already created in its language.
        state.Language = c.language;
        // Ends with the line break after text 207, so the engine's text has to begin on a line of
        // its own.
        const QString refused = GetLanguageText(c.language, 207) + "\r\n";
        c.open();
        // Taken after open, which may store things itself, and before the lock, which could refuse
        // these reads as well.
        const QString before = Contents();
        {
            HeldWriteLock lock(folder.DatabasePath());
            // The order of the expectations is the order of the boxes: first the questions, then
            // the refusal as the last one.
            for (const QString& question : c.questions)
                prompts.ExpectMessageBox({.textContains = question}, ui::MsgBoxResult::OK);
            prompts.ExpectMessageBox(c.refusal.value_or(ui::MessageBoxExpectation{.textContains = refused,
                                                                                  .buttons = ui::MsgBoxButtons::OKOnly,
                                                                                  .icon = ui::MsgBoxIcon::Exclamation,
                                                                                  .caption = state.ApplicationTitle}));
            c.command();
            // Fails when an expected box did not appear, for example when a command gave up
            // without telling the user.
            prompts.VerifyAllShown();
            // Must be an ASSERT, as back() on an empty list is undefined.
            ASSERT_FALSE(prompts.Shown().empty());
            const QString message = prompts.Shown().back().text;
            if (!c.refusal) {
                // The program's own notice of another program's lock, in the language.
                const QString notice = GetLanguageText(c.language, 1190);
                // Text 1190 has a part in angle brackets that is filled in when shown, so the
                // comparison stops before the first '<'. Without one, indexOf gives -1 and
                // left(-1) returns the whole text.
                EXPECT_TRUE(message.contains(notice.left(notice.indexOf('<')))) << message.toStdString();
            }
        }
        // Compared once the block above has released the lock, so that the reads cannot be
        // refused.
        EXPECT_EQ(Contents(), before);
        c.kept();
        if (c.retry) {
            c.retry();
            prompts.VerifyAllShown();
        }
        // Closing stores the windows' column widths: no lock is held any more.
        search.reset();
        legacy.reset();
        import.reset();
        settings.reset();
        // The dialogs go before the journal and job log windows, because their callbacks refer to
        // these.
        fields.reset();
        edit.reset();
        log.reset();
        jobLog.reset();
        state.Language = 1;
        // Puts the status back to three question marks, so that the notifications stored by one
        // case do not show in the next. The backslashes keep the compiler from reading two
        // question marks and a quote as a trigraph.
        Db().Execute("UPDATE SendJournal SET sDeliveryStatus = '?\?\?'");
    }
}

// The lock has to fall between two commits of a single call, so no code in the test body can take
// it. A trace callback on the program's own connection does it instead, while DeleteSelectedRows
// is running.
TEST_F(WriteLock, ALockTakenBetweenTwoCommitsOfALongDeleteKeepsWhatWasDeletedAndReportsTheRest) {
    // 1,200 rows deleted 500 to a commit; another program takes the write lock as soon as the
    // first commit is done. The first 500 stay deleted, the refusal is reported, the grid shows
    // what is left, and a second Delete once the lock is gone takes the rest.
    AddRows(1197);  // 1,200 with the fixture's three
    auto log = OpenSendLog();
    ui::FlexGrid& grid = *log->grdSendLog;
    ASSERT_EQ(grid.Rows(), 1201);
    mwtest::OtherConnection other(folder.DatabasePath());
    // The callback must be a plain function without captures, so it gets what it needs through
    // this object. It has to outlive the trace.
    struct Watch {
        mwtest::OtherConnection* other;
        int commits = 0;
    } watch{&other};
    // The PROFILE event comes when a statement has finished, so at "COMMIT" the first batch is
    // already stored and its lock given up. That lets the other connection take the lock before
    // the next batch begins.
    sqlite3_trace_v2(
        state.CurrentDatabase.Handle(), SQLITE_TRACE_PROFILE,
        [](unsigned, void* context, void* statement, void*) {
            auto* w = static_cast<Watch*>(context);
            // Compares the statement's exact text, so the test depends on the program ending its
            // batches with precisely "COMMIT". The lock is taken after the first one alone.
            if (QByteArray(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))) == "COMMIT" && ++w->commits == 1)
                w->other->HoldWriteLock();
            return 0;
        },
        &watch);
    Select(grid, 1, 1200);
    prompts.ExpectMessageBox({.textContains = T(45)}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.textContains = T(207) + "\r\n",
                              .buttons = ui::MsgBoxButtons::OKOnly,
                              .icon = ui::MsgBoxIcon::Exclamation,
                              .caption = state.ApplicationTitle});
    log->DeleteSelectedRows();
    // Switched off before the second delete, whose commits would otherwise be counted as well.
    sqlite3_trace_v2(state.CurrentDatabase.Handle(), 0, nullptr, nullptr);
    prompts.VerifyAllShown();
    const QString notice = T(1190);
    EXPECT_TRUE(prompts.Shown().back().text.contains(notice.left(notice.indexOf('<'))))
        << prompts.Shown().back().text.toStdString();
    // Released before the counts below, which read the same file.
    other.Release();
    EXPECT_EQ(watch.commits, 1);  // the second batch's transaction never began: it waits for the lock first
    EXPECT_EQ(Db().Scalar("select count(*) from SendJournal").toInt(), 700);
    // The rows are numbered 1 to 1,200 and the first batch took 1 to 500, so 501 is the lowest
    // left: the delete works from the top of the selection.
    EXPECT_EQ(Db().Scalar("select min(lID) from SendJournal").toInt(), 501);
    // 1,200 less 500 leaves 700 rows, and the title row makes 701.
    ASSERT_EQ(grid.Rows(), 701);
    EXPECT_EQ(grid.TextMatrix(1, 0), "501");
    EXPECT_EQ(log->windowTitle(), "Sendlog / Delivery Notifications / 700 Records");

    // The grid was reloaded with fewer rows, so the selection is made anew and ends at 700. With
    // 500 to a commit, this delete passes the border between two batches again, this time
    // undisturbed.
    Select(grid, 1, 700);
    prompts.ExpectMessageBox({.textContains = T(45)}, ui::MsgBoxResult::OK);
    log->DeleteSelectedRows();
    prompts.VerifyAllShown();
    EXPECT_EQ(Db().Scalar("select count(*) from SendJournal").toInt(), 0);
}

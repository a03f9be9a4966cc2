// The database moved to another drive (copied there, then its name removed, as mv does across file
// systems; a small file system of its own in a private mount namespace) in the middle of each run
// that writes: the run ends at the first refusal, shows no message of its own for it, asks the
// gateway nothing more, and the user is told once, after the run, which copy to go on with.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "../files/SmallFileSystem.h"
#include "DbFixtures.h"
#include "GatewaySimulator.h"
#include "MainWindowTestSupport.h"
#include "ParsedRequest.h"
#include "db/Transaction.h"
#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"
#include "import/frmImport.h"
#include "import/frmImportLegacy.h"
#include "journals/frmDBAttributeSettings.h"
#include "journals/frmDeactivatePendingSMS.h"
#include "journals/frmEditJobInfo.h"
#include "journals/frmJoblog.h"
#include "journals/frmSendLog.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "mainwindow/frmSettings.h"
#include "telvio112/Booster.h"
#include "telvio112/Yield.h"
#include "ui/FlexGrid.h"
#include "ui/FormRegistry.h"
#include "ui/LazyComboBox.h"
#include "ui/ScriptedPromptService.h"

using namespace client;
using gatewaysim::GatewaySimulator;

namespace {

QString T(int n) {
    return GetLanguageText(kLanguageEnglish, n);
}

// The notice of a database deleted or moved to another drive, where it names the copy.
const QString kNotice = QStringLiteral("That copy is the database to go on with");

// Copies the file to the other drive by another process, then removes its name there.
void MoveToOtherDrive(const QString& from, const QString& to) {
    // The shell receives the two paths as $0 and $1, so blanks or quotes in them need no escaping.
    // The && removes the old name only after the copy has succeeded, and the exit code 0 covers
    // both steps.
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("sh"),
                          {QStringLiteral("-c"), QStringLiteral("cp -- \"$0\" \"$1\" && rm -- \"$0\""), from, to}),
        0);
}

// When the file goes during a run.
enum class Move {
    Before,              // before the command: its first write is refused
    AfterFirstCommit,    // once the run's first transaction is committed
    DuringFirstExchange  // while the run's first request is at the gateway
};

// One program folder with a main window on its database, the account of the simulator in its
// settings and the user's answers scripted.
struct Scene {
    // Everything the main window reads at start has to be stored here, before the first call of
    // Main. The user key and password match the account that the fixture's SetUp gives the
    // simulator.
    explicit Scene(quint16 port) {
        GatewaySimulator::WriteHostsFile(folder.Path() + "/smshosts01.txt", {port});
        folder.PutSetting("Userkey", "user");
        folder.PutSetting("Password", "secret");
        folder.PutSetting("Originator", "0041791234567");
        folder.PutSetting("IPConfiguration", "1");
        // Two recipients per step: the "send" case relies on it when it expects 2 journal rows in
        // the copy.
        folder.PutSetting("Stepsize", "2");
        db::Database d = folder.Open();
        d.Execute("INSERT INTO Internal1 (lNumber1, sText1, sText2) VALUES (262, 'Telekom', 'Germany')");
    }
    // Loads the window on the first call only, so a case can add its rows before the window opens
    // the database.
    frmSMSVantor& Main() {
        if (!main) main = LoadMainWindow(state, QString());
        return *main;
    }
    // Journal rows 1..count of job 1 ("REF_i" to "004917<i>"), with the job and, when asked, a
    // phone book entry of each number.
    void AddJournal(int count, bool inPhonebook = false) {
        db::Database d = folder.Open();
        db::Transaction tx(d);
        d.Execute("INSERT INTO Jobs (lID, JobRemarksField01) VALUES (1, 'Job one')");
        for (int i = 1; i <= count; ++i) {
            // Padded to six digits: i = 1 gives 004917000001. Submit builds numbers and references
            // in the same way, so the gateway knows the messages of the journal rows.
            const QString number = QStringLiteral("004917%1").arg(i, 6, 10, QLatin1Char('0'));
            // The first three question marks of the values are bound; the quoted ones are a
            // literal status. Their backslashes keep the compiler from reading a trigraph and do
            // not reach the SQL.
            d.Execute(
                "INSERT INTO SendJournal (lJobID, sName, sRecipient, sTransactionReferenceNumber, sMessage, "
                "sDeliveryStatus) VALUES (1, ?, ?, ?, 'Hello', '?\?\?')",
                {QStringLiteral("Name %1").arg(i), number, QStringLiteral("REF_%1").arg(i)});
            // Entered as valid (0), so each entry marked invalid later was marked by the run under
            // test.
            if (inPhonebook)
                d.Execute("INSERT INTO Phonebook (sName, sNumber, bInvalidNumber) VALUES (?, ?, 0)",
                          {QStringLiteral("Name %1").arg(i), number});
        }
        tx.Commit();
    }
    // The journal's messages handed to the gateway, as a Send would have.
    void Submit(int count) {
        telvio112::Booster b;
        b.SetHosts(folder.Path() + "/smshosts01.txt");
        b.SetUserKey("user");
        b.SetPassword("secret");
        b.SetOriginator("Sender");
        b.SetMessageData("Hello");
        for (int i = 1; i <= count; ++i)
            b.AddRecipient(QStringLiteral("004917%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("REF_%1").arg(i));
        b.SendTextSMS();
        // The code 1 is what a successful send reports here. On a failure the assertion leaves
        // only this helper and not the test that called it.
        ASSERT_EQ(b.ErrorCode(), 1) << b.ErrorDescription().toStdString();
    }
    // Selects the rows from..to in column 1, as a user would by dragging. The rows must already be
    // in the journal when the window is made.
    std::unique_ptr<frmSendLog> SendLog(int from, int to) {
        auto log = std::make_unique<frmSendLog>(state, Main());
        ui::FlexGrid& grid = *log->grdSendLog;
        grid.SetRow(from);
        grid.SetCol(1);
        grid.SetRowSel(to);
        grid.SetColSel(1);
        return log;
    }

    // The order of the members matters: they are destroyed from the bottom up, so the main window
    // goes first and the folder with the database last. The list of unexpected prompts stands
    // above the service whose callback fills it.
    mwtest::ProgramFolder folder;
    QStringList unexpected;
    ui::ScriptedPromptService prompts{[this](const QString& m) { unexpected << m; }};
    ClientState state;
    std::unique_ptr<frmSMSVantor> main;
};

// Processes events until the condition holds (the notice comes from the event loop).
bool WaitFor(const std::function<bool()>& condition) {
    // Gives up after 20 seconds, so a notice that never comes fails the test instead of hanging
    // it.
    QDeadlineTimer deadline(20000);
    while (!condition() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a condition that became true in the last round still counts.
    return condition();
}

class MovedDuringRun : public ::testing::Test {
protected:
    void SetUp() override {
        mwtest::EnsureApplication();
        port = sim.Start(1).front();
        sim.Model().AddAccount({"user", "secret", 100000, false, false, false});
        sim.Model().SetDeliveryRules({{"", 0, 0, "000", -1, "000", 262}});  // delivered at once
    }
    // The hook is global and refers to local variables of the test, so it must not outlive it,
    // even when an assertion ends the test early.
    void TearDown() override { telvio112::SetYieldHook({}); }
    // The send requests of the records (not the balance and the originator's checks).
    size_t SendRequests() {
        // Counts the records that parse and whose method is none of the three excluded ones; a
        // record that cannot be parsed is not counted.
        size_t sends = 0;
        for (const auto& record : sim.Records()) {
            QByteArray note;
            const auto parsed = gatewaysim::InterpretRequestItems(record.items, &note);
            if (parsed && parsed->method != "20" && parsed->method != "01" && parsed->method != "08") ++sends;
        }
        return sends;
    }

    GatewaySimulator sim;
    quint16 port = 0;
};

}  // namespace

// The body is a disabled test, which googletest skips in a plain run, because it needs the
// separate file system that RunAlone provides.
TEST(MovedToAnotherDrive, EveryRunThatWritesEndsAtTheFirstRefusalWithOneNotice) {
    // The size has to hold the moved databases of all cases together, since the loop gives each
    // its own name and removes none.
    testfs::RunAlone(QStringLiteral("MovedDuringRun.DISABLED_OnTheOtherDrive"), 64 * 1024 * 1024);
}

TEST_F(MovedDuringRun, DISABLED_OnTheOtherDrive) {
    // The moves need this second file system. With an empty folder name the target paths would
    // start at the root, so the test stops here.
    const QString drive = testfs::Folder();
    ASSERT_FALSE(drive.isEmpty());
    // The windows of a case live until its scene goes (before it).
    std::unique_ptr<frmSendLog> log;
    std::unique_ptr<frmJoblog> jobLog;
    std::unique_ptr<frmDeactivatePendingSMS> deactivation;
    std::unique_ptr<frmEditJobInfo> edit;
    std::unique_ptr<frmSettings> settings;
    std::unique_ptr<frmDBAttributeSettings> fields;
    std::unique_ptr<frmImport> import;
    std::unique_ptr<frmImportLegacy> legacy;

    // One run that writes. The loop calls prepare, scripts the boxes, and lets the file go at the
    // time given by move. It then calls command and compares the requests, the prompts and the
    // saved copy with the remaining fields.
    struct Case {
        const char* what;
        std::function<void(Scene&)> prepare;  // rows, windows and the user's input
        Move move;
        // Left empty for the other two kinds of move, which do not ask it.
        std::function<bool(Scene&)> moveNow;  // (DuringFirstExchange) asked while the run yields
        QStringList boxes;                    // the run's own questions and results, answered OK
        std::function<void(Scene&)> command;
        // 0 means that the run asks the gateway nothing more once the file is gone.
        int requestsAfterMove = 0;   // the gateway's requests after the file went
        bool noticeAtClose = false;  // a run that writes nothing: told when the window closes
        // Optional check of what the saved copy contains, that is, how much of the run was stored
        // before the refusal.
        std::function<void(const QString& copy)> copyHolds = {};
    };
    // Runs a counting query on a read-only connection of its own, so looking at the copy does not
    // change it.
    const auto rows = [](const QString& file, const char* sql) {
        return db::Database::OpenReadOnly(file).Scalar(QString::fromLatin1(sql)).toInt();
    };
    const auto anyRequest = [this](Scene&) { return !sim.Records().empty(); };
    // The "send" case waits for a real send request, since a balance or originator check may reach
    // the gateway earlier. Its 7 recipients go in steps of 2, and the copy must hold just the 2
    // rows of the first step.
    const std::vector<Case> cases = {
        {"send",
         [](Scene& s) {
             s.Main().txtSMS->setPlainText("Hello");
             for (int i = 1; i <= 7; ++i)
                 s.Main().AppendRecipientRow(QStringLiteral("Name %1").arg(i), QStringLiteral("00491700%1").arg(i));
         },
         Move::DuringFirstExchange,
         [this](Scene&) { return SendRequests() > 0; },
         {T(210)},
         [](Scene& s) { s.Main().cmdSend->click(); },
         0,
         false,
         [&](const QString& copy) { EXPECT_EQ(rows(copy, "select count(*) from SendJournal"), 2); }},
        {"send journal: delivery notification inquiry",
         [&](Scene& s) {
             s.AddJournal(300);
             s.Submit(300);
             // Forgets the requests of Submit. Otherwise anyRequest would hold at once, and the
             // file would go before the run's own first request.
             sim.ClearRecords();
             log = s.SendLog(1, 300);
         },
         Move::DuringFirstExchange,
         anyRequest,
         {},
         [&](Scene&) { log->InquireDeliveryNotification(false); }},
        {"send journal: deactivation (it stores nothing)",
         [&](Scene& s) {
             // This run writes nothing to the database, so it meets no refusal and finishes: 2
             // more requests follow the one during which the file went. The user hears of the move
             // only when the window closes.
             s.AddJournal(300);
             s.Submit(300);
             sim.ClearRecords();
             log = s.SendLog(1, 300);
             deactivation = std::make_unique<frmDeactivatePendingSMS>(s.state, *log);
         },
         Move::DuringFirstExchange,
         anyRequest,
         {T(860), T(862)},
         [&](Scene&) { deactivation->cmdOk->click(); },
         2,
         true},
        {"send journal: Delete selected Rows",
         [&](Scene& s) {
             // More rows than one transaction takes: the first commit deletes 500 of the 1200, so
             // the copy keeps 700.
             s.AddJournal(1200);
             log = s.SendLog(1, 1200);
         },
         Move::AfterFirstCommit,
         {},
         {T(45)},
         [&](Scene&) { log->DeleteSelectedRows(); },
         0,
         false,
         [&](const QString& copy) { EXPECT_EQ(rows(copy, "select count(*) from SendJournal"), 700); }},
        {"send journal: mark numbers invalid in the phone book",
         [&](Scene& s) {
             // Again the first commit covers 500 rows, so 500 of the 600 phone book entries are
             // marked in the copy and the last 100 are not.
             s.AddJournal(600, true);
             log = s.SendLog(1, 600);
         },
         Move::AfterFirstCommit,
         {},
         {T(887)},
         [&](Scene&) { log->MarkSelectedNumbersAsInvalidWithinPhonebook(); },
         0,
         false,
         [&](const QString& copy) {
             EXPECT_EQ(rows(copy, "select count(*) from Phonebook where bInvalidNumber"), 500);
         }},
        {"job log: Delete selected Jobs",
         [&](Scene& s) {
             // The file goes before the command, so the deletion of job 1 is refused from the
             // start and its 3 journal rows remain in the copy.
             s.AddJournal(3);
             jobLog = std::make_unique<frmJoblog>(s.state, s.Main());
             jobLog->grdJobLog->SetRow(1);
             jobLog->grdJobLog->SetRowSel(1);
         },
         Move::Before,
         {},
         {T(591)},
         [&](Scene&) { jobLog->cmdDeleteRows->click(); },
         0,
         false,
         [&](const QString& copy) { EXPECT_EQ(rows(copy, "select count(*) from SendJournal"), 3); }},
        {"job log: its column widths at closing",
         [&](Scene& s) {
             s.AddJournal(1);
             jobLog = std::make_unique<frmJoblog>(s.state, s.Main());
         },
         Move::Before,
         {},
         {},
         [&](Scene&) { jobLog->cmdClose->click(); }},
        {"job log: Edit Ok",
         [&](Scene& s) {
             s.AddJournal(1);
             // Names the job to edit; set before the dialog is made, which is not given the job in
             // its constructor.
             s.state.EditJobID = 1;
             edit = std::make_unique<frmEditJobInfo>(s.state, s.Main().Settings(), [] {});
             edit->show();
             edit->SetJobRemarksText(1, "New remark");
         },
         Move::Before,
         {},
         {},
         [&](Scene&) { edit->cmdOk->click(); }},
        {"job info tab: Save current Settings as Default",
         [](Scene& s) { s.Main().cboJobRemarks[1]->setEditText("Default remark"); },
         Move::Before,
         {},
         {},
         [](Scene& s) { s.Main().cmdSaveCurrentJobRemarksAsDefault->click(); }},
        {"general settings: Save",
         [&](Scene& s) {
             frmSMSVantor& main = s.Main();
             AccountBoxes boxes{[&main] { return main.txtUserkey->text(); },
                                [&main] { return main.txtPassword->text(); },
                                [&main] { return main.txtOriginator->text(); }};
             settings =
                 std::make_unique<frmSettings>(s.state, main.Settings(), &main, boxes, OriginatorCheckOpener{}, &main);
             settings->show();
             // A changed value, so that Save has something to write and meets the refusal.
             settings->txtUserkey->setText("NEWKEY");
         },
         Move::Before,
         {},
         {},
         [&](Scene&) { settings->cmdOk->click(); }},
        {"send journal: visible fields Save",
         [&](Scene& s) {
             log = s.SendLog(0, 0);
             fields = std::make_unique<frmDBAttributeSettings>(s.state, s.Main().Settings(), [] {});
             fields->AdjustLanguageSettingsSendLog(1);
             fields->show();
             fields->chkAttribute[3]->setChecked(false);
         },
         Move::Before,
         {},
         {},
         [&](Scene&) { fields->cmdSaveSettings->click(); }},
        {"phone book: Update",
         [](Scene& s) {
             s.Main().txtPhonebookName->setText("Typed name");
             s.Main().txtPhonebookPhoneNumber->setText("0049170777");
         },
         Move::Before,
         {},
         {},
         [](Scene& s) { s.Main().cmdUpdate->click(); }},
        {"text import: storing into the phone book",
         [&](Scene& s) {
             // Three lines of a name and a number separated by a tab. The two columns are assigned
             // to database fields and rows 0 to 2 selected, so the box that the run shows names 3
             // records.
             const QString file = s.folder.Path() + "/import.txt";
             testfs::Put(file, "Ina\t0049170201\r\nJan\t0049170202\r\nKai\t0049170203\r\n");
             import = std::make_unique<frmImport>(s.state, s.Main());
             // This dialog opens during the preparation, so it is already among the shown prompts
             // when the loop counts them.
             s.prompts.ExpectOpenFile(file, QString("*.txt"));
             import->cmdSelectFile->click();
             import->cboDatabaseField[0]->setCurrentIndex(1);
             import->cboDatabaseField[1]->setCurrentIndex(2);
             import->grdImport->SetRow(0);
             import->grdImport->SetRowSel(2);
         },
         Move::Before,
         {},
         {"3"},
         [&](Scene&) { import->cmdSaveRecords[2]->click(); }},
        {"earlier version's import",
         [&](Scene& s) {
             const QString earlier = dbtest::CreateEarlierLayoutDatabase(s.folder.Path() + "/earlier.db");
             // Opened without the table check, because the file has the earlier layout.
             db::Database old = db::Database::Open(earlier, db::Database::TableCheck::None);
             db::Transaction tx(old);
             for (int i = 1; i <= 600; ++i)
                 old.Execute("insert into Phonebook (Name, Number) values (?, ?)",
                             {QStringLiteral("Old %1").arg(i), QStringLiteral("0049170%1").arg(i)});
             // The template comes after the 600 phone book entries, which need more than one
             // transaction. The run ends before it gets that far, so the copy holds no template.
             old.Execute("insert into Templates (Message) values ('Old template')");
             tx.Commit();
             legacy = std::make_unique<frmImportLegacy>(s.Main());
             s.prompts.ExpectOpenFile(earlier, QString("SMS Vantor Databases (*.db)|*.db|All (*.*)|*.*"));
             legacy->cmdSelectFile->click();
             // The imports of the send log and the settings are switched off, so the first commit
             // belongs to the phone book.
             for (QCheckBox* box : {legacy->chkImportSendlog, legacy->chkImportSettings}) box->setChecked(false);
             for (QCheckBox* box : {legacy->chkImportPhonebook, legacy->chkImportTemplates}) box->setChecked(true);
         },
         Move::AfterFirstCommit,
         {},
         {QString()},
         [&](Scene&) { legacy->cmdImport->click(); },
         0,
         false,
         [&](const QString& copy) { EXPECT_EQ(rows(copy, "select count(*) from Templates"), 0); }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.ClearRecords();
        // Each case gets a new folder, database and window, since the case before has lost its
        // database file.
        auto scene = std::make_unique<Scene>(port);
        Scene& s = *scene;
        c.prepare(s);
        s.Main();
        // The prompts of the preparation (an import's file dialog) come before the run's own.
        const size_t ownBoxes = s.prompts.Shown().size() + static_cast<size_t>(c.boxes.size());
        // Resolved while the file still exists; afterwards the canonical path would be empty.
        const QString database = QFileInfo(s.folder.DatabasePath()).canonicalFilePath();
        // Keeps only the small letters of the description as the file name: "job log: Edit Ok"
        // gives joblogditk.db.
        const QString moved =
            drive + "/" + QString::fromLatin1(c.what).replace(QRegularExpression("[^a-z]"), "") + ".db";
        // Empty until the file has gone, so it serves both as the mark that the move took place
        // and as the number of requests up to then.
        std::optional<size_t> requestsWhenMoved;
        const auto move = [&] {
            requestsWhenMoved = sim.Records().size();
            MoveToOtherDrive(database, moved);
        };
        // Passed to SQLite as a bare pointer, so it must live until the trace is switched off
        // below.
        struct CommitWatch {
            std::function<void()> afterFirst;
            int commits = 0;
        } watch{move};
        if (c.move == Move::Before) move();
        if (c.move == Move::AfterFirstCommit) {
            // The profile event comes when a statement has finished, so at the first COMMIT the
            // transaction is already on disk and the copy made then includes it.
            sqlite3_trace_v2(
                s.state.CurrentDatabase.Handle(), SQLITE_TRACE_PROFILE,
                [](unsigned, void* context, void* statement, void*) {
                    auto* w = static_cast<CommitWatch*>(context);
                    // Only a statement whose text is exactly COMMIT counts, and only the first one
                    // moves the file; a second move would find nothing to copy.
                    if (QByteArray(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))) == "COMMIT" && ++w->commits == 1)
                        w->afterFirst();
                    return 0;
                },
                &watch);
        }
        if (c.move == Move::DuringFirstExchange) {
            telvio112::SetYieldHook([&] {
                // The hook runs again and again while a request is out. The first condition keeps
                // the move from being repeated.
                if (!requestsWhenMoved && c.moveNow(s)) move();
            });
        }
        for (const QString& box : c.boxes) s.prompts.ExpectMessageBox({.textContains = box}, ui::MsgBoxResult::OK);
        // The one notice: the copy is the database to go on with (not opened here). When the
        // window closes it only names it.
        s.prompts.ExpectMessageBox({.textContains = kNotice, .caption = s.state.ApplicationTitle},
                                   c.noticeAtClose ? std::nullopt : std::optional(ui::MsgBoxResult::No));
        // Returns when the run is over. Moves tied to a commit or a request happen inside this
        // call.
        c.command(s);
        telvio112::SetYieldHook({});
        // Without the move the remaining checks would prove nothing, and the number read below
        // would not exist.
        ASSERT_TRUE(requestsWhenMoved.has_value());
        // Nothing of the run's own for the refusal, and the notice only after the run.
        EXPECT_EQ(s.prompts.Shown().size(), ownBoxes);
        if (!c.noticeAtClose) {
            // The notice is posted to the event loop, so it appears only once events are processed
            // after the command.
            EXPECT_TRUE(WaitFor([&] { return s.prompts.PendingCount() == 0; }));
            EXPECT_EQ(s.prompts.Shown().back().messageBox.buttons, ui::MsgBoxButtons::YesNo);
        }
        // The request during which the file went is already in the first number. For the
        // deactivation, 1 request at the move and 2 after it make 3.
        EXPECT_EQ(sim.Records().size(), *requestsWhenMoved + c.requestsAfterMove);
        // Switches the trace off before watch goes out of scope, provided the connection is still
        // open.
        if (s.state.CurrentDatabase.IsOpen() && s.state.CurrentDatabase.Handle())
            sqlite3_trace_v2(s.state.CurrentDatabase.Handle(), 0, nullptr, nullptr);
        if (!c.noticeAtClose) s.prompts.VerifyAllShown();
        // Closing the windows: what they store as they close says nothing more of the same file.
        deactivation.reset();
        // Goes after the deactivation dialog, which was built on this window.
        log.reset();
        jobLog.reset();
        edit.reset();
        settings.reset();
        fields.reset();
        import.reset();
        legacy.reset();
        // The main window goes last, as the others were built on it or its settings. For the run
        // that stores nothing, the notice appears by the time this is done.
        s.main.reset();
        s.prompts.VerifyAllShown();
        // A prompt that no expectation covers ends up in this list, so a second notice or an error
        // message while closing would show here.
        EXPECT_TRUE(s.unexpected.isEmpty()) << s.unexpected.join("\n").toStdString();
        const auto& shown = s.prompts.Shown();
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const auto& p) { return p.text.contains(kNotice); }), 1);
        // Makes sure that the index used next exists.
        ASSERT_GT(shown.size(), ownBoxes);
        // The notice follows the prompts of the preparation and the run's own boxes: with one box
        // and no preparation prompt it is at index 1.
        const QString notice = shown[ownBoxes].text;
        // The copy the notice names is whole.
        const QStringList copies = QDir(s.folder.Path()).entryList({"SMSVantor.saved-*.db"}, QDir::Files);
        // Exactly one saved copy lies in the program folder. It is this file that the notice must
        // name, not the one on the other drive.
        ASSERT_EQ(copies.size(), 1);
        const QString copy = s.folder.Path() + "/" + copies.front();
        EXPECT_TRUE(notice.contains(copy)) << notice.toStdString();
        // SQLite answers with the single word ok when it finds no damage in the file.
        EXPECT_EQ(db::Database::OpenReadOnly(copy).Scalar("pragma integrity_check").toString(), "ok");
        if (c.copyHolds) c.copyHolds(copy);
        s.state = ClientState{};
    }
}

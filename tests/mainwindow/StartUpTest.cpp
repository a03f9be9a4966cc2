/*
 * Runs the client's main window from start to finish against a prepared program folder and checks
 * what reaches its controls, the ClientState and the Settings table. Settings and files are put in
 * place first, because the window reads them while it loads; the tests then trigger menus and
 * buttons and look at the result directly afterwards. Message boxes and file dialogs are scripted:
 * an expectation is queued before the action that shows the prompt, and VerifyAllShown then checks
 * that it came. Modal forms are driven through SetModalHook and web addresses caught through
 * SetUrlOpener; both outlive a single call, so the tests clear them again after use.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <chrono>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include "../files/NotRegularFiles.h"
#include "../permissions/FilePermissions.h"
#include "GatewaySimulator.h"
#include "MainWindowTestSupport.h"
#include "foundation/EditionProfile.h"
#include "foundation/FileReading.h"
#include "foundation/LanguageTexts.h"
#include "foundation/ShellHelpers.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "os/DataProtection.h"
#include "ui/FlexGrid.h"
#include "ui/Hourglass.h"
#include "ui/ScriptedPromptService.h"

using namespace client;

namespace {

// The tests hold their windows in local variables, so a window is destroyed before the state it
// works on and before the prompts it may ask.
class StartUp : public ::testing::Test {
protected:
    // Googletest calls this after the members below are constructed and before the test body, so
    // an application object exists before the first widget is made.
    void SetUp() override { mwtest::EnsureApplication(); }

    // ADD_FAILURE marks the test as failed but lets it run on, so what the prompt service
    // complains about does not hide the checks that follow.
    ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
    mwtest::ProgramFolder folder;
    ClientState state;
};

}  // namespace

// The test relies on an empty command line, which leads to the folder's own database, the one
// PutSetting fills.
TEST_F(StartUp, SettingsReachStateAndControls) {
    folder.PutSetting("userkey", "KEY1");  // keys are found without regard to case
    folder.PutSetting("Originator", "4912345");
    folder.PutSetting("Language", "2");
    {
        // The block ends this connection before the window opens the same file.
        db::Database d = folder.Open();
        // Germany has two networks and comes first in the table, so the later count of 2 and
        // Austria as item 0 prove both the removal of duplicates and the sorting.
        d.Execute("INSERT INTO Networks (ID, Country, Operator, MCC, MNC) VALUES (1,'Germany','A',262,1),"
                  "(2,'Germany','B',262,2),(3,'Austria','C',232,1)");
        d.Execute("INSERT INTO Phonebook (sName, sNumber) VALUES ('Anna', '0049170')");
    }
    auto window = LoadMainWindow(state, QString());
    ASSERT_TRUE(window);
    EXPECT_EQ(state.DatabasePath, folder.DatabasePath());
    EXPECT_EQ(window->txtUserkey->text(), "KEY1");
    EXPECT_EQ(window->txtOriginator->text(), "4912345");
    EXPECT_EQ(state.Language, 2);
    // The menu array is indexed by the language number itself: 1 is English, 2 German and 3
    // Spanish.
    EXPECT_TRUE(window->mnuLanguage[2]->isChecked());
    EXPECT_EQ(window->lblUserkey->text(), GetLanguageText(2, 99));
    EXPECT_EQ(window->windowTitle(), state.ApplicationTitle);
    EXPECT_TRUE(state.CurrentDatabase.IsOpen());
    ASSERT_TRUE(state.SendJournalRecordset);
    // The country list holds each country once, in order; the phone book grid its rows.
    ASSERT_EQ(window->lstCountrys->count(), 2);
    EXPECT_EQ(window->lstCountrys->item(0)->text(), "Austria");
    // One heading row plus one entry; row 0 of the grid holds the headings, so Anna stands in row
    // 1.
    EXPECT_EQ(window->grdPhonebook->Rows(), 2);
    EXPECT_EQ(window->grdPhonebook->TextMatrix(1, 1), "Anna");
    EXPECT_EQ(window->grdPhonebook->TextMatrix(0, 1), GetLanguageText(2, 196));
    // An empty Settings table selects the text SMS type, and the editor shows the first entry.
    EXPECT_TRUE(window->optSMSType[0]->isChecked());
    EXPECT_EQ(window->txtPhonebookName->text(), "Anna");
    EXPECT_EQ(window->TabMain->currentIndex(), 0);
}

TEST_F(StartUp, CommandLineNamesTheDatabase) {
    const QString other = folder.MakeDatabase("other.db");
    // No text and the word DESIGNMODE both leave the default database. A bare file name is looked
    // for in the program folder, and the path that MakeDatabase returned is taken as it stands.
    struct Case {
        QString commandLine;
        QString expectedPath;
    } cases[] = {
        {"", folder.DatabasePath()},
        {"DESIGNMODE", folder.DatabasePath()},
        {"other.db", folder.Path() + "/other.db"},
        {other, other},
    };
    for (const Case& c : cases) {
        // A state of its own for each case keeps the path of one start from passing for the result
        // of the next. It is declared before the window and so outlives it.
        ClientState s;
        auto window = LoadMainWindow(s, c.commandLine);
        ASSERT_TRUE(window) << c.commandLine.toStdString();
        EXPECT_EQ(s.DatabasePath, c.expectedPath) << c.commandLine.toStdString();
    }
}

TEST_F(StartUp, AnInstallationFileThatIsNoRegularFileIsReportedAndTheWindowOpens) {
    folder.PutSetting("Language", "3");
    const QString conf = folder.Path() + "/SMSVantor.conf";
    for (const testfiles::Case& c : testfiles::Cases()) {
        SCOPED_TRACE(c.name);
        testfiles::Make(c.kind, conf, kConfigFileBytes + 1);
        // Opening a pipe for reading blocks until something opens it for writing, so a start that
        // tried it would hang. The watchdog has to stand before the load begins; Fired tells
        // afterwards whether it had to step in.
        testfiles::Watchdog watchdog(conf);
        ClientState s;
        // In the stored language (Spanish), naming the file.
        prompts.ExpectMessageBox(
            {.textContains = "El archivo " + conf + " no se ha leído", .icon = ui::MsgBoxIcon::Exclamation});
        auto window = LoadMainWindow(s, QString());
        EXPECT_FALSE(watchdog.Fired()) << "the start waited on the pipe";
        ASSERT_TRUE(window);
        prompts.VerifyAllShown();
        // The service's pages go to the default host.
        EXPECT_EQ(LoadServiceWebSite().host, ServiceWebSite{}.host);
        // The window is closed before the file is removed and the next kind of file takes the same
        // path.
        window.reset();
        testfiles::Remove(conf);
    }
}

TEST_F(StartUp, AnInstallationFileThatCannotBeReadIsReportedAndTheWindowOpens) {
    // A link that leads round in a circle, and (where file permissions hold) a file of mode 0:
    // the defaults stand, and the user is told in the stored language.
    folder.PutSetting("Language", "2");
    const QString conf = folder.Path() + "/SMSVantor.conf";
    struct Case {
        const char* name;
        // The return type is void because the ASSERT macros leave a function with a plain return.
        std::function<void()> make;
        // The system's own wording of the error, which the message carries in brackets.
        const char* reason;
    };
    // The lambdas refer to conf and run later, inside the loop, so a file is made just before the
    // start that is to meet it.
    const Case cases[] = {
        {"a link loop", [&] { ASSERT_TRUE(QFile::link(conf, conf)); }, "Too many levels of symbolic links"},
        {"a file of mode 0",
         [&] {
             QFile f(conf);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // The file names a host other than the default, so the comparison of hosts below
             // would notice if its content were used after all.
             f.write("[Service]\nWebHost=elsewhere.invalid\n");
             f.close();
             // The permissions are taken away last, once the content is written and the file
             // closed.
             ASSERT_TRUE(f.setPermissions({}));
         },
         "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Where permissions do not hold, as for the superuser, the file could be read and no
        // message would come, so the case is left out. Wrapping the name in std::string compares
        // the characters, not the pointers.
        if (std::string(c.name) == "a file of mode 0" && !testperm::FilePermissionsApply()) continue;
        c.make();
        ClientState s;
        prompts.ExpectMessageBox({.textContains = QString("Die Datei %1 kann nicht gelesen werden (%2). Das Programm "
                                                          "verwendet die voreingestellte Website des Dienstes.")
                                                      .arg(conf, c.reason),
                                  .icon = ui::MsgBoxIcon::Exclamation});
        auto window = LoadMainWindow(s, QString());
        ASSERT_TRUE(window);
        prompts.VerifyAllShown();
        EXPECT_EQ(LoadServiceWebSite().host, ServiceWebSite{}.host);
        window.reset();
        // This removes the link itself. If it stayed, the next case would try to open its file
        // through the circular link and fail.
        QFile::remove(conf);
    }
}

// Three kinds of unusable database are tried: a path with no file, a file that is not a database,
// and a real database that lacks one table.
TEST_F(StartUp, BadDatabaseShowsTheErrorAndEndsWithFailure) {
    const QString notDb = folder.Path() + "/text.db";
    {
        // The QFile ends with this block, which flushes and closes it before the program reads the
        // path.
        QFile f(notDb);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a database file at all, just some text that is long enough");
    }
    const QString noTable = folder.MakeDatabase("notable.db");
    folder.Open();  // keeps the fixture valid
    {
        db::Database d = db::Database::Open(noTable);
        // The file remains a valid SQLite database, so opening it is not enough to find the error;
        // the program has to notice the absent table.
        d.Execute("DROP TABLE Templates");
    }
    for (const QString& path : {folder.Path() + "/missing.db", notDb, noTable}) {
        ClientState s;
        prompts.ExpectMessageBox({.icon = ui::MsgBoxIcon::Critical, .caption = QString("SMS Vantor 1.41")});
        // RunProgram hands back the exit code. With a database that cannot be used it returns 1
        // once the error box has been answered.
        EXPECT_EQ(RunProgram(*qApp, s, path), 1) << path.toStdString();
        prompts.VerifyAllShown();
    }
    // SQLite by default creates a file that is not there when it is asked to open it; a failed
    // start must not leave such an empty database behind.
    EXPECT_FALSE(QFile::exists(folder.Path() + "/missing.db"));
}

TEST_F(StartUp, OpenDatabaseOnABadFileKeepsTheOpenOne) {
    folder.PutSetting("Userkey", "KEEP");
    auto window = LoadMainWindow(state, QString());
    ASSERT_TRUE(window);
    const QString bad = folder.Path() + "/bad.db";
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("garbage garbage garbage garbage garbage garbage garbage garbage garbage");
    }
    // The scripted file dialog answers with the bad path. The error box is queued after it, in the
    // order in which the command shows the two.
    prompts.ExpectOpenFile(bad, QString("*.db"));
    prompts.ExpectMessageBox({.icon = ui::MsgBoxIcon::Exclamation});
    // The slot runs inside trigger(), so the outcome can be checked on the next line without an
    // event loop.
    window->mnuOpenDatabase->trigger();
    prompts.VerifyAllShown();
    EXPECT_EQ(state.DatabasePath, folder.DatabasePath());
    EXPECT_TRUE(state.CurrentDatabase.IsOpen());
    // Reading the setting again goes to the database and not to the text box, which shows that the
    // earlier connection still works after the failed attempt.
    EXPECT_EQ(window->Settings().GetText("Userkey"), "KEEP");
    EXPECT_EQ(window->txtUserkey->text(), "KEEP");

    // A good file is opened and its settings read; Cancel changes nothing.
    const QString good = folder.MakeDatabase("good.db");
    // The temporary connection is closed at the end of the statement, before the window opens the
    // file.
    db::Database::Open(good).Execute("INSERT INTO Settings VALUES ('Userkey', 'NEW')");
    prompts.ExpectOpenFile(good);
    window->mnuOpenDatabase->trigger();
    EXPECT_EQ(state.DatabasePath, good);
    EXPECT_EQ(window->txtUserkey->text(), "NEW");
    // An empty path stands for Cancel. No message box is queued, as giving up the choice is not an
    // error.
    prompts.ExpectOpenFile(QString());
    window->mnuOpenDatabase->trigger();
    EXPECT_EQ(state.DatabasePath, good);
}

TEST_F(StartUp, LanguageSwitchChangesEveryVisibleText) {
    auto window = LoadMainWindow(state, QString());
    ASSERT_TRUE(window);
    window->show();
    // Texts that read the same in both languages.
    // Texts that read the same in both languages (the web site's menu item is the site's name).
    const QSet<QString> fixed = {"<<", "...", "Account", "Info", "Message Waiting Indication", "Test01", "Test02",
                                 "Jobinfo", "", window->mnuInfoItems[2]->text()};
    // Gathers the captions under their object names, so that the collections taken before and
    // after a switch can be compared entry by entry.
    auto collect = [&] {
        QMap<QString, QString> texts;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // A control without an object name has no key of its own in the map; several of them
            // would overwrite one another under the empty name.
            if (!w->isVisibleTo(window.get()) || w->objectName().isEmpty()) continue;
            // QAbstractButton covers push buttons, check boxes and radio buttons in one cast.
            // Widgets of other kinds, such as text fields, hold data and not captions, and are
            // passed over.
            if (auto* l = qobject_cast<QLabel*>(w)) texts[w->objectName()] = l->text();
            else if (auto* b = qobject_cast<QAbstractButton*>(w)) texts[w->objectName()] = b->text();
            else if (auto* g = qobject_cast<QGroupBox*>(w)) texts[w->objectName()] = g->title();
        }
        // Tab titles belong to the tab widget and not to a label or button, so they are added
        // under made-up keys: tab0, tab1 and so on.
        for (int i = 0; i < window->TabMain->count(); ++i) texts[QString("tab%1").arg(i)] = window->TabMain->tabText(i);
        for (QMenu* m : window->menuBar()->findChildren<QMenu*>()) {
            texts[m->objectName()] = m->title();
            for (QAction* a : m->actions())
                if (!a->isSeparator() && a->isVisible()) texts[a->objectName()] = a->text();
        }
        return texts;
    };
    const auto english = collect();
    window->mnuLanguage[2]->trigger();
    EXPECT_EQ(state.Language, 2);
    EXPECT_TRUE(window->mnuLanguage[2]->isChecked());
    EXPECT_FALSE(window->mnuLanguage[1]->isChecked());
    const auto german = collect();
    int changed = 0;
    for (auto it = english.begin(); it != english.end(); ++it) {
        const QString& de = german.value(it.key());
        if (de != it.value()) {
            ++changed;
            continue;
        }
        // An unchanged text is one of the fixed captions or a text both tables word alike.
        bool same = fixed.contains(de);
        // Looks for a number under which both language tables hold this very text. The loop stops
        // at the first match and is skipped when the text is among the fixed ones.
        for (int n = 1; !same && n <= 997; ++n)
            same = GetLanguageText(1, n) == de && GetLanguageText(2, n) == de;
        EXPECT_TRUE(same) << it.key().toStdString() << ": " << de.toStdString();
    }
    // Guards against a loop that passes because hardly any captions were collected.
    EXPECT_GT(changed, 20);
    window->mnuLanguage[1]->trigger();
    // Switching back must restore the whole collection, so no caption may keep a German remainder.
    EXPECT_EQ(collect(), english);
}

TEST_F(StartUp, GeneralSettingsSaveReachesTheMainWindow) {
    auto window = LoadMainWindow(state, QString());
    ASSERT_TRUE(window);
    bool shown = false;
    // The hook is called with the dialog while the trigger below is still running, so it plays the
    // user: it checks, types and presses Save from within.
    ui::SetModalHook([&](QWidget* form) {
        shown = true;
        ASSERT_EQ(form->objectName(), "frmSettings");
        // A German preview reaches the main window at once; Save stores it.
        auto* german = form->findChild<QRadioButton*>("optLanguage_2");
        ASSERT_NE(german, nullptr);
        german->click();
        EXPECT_EQ(window->lblUserkey->text(), GetLanguageText(2, 99));
        form->findChild<QLineEdit*>("txtUserkey")->setText("SAVED");
        form->findChild<QPushButton*>("cmdOk")->click();
    });
    window->mnuGeneralSettings->trigger();
    // The hook refers to local variables of this test and must not outlive them.
    ui::SetModalHook({});
    // The checks inside the hook do not run at all if no dialog opens; this flag turns that into a
    // failure.
    EXPECT_TRUE(shown);
    EXPECT_EQ(state.Language, 2);
    EXPECT_EQ(window->txtUserkey->text(), "SAVED");
    EXPECT_EQ(window->Settings().GetText("Userkey"), "SAVED");
    EXPECT_EQ(window->lblUserkey->text(), GetLanguageText(2, 99));
}

TEST_F(StartUp, NotificationControlsFollowTheUseBoxAndTheNumber) {
    auto window = LoadMainWindow(state, QString());
    ASSERT_TRUE(window);
    // Blanks alone count as no number: the caption shows a dash in its place and the unlock button
    // stays disabled.
    window->txtRecipientDeliveryNotification->setText("   ");
    EXPECT_EQ(window->chkDeliveryNotificationBuffered->text(),
              GetLanguageText(1, 315) + " -" + GetLanguageText(1, 316) + GetLanguageText(1, 317));
    EXPECT_FALSE(window->cmdUnlockNotificationRecipient->isEnabled());
    // Qt reports a check box only when its state changes. Checking it first makes sure that
    // unchecking it below is a change the window gets to hear of.
    window->chkUseOTADeliveryNotifications->setChecked(true);
    // The leading blank is kept on purpose. The caption puts one blank before the number and takes
    // the entry untrimmed, hence the two blanks in the text expected below.
    window->txtRecipientDeliveryNotification->setText(" 0049170");
    window->chkUseOTADeliveryNotifications->setChecked(false);
    EXPECT_FALSE(window->chkDeliveryNotificationDelivered->isEnabled());
    EXPECT_TRUE(window->cmdUnlockNotificationRecipient->isEnabled());  // a number is entered
    EXPECT_EQ(window->chkDeliveryNotificationDelivered->text(),
              GetLanguageText(1, 315) + "  0049170" + GetLanguageText(1, 316) + GetLanguageText(1, 318));
    window->mnuLanguage[2]->trigger();
    EXPECT_EQ(window->fraDeliveryNotificationsPerSMS->title(), GetLanguageText(2, 311));
    // Only the beginning is compared, because the number and an ending of its own follow in the
    // caption.
    EXPECT_TRUE(window->chkDeliveryNotificationNotDelivered->text().startsWith(GetLanguageText(2, 315)));
}

TEST_F(StartUp, AccountAndInfoMenusOpenTheServicePages) {
    auto window = LoadMainWindow(state, QString());
    ASSERT_TRUE(window);
    QStringList opened;
    // Returning true says that the page was opened, so no message box is due, and none is queued
    // for these three clicks.
    SetUrlOpener([&](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    window->mnuInfoItems[3]->trigger();
    window->mnuRegistration->trigger();
    window->mnuInfoItems[9]->trigger();
    SetUrlOpener({});
    // An ASSERT, because the lines below index the list and would run past its end if a page were
    // absent.
    ASSERT_EQ(opened.size(), 3);
    // Only the end of the address is compared, which leaves the host out of the test.
    EXPECT_TRUE(opened[0].endsWith("/instruction/prices.asp?REF=39")) << opened[0].toStdString();
    EXPECT_TRUE(opened[1].endsWith("/registration.asp?REF=39"));
    EXPECT_TRUE(opened[2].endsWith("/instruction/aboutus.asp?REF=39"));
    prompts.ExpectMessageBox({.textContains = QString("Versioninfo: 1.41 Build: 0003"),
                              .icon = ui::MsgBoxIcon::Information});
    window->mnuInfoItems[1]->trigger();
    prompts.VerifyAllShown();
}

TEST_F(StartUp, AWebPageThatNoBrowserOpensIsToldInTheLanguageOfTheWindows) {
    auto window = LoadMainWindow(state, QString());
    ASSERT_TRUE(window);
    // The switch comes before the failing clicks, so the message has to follow the language now
    // chosen and not the one at the start.
    window->mnuLanguage[2]->trigger();
    QStringList tried;
    SetUrlOpener([&](const QUrl& url) {
        tried << url.toString();
        return false;  // the desktop could start no browser
    });
    const QString german = GetLanguageText(2, 1161);
    // Makes sure that the table holds the expected sentence under this number before it serves as
    // the measure for the message boxes.
    ASSERT_TRUE(german.startsWith("Die Webseite")) << german.toStdString();
    const ServiceWebSite site = LoadServiceWebSite();
    // The address the user is to open himself is the one that was tried.
    prompts.ExpectMessageBox(
        {.textContains = FillTextMarks(german, {ServicePageAddress(site, "/instruction/prices.asp")}),
         .icon = ui::MsgBoxIcon::Exclamation,
         .caption = state.ApplicationTitle});
    window->mnuInfoItems[3]->trigger();
    prompts.ExpectMessageBox({.textContains = FillTextMarks(german, {ServicePageAddress(site, "/balance.asp")})});
    window->mnuBuyCredits->trigger();
    prompts.VerifyAllShown();
    SetUrlOpener({});
    // Two clicks, two attempts: a page that could not be opened is not tried a second time.
    ASSERT_EQ(tried.size(), 2);
    EXPECT_TRUE(tried[0].endsWith("/instruction/prices.asp?REF=39"));
}

namespace {

// The computer of a user without a web browser or any program the desktop opens files with: no
// program on the search path and no browser named in the environment. The environment is as it
// was afterwards.
class NoDesktopPrograms {
public:
    NoDesktopPrograms() {
        for (const char* name : {"PATH", "BROWSER", "DEFAULT_BROWSER"}) {
            // qgetenv returns an empty value both for a variable that is empty and for one that is
            // not set; the flag keeps the two apart for the way back.
            saved_.emplace_back(name, qgetenv(name), qEnvironmentVariableIsSet(name));
            qunsetenv(name);
        }
        // PATH names an empty directory and is not merely left unset, since without PATH the
        // system's search for programs can fall back on a default list of directories.
        qputenv("PATH", QFile::encodeName(empty_.path()));
    }
    ~NoDesktopPrograms() {
        for (const auto& [name, value, set] : saved_) {
            if (set)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }
    // A copy would restore the environment a second time, at whatever moment it happened to be
    // destroyed.
    NoDesktopPrograms(const NoDesktopPrograms&) = delete;
    NoDesktopPrograms& operator=(const NoDesktopPrograms&) = delete;

private:
    // The directory exists for as long as PATH names it: the destructor's body restores PATH
    // before the members are destroyed.
    QTemporaryDir empty_;
    // The names are string literals, so keeping bare pointers to them is enough.
    std::vector<std::tuple<const char*, QByteArray, bool>> saved_;
};

}  // namespace

TEST_F(StartUp, WithoutAWebBrowserTheInfoMenuAndTheDatabaseCommandSaySo) {
    auto window = LoadMainWindow(state, QString());
    ASSERT_TRUE(window);
    // Declared after the window, so the environment is restored before the window is destroyed.
    NoDesktopPrograms computer;
    // The desktop's own services, which find nothing to start.
    prompts.ExpectMessageBox({.textContains = FillTextMarks(GetLanguageText(1, 1161),
                                                            {ServicePageAddress(LoadServiceWebSite(), "/home.asp")}),
                              .icon = ui::MsgBoxIcon::Exclamation});
    window->mnuInfoItems[2]->trigger();
    prompts.VerifyAllShown();
    prompts.ExpectMessageBox({.textContains = FillTextMarks(GetLanguageText(1, 1162), {state.DatabasePath}),
                              .icon = ui::MsgBoxIcon::Exclamation});
    // This command opens the database file with another program; the message therefore names the
    // file and not a web address.
    window->mnuOpenDatabaseWithAccess2000->trigger();
    prompts.VerifyAllShown();
}

TEST_F(StartUp, ShowCreditsAsksTheGatewayAndShowsTheBalance) {
    gatewaysim::GatewaySimulator sim;
    const quint16 port = sim.Start(1).front();
    // 42 is the balance that the message box and the window title must show further down.
    sim.Model().AddAccount({"user", "secret", 42, false, false, false});
    // The 02 in the file name goes with the IPConfiguration 2 stored below; the file sends the
    // window to the simulator's port on this computer.
    gatewaysim::GatewaySimulator::WriteHostsFile(folder.Path() + "/smshosts02.txt", {port});
    folder.PutSetting("IPConfiguration", "2");
    folder.PutSetting("Userkey", "user");
    auto window = LoadMainWindow(state, QString());
    ASSERT_TRUE(window);
    // The password is typed into the box and not stored, so the query has to use what the controls
    // hold at that moment.
    window->txtPassword->setText("secret");
    prompts.ExpectMessageBox({.textContains = QString("42"), .icon = ui::MsgBoxIcon::Information});
    window->mnuShowCredits->trigger();
    prompts.VerifyAllShown();
    EXPECT_TRUE(window->windowTitle().startsWith(state.ApplicationTitle));
    EXPECT_TRUE(window->windowTitle().contains("42")) << window->windowTitle().toStdString();

    // A wrong password: the error is shown and the caption stays.
    const QString caption = window->windowTitle();
    window->txtPassword->setText("wrong");
    prompts.ExpectMessageBox({.icon = ui::MsgBoxIcon::Exclamation});
    window->mnuShowCredits->trigger();
    prompts.VerifyAllShown();
    // The title still carries the 42 of the last successful query; a failed one neither clears nor
    // changes it.
    EXPECT_EQ(window->windowTitle(), caption);
}

TEST_F(StartUp, DeferredDeliveryButtonOpensTheScheduleDialog) {
    auto window = LoadMainWindow(state, QString());
    ASSERT_TRUE(window);
    QString shown;
    // The hook notes the form's name and presses nothing, and the click below still returns.
    ui::SetModalHook([&](QWidget* form) { shown = form->objectName(); });
    window->cmdDeferredDeliveryTime->click();
    ui::SetModalHook({});
    EXPECT_EQ(shown, "frmDeferredDeliveryTime");
}

TEST_F(StartUp, AStoredPasswordTheKeyCannotOpenIsReportedAndNeverReplacedByTheEmptyText) {
    const QString keyFile = folder.Path() + "/config/SMSVantor/protection.key";
    struct Case {
        const char* what;
        QByteArray keyBytes;  // what the key file holds; empty: no key file
        int reported;         // 1020 (with the offer of a new key, declined) or 1044
        bool putBack = false;  // the earlier key is put back after the main window has loaded
    };
    // Ten bytes are no key at all, which gives 1020. Thirty-two bytes have the right size but are
    // a different key, so the stored value does not open and 1044 is due, just as when the key
    // file is gone.
    const Case cases[] = {
        {"key file of the wrong size", "half a key", 1020},
        {"another user's key", QByteArray(32, 'k'), 1044},
        {"key file lost, put back while the program runs", QByteArray(), 1044, true},
        {"key file lost", QByteArray(), 1044},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The password was protected with a key this user has no longer.
        QTemporaryDir earlierKey;
        // Protecting the text makes a key file in the separate folder. The program's own folder
        // never sees that key unless a case copies it over.
        const QString stored = os::KeyFileDataProtection(earlierKey.path()).Protect("old-secret");
        // The cases share one database, so the rows that the previous pass wrote are cleared
        // first.
        folder.Open().Execute("delete from Settings");
        folder.PutSetting("Password", stored);
        folder.PutSetting("Userkey", "OLDKEY");
        // Takes away the key of the pass before as well, including one that was put back.
        QDir(QFileInfo(keyFile).path()).removeRecursively();
        if (!c.keyBytes.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(keyFile).path()));
            QFile f(keyFile);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.keyBytes);
        }
        const auto expectReport = [&] {
            // The question marks are escaped because two of them followed by a closing angle
            // bracket form a trigraph, which a compiler may turn into a brace.
            const QString text = GetLanguageText(1, c.reported).replace("<\?\?\?>", keyFile);
            if (c.reported == 1020) {
                // No is both the default button and the scripted answer, so the offer of a new key
                // is declined and the unusable key file stays for the dialog to meet again.
                prompts.ExpectMessageBox({.textContains = text + "\r\n\r\n" + GetLanguageText(1, 1021),
                                          .buttons = ui::MsgBoxButtons::YesNo,
                                          .icon = ui::MsgBoxIcon::Exclamation,
                                          .defaultButton = ui::MsgBoxDefault::Button2,
                                          .caption = QString("SMS Vantor 1.41")},
                                         ui::MsgBoxResult::No);
            } else {
                prompts.ExpectMessageBox({.textContains = text,
                                          .buttons = ui::MsgBoxButtons::OKOnly,
                                          .icon = ui::MsgBoxIcon::Exclamation,
                                          .caption = QString("SMS Vantor 1.41")});
            }
        };

        // The main window tells it when it loads the settings.
        expectReport();
        auto window = LoadMainWindow(state, QString());
        ASSERT_TRUE(window);
        prompts.VerifyAllShown();
        EXPECT_EQ(window->txtPassword->text(), "");
        if (c.putBack) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(keyFile).path()));
            // QFile::copy does not overwrite, which is fine here: this case began without a key
            // file.
            ASSERT_TRUE(QFile::copy(earlierKey.path() + "/protection.key", keyFile));
        }

        // The settings dialog tells it when it opens (the key put back opens the value by now,
        // but the empty box still stands for it); a save of another change keeps the stored
        // password byte for byte.
        ui::SetModalHook([&](QWidget* form) {
            ASSERT_EQ(form->objectName(), "frmSettings");
            EXPECT_EQ(form->findChild<QLineEdit*>("txtPassword")->text(), "");
            form->findChild<QLineEdit*>("txtUserkey")->setText("NEWKEY");
            form->findChild<QPushButton*>("cmdOk")->click();
        });
        // With the key put back the value can be opened again, so no box is queued and one that
        // appeared would count as unexpected.
        if (!c.putBack) expectReport();
        window->mnuGeneralSettings->trigger();
        ui::SetModalHook({});
        prompts.VerifyAllShown();
        EXPECT_EQ(window->txtUserkey->text(), "NEWKEY");
        // Read over a fresh connection, so that the comparison is with what the file really holds
        // and not with what the window remembers.
        EXPECT_EQ(folder.Open().Scalar("select SettingValue from Settings where SettingType = 'Password'").toString(),
                  stored);
        // The window is destroyed before the state it works on is replaced for the next pass.
        window.reset();
        state = ClientState{};
    }
}

TEST_F(StartUp, AFileOfAnEarlierBuildShowsANoticeWhileItsIndexesAreMade) {
    folder.PutSetting("Language", "2");
    // Enough rows that making an index of the phone book runs through several of SQLite's
    // progress calls (the notice is told again at each one here, as no time has to pass).
    constexpr int kRows = 20000;
    {
        db::Database d = folder.Open();
        d.Execute(QString("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                          "INSERT INTO Phonebook (sName, sNumber) SELECT 'Name ' || x, '0049170' || x FROM n")
                      .arg(kRows));
        // Without its indexes the file looks like one from an earlier build, and loading has to
        // make them all again.
        for (const db::Database::IndexDefinition& index : db::Database::ProgramIndexes())
            d.Execute("drop index " + index.name);
    }
    const int total = static_cast<int>(db::Database::ProgramIndexes().size());
    // The form is built directly and not through LoadMainWindow, because the observer has to be
    // replaced between building it and loading the database.
    auto window = std::make_unique<frmSMSVantor>(state);
    // What the notice shows at each step of the work: "<made>/<total>" with the bar's value and
    // the step text, or "none" when no notice is shown; the calls while one index is being made
    // (the same values again) are counted per index apart.
    QStringList steps;
    QString text;
    std::map<QString, int> repaints;
    db::Database::IndexWork last;
    const db::Database::IndexWorkObserver notice = db::Database::GetIndexWorkObserver();
    ASSERT_TRUE(notice);
    db::Database::SetIndexWorkObserver(
        [&](const db::Database::IndexWork& work) {
            // The real notice is updated first; what follows reads the widgets as the user would
            // see them after that call.
            notice(work);
            QWidget* shown = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "frmIndexWork" && w->isVisible()) shown = w;
            // The same count, finished flag and index name as last time mean that the same index
            // is still being made. The comparison has to come before last is overwritten.
            const bool again = !steps.isEmpty() && work.made == last.made && work.finished == last.finished &&
                               work.index == last.index;
            last = work;
            if (!shown) {
                steps << QString("%1/%2 none").arg(work.made).arg(work.total);
                return;
            }
            text = shown->findChild<QLabel*>("lblIndexWork")->text();
            const QString step = QString("%1/%2 bar %3 of %4, hourglass %5: %6")
                                     .arg(work.made)
                                     .arg(work.total)
                                     .arg(shown->findChild<QProgressBar*>("barIndexWork")->value())
                                     .arg(shown->findChild<QProgressBar*>("barIndexWork")->maximum())
                                     .arg(ui::HourglassShown())
                                     .arg(shown->findChild<QLabel*>("lblIndexWorkStep")->text());
            // A repeated call must leave the display as it was. It is counted under the index name
            // and adds no step, so the number of steps does not depend on the speed of the work.
            if (again) {
                EXPECT_EQ(step, steps.last()) << "told again while an index is made";
                ++repaints[work.index];
            } else {
                steps << step;
            }
        },
        std::chrono::milliseconds(0));
    window->FormLoadWithoutSubClassing(QString());
    const auto stepText = [](int n, int of, const QString& index) {
        return QString("Index %1 von %2 wird erstellt: %3").arg(n).arg(of).arg(index);
    };
    // One step for each count from 0 to total, plus the closing one without a notice. With three
    // indexes that would be 0/3, 1/3, 2/3, 3/3 and "3/3 none", which makes five.
    ASSERT_EQ(steps.size(), total + 2) << steps.join("\n").toStdString();
    const std::vector<db::Database::IndexDefinition>& indexes = db::Database::ProgramIndexes();
    EXPECT_EQ(steps.first(),
              QString("0/%1 bar 0 of %1, hourglass 1: ").arg(total) + stepText(1, total, indexes.front().name));
    // The step text runs one ahead of the bar: one index is done while the second is being made.
    EXPECT_EQ(steps[1], QString("1/%1 bar 1 of %1, hourglass 1: ").arg(total) + stepText(2, total, indexes[1].name));
    // After the last one the step text still names it (the window closes next).
    EXPECT_EQ(steps[total],
              QString("%1/%1 bar %1 of %1, hourglass 1: ").arg(total) + stepText(total, total, indexes.back().name));
    EXPECT_EQ(steps.last(), QString("%1/%1 none").arg(total));
    // The notice is told again (and repaints) while an index of the phone book's rows is made.
    EXPECT_GT(repaints["Phonebook_sNumber"], 0);
    EXPECT_GT(repaints["Phonebook_sName"], 0);
    // In the language the file's settings name, before they are loaded; it promises no duration.
    EXPECT_EQ(text, GetLanguageText(2, 1060).replace("<\?\?\?>", folder.DatabasePath()));
    EXPECT_FALSE(text.contains("Sekunden"));
    EXPECT_FALSE(ui::HourglassShown());
    // Indexes that SQLite makes by itself for UNIQUE and PRIMARY KEY have no SQL text; the
    // condition leaves them out of the count.
    const QString indexCount = "select count(*) from sqlite_master where type = 'index' and sql is not null";
    EXPECT_EQ(state.CurrentDatabase.Scalar(indexCount).toInt(), total);
    // The extra row is the heading row.
    EXPECT_EQ(window->grdPhonebook->Rows(), kRows + 1);
    // Opened again, the file has nothing to make: no notice.
    steps.clear();
    // The test's observer is still in place during this second load, so an index made again would
    // show up in steps.
    ClientState second;
    auto again = LoadMainWindow(second, QString());
    EXPECT_TRUE(steps.isEmpty());
    // The test's observer refers to local variables, so the earlier one is put back before they go
    // out of scope.
    db::Database::SetIndexWorkObserver(notice);
}

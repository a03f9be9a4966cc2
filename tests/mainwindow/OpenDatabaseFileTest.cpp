// The open database is never opened by hand anywhere in the program: a descriptor of the file
// closed anywhere in the process would drop SQLite's locks, and another program closing its
// connection would then delete the live log. Every file dialog of the program (its own, not the
// scripted one) is shown offscreen on the database's folder, and every command that reads or
// writes a file the user names is given the database; after each, this process still holds its
// locks, and another process that commits and closes leaves the log and its row in place.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <functional>
#include <memory>

#include "DbFixtures.h"
#include "MainWindowTestSupport.h"
#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"
#include "import/LegacyDatabaseImport.h"
#include "import/frmImport.h"
#include "import/frmImportLegacy.h"
#include "journals/frmJoblog.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "ui/FormRegistry.h"
#include "ui/QtPromptService.h"
#include "ui/ScriptedPromptService.h"

using namespace client;

namespace {

// Message boxes as scripted; every file dialog is the program's own, played by the test.
class ProgramFileDialogs : public ui::ScriptedPromptService {
public:
    using ui::ScriptedPromptService::ScriptedPromptService;
    std::optional<QString> ShowFileDialog(const ui::FileDialogRequest& request) override {
        ++shown;
        return ui::QtPromptService().ShowFileDialog(request);
    }
    int shown = 0;
};

// Plays the next file dialog: it goes to the folder with the database selected, shows every
// entry with its icon and type as the view paints them, and is cancelled.
void CancelNextFileDialogIn(const QString& folder, const QString& selected) {
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, folder, selected] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll->stop();
        poll->deleteLater();
        dialog->setDirectory(folder);
        dialog->selectFile(selected);
        auto* view = dialog->findChild<QTreeView*>();
        auto* files = view ? qobject_cast<QFileSystemModel*>(view->model()) : nullptr;
        if (!files) {
            ADD_FAILURE() << "not the program's file dialog";
            dialog->reject();
            return;
        }
        const QModelIndex root = files->index(folder);
        EXPECT_TRUE(QTest::qWaitFor([&] { return files->rowCount(root) > 0; }, 60000));
        for (int r = 0; r < files->rowCount(root); ++r) {
            for (int c = 0; c < files->columnCount(root); ++c) {
                files->data(files->index(r, c, root), Qt::DisplayRole);
                files->data(files->index(r, c, root), Qt::DecorationRole);
            }
        }
        view->viewport()->repaint();
        QTest::qWait(300);  // the gatherer's thread fetches icons and types meanwhile
        for (int r = 0; r < files->rowCount(root); ++r) files->data(files->index(r, 2, root), Qt::DisplayRole);
        dialog->reject();
    });
    poll->start();
}

class OpenDatabaseFile : public ::testing::Test {
protected:
    void SetUp() override {
        mwtest::EnsureApplication();
        window = LoadMainWindow(state, QString());
        ASSERT_TRUE(window);
        state.CurrentDatabase.Execute("insert into Templates (Message) values ('mine')");
        ASSERT_TRUE(QFile::exists(folder.DatabasePath() + "-wal"));
        ASSERT_GE(dbtest::PosixLocksHeld(folder.DatabasePath()), 1);
        ASSERT_GE(dbtest::PosixLocksHeld(folder.DatabasePath() + "-shm"), 1);
    }
    void TearDown() override { ui::SetModalHook({}); }

    // This process keeps its locks, and another process's commit and close leave the log and
    // its row (a lost lock lets that close checkpoint and delete the log under this process).
    void ExpectTheDatabaseStillHeld() {
        EXPECT_GE(dbtest::PosixLocksHeld(folder.DatabasePath()), 1);
        EXPECT_GE(dbtest::PosixLocksHeld(folder.DatabasePath() + "-shm"), 1);  // the log index's
        const long long theirs = dbtest::CommitFromAnotherProcess(folder.DatabasePath(), "theirs");
        EXPECT_TRUE(QFile::exists(folder.DatabasePath() + "-wal"));
        EXPECT_EQ(state.CurrentDatabase.Scalar("select count(*) from Templates").toLongLong(), theirs);
        state.CurrentDatabase.Execute("insert into Templates (Message) values ('mine')");
        EXPECT_EQ(state.CurrentDatabase.Scalar("pragma integrity_check").toString(), "ok");
    }

    mwtest::ProgramFolder folder;
    ClientState state;
    std::unique_ptr<frmSMSVantor> window;
};

}  // namespace

TEST_F(OpenDatabaseFile, EveryFileDialogOfTheProgramLeavesTheDatabaseItsLocks) {
    ProgramFileDialogs prompts([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
    // The windows that the menus show modally press their file button.
    ui::SetModalHook([](QWidget* form) {
        if (auto* import = qobject_cast<frmImport*>(form)) import->cmdSelectFile->click();
        if (auto* legacy = qobject_cast<frmImportLegacy*>(form)) legacy->cmdSelectFile->click();
        if (auto* jobs = qobject_cast<frmJoblog*>(form)) jobs->cmdExport->click();
    });
    struct EntryPoint {
        const char* what;
        std::function<void()> open;
    };
    const EntryPoint entries[] = {
        {"File > Open Database", [&] { window->mnuOpenDatabase->trigger(); }},
        {"operator logo", [&] { window->cmdSelectHandylogo->click(); }},
        {"picture message", [&] { window->cmdSelectPictureMessage->click(); }},
        {"ringtone", [&] { window->cmdSelectRingtone->click(); }},
        {"WAP push picture", [&] { window->cmdSelectWAPPushSMSPicture->click(); }},
        {"text file import", [&] { window->mnuImportTextfiles->trigger(); }},
        {"earlier version's database import", [&] { window->mnuImportLegacy->trigger(); }},
        {"job report export", [&] { window->mnuJoblog->trigger(); }},
    };
    for (const EntryPoint& entry : entries) {
        SCOPED_TRACE(entry.what);
        const int before = prompts.shown;
        CancelNextFileDialogIn(folder.Path(), "SMSVantor.db");
        entry.open();
        EXPECT_EQ(prompts.shown, before + 1);
        prompts.VerifyAllShown();
        ExpectTheDatabaseStillHeld();
    }
}

TEST_F(OpenDatabaseFile, NothingReadsOrWritesTheOpenDatabaseOrItsLogByHand) {
    ui::ScriptedPromptService prompts([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
    const QString database = folder.DatabasePath();
    const QString shortcut = folder.Path() + "/shortcut.bmp";  // another name of the database
    ASSERT_TRUE(QFile::link(database, shortcut));
    const QString memory = database + "-shm";  // the log's index, where SQLite keeps locks too
    const QString opened = "is the open database or one of its files";
    ui::SetModalHook([&](QWidget* shown) {
        if (auto* import = qobject_cast<frmImport*>(shown)) import->cmdSelectFile->click();
        if (auto* jobs = qobject_cast<frmJoblog*>(shown)) jobs->cmdExport->click();
    });
    struct Command {
        const char* what;
        std::function<void()> run;
    };
    const Command commands[] = {
        {"a picture chosen for the logo: refused, no preview of it",
         [&] {
             const QPixmap before = window->imgPreviewOperatorLogo->pixmap();
             prompts.ExpectOpenFile(shortcut);
             prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 207) + "\r\nThe file '" + shortcut + "' " +
                                                       opened,
                                       .icon = ui::MsgBoxIcon::Exclamation});
             window->cmdSelectHandylogo->click();
             EXPECT_EQ(window->txtPathLogo->text(), QString());
             EXPECT_EQ(window->imgPreviewOperatorLogo->pixmap().cacheKey(), before.cacheKey());
         }},
        {"the WAP push picture's preview, painted on every activation",
         [&] {
             window->txtWAPPushSMSPicturePath->setText(memory);
             window->TabMain->setCurrentIndex(frmSMSVantor::TabWAPPush);
             QEvent activate(QEvent::WindowActivate);
             QApplication::sendEvent(window.get(), &activate);
             EXPECT_TRUE(window->imgPreviewWAPPushSMSPicture->pixmap().isNull());
             window->TabMain->setCurrentIndex(frmSMSVantor::TabGeneral);
         }},
        {"the database dropped on the window: not copied",
         [&] {
             QMimeData data;
             data.setUrls({QUrl::fromLocalFile(database)});
             prompts.ExpectMessageBox({.textContains = opened, .icon = ui::MsgBoxIcon::Exclamation});
             window->DropFilesOnTabMain(&data);
             EXPECT_TRUE(QDir(folder.Path() + "/Images").entryList(QDir::Files).isEmpty());
         }},
        {"the text file import given the database's log index",
         [&] {
             prompts.ExpectOpenFile(memory);
             prompts.ExpectMessageBox(
                 {.textContains = GetLanguageText(1, 207) + "\r\nThe file '" + memory + "' " + opened,
                  .icon = ui::MsgBoxIcon::Critical});
             window->mnuImportTextfiles->trigger();
         }},
        {"the job report exported over the database",
         [&] {
             prompts.ExpectSaveFile(shortcut);
             prompts.ExpectMessageBox(
                 {.textContains = GetLanguageText(1, 549) + "\r\nThe file '" + shortcut + "' " + opened,
                  .icon = ui::MsgBoxIcon::Critical});
             window->mnuJoblog->trigger();
             EXPECT_TRUE(QFileInfo(shortcut).isSymLink());
         }},
        {"the earlier version's import given the program's own file",
         [&] {
             LegacyImportContext context;
             context.currentDatabase = state.CurrentDatabase;
             context.language = [] { return int16_t{1}; };
             EXPECT_TRUE(ImportTemplates(database, context));
             EXPECT_TRUE(ImportSettings(shortcut, context));
         }},
        {"the settings of another file: the database keeps its own last reference second",
         [&] {
             state.CurrentDatabase.Execute(
                 "insert into Settings (SettingType, SettingValue) values ('LastTransactionReferenceSecond', "
                 "'1900000000')");
             const QString other = folder.MakeDatabase("other.db");
             db::Database::Open(other).Execute(
                 "insert into Settings (SettingType, SettingValue) values ('LastTransactionReferenceSecond', '5'), "
                 "('Stepsize', '7')");
             LegacyImportContext context;
             context.currentDatabase = state.CurrentDatabase;
             context.language = [] { return int16_t{1}; };
             EXPECT_TRUE(ImportSettings(other, context));
             const auto value = [&](const char* key) {
                 return state.CurrentDatabase.Scalar("select SettingValue from Settings where SettingType = ?",
                                                     {QString(key)});
             };
             EXPECT_EQ(value("LastTransactionReferenceSecond").toString(), "1900000000");
             EXPECT_EQ(value("Stepsize").toString(), "7");
         }},
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(command.what);
        command.run();
        prompts.VerifyAllShown();
        ExpectTheDatabaseStillHeld();
    }
}

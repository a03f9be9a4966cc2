#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <iostream>
#include <thread>

#include "../files/NotRegularFiles.h"
#include "DbFixtures.h"
#include "MainWindowTestSupport.h"
#include "foundation/FileReading.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "foundation/TabOrder.h"
#include "import/LegacyDatabaseImport.h"
#include "import/frmImportLegacy.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "os/DataProtection.h"
#include "telvio112/Yield.h"
#include "ui/FlexGrid.h"
#include "ui/ScriptedPromptService.h"

using namespace client;

namespace {

// Runs SQL on a file through SQLite itself, so that the file keeps its journal mode.
void RawExec(const QString& path, const QString& sql, const QString& value = QString()) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &h), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    const QByteArray bound = value.toUtf8();
    if (sqlite3_bind_parameter_count(st) > 0) sqlite3_bind_text(st, 1, bound.constData(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(h);
    sqlite3_finalize(st);
    sqlite3_close(h);
}

// What an import must leave as it was: the file's bytes, its modification time and the files
// of its folder.
struct FileState {
    QByteArray md5;
    QDateTime modified;
    QStringList folder;
    bool operator==(const FileState&) const = default;
};

void PrintTo(const FileState& state, std::ostream* os) {
    *os << "md5 " << state.md5.toStdString() << ", modified "
        << state.modified.toString(Qt::ISODateWithMs).toStdString() << ", folder "
        << state.folder.join(' ').toStdString();
}

FileState StateOf(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QFileInfo info(path);
    return {QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex(), info.lastModified(),
            QDir(info.absolutePath()).entryList(QDir::Files, QDir::Name)};
}

// Moves a file onto read-only media: a read-only bind mount of its folder where this process
// may make one (in a mount namespace of its own, so nothing outlives the test), else a folder
// and a file without write permission.
class ReadOnlyPlace {
public:
    explicit ReadOnlyPlace(const QString& base) : source_(base + "/ro-source"), mount_(base + "/ro") {
        QDir().mkpath(source_);
        QDir().mkpath(mount_);
    }
    ~ReadOnlyPlace() {
        if (mounted_) ::umount2(mount_.toUtf8().constData(), MNT_DETACH);
        QFile::setPermissions(source_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ReadOnlyPlace(const ReadOnlyPlace&) = delete;
    ReadOnlyPlace& operator=(const ReadOnlyPlace&) = delete;

    QString Take(const QString& file) {
        const QString name = QFileInfo(file).fileName();
        EXPECT_TRUE(QFile::rename(file, source_ + "/" + name));
        const QByteArray source = source_.toUtf8();
        const QByteArray target = mount_.toUtf8();
        mounted_ = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount(source.constData(), target.constData(), nullptr, MS_BIND, nullptr) == 0;
        if (mounted_ && ::mount(nullptr, target.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0) {
            return mount_ + "/" + name;
        }
        if (mounted_) ::umount2(target.constData(), MNT_DETACH);
        mounted_ = false;
        QFile::setPermissions(source_ + "/" + name, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        QFile::setPermissions(source_, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                           QFile::ReadOther | QFile::ExeOther);
        return source_ + "/" + name;
    }
    bool Mounted() const { return mounted_; }

private:
    QString source_;
    QString mount_;
    bool mounted_ = false;
};

// A main window on the program folder's database and the import dialog over it.
class ImportLegacyDialog : public ::testing::Test {
protected:
    void SetUp() override {
        mwtest::EnsureApplication();
        window = LoadMainWindow(state, QString());
        ASSERT_TRUE(window);
        dialog = std::make_unique<frmImportLegacy>(*window);
    }

    QString EarlierFile(const QString& name) { return dbtest::CreateEarlierLayoutDatabase(folder.Path() + "/" + name); }
    static db::Database OpenAny(const QString& path) {
        return db::Database::Open(path, db::Database::TableCheck::None);
    }
    void Choose(const QString& path) {
        prompts.ExpectOpenFile(path, QString("SMS Vantor Databases (*.db)|*.db|All (*.*)|*.*"));
        dialog->cmdSelectFile->click();
        prompts.VerifyAllShown();
    }
    // Text, enabled and ticked of a box, for one comparison.
    static std::string Box(const QCheckBox* box) {
        return box->text().toStdString() + (box->isEnabled() ? " enabled" : " disabled") +
               (box->isChecked() ? " ticked" : "");
    }
    QCheckBox* Boxes(int i) const {
        return std::array{dialog->chkImportPhonebook, dialog->chkImportSendlog, dialog->chkImportTemplates,
                          dialog->chkImportSettings}[i];
    }
    qlonglong Count(const QString& table) { return folder.Open().Scalar("select count(*) from " + table).toLongLong(); }

    ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
    mwtest::ProgramFolder folder;
    ClientState state;
    std::unique_ptr<frmSMSVantor> window;
    std::unique_ptr<frmImportLegacy> dialog;
};

TEST_F(ImportLegacyDialog, OpensWithNothingChosen) {
    EXPECT_EQ(dialog->windowTitle(), "Import");
    EXPECT_EQ(dialog->fraImport->title(), "Import SMS Vantor Data");
    EXPECT_EQ(dialog->lblStatus->text(), "Status: No file selected");
    EXPECT_FALSE(dialog->cmdImport->isEnabled());
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(Boxes(i)->isEnabled() || Boxes(i)->isChecked()) << i;
    EXPECT_EQ(dialog->cmdSelectFile->text(), "File...");
    EXPECT_EQ(dialog->cmdClose->text(), "Close");
    EXPECT_EQ(ListedTabOrder(*dialog).size(), 7);
    EXPECT_TRUE(ui::IsFormLoaded(dialog.get()));

    // Cancel before any choice probes nothing.
    Choose(QString());
    EXPECT_EQ(dialog->lblStatus->text(), "Status: No file selected");
    EXPECT_FALSE(dialog->cmdImport->isEnabled());
}

TEST_F(ImportLegacyDialog, APipeDeviceFolderOrOverLargeFileIsNotTaken) {
    const QString earlier = EarlierFile("earlier.db");
    Choose(earlier);
    const QString status = dialog->lblStatus->text();
    const QString path = folder.Path() + "/other.db";
    for (const testfiles::Case& c : testfiles::Cases()) {
        SCOPED_TRACE(c.name);
        testfiles::Make(c.kind, path, kEarlierDatabaseBytes + 1);
        testfiles::Watchdog watchdog(path);
        EXPECT_TRUE(IsFileReadRefused(CheckEarlierDatabaseFile(path)));
        // Nor do the imports open it: they fail, at once.
        int32_t records = 0;
        EXPECT_FALSE(CheckDatabase(path, "Phonebook", records));
        LegacyImportContext context;
        context.currentDatabase = folder.Open();
        context.language = [] { return kLanguageEnglish; };
        EXPECT_FALSE(ImportTemplates(path, context));
        const QString refused = c.kind == testfiles::Kind::OverLarge
                                    ? QString("is larger than %1 bytes").arg(kEarlierDatabaseBytes)
                                    : QString("is not a regular file");
        prompts.ExpectOpenFile(path);
        prompts.ExpectMessageBox({.textContains = "The file " + path + " was not read: it " + refused});
        dialog->cmdSelectFile->click();
        prompts.VerifyAllShown();
        // The earlier choice stays, and so do its counts.
        EXPECT_EQ(dialog->lblStatus->text(), status);
        prompts.ExpectOpenFile(QString());
        dialog->cmdSelectFile->click();
        EXPECT_EQ(prompts.Shown().back().fileDialog.fileName, earlier);
        EXPECT_FALSE(watchdog.Fired()) << "the earlier database's reader waited on the pipe";
        testfiles::Remove(path);
    }
}

TEST_F(ImportLegacyDialog, ProbeShowsCountsAndTicksBoxesWithRows) {
    // A current-layout file: 3 jobs and 40 send log rows count 43; empty templates.
    const QString v12 = folder.MakeDatabase("v12.db");
    {
        db::Database d = OpenAny(v12);
        d.Execute("insert into Jobs (FSMSType) values ('a'), ('b'), ('c')");
        for (int i = 0; i < 40; ++i) d.Execute("insert into SendJournal (lJobID) values (1)");
        d.Execute("insert into Phonebook (sName) values ('x'), ('y')");
        d.Execute("insert into Settings (SettingType) values ('Language')");
    }
    Choose(v12);
    EXPECT_EQ(Box(dialog->chkImportPhonebook), "Phonebook (2 Records) enabled ticked");
    EXPECT_EQ(Box(dialog->chkImportSendlog), "Job- / Sendlog (43 Records) enabled ticked");
    EXPECT_EQ(Box(dialog->chkImportTemplates), "Templates (0 Records) disabled");
    EXPECT_EQ(Box(dialog->chkImportSettings), "Settings (1 Records) enabled ticked");
    EXPECT_EQ(dialog->lblStatus->text(), "Status: File selected, data may be imported");
    EXPECT_TRUE(dialog->cmdImport->isEnabled());

    // Unticking every box disables Import; ticking one enables it again.
    for (int i = 0; i < 4; ++i) Boxes(i)->setChecked(false);
    EXPECT_FALSE(dialog->cmdImport->isEnabled());
    dialog->chkImportSendlog->setChecked(true);
    EXPECT_TRUE(dialog->cmdImport->isEnabled());

    // Cancel probes the previous file again: its boxes come back.
    dialog->chkImportSendlog->setChecked(false);
    Choose(QString());
    EXPECT_EQ(dialog->FileName(), v12);
    EXPECT_EQ(Box(dialog->chkImportPhonebook), "Phonebook (2 Records) enabled ticked");

    // A file with only a Templates table: the other boxes lose their counts and ticks.
    const QString onlyTemplates = EarlierFile("templates.db");
    {
        db::Database d = OpenAny(onlyTemplates);
        for (const char* t : {"Phonebook", "SendJournal", "Settings"}) d.Execute(QString("drop table ") + t);
        d.Execute("insert into Templates (Message) values ('t')");
    }
    Choose(onlyTemplates);
    EXPECT_EQ(Box(dialog->chkImportPhonebook), "Phonebook disabled");
    EXPECT_EQ(Box(dialog->chkImportSendlog), "Job- / Sendlog disabled");
    EXPECT_EQ(Box(dialog->chkImportTemplates), "Templates (1 Records) enabled ticked");
    EXPECT_EQ(Box(dialog->chkImportSettings), "Settings disabled");
    EXPECT_EQ(dialog->lblStatus->text(), "Status: File selected, data may be imported");

    // An earlier-layout file counts its send log rows alone.
    const QString old = EarlierFile("old.db");
    OpenAny(old).Execute("insert into SendJournal (Name) values ('a'), ('b')");
    Choose(old);
    EXPECT_EQ(Box(dialog->chkImportSendlog), "Job- / Sendlog (2 Records) enabled ticked");
    EXPECT_EQ(Box(dialog->chkImportPhonebook), "Phonebook (0 Records) disabled");
}

TEST_F(ImportLegacyDialog, EmptyTablesGiveAnImportOfNothing) {
    Choose(folder.MakeDatabase("empty.db"));
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(Boxes(i)->isEnabled() || Boxes(i)->isChecked()) << i;
        EXPECT_TRUE(Boxes(i)->text().endsWith("(0 Records)")) << Boxes(i)->text().toStdString();
    }
    EXPECT_EQ(dialog->lblStatus->text(), "Status: File selected, data may be imported");
    ASSERT_TRUE(dialog->cmdImport->isEnabled());
    prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKCancel}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.textContains = QString("All the specified has been imported successfully.")});
    dialog->cmdImport->click();
    prompts.VerifyAllShown();
}

TEST_F(ImportLegacyDialog, FilesOfNoKnownLayoutCannotBeImported) {
    const QString text = folder.Path() + "/notes.db";
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("these are notes, not a database; long enough to be taken for a file of some kind");
    }
    const QString other = folder.Path() + "/other.db";
    OpenAny(dbtest::CreateEarlierLayoutDatabase(other)).Execute("create table Unrelated (A TEXT)");
    {
        db::Database d = OpenAny(other);
        for (const char* t : {"Phonebook", "SendJournal", "Templates", "Settings"})
            d.Execute(QString("drop table ") + t);
    }
    const QString good = EarlierFile("good.db");
    OpenAny(good).Execute("insert into Settings (SettingType) values ('a')");
    for (const QString& bad : {text, other, folder.Path() + "/missing.db"}) {
        Choose(good);
        ASSERT_TRUE(dialog->chkImportSettings->isChecked());
        Choose(bad);  // no message box
        EXPECT_EQ(dialog->lblStatus->text(), "Status: File selected, invalid format of file") << bad.toStdString();
        EXPECT_FALSE(dialog->cmdImport->isEnabled());
        for (int i = 0; i < 4; ++i) EXPECT_FALSE(Boxes(i)->isEnabled() || Boxes(i)->isChecked()) << i;
        EXPECT_EQ(dialog->chkImportSettings->text(), "Settings");
    }
    EXPECT_FALSE(QFile::exists(folder.Path() + "/missing.db"));
}

TEST_F(ImportLegacyDialog, ImportRunsTheTickedKindsAndSettingsSwitchTheLanguage) {
    const QString old = EarlierFile("old.db");
    {
        db::Database d = OpenAny(old);
        d.Execute("insert into Phonebook (Name, Number) values ('Anna', '0049170'), ('Ben', '0049171')");
        d.Execute("insert into SendJournal (Name, Recipient) values ('Anna', '0049170')");
        d.Execute("insert into Templates (Message) values ('Hello')");
        d.Execute("insert into Settings (SettingType, SettingValue) values ('Language', '2'), ('Userkey', 'OLDKEY')");
    }
    Choose(old);
    dialog->chkImportSendlog->setChecked(false);  // only what is ticked is imported

    // Cancel in the confirmation imports nothing.
    prompts.ExpectMessageBox({.textContains = QString("Do you really want to import"),
                              .buttons = ui::MsgBoxButtons::OKCancel,
                              .icon = ui::MsgBoxIcon::Question,
                              .caption = state.ApplicationTitle},
                             ui::MsgBoxResult::Cancel);
    dialog->cmdImport->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(Count("Phonebook"), 0);

    prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKCancel}, ui::MsgBoxResult::OK);
    // The closing message comes in the language the imported settings made current.
    prompts.ExpectMessageBox({.textContains = GetLanguageText(2, 468),
                              .buttons = ui::MsgBoxButtons::OKOnly,
                              .icon = ui::MsgBoxIcon::Information,
                              .caption = state.ApplicationTitle});
    dialog->cmdImport->click();
    prompts.VerifyAllShown();

    EXPECT_EQ(Count("Phonebook"), 2);
    EXPECT_EQ(Count("SendJournal"), 0);
    EXPECT_EQ(Count("Templates"), 1);
    // The main window shows the new rows and the reloaded settings, in German.
    EXPECT_EQ(window->grdPhonebook->Rows(), 3);
    EXPECT_EQ(window->grdTemplates->Rows(), 2);
    EXPECT_EQ(state.Language, 2);
    EXPECT_EQ(window->txtUserkey->text(), "OLDKEY");
    EXPECT_EQ(window->lblUserkey->text(), GetLanguageText(2, 99));
    EXPECT_TRUE(window->mnuLanguage[2]->isChecked());
    // The dialog is German too, counts included; ticks stay as they were.
    EXPECT_EQ(dialog->windowTitle(), GetLanguageText(2, 336));
    EXPECT_EQ(Box(dialog->chkImportPhonebook), "Telefonbuch (2 Datensätze) enabled ticked");
    EXPECT_EQ(Box(dialog->chkImportSendlog), "Auftrags- / Sendeprotokoll (1 Datensätze) enabled");
    EXPECT_EQ(dialog->lblStatus->text(), GetLanguageText(2, 339));
    EXPECT_TRUE(dialog->cmdImport->isEnabled());
    EXPECT_TRUE(dialog->cmdClose->isEnabled());
    EXPECT_TRUE(dialog->cmdSelectFile->isEnabled());
    EXPECT_FALSE(dialog->ImportRunning());

    // A second run appends the rows again; the settings keep their values.
    prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKCancel}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.icon = ui::MsgBoxIcon::Information});
    dialog->cmdImport->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(Count("Phonebook"), 4);
    EXPECT_EQ(Count("Settings where SettingType = 'Language'"), 1);
}

TEST_F(ImportLegacyDialog, AFailedImportDoesNotStopTheOthers) {
    // Templates without their ID column can be counted but not read in order.
    const QString old = EarlierFile("old.db");
    {
        db::Database d = OpenAny(old);
        d.Execute("drop table Templates");
        d.Execute("create table Templates (Message TEXT)");
        d.Execute("insert into Templates values ('t')");
        d.Execute("insert into Phonebook (Name) values ('Anna')");
        d.Execute("insert into SendJournal (Name) values ('Anna')");
    }
    Choose(old);
    ASSERT_TRUE(dialog->chkImportTemplates->isChecked());
    prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKCancel}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.textContains = QString("Some errors have occured"),
                              .buttons = ui::MsgBoxButtons::OKOnly,
                              .icon = ui::MsgBoxIcon::Critical});
    dialog->cmdImport->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(Count("Phonebook"), 1);
    EXPECT_EQ(Count("SendJournal"), 1);
    EXPECT_EQ(Count("Templates"), 0);
    // The status line keeps the last text an import set.
    EXPECT_EQ(dialog->lblStatus->text(), "Status: 1 of 1 Records imported (Sendlog)");
}

TEST_F(ImportLegacyDialog, CommandsWaitWhileTheImportRunsAndCloseStopsIt) {
    const QString old = EarlierFile("old.db");
    OpenAny(old).Execute("insert into Templates (Message) values ('a'), ('b')");
    OpenAny(old).Execute("insert into Phonebook (Name) values ('Anna'), ('Ben'), ('Cleo')");
    Choose(old);
    dialog->chkImportTemplates->setChecked(false);
    dialog->show();
    int yields = 0;
    telvio112::SetYieldHook([&] {
        ++yields;
        EXPECT_TRUE(dialog->ImportRunning());
        EXPECT_FALSE(dialog->cmdImport->isEnabled() || dialog->cmdSelectFile->isEnabled());
        EXPECT_TRUE(dialog->cmdClose->isEnabled());
        // The kinds confirmed are the kinds imported: the boxes are greyed out, and a tick set
        // meanwhile changes nothing.
        EXPECT_FALSE(dialog->chkImportTemplates->isEnabled() || dialog->chkImportPhonebook->isEnabled());
        dialog->chkImportTemplates->setChecked(true);
        // Esc or the close box: the import stops at once; the dialog closes when it has.
        dialog->close();
        EXPECT_TRUE(dialog->isVisible());
        dialog->reject();
        EXPECT_TRUE(dialog->isVisible());
    });
    prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKCancel}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.textContains = QString("The import has been stopped."),
                              .buttons = ui::MsgBoxButtons::OKOnly,
                              .icon = ui::MsgBoxIcon::Information});
    // The hook's last run lies a whole interval back, so that the first row's yield runs it however
    // quickly the rows go in (a sleep lasts at least as long as asked).
    std::this_thread::sleep_for(telvio112::kYieldInterval);
    dialog->cmdImport->click();
    telvio112::SetYieldHook({});
    prompts.VerifyAllShown();
    EXPECT_EQ(yields, 1);
    // The row being stored when Close was asked for is stored; no other.
    EXPECT_EQ(Count("Phonebook"), 1);
    EXPECT_EQ(Count("Templates"), 0);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->ImportRunning() || dialog->ReadingFile());
}

TEST_F(ImportLegacyDialog, ImportsEveryLayoutAndLeavesTheFileAsItWas) {
    const QString place = folder.Path() + "/earlier";
    ASSERT_TRUE(QDir().mkpath(place));
    // The layout before the current one, in rollback journal mode as an earlier program left it.
    const auto older = [&](const QString& name) {
        const QString path = dbtest::CreateEarlierLayoutDatabase(place + "/" + name);
        RawExec(path, "insert into Phonebook (Name, Number) values ('Anna', '0049170'), ('Ben', '0049171')");
        RawExec(path, "insert into SendJournal (Name, Recipient) values ('Anna', '0049170'), ('Ben', '0049171')");
        RawExec(path, "insert into Templates (Message) values ('Hello')");
        RawExec(path, "insert into Settings (SettingType, SettingValue) values ('Originator', '0049170999')");
        return path;
    };
    // The current layout, in WAL mode as this program leaves its files.
    const auto current = [&](const QString& name) {
        const QString path = folder.MakeDatabase("earlier/" + name);
        db::Database d = OpenAny(path);
        d.Execute("insert into Jobs (FSMSType) values ('Text SMS')");
        d.Execute("insert into SendJournal (lJobID, sName) values (1, 'Anna'), (1, 'Ben')");
        d.Execute("insert into Phonebook (sName, sNumber) values ('Anna', '0049170'), ('Ben', '0049171')");
        d.Execute("insert into Templates (Message) values ('Hello')");
        d.Execute("insert into Settings (SettingType, SettingValue) values ('Originator', '0049170999')");
        return path;
    };
    const QString longName = dbtest::CreateEarlierLayoutDatabase(place + "/longname.db");
    RawExec(longName, "insert into Phonebook (Name) values ('Anna')");
    RawExec(longName, "insert into SendJournal (ID, Name) values (1, 'first'), (2, ?), (3, 'third')",
            QString(151, 'N'));
    const QString readOnlyFile = older("readonly.db");
    QFile::setPermissions(readOnlyFile, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    ReadOnlyPlace readOnlyPlace(folder.Path());
    const QString onReadOnlyMedium = readOnlyPlace.Take(current("medium.db"));
    if (!readOnlyPlace.Mounted()) std::cout << "no read-only bind mount here: a folder without write permission\n";

    const struct Case {
        const char* what;
        QString path;
        int closingText;
        qlonglong phonebookRows, sendlogRows, jobs;
    } cases[] = {
        {"older layout", older("older.db"), 468, 2, 2, 0},
        {"current layout", current("current.db"), 468, 2, 2, 1},
        {"empty tables", folder.MakeDatabase("earlier/empty.db"), 468, 0, 0, 0},
        // The send log stops at the name that does not fit; what came before stays.
        {"older layout, over-long Name", longName, 469, 1, 1, 0},
        {"file without write permission", readOnlyFile, 468, 2, 2, 0},
        {"file on read-only media", onReadOnlyMedium, 468, 2, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FileState before = StateOf(c.path);
        const qlonglong phonebook = Count("Phonebook"), sendlog = Count("SendJournal"), jobs = Count("Jobs");
        Choose(c.path);
        EXPECT_EQ(dialog->lblStatus->text(), "Status: File selected, data may be imported");
        prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKCancel}, ui::MsgBoxResult::OK);
        prompts.ExpectMessageBox(
            {.textContains = GetLanguageText(1, c.closingText),
             .icon = c.closingText == 468 ? ui::MsgBoxIcon::Information : ui::MsgBoxIcon::Critical});
        dialog->cmdImport->click();
        prompts.VerifyAllShown();
        EXPECT_EQ(Count("Phonebook") - phonebook, c.phonebookRows);
        EXPECT_EQ(Count("SendJournal") - sendlog, c.sendlogRows);
        EXPECT_EQ(Count("Jobs") - jobs, c.jobs);
        EXPECT_EQ(StateOf(c.path), before);
    }
    QFile::setPermissions(readOnlyFile, QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(ImportLegacyDialog, AClearPasswordNeverReachesTheDatabaseFile) {
    const QString clear = "Gateway-Secret-4711";
    const QString old = EarlierFile("old.db");
    RawExec(old, "insert into Settings (SettingType, SettingValue) values ('Password', ?)", clear);
    RawExec(old, "insert into Settings (SettingType, SettingValue) values ('Userkey', 'OLDKEY')");
    const auto databaseHoldsClearText = [&] {
        for (const QString& name : {folder.DatabasePath(), folder.DatabasePath() + "-wal"}) {
            QFile f(name);
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(clear.toUtf8())) return true;
        }
        return false;
    };
    Choose(old);

    // No protection key can be made (its folder would lie under a file): the password is left
    // out and the closing message says so.
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    QFile blocker(folder.Path() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    qputenv("XDG_CONFIG_HOME", (folder.Path() + "/blocker/config").toUtf8());
    prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKCancel}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 469) + "\r\n\r\n" + GetLanguageText(1, 1002),
                              .icon = ui::MsgBoxIcon::Critical});
    dialog->cmdImport->click();
    prompts.VerifyAllShown();
    qputenv("XDG_CONFIG_HOME", config);
    EXPECT_EQ(window->txtUserkey->text(), "OLDKEY");
    EXPECT_EQ(Count("Settings where SettingType = 'Password'"), 0);
    EXPECT_FALSE(databaseHoldsClearText());

    // With a key the password is stored protected and reads back into the account box.
    prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKCancel}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 468), .icon = ui::MsgBoxIcon::Information});
    dialog->cmdImport->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(window->txtPassword->text(), clear);
    EXPECT_TRUE(folder.Open()
                    .Scalar("select SettingValue from Settings where SettingType = 'Password'")
                    .toString()
                    .startsWith("PROT1:"));
    EXPECT_FALSE(databaseHoldsClearText());
}

TEST_F(ImportLegacyDialog, AFileWithItsWalBesideItIsReadWholeAndNothingIsMadeBesideIt) {
    // What a program that ended without closing its database leaves: the newest rows only in the
    // -wal, no -shm.
    const QString place = folder.Path() + "/left";
    ASSERT_TRUE(QDir().mkpath(place));
    const QString source = folder.MakeDatabase("source.db");
    const QString left = place + "/left.db";
    {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(source.toUtf8().constData(), &h), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(h,
                               "pragma journal_mode=wal; pragma wal_autocheckpoint=0;"
                               "insert into Phonebook (sName, sNumber) values ('Anna', '0049170'), ('Ben', '0049171');"
                               "insert into Templates (Message) values ('Hello');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        ASSERT_TRUE(QFile::copy(source, left));
        ASSERT_TRUE(QFile::copy(source + "-wal", left + "-wal"));
        sqlite3_close(h);
    }
    ASSERT_GT(QFileInfo(left + "-wal").size(), 0);
    const FileState before = StateOf(left);
    const FileState walBefore = StateOf(left + "-wal");
    ASSERT_EQ(before.folder, (QStringList{"left.db", "left.db-wal"}));

    Choose(left);
    EXPECT_EQ(dialog->chkImportPhonebook->text(), "Phonebook (2 Records)");
    EXPECT_EQ(StateOf(left), before);
    prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKCancel}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 468), .icon = ui::MsgBoxIcon::Information});
    dialog->cmdImport->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(Count("Phonebook where sName in ('Anna', 'Ben')"), 2);
    EXPECT_EQ(Count("Templates where Message = 'Hello'"), 1);
    EXPECT_EQ(StateOf(left), before);
    EXPECT_EQ(StateOf(left + "-wal"), walBefore);
}

TEST_F(ImportLegacyDialog, APasswordThisUsersKeyCannotOpenLeavesTheStoredOneAsItWas) {
    // The stored password of this user, and an earlier file whose password another key protected.
    window->Settings().PutText(keys::Password, "mine");
    const QString stored =
        folder.Open().Scalar("select SettingValue from Settings where SettingType = 'Password'").toString();
    ASSERT_TRUE(stored.startsWith("PROT1:"));
    QTemporaryDir otherUser;
    const QString foreign = os::KeyFileDataProtection(otherUser.path()).Protect("theirs");
    const QString old = EarlierFile("old.db");
    RawExec(old, "insert into Settings (SettingType, SettingValue) values ('Password', ?)", foreign);
    RawExec(old, "insert into Settings (SettingType, SettingValue) values ('Userkey', 'OLDKEY')");
    Choose(old);
    prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKCancel}, ui::MsgBoxResult::OK);
    const QString keyFile = os::KeyFileDataProtection(os::KeyFileDataProtection::DefaultKeyFolder()).KeyFilePath();
    prompts.ExpectMessageBox(
        {.textContains = GetLanguageText(1, 469) + "\r\n\r\n" + GetLanguageText(1, 1045).replace("<\?\?\?>", keyFile),
         .icon = ui::MsgBoxIcon::Critical});
    dialog->cmdImport->click();
    prompts.VerifyAllShown();
    // The other settings are taken; the password stays byte for byte.
    EXPECT_EQ(window->txtUserkey->text(), "OLDKEY");
    EXPECT_EQ(window->txtPassword->text(), "mine");
    EXPECT_EQ(folder.Open().Scalar("select SettingValue from Settings where SettingType = 'Password'").toString(),
              stored);
}

TEST_F(ImportLegacyDialog, NamesThatAreNoTablesAreRefusedNamedInTheWindowsLanguage) {
    // Where tables are expected: a view, a trigger, a table that computes its values; the
    // templates are a table.
    const QString file = folder.Path() + "/views.db";
    RawExec(file, "create table Helper (a)");
    RawExec(file, "create view Phonebook as select 1 as ID, 'Anna' as Name, '0049170' as Number");
    RawExec(file, "create trigger SendJournal after insert on Helper begin select 1; end");
    RawExec(file, "create table Settings (SettingType TEXT, SettingValue TEXT AS (upper(SettingType)))");
    RawExec(file, "create table Templates (ID INTEGER PRIMARY KEY, Message TEXT)");
    RawExec(file, "insert into Templates (Message) values ('Hello')");
    const QString refused[] = {
        FillTextMarks(GetLanguageText(3, 1003), {"Phonebook", file}),
        FillTextMarks(GetLanguageText(3, 1005), {"SendJournal", file}),
        FillTextMarks(GetLanguageText(3, 1009), {"Settings", file}),
    };
    state.Language = 3;
    prompts.ExpectOpenFile(file);
    prompts.ExpectMessageBox({.textContains = refused[0] + "\r\n\r\n" + refused[1] + "\r\n\r\n" + refused[2],
                              .buttons = ui::MsgBoxButtons::OKOnly,
                              .icon = ui::MsgBoxIcon::Exclamation,
                              .caption = state.ApplicationTitle});
    dialog->cmdSelectFile->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(Box(dialog->chkImportPhonebook), GetLanguageText(3, 332).toStdString() + " disabled");
    EXPECT_EQ(Box(dialog->chkImportSendlog), GetLanguageText(3, 333).toStdString() + " disabled");
    EXPECT_EQ(Box(dialog->chkImportSettings), GetLanguageText(3, 334).toStdString() + " disabled");
    EXPECT_TRUE(dialog->chkImportTemplates->isEnabled() && dialog->chkImportTemplates->isChecked());
    EXPECT_EQ(dialog->lblStatus->text(), GetLanguageText(3, 339));

    // The imports refuse them too: the view's row is not imported, the template is.
    dialog->chkImportPhonebook->setEnabled(true);
    dialog->chkImportPhonebook->setChecked(true);
    prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKCancel}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.textContains = GetLanguageText(3, 469), .icon = ui::MsgBoxIcon::Critical});
    dialog->cmdImport->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(Count("Phonebook"), 0);
    EXPECT_EQ(Count("Templates where Message = 'Hello'"), 1);
}

TEST_F(ImportLegacyDialog, TheWindowRepaintsWhileTheFileIsReadAndCloseEndsTheRead) {
    // Enough rows that counting them lets the window's events run.
    const QString old = EarlierFile("many.db");
    OpenAny(old).Execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
        "INSERT INTO Phonebook (Name, Number) SELECT 'Name ' || i, '0049' || i FROM n");
    OpenAny(old).Execute("insert into Templates (Message) values ('t')");
    dialog->show();
    struct Paints : QObject {
        frmImportLegacy* dialog = nullptr;
        int whileReading = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint && dialog->ReadingFile()) ++whileReading;
            return false;
        }
    } paints;
    paints.dialog = dialog.get();
    dialog->installEventFilter(&paints);
    int yields = 0;
    telvio112::SetYieldHook([&] {
        // The window's own events, as the program processes them: the button is pressed once.
        if (yields++ == 0) {
            EXPECT_TRUE(dialog->ReadingFile());
            EXPECT_TRUE(dialog->cmdClose->isEnabled());
            EXPECT_FALSE(dialog->cmdSelectFile->isEnabled() || dialog->cmdImport->isEnabled());
            QTimer::singleShot(0, dialog->cmdClose, &QPushButton::click);
        }
        QCoreApplication::processEvents();
    });
    // The hook's last run lies a whole interval back, so that the first yield of the read runs it.
    std::this_thread::sleep_for(telvio112::kYieldInterval);
    Choose(old);  // no message box: the read was stopped, not refused
    telvio112::SetYieldHook({});
    EXPECT_GE(yields, 1);
    EXPECT_GE(paints.whileReading, 1);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->ReadingFile());
    dialog->removeEventFilter(&paints);
}

TEST_F(ImportLegacyDialog, LanguageChangeDropsTheCounts) {
    const QString old = EarlierFile("old.db");
    OpenAny(old).Execute("insert into Templates (Message) values ('t')");
    Choose(old);
    dialog->AdjustLanguageSettings(2);
    EXPECT_EQ(dialog->chkImportTemplates->text(), "Vorlagen");
    EXPECT_EQ(dialog->fraImport->title(), "Daten aus SMS Vantor importieren");
    EXPECT_EQ(dialog->cmdSelectFile->text(), "Datei...");
    EXPECT_EQ(dialog->lblStatus->text(), "Status: File selected, data may be imported");
    EXPECT_TRUE(dialog->chkImportTemplates->isChecked());
}

}  // namespace

namespace {

// Another program on a file: sqlite3 reading its statements from this test, saying "ready" after
// each batch.
class OtherProgram {
public:
    explicit OtherProgram(const QString& path) {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("sqlite3"), {path});
        EXPECT_TRUE(process_.waitForStarted());
    }
    ~OtherProgram() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(20000)) process_.kill();
        process_.waitForFinished();
    }
    // Runs the statements and waits until they have run.
    void Run(const QByteArray& sql) {
        process_.write(sql + "\n.print ready-" + QByteArray::number(++batch_) + "\n");
        const QByteArray mark = "ready-" + QByteArray::number(batch_);
        while (!said_.contains(mark)) {
            ASSERT_TRUE(process_.waitForReadyRead(20000)) << said_.toStdString();
            said_ += process_.readAll();
        }
    }

private:
    QProcess process_;
    QByteArray said_;
    int batch_ = 0;
};

}  // namespace

// Another program holds the file's write lock (a transaction of a file in rollback mode) longer
// than the read waits: the file is busy, not "invalid", and the import says so and takes nothing;
// once it lets go, the same file is probed and imported whole.
TEST_F(ImportLegacyDialog, AFileAnotherProgramHoldsLockedIsToldAsBusyAndReadOnceItLetsGo) {
    const QString old = EarlierFile("busy.db");
    OtherProgram writer(old);
    writer.Run(
        "PRAGMA journal_mode=DELETE; INSERT INTO Phonebook (Name, Number) VALUES ('Anna', '0049170'), "
        "('Ben', '0049171'); BEGIN EXCLUSIVE;");
    ASSERT_FALSE(QFileInfo::exists(old + "-journal"));
    prompts.ExpectOpenFile(old, QString("SMS Vantor Databases (*.db)|*.db|All (*.*)|*.*"));
    prompts.ExpectMessageBox(
        {.textContains = FillTextMarks(GetLanguageText(1, 1212), {old}), .buttons = ui::MsgBoxButtons::OKOnly});
    dialog->cmdSelectFile->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(prompts.Shown().back().text, FillTextMarks(GetLanguageText(1, 1212), {old})) << "told once";
    EXPECT_EQ(dialog->lblStatus->text(), GetLanguageText(1, 1215));
    EXPECT_FALSE(dialog->cmdImport->isEnabled());

    writer.Run("COMMIT;");
    Choose(old);
    EXPECT_EQ(dialog->chkImportPhonebook->text(), "Phonebook (2 Records)");
    EXPECT_EQ(dialog->lblStatus->text(), GetLanguageText(1, 339));

    // Locked again while the import starts: it says so, and nothing is taken.
    writer.Run("BEGIN EXCLUSIVE;");
    const qlonglong before = Count("Phonebook");
    prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKCancel}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox(
        {.textContains = FillTextMarks(GetLanguageText(1, 1213), {old}), .icon = ui::MsgBoxIcon::Exclamation});
    dialog->cmdImport->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(Count("Phonebook"), before);

    writer.Run("COMMIT;");
    prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKCancel}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 468), .icon = ui::MsgBoxIcon::Information});
    dialog->cmdImport->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(Count("Phonebook where sName in ('Anna', 'Ben')"), 2);
}

// A file beside its log is read from a private copy: meanwhile the status line says so. A
// writer in the middle of a transaction (its -journal beside the file) leaves the copy what was
// committed, not the rows of the open transaction.
TEST_F(ImportLegacyDialog, WhileTheCopyIsMadeTheStatusSaysSoAndAnOpenTransactionIsNotRead) {
    const QString old = EarlierFile("writing.db");
    OtherProgram writer(old);
    writer.Run(
        "PRAGMA journal_mode=DELETE; INSERT INTO Phonebook (Name, Number) VALUES ('Anna', '0049170'); "
        "BEGIN; INSERT INTO Phonebook (Name, Number) SELECT 'open', value FROM generate_series(1, 2000);");
    ASSERT_TRUE(QFileInfo::exists(old + "-journal"));
    QStringList statuses;
    telvio112::SetYieldHook([&] { statuses << dialog->lblStatus->text(); });
    Choose(old);
    telvio112::SetYieldHook({});
    EXPECT_TRUE(statuses.contains(GetLanguageText(1, 1214))) << statuses.join(" | ").toStdString();
    EXPECT_FALSE(statuses.contains(GetLanguageText(1, 337))) << "the copy was told as no file chosen";
    EXPECT_EQ(dialog->chkImportPhonebook->text(), "Phonebook (1 Records)");
    writer.Run("ROLLBACK;");
}

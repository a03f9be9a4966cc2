// The open database file renamed or deleted under the main window: the user is told once, in the
// current language, with the old name (and the new one); the window goes on with the file at its
// new place, Open Database on the new name opens it, and every phone book row saved is in the
// renamed file when plain SQLite reads it after the window has closed. A deleted file takes no
// save, and the user is told once which copy to go on with (and can open it); the next start on
// the old name says where it is.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "../files/SmallFileSystem.h"
#include "DbFixtures.h"
#include "RecipientsTestSupport.h"
#include "foundation/LanguageTexts.h"
#include "journals/frmSendLog.h"
#include "mainwindow/DatabaseMoveNotice.h"
#include "mainwindow/StartUpFlow.h"
#include "ui/FormRegistry.h"

using namespace client;
using rcptest::MainWindowFixture;

namespace {

// Plain SQLite on a file no connection of this process has open any longer.
long long CountNamed(const QString& path, const QString& name) {
    sqlite3* handle = nullptr;
    long long count = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        const QByteArray utf8 = name.toUtf8();
        if (sqlite3_prepare_v2(handle, "select count(*) from Phonebook where sName = ?", -1, &st, nullptr) ==
                SQLITE_OK &&
            sqlite3_bind_text(st, 1, utf8.constData(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            count = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(handle);
    return count;
}

class DatabaseMoveNoticeTest : public MainWindowFixture {
protected:
    QString Old() const { return QFileInfo(folder.DatabasePath()).canonicalFilePath(); }
    QString Renamed() const { return QFileInfo(folder.Path()).canonicalFilePath() + QStringLiteral("/Renamed.db"); }
    void Rename() {
        ASSERT_EQ(::rename(QFile::encodeName(Old()).constData(), QFile::encodeName(Renamed()).constData()), 0);
    }
    // The copy the program made beside the old name (one).
    QString SavedCopy() const {
        const QFileInfo oldName(folder.DatabasePath());
        const QStringList copies =
            oldName.dir().entryList({oldName.completeBaseName() + QStringLiteral(".saved-*.db")}, QDir::Files);
        EXPECT_EQ(copies.size(), 1);
        return copies.isEmpty() ? QString() : QFileInfo(oldName.dir().filePath(copies.front())).canonicalFilePath();
    }
    long long CountInWindow() {
        return state.CurrentDatabase.Scalar(QStringLiteral("select count(*) from Phonebook")).toLongLong();
    }
    static QString T(int n) { return GetLanguageText(kLanguageEnglish, n); }
    QString Notice(db::Database::FileNameChange::Kind kind, const QString& previous, const QString& current = {}) {
        return DatabaseMoveNotice::Text(state.Language, {kind, previous, current, {}, {}});
    }
    void SaveEditor(const QString& name) {
        window->txtPhonebookName->setText(name);
        window->cmdUpdate->click();
    }
    bool AllShown() const {
        return QTest::qWaitFor([this] { return prompts.Shown().size() >= expected; }, 20000);
    }
    size_t expected = 0;
};

}  // namespace

TEST_F(DatabaseMoveNoticeTest, RenamedWhileOpenTheWindowGoesOnWithTheFileAndTellsOnce) {
    Load({{"Anna", "0049170001"}, {"Bert", "0049170002"}});
    const QString old = Old();
    Rename();
    const QString renamed = Renamed();
    // Told once, naming both names, in the current language.
    prompts.ExpectMessageBox({Notice(db::Database::FileNameChange::Kind::Moved, old, renamed)});
    expected = 1;
    SaveEditor(QStringLiteral("Anna after the move"));
    ASSERT_TRUE(AllShown());
    EXPECT_EQ(state.DatabasePath, renamed);
    // Saves go on, without a message, and later queries find the file by its new name.
    window->grdPhonebook->SetRow(2);
    SaveEditor(QStringLiteral("Bert after the move"));
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(window->dtaPhonebook.DatabaseName(), renamed);
    window.reset();
    EXPECT_EQ(CountNamed(renamed, QStringLiteral("Anna after the move")), 1);
    EXPECT_EQ(CountNamed(renamed, QStringLiteral("Bert after the move")), 1);
    const QFileInfo oldLog(old + QStringLiteral("-wal"));
    EXPECT_TRUE(!oldLog.exists() || oldLog.size() == 0);
}

// Another program's reader holds the last rows back from the file (they stay in the program's
// log) when the file is renamed, and another program writes to it at its new name before the
// program does: the file there lacks those rows. A save meanwhile is refused and says so; the
// notice says that the file lacks the rows and names the copy that holds them; the window goes on
// with the file at its new place.
TEST_F(DatabaseMoveNoticeTest, AMovedFileThatLacksTheLastRowsIsToldWithTheCopyThatHoldsThem) {
    Load({{"Anna", "0049170001"}});
    const QString old = Old();
    QProcess reader;
    reader.start(QStringLiteral("sqlite3"), {old});
    ASSERT_TRUE(reader.waitForStarted());
    reader.write("BEGIN; SELECT count(*) FROM Phonebook;\n.print ready\n");
    QByteArray said;
    while (!said.contains("ready")) {
        ASSERT_TRUE(reader.waitForReadyRead(20000));
        said += reader.readAllStandardOutput();
    }
    SaveEditor(QStringLiteral("Anna held back"));
    ASSERT_TRUE(prompts.Shown().empty());
    Rename();
    const QString renamed = Renamed();
    QProcess writer;
    writer.start(QStringLiteral("sqlite3"),
                 {renamed, QStringLiteral("CREATE TABLE Other (x); INSERT INTO Other VALUES (1);")});
    ASSERT_TRUE(writer.waitForFinished(20000));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    // The save that meets it (before the idle program has looked) is not stored, and says so.
    prompts.ExpectMessageBox({.textContains = FillTextMarks(T(1093), {renamed})});
    prompts.ExpectMessageBox({.textContains = QStringLiteral("so that file lacks them. They are in the copy "),
                              .buttons = ui::MsgBoxButtons::OKOnly});
    expected = 2;
    window->grdPhonebook->SetRow(1);
    SaveEditor(QStringLiteral("Anna refused"));
    ASSERT_TRUE(AllShown());
    const QString notice = prompts.Shown().back().text;
    EXPECT_TRUE(notice.contains(renamed)) << notice.toStdString();
    EXPECT_EQ(state.DatabasePath, renamed);
    // Once nothing runs on the database (the next turn of the event loop), the program goes on with
    // the file at its new place.
    QCoreApplication::processEvents();
    SaveEditor(QStringLiteral("Anna at the new place"));
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.Shown().size(), 2u);
    reader.write(".quit\n");
    reader.closeWriteChannel();
    ASSERT_TRUE(reader.waitForFinished(20000));
    window.reset();
    const QString copy = SavedCopy();
    EXPECT_TRUE(notice.contains(copy)) << notice.toStdString();
    EXPECT_EQ(CountNamed(copy, QStringLiteral("Anna held back")), 1);
    EXPECT_EQ(CountNamed(renamed, QStringLiteral("Anna held back")), 0);
    EXPECT_EQ(CountNamed(renamed, QStringLiteral("Anna refused")) + CountNamed(copy, QStringLiteral("Anna refused")),
              0);
    EXPECT_EQ(CountNamed(renamed, QStringLiteral("Anna at the new place")), 1);

    // The next start on the old name says where the file went and where the rows it lacks are.
    state = ClientState{};
    prompts.ExpectMessageBox({.textContains = FillTextMarks(T(1094), {old, renamed, copy}) + "\r\n\r\n" + T(1084),
                              .buttons = ui::MsgBoxButtons::YesNo},
                             ui::MsgBoxResult::No);
    EXPECT_EQ(OfferSavedCopyAtStart(QString(), kLanguageEnglish), QString());
    prompts.VerifyAllShown();
}

TEST_F(DatabaseMoveNoticeTest, OpenDatabaseOnTheNewNameOpensTheFileItHasOpen) {
    Load({{"Anna", "0049170001"}});
    const QString old = Old();
    Rename();
    const QString renamed = Renamed();
    prompts.ExpectOpenFile(renamed);
    prompts.ExpectMessageBox({Notice(db::Database::FileNameChange::Kind::Moved, old, renamed)});
    expected = 2;
    window->mnuOpenDatabase->trigger();
    ASSERT_TRUE(AllShown());
    EXPECT_EQ(state.DatabasePath, renamed);
    SaveEditor(QStringLiteral("Anna by the new name"));
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.Shown().size(), 2u);
    window.reset();
    EXPECT_EQ(CountNamed(renamed, QStringLiteral("Anna by the new name")), 1);
}

TEST_F(DatabaseMoveNoticeTest, ADeletedFileTakesNoSaveAndTheUserIsToldOnceWhichCopyToGoOnWith) {
    Load({{"Anna", "0049170001"}});
    const QString old = Old();
    ASSERT_EQ(::unlink(QFile::encodeName(old).constData()), 0);
    // One message: the save's refusal is this notice, which names the copy of what the file held
    // as the database to go on with, and offers to open it.
    prompts.ExpectMessageBox({.textContains = QStringLiteral("That copy is the database to go on with: the program "
                                                             "knows that it is whole and current. A file moved while "
                                                             "the program was writing to it may lack the last changes "
                                                             "or be damaged.\r\n\r\nOpen the copy now?"),
                              .buttons = ui::MsgBoxButtons::YesNo},
                             ui::MsgBoxResult::No);
    expected = 1;
    SaveEditor(QStringLiteral("Anna after the delete"));
    ASSERT_TRUE(AllShown());
    // Once only, also when the window closes.
    window.reset();
    EXPECT_EQ(prompts.Shown().size(), 1u);
    const QString copy = SavedCopy();
    EXPECT_TRUE(prompts.Shown().front().text.contains(copy)) << prompts.Shown().front().text.toStdString();
    EXPECT_EQ(CountNamed(copy, QStringLiteral("Anna")), 1);
    EXPECT_EQ(CountNamed(copy, QStringLiteral("Anna after the delete")), 0);
}

// Another file renamed over the name (a backup restored): the notice says the file was replaced,
// not deleted or moved, and names the copy; the file at the name is left as it is.
TEST_F(DatabaseMoveNoticeTest, AFileReplacedByAnotherIsToldAsReplacedWithTheCopy) {
    Load({{"Anna", "0049170001"}});
    const QString old = Old();
    const QString backup = QFileInfo(old).absolutePath() + QStringLiteral("/Backup.db");
    ASSERT_TRUE(QFile::copy(old, backup));
    ASSERT_EQ(::rename(QFile::encodeName(backup).constData(), QFile::encodeName(old).constData()), 0);
    const QString replaced = FillTextMarks(T(1220), {old, QStringLiteral("\x01")}).section(QStringLiteral("\x01"), 0, 0);
    prompts.ExpectMessageBox({.textContains = replaced, .buttons = ui::MsgBoxButtons::YesNo}, ui::MsgBoxResult::No);
    expected = 1;
    SaveEditor(QStringLiteral("Anna after the restore"));
    ASSERT_TRUE(AllShown());
    window.reset();
    const QString copy = SavedCopy();
    EXPECT_TRUE(prompts.Shown().front().text.contains(copy)) << prompts.Shown().front().text.toStdString();
    EXPECT_EQ(CountNamed(copy, QStringLiteral("Anna")), 1);
    EXPECT_EQ(CountNamed(old, QStringLiteral("Anna after the restore")), 0);
}

// Yes opens the copy as Open Database does: the window goes on with it, and what is saved then is
// stored in it.
TEST_F(DatabaseMoveNoticeTest, YesOpensTheCopyAndTheWindowGoesOnWithIt) {
    Load({{"Anna", "0049170001"}});
    ASSERT_EQ(::unlink(QFile::encodeName(Old()).constData()), 0);
    prompts.ExpectMessageBox({.textContains = QStringLiteral("Open the copy now?")}, ui::MsgBoxResult::Yes);
    expected = 1;
    SaveEditor(QStringLiteral("Anna after the delete"));
    ASSERT_TRUE(AllShown());
    const QString copy = SavedCopy();
    EXPECT_EQ(state.DatabasePath, copy);
    EXPECT_EQ(state.CurrentDatabase.Path(), copy);
    SaveEditor(QStringLiteral("Anna in the copy"));
    window.reset();
    EXPECT_EQ(prompts.Shown().size(), 1u);
    EXPECT_EQ(CountNamed(copy, QStringLiteral("Anna in the copy")), 1);
}

// Found as the window closes: the notice names the copy, and offers nothing to open.
TEST_F(DatabaseMoveNoticeTest, AtClosingTheNoticeNamesTheCopyWithoutAQuestion) {
    Load({{"Anna", "0049170001"}});
    ASSERT_EQ(::unlink(QFile::encodeName(Old()).constData()), 0);
    prompts.ExpectMessageBox({.textContains = QStringLiteral("That copy is the database to go on with"),
                              .buttons = ui::MsgBoxButtons::OKOnly});
    window.reset();
    prompts.VerifyAllShown();
    EXPECT_TRUE(prompts.Shown().front().text.contains(SavedCopy()));
    EXPECT_FALSE(prompts.Shown().front().text.contains(QStringLiteral("Open the copy")));
}

// The file deleted while a journal window is open over the main window, still on it: the notice
// names the copy and says to close that window first, instead of opening the copy under it; the
// window's own writes as it closes say nothing more of the same file.
TEST_F(DatabaseMoveNoticeTest, WithAJournalOpenTheNoticeSaysToCloseItBeforeOpeningTheCopy) {
    Load({{"Anna", "0049170001"}});
    {
        db::Database d = folder.Open();
        d.Execute(
            "INSERT INTO SendJournal (lJobID, sName, sRecipient, sMessage) VALUES (1, 'Anna', '0049170001', 'Hi')");
    }
    const QString old = Old();
    prompts.ExpectMessageBox({.textContains = T(45)}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.textContains = QStringLiteral("That copy is the database to go on with"),
                              .buttons = ui::MsgBoxButtons::OKOnly});
    expected = 2;
    bool opened = false;
    ui::SetModalHook([&](QWidget* form) {
        auto* log = qobject_cast<frmSendLog*>(form);
        ASSERT_TRUE(log);
        opened = true;
        log->grdSendLog->SetRow(1);
        log->grdSendLog->SetRowSel(1);
        ASSERT_EQ(::unlink(QFile::encodeName(old).constData()), 0);
        log->DeleteSelectedRows();
        ASSERT_TRUE(AllShown());
    });
    window->mnuSendlog->trigger();
    ASSERT_TRUE(opened);
    prompts.VerifyAllShown();
    const QString notice = prompts.Shown().back().text;
    EXPECT_TRUE(notice.contains(SavedCopy())) << notice.toStdString();
    EXPECT_TRUE(notice.endsWith(T(1088))) << notice.toStdString();
    EXPECT_EQ(state.DatabasePath, old);
    // Closing the journal stored nothing and said nothing more; a save the user makes later is
    // told in the language, with where the copy is.
    prompts.ExpectMessageBox({FillTextMarks(T(1089), {old, SavedCopy()})});
    expected = 3;
    SaveEditor(QStringLiteral("Anna after the notice"));
    ASSERT_TRUE(AllShown());
    window.reset();
    prompts.VerifyAllShown();
    EXPECT_EQ(prompts.Shown().size(), 3u);
}

// No room for a copy (the database deleted on a full drive): the notice says why there is none,
// and does not send the user to a moved file as if it held everything.
TEST_F(DatabaseMoveNoticeTest, WithoutRoomForACopyTheNoticeSaysWhyAndDoesNotVouchForAMovedFile) {
    testfs::RunAlone(QStringLiteral("DatabaseMoveNoticeTest.DISABLED_WithoutRoomForACopyInside"));
}

TEST_F(DatabaseMoveNoticeTest, DISABLED_WithoutRoomForACopyInside) {
    const QString path = testfs::Folder() + QStringLiteral("/Full.db");
    ASSERT_TRUE(QFile::copy(folder.DatabasePath(), path));
    window = LoadMainWindow(state, path);
    ASSERT_TRUE(window);
    testfs::FillLeaving(testfs::Folder(), 4096);
    ASSERT_EQ(::unlink(QFile::encodeName(path).constData()), 0);
    prompts.ExpectMessageBox({.textContains = QStringLiteral("The program could not make a copy of what it holds ("),
                              .buttons = ui::MsgBoxButtons::OKOnly});
    expected = 1;
    SaveEditor(QStringLiteral("Anna on a full drive"));
    ASSERT_TRUE(AllShown());
    const QString notice = prompts.Shown().front().text;
    EXPECT_TRUE(notice.contains(QStringLiteral("may lack the last changes or be damaged"))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("disk is full). A file moved"))) << notice.toStdString();
    EXPECT_FALSE(notice.contains(QStringLiteral("is in the moved file"))) << notice.toStdString();
    EXPECT_TRUE(QDir(testfs::Folder()).entryList({QStringLiteral("Full.saved-*")}).isEmpty());
}

// The next start on the old name says where the copy is, once, and offers to open it: when the
// database is not there (a first start would make a new, empty one in its place) and when a file
// has its name again (it may be the moved file, lacking the last changes).
TEST_F(DatabaseMoveNoticeTest, TheNextStartSaysWhereTheCopyIsAndOffersToOpenIt) {
    Load({{"Anna", "0049170001"}});
    const QString old = Old();
    ASSERT_EQ(::unlink(QFile::encodeName(old).constData()), 0);
    prompts.ExpectMessageBox({.textContains = QStringLiteral("That copy is the database to go on with")});
    window.reset();  // the notice at closing; the program ends here
    state = ClientState{};
    const QString copy = SavedCopy();

    // A file at the old name again (the moved one put back): what the notice kept tells of the
    // copy, once.
    ASSERT_TRUE(QFile::copy(copy, old));
    prompts.ExpectMessageBox({.textContains = FillTextMarks(T(1086), {old, copy}) + "\r\n\r\n" + T(1084),
                              .buttons = ui::MsgBoxButtons::YesNo,
                              .caption = QStringLiteral("SMS Vantor 1.41")},
                             ui::MsgBoxResult::No);
    EXPECT_EQ(OfferSavedCopyAtStart(QString(), kLanguageEnglish), QString());
    EXPECT_EQ(OfferSavedCopyAtStart(QString(), kLanguageEnglish), QString());

    // The default database missing, with nothing kept: the copy beside it is found all the same,
    // and No goes on as before (a new, empty database there).
    ASSERT_TRUE(QFile::remove(old));
    prompts.ExpectMessageBox({.textContains = FillTextMarks(T(1085), {old, copy}) + "\r\n\r\n" + T(1084) + " " +
                                              FillTextMarks(T(1087), {old}),
                              .buttons = ui::MsgBoxButtons::YesNo},
                             ui::MsgBoxResult::No);
    EXPECT_EQ(OfferSavedCopyAtStart(QString(), kLanguageEnglish), QString());
    // The new database that start made has the name now: nothing more is said.
    dbtest::CreateSchemaDatabase(old);
    EXPECT_EQ(OfferSavedCopyAtStart(QString(), kLanguageEnglish), QString());

    // Missing again, named on the command line: Yes, and the start goes on with the copy.
    ASSERT_TRUE(QFile::remove(old));
    prompts.ExpectMessageBox({.textContains = FillTextMarks(T(1085), {old, copy})}, ui::MsgBoxResult::Yes);
    const QString chosen = OfferSavedCopyAtStart(QStringLiteral("SMSVantor.db"), kLanguageEnglish);
    EXPECT_EQ(chosen, copy);
    window = LoadMainWindow(state, chosen);
    ASSERT_TRUE(window);
    EXPECT_EQ(CountInWindow(), 1);
    window.reset();
    prompts.VerifyAllShown();
}

TEST_F(DatabaseMoveNoticeTest, DuringARunTheNoticeWaitsUntilTheRunHasEnded) {
    Load({{"Anna", "0049170001"}});
    const QString old = Old();
    std::optional<RunGuard::Hold> run = state.Runs.TryBegin();
    ASSERT_TRUE(run.has_value());
    Rename();
    const QString renamed = Renamed();
    // A write during the run notices the move; the rows go into the file at once.
    state.CurrentDatabase.Execute(QStringLiteral("insert into Templates (Message) values ('during the run')"));
    // The event loop turns while the run yields: no message box holds it, the path stays.
    for (int i = 0; i < 5; ++i) QTest::qWait(50);
    EXPECT_TRUE(prompts.Shown().empty());
    EXPECT_EQ(state.DatabasePath, old);
    prompts.ExpectMessageBox({Notice(db::Database::FileNameChange::Kind::Moved, old, renamed)});
    expected = 1;
    run.reset();
    ASSERT_TRUE(AllShown());
    EXPECT_EQ(state.DatabasePath, renamed);
}

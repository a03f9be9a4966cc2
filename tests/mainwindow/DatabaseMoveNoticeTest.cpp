// The open database file renamed or deleted under the main window: the user is told once, in the
// current language, with the old name (and the new one); the window goes on with the file at its
// new place, Open Database on the new name opens it, and every phone book row saved is in the
// renamed file when plain SQLite reads it after the window has closed. A deleted file takes no
// save, and the user is told once where the copy of what it held is.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "RecipientsTestSupport.h"
#include "foundation/LanguageTexts.h"
#include "mainwindow/DatabaseMoveNotice.h"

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

TEST_F(DatabaseMoveNoticeTest, ADeletedFileTakesNoSaveAndTheUserIsToldOnceWhereItsRowsAre) {
    Load({{"Anna", "0049170001"}});
    const QString old = Old();
    ASSERT_EQ(::unlink(QFile::encodeName(old).constData()), 0);
    // One message: the save's refusal is this notice, which names the copy of what the file held.
    prompts.ExpectMessageBox({QStringLiteral("was deleted or moved to another drive while the program had it open. "
                                             "Everything stored in it until then is in the copy")});
    expected = 1;
    SaveEditor(QStringLiteral("Anna after the delete"));
    ASSERT_TRUE(AllShown());
    // Once only, also when the window closes.
    window.reset();
    EXPECT_EQ(prompts.Shown().size(), 1u);
    const QFileInfo oldName(old);
    const QStringList copies =
        oldName.dir().entryList({oldName.completeBaseName() + QStringLiteral(".saved-*.db")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    const QString copy = oldName.dir().filePath(copies.front());
    EXPECT_TRUE(prompts.Shown().front().text.contains(copy)) << prompts.Shown().front().text.toStdString();
    EXPECT_EQ(CountNamed(copy, QStringLiteral("Anna")), 1);
    EXPECT_EQ(CountNamed(copy, QStringLiteral("Anna after the delete")), 0);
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

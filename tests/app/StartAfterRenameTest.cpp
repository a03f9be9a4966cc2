// The open database renamed into another folder while the program has it open (it goes on there
// and says so), then the program started again on its default database: the start's first box
// says where the file went and offers to open it there. Yes starts on it with every row, and the
// start after that asks again while the old name leads nowhere; No goes on as before (a new, empty
// database at the old name, and nothing said any more). A file put in the renamed one's place is
// not taken for it.
#include <gtest/gtest.h>

#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "ProgramStart.h"
#include "RecipientsTestSupport.h"
#include "foundation/LanguageTexts.h"
#include "mainwindow/DatabaseMoveNotice.h"
#include "mainwindow/SavedCopyRecord.h"
#include "mainwindow/StartUpFlow.h"

using namespace client;

namespace {

class StartAfterRename : public rcptest::MainWindowFixture {
protected:
    QString Old() const { return QFileInfo(folder.DatabasePath()).canonicalFilePath(); }
    QString Moved() const {
        return QFileInfo(folder.Path()).canonicalFilePath() + QStringLiteral("/elsewhere/Moved.db");
    }
    static QString T(int n) { return GetLanguageText(kLanguageEnglish, n); }

    // The program with the database open; the file renamed into another folder; a save there is
    // told with 1080 and stored in the file at its new place; the program ends.
    void RenameWhileOpen() {
        Load({{"Anna", "0049170001"}});
        old = Old();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Moved()).path()));
        ASSERT_EQ(std::rename(QFile::encodeName(old).constData(), QFile::encodeName(Moved()).constData()), 0);
        prompts.ExpectMessageBox({DatabaseMoveNotice::Text(
            kLanguageEnglish, {db::Database::FileNameChange::Kind::Moved, old, Moved(), {}, {}})});
        window->txtPhonebookName->setText(QStringLiteral("Anna after the move"));
        window->cmdUpdate->click();
        ASSERT_TRUE(QTest::qWaitFor([this] { return prompts.Shown().size() == 1; }, 20000));
        window.reset();
        state = ClientState{};
    }

    // The program's start on its default database, before the main window.
    std::optional<QString> Restart() {
        const char* argv[] = {"SMSVantor", nullptr};
        return PrepareStart(state, 1, argv, QString(), folder.Path() + QStringLiteral("/nothing-shipped"));
    }

    QString Question() const {
        return FillTextMarks(T(1210), {old, Moved()}) + QStringLiteral("\r\n\r\n") + T(1211) + QLatin1Char(' ') +
               FillTextMarks(T(1087), {old});
    }

    long long Rows(const QString& name) {
        return state.CurrentDatabase.Scalar(QStringLiteral("select count(*) from Phonebook where sName = ?"), {name})
            .toLongLong();
    }

    QString old;
};

}  // namespace

TEST_F(StartAfterRename, TheStartNamesTheNewPlaceAndYesOpensTheFileThere) {
    RenameWhileOpen();
    prompts.ExpectMessageBox({.textContains = Question(), .buttons = ui::MsgBoxButtons::YesNo}, ui::MsgBoxResult::Yes);
    const std::optional<QString> startOn = Restart();
    ASSERT_TRUE(startOn);
    EXPECT_EQ(*startOn, Moved());
    EXPECT_FALSE(QFileInfo::exists(old)) << "no new database at the old name";
    window = LoadMainWindow(state, *startOn);
    ASSERT_TRUE(window);
    EXPECT_EQ(state.DatabasePath, Moved());
    EXPECT_EQ(Rows(QStringLiteral("Anna after the move")), 1);
    window.reset();

    // The old name still leads nowhere: the next start asks again; No goes on as before.
    state = ClientState{};
    prompts.ExpectMessageBox({.textContains = Question()}, ui::MsgBoxResult::No);
    EXPECT_EQ(Restart(), QString());
    prompts.VerifyAllShown();
}

TEST_F(StartAfterRename, NoMakesTheNewDatabaseAsBeforeAndIsToldOnce) {
    RenameWhileOpen();
    prompts.ExpectMessageBox({.textContains = Question(), .buttons = ui::MsgBoxButtons::YesNo}, ui::MsgBoxResult::No);
    EXPECT_EQ(Restart(), QString());
    prompts.VerifyAllShown();
    // The first start made a new, empty database at the name; the renamed file is as it was.
    EXPECT_TRUE(QFileInfo(old).isFile());
    window = LoadMainWindow(state, QString());
    ASSERT_TRUE(window);
    EXPECT_EQ(Rows(QStringLiteral("Anna after the move")), 0);
    window.reset();
    state = ClientState{};
    ASSERT_TRUE(QFile::remove(old));
    // Told: a later start finds the name empty again and says nothing of the rename.
    EXPECT_EQ(Restart(), QString());
    EXPECT_EQ(prompts.Shown().size(), 2u);
}

// The record names the file by its identity: another file at the new name (the renamed one
// replaced by a copy, or deleted) is not offered as the database.
TEST_F(StartAfterRename, AnotherFileAtTheNewNameIsNotTakenForTheDatabase) {
    RenameWhileOpen();
    const QString moved = Moved();
    ASSERT_TRUE(QFile::copy(moved, moved + QStringLiteral(".copy")));
    ASSERT_TRUE(QFile::remove(moved));
    ASSERT_TRUE(QFile::rename(moved + QStringLiteral(".copy"), moved));
    EXPECT_EQ(Restart(), QString());
    EXPECT_EQ(prompts.Shown().size(), 1u) << "only the notice of the rename";
}

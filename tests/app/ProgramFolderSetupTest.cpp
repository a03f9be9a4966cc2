// The first start on an account: the program folder is made as an installation would make it,
// the main window comes up on its new database, and nothing the user has is touched.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>

#include "../files/NotRegularFiles.h"
#include "ProgramFolderSetup.h"
#include "db/Database.h"
#include "foundation/ClientState.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "ui/ScriptedPromptService.h"

namespace {

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A fresh account: the program folder does not exist yet; the installation's shipped files lie
// in their own folder, read-only as a package installs them.
class FirstStart : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "first_start";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
        folder = dir.filePath(QStringLiteral("home/.local/share/SMSVantor"));
        ::setenv("SMSVANTOR_HOME", qPrintable(folder), 1);
        ::setenv("TELVIO112_HOME", qPrintable(dir.filePath(QStringLiteral("component"))), 1);
        ::setenv("XDG_CONFIG_HOME", qPrintable(dir.filePath(QStringLiteral("config"))), 1);
        shipped = dir.filePath(QStringLiteral("share/smsvantor"));
        ASSERT_TRUE(QDir().mkpath(shipped));
        for (int i = 1; i <= 2; ++i) {
            const QString hosts = QStringLiteral("%1/smshosts0%2.txt").arg(shipped).arg(i);
            Write(hosts, QStringLiteral("gw%1.example.invalid:80\r\n").arg(i).toLatin1());
            QFile::setPermissions(hosts, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        }
        Write(shipped + QStringLiteral("/schema.sql"), "-- not a hosts file\n");
    }
    void TearDown() override {
        ::unsetenv("SMSVANTOR_HOME");
        ::unsetenv("TELVIO112_HOME");
    }

    QString Database() const { return folder + QStringLiteral("/SMSVantor.db"); }

    QTemporaryDir dir;
    QString folder;
    QString shipped;
};

TEST_F(FirstStart, MakesTheProgramFolderAndTheWindowComesUpOnIt) {
    QString error;
    ASSERT_TRUE(client::PrepareProgramFolder(QString(), shipped, error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/Images")).isDir());
    for (int i = 1; i <= 2; ++i) {
        const QString name = QStringLiteral("/smshosts0%1.txt").arg(i);
        EXPECT_EQ(Read(folder + name), Read(shipped + name));
        EXPECT_TRUE(QFileInfo(folder + name).isWritable()) << "the user's copy stays read-only";
    }
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/schema.sql")));
    {
        db::Database made = db::Database::Open(Database());
        EXPECT_EQ(made.Scalar(QStringLiteral("select count(*) from sqlite_master where type = 'table' and name in "
                                             "('Settings', 'Phonebook', 'Templates', 'Networks', 'Jobs', "
                                             "'SendJournal', 'Internal1')"))
                      .toInt(),
                  7);
        if (QFile::exists(QStringLiteral("/usr/share/mobile-broadband-provider-info/serviceproviders.xml"))) {
            EXPECT_GT(made.Scalar(QStringLiteral("select count(*) from Networks")).toInt(), 0);
        }
    }

    client::ClientState state;
    ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
    auto window = client::LoadMainWindow(state, QString());
    ASSERT_TRUE(window);
    EXPECT_EQ(state.DatabasePath, Database());

    // The next start finds everything in place and changes nothing.
    const QByteArray made = Read(Database());
    window.reset();
    ASSERT_TRUE(client::PrepareProgramFolder(QStringLiteral("DESIGNMODE"), shipped, error));
    EXPECT_EQ(Read(Database()), made);
}

TEST_F(FirstStart, ADatabaseNamedOnTheCommandLineIsNeverMade) {
    QString error;
    ASSERT_TRUE(client::PrepareProgramFolder(QStringLiteral("other.db"), shipped, error));
    EXPECT_FALSE(QFileInfo::exists(folder));

    // The start-up says the file is missing, as before.
    client::ClientState state;
    QStringList messages;
    ui::ScriptedPromptService prompts{[&](const QString& m) { messages << m; }};
    prompts.ExpectMessageBox({.textContains = QStringLiteral("Could not find file '%1/other.db'.").arg(folder)},
                             ui::MsgBoxResult::OK);
    EXPECT_FALSE(client::LoadMainWindow(state, QStringLiteral("other.db")));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/other.db")));
}

TEST_F(FirstStart, KeepsWhatTheFolderHolds) {
    // A folder with the user's own hosts file but no database: the database is made, the hosts
    // file stays the user's; an installation without shipped hosts files still gets its database.
    ASSERT_TRUE(QDir().mkpath(folder));
    Write(folder + QStringLiteral("/smshosts01.txt"), "127.0.0.1:20000\r\n");
    QString error;
    ASSERT_TRUE(client::PrepareProgramFolder(QString(), shipped, error)) << error.toStdString();
    EXPECT_EQ(Read(folder + QStringLiteral("/smshosts01.txt")), QByteArray("127.0.0.1:20000\r\n"));
    EXPECT_EQ(Read(folder + QStringLiteral("/smshosts02.txt")), Read(shipped + QStringLiteral("/smshosts02.txt")));

    QFile::remove(Database());
    ASSERT_TRUE(client::PrepareProgramFolder(QString(), dir.filePath(QStringLiteral("nothing/shipped")), error));
    EXPECT_TRUE(QFile::exists(Database()));

    // Anything at the database's place, even a broken link, is left for the start-up to open.
    QFile::remove(Database());
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone.db")), Database()));
    ASSERT_TRUE(client::PrepareProgramFolder(QString(), shipped, error));
    EXPECT_TRUE(QFileInfo(Database()).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("gone.db"))));
}

// A program folder made before this build (here by a build that shipped no hosts files, as the
// build tree's program once did) gets this build's hosts files at its first start, whether or not
// a database is named; the user's own stay, and one the user removes afterwards stays removed
// until another build ships its own.
TEST_F(FirstStart, AFolderMadeBeforeThisBuildGetsTheHostsFilesItLacksOnce) {
    QString error;
    ASSERT_TRUE(client::PrepareProgramFolder(QString(), dir.filePath(QStringLiteral("nothing/shipped")), error));
    ASSERT_TRUE(QFile::exists(Database()));
    ASSERT_FALSE(QFile::exists(folder + QStringLiteral("/smshosts02.txt")));
    Write(folder + QStringLiteral("/smshosts01.txt"), "127.0.0.1:20000\r\n");
    const QByteArray database = Read(Database());

    for (const QString& commandLine : {QString(), QStringLiteral("other.db")}) {
        SCOPED_TRACE(commandLine.toStdString());
        QFile::remove(folder + QStringLiteral("/smshosts02.txt"));
        QFile::remove(folder + QStringLiteral("/.shipped-hosts"));
        ASSERT_TRUE(client::PrepareProgramFolder(commandLine, shipped, error)) << error.toStdString();
        EXPECT_EQ(Read(folder + QStringLiteral("/smshosts01.txt")), QByteArray("127.0.0.1:20000\r\n"));
        EXPECT_EQ(Read(folder + QStringLiteral("/smshosts02.txt")), Read(shipped + QStringLiteral("/smshosts02.txt")));
        EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/smshosts02.txt")).isWritable());
        EXPECT_EQ(Read(Database()), database);
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/other.db")));

        // Removed by the user: the next starts of the same build leave it removed.
        QFile::remove(folder + QStringLiteral("/smshosts02.txt"));
        ASSERT_TRUE(client::PrepareProgramFolder(commandLine, shipped, error));
        ASSERT_TRUE(client::PrepareProgramFolder(QString(), shipped, error));
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/smshosts02.txt")));
    }

    // Another build (its shipped files elsewhere) adds what the folder lacks once more.
    const QString other = dir.filePath(QStringLiteral("other/share/smsvantor"));
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(QFile::copy(shipped + QStringLiteral("/smshosts02.txt"), other + QStringLiteral("/smshosts02.txt")));
    ASSERT_TRUE(client::PrepareProgramFolder(QString(), other, error));
    EXPECT_EQ(Read(folder + QStringLiteral("/smshosts02.txt")), Read(shipped + QStringLiteral("/smshosts02.txt")));

    // Without a program folder a named database makes none.
    QDir(folder).removeRecursively();
    ASSERT_TRUE(client::PrepareProgramFolder(QStringLiteral("other.db"), shipped, error));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(FirstStart, ARecordThatIsNoRegularFileIsNoRecordAndWaitsForNothing) {
    QString error;
    ASSERT_TRUE(client::PrepareProgramFolder(QString(), shipped, error)) << error.toStdString();
    const QString record = folder + QStringLiteral("/.shipped-hosts");
    for (const testfiles::Case& c : testfiles::Cases()) {
        SCOPED_TRACE(c.name);
        QFile::remove(folder + QStringLiteral("/smshosts02.txt"));
        testfiles::Make(c.kind, record, 1024 * 1024 + 1);
        testfiles::Watchdog watchdog(record);
        ASSERT_TRUE(client::PrepareProgramFolder(QString(), shipped, error)) << error.toStdString();
        EXPECT_FALSE(watchdog.Fired()) << "the start waited on the pipe";
        // Nothing recorded can be read: the hosts files missing are added again.
        EXPECT_EQ(Read(folder + QStringLiteral("/smshosts02.txt")), Read(shipped + QStringLiteral("/smshosts02.txt")));
        testfiles::Remove(record);
    }
}

TEST_F(FirstStart, AFolderThatCannotBeMadeIsReportedAndNothingIsLeft) {
    // A file where the program folder's parent should be.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("home/.local"))));
    Write(dir.filePath(QStringLiteral("home/.local/share")), "a file");
    QString error;
    EXPECT_FALSE(client::PrepareProgramFolder(QString(), shipped, error));
    EXPECT_TRUE(error.contains(folder)) << error.toStdString();

    // A database that cannot be made (a folder stands where the installer writes it before it
    // moves it into place): reported, and no half-made database stays.
    QFile::remove(dir.filePath(QStringLiteral("home/.local/share")));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/SMSVantor.db.creating/x")));
    error.clear();
    EXPECT_FALSE(client::PrepareProgramFolder(QString(), shipped, error));
    EXPECT_TRUE(error.contains(Database())) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Database()));
    EXPECT_FALSE(QFileInfo::exists(Database() + QStringLiteral("-wal")));
}

}  // namespace

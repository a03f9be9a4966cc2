// The first start on an account: the program folder is made as an installation would make it,
// the main window comes up on its new database, and nothing the user has is touched.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "../files/NotRegularFiles.h"
#include "DatabaseInstaller.h"
#include "OrphanedLogNotice.h"
#include "ProgramFolderSetup.h"
#include "StartNames.h"
#include "db/Database.h"
#include "db/OrphanedLog.h"
#include "foundation/ClientState.h"
#include "foundation/LastLanguage.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "os/Folders.h"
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

// What starts that ended on the way left (a start killed, a full disk; an earlier build wrote
// its copies under "<name>.copying-<pid>") goes at the next start once its process is gone.
TEST_F(FirstStart, WhatAnEndedStartLeftGoesAtTheNextStart) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const QString gone = QString::number(child), running = QString::number(::getpid());
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Images")));
    const QStringList left{QStringLiteral("/smshosts01.txt.copying-") + gone,
                           QStringLiteral("/.smshosts02.txt.writing-") + gone + QStringLiteral("-0"),
                           QStringLiteral("/Images/.copy.bmp.writing-") + gone + QStringLiteral("-3")};
    for (const QString& name : left) Write(folder + name, QByteArray());
    // A copy of a start that still runs, and files of other names, stay.
    const QStringList kept{QStringLiteral("/smshosts03.txt.copying-") + running, QStringLiteral("/notes.copying-later"),
                           QStringLiteral("/Images/beach.copying-1.bmp")};
    for (const QString& name : kept) Write(folder + name, "mine");
    QString error;
    ASSERT_TRUE(client::PrepareProgramFolder(QString(), shipped, error)) << error.toStdString();
    for (const QString& name : left) EXPECT_FALSE(QFileInfo::exists(folder + name)) << name.toStdString();
    for (const QString& name : kept) EXPECT_EQ(Read(folder + name), QByteArray("mine")) << name.toStdString();
    for (int i = 1; i <= 2; ++i) {
        const QString name = QStringLiteral("/smshosts0%1.txt").arg(i);
        EXPECT_EQ(Read(folder + name), Read(shipped + name));
    }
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

    // A database that cannot be made (a folder stands where this process builds it before it
    // takes its name): reported, and no half-made database stays.
    QFile::remove(dir.filePath(QStringLiteral("home/.local/share")));
    ASSERT_TRUE(
        QDir().mkpath(folder + QStringLiteral("/SMSVantor.db.creating-%1/x").arg(QCoreApplication::applicationPid())));
    error.clear();
    EXPECT_FALSE(client::PrepareProgramFolder(QString(), shipped, error));
    EXPECT_TRUE(error.contains(Database())) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Database()));
    EXPECT_FALSE(QFileInfo::exists(Database() + QStringLiteral("-wal")));
}

// The record of the shipped hosts files has one line a build: a start after one that failed on
// the database (its hosts files and record were made) adds none.
TEST_F(FirstStart, TheRecordOfTheShippedHostsFilesHasOneLineABuild) {
    const QString obstacle =
        folder + QStringLiteral("/SMSVantor.db.creating-%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(QDir().mkpath(obstacle + QStringLiteral("/x")));
    QString error;
    EXPECT_FALSE(client::PrepareProgramFolder(QString(), shipped, error));
    const QByteArray record = Read(folder + QStringLiteral("/.shipped-hosts"));
    EXPECT_EQ(record.count('\n'), 1) << record.toStdString();
    ASSERT_TRUE(QDir(obstacle).removeRecursively());
    ASSERT_TRUE(client::PrepareProgramFolder(QString(), shipped, error)) << error.toStdString();
    ASSERT_TRUE(QFile::exists(Database()));
    EXPECT_EQ(Read(folder + QStringLiteral("/.shipped-hosts")), record);
}

// The networks a database made from the installed provider file holds (0 without the file).
int InstalledNetworks() {
    static const int count = [] {
        if (!QFile::exists(QString::fromLatin1(install::kDefaultProvidersFile))) return 0;
        QTemporaryDir temp;
        return install::CreateInstallationDatabase(temp.filePath(QStringLiteral("n.db")),
                                                   QString::fromLatin1(install::kDefaultProvidersFile));
    }();
    return count;
}

// First starts in processes of their own on the program folder: each waits for a line on its
// input, so that they start their work together.
class FirstStartProcesses {
public:
    // together: a folder where they wait for each other before each name they take.
    FirstStartProcesses(const QString& folder, const QString& shipped, int count, bool killWhenNamed = false,
                        const QString& together = QString()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SMSVANTOR_HOME"), folder);
        if (!together.isEmpty())
            env.insert(QStringLiteral("SMSVANTOR_TEST_STARTS_TOGETHER"), together + QStringLiteral(":%1").arg(count));
        if (killWhenNamed) env.insert(QStringLiteral("SMSVANTOR_TEST_KILL_WHEN_NAMED"), QStringLiteral("1"));
        for (int i = 0; i < count; ++i) {
            processes.push_back(std::make_unique<QProcess>());
            processes.back()->setProcessEnvironment(env);
            processes.back()->setProcessChannelMode(QProcess::MergedChannels);
            processes.back()->start(QStringLiteral(FIRST_START_PEER), {shipped});
        }
        for (auto& p : processes) EXPECT_TRUE(p->waitForStarted(30000));
        for (auto& p : processes) p->write("go\n");
        for (auto& p : processes) EXPECT_TRUE(p->waitForBytesWritten(30000));
        for (auto& p : processes) EXPECT_TRUE(p->waitForFinished(60000));
    }
    std::vector<std::unique_ptr<QProcess>> processes;
};

// Starts one first start in a process of its own on the program folder (arguments after the
// shipped folder, more variables in env) and lets it begin.
void StartPeer(QProcess& p, const QString& folder, const QString& shipped, const QStringList& arguments,
               const QStringList& env = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SMSVANTOR_HOME"), folder);
    for (const QString& setting : env) {
        const qsizetype is = setting.indexOf(QLatin1Char('='));
        environment.insert(setting.left(is), setting.mid(is + 1));
    }
    p.setProcessEnvironment(environment);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(FIRST_START_PEER), QStringList{shipped} + arguments);
    ASSERT_TRUE(p.waitForStarted(30000));
    p.write("go\n");
    ASSERT_TRUE(p.waitForBytesWritten(30000));
}

// A command to a peer started with --save, and its answer.
QString Ask(QProcess& p, const QString& command) {
    p.write(command.toLocal8Bit() + '\n');
    p.waitForBytesWritten(30000);
    while (!p.canReadLine() && p.waitForReadyRead(30000)) {
    }
    return QString::fromLocal8Bit(p.readLine()).trimmed();
}

// Waits (at most a minute) until done() or the process has ended.
void WaitUntil(const std::function<bool()>& done, QProcess& p) {
    for (int i = 0; i < 60000 && !done() && p.state() != QProcess::NotRunning; ++i) p.waitForFinished(1);
}

// Waits (at most a minute) until the process has ended; false when it has not.
bool Ended(QProcess& p) {
    if (p.state() != QProcess::NotRunning) p.waitForFinished(60000);
    return p.state() == QProcess::NotRunning;
}

// The stacks of every thread of a process that has not ended in time (gdb, where it can attach),
// for the failure's message, so that a close that hangs shows where.
std::string StacksOf(const QProcess& p) {
    if (p.state() == QProcess::NotRunning) return "it has ended";
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    gdb.start(QStringLiteral("gdb"), {QStringLiteral("-p"), QString::number(p.processId()), QStringLiteral("-batch"),
                                      QStringLiteral("-ex"), QStringLiteral("thread apply all bt")});
    if (!gdb.waitForStarted(30000)) return "no stacks: gdb cannot be run here";
    gdb.waitForFinished(120000);
    return "its stacks:\n" + gdb.readAll().toStdString();
}

// Waits (at most a minute) for the process to end; when it does not, the failure gives its stacks
// and it is killed.
void ExpectEnd(QProcess& p) {
    if (p.waitForFinished(60000)) return;
    ADD_FAILURE() << "the process has not ended after a minute; " << StacksOf(p);
    p.kill();
    p.waitForFinished(60000);
}

// The first value a query gives on the database file, read by plain SQLite (the log included).
std::string QueryText(const QString& path, const char* sql) {
    sqlite3* handle = nullptr;
    std::string value;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(handle, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
            sqlite3_column_text(st, 0))
            value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(handle);
    return value;
}

}  // namespace

// Two or three first starts at once on a fresh account (rounds of each, every other round with
// the starts waiting for each other before each name they take, so that each name is taken by
// all of them at once): every start goes on, and the folder holds one whole database, the
// shipped hosts files and nothing of their work.
TEST_F(FirstStart, StartsAtTheSameMomentAllGoOnWithOneWholeFolder) {
    // Five shipped hosts files of many lines, so that the starts' copies overlap.
    const QString many = dir.filePath(QStringLiteral("many/share/smsvantor"));
    ASSERT_TRUE(QDir().mkpath(many));
    QStringList expected{QStringLiteral(".shipped-hosts"), QStringLiteral("Images"), QStringLiteral("SMSVantor.db")};
    for (int i = 1; i <= 5; ++i) {
        QByteArray lines;
        for (int line = 0; line < 6000; ++line)
            lines += QStringLiteral("gw%1-%2.example.invalid:80\r\n").arg(i).arg(line).toLatin1();
        Write(QStringLiteral("%1/smshosts0%2.txt").arg(many).arg(i), lines);
        expected << QStringLiteral("smshosts0%1.txt").arg(i);
    }
    for (int round = 0; round < 16; ++round) {
        const int starts = 2 + round % 2;
        SCOPED_TRACE(QStringLiteral("round %1, %2 starts").arg(round).arg(starts).toStdString());
        const QString home = dir.filePath(QStringLiteral("round%1/SMSVantor").arg(round));
        const QString together = dir.filePath(QStringLiteral("round%1/together").arg(round));
        ASSERT_TRUE(QDir().mkpath(together));
        FirstStartProcesses run(home, many, starts, false, round % 4 < 2 ? together : QString());
        for (auto& p : run.processes) {
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
        }
        for (int i = 1; i <= 5; ++i) {
            const QString name = QStringLiteral("/smshosts0%1.txt").arg(i);
            EXPECT_EQ(Read(home + name), Read(many + name));
        }
        {
            db::Database made = db::Database::Open(home + QStringLiteral("/SMSVantor.db"));
            EXPECT_EQ(made.Scalar(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
            EXPECT_EQ(made.Scalar(QStringLiteral("select count(*) from Networks")).toInt(), InstalledNetworks());
        }
        const QByteArray record = Read(home + QStringLiteral("/.shipped-hosts"));
        EXPECT_EQ(record.count('\n'), 1) << record.toStdString();
        QStringList present = QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        present.sort();
        expected.sort();
        EXPECT_EQ(present, expected);
    }
}

// A first start whose build of its database is slow (a busy disk) while a second start names its
// database, opens it and stores an entry: the slow one looks at the name again, finds the database
// there and goes on with it, touching nothing of the other's log. Every entry both store is kept,
// and nobody is told of a log that "belonged to no database".
TEST_F(FirstStart, ASlowStartLeavesTheLiveLogOfAStartThatNamedItsDatabaseFirstAlone) {
    const QString marks = dir.filePath(QStringLiteral("marks"));
    ASSERT_TRUE(QDir().mkpath(marks));
    const QString fastSaved = marks + QStringLiteral("/fast"), slowSaved = marks + QStringLiteral("/slow");
    const auto start = [&](QProcess& p, const QString& name, const QString& marker, const QString& waitFor) {
        StartPeer(p, folder, shipped, {QStringLiteral("--save"), name, marker},
                  waitFor.isEmpty() ? QStringList() : QStringList{"SMSVANTOR_TEST_AFTER_BUILD_WAIT_FOR=" + waitFor});
    };
    const auto building = [&] {
        return !QDir(folder).entryList({QStringLiteral("SMSVantor.db.creating-*")}, QDir::Files).isEmpty();
    };
    QProcess slow, fast;
    // The slow one has found the name free and builds; it waits until the fast one has stored its entry.
    start(slow, QStringLiteral("slow"), slowSaved, fastSaved);
    WaitUntil(building, slow);
    ASSERT_TRUE(building()) << slow.readAll().toStdString();
    start(fast, QStringLiteral("fast"), fastSaved, QString());
    WaitUntil([&] { return QFile::exists(slowSaved); }, slow);
    // Both have their database open and an entry stored; they store more in turns, then close.
    for (int i = 0; i < 3; ++i) {
        for (QProcess* p : {&fast, &slow})
            EXPECT_EQ(Ask(*p, QStringLiteral("save %1 %2").arg(p == &fast ? "fast" : "slow").arg(i)),
                      QStringLiteral("saved"));
    }
    for (QProcess* p : {&fast, &slow}) {
        p->write("close\n");
        ASSERT_TRUE(p->waitForBytesWritten(30000));
        ExpectEnd(*p);
    }
    const QString fastOutput = QString::fromLocal8Bit(fast.readAll()),
                  slowOutput = QString::fromLocal8Bit(slow.readAll());
    EXPECT_EQ(fast.exitCode(), 0) << fastOutput.toStdString();
    EXPECT_EQ(slow.exitCode(), 0) << slowOutput.toStdString();
    EXPECT_FALSE(fastOutput.contains(QStringLiteral("put aside"))) << fastOutput.toStdString();
    EXPECT_FALSE(slowOutput.contains(QStringLiteral("put aside"))) << slowOutput.toStdString();

    EXPECT_EQ(QueryText(Database(), "pragma integrity_check"), "ok");
    EXPECT_EQ(
        QueryText(Database(), "select group_concat(sName, ', ') from (select sName from Phonebook order by sName)"),
        "fast, fast 0, fast 1, fast 2, slow, slow 0, slow 1, slow 2");
    EXPECT_EQ(QueryText(Database(), "select count(distinct ID) from Phonebook"), "8");
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("SMSVantor.db.orphaned-log-*")}, QDir::Files).isEmpty());
}

// Makers name their databases one at a time: a start that has looked at the name (free) and is
// slow to name its database keeps the others from naming theirs meanwhile. Were another start to
// name its database, store rows that stay in its log (another program reads) and end there (a
// crash), the slow one would take that log for one of no database and put it aside, and the rows
// would be gone from the database.
TEST_F(FirstStart, StartsNameTheirDatabasesOneAtATimeSoNoneTakesAnothersLogForNobodys) {
    const QString marks = dir.filePath(QStringLiteral("marks"));
    ASSERT_TRUE(QDir().mkpath(marks));
    const QString go = marks + QStringLiteral("/go"), waited = marks + QStringLiteral("/waited"),
                  saved = marks + QStringLiteral("/saved");
    QProcess looking, naming;
    StartPeer(looking, folder, shipped, {}, {"SMSVANTOR_TEST_BEFORE_NAMING_WAIT_FOR=" + go});
    WaitUntil([&] { return QFile::exists(go + QStringLiteral(".waiting")); }, looking);
    ASSERT_TRUE(QFile::exists(go + QStringLiteral(".waiting"))) << looking.readAll().toStdString();
    StartPeer(naming, folder, shipped, {QStringLiteral("--save"), QStringLiteral("first"), saved},
              {"SMSVANTOR_TEST_LOCK_WAIT_NOTE=" + waited});
    // The second start waits for its turn, or (were there no turns) names its database first.
    WaitUntil([&] { return QFile::exists(saved) || QFile::exists(waited); }, naming);
    const auto storeInTheLogAndCrash = [&] {
        EXPECT_EQ(Ask(naming, QStringLiteral("read")), QStringLiteral("reading"));
        EXPECT_EQ(Ask(naming, QStringLiteral("save in the log")), QStringLiteral("saved"));
        naming.write("die\n");
        ASSERT_TRUE(Ended(naming));
    };
    const bool namedFirst = QFile::exists(saved);
    if (namedFirst) storeInTheLogAndCrash();
    Write(go, QByteArray());
    ASSERT_TRUE(Ended(looking));
    if (!namedFirst) {
        WaitUntil([&] { return QFile::exists(saved); }, naming);
        storeInTheLogAndCrash();
    }
    const QString output = QString::fromLocal8Bit(looking.readAll());
    EXPECT_EQ(looking.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("put aside"))) << output.toStdString();
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("SMSVantor.db.orphaned-log-*")}, QDir::Files).isEmpty());
    EXPECT_EQ(QueryText(Database(), "pragma integrity_check"), "ok");
    EXPECT_EQ(
        QueryText(Database(), "select group_concat(sName, ', ') from (select sName from Phonebook order by sName)"),
        "first, in the log");
}

// The gateway simulator that serves the program folder holds the folder's own lock for as long as
// it runs: a first start there goes on at once (its makers' lock is a file of their own), and keeps
// the hosts files that the simulator wrote.
TEST_F(FirstStart, GoesOnAtOnceBesideTheSimulatorThatServesTheFolder) {
    ASSERT_TRUE(QDir().mkpath(folder));
    QProcess simulator;
    simulator.setProcessChannelMode(QProcess::MergedChannels);
    simulator.start(QStringLiteral(GATEWAY_SIM_PROGRAM), {QStringLiteral("--hosts-dir"), folder});
    QByteArray banner;
    while (!banner.contains("press Ctrl+C to stop") && simulator.waitForReadyRead(30000)) banner += simulator.readAll();
    ASSERT_TRUE(banner.contains("press Ctrl+C to stop")) << banner.toStdString();
    const QByteArray hosts = Read(folder + QStringLiteral("/smshosts01.txt"));

    const QString waited = dir.filePath(QStringLiteral("waited"));
    QProcess start;
    StartPeer(start, folder, shipped, {}, {"SMSVANTOR_TEST_LOCK_WAIT_NOTE=" + waited});
    WaitUntil([&] { return QFile::exists(waited); }, start);
    EXPECT_FALSE(QFile::exists(waited)) << "the start waited for the simulator's lock";
    ASSERT_TRUE(Ended(start));
    EXPECT_EQ(start.exitCode(), 0) << start.readAll().toStdString();
    EXPECT_EQ(QueryText(Database(), "pragma integrity_check"), "ok");
    EXPECT_EQ(Read(folder + QStringLiteral("/smshosts01.txt")), hosts);
    simulator.terminate();
    EXPECT_TRUE(simulator.waitForFinished(30000));
}

// A new database is made in WAL mode, the program's: a start never switches it. A switch needs the
// write lock at once and, without waiting, ends the start with "database is locked" when another
// start holds it (switching the same new database a moment before).
TEST_F(FirstStart, TheNewDatabaseComesUpWhileAnotherStartHoldsItsWriteLock) {
    QString error;
    ASSERT_TRUE(client::PrepareProgramFolder(QString(), shipped, error)) << error.toStdString();
    const QByteArray header = Read(Database()).left(20);
    EXPECT_EQ(header.mid(18, 2), QByteArray("\x02\x02")) << "not in WAL mode";
    EXPECT_FALSE(QFile::exists(Database() + QStringLiteral("-wal"))) << "the file alone does not hold the database";

    // Another process holds the write lock.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ::close(release[1]);
        sqlite3* handle = nullptr;
        const bool held = sqlite3_open(QFile::encodeName(Database()).constData(), &handle) == SQLITE_OK &&
                          sqlite3_exec(handle, "begin immediate", nullptr, nullptr, nullptr) == SQLITE_OK;
        const char answer = held ? 'y' : 'n';
        [[maybe_unused]] ssize_t n = ::write(ready[1], &answer, 1);
        char c = 0;
        n = ::read(release[0], &c, 1);
        ::_exit(0);
    }
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y');

    client::ClientState state;
    QStringList boxes;
    {
        ui::ScriptedPromptService prompts{[&](const QString& m) { boxes << m; }};
        auto window = client::LoadMainWindow(state, QString());
        EXPECT_TRUE(window);
    }
    EXPECT_TRUE(boxes.isEmpty()) << "boxes: " << boxes.join('\n').toStdString();
    ::close(release[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    for (const int fd : {ready[0], ready[1], release[0]}) ::close(fd);
}

// A first start killed the moment its database takes its name leaves a whole one (the networks
// in it), which the next start uses as it is.
TEST_F(FirstStart, AStartKilledWhenItsDatabaseIsNamedLeavesItWhole) {
    {
        FirstStartProcesses killed(folder, shipped, 1, true);
        EXPECT_EQ(killed.processes.front()->exitStatus(), QProcess::CrashExit);
    }
    {
        db::Database made = db::Database::Open(Database());
        EXPECT_EQ(made.Scalar(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
        EXPECT_EQ(made.Scalar(QStringLiteral("select count(*) from Networks")).toInt(), InstalledNetworks());
    }
    const QByteArray made = Read(Database());
    FirstStartProcesses next(folder, shipped, 1);
    EXPECT_EQ(next.processes.front()->exitCode(), 0);
    EXPECT_EQ(Read(Database()), made);
    EXPECT_EQ(Read(folder + QStringLiteral("/smshosts01.txt")), Read(shipped + QStringLiteral("/smshosts01.txt")));
}

// The log of a database with rows in it, as SQLite leaves it beside a name (here: made in a
// folder of its own and taken before the connection closes).
QByteArray LogWithRows(const QString& folder) {
    const QString path = folder + QStringLiteral("/elsewhere.db");
    sqlite3* handle = nullptr;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &handle), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(handle,
                           "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; create table t (x); "
                           "insert into t values ('a row')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const QByteArray log = Read(path + QStringLiteral("-wal"));
    sqlite3_close(handle);
    return log;
}

// The log that a database renamed while open left in the program folder is put aside before the
// first start names its new database, and the user is told where it went, in the language the
// program last used.
TEST_F(FirstStart, PutsALogOfNoDatabaseAsideAndTellsTheUser) {
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray log = LogWithRows(dir.path());
    ASSERT_FALSE(log.isEmpty());
    Write(Database() + QStringLiteral("-wal"), log);
    Write(Database() + QStringLiteral("-shm"), QByteArray(32768, 's'));
    client::RememberLanguage(client::kLanguageGerman);
    client::ClientState state;
    client::InstallOrphanedLogNotice(state);
    QStringList unexpected;
    {
        ui::ScriptedPromptService prompts{[&](const QString& m) { unexpected << m; }};
        prompts.ExpectMessageBox(
            {.textContains =
                 QStringLiteral("Das Protokoll %1-wal, %1-shm gehörte zu keiner Datenbank").arg(Database())},
            ui::MsgBoxResult::OK);
        QString error;
        ASSERT_TRUE(client::PrepareProgramFolder(QString(), shipped, error)) << error.toStdString();
        EXPECT_EQ(prompts.PendingCount(), 0u);
        auto window = client::LoadMainWindow(state, QString());
        EXPECT_TRUE(window);
    }
    db::SetOrphanedLogObserver({});
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join('\n').toStdString();
    const QStringList aside = QDir(folder).entryList({QStringLiteral("SMSVantor.db.orphaned-log-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 2) << aside.join(' ').toStdString();
    EXPECT_EQ(Read(folder + '/' + aside[1]), log);
    EXPECT_EQ(Read(folder + '/' + aside[0]), QByteArray(32768, 's'));
}

// A log without a whole commit in it (a program killed in the middle of its first write, or a
// file of the wrong kind) holds nothing anybody could lose: it goes, and nobody is told.
TEST_F(FirstStart, ALogWithoutRowsGoesWithoutANotice) {
    ASSERT_TRUE(QDir().mkpath(folder));
    Write(Database() + QStringLiteral("-wal"), QByteArray(4096 + 32, 'w'));
    Write(Database() + QStringLiteral("-shm"), QByteArray(32768, 's'));
    client::ClientState state;
    client::InstallOrphanedLogNotice(state);
    {
        ui::ScriptedPromptService prompts{[&](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
        QString error;
        ASSERT_TRUE(client::PrepareProgramFolder(QString(), shipped, error)) << error.toStdString();
        auto window = client::LoadMainWindow(state, QString());
        EXPECT_TRUE(window);
    }
    db::SetOrphanedLogObserver({});
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("SMSVantor.db.orphaned-log-*")}, QDir::Files).isEmpty());
}

// A name whose bytes are not UTF-8 (a Latin-1 "\xE9" under a UTF-8 locale) cannot be kept by Qt:
// read as text it names another file or folder. The start refuses it, naming it, before anything
// is made.
TEST(StartNames, ANameThatIsNotUtf8EndsTheStartBeforeAnythingIsMade) {
    QTemporaryDir dir;
    const QByteArray latin1 = QFile::encodeName(dir.path()) + "/caf\xE9";
    const QString shown = dir.path() + QString::fromUtf8("/caf\uFFFD");
    ::setenv("SMSVANTOR_HOME", latin1.constData(), 1);
    // What it prevents: the program folder would be another one, made beside the user's.
    EXPECT_NE(QFile::encodeName(os::ProgramFolder()), latin1);

    const char* plain[] = {"SMSVantor", "DESIGNMODE"};
    EXPECT_EQ(client::UnusableStartNameText(2, plain),
              "The name SMSVANTOR_HOME=" + shown +
                  " is not valid UTF-8. The program opens only files and folders whose names are UTF-8: it would not "
                  "find this one, or would make another in its place. Please rename it (or name another) and start "
                  "the program again.");
    ::setenv("SMSVANTOR_HOME", qPrintable(dir.path() + QString::fromUtf8("/caf\u00E9")), 1);  // UTF-8: fine
    EXPECT_EQ(client::UnusableStartNameText(2, plain), QString());

    const QByteArray database = latin1 + ".db";
    const char* named[] = {"SMSVantor", database.constData()};
    EXPECT_TRUE(client::UnusableStartNameText(2, named, 2).startsWith("Der Name " + shown + ".db ist kein"));
    ::unsetenv("SMSVANTOR_HOME");
}

/*
 * Runs the database creation tool as a child process and judges it by its exit code, its printed
 * text and the files it leaves in a temporary folder. Most tests write a provider file or a
 * leftover of earlier work, start the tool on a path there, then open the result through the
 * program's own database class. A small provider list shared by several tests yields four
 * networks, the number a whole database is checked against. Each test has its own temporary
 * folder, so state carries over only between the steps inside one test, where the order of the
 * runs matters.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "../files/NotRegularFiles.h"
#include "DbFixtures.h"
#include "db/Database.h"
#include "db/DbError.h"
#include "db/Recordset.h"

namespace {

struct ToolRun {
    // -1 when the process ended by a signal, so that a crash can't be taken for the codes 0, 1 or
    // 2 which the tests compare with.
    int exitCode;
    QString output;
};

// Blocks until the tool has ended, at most 60 seconds. The arguments go to the process without a
// shell, so an empty string after --providers arrives as an argument of its own. Standard output
// comes first in the text and the errors after it, whatever order they were printed in.
ToolRun RunTool(const QStringList& args) {
    QProcess p;
    p.start(CREATEDB_TOOL, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

// An existing file is cut to nothing first. The file is flushed and closed when f goes out of
// scope, so a tool started next reads all of it. A failed ASSERT here leaves only this function;
// the calling test goes on.
void Write(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Four networks come of this: two for Telekom, one for O'Net and one for A1. The rest are cases to
// get right: a country without a name element, a name marked with a language before the plain one,
// a name nested in an apn, an apostrophe in a name and a provider without any gsm network.
const char kProviders[] = R"(<?xml version="1.0"?>
<serviceproviders format="2.0">
<country code="de">
  <name>Germany</name>
  <provider>
    <name>Telekom</name>
    <gsm><network-id mcc="262" mnc="01"/><network-id mcc="262" mnc="06"/></gsm>
  </provider>
  <provider>
    <name xml:lang="de">Erster</name><name>O'Net</name>
    <gsm><network-id mcc="262" mnc="07"/><apn value="internet"><name>Web</name></apn></gsm>
  </provider>
</country>
<country code="at">
  <provider><name>A1</name><gsm><network-id mcc="232" mnc="01"/></gsm></provider>
  <provider><name>CDMA only</name><cdma><sid value="1"/></cdma></provider>
</country>
</serviceproviders>
)";

}  // namespace

TEST(InstallTool, CreatesDatabaseWithNetworksFromProviderFile) {
    QTemporaryDir dir;
    const QString providers = dir.path() + "/serviceproviders.xml";
    Write(providers, kProviders);
    const QString path = dir.path() + "/SMSVantor.db";
    const ToolRun run = RunTool({path, "--providers", providers});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();

    db::Database cur = db::Database::Open(path);
    db::Recordset rs(cur, "select * from Networks order by ID");
    struct Row {
        qlonglong id;
        QString country, op;
        int mcc, mnc;
    };
    // IDs count up in the order of the network-id elements. "Austria" has to come from the code
    // "at", O'Net is taken rather than the name marked "de", and mnc "01" is stored as the number
    // 1. The provider with only cdma gives no row.
    const std::vector<Row> expected = {{1, "Germany", "Telekom", 262, 1},
                                       {2, "Germany", "Telekom", 262, 6},
                                       {3, "Germany", "O'Net", 262, 7},
                                       {4, "Austria", "A1", 232, 1}};
    // Ends the test on a wrong count, so the loop below doesn't read past the last row.
    ASSERT_EQ(rs.RecordCount(), static_cast<int64_t>(expected.size()));
    for (const Row& r : expected) {
        EXPECT_EQ(rs.Value("ID").toLongLong(), r.id);
        EXPECT_EQ(rs.Value("Country").toString(), r.country);
        EXPECT_EQ(rs.Value("Operator").toString(), r.op);
        EXPECT_EQ(rs.Value("MCC").toInt(), r.mcc);
        EXPECT_EQ(rs.Value("MNC").toInt(), r.mnc);
        rs.MoveNext();
    }
    for (const QString table : {"Settings", "Jobs", "SendJournal", "Phonebook", "Templates", "Internal1"}) {
        EXPECT_EQ(cur.Scalar("select count(*) from " + table).toInt(), 0) << table.toStdString();
    }
    // Four rows fall into two groups, and the sorting puts Austria first although its network has
    // the last ID.
    db::Recordset countries(cur, "select Country from Networks group by Country order by Country");
    EXPECT_EQ(countries.RecordCount(), 2);
    EXPECT_EQ(countries.Value("Country").toString(), "Austria");
}

TEST(InstallTool, WithoutProviderFileNetworksStayEmpty) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/SMSVantor.db";
    const ToolRun run = RunTool({path, "--providers", ""});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    db::Database cur = db::Database::Open(path);
    EXPECT_EQ(cur.Scalar("select count(*) from Networks").toInt(), 0);
    // The schema is the one the fixtures use.
    EXPECT_EQ(cur.Scalar("select group_concat(sql, ';') from (select sql from sqlite_master where sql is not null "
                         "and name <> 'sqlite_sequence' order by name)")
                  .toString()
                  .size(),
              db::Database::Open(dbtest::TempDatabase().Path())
                  .Scalar("select group_concat(sql, ';') from (select sql from sqlite_master where sql is not null "
                          "and name <> 'sqlite_sequence' order by name)")
                  .toString()
                  .size());
}

// The cases take turns at the same provider path and the same database name. The checks in the
// loop are EXPECTs, so a failed one still reaches the Remove that frees the path for the next
// case. The size passed on is 67108865 bytes, one more than 64 MiB.
TEST(InstallTool, AProviderFileThatIsAPipeDeviceFolderOrTooLargeIsRefused) {
    QTemporaryDir dir;
    const QString providers = dir.path() + "/serviceproviders.xml";
    const QString fresh = dir.path() + "/fresh.db";
    for (const testfiles::Case& c : testfiles::Cases()) {
        SCOPED_TRACE(c.name);
        testfiles::Make(c.kind, providers, 64LL * 1024 * 1024 + 1);
        testfiles::Watchdog watchdog(providers);
        const ToolRun run = RunTool({fresh, "--providers", providers});
        EXPECT_FALSE(watchdog.Fired()) << "the tool waited on the pipe";
        EXPECT_NE(run.exitCode, 0);
        // The message has to name the provider file, so the user can tell which of the two paths
        // was refused.
        EXPECT_TRUE(run.output.contains(providers)) << run.output.toStdString();
        EXPECT_FALSE(QFile::exists(fresh));
        testfiles::Remove(providers);
    }
}

TEST(InstallTool, RefusesToOverwriteAndLeavesNothingOnFailure) {
    QTemporaryDir dir;
    const QString existing = dir.path() + "/SMSVantor.db";
    // Not a database at all: the tool must refuse because the name is taken, whatever the file
    // holds, and leave its bytes as they are.
    Write(existing, "keep me");
    ToolRun run = RunTool({existing, "--providers", ""});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains("exists"));
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep me"));

    const QString fresh = dir.path() + "/fresh.db";
    run = RunTool({fresh, "--providers", dir.path() + "/missing.xml"});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_FALSE(QFile::exists(fresh));

    const QString broken = dir.path() + "/broken.xml";
    // Breaks off inside open elements, so the file can be opened and the failure comes only with
    // reading it. The name fresh.db serves again, which works because the run before left nothing
    // there.
    Write(broken, "<serviceproviders><country code='de'><provider>");
    run = RunTool({fresh, "--providers", broken});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_FALSE(QFile::exists(fresh));
    EXPECT_FALSE(QFile::exists(fresh + "-wal"));

    // Wrong usage has a code of its own, 2, apart from the 1 of a refused name.
    EXPECT_EQ(RunTool({}).exitCode, 2);
    EXPECT_NE(RunTool({dir.path() + "/no/such/folder/x.db", "--providers", ""}).exitCode, 0);
}

TEST(InstallTool, UsesTheInstalledProviderFileByDefault) {
    if (!QFile::exists("/usr/share/mobile-broadband-provider-info/serviceproviders.xml")) {
        GTEST_SKIP() << "mobile-broadband-provider-info is not installed";
    }
    QTemporaryDir dir;
    const QString path = dir.path() + "/SMSVantor.db";
    const ToolRun run = RunTool({path});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    db::Database cur = db::Database::Open(path);
    // Lower bounds instead of exact numbers, as the content of the installed list differs between
    // its releases.
    EXPECT_GT(cur.Scalar("select count(*) from Networks").toInt(), 100);
    EXPECT_GT(cur.Scalar("select count(*) from Networks where Country = 'Germany' and MCC = 262").toInt(), 0);
}

namespace {

// Starts the tool on each argument list at once and waits for all of them.
std::vector<ToolRun> RunToolsAtOnce(const std::vector<QStringList>& argLists) {
    // QProcess can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QStringList& args : argLists) {
        processes.push_back(std::make_unique<QProcess>());
        // start() doesn't wait for the tool to end. Waiting in this loop would run the tools one
        // after another and there would be no race to test.
        processes.back()->start(CREATEDB_TOOL, args);
    }
    std::vector<ToolRun> runs;
    for (auto& p : processes) {
        EXPECT_TRUE(p->waitForFinished(60000));
        runs.push_back({p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1,
                        QString::fromUtf8(p->readAllStandardOutput() + p->readAllStandardError())});
    }
    return runs;
}

// The database holds the schema and the four networks of kProviders, and is sound.
void ExpectWholeDatabase(const QString& path) {
    db::Database cur = db::Database::Open(path);
    // SQLite answers with the single row "ok" when it finds no damage, otherwise with descriptions
    // of the problems.
    EXPECT_EQ(cur.Scalar("pragma integrity_check").toString(), "ok");
    EXPECT_EQ(cur.Scalar("select count(*) from Networks").toInt(), 4);
    EXPECT_EQ(cur.Scalar("select count(*) from sqlite_master where type = 'table' and name in ('Settings', "
                         "'Phonebook', 'Templates', 'Networks', 'Jobs', 'SendJournal', 'Internal1')")
                  .toInt(),
              7);
}

}  // namespace

// Several tools started at once on one name: one makes the database, the others find it made;
// none leaves a file of its own work behind.
TEST(InstallTool, StartsAtOnceNameOneWholeDatabase) {
    QTemporaryDir dir;
    const QString providers = dir.path() + "/serviceproviders.xml";
    Write(providers, kProviders);
    // Which tool wins and how far the others get depends on timing, so the race is run several
    // times, each in a new folder where the name is free.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const QString folder = dir.path() + QStringLiteral("/round%1").arg(round);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + "/SMSVantor.db";
        const QStringList args{path, "--providers", providers};
        const std::vector<ToolRun> runs = RunToolsAtOnce({args, args, args});
        int made = 0;
        for (const ToolRun& run : runs) {
            if (run.exitCode == 0) {
                ++made;
            } else {
                // A loser must end in an orderly way: a crash would show as -1 and fail here.
                EXPECT_EQ(run.exitCode, 1);
                EXPECT_TRUE(run.output.contains("exists already")) << run.output.toStdString();
            }
        }
        EXPECT_EQ(made, 1);
        ExpectWholeDatabase(path);
        // The provider file lies in the parent folder, so the database is the only name allowed.
        // Hidden files are listed too, and a leftover log or unfinished build would show up.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"SMSVantor.db"});
    }
}

// A tool killed the moment its database has taken its name leaves that database whole; what a
// build killed before its end left is cleared by the next one.
TEST(InstallTool, AKilledToolLeavesAWholeDatabaseOrNone) {
    QTemporaryDir dir;
    const QString providers = dir.path() + "/serviceproviders.xml";
    Write(providers, kProviders);
    const QString path = dir.path() + "/SMSVantor.db";
    QProcess p;
    // Starts from the full environment, so the tool still finds what it needs to run and only the
    // one variable is added.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SMSVANTOR_TEST_KILL_WHEN_NAMED", "1");
    p.setProcessEnvironment(env);
    p.start(CREATEDB_TOOL, {path, "--providers", providers});
    ASSERT_TRUE(p.waitForStarted(60000));
    // Read while the process is known to have started, since QProcess reports 0 once it has ended.
    const qint64 ended = p.processId();
    ASSERT_TRUE(p.waitForFinished(60000));
    // Shows that the tool was really killed; a normal end would prove nothing about the database
    // below.
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    ExpectWholeDatabase(path);

    // The build of a process that has ended, cut off before the name was taken.
    const QString other = dir.path() + "/other.db";
    // For process 4711 this is "other.db.creating-4711". waitForFinished has already collected the
    // process, so the number belongs to nobody who is still building.
    const QString stale = other + ".creating-" + QString::number(ended);
    Write(stale, "half a database");
    Write(stale + "-journal", "its journal");
    ASSERT_EQ(RunTool({other, "--providers", providers}).exitCode, 0);
    ExpectWholeDatabase(other);
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_FALSE(QFile::exists(stale + "-journal"));
}

// A log at the name that a live connection still uses (a database renamed while open in another
// program) is left alone and no database is made there until it is let go; a log with rows that
// nobody holds is put aside and the tool says where it went; a log without a whole commit in it is
// removed without a word.
TEST(InstallTool, LeavesALiveLogAlonePutsALogWithRowsAsideAndDropsAnEmptyOne) {
    QTemporaryDir dir;
    const QString providers = dir.path() + "/serviceproviders.xml";
    Write(providers, kProviders);
    const QString path = dir.path() + "/SMSVantor.db";
    ASSERT_EQ(RunTool({path, "--providers", ""}).exitCode, 0);
    sqlite3* open = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &open, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Without automatic checkpoints the new row stays in the log and isn't copied into the
    // database file, so the log holds something that could be lost.
    ASSERT_EQ(sqlite3_exec(open,
                           "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; "
                           "insert into Templates (Message) values ('only in the log')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Renamed while open: its log stays at the old name, and this process still uses it.
    const QString moved = dir.path() + "/Moved.db";
    ASSERT_TRUE(QFile::rename(path, moved));
    QFile wal(path + "-wal");
    ASSERT_TRUE(wal.open(QIODevice::ReadOnly));
    const QByteArray log = wal.readAll();
    wal.close();
    ASSERT_FALSE(log.isEmpty());

    ToolRun run = RunTool({path, "--providers", providers});
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("is still open in another program")) << run.output.toStdString();
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(wal.open(QIODevice::ReadOnly));
    EXPECT_EQ(wal.readAll(), log);
    wal.close();
    // The connection goes on writing; SQLite leaves the log of a moved file where it is at close.
    ASSERT_EQ(sqlite3_exec(open, "insert into Templates (Message) values ('after the refusal')", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_close(open), SQLITE_OK);

    // Now nobody holds the log, and its rows are in no file.
    ASSERT_TRUE(wal.open(QIODevice::ReadOnly));
    const QByteArray left = wal.readAll();
    wal.close();
    // The log has grown, so the second insert went into it too. From here on these longer contents
    // are what has to survive.
    ASSERT_GT(left.size(), log.size());
    run = RunTool({path, "--providers", providers});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("'" + path + "-wal' belongs to no database")) << run.output.toStdString();
    const QStringList aside = QDir(dir.path()).entryList({"SMSVantor.db.orphaned-log-*-wal"});
    ASSERT_EQ(aside.size(), 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(dir.path() + "/" + aside.front())) << run.output.toStdString();
    QFile kept(dir.path() + "/" + aside.front());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Byte for byte the same, so the rows in the log can still be recovered from the file set
    // aside.
    EXPECT_EQ(kept.readAll(), left);
    // The count of four networks also shows a new database at the old name, as the one moved away
    // was made without any.
    ExpectWholeDatabase(path);

    // Logs without a whole commit: none, a header only, a frame that is not this header's.
    const QString other = dir.path() + "/Other.db";
    // The header of an SQLite log is 32 bytes long. The third log keeps the real header and the
    // full length, but its frames are filled with 'x', so their salts and checksums don't match
    // the header and no commit counts.
    const std::vector<QByteArray> rowless = {QByteArray(), log.left(32), log.left(32) + QByteArray(log.size() - 32, 'x')};
    for (size_t i = 0; i < rowless.size(); ++i) {
        SCOPED_TRACE(i);
        // The database made in the round before would otherwise make the tool refuse the name
        // before the log matters.
        QFile::remove(other);
        Write(other + "-wal", rowless[i]);
        // An index file beside the log, of 32 KiB as SQLite lays it out, so the tool meets the
        // pair that a WAL database leaves behind.
        Write(other + "-shm", QByteArray(32768, '\0'));
        run = RunTool({other, "--providers", providers});
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_FALSE(run.output.contains("belongs to no database")) << run.output.toStdString();
        EXPECT_TRUE(QDir(dir.path()).entryList({"Other.db.orphaned-log-*"}).isEmpty());
        ExpectWholeDatabase(other);
    }
}

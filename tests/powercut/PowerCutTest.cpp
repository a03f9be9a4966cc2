// Every file the program and the simulator make durable by a rename survives a power cut at any
// moment: each writer runs in a process of its own under PowerCutShim.cpp, which logs what it does
// to the files, and the disk is rebuilt for a cut before each step of the log in every variant of
// PowerCutLog.h. Under its name there is then the old file or the new one, whole, never an empty,
// torn or temporary one, and the new one from the moment the writer said it was written.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "DatabaseInstaller.h"
#include "GatewayModel.h"
#include "GatewaySimulator.h"
#include "PowerCutLog.h"
#include "ProgramFolderSetup.h"
#include "StateFile.h"
#include "db/Connection.h"
#include "db/Database.h"
#include "db/DatabaseFile.h"
#include "db/Transaction.h"
#include "os/DataProtection.h"
#include "os/WholeFile.h"

namespace {

// The folder a writer works in, inside its run; empty elsewhere.
QString Folder() {
    return qEnvironmentVariable("POWERCUT_ROOT");
}

void Mark(const std::string& text) {
    using MarkFunction = void (*)(const char*);
    static const auto mark = reinterpret_cast<MarkFunction>(::dlsym(RTLD_DEFAULT, "powercut_mark"));
    ASSERT_NE(mark, nullptr) << "not run under the power-cut library";
    mark(text.c_str());
}

QByteArray Pattern(qsizetype size, char first) {
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>(first + i % 23);
    return bytes;
}

QByteArray Content(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void Put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

bool Marked(const std::vector<std::string>& marks, const std::string& mark) {
    return std::find(marks.begin(), marks.end(), mark) != marks.end();
}

// What a check finds wrong with one rebuilt disk (nothing: empty).
using Check = std::function<std::string(const QString& image, const std::vector<std::string>& marks)>;

// A folder prepared by prepare, a writer (the disabled test of that name) run in it under the
// power-cut library, and every disk a cut may leave looked at by check. fail: POWERCUT_FAIL.
class PowerCuts {
public:
    PowerCuts(const std::function<void(const QString& folder)>& prepare, const QString& writer,
              const QString& fail = QString()) {
        folder_ = QFileInfo(dir_.filePath(QStringLiteral("disk"))).absoluteFilePath();
        QDir().mkpath(folder_);
        folder_ = QFileInfo(folder_).canonicalFilePath();
        prepare(folder_);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(POWERCUT_SHIM));
        env.insert(QStringLiteral("POWERCUT_ROOT"), folder_);
        env.insert(QStringLiteral("POWERCUT_LOG"), dir_.filePath(QStringLiteral("log")));
        if (!fail.isEmpty()) env.insert(QStringLiteral("POWERCUT_FAIL"), fail);
        // The library comes before the sanitizers' runtime in a sanitizer build.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                  {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + writer});
        EXPECT_TRUE(run.waitForFinished(120000));
        output_ = run.readAll();
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << output_.toStdString();
        EXPECT_EQ(run.exitCode(), 0) << output_.toStdString();
        EXPECT_TRUE(output_.contains("[  PASSED  ] 1 test")) << output_.toStdString();
        log_ = powercut::ReadLog(dir_.filePath(QStringLiteral("log")));
    }

    const powercut::Log& Log() const { return log_; }

    // Looks at every disk; returns how many were looked at. Failures name the cut and variant.
    int CheckEvery(const Check& check) {
        int disks = 0, failures = 0;
        for (std::size_t cut = 0; cut <= log_.ops.size(); ++cut) {
            // A cut just before a mark leaves what the cut just after it leaves, which knows more.
            if (cut < log_.ops.size() && log_.ops[cut].kind == "mark") continue;
            const std::vector<std::string> marks = powercut::MarksBefore(log_, cut);
            for (int variant = 0; variant < powercut::kVariants; ++variant) {
                const QString image = dir_.filePath(QStringLiteral("image-%1-%2").arg(cut).arg(variant));
                powercut::Rebuild(log_, cut, variant).Materialize(image);
                ++disks;
                const std::string problem = check(image, marks);
                if (!problem.empty() && ++failures <= 5) {
                    ADD_FAILURE() << "a cut before step " << cut << " of " << log_.ops.size() << " ("
                                  << (cut < log_.ops.size() ? log_.ops[cut].kind + " " + log_.ops[cut].a : "the end")
                                  << "), variant " << variant << ": " << problem;
                }
                QDir(image).removeRecursively();
            }
        }
        EXPECT_EQ(failures, 0) << "of " << disks << " disks";
        return disks;
    }

private:
    QTemporaryDir dir_;
    QString folder_;
    QByteArray output_;
    powercut::Log log_;
};

// --- The whole-file writer ------------------------------------------------------------------

const QByteArray kOld = Pattern(70 * 1024, 'a');
const QByteArray kNew = Pattern(200 * 1024, 'A');

TEST(PowerCut, DISABLED_WholeFileWriter) {
    const QString folder = Folder();
    ASSERT_TRUE(os::WriteFileWhole(folder + "/report.txt", kNew).Ok());
    Mark("replaced");
    ASSERT_TRUE(os::WriteFileWhole(folder + "/new.txt", kNew, os::WholeFileWriter::Existing::Keep).Ok());
    Mark("made");
}

// The writer's files, with unnamed temporary files and (a file system without them) named ones.
TEST(PowerCut, TheWholeFileWritersFileIsTheOldOrTheNewOneWhole) {
    for (const QString& fail : {QString(), QStringLiteral("tmpfile")}) {
        SCOPED_TRACE(fail.toStdString());
        PowerCuts cuts([](const QString& folder) { Put(folder + "/report.txt", kOld); },
                       QStringLiteral("PowerCut.DISABLED_WholeFileWriter"), fail);
        ASSERT_GT(cuts.Log().ops.size(), 5u);
        cuts.CheckEvery([](const QString& image, const std::vector<std::string>& marks) -> std::string {
            const QByteArray report = Content(image + "/report.txt"), made = Content(image + "/new.txt");
            if (report != kOld && report != kNew) return "report.txt holds " + std::to_string(report.size()) + " bytes";
            if (Marked(marks, "replaced") && report != kNew) return "report.txt is the old one after it was replaced";
            if (made != kNew && made != "<missing>") return "new.txt holds " + std::to_string(made.size()) + " bytes";
            if (Marked(marks, "made") && made != kNew) return "new.txt is missing after it was made";
            return {};
        });
    }
}

// --- The protection key ---------------------------------------------------------------------

TEST(PowerCut, DISABLED_ProtectionKey) {
    const QString folder = Folder();
    os::KeyFileDataProtection protection(folder + "/config/SMSVantor");
    const QString sealed = protection.Protect(QStringLiteral("the password"));
    // The protected value goes where the program keeps it (its database), durably.
    ASSERT_TRUE(os::WriteFileWhole(folder + "/settings", sealed.toUtf8()).Ok());
    Mark("stored");
}

// The key's folder is made too (a first protection on the account): a value stored protected is
// never on the disk without the key that opens it.
TEST(PowerCut, AValueStoredProtectedNeverOutlivesItsKey) {
    PowerCuts cuts([](const QString&) {}, QStringLiteral("PowerCut.DISABLED_ProtectionKey"));
    cuts.CheckEvery([](const QString& image, const std::vector<std::string>& marks) -> std::string {
        const QByteArray stored = Content(image + "/settings");
        if (stored == "<missing>") return Marked(marks, "stored") ? "the stored value is gone" : std::string();
        os::KeyFileDataProtection protection(image + "/config/SMSVantor");
        const std::optional<QString> opened = protection.Unprotect(QString::fromUtf8(stored));
        if (opened != QStringLiteral("the password"))
            return "the stored value cannot be opened: the key file is " +
                   std::string(QFile::exists(protection.KeyFilePath()) ? "there" : "gone");
        return {};
    });
}

// --- The saved copy of a database -----------------------------------------------------------

constexpr int kRows = 3000;  // many pages

TEST(PowerCut, DISABLED_SavedCopy) {
    const QString path = Folder() + "/data.db";
    std::shared_ptr<db::DatabaseFile> file = db::DatabaseFile::Of(path);
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    QString problem;
    // Through SQLite's backup on the handle (what it reads: the file through its log).
    const QString copy = file->SaveCopy(handle, &problem);
    ASSERT_FALSE(copy.isEmpty()) << problem.toStdString();
    Mark("copy " + QFileInfo(copy).fileName().toStdString());
    sqlite3_close(handle);
}

// The number of rows of a table of a database file; -1 when it does not open whole.
int RowsOf(const QString& path, const char* table = "t") {
    sqlite3* handle = nullptr;
    int rows = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(handle, "pragma integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW &&
            std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok") {
            sqlite3_finalize(st);
            st = nullptr;
            if (sqlite3_prepare_v2(handle, (std::string("select count(*) from ") + table).c_str(), -1, &st, nullptr) ==
                    SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                rows = sqlite3_column_int(st, 0);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(handle);
    return rows;
}

// The copy that the notice of a database deleted or moved away names is the database to go on
// with: from that moment it is there whole, and before it no copy of a part is.
TEST(PowerCut, ASavedCopyIsThereWholeOnceItIsNamed) {
    PowerCuts cuts(
        [](const QString& folder) {
            sqlite3* handle = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(folder + "/data.db").constData(), &handle), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(handle,
                                   "create table t (x text); with recursive n(i) as (select 1 union all select i + 1 "
                                   "from n where i < 3000) insert into t select printf('row %05d of many', i) from n",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(handle);
        },
        QStringLiteral("PowerCut.DISABLED_SavedCopy"));
    std::vector<std::string> named;
    for (const std::string& mark : powercut::MarksBefore(cuts.Log(), cuts.Log().ops.size()))
        named.push_back(mark.substr(5));
    ASSERT_EQ(named.size(), 1u);
    cuts.CheckEvery([&](const QString& image, const std::vector<std::string>& marks) -> std::string {
        for (const QString& name : QDir(image).entryList({QStringLiteral("data.saved-*.db")}, QDir::Files)) {
            if (const int rows = RowsOf(image + '/' + name); rows != kRows)
                return name.toStdString() + " holds " +
                       (rows < 0 ? "no whole database" : std::to_string(rows) + " rows");
        }
        for (const std::string& mark : marks) {
            if (mark.rfind("copy ", 0) == 0 && !QFile::exists(image + '/' + QString::fromStdString(mark.substr(5))))
                return mark.substr(5) + ", named, is gone";
        }
        // The next start opens the database: nothing of a copy cut on the way is left.
        try {
            db::Connection::Acquire(image + "/data.db", false);
        } catch (const std::exception& e) {
            return std::string("the next start cannot open the database: ") + e.what();
        }
        const QStringList left = QDir(image).entryList({QStringLiteral("*.saving-*")}, QDir::Files);
        if (!left.isEmpty()) return left.join(' ').toStdString() + " left after the next start";
        return {};
    });
}

// --- A database renamed while its log holds rows --------------------------------------------

// The program's database renamed (by the user) in the middle of a transaction: its commit takes the
// log along to the new name, and the commit, made durable, is in the renamed file after a cut.
TEST(PowerCut, DISABLED_RenameAnsweredByTheLogsMove) {
    int argc = 1;
    char name[] = "writer";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const QString path = Folder() + "/SMSVantor.db", renamed = Folder() + "/Renamed.db";
    db::Database database = db::Database::Open(path);
    const auto batch = [&](char letter) {
        for (int i = 0; i < 40; ++i)
            database.Execute(QStringLiteral("insert into Templates (Message) values (?)"),
                             {QString::fromLatin1(Pattern(300, letter))});
    };
    {
        db::Transaction tx(database, db::Durability::Full);
        batch('a');
        tx.Commit();
    }
    // In the file and synced there (the pin's round has ended): the rename finds them in the file.
    for (int waits = 0; (!database.SharedConnection()->FileWhole() || database.SharedConnection()->PinBusy()) &&
                        waits < 60000;
         ++waits)
        QThread::msleep(1);
    ASSERT_TRUE(database.SharedConnection()->FileWhole());
    Mark("stored 40");
    db::Transaction tx(database, db::Durability::Full);
    batch('b');
    ASSERT_EQ(::rename(QFile::encodeName(path).constData(), QFile::encodeName(renamed).constData()), 0);
    tx.Commit();
    Mark("stored 80");
    database.Close();
}

// Every cut: the database (at the new name once it is there) opens whole with every row of each
// commit that had ended.
TEST(PowerCut, ARenamedDatabaseOpensWithEveryRowItsLogTookAlong) {
    PowerCuts cuts([](const QString& folder) { install::CreateDatabaseFile(folder + "/SMSVantor.db"); },
                   QStringLiteral("PowerCut.DISABLED_RenameAnsweredByTheLogsMove"));
    cuts.CheckEvery([](const QString& image, const std::vector<std::string>& marks) -> std::string {
        int stored = 0;
        for (const std::string& mark : marks) stored = std::stoi(mark.substr(7));
        const QString renamed = image + "/Renamed.db";
        const QString path = QFile::exists(renamed) ? renamed : image + "/SMSVantor.db";
        const int rows = RowsOf(path, "Templates");
        if (rows < 0) return QFileInfo(path).fileName().toStdString() + " does not open whole";
        if (rows < stored)
            return QFileInfo(path).fileName().toStdString() + " holds " + std::to_string(rows) + " rows, " +
                   std::to_string(stored) + " were stored";
        return {};
    });
}

// --- The program's commits into its database -----------------------------------------------

constexpr int kBatchRows = 40;
constexpr int kBatches = 4;

// Batches of a Send (durable in the background, waited for) and other commits in turn, with an
// event loop as the program has (the commits go into the file right after each, unsynced, and the
// file is synced later), each followed until the file alone holds it; then the database is closed
// (the file synced and the log emptied).
TEST(PowerCut, DISABLED_ProgramCommits) {
    int argc = 1;
    char name[] = "writer";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    db::Database database = db::Database::Open(Folder() + "/SMSVantor.db");
    int rows = 0;
    for (int batch = 1; batch <= kBatches; ++batch) {
        const bool durable = batch % 2 == 1;
        db::Transaction tx(database, durable ? db::Durability::FullInBackground : db::Durability::Normal);
        for (int i = 0; i < kBatchRows; ++i)
            database.Execute(QStringLiteral("insert into Templates (Message) values (?)"),
                             {QString::fromLatin1(Pattern(300, static_cast<char>('a' + batch)))});
        tx.CommitInBackground().Wait();
        rows += kBatchRows;
        if (durable) Mark("durable " + std::to_string(rows));
        for (int waits = 0; !database.SharedConnection()->FileWhole() && waits < 60000; ++waits) QThread::msleep(1);
        ASSERT_TRUE(database.SharedConnection()->FileWhole());
    }
    database.Close();
}

// The database and its log after a cut anywhere in those commits, the pin's unsynced writes into
// the file among them: whole, every batch in it whole or not at all, every durable batch in it.
TEST(PowerCut, TheProgramsDatabaseOpensWholeWithEveryDurableCommit) {
    PowerCuts cuts([](const QString& folder) { install::CreateDatabaseFile(folder + "/SMSVantor.db"); },
                   QStringLiteral("PowerCut.DISABLED_ProgramCommits"));
    cuts.CheckEvery([](const QString& image, const std::vector<std::string>& marks) -> std::string {
        int durable = 0;
        for (const std::string& mark : marks) durable = std::stoi(mark.substr(8));
        const int rows = RowsOf(image + "/SMSVantor.db", "Templates");
        if (rows < 0) return "the database does not open whole";
        if (rows % kBatchRows != 0) return std::to_string(rows) + " rows: a batch in part";
        if (rows < durable) return std::to_string(rows) + " rows, " + std::to_string(durable) + " were durable";
        return {};
    });
}

// --- The first start's program folder -----------------------------------------------------

TEST(PowerCut, DISABLED_FirstStart) {
    ::setenv("SMSVANTOR_HOME", qPrintable(Folder() + "/home/SMSVantor"), 1);
    QString error;
    ASSERT_TRUE(client::PrepareProgramFolder(QString(), Folder() + "/../shipped", error)) << error.toStdString();
    Mark("prepared");
}

// The first start makes the program folder, its hosts files and its database: once it has, they
// are there after a cut, and before it what is there is whole.
TEST(PowerCut, TheFirstStartsFolderAndDatabaseAreThereOnceMade) {
    const QByteArray hosts = "127.0.0.1:20000\r\n";
    // The networks a database of the installation holds (those of the installed provider file).
    int networks = 0;
    if (QFile::exists(QString::fromLatin1(install::kDefaultProvidersFile))) {
        QTemporaryDir temp;
        networks = install::CreateInstallationDatabase(temp.filePath("n.db"),
                                                       QString::fromLatin1(install::kDefaultProvidersFile));
    }
    PowerCuts cuts(
        [&](const QString& folder) {
            QDir().mkpath(folder + "/home");
            QDir().mkpath(folder + "/../shipped");
            Put(folder + "/../shipped/smshosts01.txt", hosts);
        },
        QStringLiteral("PowerCut.DISABLED_FirstStart"));
    cuts.CheckEvery([&](const QString& image, const std::vector<std::string>& marks) -> std::string {
        const QString program = image + "/home/SMSVantor";
        const bool prepared = Marked(marks, "prepared");
        const QByteArray copied = Content(program + "/smshosts01.txt");
        if (copied != hosts && (prepared || copied != "<missing>"))
            return "smshosts01.txt holds " + copied.left(40).toStdString();
        if (!QFile::exists(program + "/SMSVantor.db")) return prepared ? "the database is gone" : std::string();
        sqlite3* handle = nullptr;
        std::string check;
        if (sqlite3_open_v2(QFile::encodeName(program + "/SMSVantor.db").constData(), &handle, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(handle,
                                   "select (select count(*) from sqlite_master where type = 'table' and name in "
                                   "('Settings', 'Phonebook', 'Templates', 'Networks', 'Jobs', 'SendJournal', "
                                   "'Internal1')) || ' ' || (select count(*) from Networks)",
                                   -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                check = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            sqlite3_finalize(st);
        }
        sqlite3_close(handle);
        if (check != "7 " + std::to_string(networks)) return "the database holds " + check;
        return {};
    });
}

// --- The simulator's state ------------------------------------------------------------------

TEST(PowerCut, DISABLED_SimulatorHostsFile) {
    gatewaysim::GatewaySimulator::WriteHostsFile(Folder() + "/smshosts01.txt", {20001, 20002});
    Mark("written");
}

// The hosts file a simulator writes for the clients: the earlier hosts or the new ones, whole.
TEST(PowerCut, TheSimulatorsHostsFileIsTheOldOrTheNewOneWhole) {
    const QByteArray old = "127.0.0.1:20000\r\n", now = "127.0.0.1:20001\r\n127.0.0.1:20002\r\n";
    PowerCuts cuts([&](const QString& folder) { Put(folder + "/smshosts01.txt", old); },
                   QStringLiteral("PowerCut.DISABLED_SimulatorHostsFile"));
    cuts.CheckEvery([&](const QString& image, const std::vector<std::string>& marks) -> std::string {
        const QByteArray hosts = Content(image + "/smshosts01.txt");
        if (hosts != old && hosts != now) return "smshosts01.txt holds " + hosts.left(40).toStdString();
        if (Marked(marks, "written") && hosts != now) return "smshosts01.txt is the old one after it was written";
        return {};
    });
}

TEST(PowerCut, DISABLED_SimulatorState) {
    const QString path = Folder() + "/state.json";
    gatewaysim::GatewayModel model;
    model.KeepStateIn(path);
    gatewaysim::Account demo;
    demo.userKey = "demo";
    demo.password = "demo";
    model.AddAccount(demo);
    ASSERT_TRUE(model.FlushState());
    Mark("balance 0");
    const auto changesBytes = [&] { return QFileInfo(gatewaysim::ChangesFileOf(path)).size(); };
    for (int balance = 1; balance <= 12; ++balance) {
        // Each change written on its own (the model's writer appends it), most of them not synced
        // before the next.
        const qint64 before = changesBytes();
        model.SetBalance("demo", balance);
        for (int i = 0; i < 10000 && changesBytes() == before; ++i) QThread::msleep(1);
        if (balance == 6) {
            // The whole state written and the change file started again.
            ASSERT_TRUE(model.CompactState());
            Mark("balance 6");
        } else if (balance % 4 == 0) {
            ASSERT_TRUE(model.FlushState());
            Mark("balance " + std::to_string(balance));
        }
    }
}

// The state file and its change file after a cut: they read (a hole or a cut line where the
// changes had not been synced ends them), hold every change made durable before the cut, and a
// simulator started on them goes on with them.
TEST(PowerCut, TheSimulatorStartsOnWhatACutLeftWithEveryChangeItMadeDurable) {
    PowerCuts cuts([](const QString&) {}, QStringLiteral("PowerCut.DISABLED_SimulatorState"));
    cuts.CheckEvery([](const QString& image, const std::vector<std::string>& marks) -> std::string {
        int promised = -1;
        for (const std::string& mark : marks) promised = std::stoi(mark.substr(8));
        const QString path = image + "/state.json";
        if (promised < 0) return {};  // nothing was promised yet
        try {
            const gatewaysim::StoredState stored = gatewaysim::ReadState(path);
            const auto demo = std::find_if(stored.state.accounts.begin(), stored.state.accounts.end(),
                                           [](const gatewaysim::Account& a) { return a.userKey == "demo"; });
            if (demo == stored.state.accounts.end()) return "the account is gone";
            if (demo->balance < promised)
                return "balance " + std::to_string(demo->balance) + ", " + std::to_string(promised) + " was durable";
            // The next start goes on from there.
            {
                gatewaysim::GatewayModel next;
                next.KeepStateIn(path);
                next.SetBalance("demo", 99);
                if (!next.FlushState()) return "the next start cannot write";
            }
            const gatewaysim::ModelState after = gatewaysim::ReadStateFile(path);
            if (after.accounts.empty() || after.accounts.front().balance != 99)
                return "the next start's change is lost";
        } catch (const std::exception& e) {
            return std::string("it does not read: ") + e.what();
        }
        return {};
    });
}

}  // namespace

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "DbFixtures.h"
#include "FilePermissions.h"
#include "SyncWatch.h"
#include "db/Connection.h"
#include "db/Database.h"
#include "db/DatabaseFile.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "db/SyncWorker.h"
#include "db/Transaction.h"

namespace {

int ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const db::DbError& e) {
        EXPECT_FALSE(e.Description().isEmpty());
        return e.Number();
    }
    return 0;
}

void RawExec(const QString& path, const char* sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
}

QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(DatabaseOpen, BadFilesFailClearlyAndCreateNothing) {
    QTemporaryDir dir;
    const QString missing = dir.path() + "/missing.db";
    EXPECT_EQ(ErrorOf([&] { db::Database::Open(missing); }), db::err::FileNotFound);
    EXPECT_FALSE(QFile::exists(missing));

    const QString text = dir.path() + "/notes.db";
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("These are not the pages of a database.\n").repeated(200));
    }
    const QByteArray before = Contents(text);
    EXPECT_EQ(ErrorOf([&] { db::Database::Open(text); }), db::err::NotADatabase);
    EXPECT_EQ(Contents(text), before);

    const QString empty = dir.path() + "/empty.db";
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_EQ(ErrorOf([&] { db::Database::Open(empty); }), db::err::NotADatabase);
    EXPECT_EQ(QFileInfo(empty).size(), 0);

    EXPECT_EQ(ErrorOf([&] { db::Database::Open(dir.path()); }), db::err::CannotOpenFile);

    // A database without one of the seven tables: the error names the table, the file stays as it was.
    const QString partial = dir.path() + "/partial.db";
    dbtest::CreateSchemaDatabase(partial);
    RawExec(partial, "drop table Internal1");
    const QByteArray partialBefore = Contents(partial);
    try {
        db::Database::Open(partial);
        FAIL() << "opened a database without Internal1";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.Number(), db::err::TableNotFound);
        EXPECT_TRUE(e.Description().contains("Internal1"));
    }
    EXPECT_EQ(Contents(partial), partialBefore);
    EXPECT_FALSE(QFile::exists(partial + "-wal"));
    // Files of the earlier layout open only when the tables are not required.
    const QString old = dbtest::CreateEarlierLayoutDatabase(dir.path() + "/old.db");
    EXPECT_EQ(ErrorOf([&] { db::Database::Open(old); }), db::err::TableNotFound);
    db::Database oldDb = db::Database::Open(old, db::Database::TableCheck::None);
    EXPECT_EQ(oldDb.Scalar("select count(*) from Phonebook").toInt(), 0);
}

// A file the user opens as the program's own may come from anywhere: whatever its schema or header
// asks, the program's writes run none of its triggers, its schema calls none of the program's
// functions, and the page cache keeps the program's size (also once another program has changed
// the schema and it is read again).
TEST(DatabaseOpen, AFileOfAnyOriginRunsNoTriggerCallsNoFunctionOfTheProgramsAndKeepsItsPageCache) {
    const struct {
        const char* name;
        const char* sql;  // made by another program
        std::function<void(const QString& path)> check;
    } cases[] = {
        {"a trigger that deletes the rows the program stores",
         "CREATE TRIGGER Gone AFTER INSERT ON Templates BEGIN DELETE FROM Templates; END",
         [](const QString& path) {
             db::Database cur = db::Database::Open(path);
             db::Transaction tx(cur);
             for (int i = 0; i < 3; ++i) cur.Execute("insert into Templates (Message) values (?)", {"kept"});
             tx.Commit();
             EXPECT_EQ(cur.Scalar("select count(*) from Templates").toInt(), 3);
         }},
        {"a header that asks for a page cache of every page", "PRAGMA default_cache_size = 100000000",
         [](const QString& path) {
             db::Database cur = db::Database::Open(path);
             EXPECT_EQ(cur.Scalar("pragma cache_size").toInt(), -2000);
             RawExec(path, "CREATE TABLE Later (a)");
             EXPECT_EQ(cur.Scalar("select count(*) from Later").toInt(), 0);
             EXPECT_EQ(cur.Scalar("pragma cache_size").toInt(), -2000);
         }},
        {"a column that the program's own like() computes",
         "ALTER TABLE Templates ADD COLUMN Marked AS (Message LIKE 'x%'); INSERT INTO Templates (Message) VALUES "
         "('xy')",
         [](const QString& path) {
             try {
                 db::Database::Open(path).Scalar("select Marked from Templates");
                 ADD_FAILURE() << "the schema called like()";
             } catch (const db::DbError& e) {
                 EXPECT_TRUE(e.Description().contains("unsafe use of LIKE()")) << e.Description().toStdString();
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dbtest::TempDatabase tmp;
        RawExec(tmp.Path(), c.sql);
        c.check(tmp.Path());
    }
}

TEST(DatabaseOpen, ReadOnlyFileIsRefused) {
    if (!testperm::FilePermissionsApply()) GTEST_SKIP() << "file permissions do not hold for this process";
    dbtest::TempDatabase tmp;
    QFile::setPermissions(tmp.Path(), QFile::ReadOwner);
    EXPECT_EQ(ErrorOf([&] { db::Database::Open(tmp.Path()); }), db::err::CannotOpenFile);
    QFile::setPermissions(tmp.Path(), QFile::ReadOwner | QFile::WriteOwner);
}

TEST(DatabaseOpen, OneSharedConnectionPerFileInWalMode) {
    dbtest::TempDatabase tmp;
    db::Database a = db::Database::Open(tmp.Path());
    // The same file by another spelling of its path.
    db::Database b = db::Database::Open(tmp.Folder() + "/./../" + QDir(tmp.Folder()).dirName() + "/SMSVantor.db");
    EXPECT_EQ(a.Handle(), b.Handle());
    EXPECT_EQ(a.Scalar("pragma journal_mode").toString(), "wal");
    a.BeginTrans();
    a.Execute("insert into Templates (Message) values (?)", {"hello"});
    EXPECT_EQ(b.Scalar("select count(*) from Templates").toInt(), 1);  // one connection, one transaction
    EXPECT_EQ(b.TransactionDepth(), 1);
    a.CommitTrans();

    dbtest::TempDatabase other;
    EXPECT_NE(db::Database::Open(other.Path()).Handle(), a.Handle());

    // The connection lives while any handle or recordset uses it.
    db::Recordset rs(a, "select * from Templates");
    a.Close();
    b.Close();
    EXPECT_EQ(ErrorOf([&] { a.Execute("select 1"); }), db::err::ObjectClosed);
    EXPECT_EQ(rs.Value("Message").toString(), "hello");
}

TEST(DatabaseOpen, SqlErrorsAndParameters) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    EXPECT_EQ(ErrorOf([&] { cur.Execute("selec * from Jobs"); }), db::err::SyntaxError);
    EXPECT_EQ(ErrorOf([&] { cur.Execute("select * from Jobs where lID = ?"); }), db::err::TooFewParameters);
    EXPECT_EQ(ErrorOf([&] { cur.Execute("select 1; drop table Jobs"); }), db::err::SyntaxError);
    EXPECT_EQ(cur.Scalar("select count(*) from sqlite_master where name = 'Jobs'").toInt(), 1);
    // A value is a value, whatever it holds.
    cur.Execute("insert into Phonebook (sName) values (?)", {"x' or '1'='1"});
    EXPECT_EQ(cur.Scalar("select count(*) from Phonebook where sName = ?", {"x' or '1'='1"}).toInt(), 1);
    EXPECT_EQ(cur.Scalar("select count(*) from Phonebook where sName = ?", {"y' or '1'='1"}).toInt(), 0);
}

TEST(DatabaseOpen, ErrorDescriptionsKeepTheStatementApart) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    // An error the engine finds while it runs the statement (the layer's handles run no triggers).
    cur.Execute("create table Checked (Message text check (length(Message) < 3))");
    const struct {
        const char* sql;
        QVariantList params;
        const char* description;  // what the engine says
    } cases[] = {
        {"selec * from Jobs", {}, "syntax error"},
        {"select * from NoSuchTable", {}, "no such table: NoSuchTable"},
        {"select * from Jobs where lID = ?", {}, "Expected 1, given 0"},
        {"select 1; drop table Jobs", {}, "after end of SQL statement"},
        {"insert into Checked (Message) values (?)", {"SECRETVALUE"}, "CHECK constraint failed"},
    };
    for (const auto& c : cases) {
        try {
            cur.Execute(QString::fromLatin1(c.sql), c.params);
            ADD_FAILURE() << c.sql;
        } catch (const db::DbError& e) {
            EXPECT_TRUE(e.Description().contains(QLatin1String(c.description))) << e.Description().toStdString();
            EXPECT_FALSE(e.Description().contains(QLatin1String(c.sql))) << e.Description().toStdString();
            EXPECT_FALSE(e.Description().contains(QLatin1String("SECRETVALUE")));
            EXPECT_EQ(e.Statement(), QString::fromLatin1(c.sql));
        }
    }
}

TEST(Transactions, CommitRollbackNestingAndScopeGuard) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    auto count = [&] { return cur.Scalar("select count(*) from Templates").toInt(); };
    {
        db::Transaction tx(cur);
        cur.Execute("insert into Templates (Message) values ('a')");
        tx.Commit();
    }
    EXPECT_EQ(count(), 1);
    {
        db::Transaction tx(cur);
        cur.Execute("insert into Templates (Message) values ('b')");
    }  // left without Commit
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(cur.TransactionDepth(), 0);
    try {
        db::Transaction tx(cur);
        cur.Execute("insert into Templates (Message) values ('c')");
        throw std::runtime_error("batch failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(count(), 1);
    {
        db::Transaction outer(cur);
        cur.Execute("insert into Templates (Message) values ('d')");
        {
            db::Transaction inner(cur);
            cur.Execute("insert into Templates (Message) values ('e')");
            inner.Rollback();
        }
        {
            db::Transaction inner(cur);
            cur.Execute("insert into Templates (Message) values ('f')");
            inner.Commit();
        }
        outer.Commit();
    }
    EXPECT_EQ(
        cur.Scalar("select group_concat(Message, '') from (select Message from Templates order by ID)").toString(),
        "adf");
    db::Transaction done(cur);
    done.Commit();
    EXPECT_EQ(ErrorOf([&] { done.Commit(); }), db::err::EngineError);
    EXPECT_EQ(ErrorOf([&] { cur.CommitTrans(); }), db::err::EngineError);
}

TEST(Transactions, ADurableTransactionCommitsWithFullSyncAndLeavesNormalBehind) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    auto level = [&] { return cur.Scalar("PRAGMA synchronous").toInt(); };
    ASSERT_EQ(level(), 1);  // NORMAL
    auto count = [&] { return cur.Scalar("select count(*) from Templates").toInt(); };
    {
        db::Transaction tx(cur, db::Durability::Full);
        cur.Execute("insert into Templates (Message) values ('a')");
        EXPECT_EQ(level(), 2);  // FULL for this transaction's commit
        tx.Commit();
    }
    EXPECT_EQ(level(), 1);
    EXPECT_EQ(count(), 1);
    // Rolled back, left by an exception, or nested in an ordinary transaction: NORMAL afterwards.
    {
        db::Transaction tx(cur, db::Durability::Full);
        tx.Rollback();
    }
    EXPECT_EQ(level(), 1);
    try {
        db::Transaction tx(cur, db::Durability::Full);
        throw std::runtime_error("batch failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(level(), 1);
    {
        db::Transaction outer(cur);
        db::Transaction inner(cur, db::Durability::Full);
        EXPECT_EQ(level(), 1);
        inner.Commit();
        outer.Commit();
    }
    EXPECT_EQ(level(), 1);
    EXPECT_EQ(count(), 1);
}

namespace {

// The templates in a copy of the file's bytes alone, without its log.
int BareCopyCount(const QString& path) {
    QTemporaryDir dir;
    const QString copy = dir.path() + "/copy.db";
    if (!QFile::copy(path, copy)) return -1;
    return db::Database::OpenReadOnly(copy).Scalar("select count(*) from Templates").toInt();
}

}  // namespace

TEST(Transactions, ABackgroundDurableCommitHasItsLogSyncedOnAnotherThreadBeforeWaitReturns) {
    dbtest::SyncWatch& watch = dbtest::SyncWatch::Install();
    watch.Reset();
    const std::thread::id self = std::this_thread::get_id();
    // The syncs that make commits durable (a checkpoint syncs the log too, before the file).
    const auto backgroundSyncs = [&] {
        int n = 0;
        for (const auto& sync : watch.Syncs()) n += sync.log && !sync.checkpoint && sync.thread != self ? 1 : 0;
        return n;
    };
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    auto level = [&] { return cur.Scalar("PRAGMA synchronous").toInt(); };
    auto count = [&] { return cur.Scalar("select count(*) from Templates").toInt(); };

    // The sync holds until the test lets it go: Wait() waits for it, the rows are committed. While
    // it holds, the sync worker has the connection (its mutex): the rows are read through another
    // one, and nothing here touches cur before the release. Should the release never come, the
    // sync goes on after a while, so that a failing test ends instead of hanging.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const dbtest::SyncWatch::ResetOnExit resetWatch(watch);  // before the actions' locals go
    watch.SetAction([&](bool log, int) {
        if (log && std::this_thread::get_id() != self && !dbtest::SyncWatch::InCheckpoint())
            released.wait_for(std::chrono::seconds(30));
        return SQLITE_OK;
    });
    {
        db::Transaction tx(cur, db::Durability::FullInBackground);
        cur.Execute("insert into Templates (Message) values ('a')");
        EXPECT_EQ(level(), 1);  // the commit itself does not wait for the disk
        db::DurableCommit durable = tx.CommitInBackground();
        EXPECT_EQ(db::Database::OpenReadOnly(tmp.Path()).Scalar("select count(*) from Templates").toInt(), 1);
        EXPECT_FALSE(durable.Finished(std::chrono::milliseconds(50)));
        // Until then the row is in the log alone.
        EXPECT_EQ(BareCopyCount(tmp.Path()), 0);
        release.set_value();
        durable.Wait();
        EXPECT_TRUE(durable.Finished());
        EXPECT_EQ(backgroundSyncs(), 1);
    }
    // Once the durable commit has ended, the row is in the file itself (a checkpoint follows the
    // sync, on the same thread, with the syncs of the file): a bare copy of the file holds it.
    EXPECT_EQ(BareCopyCount(tmp.Path()), 1);
    bool checkpointSyncedTheFile = false;
    for (const auto& sync : watch.Syncs())
        checkpointSyncedTheFile = checkpointSyncedTheFile || (!sync.log && sync.checkpoint && sync.thread != self);
    EXPECT_TRUE(checkpointSyncedTheFile);
    EXPECT_EQ(level(), 1);

    // A sync that fails: Wait() says so, every time; the rows stay committed.
    watch.SetAction(
        [&](bool log, int) { return log && std::this_thread::get_id() != self ? SQLITE_IOERR_FSYNC : SQLITE_OK; });
    {
        db::Transaction tx(cur, db::Durability::FullInBackground);
        cur.Execute("insert into Templates (Message) values ('b')");
        db::DurableCommit durable = tx.CommitInBackground();
        EXPECT_EQ(ErrorOf([&] { durable.Wait(); }), db::err::EngineError);
        EXPECT_EQ(ErrorOf([&] { durable.Wait(); }), db::err::EngineError);
    }
    EXPECT_EQ(count(), 2);
    {
        db::Transaction tx(cur, db::Durability::FullInBackground);
        cur.Execute("insert into Templates (Message) values ('c')");
        EXPECT_EQ(ErrorOf([&] { tx.Commit(); }), db::err::EngineError);
        EXPECT_FALSE(tx.Active());
    }

    // Commit() waits for the sync; nested in an ordinary transaction nothing is synced.
    watch.SetAction(nullptr);
    const int before = backgroundSyncs();
    {
        db::Transaction tx(cur, db::Durability::FullInBackground);
        cur.Execute("insert into Templates (Message) values ('d')");
        tx.Commit();
        EXPECT_EQ(backgroundSyncs(), before + 1);
    }
    {
        db::Transaction outer(cur);
        db::Transaction inner(cur, db::Durability::FullInBackground);
        cur.Execute("insert into Templates (Message) values ('e')");
        db::DurableCommit durable = inner.CommitInBackground();
        EXPECT_TRUE(durable.Finished());
        outer.Commit();
    }
    EXPECT_EQ(backgroundSyncs(), before + 1);
    EXPECT_EQ(count(), 5);
    watch.Reset();
}

TEST(Transactions, BackgroundSyncsShareOneThreadAndNoneWaitsBehindAnotherDatabasesSync) {
    dbtest::SyncWatch& watch = dbtest::SyncWatch::Install();
    watch.Reset();
    const std::thread::id self = std::this_thread::get_id();
    dbtest::TempDatabase first, second;
    db::Database a = first.Open();
    db::Database b = second.Open();
    const auto commit = [](db::Database& d) {
        db::Transaction tx(d, db::Durability::FullInBackground);
        d.Execute("insert into Templates (Message) values ('x')");
        return tx.CommitInBackground();
    };
    const auto logSyncThreads = [&] {
        std::vector<std::thread::id> threads;
        for (const auto& sync : watch.Syncs()) {
            if (sync.log && !sync.checkpoint && sync.thread != self) threads.push_back(sync.thread);
        }
        return threads;
    };

    // Commits one after the other are synced on one thread, not on a new one each (told by the
    // kernel's thread ids, which a new thread does not take over as it does a std::thread::id).
    std::mutex tidsMutex;
    std::vector<pid_t> tids;
    const dbtest::SyncWatch::ResetOnExit resetWatch(watch);  // before the actions' locals go
    watch.SetAction([&](bool log, int) {
        if (log && std::this_thread::get_id() != self && !dbtest::SyncWatch::InCheckpoint()) {
            std::lock_guard lock(tidsMutex);
            tids.push_back(gettid());
        }
        return SQLITE_OK;
    });
    for (int i = 0; i < 3; ++i) commit(a).Wait();
    const auto threads = logSyncThreads();
    ASSERT_EQ(threads.size(), 3u);
    ASSERT_EQ(tids.size(), 3u);
    EXPECT_EQ(tids[1], tids[0]);
    EXPECT_EQ(tids[2], tids[0]);

    // While the first database's sync hangs, the second's is made all the same. (Should the
    // release never come, the held sync goes on after a while, so that a failing test ends.)
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const std::thread::id worker = threads[0];
    const dbtest::SyncWatch::ResetOnExit resetHeldSync(watch);
    watch.SetAction([&](bool log, int) {
        if (log && std::this_thread::get_id() == worker && !dbtest::SyncWatch::InCheckpoint())
            released.wait_for(std::chrono::seconds(30));
        return SQLITE_OK;
    });
    db::DurableCommit hanging = commit(a);
    ASSERT_FALSE(hanging.Finished(std::chrono::milliseconds(50)));
    db::DurableCommit other = commit(b);
    EXPECT_TRUE(other.Finished(std::chrono::seconds(60)));
    EXPECT_FALSE(hanging.Finished());
    release.set_value();
    hanging.Wait();
    other.Wait();
    watch.Reset();
}

// A test's action refers to its locals: replacing it waits until a sync that runs it on another
// thread has returned, so that a test ending early never leaves it running on what is gone.
// With an event loop to come (the program's rules, Connection.h) each commit goes into the file off
// the committing thread; one that the next transaction overtakes goes in when that transaction
// ends, also without a commit, and without the event loop's idle checkpoint: between the
// program's transactions the file alone holds every committed row.
TEST(Transactions, ACommitOvertakenByTheNextTransactionGoesIntoTheFileWhenThatEndsWithoutACommit) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    dbtest::SyncWatch& watch = dbtest::SyncWatch::Install();
    watch.Reset();
    const std::thread::id self = std::this_thread::get_id();
    // The first sync of the log off this thread holds until the test lets it go (or a while).
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> held{false};
    const dbtest::SyncWatch::ResetOnExit resetWatch(watch);  // before the action's locals go
    watch.SetAction([&](bool log, int) {
        if (log && std::this_thread::get_id() != self && !held.exchange(true))
            released.wait_for(std::chrono::seconds(30));
        return SQLITE_OK;
    });
    const auto waitFor = [](const std::function<bool()>& done) {
        for (int waits = 0; !done() && waits < 10000; ++waits)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    };
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    const std::shared_ptr<db::Connection>& connection = cur.SharedConnection();
    cur.Execute("insert into Templates (Message) values ('a')");
    ASSERT_TRUE(waitFor([&] { return held.load(); }));
    cur.Execute("insert into Templates (Message) values ('b')");
    cur.BeginTrans();
    release.set_value();
    // The round of 'a' has ended; that of 'b' is left to the transaction's end.
    ASSERT_TRUE(waitFor([&] { return !connection->PinBusy(); }));
    ASSERT_FALSE(connection->FileWhole());
    cur.Execute("insert into Templates (Message) values ('c')");
    cur.Rollback();
    EXPECT_TRUE(waitFor([&] { return connection->FileWhole(); }));
    EXPECT_EQ(BareCopyCount(tmp.Path()), 2);
}

// The pin's rounds run on the worker thread, but the pin (and with it the file's object and its
// descriptor) goes with its connection, on the connection's thread: once the database has closed,
// nothing of the file is held any longer, whatever the worker does next. (Were the worker's task its
// last holder, the pin would go on the worker a moment later, at the program's end in the middle of
// its exit, which frees what the pin's end still uses.)
TEST(Transactions, ThePinGoesWithItsConnectionNotWithTheWorkersTask) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Shared with the hook, which may still return on the worker after the test has ended.
    const auto ended = std::make_shared<std::atomic<bool>>(false);
    struct Reset {
        std::promise<void>& release;
        ~Reset() {
            try {
                release.set_value();
            } catch (const std::future_error&) {
            }
            db::SyncWorker::SetTaskEndHook({});
        }
    } reset{release};
    // A task that has ended holds its thread (or a while) before what it holds goes.
    db::SyncWorker::SetTaskEndHook([ended, released] {
        *ended = true;
        released.wait_for(std::chrono::seconds(30));
    });
    dbtest::TempDatabase tmp;
    {
        db::Database cur = tmp.Open();
        cur.Execute("insert into Templates (Message) values ('a')");  // a round of the pin on the worker
        for (int waits = 0; !*ended && waits < 10000; ++waits) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(ended->load());
        cur.Close();
    }
    EXPECT_FALSE(db::DatabaseFile::IsOpenHere(tmp.Path()));
}

namespace {

// Holds the first rounds of the pin (at their sync of the log, off the committing thread) until the
// test lets each go (or a while): the test commits, renames or copies meanwhile.
class HeldRounds {
public:
    explicit HeldRounds(int count) : watch_(dbtest::SyncWatch::Install()), reset_(watch_) {
        for (int i = 0; i < count; ++i) {
            releases_.emplace_back();
            released_.push_back(releases_.back().get_future().share());
        }
        const std::thread::id self = std::this_thread::get_id();
        watch_.SetAction([this, self](bool log, int) {
            if (!log || std::this_thread::get_id() == self || dbtest::SyncWatch::InCheckpoint()) return SQLITE_OK;
            const int round = held_++;
            if (round < static_cast<int>(released_.size())) released_[round].wait_for(std::chrono::seconds(30));
            return SQLITE_OK;
        });
    }
    ~HeldRounds() {
        for (std::size_t i = 0; i < releases_.size(); ++i) Release(static_cast<int>(i));
        watch_.Reset();
    }
    // Waits until round n (from 0) holds; false when it does not come.
    bool Holding(int n) const {
        for (int waits = 0; held_ <= n && waits < 10000; ++waits) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return held_ > n;
    }
    void Release(int n) {
        try {
            releases_[n].set_value();
        } catch (const std::future_error&) {
        }
    }

private:
    dbtest::SyncWatch& watch_;
    dbtest::SyncWatch::ResetOnExit reset_;
    std::deque<std::promise<void>> releases_;
    std::vector<std::shared_future<void>> released_;
    std::atomic<int> held_{0};
};

bool WaitFor(const std::function<bool()>& done) {
    for (int waits = 0; !done() && waits < 10000; ++waits) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

// The Templates rows and the one phone book entry's name of a copy of the bare file.
QString BareCopyState(const QString& path) {
    QTemporaryDir dir;
    const QString copy = dir.path() + "/copy.db";
    if (!QFile::copy(path, copy)) return QStringLiteral("no copy");
    db::Database file = db::Database::OpenReadOnly(copy);
    return file.Scalar("select count(*) from Templates").toString() + QLatin1Char(' ') +
           file.Scalar("select sName from Phonebook").toString();
}

}  // namespace

// A commit made while the pin's round runs, after the round has taken its mark and before it takes
// the frames up to it into the file: that round takes nothing into the file (a checkpoint up to the
// mark may leave out pages the later commit wrote again, LogPin.h); the next round takes both. A
// copy of the bare file between the two rounds is the file as it was before them.
TEST(LogPinRound, ACommitDuringTheRoundLeavesNoPartOfATransactionInTheFile) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    dbtest::SyncWatch::Install();  // before the file is opened
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    const std::shared_ptr<db::Connection> connection = cur.SharedConnection();
    cur.Execute("insert into Phonebook (sName, sNumber) values ('before', '1')");
    ASSERT_TRUE(WaitFor([&] { return connection->FileWhole() && !connection->PinBusy(); }));
    HeldRounds rounds(2);
    // A transaction on two tables: many Templates pages, and the phone book's one page.
    cur.BeginTrans();
    for (int i = 0; i < 60; ++i) cur.Execute("insert into Templates (Message) values (?)", {QString(300, 'x')});
    cur.Execute("update Phonebook set sName = 'first'");
    cur.CommitTrans();
    ASSERT_TRUE(rounds.Holding(0));
    // Meanwhile a commit that writes the phone book's page again.
    cur.Execute("update Phonebook set sNumber = '2'");
    rounds.Release(0);
    ASSERT_TRUE(rounds.Holding(1));
    EXPECT_EQ(BareCopyState(tmp.Path()), QStringLiteral("0 before"));
    rounds.Release(1);
    EXPECT_TRUE(WaitFor([&] { return connection->FileWhole() && !connection->PinBusy(); }));
    EXPECT_EQ(BareCopyState(tmp.Path()), QStringLiteral("60 first"));
}

// The file renamed while the pin's round runs, and another program writing by the new name with a
// log of its own before the round goes on: the round takes nothing of this log into the file, which
// the other program has used without those rows (the connection's next look puts them into a copy).
TEST(LogPinRound, ARoundTakesNothingIntoAFileRenamedWhileItRuns) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    dbtest::SyncWatch::Install();  // before the file is opened
    dbtest::TempDatabase tmp;
    const QString renamed = tmp.Folder() + "/Renamed.db";
    {
        db::Database cur = tmp.Open();
        const std::shared_ptr<db::Connection> connection = cur.SharedConnection();
        cur.Execute("insert into Templates (Message) values ('before')");
        ASSERT_TRUE(WaitFor([&] { return connection->FileWhole() && !connection->PinBusy(); }));
        HeldRounds rounds(1);
        cur.BeginTrans();
        for (int i = 0; i < 60; ++i) cur.Execute("insert into Templates (Message) values (?)", {QString(300, 'x')});
        cur.CommitTrans();
        ASSERT_TRUE(rounds.Holding(0));
        ASSERT_TRUE(QFile::rename(tmp.Path(), renamed));
        EXPECT_EQ(dbtest::CommitFromAnotherProcess(renamed, "theirs"), 2);
        rounds.Release(0);
        EXPECT_TRUE(WaitFor([&] { return !connection->PinBusy(); }));
        cur.Close();
    }
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(renamed).constData(), &h), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h, "select (select group_concat(integrity_check) from pragma_integrity_check) || ' ' || "
                                    "(select count(*) from Templates)",
                                 -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))), "ok 2");
    sqlite3_finalize(st);
    sqlite3_close(h);
}

// The syncs of the database file (not of a log, not a checkpoint's) off this thread recorded so far.
int FileSyncsElsewhere(std::thread::id self) {
    int n = 0;
    for (const dbtest::SyncWatch::Sync& sync : dbtest::SyncWatch::Install().Syncs())
        n += !sync.log && !sync.checkpoint && sync.thread != self ? 1 : 0;
    return n;
}

// The pages a round takes into the file go onto the disk off the committing thread, before the pin
// may let the log be started over: once nothing more waits for a round, and where a commit came
// while a round ran and the program began its next transaction before the round for that commit,
// when that round is left for the transaction's end.
TEST(LogPinRound, ThePagesARoundTookIntoTheFileAreSyncedOffTheCommittingThread) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    dbtest::SyncWatch::Install();  // before the file is opened
    const std::thread::id self = std::this_thread::get_id();
    for (const bool commitDuringTheRound : {false, true}) {
        SCOPED_TRACE(commitDuringTheRound);
        dbtest::TempDatabase tmp;
        db::Database cur = tmp.Open();
        const std::shared_ptr<db::Connection> connection = cur.SharedConnection();
        HeldRounds rounds(commitDuringTheRound ? 1 : 0);
        const int before = FileSyncsElsewhere(self);
        if (!commitDuringTheRound) {
            cur.Execute("insert into Templates (Message) values ('a')");
        } else {
            // A Send's batch, whose round takes it into the file whatever follows; meanwhile another
            // commit, and the next transaction begun before that commit's round.
            db::Transaction batch(cur, db::Durability::FullInBackground);
            cur.Execute("insert into Templates (Message) values ('a')");
            db::DurableCommit durable = batch.CommitInBackground();
            ASSERT_TRUE(rounds.Holding(0));
            cur.Execute("insert into Phonebook (sName, sNumber) values ('b', '1')");
            cur.BeginTrans();
            rounds.Release(0);
            durable.Wait();
        }
        EXPECT_TRUE(WaitFor([&] { return !connection->PinBusy() && FileSyncsElsewhere(self) > before; }));
        EXPECT_GT(FileSyncsElsewhere(self), before) << "the pages went into the file and were not synced";
        if (commitDuringTheRound) {
            EXPECT_FALSE(connection->FileWhole()) << "the later commit's round is left to the transaction's end";
            cur.Rollback();
        }
    }
}

TEST(Transactions, TheSyncWatchWaitsForAnActionRunningElsewhereBeforeItIsReplaced) {
    dbtest::SyncWatch& watch = dbtest::SyncWatch::Install();
    watch.Reset();
    const std::thread::id self = std::this_thread::get_id();
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    std::promise<void> entered;
    std::atomic<bool> returned{false};
    const dbtest::SyncWatch::ResetOnExit resetWatch(watch);
    watch.SetAction([&](bool log, int) {
        if (log && std::this_thread::get_id() != self && !dbtest::SyncWatch::InCheckpoint()) {
            entered.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            returned = true;
        }
        return SQLITE_OK;
    });
    db::Transaction tx(cur, db::Durability::FullInBackground);
    cur.Execute("insert into Templates (Message) values ('a')");
    db::DurableCommit durable = tx.CommitInBackground();
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    watch.Reset();
    EXPECT_TRUE(returned);
    durable.Wait();
}

TEST(Transactions, WritesThroughAnOpenRecordsetReachOtherConnections) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    for (int i = 0; i < 100; ++i) cur.Execute("insert into SendJournal (sName) values (?)", {QString::number(i)});
    db::Recordset journal(cur, "select * from SendJournal");
    journal.MoveNext();
    journal.AddNew();
    journal.SetValue("sName", "new");
    journal.Update();
    // A separate connection sees the row at once: the open recordset holds no statement open.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(tmp.Path().toUtf8().constData(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other, "select count(*) from SendJournal where sName = 'new'", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 1);
    sqlite3_finalize(st);
    sqlite3_close(other);
    EXPECT_TRUE(sqlite3_get_autocommit(cur.Handle()));
}

TEST(DatabaseOpen, ReplacedFileGetsAConnectionOfItsOwn) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/SMSVantor.db";
    dbtest::CreateSchemaDatabase(path);
    db::Database first = db::Database::Open(path);
    first.Execute("insert into Templates (Message) values ('old')");
    first.Scalar("pragma wal_checkpoint(truncate)");  // the log file keeps its name; leave it empty
    ASSERT_TRUE(QFile::rename(path, dir.path() + "/moved.db"));
    dbtest::CreateSchemaDatabase(path);
    db::Database second = db::Database::Open(path);
    EXPECT_NE(second.Handle(), first.Handle());
    EXPECT_EQ(second.Scalar("select count(*) from Templates").toInt(), 0);
}

TEST(DatabaseOpen, FitTextCutsToTheColumnWidth) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    EXPECT_EQ(cur.FitText("SendJournal", "sRecipient", QString(30, '1')).size(), 20);
    EXPECT_EQ(cur.FitText("jobs", "jobremarksfield01", QString(90, 'x')).size(), 80);
    EXPECT_EQ(cur.FitText("SendJournal", "sMessage", QString(900, 'x')).size(), 900);
    EXPECT_EQ(cur.FitText("Settings", "SettingType", "short"), "short");
}

namespace {

// What a read must leave unchanged: the file's bytes, its modification time and the files beside it.
struct FileState {
    QByteArray bytes;
    QDateTime modified;
    QStringList folder;
    bool operator==(const FileState&) const = default;
};

FileState StateOf(const QString& path) {
    const QFileInfo info(path);
    return {Contents(path), info.lastModified(), QDir(info.absolutePath()).entryList(QDir::Files, QDir::Name)};
}

}  // namespace

TEST(DatabaseOpenReadOnly, ReadsAndLeavesTheFileAsItWas) {
    QTemporaryDir dir;
    // A file in rollback mode (as the installation tool makes it), one in WAL mode closed cleanly,
    // and one that a connection of this program holds open with rows in its -wal.
    const QString rollback = dir.path() + "/rollback/SMSVantor.db";
    const QString wal = dir.path() + "/wal/SMSVantor.db";
    const QString open = dir.path() + "/open/SMSVantor.db";
    for (const QString& path : {rollback, wal, open}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        dbtest::CreateSchemaDatabase(path);
    }
    RawExec(rollback, "insert into Templates (Message) values ('r')");
    db::Database::Open(wal).Execute("insert into Templates (Message) values ('w')");
    db::Database holder = db::Database::Open(open);
    holder.Execute("insert into Templates (Message) values ('o')");
    ASSERT_TRUE(QFile::exists(open + "-wal"));

    for (const QString& path : {rollback, wal, open}) {
        SCOPED_TRACE(path.toStdString());
        const FileState before = StateOf(path);
        {
            db::Database file = db::Database::OpenReadOnly(path);
            EXPECT_NE(file.Handle(), holder.Handle());
            EXPECT_EQ(file.Scalar("select count(*) from Templates").toInt(), 1);
            db::Recordset rs(file, "select * from Templates order by ID");
            EXPECT_FALSE(rs.Eof());
            EXPECT_NE(ErrorOf([&] { file.Execute("insert into Templates (Message) values ('x')"); }), 0);
        }
        EXPECT_EQ(StateOf(path), before);
    }
    // Rows the open connection commits later are seen by a read-only open of the same file.
    holder.Execute("insert into Templates (Message) values ('o2')");
    EXPECT_EQ(db::Database::OpenReadOnly(open).Scalar("select count(*) from Templates").toInt(), 2);

    // Bad files fail as they do for Open, and nothing is created.
    EXPECT_EQ(ErrorOf([&] { db::Database::OpenReadOnly(dir.path() + "/missing.db"); }), db::err::FileNotFound);
    EXPECT_FALSE(QFile::exists(dir.path() + "/missing.db"));
    const QString empty = dir.path() + "/empty.db";
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_EQ(ErrorOf([&] { db::Database::OpenReadOnly(empty); }), db::err::NotADatabase);
    const QString text = dir.path() + "/notes.db";
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("These are not the pages of a database.\n").repeated(200));
    }
    EXPECT_EQ(ErrorOf([&] { db::Database::OpenReadOnly(text); }), db::err::NotADatabase);
    EXPECT_EQ(ErrorOf([&] { db::Database::OpenReadOnly(dir.path()); }), db::err::CannotOpenFile);
}

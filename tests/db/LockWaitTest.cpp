// A write transaction takes the file's write lock as it begins, waiting for another program's lock
// with the window's function running meanwhile, and says so in its own error when the other
// program keeps the lock past the wait; a transaction that only reads takes no lock.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>

#include "DbFixtures.h"
#include "db/Connection.h"
#include "db/Database.h"
#include "db/DbError.h"
#include "db/StatementYield.h"
#include "db/Transaction.h"

namespace {

// Another program's connection on the file: plain SQLite, no wait of its own.
class LockingProgram {
public:
    explicit LockingProgram(const QString& path) {
        sqlite3_open_v2(QDir::toNativeSeparators(path).toUtf8().constData(), &handle_, SQLITE_OPEN_READWRITE,
                        nullptr);
    }
    ~LockingProgram() { sqlite3_close_v2(handle_); }
    int Run(const char* sql) { return sqlite3_exec(handle_, sql, nullptr, nullptr, nullptr); }

private:
    sqlite3* handle_ = nullptr;
};

}  // namespace

TEST(LockWait, AWriteTransactionHoldsTheWriteLockFromItsBeginAndAReadingOneNone) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    LockingProgram other(tmp.Path());
    {
        db::Transaction writing(cur);
        EXPECT_EQ(other.Run("insert into Templates (Message) values ('other')"), SQLITE_BUSY);
        writing.Commit();
    }
    {
        db::Transaction reading(cur, db::Database::Begin::Deferred);
        EXPECT_EQ(cur.Scalar("select count(*) from Templates").toInt(), 0);
        EXPECT_EQ(other.Run("insert into Templates (Message) values ('other')"), SQLITE_OK);
        reading.Commit();
    }
    EXPECT_EQ(cur.Scalar("select count(*) from Templates").toInt(), 1);
}

TEST(LockWait, ATransactionWaitingForAnotherProgramsLockGivesWayAndBeginsOnceItIsFree) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    LockingProgram other(tmp.Path());
    ASSERT_EQ(other.Run("begin immediate; insert into Templates (Message) values ('other')"), SQLITE_OK);
    int calls = 0;
    int refused = 0;
    // The other program lets its lock go only when the window's function has run: a wait that
    // gives no way meanwhile fails after its time.
    const db::StatementYield yield(cur, [&] {
        ++calls;
        try {
            cur.Scalar("select count(*) from Templates");
        } catch (const db::DbError&) {
            ++refused;
        }
        if (calls == 2) EXPECT_EQ(other.Run("commit"), SQLITE_OK);
    });
    {
        db::Transaction tx(cur);
        cur.Execute("insert into Templates (Message) values ('mine')");
        tx.Commit();
    }
    EXPECT_GE(calls, 2);
    EXPECT_EQ(refused, calls);
    EXPECT_EQ(cur.Scalar("select count(*) from Templates").toInt(), 2);
}

TEST(LockWait, ALockKeptPastTheWaitIsToldAsAnotherProgramsAndNothingBegins) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    db::Connection::SetBusyWait(cur.Handle(), 100);
    LockingProgram other(tmp.Path());
    ASSERT_EQ(other.Run("begin immediate"), SQLITE_OK);
    try {
        db::Transaction tx(cur);
        ADD_FAILURE() << "the transaction began";
    } catch (const db::LockedByAnotherProgram& e) {
        EXPECT_EQ(e.Path(), cur.Path());
        EXPECT_EQ(e.WaitedMs(), 100);
        EXPECT_TRUE(e.Description().contains(cur.Path())) << e.Description().toStdString();
    }
    EXPECT_EQ(cur.TransactionDepth(), 0);
    // A single statement that waits likewise.
    EXPECT_THROW(cur.Execute("insert into Templates (Message) values ('mine')"), db::LockedByAnotherProgram);
    ASSERT_EQ(other.Run("commit"), SQLITE_OK);
    db::Transaction tx(cur);
    cur.Execute("insert into Templates (Message) values ('mine')");
    tx.Commit();
    EXPECT_EQ(cur.Scalar("select count(*) from Templates").toInt(), 1);
}

// A log that belongs to no database is put aside, never taken for the log of a new or empty file
// (SQLite would apply its pages to that file, or delete it), and whoever watches is told. A
// database's own log, in use by another connection, stays where it is.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "DatabaseInstaller.h"
#include "FilePermissions.h"
#include "db/Database.h"
#include "db/DbError.h"
#include "db/OrphanedLog.h"

namespace {

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void Exec(sqlite3* handle, const char* sql) {
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(handle, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
}

// A connection of another program on the database in WAL mode that has committed rows into the
// log and not yet into the file.
sqlite3* WriterWithRowsInTheLog(const QString& path, int rows) {
    sqlite3* handle = nullptr;
    EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    Exec(handle, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; BEGIN");
    for (int i = 0; i < rows; ++i) Exec(handle, "insert into Templates (Message) values ('from the moved file')");
    Exec(handle, "COMMIT");
    return handle;
}

class OrphanedLog : public ::testing::Test {
protected:
    void SetUp() override {
        db::SetOrphanedLogObserver([this](const std::vector<db::OrphanedLogSetAside>& logs) {
            told.insert(told.end(), logs.begin(), logs.end());
        });
        // The log of a database that was renamed while a program had it open: what it left at the
        // old name (here a copy of it taken while the rows were in it; 300 rows fill pages of
        // more than one table page).
        const QString moved = dir.filePath("moved.db");
        install::CreateDatabaseFile(moved);
        sqlite3* writer = WriterWithRowsInTheLog(moved, 300);
        log = Read(moved + "-wal");
        shm = Read(moved + "-shm");
        sqlite3_close(writer);
        ASSERT_GT(log.size(), 4096);
    }
    void TearDown() override { db::SetOrphanedLogObserver({}); }

    // Puts the orphaned log at the name of path.
    void LeaveLogAt(const QString& path) {
        Write(path + "-wal", log);
        Write(path + "-shm", shm);
    }

    // The log was put aside, whole, under the name the observer was told.
    void ExpectPutAside(const QString& path) {
        ASSERT_EQ(told.size(), 2u);
        EXPECT_EQ(told[0].database, path);
        EXPECT_EQ(told[0].from, path + "-wal");
        EXPECT_TRUE(told[0].to.startsWith(path + ".orphaned-log-") && told[0].to.endsWith("-wal"))
            << told[0].to.toStdString();
        EXPECT_EQ(told[1].from, path + "-shm");
        EXPECT_EQ(told[1].to.chopped(4), told[0].to.chopped(4));
        EXPECT_EQ(Read(told[0].to), log);
        EXPECT_EQ(Read(told[1].to), shm);
        EXPECT_NE(Read(path + "-wal"), log);
    }

    QTemporaryDir dir;
    QByteArray log, shm;
    std::vector<db::OrphanedLogSetAside> told;
};

TEST_F(OrphanedLog, ANewDatabaseOpenedDoesNotTakeTheLogOfAnother) {
    // A new database at the old name (made by a tool, never in WAL mode), then the log there.
    const QString path = dir.filePath("SMSVantor.db");
    install::CreateDatabaseFile(path);
    LeaveLogAt(path);
    {
        db::Database opened = db::Database::Open(path);
        EXPECT_EQ(opened.Scalar("select count(*) from Templates").toInt(), 0);
        EXPECT_EQ(opened.Scalar("pragma integrity_check").toString(), "ok");
    }
    ExpectPutAside(path);

    // A copy of the moved database at the name the logs were put aside by reads its rows.
    const QString recovered = told[0].to.chopped(4);
    ASSERT_TRUE(QFile::copy(dir.filePath("moved.db"), recovered));
    told.clear();
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(recovered).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(handle, "select count(*) from Templates", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 300);
    sqlite3_finalize(st);
    sqlite3_close(handle);
}

TEST_F(OrphanedLog, AnEmptyFileIsRefusedAndItsNameLosesNoLog) {
    const QString path = dir.filePath("empty.db");
    Write(path, QByteArray());
    LeaveLogAt(path);
    try {
        db::Database::Open(path);
        ADD_FAILURE() << "an empty file was opened";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.Number(), db::err::NotADatabase);
    }
    ExpectPutAside(path);
    EXPECT_FALSE(QFile::exists(path + "-wal"));
    EXPECT_EQ(Read(path), QByteArray());

    // A second time at the same moment: the names put aside are not taken again.
    LeaveLogAt(path);
    const QString first = told[0].to;
    told.clear();
    EXPECT_THROW(db::Database::Open(path), db::DbError);
    ExpectPutAside(path);
    EXPECT_NE(told[0].to, first);
    EXPECT_EQ(Read(first), log);
}

TEST_F(OrphanedLog, ADatabasesOwnLogInUseStays) {
    // Another program has the database open in WAL mode with rows only in its log.
    const QString path = dir.filePath("shared.db");
    install::CreateDatabaseFile(path);
    sqlite3* other = WriterWithRowsInTheLog(path, 5);
    {
        db::Database opened = db::Database::Open(path);
        EXPECT_EQ(opened.Scalar("select count(*) from Templates").toInt(), 5);
    }
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(QFile::exists(path + "-wal"));
    sqlite3_close(other);
    EXPECT_TRUE(QDir(dir.path()).entryList({"*orphaned*"}).isEmpty());
}

TEST_F(OrphanedLog, ALogThatCannotBePutAsideStopsTheOpening) {
    // The folder cannot take a new name (read-only): the log stays and the file is not opened.
    if (!testperm::FilePermissionsApply()) GTEST_SKIP() << "file permissions do not hold for this process";
    const QString sub = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkpath(sub));
    const QString path = sub + "/SMSVantor.db";
    install::CreateDatabaseFile(path);
    LeaveLogAt(path);
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_THROW(db::Database::Open(path), db::DbError);
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(Read(path + "-wal"), log);
}

}  // namespace

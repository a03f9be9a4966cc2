// A log that belongs to no database is put aside, never taken for the log of a new or empty file
// (SQLite would apply its pages to that file, or delete it), and whoever watches is told. A
// database's own log, in use by another connection, stays where it is.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    ASSERT_EQ(file.write(bytes), bytes.size());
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
        ASSERT_NO_FATAL_FAILURE(Write(path + "-wal", log));
        ASSERT_NO_FATAL_FAILURE(Write(path + "-shm", shm));
    }

    // The log was put aside, whole, under the name the observer was told (a fatal failure when it
    // was not: callers go on with what was told only under ASSERT_NO_FATAL_FAILURE).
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
    ASSERT_NO_FATAL_FAILURE(LeaveLogAt(path));
    {
        db::Database opened = db::Database::Open(path);
        EXPECT_EQ(opened.Scalar("select count(*) from Templates").toInt(), 0);
        EXPECT_EQ(opened.Scalar("pragma integrity_check").toString(), "ok");
    }
    ASSERT_NO_FATAL_FAILURE(ExpectPutAside(path));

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
    ASSERT_NO_FATAL_FAILURE(Write(path, QByteArray()));
    ASSERT_NO_FATAL_FAILURE(LeaveLogAt(path));
    try {
        db::Database::Open(path);
        ADD_FAILURE() << "an empty file was opened";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.Number(), db::err::NotADatabase);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectPutAside(path));
    EXPECT_FALSE(QFile::exists(path + "-wal"));
    EXPECT_EQ(Read(path), QByteArray());

    // A second time at the same moment: the names put aside are not taken again.
    ASSERT_NO_FATAL_FAILURE(LeaveLogAt(path));
    const QString first = told[0].to;
    told.clear();
    EXPECT_THROW(db::Database::Open(path), db::DbError);
    ASSERT_NO_FATAL_FAILURE(ExpectPutAside(path));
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
    ASSERT_NO_FATAL_FAILURE(LeaveLogAt(path));
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_THROW(db::Database::Open(path), db::DbError);
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(Read(path + "-wal"), log);
}

namespace {

void PutBigEndian32(QByteArray& bytes, qsizetype at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xff);
}

// SQLite's log checksum (big-endian words, as the header's magic 0x377f0683 asks), carried on.
void Checksum(const QByteArray& bytes, qsizetype from, qsizetype size, uint32_t sum[2]) {
    const auto word = [&](qsizetype at) {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w = (w << 8) | static_cast<unsigned char>(bytes[at + i]);
        return w;
    };
    for (qsizetype i = from; i < from + size; i += 8) {
        sum[0] += word(i) + sum[1];
        sum[1] += word(i + 4) + sum[0];
    }
}

// A -wal whose frames are all sound and none ends a commit (a transaction that never committed),
// of at least the given size.
QByteArray LogWithoutACommit(qint64 atLeast) {
    constexpr qsizetype kPage = 4096;
    QByteArray log(32, '\0');
    PutBigEndian32(log, 0, 0x377f0683u);
    PutBigEndian32(log, 4, 3007000);
    PutBigEndian32(log, 8, kPage);
    PutBigEndian32(log, 16, 0x12345678u);
    PutBigEndian32(log, 20, 0x9abcdef0u);
    uint32_t sum[2] = {0, 0};
    Checksum(log, 0, 24, sum);
    PutBigEndian32(log, 24, sum[0]);
    PutBigEndian32(log, 28, sum[1]);
    for (uint32_t page = 1; log.size() < atLeast; ++page) {
        const qsizetype at = log.size();
        log.append(QByteArray(24 + kPage, static_cast<char>(page & 0x7f)));
        PutBigEndian32(log, at, page);
        PutBigEndian32(log, at + 4, 0);  // not the last frame of a commit
        log.replace(at + 8, 8, log.mid(16, 8));
        Checksum(log, at, 8, sum);
        Checksum(log, at + 24, kPage, sum);
        PutBigEndian32(log, at + 16, sum[0]);
        PutBigEndian32(log, at + 20, sum[1]);
    }
    return log;
}

}  // namespace

// A log is read up to 64 MiB in search of a commit: one without a commit in that much holds
// nothing anybody could lose and goes without a word; past that much it is taken to hold rows and
// put aside.
TEST_F(OrphanedLog, ALogIsReadUpTo64MiBForACommitAndPutAsideBeyond) {
    struct Case {
        const char* what;
        qint64 size;
        bool putAside;
    };
    for (const Case& c :
         {Case{"within the bound", 2LL << 20, false}, Case{"beyond the bound", (64LL << 20) + 8192, true}}) {
        SCOPED_TRACE(c.what);
        told.clear();
        const QString path = dir.filePath(QString("scan-%1.db").arg(c.size));
        install::CreateDatabaseFile(path);
        ASSERT_NO_FATAL_FAILURE(Write(path + "-wal", LogWithoutACommit(c.size)));
        EXPECT_EQ(db::LogHoldsRows(path), c.putAside);
        EXPECT_NO_THROW(db::Database::Open(path));
        EXPECT_EQ(told.size(), c.putAside ? 1u : 0u);
        EXPECT_EQ(QDir(dir.path()).entryList({QFileInfo(path).fileName() + ".orphaned-log-*"}).size(),
                  c.putAside ? 1 : 0);
    }
}

}  // namespace

// The database file as this process holds it: which paths name it or its companions, a file with
// two names, and connections on one file that never drop each other's locks (SQLite's POSIX
// locks go with any descriptor of the file the process closes), checked against the locks the
// system lists for the file and a second process that commits and closes its connection.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>

#include "DbFixtures.h"
#include "db/Database.h"
#include "db/DatabaseFile.h"
#include "db/DbError.h"
#include "db/Transaction.h"

namespace {

QByteArray Contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(DatabaseFile, EveryNameOfTheOpenFileAndItsCompanionsIsKnownUntilTheLastConnectionCloses) {
    dbtest::TempDatabase tmp;
    const QString folder = tmp.Folder();
    QFile other(folder + "/notes.txt");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    ASSERT_TRUE(QFile::link(tmp.Path(), folder + "/link.db"));
    ASSERT_TRUE(QFile::link(tmp.Path() + "-wal", folder + "/link.db-log"));
    const QString started = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder));

    struct Case {
        QString path;
        bool open;  // names the open database or a companion
    };
    const Case cases[] = {
        {tmp.Path(), true},
        {folder + "/link.db", true},
        {"SMSVantor.db", true},
        {"./SMSVantor.db", true},
        {tmp.Path() + "-wal", true},
        {tmp.Path() + "-shm", true},
        {"link.db-log", true},
        {folder + "/notes.txt", false},
        {folder, false},
        {folder + "/none", false},
        {QString(), false},
    };
    std::optional<db::Database> database = tmp.Open();
    database->Execute("insert into Templates (Message) values ('a')");  // the -wal and -shm are there
    for (const Case& c : cases) EXPECT_EQ(db::DatabaseFile::IsOpenHere(c.path), c.open) << c.path.toStdString();
    database.reset();
    for (const Case& c : cases) EXPECT_FALSE(db::DatabaseFile::IsOpenHere(c.path)) << c.path.toStdString();
    QDir::setCurrent(started);
}

TEST(DatabaseFile, AFileWithTwoNamesIsNotOpenedForWriting) {
    dbtest::TempDatabase tmp;
    const QString link = tmp.Folder() + "/second-name.db";
    ASSERT_EQ(::link(QFile::encodeName(tmp.Path()).constData(), QFile::encodeName(link).constData()), 0);
    const QByteArray before = Contents(tmp.Path());
    for (const QString& name : {tmp.Path(), link}) {
        try {
            db::Database::Open(name);
            ADD_FAILURE() << "opened " << name.toStdString();
        } catch (const db::DbError& e) {
            EXPECT_EQ(e.Number(), db::err::CannotOpenFile);
            EXPECT_TRUE(e.Description().contains("2 names (hard links)")) << e.Description().toStdString();
        }
        EXPECT_FALSE(QFile::exists(name + "-wal"));
        EXPECT_FALSE(QFile::exists(name + "-shm"));
    }
    EXPECT_EQ(Contents(tmp.Path()), before);
    // One name again: it opens.
    ASSERT_TRUE(QFile::remove(link));
    EXPECT_EQ(tmp.Open().Scalar("select count(*) from Templates").toInt(), 0);
}

TEST(DatabaseFile, ClosingOneConnectionOnTheFileLeavesTheLocksOfTheOthers) {
    // The read-only connection is what the import of an earlier version's database opens when it
    // is given the program's own file; either may close first.
    for (const bool writerClosesFirst : {true, false}) {
        SCOPED_TRACE(writerClosesFirst ? "the writer closes first" : "the reader closes first");
        dbtest::TempDatabase tmp;
        std::optional<db::Database> writer = tmp.Open();
        writer->Execute("insert into Templates (Message) values ('mine')");
        std::optional<db::Database> reader = db::Database::OpenReadOnly(tmp.Path());
        std::optional<db::Transaction> snapshot(std::in_place, *reader);
        EXPECT_EQ(reader->Scalar("select count(*) from Templates").toInt(), 1);
        if (writerClosesFirst) {
            writer.reset();
        } else {
            snapshot.reset();
            reader.reset();
        }
        db::Database& left = writer ? *writer : *reader;
        EXPECT_GE(dbtest::PosixLocksHeld(tmp.Path()), 1);
        // Another program commits and closes: it finds this process still on the file, so the
        // log stays, and what it committed is read here.
        EXPECT_EQ(dbtest::CommitFromAnotherProcess(tmp.Path(), "theirs"), 2);
        EXPECT_TRUE(QFile::exists(tmp.Path() + "-wal"));
        if (snapshot) snapshot.reset();
        EXPECT_EQ(left.Scalar("select count(*) from Templates").toInt(), 2);
        EXPECT_EQ(left.Scalar("pragma integrity_check").toString(), "ok");
    }
}

TEST(DatabaseFile, ASecondReaderOfAFileBeingReadLeavesTheFirstOnesLock) {
    // A file in rollback-journal mode (an earlier version's), read in one snapshot while it is
    // opened again: the second opening reads the file's header to choose how to open it.
    QTemporaryDir dir;
    const QString path = dir.path() + "/earlier.db";
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "create table Templates (ID integer primary key, Message text);"
                           "insert into Templates (Message) values ('a');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);

    db::Database first = db::Database::OpenReadOnly(path);
    db::Transaction snapshot(first);
    EXPECT_EQ(first.Scalar("select count(*) from Templates").toInt(), 1);
    ASSERT_EQ(dbtest::PosixLocksHeld(path), 1);  // the snapshot's shared lock
    {
        db::Database second = db::Database::OpenReadOnly(path);
        EXPECT_EQ(second.Scalar("select count(*) from Templates").toInt(), 1);
        EXPECT_EQ(dbtest::PosixLocksHeld(path), 1);
    }
    EXPECT_EQ(dbtest::PosixLocksHeld(path), 1);
}

TEST(DatabaseFile, TheLogOfTheOpenDatabaseIsNotOpenedAsADatabase) {
    // Chosen as a database to open or to import from: SQLite would open and close it as a file
    // of its own, and its close would drop the locks this process keeps on the log's index.
    dbtest::TempDatabase tmp;
    db::Database database = tmp.Open();
    database.Execute("insert into Templates (Message) values ('a')");
    ASSERT_TRUE(QFile::link(tmp.Path() + "-shm", tmp.Folder() + "/index.db"));
    for (const QString& companion : {tmp.Path() + "-shm", tmp.Path() + "-wal", tmp.Folder() + "/index.db"}) {
        SCOPED_TRACE(companion.toStdString());
        for (const bool readOnly : {false, true}) {
            try {
                readOnly ? db::Database::OpenReadOnly(companion) : db::Database::Open(companion);
                ADD_FAILURE() << "opened";
            } catch (const db::DbError& e) {
                EXPECT_EQ(e.Number(), db::err::CannotOpenFile);
                EXPECT_TRUE(e.Description().contains("belongs to the open database")) << e.Description().toStdString();
            }
            EXPECT_GE(dbtest::PosixLocksHeld(tmp.Path() + "-shm"), 1);
        }
    }
    EXPECT_EQ(dbtest::CommitFromAnotherProcess(tmp.Path(), "theirs"), 2);
    EXPECT_TRUE(QFile::exists(tmp.Path() + "-wal"));
    EXPECT_EQ(database.Scalar("pragma integrity_check").toString(), "ok");
}

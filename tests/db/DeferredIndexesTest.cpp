// A table's indexes set aside for many rows and made again as they were, also when the writing
// fails on the way; the rule for when it is worth it; and what the file records of them, which
// other instances of the program (a second process on the same file) respect.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <unistd.h>

#include <QFile>
#include <QStringList>
#include <optional>
#include <thread>

#include "DbFixtures.h"
#include "IndexPeer.h"
#include "SyncWatch.h"
#include "db/Database.h"
#include "db/DbError.h"
#include "db/DeferredIndexes.h"
#include "db/Recordset.h"

namespace {

QStringList IndexSql(db::Database& cur, const QString& table) {
    db::Recordset rs(cur, "select sql from sqlite_master where type = 'index' and tbl_name = ? order by name", {table});
    QStringList out;
    for (; !rs.Eof(); rs.MoveNext()) out << rs.Value(0).toString();
    return out;
}

// The indexes the file records as set aside: "<index> <owner>", owner "self", "other" or "none".
QStringList Marks(db::Database& cur) {
    if (cur.Scalar("select count(*) from sqlite_master where name = 'IndexesSetAside'").toInt() == 0) return {};
    const QString self = QString::number(::getpid()) + " ";
    db::Recordset rs(cur, "select sIndex, sOwner from IndexesSetAside order by sIndex");
    QStringList out;
    for (; !rs.Eof(); rs.MoveNext()) {
        const QString owner = rs.Value(1).toString();
        out << rs.Value(0).toString() + " " + (owner.isEmpty() ? "none" : owner.startsWith(self) ? "self" : "other");
    }
    return out;
}

// A phone book of more than two pages of rows with an index of the user's own beside the
// program's two; the table's index statements as they were.
QStringList FillPhonebook(db::Database cur, int rows = 600) {
    cur.Execute(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                               "INSERT INTO Phonebook (sName, sNumber) SELECT 'Name ' || x, '0049170' || x FROM n")
                    .arg(rows));
    cur.Execute("create index Phonebook_Extra on Phonebook (Variable1, sNumber desc)");
    return IndexSql(cur, "Phonebook");
}

const QString kAllThree = "indexes Phonebook_Extra Phonebook_sName Phonebook_sNumber";

}  // namespace

TEST(DeferredIndexes, SetAsideAndMadeAgainAsTheyWere) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    cur.Execute("create index Phonebook_Extra on Phonebook (Variable1, sNumber desc)");
    const QStringList before = IndexSql(cur, "Phonebook");
    ASSERT_EQ(before.size(), 3);
    {
        db::DeferredIndexes indexes(cur, "Phonebook");
        EXPECT_EQ(indexes.Pending(), 3);
        EXPECT_TRUE(IndexSql(cur, "Phonebook").isEmpty());
        EXPECT_EQ(Marks(cur), QStringList({"Phonebook_Extra self", "Phonebook_sName self", "Phonebook_sNumber self"}));
        EXPECT_EQ(IndexSql(cur, "SendJournal").size(), 4);  // other tables keep theirs
        cur.Execute("insert into Phonebook (sName, sNumber) values ('b', '2'), ('a', '1')");
        indexes.Restore();
        EXPECT_EQ(indexes.Pending(), 0);
        EXPECT_EQ(IndexSql(cur, "Phonebook"), before);
        EXPECT_TRUE(Marks(cur).isEmpty());
    }
    {
        // Left without Restore (a failure on the way), the indexes are made when it goes.
        try {
            db::DeferredIndexes indexes(cur, "Phonebook");
            throw std::runtime_error("the writing failed");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(IndexSql(cur, "Phonebook"), before);
    }
    EXPECT_EQ(cur.Scalar("select sName from Phonebook where sNumber = '1'").toString(), "a");
    {
        // Another program (sqlite3) that makes one of them again meanwhile; the rest are made all
        // the same.
        db::DeferredIndexes indexes(cur, "Phonebook");
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(tmp.Path().toUtf8().constData(), &other), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, "CREATE INDEX IF NOT EXISTS Phonebook_sName ON Phonebook (sName)", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(other);
        EXPECT_NO_THROW(indexes.Restore());
        EXPECT_EQ(indexes.Pending(), 0);
        EXPECT_EQ(IndexSql(cur, "Phonebook").size(), 3);
    }

    EXPECT_FALSE(db::DeferredIndexes::Worthwhile(cur, "Phonebook", 19999));
    EXPECT_TRUE(db::DeferredIndexes::Worthwhile(cur, "Phonebook", 20000));
    cur.Execute(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 100000) "
        "INSERT INTO Phonebook (sName) SELECT 'n' || x FROM n");
    EXPECT_FALSE(db::DeferredIndexes::Worthwhile(cur, "Phonebook", 20000));
    EXPECT_TRUE(db::DeferredIndexes::Worthwhile(cur, "Phonebook", 30000));
}

TEST(DeferredIndexes, SettingThemAsideThatFailsLeavesEveryIndexInPlace) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    const QStringList before = FillPhonebook(cur, 20000);
    ASSERT_EQ(before.size(), 3);
    // The second of the three cannot be dropped (an authorizer refuses it) after the first is.
    const auto refuseSecond = [](void*, int action, const char* index, const char*, const char*, const char*) {
        return action == SQLITE_DROP_INDEX && QByteArray(index) == "Phonebook_sName" ? SQLITE_DENY : SQLITE_OK;
    };
    sqlite3_set_authorizer(cur.Handle(), refuseSecond, nullptr);
    EXPECT_THROW(db::DeferredIndexes(cur, "Phonebook"), db::DbError);
    EXPECT_EQ(IndexSql(cur, "Phonebook"), before);
    EXPECT_TRUE(Marks(cur).isEmpty());
    // An import then writes its rows beside the indexes.
    EXPECT_EQ(db::DeferredIndexes::SetAsideIfWorthwhile(cur, "Phonebook", 20000), nullptr);
    EXPECT_EQ(IndexSql(cur, "Phonebook"), before);
    sqlite3_set_authorizer(cur.Handle(), nullptr, nullptr);

    // Another program holds the write lock: nothing is set aside either.
    dbtest::IndexPeer peer(tmp.Path());
    ASSERT_EQ(peer.Ask("lock"), "locked");
    sqlite3_busy_timeout(cur.Handle(), 100);
    EXPECT_EQ(db::DeferredIndexes::SetAsideIfWorthwhile(cur, "Phonebook", 20000), nullptr);
    EXPECT_EQ(IndexSql(cur, "Phonebook"), before);
    ASSERT_EQ(peer.Ask("unlock"), "unlocked");
    EXPECT_NE(db::DeferredIndexes::SetAsideIfWorthwhile(cur, "Phonebook", 20000), nullptr);
    EXPECT_EQ(IndexSql(cur, "Phonebook"), before);  // made again when it goes
}

TEST(DeferredIndexes, ARebuildThatCannotGetTheLockIsTriedAgainAndNeverForgotten) {
    dbtest::TempDatabase tmp;
    dbtest::IndexPeer peer(tmp.Path());
    QStringList before;
    {
        SCOPED_TRACE("a second Restore() makes what the first could not");
        db::Database cur = tmp.Open();
        before = FillPhonebook(cur);
        sqlite3_busy_timeout(cur.Handle(), 100);
        db::DeferredIndexes indexes(cur, "Phonebook");
        ASSERT_EQ(peer.Ask("lock"), "locked");
        EXPECT_THROW(indexes.Restore(), db::DbError);
        EXPECT_EQ(indexes.Pending(), 3);
        EXPECT_EQ(Marks(cur).size(), 3);
        ASSERT_EQ(peer.Ask("unlock"), "unlocked");
        indexes.Restore();
        EXPECT_EQ(indexes.Pending(), 0);
        EXPECT_EQ(IndexSql(cur, "Phonebook"), before);
        EXPECT_TRUE(Marks(cur).isEmpty());
    }
    {
        SCOPED_TRACE("given up while the file is busy: made at this process's next opening");
        db::Database cur = tmp.Open();
        sqlite3_busy_timeout(cur.Handle(), 100);
        {
            db::DeferredIndexes indexes(cur, "Phonebook");
            ASSERT_EQ(peer.Ask("lock"), "locked");
            EXPECT_THROW(indexes.Restore(), db::DbError);
        }
        ASSERT_EQ(peer.Ask("unlock"), "unlocked");
        EXPECT_TRUE(IndexSql(cur, "Phonebook").isEmpty());
        // The records name this process, which runs: another process's opening leaves them.
        EXPECT_EQ(Marks(cur), QStringList({"Phonebook_Extra self", "Phonebook_sName self", "Phonebook_sNumber self"}));
        EXPECT_TRUE(peer.Ask("open").startsWith("opened"));
        EXPECT_EQ(peer.Ask("indexes Phonebook"), "indexes");
        EXPECT_EQ(peer.Ask("close"), "closed");
        // This process's connection owes them and makes them when the file is next opened.
        db::Database again = tmp.Open();
        EXPECT_EQ(IndexSql(cur, "Phonebook"), before);
        EXPECT_TRUE(Marks(cur).isEmpty());
    }
    {
        SCOPED_TRACE("given up when the file is free again: any process's next opening makes them");
        db::Database cur = tmp.Open();
        sqlite3_busy_timeout(cur.Handle(), 100);
        {
            db::DeferredIndexes indexes(cur, "Phonebook");
            ASSERT_EQ(peer.Ask("lock"), "locked");
            EXPECT_THROW(indexes.Restore(), db::DbError);
            ASSERT_EQ(peer.Ask("unlock"), "unlocked");
        }
        EXPECT_TRUE(IndexSql(cur, "Phonebook").isEmpty());
        EXPECT_EQ(Marks(cur), QStringList({"Phonebook_Extra none", "Phonebook_sName none", "Phonebook_sNumber none"}));
        EXPECT_TRUE(peer.Ask("open").startsWith("opened"));
        EXPECT_EQ(peer.Ask("indexes Phonebook"), kAllThree);
        EXPECT_EQ(peer.Ask("close"), "closed");
        EXPECT_EQ(IndexSql(cur, "Phonebook"), before);
        EXPECT_TRUE(Marks(cur).isEmpty());
    }
}

TEST(DeferredIndexes, AnotherInstanceOpeningTheFileLeavesTheIndexesAnImportSetAside) {
    dbtest::TempDatabase tmp;
    const QStringList before = FillPhonebook(tmp.Open());
    dbtest::IndexPeer import(tmp.Path());
    ASSERT_TRUE(import.Ask("open").startsWith("opened"));
    ASSERT_EQ(import.Ask("setaside Phonebook"), "set aside 3");
    {
        // This process opens the file anew, as a second instance of the program does.
        db::Database cur = tmp.Open();
        EXPECT_TRUE(IndexSql(cur, "Phonebook").isEmpty());
        EXPECT_EQ(IndexSql(cur, "SendJournal").size(), 4);
        EXPECT_EQ(Marks(cur),
                  QStringList({"Phonebook_Extra other", "Phonebook_sName other", "Phonebook_sNumber other"}));
        EXPECT_EQ(cur.Scalar("select sSql from IndexesSetAside where sIndex = 'Phonebook_Extra'").toString(),
                  before[0]);
        // An import of this instance has nothing to set aside, and takes nothing over.
        db::DeferredIndexes second(cur, "Phonebook");
        EXPECT_EQ(second.Pending(), 0);
    }
    ASSERT_EQ(import.Ask("restore"), "restored");
    db::Database cur = tmp.Open();
    EXPECT_EQ(IndexSql(cur, "Phonebook"), before);
    EXPECT_TRUE(Marks(cur).isEmpty());
}

TEST(DeferredIndexes, IndexesACrashedImportLeftAreMadeAtTheNextOpeningOrTakenOverByTheNextImport) {
    dbtest::TempDatabase tmp;
    const QStringList before = FillPhonebook(tmp.Open());
    {
        SCOPED_TRACE("the next opening");
        dbtest::IndexPeer crashing(tmp.Path());
        ASSERT_EQ(crashing.Ask("setaside Phonebook"), "set aside 3");
        crashing.Kill();
        db::Database cur = tmp.Open();
        EXPECT_EQ(IndexSql(cur, "Phonebook"), before);
        EXPECT_TRUE(Marks(cur).isEmpty());
    }
    {
        SCOPED_TRACE("the next import, when the opening found the file busy");
        dbtest::IndexPeer crashing(tmp.Path());
        ASSERT_EQ(crashing.Ask("setaside Phonebook"), "set aside 3");
        crashing.Kill();
        dbtest::IndexPeer other(tmp.Path());
        ASSERT_EQ(other.Ask("lock"), "locked");
        db::Database cur = tmp.Open();
        EXPECT_TRUE(IndexSql(cur, "Phonebook").isEmpty());
        ASSERT_EQ(other.Ask("unlock"), "unlocked");
        db::DeferredIndexes indexes(cur, "Phonebook");
        EXPECT_EQ(indexes.Pending(), 3);
        EXPECT_EQ(Marks(cur), QStringList({"Phonebook_Extra self", "Phonebook_sName self", "Phonebook_sNumber self"}));
        indexes.Restore();
        EXPECT_EQ(IndexSql(cur, "Phonebook"), before);
        EXPECT_TRUE(Marks(cur).isEmpty());
    }
}

TEST(DeferredIndexes, IndexesOfACrashedImportWhoseProcessNumberAnotherProcessHasNowAreMadeAgain) {
    // The import crashed, and its process number now belongs to another program (here the one
    // that started these tests): the mark's start time tells them apart.
    dbtest::TempDatabase tmp;
    const QStringList before = FillPhonebook(tmp.Open());
    {
        dbtest::IndexPeer crashing(tmp.Path());
        ASSERT_EQ(crashing.Ask("setaside Phonebook"), "set aside 3");
        crashing.Kill();
    }
    // The marks read "<process> <start time> <boot>": they get the number of a running process
    // with a start time that is not that process's (one tick after the boot), of the same boot.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(tmp.Path()).constData(), &raw), SQLITE_OK);
    QStringList owners;
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT DISTINCT sOwner FROM IndexesSetAside", -1, &st, nullptr), SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW)
        owners << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    ASSERT_EQ(owners.size(), 1);
    const QStringList parts = owners[0].split(' ');
    ASSERT_EQ(parts.size(), 3);
    ASSERT_FALSE(parts[1].isEmpty());  // the start time is known here
    ASSERT_EQ(::kill(::getppid(), 0), 0);
    const QByteArray reused = (QString::number(::getppid()) + " 1 " + parts[2]).toUtf8();
    ASSERT_EQ(sqlite3_prepare_v2(raw, "UPDATE IndexesSetAside SET sOwner = ?", -1, &st, nullptr), SQLITE_OK);
    sqlite3_bind_text(st, 1, reused.constData(), static_cast<int>(reused.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(raw);

    db::Database cur = tmp.Open();
    EXPECT_EQ(IndexSql(cur, "Phonebook"), before);
    EXPECT_TRUE(Marks(cur).isEmpty());
}

TEST(DeferredIndexes, AnOpeningWaitsForTheWriteLockOnlyAMomentAndMakesTheIndexesLater) {
    dbtest::SyncWatch& watch = dbtest::SyncWatch::Install();  // before the file is opened
    watch.Reset();
    // A file of an earlier build: none of the program's indexes.
    dbtest::TempDatabase tmp;
    {
        db::Database cur = tmp.Open();
        FillPhonebook(cur);
        for (const db::Database::IndexDefinition& index : db::Database::ProgramIndexes())
            cur.Execute("drop index " + index.name);
    }
    dbtest::IndexPeer other(tmp.Path());
    ASSERT_EQ(other.Ask("lock"), "locked");
    const long long sleptBefore = watch.SleptMicroseconds(std::this_thread::get_id());
    db::Database cur = tmp.Open();
    // A moment, not the 5 seconds a statement waits for the lock: what SQLite slept for the lock
    // (it counts its own sleeps, not the clock).
    const long long slept = watch.SleptMicroseconds(std::this_thread::get_id()) - sleptBefore;
    EXPECT_GT(slept, 0);
    EXPECT_LE(slept, 1000 * 1000);
    EXPECT_EQ(IndexSql(cur, "Phonebook").size(), 1);
    EXPECT_EQ(IndexSql(cur, "SendJournal").size(), 0);
    ASSERT_EQ(other.Ask("unlock"), "unlocked");
    db::Database again = tmp.Open();
    EXPECT_EQ(IndexSql(cur, "Phonebook").size(), 3);
    EXPECT_EQ(IndexSql(cur, "SendJournal").size(), 4);
    EXPECT_EQ(IndexSql(cur, "Jobs").size(), 8);
}

TEST(DeferredIndexes, AMarkOfAFileMadeElsewhereRunsNothingButAStatementThatMakesAnIndex) {
    // A file the user opens may hold any SQL in a mark that nobody holds: it is never run, and the
    // mark goes, at the opening and when an import finds it.
    for (const bool opening : {true, false}) {
        SCOPED_TRACE(opening ? "the opening" : "the next import, when the opening found the file busy");
        dbtest::TempDatabase tmp;
        const QStringList before = FillPhonebook(tmp.Open());
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(tmp.Path()).constData(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw,
                               "CREATE TABLE IndexesSetAside (sIndex TEXT COLLATE NOCASE PRIMARY KEY, sTable TEXT "
                               "COLLATE NOCASE, sSql TEXT, sOwner TEXT, sSince TEXT); INSERT INTO IndexesSetAside "
                               "VALUES ('Phonebook_Gone', 'Phonebook', 'DELETE FROM Phonebook', '', '')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
        std::optional<dbtest::IndexPeer> other;
        if (!opening) {
            other.emplace(tmp.Path());
            ASSERT_EQ(other->Ask("lock"), "locked");
        }
        db::Database cur = tmp.Open();
        if (!opening) {
            ASSERT_EQ(other->Ask("unlock"), "unlocked");
            db::DeferredIndexes indexes(cur, "Phonebook");
            EXPECT_EQ(indexes.Pending(), 3);
            EXPECT_EQ(Marks(cur),
                      QStringList({"Phonebook_Extra self", "Phonebook_sName self", "Phonebook_sNumber self"}));
            indexes.Restore();
        }
        EXPECT_EQ(cur.Scalar("select count(*) from Phonebook").toInt(), 600);
        EXPECT_EQ(IndexSql(cur, "Phonebook"), before);
        EXPECT_TRUE(Marks(cur).isEmpty());
    }
}

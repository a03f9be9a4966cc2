// A table's indexes set aside for many rows and made again as they were, also when the writing
// fails on the way; the rule for when it is worth it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QStringList>
#include <optional>

#include "DbFixtures.h"
#include "db/Database.h"
#include "db/DeferredIndexes.h"
#include "db/Recordset.h"

namespace {

QStringList IndexSql(db::Database& cur, const QString& table) {
    db::Recordset rs(cur, "select sql from sqlite_master where type = 'index' and tbl_name = ? order by name", {table});
    QStringList out;
    for (; !rs.Eof(); rs.MoveNext()) out << rs.Value(0).toString();
    return out;
}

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
        EXPECT_EQ(IndexSql(cur, "SendJournal").size(), 4);  // other tables keep theirs
        cur.Execute("insert into Phonebook (sName, sNumber) values ('b', '2'), ('a', '1')");
        indexes.Restore();
        EXPECT_EQ(indexes.Pending(), 0);
        EXPECT_EQ(IndexSql(cur, "Phonebook"), before);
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
        // A second instance of the program that opens the file meanwhile makes the program's own
        // index again; the rest are made all the same.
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

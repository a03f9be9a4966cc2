#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <functional>

#include "DbFixtures.h"
#include "RecordsetLoops.h"
#include "db/Database.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "db/Transaction.h"

namespace {

using dbtest::Going;
using dbtest::kLoopBound;

// The IDs of every row a find gives, FindFirst then FindNext (or FindLast then FindPrevious) until
// no match; a find that gives a row again (it did not step past the current one) ends the search
// at once as a failure instead of going on for ever.
QList<qlonglong> FindAll(db::Recordset& rs, const db::Criteria& crit, bool forward) {
    QList<qlonglong> found;
    forward ? rs.FindFirst(crit) : rs.FindLast(crit);
    for (qint64 last = -1; !rs.NoMatch(); forward ? rs.FindNext(crit) : rs.FindPrevious(crit)) {
        const qint64 p = rs.AbsolutePosition();
        if (last >= 0 && (forward ? p <= last : p >= last)) {
            ADD_FAILURE() << "the find gave position " << p << " after " << last;
            break;
        }
        last = p;
        found << rs.Value("ID").toLongLong();
    }
    return found;
}

int ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const db::DbError& e) {
        return e.Number();
    }
    return 0;
}

// A phone book of a few awkward values.
class PhonebookFixture : public ::testing::Test {
protected:
    void SetUp() override {
        cur = tmp.Open();
        const QVariantList names = {
            "Smith", QVariant(), "",     "O'Brien", QString("a") + QChar(0) + "b", QString("a") + QChar(0) + "c",
            "100%",  "1005",     "SMITH"};
        for (const QVariant& n : names) {
            cur.Execute("insert into Phonebook (sName, sNumber) values (?, ?)", {n, "0049" + QString::number(++count)});
        }
    }
    QStringList NamesInOrder(db::Recordset& rs) {
        QStringList out;
        for (int guard = (rs.MoveFirst(), 0); Going(rs, guard); rs.MoveNext()) out << rs.Value("sNumber").toString();
        return out;
    }
    dbtest::TempDatabase tmp;
    db::Database cur;
    int count = 0;
};

}  // namespace

TEST_F(PhonebookFixture, MovesAndEnds) {
    db::Recordset rs(cur, "select * from Phonebook");
    EXPECT_TRUE(rs.Updatable());
    EXPECT_FALSE(rs.Bof());
    EXPECT_FALSE(rs.Eof());
    EXPECT_EQ(rs.Value("ID").toLongLong(), 1);
    EXPECT_EQ(rs.AbsolutePosition(), 0);
    rs.MovePrevious();
    EXPECT_TRUE(rs.Bof());
    EXPECT_EQ(ErrorOf([&] { rs.Value("ID"); }), db::err::NoCurrentRecord);
    EXPECT_EQ(ErrorOf([&] { rs.MovePrevious(); }), db::err::NoCurrentRecord);
    rs.MoveNext();
    EXPECT_EQ(rs.Value("ID").toLongLong(), 1);
    rs.MoveLast();
    EXPECT_EQ(rs.Value("ID").toLongLong(), 9);
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
    EXPECT_EQ(ErrorOf([&] { rs.MoveNext(); }), db::err::NoCurrentRecord);
    rs.MovePrevious();
    EXPECT_EQ(rs.Value("ID").toLongLong(), 9);
    EXPECT_EQ(rs.RecordCount(), 9);
    rs.SetAbsolutePosition(3);
    EXPECT_EQ(rs.Value("sName").toString(), "O'Brien");
    EXPECT_EQ(ErrorOf([&] { rs.SetAbsolutePosition(9); }), db::err::NoCurrentRecord);

    db::Recordset none(cur, "select * from Phonebook where ID > ?", {100});
    EXPECT_TRUE(none.Bof());
    EXPECT_TRUE(none.Eof());
    EXPECT_EQ(none.RecordCount(), 0);
    EXPECT_EQ(ErrorOf([&] { none.MoveFirst(); }), db::err::NoCurrentRecord);
    EXPECT_EQ(ErrorOf([&] { none.MoveLast(); }), db::err::NoCurrentRecord);
}

TEST_F(PhonebookFixture, FieldsByNameAndNullKeptApart) {
    db::Recordset rs(cur, "select ID, sName as [Name], sNumber from Phonebook order by ID");
    EXPECT_EQ(rs.FieldName(1), "Name");
    EXPECT_EQ(rs.FieldIndex("NAME"), 1);
    EXPECT_EQ(rs.FieldIndex("sName"), -1);
    EXPECT_EQ(ErrorOf([&] { rs.Value("nothing"); }), db::err::ItemNotFound);
    EXPECT_EQ(rs.Value("name").toString(), "Smith");
    rs.MoveNext();
    EXPECT_TRUE(rs.Value("Name").isNull());
    rs.MoveNext();
    EXPECT_FALSE(rs.Value("Name").isNull());
    EXPECT_EQ(rs.Value("Name").toString(), "");
    rs.MoveNext();
    rs.MoveNext();
    EXPECT_EQ(rs.Value("Name").toString(), QString("a") + QChar(0) + "b");
    EXPECT_EQ(rs.Value("id").typeId(), QMetaType::LongLong);
}

TEST_F(PhonebookFixture, EditingAndDeletingWhileMoving) {
    db::Recordset rs(cur, "select * from Phonebook");
    int seen = 0;
    for (int guard = (rs.MoveFirst(), 0); Going(rs, guard); rs.MoveNext()) {
        ++seen;
        if (rs.Value("ID").toLongLong() % 2 == 0) {
            rs.Delete();
            EXPECT_EQ(ErrorOf([&] { rs.Value("ID"); }), db::err::RecordDeleted);
            EXPECT_EQ(ErrorOf([&] { rs.Edit(); }), db::err::RecordDeleted);
        } else {
            rs.Edit();
            rs.SetValue("Variable1", "odd");
            EXPECT_EQ(rs.Value("Variable1").toString(), "odd");  // the edit buffer
            rs.Update();
            EXPECT_EQ(rs.Value("Variable1").toString(), "odd");
        }
    }
    EXPECT_EQ(seen, 9);
    EXPECT_EQ(rs.RecordCount(), 5);
    EXPECT_EQ(cur.Scalar("select count(*) from Phonebook").toInt(), 5);
    EXPECT_EQ(cur.Scalar("select count(*) from Phonebook where Variable1 = 'odd'").toInt(), 5);
    // Moving backwards skips the deleted rows as well.
    QList<qlonglong> back;
    for (rs.MoveLast(); !rs.Bof(); rs.MovePrevious()) back << rs.Value("ID").toLongLong();
    EXPECT_EQ(back, (QList<qlonglong>{9, 7, 5, 3, 1}));

    // A row that another recordset deletes is skipped; an edit stays where the row was even when
    // it no longer matches the condition.
    db::Recordset odd(cur, "select * from Phonebook where Variable1 = ?", {"odd"});
    cur.Execute("delete from Phonebook where ID = 3");
    odd.MoveNext();
    EXPECT_EQ(odd.Value("ID").toLongLong(), 5);
    odd.Edit();
    odd.SetValue("Variable1", "even");
    odd.Update();
    odd.MoveFirst();
    odd.MoveNext();
    EXPECT_EQ(odd.Value("ID").toLongLong(), 5);
    EXPECT_EQ(odd.Value("Variable1").toString(), "even");
    EXPECT_EQ(ErrorOf([&] { odd.Update(); }), db::err::UpdateWithoutEdit);
    EXPECT_EQ(ErrorOf([&] { odd.SetValue("sName", "x"); }), db::err::UpdateWithoutEdit);
}

TEST_F(PhonebookFixture, AddedRowsComeLastAndGiveTheirKey) {
    db::Recordset rs(cur, "select * from Phonebook where sName = ?", {"Smith"});
    EXPECT_EQ(rs.RecordCount(), 2);  // Smith and SMITH
    rs.MoveFirst();
    rs.AddNew();
    rs.SetValue("sName", "Jones");  // does not match the condition: still part of this recordset
    EXPECT_EQ(rs.Value("sName").toString(), "Jones");
    rs.Update();
    EXPECT_EQ(rs.LastModified(), 10);
    EXPECT_EQ(rs.Value("ID").toLongLong(), 1);  // the cursor stays where it was
    rs.MoveLast();
    EXPECT_EQ(rs.Value("ID").toLongLong(), 10);
    EXPECT_EQ(rs.Value("sName").toString(), "Jones");
    EXPECT_EQ(rs.RecordCount(), 3);
    rs.AddNew();
    rs.SetValue("sName", "dropped");
    rs.CancelUpdate();
    EXPECT_EQ(cur.Scalar("select count(*) from Phonebook").toInt(), 10);

    // The job row as the job writer adds it: ordered by the key, read back with MoveLast.
    db::Recordset jobs(cur, "select * from Jobs order by lID");
    for (int i = 1; i <= 3; ++i) {
        jobs.AddNew();
        jobs.SetValue("FNumberOfRecipients", i);
        jobs.Update();
        jobs.MoveLast();
        EXPECT_EQ(jobs.Value("lID").toLongLong(), i);
        EXPECT_EQ(jobs.Value("lID").toLongLong(), jobs.LastModified());
    }
    EXPECT_EQ(jobs.RecordCount(), 3);
}

TEST_F(PhonebookFixture, OrderedAndReadOnlyRecordsets) {
    db::Recordset byName(cur, "select * from Phonebook order by sName, ID");
    byName.MoveFirst();
    EXPECT_TRUE(byName.Value("sName").isNull());
    byName.MoveLast();
    EXPECT_EQ(byName.Value("sName").toString(), "SMITH");
    byName.Edit();
    byName.SetValue("sName", "AAA");
    byName.Update();
    EXPECT_EQ(byName.Value("sName").toString(), "AAA");
    byName.AddNew();
    byName.SetValue("sName", "0");
    byName.Update();
    byName.MoveLast();
    EXPECT_EQ(byName.Value("sName").toString(), "0");  // added rows come last, whatever the order

    db::Recordset grouped(cur, "select sName, count(*) as Counter from Phonebook group by sName order by sName");
    EXPECT_FALSE(grouped.Updatable());
    EXPECT_EQ(ErrorOf([&] { grouped.AddNew(); }), db::err::NotUpdatable);
    EXPECT_EQ(ErrorOf([&] { grouped.Edit(); }), db::err::NotUpdatable);
    EXPECT_EQ(ErrorOf([&] { grouped.Delete(); }), db::err::NotUpdatable);
    grouped.FindFirst({{"sName", db::Op::Eq, "smith"}});
    ASSERT_FALSE(grouped.NoMatch());
    EXPECT_EQ(grouped.Value("Counter").toInt(), 1);

    db::Recordset countries(cur, "select distinct sNumber from Phonebook");
    EXPECT_FALSE(countries.Updatable());
    db::Recordset joined(cur, "select a.ID from Phonebook a, Phonebook b where a.ID = b.ID");
    EXPECT_FALSE(joined.Updatable());
    EXPECT_EQ(joined.RecordCount(), 10);
}

TEST_F(PhonebookFixture, FindWithAwkwardValues) {
    db::Recordset rs(cur, "select * from Phonebook");
    struct Case {
        QVariant value;
        QList<qlonglong> ids;
    };
    const std::vector<Case> cases = {
        {"smith", {1, 9}},                     // case-blind
        {"O'Brien", {4}},                      // apostrophe
        {"o'brien' or '1'='1", {}},            // no SQL made of values
        {QString("a") + QChar(0) + "c", {6}},  // NUL is a character like others
        {QString("a") + QChar(0), {}},
        {"100%", {7}},     // "%" is no wildcard
        {"", {3}},         // empty text, not NULL
        {QVariant(), {}},  // "= Null" matches nothing
    };
    for (const Case& c : cases) {
        const db::Criteria crit{{"SNAME", db::Op::Eq, c.value}};
        EXPECT_EQ(FindAll(rs, crit, true), c.ids) << c.value.toString().toStdString();
        QList<qlonglong> backwards = c.ids;
        std::reverse(backwards.begin(), backwards.end());
        EXPECT_EQ(FindAll(rs, crit, false), backwards) << c.value.toString().toStdString();
    }
    rs.FindFirst({{"sName", db::Op::IsNull, {}}});
    ASSERT_FALSE(rs.NoMatch());
    EXPECT_EQ(rs.Value("ID").toLongLong(), 2);
    rs.FindNext({{"sName", db::Op::IsNull, {}}});
    EXPECT_TRUE(rs.NoMatch());
    EXPECT_EQ(rs.Value("ID").toLongLong(), 2);  // no match leaves the cursor
    rs.FindFirst({{"sName", db::Op::Like, "o'*"}});
    EXPECT_EQ(rs.Value("ID").toLongLong(), 4);
    rs.FindFirst({{"sNumber", db::Op::Eq, "00495"}, {"sName", db::Op::Eq, QString("a") + QChar(0) + "b"}});
    EXPECT_EQ(rs.Value("ID").toLongLong(), 5);
    EXPECT_EQ(ErrorOf([&] { rs.FindFirst({{"nothing", db::Op::Eq, 1}}); }), db::err::ItemNotFound);

    // By key, as the journal windows find "[ID] = n", also through an alias.
    db::Recordset grid(cur, "SELECT ID, sName as [Name] FROM Phonebook ORDER BY ID");
    grid.FindFirst({{"ID", db::Op::Eq, 7}});
    ASSERT_FALSE(grid.NoMatch());
    EXPECT_EQ(grid.Value("Name").toString(), "100%");
    grid.Delete();
    grid.FindFirst({{"ID", db::Op::Eq, "7"}});
    EXPECT_TRUE(grid.NoMatch());
    grid.FindFirst({{"ID", db::Op::Eq, 2}});
    grid.FindNext({{"ID", db::Op::Eq, 2}});
    EXPECT_TRUE(grid.NoMatch());
    db::Recordset journal(cur, "SELECT lID as ID, sName FROM SendJournal ORDER BY lID");
    journal.FindFirst({{"ID", db::Op::Eq, 1}});
    EXPECT_TRUE(journal.NoMatch());
}

TEST_F(PhonebookFixture, ValuesConvertToTheColumnType) {
    db::Recordset rs(cur, "select * from SendJournal");
    rs.AddNew();
    EXPECT_EQ(ErrorOf([&] { rs.SetValue("lJobID", "abc"); }), db::err::DataTypeConversion);
    EXPECT_EQ(ErrorOf([&] { rs.SetValue("dSubmissionDate", "soon"); }), db::err::DataTypeConversion);
    rs.SetValue("lJobID", 2.5);
    rs.SetValue("sRecipient", 491701234);
    rs.SetValue("dSubmissionDate", 45000);
    rs.SetValue("dNotificationDate", "45001.25");
    rs.Update();
    rs.MoveLast();
    EXPECT_EQ(rs.Value("lJobID").toLongLong(), 2);  // halves to even
    EXPECT_EQ(rs.Value("sRecipient"), QVariant("491701234"));
    EXPECT_EQ(rs.Value("dSubmissionDate"), QVariant(45000.0));
    EXPECT_EQ(rs.Value("dNotificationDate"), QVariant(45001.25));
    rs.Close();
    EXPECT_FALSE(rs.IsOpen());
    EXPECT_EQ(ErrorOf([&] { rs.MoveFirst(); }), db::err::ObjectClosed);
}

TEST(RecordsetPaging, LargeTableReadPageByPage) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    {
        db::Transaction tx(cur);
        for (int i = 1; i <= 20000; ++i) {
            cur.Execute("insert into SendJournal (lJobID, sName) values (?, ?)", {i % 3, QString::number(i)});
        }
        tx.Commit();
    }
    db::Recordset rs(cur, "select * from SendJournal where lJobID = ?", {1});
    int n = 0;
    int64_t previous = 0;
    int added = 0;
    for (int guard = 0; Going(rs, guard); rs.MoveNext()) {
        const int64_t id = rs.Value("lID").toLongLong();
        EXPECT_GT(id, previous);
        previous = id;
        ++n;
        if (n % 1000 == 0) {
            // Rows added on the way come once, at the end.
            rs.AddNew();
            rs.SetValue("lJobID", 1);
            rs.Update();
            ++added;
        }
        if (n % 7 == 0) rs.Delete();
    }
    EXPECT_EQ(n, 6667 + added);
    EXPECT_EQ(rs.RecordCount(), n - n / 7);
    // Finding by a text goes through the table's rows by the column, within this recordset only.
    rs.FindFirst({{"sName", db::Op::Eq, "19999"}});
    ASSERT_FALSE(rs.NoMatch());
    EXPECT_EQ(rs.Value("lID").toLongLong(), 19999);
    rs.FindFirst({{"sName", db::Op::Eq, "5"}});  // lJobID 2: not part of it
    EXPECT_TRUE(rs.NoMatch());
    EXPECT_EQ(rs.Value("lID").toLongLong(), 19999);
    rs.FindNext({{"sName", db::Op::Eq, "4"}});  // only rows after the current one
    EXPECT_TRUE(rs.NoMatch());
    rs.FindFirst({{"sName", db::Op::Eq, "4"}});
    EXPECT_EQ(rs.Value("lID").toLongLong(), 4);
    rs.Edit();
    rs.SetValue("lJobID", 2);  // no longer matching the query's condition, still in the recordset
    rs.SetValue("sName", "four");
    rs.Update();
    rs.FindFirst({{"sName", db::Op::Eq, "FOUR"}});
    EXPECT_EQ(rs.Value("lID").toLongLong(), 4);
    rs.FindFirst({{"sName", db::Op::IsNull, {}}});  // the rows added on the way
    ASSERT_FALSE(rs.NoMatch());
    EXPECT_GT(rs.Value("lID").toLongLong(), 20000);
    rs.SetAbsolutePosition(5000);
    EXPECT_EQ(rs.AbsolutePosition(), 5000);
    rs.Requery();  // now without the row moved to another job
    EXPECT_EQ(rs.RecordCount(), n - n / 7 - 1);
    EXPECT_EQ(rs.Value("lID").toLongLong(), 1);
}

// The send journal as its window reads it: keys in pages, the rows counted once, jumps to any
// position reading only the page there.
class JournalPages : public ::testing::Test {
protected:
    static constexpr int64_t kPage = db::Recordset::kKeyPageSize;

    void SetUp() override {
        cur = tmp.Open();
        // 3300 rows with every eleventh deleted, so that positions and keys differ.
        cur.Execute(
            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 3300) "
            "INSERT INTO SendJournal (lJobID, sName) SELECT x % 3, 'Name ' || x FROM n");
        cur.Execute("delete from SendJournal where lID % 11 = 0");
    }
    // The keys the query gives, in order.
    std::vector<qlonglong> Keys(const QString& where = QString()) {
        db::Recordset all(cur, "SELECT lID FROM SendJournal " + where + " ORDER BY lID LIMIT -1 OFFSET 0");
        std::vector<qlonglong> keys;
        for (int guard = 0; Going(all, guard); all.MoveNext()) keys.push_back(all.Value(0).toLongLong());
        return keys;
    }
    static qlonglong At(db::Recordset& rs, int64_t position) {
        rs.SetAbsolutePosition(position);
        return rs.Value("ID").toLongLong();
    }
    dbtest::TempDatabase tmp;
    db::Database cur;
};

TEST_F(JournalPages, FirstLastAndJumpsAcrossPageEdges) {
    struct Case {
        QString where;
        QVariantList params;
    };
    for (const Case& c : {Case{"", {}}, Case{"WHERE lJobID <> ?", {2}}}) {
        SCOPED_TRACE(c.where.toStdString());
        const std::vector<qlonglong> keys = Keys(c.params.isEmpty() ? QString() : "WHERE lJobID <> 2");
        const auto n = static_cast<int64_t>(keys.size());
        ASSERT_GT(n, 7 * kPage + 10);
        db::Recordset rs(cur, "SELECT lID as ID, sName as [Name] FROM SendJournal " + c.where + " ORDER BY lID",
                         c.params);
        EXPECT_EQ(rs.Value("ID").toLongLong(), keys.front());
        EXPECT_EQ(rs.RecordCount(), n);
        rs.MoveLast();
        EXPECT_EQ(rs.Value("ID").toLongLong(), keys.back());
        EXPECT_EQ(rs.AbsolutePosition(), n - 1);
        EXPECT_EQ(rs.Value("Name").toString(), "Name " + QString::number(keys.back()));
        // Jumps in an awkward order: both sides of page edges, pages read from either neighbour.
        for (const int64_t p : {n / 2, 2 * kPage, 2 * kPage - 1, n - kPage - 1, n - kPage, 5 * kPage + 3, kPage - 1,
                                kPage, 4 * kPage - 1, 7 * kPage, int64_t{1}}) {
            EXPECT_EQ(At(rs, p), keys[static_cast<size_t>(p)]) << "position " << p;
        }
        // Every position, backwards from the end and forwards from the start.
        std::vector<qlonglong> back;
        for (rs.MoveLast(); !rs.Bof(); rs.MovePrevious()) back.push_back(rs.Value("ID").toLongLong());
        EXPECT_EQ(std::vector<qlonglong>(back.rbegin(), back.rend()), keys);
        std::vector<qlonglong> forth;
        for (int guard = (rs.MoveFirst(), 0); Going(rs, guard); rs.MoveNext())
            forth.push_back(rs.Value("ID").toLongLong());
        EXPECT_EQ(forth, keys);
        EXPECT_EQ(ErrorOf([&] { rs.SetAbsolutePosition(n); }), db::err::NoCurrentRecord);
    }
}

TEST_F(JournalPages, DeletesOnPageEdges) {
    const std::vector<qlonglong> keys = Keys();
    const auto n = static_cast<int64_t>(keys.size());
    const QString sql = "SELECT lID as ID, sName as [Name] FROM SendJournal ORDER BY lID";
    {
        // The first slot of a page read by a jump; the page before it is read afterwards.
        db::Recordset rs(cur, sql);
        At(rs, 2 * kPage);
        rs.Delete();
        EXPECT_EQ(At(rs, 2 * kPage - 1), keys[2 * kPage - 1]);
        rs.MoveNext();
        EXPECT_EQ(rs.Value("ID").toLongLong(), keys[2 * kPage + 1]);
        EXPECT_EQ(rs.AbsolutePosition(), 2 * kPage + 1);
        EXPECT_EQ(rs.RecordCount(), n - 1);
    }
    {
        // The last slot of the first page, before the next page is read.
        db::Recordset rs(cur, sql);
        At(rs, kPage - 1);
        rs.Delete();
        EXPECT_EQ(At(rs, kPage + 1), keys[kPage + 1]);
        rs.MovePrevious();
        EXPECT_EQ(rs.Value("ID").toLongLong(), keys[kPage]);
        rs.MovePrevious();
        EXPECT_EQ(rs.Value("ID").toLongLong(), keys[kPage - 2]);  // the deleted row is skipped
    }
    {
        // The last row, then the end of the page before the last one (keys as they are now).
        const std::vector<qlonglong> now = Keys();
        const auto m = static_cast<int64_t>(now.size());
        db::Recordset rs(cur, sql);
        rs.MoveLast();
        rs.Delete();
        rs.MoveLast();
        EXPECT_EQ(rs.Value("ID").toLongLong(), now[m - 2]);
        const int64_t lastPageStart = (m - 1) / kPage * kPage;
        EXPECT_EQ(At(rs, lastPageStart - 1), now[lastPageStart - 1]);
        EXPECT_EQ(At(rs, lastPageStart), now[lastPageStart]);
        EXPECT_EQ(rs.RecordCount(), m - 1);
    }
    EXPECT_EQ(cur.Scalar("select count(*) from SendJournal").toLongLong(), n - 3);
}

TEST_F(JournalPages, FindsByKeyAndByTextFarAway) {
    const std::vector<qlonglong> keys = Keys();
    const auto n = static_cast<int64_t>(keys.size());
    db::Recordset rs(cur, "SELECT lID as ID, sName FROM SendJournal ORDER BY lID");
    for (const int64_t p : {n - 10, n / 2, int64_t{3}, 6 * kPage, 6 * kPage - 1, n - 1}) {
        rs.FindFirst({{"ID", db::Op::Eq, keys[static_cast<size_t>(p)]}});
        ASSERT_FALSE(rs.NoMatch()) << p;
        EXPECT_EQ(rs.AbsolutePosition(), p);
        EXPECT_EQ(rs.Value("sName").toString(), "Name " + QString::number(keys[static_cast<size_t>(p)]));
    }
    rs.FindFirst({{"ID", db::Op::Eq, 11 * 150}});  // deleted before the recordset was opened
    EXPECT_TRUE(rs.NoMatch());
    cur.Execute("delete from SendJournal where lID = ?", {keys[4 * kPage]});  // by another, unread
    rs.FindFirst({{"ID", db::Op::Eq, keys[4 * kPage]}});
    EXPECT_TRUE(rs.NoMatch());
    rs.FindFirst({{"sName", db::Op::Eq, "name " + QString::number(keys[n - 5])}});
    ASSERT_FALSE(rs.NoMatch());
    EXPECT_EQ(rs.AbsolutePosition(), n - 5);
    db::Recordset filtered(cur, "SELECT lID as ID FROM SendJournal WHERE lJobID = ? ORDER BY lID", {1});
    filtered.FindFirst({{"ID", db::Op::Eq, 3000}});  // lJobID 0: not one of its rows
    EXPECT_TRUE(filtered.NoMatch());
    filtered.FindFirst({{"ID", db::Op::Eq, 3001}});
    ASSERT_FALSE(filtered.NoMatch());
    EXPECT_EQ(filtered.Value("ID").toLongLong(), 3001);
}

TEST_F(JournalPages, RowsOthersChangeInUnreadPages) {
    const std::vector<qlonglong> keys = Keys();
    const auto n = static_cast<int64_t>(keys.size());
    db::Recordset rs(cur, "SELECT lID as ID FROM SendJournal ORDER BY lID");
    EXPECT_EQ(rs.RecordCount(), n);
    At(rs, n - 1);
    // Deleted by another in pages not read yet, and added: the others are all there once, in
    // order, and the added row is not.
    cur.Execute("delete from SendJournal where lID in (?, ?)", {keys[3 * kPage + 7], keys[n - 2]});
    cur.Execute("insert into SendJournal (lJobID) values (9)");
    std::vector<qlonglong> seen;
    for (int guard = (rs.MoveFirst(), 0); Going(rs, guard); rs.MoveNext()) seen.push_back(rs.Value("ID").toLongLong());
    std::vector<qlonglong> expected = keys;
    expected.erase(expected.begin() + (n - 2));
    expected.erase(expected.begin() + (3 * kPage + 7));
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(rs.RecordCount(), n - 2);
    rs.Requery();
    EXPECT_EQ(rs.RecordCount(), n - 1);
}

// A phone book ordered by a column, as the main window's grid and the search dialog read it:
// from the column's index page by page (no WHERE clause), or every key at once from a sorted scan
// (a WHERE clause, or a column without an index). Either way the rows come in the column's order
// (rows of one value in key order), and jumps, finds and deletes land where that order says.
class OrderedPages : public ::testing::Test {
protected:
    static constexpr int64_t kPage = db::Recordset::kKeyPageSize;

    void SetUp() override {
        cur = tmp.Open();
        // 1500 rows: names out of order, repeated, in other case, Null and empty ones; numbers
        // repeated every 700 rows; Variable1 (no index) out of order too.
        db::Transaction tx(cur);
        for (int i = 1; i <= 1500; ++i) {
            QVariant name = QStringLiteral("Name %1").arg((i * 7919) % 1201);
            if (i % 97 == 0) name = QVariant();
            if (i % 89 == 0) name = QString("");
            if (i % 5 == 0) name = name.toString().toUpper();
            cur.Execute("insert into Phonebook (sName, sNumber, Variable1) values (?, ?, ?)",
                        {name, QStringLiteral("0049%1").arg(i % 700), QStringLiteral("v%1").arg((i * 31) % 977)});
        }
        tx.Commit();
    }
    // The IDs in the order of the reference query (SQLite's own, read at once).
    std::vector<qlonglong> Ids(const QString& sql, const QVariantList& params = {}) {
        db::Recordset all(cur, sql + " LIMIT -1", params);
        std::vector<qlonglong> ids;
        for (int guard = 0; Going(all, guard); all.MoveNext()) ids.push_back(all.Value(0).toLongLong());
        return ids;
    }
    static qlonglong At(db::Recordset& rs, int64_t position) {
        rs.SetAbsolutePosition(position);
        return rs.Value("ID").toLongLong();
    }
    dbtest::TempDatabase tmp;
    db::Database cur;
};

TEST_F(OrderedPages, RowsComeInTheColumnsOrderWhereverTheCursorGoes) {
    struct Case {
        QString sql;
        QString reference;
        QVariantList params{};
    };
    const std::vector<Case> cases = {
        {"select * from Phonebook order by sName", "select ID from Phonebook order by sName, ID"},
        {"select * from Phonebook order by sName asc", "select ID from Phonebook order by sName, ID"},
        {"select * from Phonebook order by sName desc", "select ID from Phonebook order by sName desc, ID desc"},
        {"select ID, sName as [Name], sNumber from Phonebook order by [Name]",
         "select ID from Phonebook order by sName, ID"},
        {"select * from Phonebook where sNumber like ? or sName like ? order by sName",
         "select ID from Phonebook where sNumber like ? or sName like ? order by sName, ID",
         {"*1*", "*3*"}},
        {"select * from Phonebook order by Variable1 desc",
         "select ID from Phonebook order by Variable1 desc, ID desc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        const std::vector<qlonglong> ids = Ids(c.reference, c.params);
        const auto n = static_cast<int64_t>(ids.size());
        ASSERT_GT(n, 2 * kPage);
        {
            db::Recordset rs(cur, c.sql, c.params);
            EXPECT_TRUE(rs.Updatable());
            EXPECT_EQ(rs.RecordCount(), n);
            std::vector<qlonglong> seen;
            for (int guard = 0; Going(rs, guard); rs.MoveNext()) seen.push_back(rs.Value("ID").toLongLong());
            EXPECT_EQ(seen, ids);
        }
        {
            // Jumps far apart, each in a page not read yet, and back.
            db::Recordset rs(cur, c.sql, c.params);
            for (const int64_t p : {n - 1, n / 2, kPage + 3, n - kPage - 1, 2 * kPage - 1, int64_t{0}, n / 2 + 1}) {
                EXPECT_EQ(At(rs, p), ids[static_cast<size_t>(p)]) << p;
            }
            rs.MoveLast();
            for (int64_t p = n - 1; p >= n - kPage - 5; --p, rs.MovePrevious())
                ASSERT_EQ(rs.Value("ID").toLongLong(), ids[static_cast<size_t>(p)]) << p;
        }
        {
            // Finding by the key and by a number lands on the row's place in the order.
            db::Recordset rs(cur, c.sql, c.params);
            for (const int64_t p : {n - 2, int64_t{5}, n / 3, 2 * kPage + 1}) {
                rs.FindFirst({{"ID", db::Op::Eq, ids[static_cast<size_t>(p)]}});
                ASSERT_FALSE(rs.NoMatch()) << p;
                EXPECT_EQ(rs.AbsolutePosition(), p);
            }
            const QString number = cur.Scalar("select sNumber from Phonebook where ID = ?", {ids[n / 2]}).toString();
            int64_t first = -1, second = -1;
            for (int64_t p = 0; p < n && second < 0; ++p) {
                const qlonglong id = ids[static_cast<size_t>(p)];
                if (cur.Scalar("select sNumber from Phonebook where ID = ?", {id}).toString() != number) continue;
                (first < 0 ? first : second) = p;
            }
            rs.FindFirst({{"sNumber", db::Op::Eq, number}});
            ASSERT_FALSE(rs.NoMatch());
            EXPECT_EQ(rs.AbsolutePosition(), first);
            rs.FindNext({{"sNumber", db::Op::Eq, number}});
            EXPECT_EQ(rs.NoMatch(), second < 0);
            if (second >= 0) {
                EXPECT_EQ(rs.AbsolutePosition(), second);
            }
            rs.FindFirst({{"sNumber", db::Op::Eq, "nowhere"}});
            EXPECT_TRUE(rs.NoMatch());
        }
    }
}

TEST_F(OrderedPages, DeletedRowsKeepTheirPlacesAndTheGridReadsWithoutMovingTheCursor) {
    const std::vector<qlonglong> ids = Ids("select ID from Phonebook order by sName, ID");
    const auto n = static_cast<int64_t>(ids.size());
    db::Recordset rs(cur, "select * from Phonebook order by sName");
    // Deleted in the first pages and near the end; the pages between are read afterwards, from
    // either side.
    for (const int64_t p : {int64_t{3}, kPage - 1, kPage, n - 2}) {
        At(rs, p);
        rs.Delete();
    }
    EXPECT_EQ(rs.RecordCount(), n - 4);
    for (const int64_t p : {n / 2, 2 * kPage, n - 3, n - kPage, kPage + 1, int64_t{4}})
        EXPECT_EQ(At(rs, p), ids[static_cast<size_t>(p)]) << p;
    std::vector<QVariant> values;
    EXPECT_FALSE(rs.ReadRow(kPage, values));
    rs.FindFirst({{"ID", db::Op::Eq, ids[n / 2 + 7]}});
    EXPECT_EQ(rs.AbsolutePosition(), n / 2 + 7);

    // A row read for the grid leaves the cursor and a row being added as they are.
    At(rs, 10);
    rs.AddNew();
    rs.SetValue("sName", "Added");
    ASSERT_TRUE(rs.ReadRow(n - 1, values));
    EXPECT_EQ(values[0].toLongLong(), ids[n - 1]);
    EXPECT_FALSE(rs.ReadRow(n + 5, values));
    rs.Update();
    EXPECT_EQ(rs.AbsolutePosition(), 10);
    rs.MoveLast();
    EXPECT_EQ(rs.Value("sName").toString(), "Added");  // added rows come last
}

// A find on a recordset just opened reaches rows on pages not read yet.
TEST(RecordsetFindPages, FindsReferencesPastTheFirstPageOnAFreshRecordset) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    {
        db::Transaction tx(cur);
        for (int i = 1; i <= 600; ++i) {
            cur.Execute("insert into SendJournal (sTransactionReferenceNumber) values (?)",
                        {"R_" + QString::number(i)});
        }
        tx.Commit();
    }
    for (const int target : {1, 100, 256, 257, 300, 513, 600}) {
        db::Recordset rs(cur, "SELECT * from SendJournal");
        rs.FindFirst({{"sTransactionReferenceNumber", db::Op::Eq, "R_" + QString::number(target)}});
        ASSERT_FALSE(rs.NoMatch()) << target;
        EXPECT_EQ(rs.Value("sTransactionReferenceNumber").toString(), "R_" + QString::number(target));
        EXPECT_EQ(rs.AbsolutePosition(), target - 1);
    }
}

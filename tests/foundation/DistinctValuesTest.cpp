// The distinct values of a column as the lazy drop-down lists read them: complete and in the
// order GROUP BY gives, page by page from either end and from a prefix, Null kept apart or folded
// into the empty text, under a fixed condition.
#include <gtest/gtest.h>

#include "DbFixtures.h"
#include "db/Recordset.h"
#include "db/Transaction.h"
#include "foundation/DistinctValues.h"
#include "ui/LazyValueListModel.h"

using client::DistinctValues;

namespace {

class DistinctValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        cur = tmp.Open();
        // 1300 names, most twice and some in other case, a Null and an empty one, over two jobs.
        db::Transaction tx(cur);
        cur.Execute("insert into SendJournal (lJobID, sName) values (1, NULL), (2, '')");
        for (int i = 1; i <= 1300; ++i) {
            const QString name = QStringLiteral("Name %1").arg((i * 7) % 1300, 4, 10, QLatin1Char('0'));
            cur.Execute("insert into SendJournal (lJobID, sName) values (?, ?)", {i % 2 + 1, name});
            if (i % 3 == 0) cur.Execute("insert into SendJournal (lJobID, sName) values (1, ?)", {name.toUpper()});
        }
        tx.Commit();
    }
    // What GROUP BY gives, read at once (Null shown as the empty text; of the spellings of a
    // name, the largest in binary order).
    QStringList Grouped(const QString& where = QString()) {
        db::Recordset rs(
            cur, "select max(sName collate binary) from SendJournal " + where + " group by sName order by sName");
        QStringList out;
        for (; !rs.Eof(); rs.MoveNext()) out << rs.Value(0).toString();
        return out;
    }
    static QStringList Texts(const ui::LazyValueListModel& model) {
        QStringList out;
        for (int row = model.HeadCount(); row < model.rowCount(); ++row) out << model.index(row).data().toString();
        return out;
    }
    dbtest::TempDatabase tmp;
    db::Database cur;
};

}  // namespace

TEST_F(DistinctValuesTest, ListsAreCompleteAndInOrderReadFromEitherEndOrAPrefix) {
    const QStringList all = Grouped();
    ASSERT_GT(all.size(), 1300);
    ASSERT_TRUE(all[0].isEmpty() && all[1].isEmpty());  // Null, then the empty text
    const DistinctValues names(cur, "SendJournal", "sName");
    {
        ui::LazyValueListModel model(names.Reader());
        model.Arm();
        EXPECT_EQ(model.HeldValues(), model.PageSize());
        EXPECT_TRUE(model.index(0).data().toString().isEmpty());
        while (model.canFetchMore()) model.fetchMore();
        EXPECT_EQ(Texts(model), all);
    }
    {
        // A prefix reads the values at it, and the list reads on from there both ways.
        ui::LazyValueListModel model(names.Reader());
        model.SetPageSize(100);
        model.Arm();
        const int row = model.Seek("name 07");
        ASSERT_GE(row, 0);
        EXPECT_EQ(model.index(row).data().toString(), "Name 0700");
        EXPECT_LE(model.HeldValues(), 200);
        while (model.CanFetchBefore()) model.FetchBefore();
        while (model.canFetchMore()) model.fetchMore();
        EXPECT_EQ(Texts(model), all);
        EXPECT_EQ(model.Seek("nobody"), -1);
        EXPECT_EQ(model.FirstBeginningWith("name 12")->toString(), "Name 1200");
    }
    // A remembered value is found without regard to case; the empty text finds Null first.
    EXPECT_EQ(names.Find("NAME 0007")->toString(), "Name 0007");
    EXPECT_TRUE(names.Find("")->isNull());
    EXPECT_FALSE(names.Find("Name 9999"));
}

TEST_F(DistinctValuesTest, AConditionNarrowsAndFoldingMakesNullAndEmptyOneEntry) {
    const QStringList jobOne = Grouped("where lJobID = 1");
    DistinctValues names(cur, "SendJournal", "sName", "lJobID = ?", {1});
    ui::LazyValueListModel model(names.Reader());
    model.SetPageSize(64);
    model.Arm();
    while (model.canFetchMore()) model.fetchMore();
    EXPECT_EQ(Texts(model), jobOne);
    EXPECT_TRUE(names.Any());
    EXPECT_FALSE(DistinctValues(cur, "SendJournal", "sName", "lJobID = ?", {3}).Any());

    // Folded: one empty entry for Null and the empty text, from the start and from the end.
    QStringList folded = Grouped();
    folded.removeAt(1);
    names = DistinctValues(cur, "SendJournal", "sName");
    names.FoldNullIntoEmpty(true);
    for (const int pageSize : {1, 2, 500}) {
        ui::LazyValueListModel forward(names.Reader());
        forward.SetPageSize(pageSize);
        forward.Arm();
        while (forward.canFetchMore()) forward.fetchMore();
        EXPECT_EQ(Texts(forward), folded) << pageSize;
    }
    ui::LazyValueListModel backward(names.Reader());
    backward.SetPageSize(7);
    backward.ShowValue(QString("Name 0003"));
    backward.Arm();
    while (backward.CanFetchBefore()) backward.FetchBefore();
    EXPECT_EQ(Texts(backward).mid(0, 5), folded.mid(0, 5));
}

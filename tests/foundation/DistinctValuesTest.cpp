// The distinct values of a column as the lazy drop-down lists read them: complete and in the
// order GROUP BY gives, page by page from either end and from a prefix, Null kept apart or folded
// into the empty text, under a fixed condition.
#include <gtest/gtest.h>

#include <map>
#include <optional>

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

// A prefix typed into a lazy list finds the same value whether the list is held whole (one page)
// or read page by page (three pages): the first value in the list's order that begins with the
// text without regard to case, accented initials typed in either case included. The reference is
// made here from the raw values: grouped and ordered as the database's NOCASE does (UTF-8 bytes,
// ASCII letters lower-cased), the spelling shown the largest in binary order, and compared by
// case folding.
TEST(DistinctValuesPrefix, TypedTextFindsTheSameValueAtAnyListLength) {
    const QStringList accented{
        "Ärger GmbH",
        "ärgerlich",
        "Émile Zola",
        "émigré",
        "Øresund",
        "øl",
        "Straße 5",
        "STRASSE 7",
        "ẞ-Test",
        "ſtadt",
        "\u212A-Wert",
        "İstanbul",
        "istanbul",
        "ıspanak",
        "zoë",
        "Zoe",
        "😀 smile",
        "Name 0700 b",
        "",
        "\U00010400\U0001042F\U00010445 (Deseret, with case above U+FFFF)",
    };
    const std::vector<const char*> typed{"ä",           "Ä",
                                         "är",          "ÄRG",
                                         "ärgerl",      "é",
                                         "É",           "émi",
                                         "ÉMILE z",     "ø",
                                         "Ø",           "s",
                                         "S",           "ſ",
                                         "st",          "strasse",
                                         "straß",       "ß",
                                         "ẞ",           "k",
                                         "K",           "\u212A",
                                         "i",           "İ",
                                         "ı",           "I",
                                         "z",           "zo",
                                         "ZOË",         "😀",
                                         "name 07",     "NAME 0700 B",
                                         "nobody",      "x",
                                         "Ärger GmbHx", "\U00010428",
                                         "\U00010400",  "\U00010428\U00010407"};

    const auto reference = [](const QStringList& raw, const QString& text) -> std::optional<QString> {
        std::map<QByteArray, QString> groups;  // NOCASE key -> the spelling shown
        for (const QString& v : raw) {
            QByteArray key = v.toUtf8();
            for (char& c : key) {
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
            }
            auto it = groups.find(key);
            if (it == groups.end()) {
                groups.emplace(key, v);
            } else if (v.toUtf8() > it->second.toUtf8()) {
                it->second = v;
            }
        }
        for (const auto& [key, shown] : groups) {
            if (shown.toCaseFolded().startsWith(text.toCaseFolded())) return shown;
        }
        return std::nullopt;
    };

    for (const int fillers : {0, 1200}) {
        dbtest::TempDatabase tmp;
        db::Database cur = tmp.Open();
        QStringList raw = accented;
        {
            db::Transaction tx(cur);
            cur.Execute("insert into SendJournal (sName) values (NULL)");
            for (int i = 0; i < fillers; ++i) raw << QStringLiteral("Name %1").arg(i, 4, 10, QLatin1Char('0'));
            for (const QString& v : raw) cur.Execute("insert into SendJournal (sName) values (?)", {v});
            tx.Commit();
        }
        const DistinctValues names(cur, "SendJournal", "sName");
        for (const char* t : typed) {
            const QString text = QString::fromUtf8(t);
            const std::optional<QString> expected = reference(raw, text);
            ui::LazyValueListModel model(names.Reader());
            model.Arm();
            ASSERT_EQ(model.HoldsAll(), fillers == 0);
            const std::optional<QVariant> first = model.FirstBeginningWith(text);
            const int row = model.Seek(text);
            if (!expected) {
                EXPECT_FALSE(first) << t << " in " << fillers;
                EXPECT_EQ(row, -1) << t << " in " << fillers;
                continue;
            }
            ASSERT_TRUE(first) << t << " in " << fillers;
            EXPECT_EQ(first->toString(), *expected) << t << " in " << fillers;
            ASSERT_GE(row, 0) << t << " in " << fillers;
            EXPECT_EQ(model.index(row).data().toString(), *expected) << t << " in " << fillers;
        }
    }
}

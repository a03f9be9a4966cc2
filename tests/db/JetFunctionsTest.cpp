#include <gtest/gtest.h>

#include "DbFixtures.h"
#include "db/Database.h"
#include "db/DbError.h"
#include "db/JetFunctions.h"
#include "db/Recordset.h"

namespace {

struct LikeCase {
    const char* value;
    const char* pattern;
    bool match;
};

const LikeCase kLikeCases[] = {
    {"Smith", "s*", true},      {"Smith", "*ITH", true},    {"Smith", "*mi*", true},  {"Smith", "mi", false},
    {"abc", "a?c", true},       {"ac", "a?c", false},       {"a1c", "a#c", true},     {"abc", "a#c", false},
    {"b", "[a-c]", true},       {"B", "[a-c]", true},       {"q", "[A-Z]", true},     {"d", "[a-c]", false},
    {"d", "[!a-c]", true},      {"b", "[!a-c]", false},     {"x", "[xyz]", true},     {"a*c", "a[*]c", true},
    {"abc", "a[*]c", false},    {"a?", "a[?]", true},       {"#", "[#]", true},       {"[", "[[]", true},
    {"a]", "a]", true},         {"-", "[a-]", true},        {"100%", "100%", true},   {"1005", "100%", false},
    {"a_c", "a_c", true},       {"abc", "a_c", false},      {"", "*", true},          {"", "", true},
    {"x", "", false},           {"ab", "a[]b", true},       {"aXbXc", "a*b*c", true}, {"abcb", "*b", true},
    {"abcbd", "*b", false},     {"0049170", "0049*", true}, {"it's", "*'s", true},    {"Müller", "mÜLLER", true},
    {"Straße", "STRA?E", true}, {"abc", "**c", true},       {"a\nb", "a?b", true},
};

int ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const db::DbError& e) {
        return e.Number();
    }
    return 0;
}

}  // namespace

TEST(JetLike, PatternsAndValues) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    for (const LikeCase& c : kLikeCases) {
        const QString value = QString::fromUtf8(c.value), pattern = QString::fromUtf8(c.pattern);
        EXPECT_EQ(db::JetLike(value, pattern), c.match) << c.value << " like " << c.pattern;
        // The same through SQL, where the queries use it.
        EXPECT_EQ(cur.Scalar("select ? like ?", {value, pattern}).toInt(), c.match ? 1 : 0)
            << c.value << " like " << c.pattern;
    }
    EXPECT_TRUE(cur.Scalar("select null like '*'").isNull());
    EXPECT_TRUE(cur.Scalar("select 'a' like null").isNull());
    EXPECT_EQ(cur.Scalar("select 12345 like '12#4*'").toInt(), 1);
}

TEST(JetLike, MalformedPatternsFail) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    for (const char* p : {"[abc", "a[", "*[", "[z-a]"}) {
        EXPECT_EQ(ErrorOf([&] { db::JetLike("abc", p); }), db::err::InvalidPattern) << p;
        EXPECT_EQ(ErrorOf([&] { cur.Scalar("select 'abc' like ?", {QString(p)}); }), db::err::InvalidPattern) << p;
    }
    EXPECT_EQ(ErrorOf([&] { cur.Scalar("select 'abc' like 'a%' escape '!'"); }), db::err::InvalidPattern);
}

TEST(JetLike, PhonebookSearchQuery) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    cur.Execute("insert into Phonebook (sName, sNumber, Variable1) values ('Anna Abel', '0049171', 'x')");
    cur.Execute("insert into Phonebook (sName, sNumber, Variable3) values ('Bert', '0043664', 'Dear AB')");
    cur.Execute("insert into Phonebook (sName, sNumber) values ('Carl', '0041')");
    const QString sql =
        "SELECT ID, sName as [Name], sNumber as [Number], Variable1 as [First Name], Variable2 as [Salutation], "
        "Variable3 as [Greeting] FROM Phonebook WHERE (sName like ? or sNumber like ? or Variable1 like ? or "
        "Variable2 like ? or Variable3 like ?)  order by sName asc";
    const QString p = "*ab*";
    db::Recordset rs(cur, sql, {p, p, p, p, p});
    EXPECT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(rs.Value("Name").toString(), "Anna Abel");
    EXPECT_EQ(rs.Value("first name").toString(), "x");
    db::Recordset digits(cur, sql, QVariantList(5, "*#6#4*"));
    EXPECT_EQ(digits.RecordCount(), 1);
    EXPECT_EQ(digits.Value("Number").toString(), "0043664");
}

TEST(JetFunctions, IIfAndCVDate) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    struct Case {
        QVariant cond;
        const char* result;
    };
    for (const Case& c :
         std::vector<Case>{{1, "y"}, {-1, "y"}, {0, "n"}, {QVariant(), "n"}, {0.5, "y"}, {"2", "y"}, {"0", "n"}}) {
        EXPECT_EQ(cur.Scalar("select IIf(?, 'y', 'n')", {c.cond}).toString(), c.result)
            << c.cond.toString().toStdString();
    }
    EXPECT_EQ(ErrorOf([&] { cur.Scalar("select IIf('maybe', 1, 2)"); }), db::err::DataTypeConversion);
    EXPECT_TRUE(cur.Scalar("select iif(1, null, 2)").isNull());

    EXPECT_EQ(cur.Scalar("select CVDate(0.5)").toDouble(), 0.5);
    EXPECT_EQ(cur.Scalar("select CVDate(45000)").toDouble(), 45000.0);
    EXPECT_TRUE(cur.Scalar("select CVDate(null)").isNull());
    EXPECT_EQ(cur.Scalar("select CVDate('2023-03-15 12:00:00')").toDouble(), 45000.5);
    EXPECT_EQ(cur.Scalar("select CVDate('2023-03-15')").toDouble(), 45000.0);
    EXPECT_EQ(ErrorOf([&] { cur.Scalar("select CVDate('tomorrow')"); }), db::err::DataTypeConversion);
    EXPECT_EQ(ErrorOf([&] { cur.Scalar("select CVDate(1e9)"); }), db::err::DataTypeConversion);
}

// The transfer time query of the message details window, over pairs of submission and
// notification dates.
TEST(JetFunctions, TransferTimeQuery) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    const double t = 45000.25;
    struct Case {
        QVariant submitted, notified, expected;
    };
    const std::vector<Case> cases = {
        {QVariant(), QVariant(), QVariant()},
        {t, QVariant(), QVariant()},
        {QVariant(), t, QVariant()},
        {t, t + 0.5, QVariant(0.5)},
        {t, t + 1.0, QVariant(1.0)},
        {t, t + 1.5, "> 24h"},
        {t, t + 2.0, "> 24h"},
        {t, t + 2.5, "> 48h"},
        {t, t + 3.25, "> 72h"},
        {0.0, t, "> 72h"},
        {t, 0.0, QVariant()},
        {t, t, QVariant(0.0)},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        cur.Execute("insert into SendJournal (dSubmissionDate, dNotificationDate) values (?, ?)",
                    {cases[i].submitted, cases[i].notified});
        const int64_t id = cur.LastInsertKey();
        db::Recordset rs(cur,
                         "select IIf([dNotificationDate]-[dSubmissionDate]>3,'> 72h',IIf([dNotificationDate]-["
                         "dSubmissionDate]>2,'> 48h',IIf([dNotificationDate]-[dSubmissionDate]>1,'> "
                         "24h',IIf([dSubmissionDate]<>0 And [dNotificationDate]<>0,CVDate([dNotificationDate]-["
                         "dSubmissionDate]),Null)))) AS TransferTime, * from SendJournal where lID = " +
                             QString::number(id));
        ASSERT_FALSE(rs.Eof());
        EXPECT_FALSE(rs.Updatable());
        EXPECT_EQ(rs.Value("lID").toLongLong(), id);
        const QVariant got = rs.Value("TransferTime");
        const QVariant& expected = cases[i].expected;
        if (expected.isNull()) {
            EXPECT_TRUE(got.isNull()) << i << ": " << got.toString().toStdString();
        } else if (expected.typeId() == QMetaType::Double) {
            EXPECT_NEAR(got.toDouble(), expected.toDouble(), 1e-9) << i;
        } else {
            EXPECT_EQ(got.toString(), expected.toString()) << i;
        }
    }
}

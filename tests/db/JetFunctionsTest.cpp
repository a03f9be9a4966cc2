/*
 * Checks the LIKE, IIf and CVDate functions that the database layer gives its SQL. LIKE is tested
 * three ways: a table of hand-written cases, malformed patterns that must raise an error, and a
 * cross product of values and patterns whose expected answers come from a regular expression built
 * here. Patterns go both through the direct call and through SQL, so a difference between the two
 * paths shows up. Tests share no state: each opens its own temporary database, declared before the
 * connection so that it is destroyed after it. Two longer queries, a phonebook search and a
 * transfer time calculation, exercise the functions in combination.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <optional>
#include <set>

#include "DbFixtures.h"
#include "db/Database.h"
#include "db/DbError.h"
#include "db/JetFunctions.h"
#include "db/Recordset.h"

namespace {

// One expected answer. Both strings hold UTF-8 bytes and must be converted with fromUtf8 before
// matching, or the rows with umlauts and emoji would compare wrongly.
struct LikeCase {
    const char* value;
    const char* pattern;
    bool match;
};

// The whole value has to match, not a part of it: "mi" fails on "Smith" while "*mi*" succeeds.
// Brackets take the sting out of a wildcard, so "a[*]c" matches "a*c" but not "abc", and "[[]"
// stands for a single "[". A "]" with no opening bracket is an ordinary character, a hyphen at the
// end of a class is itself, and an empty "[]" matches nothing wide, so "a[]b" matches "ab". The
// SQL wildcards "%" and "_" have no special meaning here: "100%" does not match "1005".
const LikeCase kLikeCases[] = {
    {"Smith", "s*", true},
    {"Smith", "*ITH", true},
    {"Smith", "*mi*", true},
    {"Smith", "mi", false},
    {"abc", "a?c", true},
    {"ac", "a?c", false},
    {"a1c", "a#c", true},
    {"abc", "a#c", false},
    {"b", "[a-c]", true},
    {"B", "[a-c]", true},
    {"q", "[A-Z]", true},
    {"d", "[a-c]", false},
    {"d", "[!a-c]", true},
    {"b", "[!a-c]", false},
    {"x", "[xyz]", true},
    {"a*c", "a[*]c", true},
    {"abc", "a[*]c", false},
    {"a?", "a[?]", true},
    {"#", "[#]", true},
    {"[", "[[]", true},
    {"a]", "a]", true},
    {"-", "[a-]", true},
    {"100%", "100%", true},
    {"1005", "100%", false},
    {"a_c", "a_c", true},
    {"abc", "a_c", false},
    {"", "*", true},
    {"", "", true},
    {"x", "", false},
    {"ab", "a[]b", true},
    {"aXbXc", "a*b*c", true},
    {"abcb", "*b", true},
    {"abcbd", "*b", false},
    {"0049170", "0049*", true},
    {"it's", "*'s", true},
    {"Müller", "mÜLLER", true},
    {"Straße", "STRA?E", true},
    {"abc", "**c", true},
    {"a\nb", "a?b", true},
    // "?" takes one UTF-16 unit: a character beyond the Basic Multilingual Plane takes two.
    {"a😀b", "a??b", true},
    {"a😀b", "a?b", false},
};

// Runs the callable and turns a DbError into its number, so that a test can compare it with
// EXPECT_EQ. A result of 0 means nothing was thrown. Exceptions of another type are not caught and
// fail the test in the usual gtest way.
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
    // The table's row goes into the failure message, since one loop covers all cases and a line
    // number alone would not tell which one failed.
    for (const LikeCase& c : kLikeCases) {
        const QString value = QString::fromUtf8(c.value), pattern = QString::fromUtf8(c.pattern);
        EXPECT_EQ(db::JetLike(value, pattern), c.match) << c.value << " like " << c.pattern;
        // The same through SQL, where the queries use it.
        EXPECT_EQ(cur.Scalar("select ? like ?", {value, pattern}).toInt(), c.match ? 1 : 0)
            << c.value << " like " << c.pattern;
    }
    // A null operand makes the result null rather than false, even for "*", which matches every
    // string including the empty one.
    EXPECT_TRUE(cur.Scalar("select null like '*'").isNull());
    EXPECT_TRUE(cur.Scalar("select 'a' like null").isNull());
    // A number on the left is matched by its text: "12" is literal, "#" takes the 3, "4" is
    // literal and "*" takes the 5.
    EXPECT_EQ(cur.Scalar("select 12345 like '12#4*'").toInt(), 1);
}

TEST(JetLike, MalformedPatternsFail) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    // Three of these open a class that is never closed; the last has a range whose end comes
    // before its start. The error is required from the direct call and from SQL alike.
    for (const char* p : {"[abc", "a[", "*[", "[z-a]"}) {
        EXPECT_EQ(ErrorOf([&] { db::JetLike("abc", p); }), db::err::InvalidPattern) << p;
        EXPECT_EQ(ErrorOf([&] { cur.Scalar("select 'abc' like ?", {QString(p)}); }), db::err::InvalidPattern) << p;
    }
    // LIKE with an ESCAPE clause is refused with the same error, although the pattern itself would
    // be well formed without it.
    EXPECT_EQ(ErrorOf([&] { cur.Scalar("select 'abc' like 'a%' escape '!'"); }), db::err::InvalidPattern);
}

TEST(JetLike, PhonebookSearchQuery) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    cur.Execute("insert into Phonebook (sName, sNumber, Variable1) values ('Anna Abel', '0049171', 'x')");
    cur.Execute("insert into Phonebook (sName, sNumber, Variable3) values ('Bert', '0043664', 'Dear AB')");
    cur.Execute("insert into Phonebook (sName, sNumber) values ('Carl', '0041')");
    // The same pattern has to be bound five times, once for each "?". The aliases in brackets
    // become the field names by which the values are read below.
    const QString sql =
        "SELECT ID, sName as [Name], sNumber as [Number], Variable1 as [First Name], Variable2 as [Salutation], "
        "Variable3 as [Greeting] FROM Phonebook WHERE (sName like ? or sNumber like ? or Variable1 like ? or "
        "Variable2 like ? or Variable3 like ?)  order by sName asc";
    const QString p = "*ab*";
    db::Recordset rs(cur, sql, {p, p, p, p, p});
    // Anna is found by her name and Bert by "Dear AB" in Variable3, both regardless of case. Carl
    // has "ab" in none of his inserted columns. Sorting by name puts Anna first, so she is the
    // current record.
    EXPECT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(rs.Value("Name").toString(), "Anna Abel");
    // The alias is "First Name"; reading it in lower case checks that field lookup ignores case.
    EXPECT_EQ(rs.Value("first name").toString(), "x");
    // The pattern needs a digit, 6, a digit, 4 in a row. In "0043664" that is the run 3664; the
    // other two numbers contain no 6.
    db::Recordset digits(cur, sql, QVariantList(5, "*#6#4*"));
    EXPECT_EQ(digits.RecordCount(), 1);
    EXPECT_EQ(digits.Value("Number").toString(), "0043664");
}

// The differential table: the program's LIKE against a regular expression made here from the
// pattern (case-insensitive in Unicode), over every pair of the values and patterns below, once on
// QStrings and once through SQL, where every row of a statement meets the pattern compiled once.
namespace {

// One character as a regular expression literal.
QString RegexChar(char32_t c) {
    return QStringLiteral("\\x{%1}").arg(static_cast<uint>(c), 0, 16);
}

// The pattern as an anchored regular expression: "*" any run, "?" any one character, "#" one
// digit, "[...]" a class ("!" negates it), anything else itself. Empty when the pattern is malformed.
std::optional<QRegularExpression> ReferenceRegex(const QString& pattern) {
    // \A and \z tie the match to the whole value. Unlike "$", \z does not accept a position before
    // a final newline.
    QString re = QStringLiteral("\\A(?:");
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c.isHighSurrogate() && i + 1 < pattern.size() && pattern[i + 1].isLowSurrogate()) {
            re += RegexChar(QChar::surrogateToUcs4(c, pattern[i + 1]));
            ++i;
            continue;
        }
        if (c == '*') {
            re += QStringLiteral(".*");
        } else if (c == '?') {
            re += QStringLiteral(".");
        } else if (c == '#') {
            re += QStringLiteral("[0-9]");
        } else if (c == '[') {
            // The first "]" after the bracket ends the class, so "[[]" has the body "[" and a
            // class cannot contain "]".
            const qsizetype close = pattern.indexOf(']', i + 1);
            if (close < 0) return std::nullopt;
            QString body = pattern.mid(i + 1, close - i - 1);
            const bool negated = body.startsWith('!');
            if (negated) body.remove(0, 1);
            // Moves to the closing bracket before the empty-body check, so that the continue there
            // also resumes behind the class.
            i = close;
            // "[]" adds nothing to the expression, while "[!]" excludes nothing and so takes any
            // one character. "a[]b*" thus becomes "ab" followed by any run.
            if (body.isEmpty()) {
                if (negated) re += QStringLiteral(".");
                continue;
            }
            QString cls;
            for (qsizetype j = 0; j < body.size(); ++j) {
                // A hyphen makes a range only with a character on both sides. In "a-c" all three
                // characters are used up at once; in "a-" the condition fails at the first
                // character, and both are added as literals.
                if (j + 2 < body.size() && body[j + 1] == '-') {
                    // The ends are compared by code unit, before any case folding, so "z-a" is
                    // malformed.
                    if (body[j + 2] < body[j]) return std::nullopt;
                    cls += RegexChar(body[j].unicode()) + '-' + RegexChar(body[j + 2].unicode());
                    j += 2;
                } else {
                    cls += RegexChar(body[j].unicode());
                }
            }
            re += (negated ? QStringLiteral("[^") : QStringLiteral("[")) + cls + ']';
        } else {
            re += RegexChar(c.unicode());
        }
    }
    re += QStringLiteral(")\\z");
    // DotMatchesEverythingOption lets "?" and "*" take a newline too, which "." would otherwise
    // refuse.
    return QRegularExpression(
        re, QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

// Values as SQL expressions, so that bytes that are not valid UTF-8 can be stored as text too.
struct LikeValue {
    QString sql;                  // an expression giving the stored value
    std::optional<QString> text;  // as QString::fromUtf8 reads the stored bytes; none for NULL
};

// The values aim at places where matchers tend to differ: case pairs outside ASCII, dotted and
// dotless i, the Kelvin sign next to "K", wildcard characters as plain data, and strings of 200
// units. The one of a hundred "a", a "b" and 99 more "a" makes "*" followed by 99 "a" match at the
// end only, after earlier attempts at the front have failed.
std::vector<LikeValue> DifferentialValues() {
    std::vector<LikeValue> values;
    // Each value becomes a quoted SQL literal with inner apostrophes doubled, paired with the same
    // text for the direct call.
    for (const QString& v : QStringList{"",
                                        "a",
                                        "A",
                                        "abc",
                                        "ABC",
                                        "aXbXc",
                                        "Ärger GmbH",
                                        "ärger",
                                        "ÄRGER",
                                        "Straße",
                                        "STRASSE",
                                        "strasse",
                                        "ẞ",
                                        "İstanbul",
                                        "istanbul",
                                        "ISTANBUL",
                                        "ıi",
                                        "Émile Zola",
                                        "émile",
                                        "0049170123",
                                        "+49 (170) 1",
                                        "a-c",
                                        "[x]",
                                        "*?#",
                                        "Salut3",
                                        "salut 3",
                                        "Müller-Lüdenscheidt",
                                        "a😀b",
                                        "\u212A",
                                        "K",
                                        QString(199, 'x') + "Ä",
                                        QString(200, 'x'),
                                        QString(100, 'a') + "b" + QString(99, 'a')})
        values.push_back({"'" + QString(v).replace("'", "''") + "'", v});
    values.push_back({"NULL", std::nullopt});
    // Bytes that are not valid UTF-8, and a leading byte order mark.
    values.push_back({"CAST(X'61FF62' AS TEXT)", QString::fromUtf8("a\xFF"
                                                                   "b")});
    // The literal is split before "abc" because a C++ hex escape swallows all hex digits that
    // follow, and a, b and c are hex digits.
    values.push_back({"CAST(X'EFBBBF616263' AS TEXT)", QString::fromUtf8("\xEF\xBB\xBF"
                                                                         "abc")});
    // A lone lead byte, with the sequence cut off before its second byte.
    values.push_back({"CAST(X'C3' AS TEXT)", QString::fromUtf8("\xC3")});
    return values;
}

// Built once and returned by reference. Every pattern in the list must be well formed, as the test
// stops at the first one for which ReferenceRegex gives no valid expression; malformed ones belong
// in MalformedPatternsFail.
const QStringList& DifferentialPatterns() {
    static const QStringList patterns{"",
                                      "*",
                                      "**",
                                      "?",
                                      "a",
                                      "a*",
                                      "*a",
                                      "*a*",
                                      "*c",
                                      "abc",
                                      "ABC",
                                      "a?c",
                                      "*x*x*y",
                                      "x*x*",
                                      "*b*",
                                      "*ärger*",
                                      "ÄRGER*",
                                      "ärger",
                                      "*GMBH",
                                      "*ß*",
                                      "STRA?E",
                                      "*ss*",
                                      "STRASSE",
                                      "İ*",
                                      "i*",
                                      "I*",
                                      "*I*",
                                      "ı*",
                                      "*#*",
                                      "##*",
                                      "00##*",
                                      "*#",
                                      "[a-c]*",
                                      "*[a-c]",
                                      "[A-C][a-c]?",
                                      "*[!0-9]",
                                      "[!0-9]*",
                                      "[!a-z]*",
                                      "*[x]*",
                                      "[*]*",
                                      "*[?]*",
                                      "*[#]",
                                      "[[]*",
                                      "a[]b*",
                                      "[!]*",
                                      "?????",
                                      "*😀*",
                                      "*é*",
                                      "É*",
                                      "[à-ê]*",
                                      "*Ä",
                                      "x*Ä",
                                      "*K*",
                                      "k",
                                      "*s*",
                                      "S",
                                      "*-*",
                                      "*3",
                                      "salut#",
                                      "*Lü*",
                                      "a*b*a",
                                      QString(200, '?'),
                                      QString(199, '?'),
                                      "*" + QString(99, 'a')};
    return patterns;
}

}  // namespace

TEST(JetLike, SameAnswersAsAnIndependentMatcher) {
    const std::vector<LikeValue> values = DifferentialValues();
    // Through SQL: the values stored many times over (the statements run over more than two
    // hundred rows per value), each pattern one statement over all of them.
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    cur.Execute("create table LikeValues (k integer primary key, v text collate nocase)");
    // The key encodes copy and value: 2007 is copy 2 of value 7, and k % 1000 gives back the
    // index. This holds only while there are fewer than 1000 values. The commit must come before
    // the second connection reads, since it sees committed rows only.
    cur.BeginTrans();
    for (int copy = 0; copy < 15; ++copy)
        for (size_t i = 0; i < values.size(); ++i)
            cur.Execute("insert into LikeValues (k, v) values (?, " + values[i].sql + ")",
                        {copy * 1000 + static_cast<int>(i)});
    cur.CommitTrans();
    // A second connection on the file (a read-only one of its own) gives the same answers.
    db::Database second = db::Database::OpenReadOnly(tmp.Path());

    int compared = 0;
    for (const QString& pattern : DifferentialPatterns()) {
        const std::optional<QRegularExpression> re = ReferenceRegex(pattern);
        // Fatal on purpose: the lines below dereference the optional.
        ASSERT_TRUE(re && re->isValid()) << pattern.toStdString();
        std::set<int> expected;
        for (size_t i = 0; i < values.size(); ++i) {
            // The NULL value has no text to match directly. In SQL its result is null, which the
            // where clause drops, so its index belongs in no expected set.
            if (!values[i].text) continue;
            const bool match = re->match(*values[i].text).hasMatch();
            if (match) expected.insert(static_cast<int>(i));
            EXPECT_EQ(db::JetLike(*values[i].text, pattern), match)
                << values[i].sql.toStdString() << " like " << pattern.toStdString();
            ++compared;
        }
        for (db::Database* connection : {&cur, &second}) {
            std::set<int> got;
            // The set alone would hide a copy that was missed, since one hit is enough to put an
            // index in it. Counting the hits shows whether a value matched in all 15 rows.
            std::vector<int> perCopy(values.size(), 0);
            db::Recordset rs(*connection, "select k from LikeValues where v like ? order by k", {pattern});
            for (; !rs.Eof(); rs.MoveNext()) {
                const int k = rs.Value(0).toInt();
                got.insert(k % 1000);
                ++perCopy[static_cast<size_t>(k % 1000)];
            }
            EXPECT_EQ(got, expected) << "like " << pattern.toStdString();
            for (int i : got) EXPECT_EQ(perCopy[static_cast<size_t>(i)], 15) << pattern.toStdString();
        }
    }
    // Guards against a table that has shrunk unnoticed: 36 values with text times 64 patterns make
    // 2304 comparisons.
    EXPECT_GT(compared, 2000);
    // NULL on either side gives NULL, also among rows that match.
    EXPECT_EQ(cur.Scalar("select count(*) from LikeValues where (v like ?) is null", {"*"}).toInt(), 15);
    // With a null pattern each row gives null, whereas "*" above gives null only for the 15 copies
    // of the NULL value.
    EXPECT_EQ(cur.Scalar("select count(*) from LikeValues where (v like null) is null").toInt(),
              15 * static_cast<int>(values.size()));

    // A pattern that changes from row to row is compiled for each (pairs of a table).
    cur.Execute("create table LikePairs (k integer primary key, v text, p text)");
    cur.BeginTrans();
    int pairs = 0;
    std::vector<bool> expectedPairs;
    for (const QString& pattern : DifferentialPatterns()) {
        // Every third value keeps the table small. The NULL check comes before both the key
        // increment and the push_back, so key k stays the index into expectedPairs.
        for (size_t i = 0; i < values.size(); i += 3) {
            if (!values[i].text) continue;
            cur.Execute("insert into LikePairs (k, v, p) values (?, " + values[i].sql + ", ?)", {pairs++, pattern});
            expectedPairs.push_back(ReferenceRegex(pattern)->match(*values[i].text).hasMatch());
        }
    }
    cur.CommitTrans();
    // Ordered by key, the pattern stays the same for twelve rows and then changes, so an answer
    // from a stale compiled pattern would show up.
    db::Recordset rs(cur, "select k, v like p from LikePairs order by k");
    for (; !rs.Eof(); rs.MoveNext())
        EXPECT_EQ(rs.Value(1).toInt(), expectedPairs.at(rs.Value(0).toInt()) ? 1 : 0) << rs.Value(0).toInt();
}

TEST(JetFunctions, IIfAndCVDate) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    struct Case {
        QVariant cond;
        const char* result;
    };
    // Any nonzero number is true, including negative ones and 0.5, which must not be cut down to
    // 0. Null counts as false. Text is judged by its numeric value, so "0" is false, and text that
    // is no number raises an error.
    for (const Case& c :
         std::vector<Case>{{1, "y"}, {-1, "y"}, {0, "n"}, {QVariant(), "n"}, {0.5, "y"}, {"2", "y"}, {"0", "n"}}) {
        EXPECT_EQ(cur.Scalar("select IIf(?, 'y', 'n')", {c.cond}).toString(), c.result)
            << c.cond.toString().toStdString();
    }
    EXPECT_EQ(ErrorOf([&] { cur.Scalar("select IIf('maybe', 1, 2)"); }), db::err::DataTypeConversion);
    EXPECT_TRUE(cur.Scalar("select iif(1, null, 2)").isNull());

    // Dates are counted in days with the time as the fraction: 2023-03-15 is day 45000, and noon
    // adds 0.5. Null passes through, while unreadable text and a number as large as 1e9 raise a
    // conversion error.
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
    // Quarter days are exact in binary, so the differences are exact as well, and the cases at
    // exactly 1.0 and 2.0 really test the limits.
    const double t = 45000.25;
    struct Case {
        QVariant submitted, notified, expected;
    };
    // The limits are strict: a difference of 1.0 is still returned as a number, and 2.0 is still
    // "> 24h". A null date makes each comparison null, which IIf takes as false, down to the final
    // Null. Zero dates are tested only in the innermost IIf: with a zero submission date the
    // difference of 45000.25 already answers "> 72h", while a zero notification date gives a
    // negative difference, reaches that test and ends as null.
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
        // Rows of earlier cases stay in the table, so the query has to pick this one by its key.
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
        // Null is asked first because a null converts to 0.0, which a numeric comparison could not
        // tell from a real difference of zero.
        if (expected.isNull()) {
            EXPECT_TRUE(got.isNull()) << i << ": " << got.toString().toStdString();
        } else if (expected.typeId() == QMetaType::Double) {
            EXPECT_NEAR(got.toDouble(), expected.toDouble(), 1e-9) << i;
        } else {
            EXPECT_EQ(got.toString(), expected.toString()) << i;
        }
    }
}

// The recordset against plain SQL on the same file: every find (first, last, next, previous; by
// the key, by texts with and without an index, by other operators) and every sweep, for every way
// the recordset keeps its positions, at sizes around the page edges, whatever the recordset has
// read before, and while another connection deletes, adds and renames rows.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "DbFixtures.h"
#include "RecordsetLoops.h"
#include "db/Database.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "db/Transaction.h"

namespace {

constexpr int64_t kPage = db::Recordset::kKeyPageSize;

using dbtest::Going;
using dbtest::kLoopBound;

// A plain SQLite connection on the file: the other program, and the reference.
class Plain {
public:
    explicit Plain(const QString& path) {
        if (sqlite3_open_v2(path.toUtf8().constData(), &handle_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path.toStdString();
        sqlite3_busy_timeout(handle_, 5000);
        Exec("PRAGMA synchronous=OFF");  // a test's file: nothing to keep across a power loss
    }
    ~Plain() { sqlite3_close_v2(handle_); }
    Plain(const Plain&) = delete;
    Plain& operator=(const Plain&) = delete;

    void Exec(const QString& sql) {
        char* message = nullptr;
        if (sqlite3_exec(handle_, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
            ADD_FAILURE() << sql.toStdString() << ": " << (message ? message : "");
        }
        sqlite3_free(message);
    }
    std::vector<qlonglong> Keys(const QString& sql) {
        std::vector<qlonglong> keys;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(handle_, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql.toStdString() << ": " << sqlite3_errmsg(handle_);
            return keys;
        }
        while (sqlite3_step(st) == SQLITE_ROW) keys.push_back(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        return keys;
    }

private:
    sqlite3* handle_ = nullptr;
};

// Row i (its key) of a journal of n rows: names repeated, some Null, some in other case.
void FillJournal(db::Database& cur, int n) {
    db::Transaction tx(cur);
    const int names = n / 3 + 1;
    for (int i = 1; i <= n; ++i) {
        QVariant name = QStringLiteral("N%1").arg((i * 37) % names, 5, 10, QChar('0'));
        if (i % 13 == 0) name = QVariant();
        if (i % 17 == 0) name = name.toString().toLower();
        cur.Execute(
            "insert into SendJournal (lID, lJobID, sName, sRecipient, sTransactionReferenceNumber, sMessage, "
            "sDeliveryStatus, sMemo1) values (?, ?, ?, ?, ?, ?, ?, ?)",
            {i, i % 5, name, QStringLiteral("+49%1").arg(i), QStringLiteral("R_%1").arg(i),
             QStringLiteral("M%1").arg((i * 7919) % 1000), QStringLiteral("\?\?\?"), QStringLiteral("memo %1").arg(i)});
    }
    tx.Commit();
}

// A journal file of n rows for one case: a copy of one made once per size.
class JournalFile {
public:
    explicit JournalFile(int n) : path_(dir_.path() + "/SMSVantor.db") {
        static std::map<int, std::unique_ptr<dbtest::TempDatabase>> made;
        auto& source = made[n];
        if (!source) {
            source = std::make_unique<dbtest::TempDatabase>();
            db::Database cur = source->Open();
            FillJournal(cur, n);
            cur.Close();  // the last handle: the log is folded into the file
        }
        QFile::copy(source->Path(), path_);
    }
    QString Path() const { return path_; }
    db::Database Open() const { return db::Database::Open(path_); }

private:
    QTemporaryDir dir_;
    QString path_;
};

// One way of keeping positions, by the query that leads to it, and its order in plain SQL.
struct Query {
    const char* unit;
    QString sql;
    QVariantList params;
    QString where;  // the query's condition in plain SQL
    QString order;  // the recordset's order in plain SQL, every row in one place
};

const std::vector<Query>& Queries() {
    static const std::vector<Query> queries = {
        {"key pages", "SELECT * FROM SendJournal", {}, "1", "lID"},
        {"key pages of a condition", "SELECT * FROM SendJournal WHERE lJobID <> ?", {3}, "lJobID <> 3", "lID"},
        {"index pages", "SELECT * FROM SendJournal ORDER BY sName", {}, "1", "sName, lID"},
        {"index pages descending", "SELECT * FROM SendJournal ORDER BY sName DESC", {}, "1", "sName DESC, lID DESC"},
        {"index pages of a condition",
         "SELECT * FROM SendJournal WHERE lJobID <> ? ORDER BY sName",
         {3},
         "lJobID <> 3",
         "sName, lID"},
        {"few rows of a condition sorted",
         "SELECT * FROM SendJournal WHERE lID % ? = 0 ORDER BY sName",
         {50},
         "lID % 50 = 0",
         "sName, lID"},
        {"keys sorted without an index", "SELECT * FROM SendJournal ORDER BY sMessage", {}, "1", "sMessage, lID"},
        {"keys in another order",
         "SELECT * FROM SendJournal ORDER BY lJobID DESC, sName, lID",
         {},
         "1",
         "lJobID DESC, sName, lID"},
        {"read-only rows",
         "SELECT lID, sName, lJobID, sTransactionReferenceNumber, sRecipient, sMessage, sDeliveryStatus, sMemo1 "
         "FROM SendJournal GROUP BY lID ORDER BY lID",
         {},
         "1",
         "lID"},
    };
    return queries;
}

enum class Direction { First, Last, Next, Previous };
const char* Name(Direction d) {
    switch (d) {
        case Direction::First:
            return "FindFirst";
        case Direction::Last:
            return "FindLast";
        case Direction::Next:
            return "FindNext after FindFirst";
        case Direction::Previous:
            return "FindPrevious after FindLast";
    }
    return "";
}

// A find and its criteria in plain SQL.
struct Find {
    db::Criteria criteria;
    QString sql;
    Direction direction;
};

// Finds of rows at the page edges, the middle and the end, by the key and by texts (with an index,
// without one, together with another field), and finds by other operators.
std::vector<Find> FindsFor(int n) {
    std::set<int> rows;
    for (const int i : {1, 2, 255, 256, 257, 258, 511, 512, 513, n / 2, n - 1, n}) {
        if (i >= 1 && i <= n) rows.insert(i);
    }
    if (n > 2000) rows = {1, 256, 257, 513, n / 2, n};
    rows.insert(n + 7);  // none has it
    std::vector<Find> finds;
    for (const int i : rows) {
        const QString s = QString::number(i);
        for (const Direction d : {Direction::First, Direction::Last}) {
            finds.push_back({{{"lID", db::Op::Eq, i}}, "lID = " + s, d});
            finds.push_back({{{"sTransactionReferenceNumber", db::Op::Eq, "r_" + s}}, "lID = " + s, d});
            finds.push_back({{{"sMemo1", db::Op::Eq, "MEMO " + s}}, "lID = " + s, d});
            finds.push_back({{{"lJobID", db::Op::Eq, i % 5}, {"sRecipient", db::Op::Eq, "+49" + s}}, "lID = " + s, d});
        }
    }
    const QString half = QString::number(n / 2);
    const std::vector<std::pair<db::Criteria, QString>> others = {
        {{{"lID", db::Op::Gt, n / 2}}, "lID > " + half},
        {{{"lID", db::Op::Le, 257}}, "lID <= 257"},
        {{{"lID", db::Op::Ne, 1}, {"lID", db::Op::Lt, 513}}, "lID <> 1 AND lID < 513"},
        {{{"sName", db::Op::IsNull, {}}}, "sName IS NULL"},
        {{{"sName", db::Op::IsNotNull, {}}, {"lJobID", db::Op::Ge, 4}}, "sName IS NOT NULL AND lJobID >= 4"},
        {{{"sName", db::Op::Like, "n0001*"}}, "sName LIKE 'n0001%'"},
        {{{"sName", db::Op::Eq, "n00002"}}, "sName = 'n00002'"},
        {{{"sMessage", db::Op::Eq, "M7"}}, "sMessage = 'M7'"},
        {{{"sDeliveryStatus", db::Op::Eq, "\?\?\?"}},
         "sDeliveryStatus = '\?\?\?'"},  // more rows than a find looks up at
        {{{"lID", db::Op::Eq, "abc"}}, "0"},
    };
    for (const auto& [criteria, sql] : others) {
        for (const Direction d : {Direction::First, Direction::Last, Direction::Next, Direction::Previous}) {
            // On the largest size the searches that read row after row go in one direction each.
            if (n > 2000 && (d == Direction::Next || d == Direction::Previous)) continue;
            finds.push_back({criteria, sql, d});
        }
    }
    return finds;
}

// What the find should give: the key, or -1 for none.
qlonglong Expected(Plain& plain, const Query& q, const Find& f) {
    const std::vector<qlonglong> keys =
        plain.Keys("SELECT lID FROM SendJournal WHERE (" + q.where + ") AND (" + f.sql + ") ORDER BY " + q.order);
    const auto n = static_cast<int64_t>(keys.size());
    switch (f.direction) {
        case Direction::First:
            return n > 0 ? keys.front() : -1;
        case Direction::Last:
            return n > 0 ? keys.back() : -1;
        case Direction::Next:
            return n > 1 ? keys[1] : -1;
        case Direction::Previous:
            return n > 1 ? keys[static_cast<size_t>(n - 2)] : -1;
    }
    return -1;
}

qlonglong RunFind(db::Recordset& rs, const Find& f) {
    switch (f.direction) {
        case Direction::First:
            rs.FindFirst(f.criteria);
            break;
        case Direction::Last:
            rs.FindLast(f.criteria);
            break;
        case Direction::Next:
            rs.FindFirst(f.criteria);
            if (rs.NoMatch()) return -1;
            rs.FindNext(f.criteria);
            break;
        case Direction::Previous:
            rs.FindLast(f.criteria);
            if (rs.NoMatch()) return -1;
            rs.FindPrevious(f.criteria);
            break;
    }
    if (rs.NoMatch()) return -1;
    const qlonglong key = rs.Value("lID").toLongLong();
    // The position it gives leads back to the same row.
    const qint64 p = rs.AbsolutePosition();
    rs.SetAbsolutePosition(p);
    if (rs.Value("lID").toLongLong() != key) return -2;
    return key;
}

enum class State { Fresh, PartlyRead, FullyRead };
const char* Name(State s) {
    return s == State::Fresh ? "fresh" : (s == State::PartlyRead ? "partly read" : "fully read");
}

void Prepare(db::Recordset& rs, State state) {
    if (state == State::PartlyRead && !rs.Eof()) {
        rs.SetAbsolutePosition(rs.RecordCount() / 2);
    } else if (state == State::FullyRead) {
        for (int guard = 0; Going(rs, guard); rs.MoveNext()) {
        }
    }
}

class RecordsetDifferential : public ::testing::TestWithParam<int> {};

TEST_P(RecordsetDifferential, EveryFindGivesTheRowPlainSqlGives) {
    const int n = GetParam();
    const std::vector<Find> finds = FindsFor(n);
    for (const Query& q : Queries()) {
        // The largest size for one query of each way of keeping positions.
        static const std::set<std::string> largest = {"key pages", "index pages", "index pages of a condition",
                                                      "keys sorted without an index"};
        if (n > 2000 && !largest.count(q.unit)) continue;
        for (const bool deletes : {false, true}) {
            // A read-only recordset holds the rows it read when it was opened.
            if (deletes && q.sql.contains("GROUP BY")) continue;
            SCOPED_TRACE(std::string(q.unit) + (deletes ? ", rows deleted by another since" : ""));
            JournalFile file(n);
            db::Database cur = file.Open();
            Plain plain(file.Path());
            // Every find on a recordset of its own in each state, all opened before the deletes.
            const State states[] = {State::Fresh, State::PartlyRead, State::FullyRead};
            std::vector<std::unique_ptr<db::Recordset>> sets[3];
            for (int s = 0; s < 3; ++s) {
                for (size_t k = 0; k < (states[s] == State::FullyRead ? 1 : finds.size()); ++k) {
                    sets[s].push_back(std::make_unique<db::Recordset>(cur, q.sql, q.params));
                    Prepare(*sets[s].back(), states[s]);
                }
            }
            if (deletes) {
                // Key ranges across page edges, and the last rows.
                plain.Exec(QStringLiteral("DELETE FROM SendJournal WHERE lID BETWEEN %1 AND %2 OR lID > %3")
                               .arg(n / 3)
                               .arg(n / 3 + 300)
                               .arg(n - 5));
                plain.Exec(QStringLiteral("DELETE FROM SendJournal WHERE lID BETWEEN 250 AND 260"));
            }
            int failures = 0;
            for (int s = 0; s < 3; ++s) {
                for (size_t k = 0; k < finds.size() && failures < 10; ++k) {
                    const Find& f = finds[k];
                    db::Recordset& rs = *sets[s][states[s] == State::FullyRead ? 0 : k];
                    const qlonglong expected = Expected(plain, q, f);
                    const qlonglong got = RunFind(rs, f);
                    if (got != expected) {
                        ++failures;
                        ADD_FAILURE() << Name(f.direction) << " " << f.sql.toStdString() << " on a recordset "
                                      << Name(states[s]) << ": got " << got << ", plain SQL " << expected;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RecordsetDifferential,
                         ::testing::Values(0, 1, 255, 256, 257, 511, 512, 513, 1000, 10000));

// Sweeps from first to last while another connection deletes rows, adds rows inside the keys read
// and renames rows (so that they move in an order by the name), and the recordset itself edits
// rows so that they move: every row of the query at opening that still exists comes once, no
// deleted row comes, an added row comes at most once, and the count is what the sweep gave.
class RecordsetSweep : public ::testing::TestWithParam<int> {};

TEST_P(RecordsetSweep, EveryLiveRowOnceWhateverOthersDid) {
    const int n = GetParam();
    for (const Query& q : Queries()) {
        if (q.sql.contains("GROUP BY")) continue;  // read-only: the rows as they were read
        for (const State state : {State::Fresh, State::PartlyRead, State::FullyRead}) {
            SCOPED_TRACE(std::string(q.unit) + ", " + Name(state));
            JournalFile file(n);
            db::Database cur = file.Open();
            // Keys with room between them: every third row gone before the recordset opens.
            cur.Execute("delete from SendJournal where lID % 3 = 0");
            Plain plain(file.Path());
            const std::vector<qlonglong> opening =
                plain.Keys("SELECT lID FROM SendJournal WHERE " + q.where + " ORDER BY " + q.order);
            const std::set<qlonglong> atOpening(opening.begin(), opening.end());
            db::Recordset rs(cur, q.sql, q.params);
            Prepare(rs, state);
            // Another program: deletes, adds between the keys read (explicit keys) and renames
            // rows across the order, on pages read and not read.
            plain.Exec(
                QStringLiteral("DELETE FROM SendJournal WHERE lID BETWEEN %1 AND %2").arg(n / 4).arg(n / 4 + 40));
            std::set<qlonglong> added;
            for (const int k : {3, n / 6 * 3 + 3, (n - 3) / 3 * 3}) {
                if (k < 3 || k > n || added.count(k)) continue;
                plain.Exec(
                    QStringLiteral("INSERT INTO SendJournal (lID, lJobID, sName) VALUES (%1, 1, 'N00001')").arg(k));
                added.insert(k);
            }
            plain.Exec(QStringLiteral("UPDATE SendJournal SET sName = 'A' || sName WHERE lID % 7 = 1 AND lID > %1")
                           .arg(n / 2));
            plain.Exec(
                QStringLiteral("UPDATE SendJournal SET sName = 'Z' || lID WHERE lID % 11 = 2 AND lID < %1").arg(n / 2));
            // The sweep, editing rows on the way so that they move in the order.
            std::vector<qlonglong> seen;
            int edits = 0;
            try {
                rs.MoveFirst();
            } catch (const db::DbError&) {
                // every row gone
            }
            for (int guard = 0; Going(rs, guard); rs.MoveNext()) {
                seen.push_back(rs.Value("lID").toLongLong());
                if (rs.Updatable() && seen.size() % 97 == 5) {
                    rs.Edit();
                    rs.SetValue("sName", (++edits % 2) ? QStringLiteral("ZZZ") : QStringLiteral("AAA"));
                    rs.Update();
                }
            }
            if (rs.Eof() && seen.empty() && atOpening.empty()) continue;
            const std::vector<qlonglong> now = plain.Keys("SELECT lID FROM SendJournal");
            const std::set<qlonglong> live(now.begin(), now.end());
            std::set<qlonglong> once;
            for (const qlonglong k : seen) {
                EXPECT_TRUE(once.insert(k).second) << "row " << k << " came twice";
                EXPECT_TRUE(live.count(k)) << "row " << k << " was deleted";
                if (!atOpening.count(k)) {
                    EXPECT_TRUE(added.count(k)) << "row " << k << " is not one of the query's";
                }
            }
            for (const qlonglong k : atOpening) {
                if (live.count(k)) {
                    EXPECT_TRUE(once.count(k)) << "row " << k << " was passed over";
                }
            }
            EXPECT_EQ(rs.RecordCount(), static_cast<qint64>(seen.size()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RecordsetSweep, ::testing::Values(1, 256, 257, 600, 1000, 3000));

// Keys 2..1200 step 2 counted at opening; another connection adds one inside them: the sweep still
// ends at the largest key, and the added row comes once.
TEST(RecordsetOthers, AnAddedRowBetweenKeysCountedHidesNoRow) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    {
        db::Transaction tx(cur);
        for (int k = 2; k <= 1200; k += 2) cur.Execute("insert into SendJournal (lID) values (?)", {k});
        tx.Commit();
    }
    db::Recordset rs(cur, "SELECT * FROM SendJournal");
    ASSERT_EQ(rs.RecordCount(), 600);
    Plain(tmp.Path()).Exec("INSERT INTO SendJournal (lID) VALUES (1101)");
    std::vector<qlonglong> seen;
    for (int guard = 0; Going(rs, guard); rs.MoveNext()) seen.push_back(rs.Value("lID").toLongLong());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1200), 1);
    EXPECT_LE(std::count(seen.begin(), seen.end(), 1101), 1);
    EXPECT_GE(seen.size(), 600u);
}

// After another connection deletes the current row, a find that finds nothing leaves a cursor on a
// deleted row, whichever field the find compared.
TEST(RecordsetOthers, AMissAfterTheCurrentRowWasDeletedLeavesNoOldValues) {
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "by the key" : "by a text");
        dbtest::TempDatabase tmp;
        db::Database cur = tmp.Open();
        FillJournal(cur, 600);
        db::Recordset rs(cur, "SELECT * FROM SendJournal");
        rs.SetAbsolutePosition(300);
        ASSERT_EQ(rs.Value("lID").toLongLong(), 301);
        Plain(tmp.Path()).Exec("DELETE FROM SendJournal WHERE lID = 301");
        if (byKey) {
            rs.FindFirst({{"lID", db::Op::Eq, 5000}});
        } else {
            rs.FindFirst({{"sTransactionReferenceNumber", db::Op::Eq, "none"}});
        }
        EXPECT_TRUE(rs.NoMatch());
        int error = 0;
        try {
            rs.Value("sName");
        } catch (const db::DbError& e) {
            error = e.Number();
        }
        EXPECT_EQ(error, db::err::RecordDeleted);
    }
}

}  // namespace

namespace {

// The phone book grid over a book ordered by name while another program deletes and renames
// contacts and the window edits one: no contact shows twice, every live one shows, and a find by
// any live ID lands on that contact.
TEST(RecordsetOthers, ThePhoneBookGridShowsEveryContactOnceWhileOthersRename) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    {
        db::Transaction tx(cur);
        for (int i = 1; i <= 1000; ++i) {
            cur.Execute("insert into Phonebook (sName, sNumber) values (?, ?)",
                        {QStringLiteral("Name %1").arg(i, 4, 10, QChar('0')), QStringLiteral("0049%1").arg(i)});
        }
        tx.Commit();
    }
    db::Recordset rs(cur, "select * from Phonebook order by sName");
    std::vector<QVariant> row;
    // The grid shows the first screen and the last one.
    for (const qint64 p : {qint64{0}, qint64{20}, qint64{999}, qint64{980}}) ASSERT_TRUE(rs.ReadRow(p, row));
    Plain plain(tmp.Path());
    plain.Exec("DELETE FROM Phonebook WHERE ID IN (3, 400, 998)");
    plain.Exec("UPDATE Phonebook SET sName = 'Name 0512' || 'x' WHERE ID = 10");  // from the first page to the middle
    plain.Exec("UPDATE Phonebook SET sName = 'A' WHERE ID = 700");                // from the middle to the start
    plain.Exec("UPDATE Phonebook SET sName = 'Name 0005b' WHERE ID = 990");       // from the last page to the first
    rs.SetAbsolutePosition(600);
    rs.Edit();
    rs.SetValue("sName", "Name 0001a");  // the window's own edit moves a row too
    rs.Update();
    std::multiset<qlonglong> shown;
    for (qint64 p = 0; p < rs.RecordCount() + 10; ++p) {
        if (rs.ReadRow(p, row)) shown.insert(row[0].toLongLong());
    }
    for (qlonglong id = 1; id <= 1000; ++id) {
        const bool live = id != 3 && id != 400 && id != 998;
        EXPECT_EQ(shown.count(id), live ? 1u : 0u) << "ID " << id;
        rs.FindFirst({{"ID", db::Op::Eq, id}});
        EXPECT_EQ(rs.NoMatch(), !live) << "ID " << id;
        if (live && !rs.NoMatch()) {
            EXPECT_EQ(rs.Value("ID").toLongLong(), id);
        }
    }
    EXPECT_EQ(rs.RecordCount(), 997);
}

}  // namespace

namespace {

// A phone book of "Name 0000".."Name 0999" (IDs 1..1000) and the grid's query over it.
class GridOverNames : public ::testing::Test {
protected:
    // A new file of the thousand contacts.
    void Fresh() {
        if (cur.IsOpen()) cur.Close();
        tmp = std::make_unique<dbtest::TempDatabase>();
        cur = tmp->Open();
        db::Transaction tx(cur);
        for (int i = 0; i < 1000; ++i) {
            cur.Execute("insert into Phonebook (sName, sNumber) values (?, ?)",
                        {QStringLiteral("Name %1").arg(i, 4, 10, QChar('0')), QStringLiteral("0049%1").arg(i)});
        }
        tx.Commit();
    }
    void SetUp() override { Fresh(); }
    QString Path() const { return tmp->Path(); }
    std::string NameAt(db::Recordset& rs, qint64 p) {
        std::vector<QVariant> row;
        return rs.ReadRow(p, row) ? row[1].toString().toStdString() : std::string("<none>");
    }
    std::unique_ptr<dbtest::TempDatabase> tmp;
    db::Database cur;
    const QString sql = "SELECT ID, sName, sNumber, Variable1, Variable2, Variable3 FROM Phonebook  order by sName asc";
};

// The grid counts, shows its first screen, and reads position 700 as the scroll bar does after a
// row of that screen moved (renamed by another program, or edited in the grid) into the part
// between: every other row stays where it was counted, none after the counted rows.
TEST_F(GridOverNames, ARowMovedIntoAPartNotReadShiftsNoOtherRow) {
    for (const bool here : {false, true}) {
        SCOPED_TRACE(here ? "edited through the recordset" : "renamed by another program");
        Fresh();
        db::Recordset rs(cur, sql);
        ASSERT_EQ(rs.RecordCount(), 1000);
        for (qint64 p = 0; p < 20; ++p)
            ASSERT_EQ(NameAt(rs, p), QStringLiteral("Name %1").arg(p, 4, 10, QChar('0')).toStdString());
        if (here) {
            rs.SetAbsolutePosition(5);
            rs.Edit();
            rs.SetValue("sName", "Name 0900x");
            rs.Update();
        } else {
            Plain(Path()).Exec("UPDATE Phonebook SET sName = 'Name 0900x' WHERE sName = 'Name 0005'");
        }
        EXPECT_EQ(NameAt(rs, 700), "Name 0700");
        for (qint64 p = 0; p < 1000; ++p) {
            const std::string expected =
                p == 5 ? std::string("Name 0900x") : QStringLiteral("Name %1").arg(p, 4, 10, QChar('0')).toStdString();
            ASSERT_EQ(NameAt(rs, p), expected) << p;
        }
        EXPECT_EQ(NameAt(rs, 1000), "<none>");
        EXPECT_EQ(rs.RecordCount(), 1000);
    }
}

// An edit that moves the first row to the end before the rows are counted: the count and the
// last position are those of the thousand rows.
TEST_F(GridOverNames, AnEditBeforeTheCountCountsTheRowOnce) {
    db::Recordset rs(cur, sql);
    rs.Edit();
    rs.SetValue("sName", "Name 0999z");
    rs.Update();
    EXPECT_EQ(rs.RecordCount(), 1000);
    rs.MoveLast();
    EXPECT_EQ(rs.AbsolutePosition(), 999);
    EXPECT_EQ(rs.Value("sName").toString(), "Name 0999");
    rs.MoveFirst();
    EXPECT_EQ(rs.Value("sName").toString(), "Name 0999z");  // an edited row keeps its place
}

// Another program moves a row not read yet into the first page, read before: FindLast by its key
// or by its name finds it at once where the find places it, after the others.
TEST_F(GridOverNames, FindLastFindsTheRowItPlacesAfterTheOthers) {
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "by the key" : "by the name");
        Fresh();
        db::Recordset rs(cur, sql);
        ASSERT_EQ(rs.RecordCount(), 1000);
        ASSERT_EQ(NameAt(rs, 10), "Name 0010");
        Plain(Path()).Exec("UPDATE Phonebook SET sName = 'Name 0100x' WHERE sName = 'Name 0899'");
        const qlonglong id = cur.Scalar("select ID from Phonebook where sName = 'Name 0100x'").toLongLong();
        const db::Criteria crit =
            byKey ? db::Criteria{{"ID", db::Op::Eq, id}} : db::Criteria{{"sName", db::Op::Eq, "name 0100X"}};
        rs.FindLast(crit);
        ASSERT_FALSE(rs.NoMatch());
        EXPECT_EQ(rs.Value("ID").toLongLong(), id);
        EXPECT_GE(rs.AbsolutePosition(), 1000);
        rs.FindPrevious(crit);
        EXPECT_TRUE(rs.NoMatch());
    }
}

// A find compares texts as the column sorts them (NOCASE: "_", "[", "\", "]", "^" after the
// letters; characters above U+FFFF after all others, as their code points lie): the rows before a
// text in the grid are those a find "<" gives.
TEST_F(GridOverNames, AFindComparesTextsAsTheGridSortsThem) {
    cur.Execute("delete from Phonebook");
    for (const char* name : {"a", "B", "z", "_", "[", "\\", "]", "^", "~", "0", "Z_", "z[", "\u00e9", "\ue000",
                             "\ufffd", "\U0001d11e", "a\U0001f600", "a\uff21"})
        cur.Execute("insert into Phonebook (sName) values (?)", {QString::fromUtf8(name)});
    db::Recordset rs(cur, sql);
    std::vector<QString> order;
    for (int guard = 0; Going(rs, guard); rs.MoveNext()) order.push_back(rs.Value("sName").toString());
    ASSERT_EQ(order.size(), 18u);
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i].toStdString());
        rs.FindLast({{"sName", db::Op::Lt, order[i]}});
        EXPECT_EQ(rs.NoMatch(), i == 0);
        if (i > 0) {
            EXPECT_EQ(rs.Value("sName").toString(), order[i - 1]);
        }
        rs.FindFirst({{"sName", db::Op::Gt, order[i]}});
        EXPECT_EQ(rs.NoMatch(), i + 1 == order.size());
        if (i + 1 < order.size()) {
            EXPECT_EQ(rs.Value("sName").toString(), order[i + 1]);
        }
    }
}

}  // namespace

// The recordset against plain SQL on the same file, in random sequences of steps, on every query
// shape the program opens: moves, the four finds with every operator, grid reads, counts, edits of
// the column ordered by and of others, adds, deletes and requeries through the recordset, and
// between the steps another connection that deletes, inserts and renames rows. After each step:
// the row the cursor is on has the values plain SQL has; a position keeps its row; no row is at
// two positions; rows that nobody moved are in the query's order; a move or a find lands on no row
// that another row must come before; the count is between the live rows and those plus the rows
// deleted or moved meanwhile. Before each requery and at the end a sweep checks that every live row
// comes once, each row that nobody moved within the counted positions and in order, and no more
// positions empty than rows deleted or moved.
//
// The fixed seeds run in CI; RECORDSET_RANDOM_SEEDS=<n> (and RECORDSET_RANDOM_STEPS=<n>) run more.
//
// The other connection renames only rows the recordset has shown (or moves a row into the middle
// of rows shown on one page): a row that moves from one part not read yet into another part not
// read yet cannot be told from the rows there, and no reader of the file without a snapshot of it
// could keep every other row in place then.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QStringList>
#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "DbFixtures.h"
#include "db/Database.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "db/Transaction.h"

namespace {

constexpr int64_t kPage = db::Recordset::kKeyPageSize;

// A plain SQLite connection on the file: the other program, and the reference.
class Plain {
public:
    explicit Plain(const QString& path) {
        if (sqlite3_open_v2(path.toUtf8().constData(), &handle_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path.toStdString();
        sqlite3_busy_timeout(handle_, 10000);
        Exec("PRAGMA synchronous=OFF", {});
    }
    ~Plain() { sqlite3_close_v2(handle_); }
    Plain(const Plain&) = delete;
    Plain& operator=(const Plain&) = delete;

    // The rows of a query, each a list of values (NULL an invalid QVariant).
    std::vector<std::vector<QVariant>> Rows(const QString& sql, const QVariantList& params) {
        std::vector<std::vector<QVariant>> rows;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(handle_, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql.toStdString() << ": " << sqlite3_errmsg(handle_);
            return rows;
        }
        for (int i = 0; i < params.size(); ++i) {
            const QVariant& v = params[i];
            if (v.isNull()) {
                sqlite3_bind_null(st, i + 1);
            } else if (v.typeId() == QMetaType::QString) {
                const QByteArray u = v.toString().toUtf8();
                sqlite3_bind_text(st, i + 1, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_int64(st, i + 1, v.toLongLong());
            }
        }
        int rc = 0;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::vector<QVariant> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                switch (sqlite3_column_type(st, c)) {
                    case SQLITE_NULL:
                        row.emplace_back();
                        break;
                    case SQLITE_INTEGER:
                        row.emplace_back(static_cast<qlonglong>(sqlite3_column_int64(st, c)));
                        break;
                    default:
                        row.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) ADD_FAILURE() << sql.toStdString() << ": " << sqlite3_errmsg(handle_);
        sqlite3_finalize(st);
        return rows;
    }
    void Exec(const QString& sql, const QVariantList& params) { Rows(sql, params); }
    std::vector<int64_t> Keys(const QString& sql, const QVariantList& params = {}) {
        std::vector<int64_t> keys;
        for (const auto& row : Rows(sql, params)) keys.push_back(row[0].toLongLong());
        return keys;
    }
    int64_t LastInsert() const { return sqlite3_last_insert_rowid(handle_); }

private:
    sqlite3* handle_ = nullptr;
};

// A query the program opens, and what the test needs to know of it in plain SQL.
struct Shape {
    const char* name;
    QString sql;
    QVariantList params;
    QString table;
    QString key;    // the table's key in plain SQL
    QString where;  // the query's condition (on the table's columns), bound with whereParams
    QVariantList whereParams;
    QString order;        // the query's order, every row in one place
    QString orderColumn;  // the column ordered by; empty where the order is by the key
    QString renamed;      // a text column another writer may change on any row (in no condition)
    QStringList texts;    // text fields of the recordset that finds compare
    QStringList numbers;  // integer fields
};

QString Pattern(const QString& jet) {
    QString s = jet;
    return s.replace('*', '%');
}

std::vector<Shape> Shapes() {
    const QString pb = QStringLiteral("SELECT ID, sName, sNumber, Variable1, Variable2, Variable3 FROM Phonebook ");
    const QString like = QStringLiteral(
        "WHERE (sName like ? or sNumber like ? or Variable1 like ? or Variable2 like ? or Variable3 like ?) ");
    const QVariantList five = {"*7*", "*7*", "*7*", "*7*", "*7*"};
    const QVariantList fiveSql = {"%7%", "%7%", "%7%", "%7%", "%7%"};
    const QString likeSql =
        "(sName like ? or sNumber like ? or Variable1 like ? or Variable2 like ? or Variable3 like ?)";
    const QStringList pbTexts = {"sName", "sNumber", "Variable1"};
    return {
        {"phone book by name",
         "select * from Phonebook order by sName",
         {},
         "Phonebook",
         "ID",
         "1",
         {},
         "sName, ID",
         "sName",
         "Variable2",
         pbTexts,
         {"ID"}},
        {"phone book grid by name",
         pb + " order by sName asc",
         {},
         "Phonebook",
         "ID",
         "1",
         {},
         "sName, ID",
         "sName",
         "Variable2",
         pbTexts,
         {"ID"}},
        {"phone book grid by name descending",
         pb + " order by sName desc",
         {},
         "Phonebook",
         "ID",
         "1",
         {},
         "sName DESC, ID DESC",
         "sName",
         "Variable2",
         pbTexts,
         {"ID"}},
        {"phone book grid by number",
         pb + " order by sNumber asc",
         {},
         "Phonebook",
         "ID",
         "1",
         {},
         "sNumber, ID",
         "sNumber",
         "Variable2",
         pbTexts,
         {"ID"}},
        {"phone book search by name",
         pb + like + " order by sName asc",
         five,
         "Phonebook",
         "ID",
         likeSql,
         fiveSql,
         "sName, ID",
         "sName",
         QString(),
         pbTexts,
         {"ID"}},
        {"journal",
         "select * from SendJournal",
         {},
         "SendJournal",
         "lID",
         "1",
         {},
         "lID",
         QString(),
         "sMessage",
         {"sName", "sRecipient", "sTransactionReferenceNumber", "sDeliveryStatus"},
         {"lID", "lJobID"}},
        {"journal of a job",
         "SELECT * from SendJournal where lJobID = ?",
         {2},
         "SendJournal",
         "lID",
         "lJobID = ?",
         {2},
         "lID",
         QString(),
         "sMessage",
         {"sName", "sTransactionReferenceNumber"},
         {"lID", "lJobID"}},
        {"send log filtered",
         "SELECT lID as ID, sName, sRecipient, sDeliveryStatus FROM SendJournal WHERE (sDeliveryStatus = ?) and "
         "(lJobID = ?)  ORDER BY lID",
         {"???", 1},
         "SendJournal",
         "lID",
         "sDeliveryStatus = ? and lJobID = ?",
         {"???", 1},
         "lID",
         QString(),
         "sRecipient",
         {"sName", "sRecipient"},
         {"ID"}},
        {"templates",
         "select * from Templates order by ID",
         {},
         "Templates",
         "ID",
         "1",
         {},
         "ID",
         QString(),
         QString(),
         {"Message"},
         {"ID"}},
        {"job log filtered",
         "SELECT lID, FSMSType, FSendingType, JobRemarksField01 FROM Jobs WHERE (FSMSType = ?)  ORDER BY lID",
         {"Text"},
         "Jobs",
         "lID",
         "FSMSType = ?",
         {"Text"},
         "lID",
         QString(),
         "JobRemarksField01",
         {"FSendingType", "JobRemarksField01"},
         {"lID"}},
        {"settings",
         "select * from Settings",
         {},
         "Settings",
         "rowid",
         "1",
         {},
         "rowid",
         QString(),
         "SettingValue",
         {"SettingType", "SettingValue"},
         {}},
        {"networks",
         "select * from Networks order by Country, MCC, MNC",
         {},
         "Networks",
         "ID",
         "1",
         {},
         "Country, MCC, MNC",
         QString(),
         "Operator",
         {"Country", "Operator"},
         {"MCC", "MNC"}},
    };
}

// Texts that sort differently with upper and with lower case folded, names of one value, Null.
QString RandomText(std::mt19937& rng, const QString& prefix) {
    static const QStringList odd = {"_", "[", "\\", "]", "^", "a", "B", "z", "~", "0"};
    std::uniform_int_distribution<int> n(0, 999), k(0, 9);
    QString s = prefix + QStringLiteral(" %1").arg(n(rng), 4, 10, QChar('0'));
    if (k(rng) < 3) s.insert(prefix.size() + 1 + k(rng) % 4, odd[k(rng)]);
    if (k(rng) == 0) s = s.toLower();
    return s;
}

QVariant RandomValue(std::mt19937& rng, const QString& column) {
    std::uniform_int_distribution<int> k(0, 19);
    if (column == "lJobID") return k(rng) % 4;
    if (column == "MCC" || column == "MNC") return k(rng) * 7 + 1;
    if (column == "sDeliveryStatus") return QStringList{"???", "0", "1"}[k(rng) % 3];
    if (column == "FSMSType") return QStringList{"Text", "Unicode", "Logo"}[k(rng) % 3];
    if (k(rng) == 0) return QVariant();
    return RandomText(rng, column.left(4));
}

// The columns a row of a table is made with.
QStringList Columns(const QString& table) {
    if (table == "Phonebook") return {"sName", "sNumber", "Variable1", "Variable2", "Variable3"};
    if (table == "SendJournal")
        return {"lJobID", "sName", "sRecipient", "sTransactionReferenceNumber", "sMessage", "sDeliveryStatus"};
    if (table == "Templates") return {"Message"};
    if (table == "Jobs") return {"FSMSType", "FSendingType", "JobRemarksField01"};
    if (table == "Settings") return {"SettingType", "SettingValue"};
    return {"Country", "Operator", "MCC", "MNC"};
}

void InsertRow(Plain& plain, std::mt19937& rng, const QString& table, const QString& key = QString(), int64_t id = -1) {
    const QStringList cols = Columns(table);
    QVariantList values;
    static qlonglong unique = 100000;
    for (const QString& c : cols) values << (c == "MNC" ? QVariant(++unique) : RandomValue(rng, c));
    QStringList marks;
    for (int i = 0; i < cols.size(); ++i) marks << "?";
    QString names = cols.join(", ");
    if (id >= 0) {
        names = key + ", " + names;
        marks << "?";
        values.prepend(static_cast<qlonglong>(id));
    }
    plain.Exec("INSERT INTO " + table + " (" + names + ") VALUES (" + marks.join(", ") + ")", values);
}

QVariant V(int64_t key) {
    return QVariant(static_cast<qlonglong>(key));
}

std::string Text(const QVariant& v) {
    return v.isNull() ? std::string("<null>") : v.toString().toStdString();
}

enum class Find { First, Last, Next, Previous };

// One random run on one shape.
class RandomRun {
public:
    RandomRun(const Shape& shape, uint32_t seed, int steps) : shape_(shape), rng_(seed), steps_(steps) {}

    void Go() {
        db::Database cur = tmp_.Open();
        Plain plain(tmp_.Path());
        plain_ = &plain;
        Fill();
        rs_ = std::make_unique<db::Recordset>(cur, shape_.sql, shape_.params);
        Opened();
        for (step_ = 0; step_ < steps_ && !::testing::Test::HasFailure(); ++step_) {
            Step();
            if (::testing::Test::HasFailure()) break;
            CheckCurrent();
            if (Chance(45)) Other();
        }
        if (!::testing::Test::HasFailure()) Sweep();
        rs_.reset();
    }

private:
    // --- the file and the reference ------------------------------------------------------------

    void Fill() {
        const int n = shape_.table == "Phonebook" ? 1000 : (shape_.table == "Networks" ? 400 : 700);
        plain_->Exec("BEGIN", {});
        for (int i = 0; i < n; ++i) {
            if (shape_.table == "Networks") {
                // Country, MCC, MNC one place each in the order.
                plain_->Exec("INSERT INTO Networks (ID, Country, Operator, MCC, MNC) VALUES (?, ?, ?, ?, ?)",
                             {i + 1, RandomText(rng_, "Land"), RandomText(rng_, "Op"), i % 7, i});
            } else {
                InsertRow(*plain_, rng_, shape_.table);
            }
        }
        plain_->Exec("COMMIT", {});
    }

    QString Cond() const { return "(" + shape_.where + ")"; }

    // The keys of the query's rows now, in its order.
    std::vector<int64_t> QueryKeys() {
        return plain_->Keys(
            "SELECT " + shape_.key + " FROM " + shape_.table + " WHERE " + Cond() + " ORDER BY " + shape_.order,
            shape_.whereParams);
    }
    std::set<int64_t> LiveKeys() {
        const std::vector<int64_t> k = plain_->Keys("SELECT " + shape_.key + " FROM " + shape_.table);
        return {k.begin(), k.end()};
    }
    bool Live(int64_t key) {
        return !plain_->Keys("SELECT 1 FROM " + shape_.table + " WHERE " + shape_.key + " = ?", {V(key)}).empty();
    }

    // A new episode: the recordset just opened or queried again.
    void Opened() {
        rank_.clear();
        const std::vector<int64_t> keys = QueryKeys();
        for (size_t i = 0; i < keys.size(); ++i) rank_[keys[i]] = static_cast<int64_t>(i);
        moved_.clear();
        observed_.clear();
        placeOf_.clear();
        adds_.clear();
        gone_ = 0;
        unreadMoves_ = 0;
        movedIn_ = -1;
    }

    bool InQuery(int64_t key) const { return rank_.count(key) != 0; }
    bool Unmoved(int64_t key) const { return InQuery(key) && !moved_.count(key); }
    int64_t AddIndex(int64_t key) const {
        const auto it = std::find(adds_.begin(), adds_.end(), key);
        return it == adds_.end() ? -1 : it - adds_.begin();
    }
    // The rows the recordset is to show: the query's rows at opening and the rows it added.
    std::vector<int64_t> Shown() {
        const std::set<int64_t> live = LiveKeys();
        std::vector<int64_t> out;
        for (const auto& [key, r] : rank_)
            if (live.count(key)) out.push_back(key);
        for (const int64_t k : adds_)
            if (live.count(k)) out.push_back(k);
        return out;
    }

    // True when row a must stand before row b: both in the query's order and unmoved, a row of the
    // query before an added row, added rows in the order they were added, or both seen.
    bool Before(int64_t a, int64_t b) const {
        const auto pa = placeOf_.find(a), pb = placeOf_.find(b);
        if (pa != placeOf_.end() && pb != placeOf_.end()) return pa->second < pb->second;
        if (Unmoved(a) && Unmoved(b)) return rank_.at(a) < rank_.at(b);
        if (Unmoved(a) && AddIndex(b) >= 0) return true;
        if (AddIndex(a) >= 0 && AddIndex(b) >= 0) return AddIndex(a) < AddIndex(b);
        return false;
    }

    // --- observations --------------------------------------------------------------------------

    std::string Who(int64_t key) const {
        std::string s = "row " + std::to_string(key);
        if (Unmoved(key)) s += " (rank " + std::to_string(rank_.at(key)) + ")";
        if (moved_.count(key)) s += " (moved)";
        if (AddIndex(key) >= 0) s += " (added)";
        return s;
    }

    void Observe(int64_t position, int64_t key) {
        const auto at = observed_.find(position);
        if (at != observed_.end()) {
            ASSERT_EQ(at->second, key) << "position " << position << " changed its row";
            return;
        }
        const auto other = placeOf_.find(key);
        ASSERT_TRUE(other == placeOf_.end()) << Who(key) << " at positions " << other->second << " and " << position;
        for (const auto& [p, k] : observed_) {
            const bool before = p < position;
            if (Unmoved(k) && Unmoved(key)) {
                ASSERT_EQ(rank_.at(k) < rank_.at(key), before)
                    << Who(k) << " at " << p << ", " << Who(key) << " at " << position << ": out of order";
            } else if ((Unmoved(k) && AddIndex(key) >= 0) || (AddIndex(k) >= 0 && Unmoved(key))) {
                ASSERT_EQ(Unmoved(k), before) << Who(k) << " at " << p << ", " << Who(key) << " at " << position
                                              << ": an added row before a row of the query";
            }
        }
        observed_[position] = key;
        placeOf_[key] = position;
    }

    // The key of the row the recordset is on (its key field for a read-only one).
    int64_t CurrentKey() { return rs_->CurrentKey(); }

    // The current row: its place, and its values as plain SQL has them.
    void CheckCurrent() {
        if (rs_->Eof() || rs_->Bof()) return;
        // The values are read when the cursor lands (or the row is edited, or a find misses).
        if (!landed_) return;
        int64_t key = 0;
        std::vector<QVariant> values;
        try {
            key = CurrentKey();
            for (int i = 0; i < rs_->FieldCount(); ++i) values.push_back(rs_->Value(i));
        } catch (const db::DbError& e) {
            ASSERT_EQ(e.Number(), db::err::RecordDeleted) << e.what();
            return;
        }
        Observe(rs_->AbsolutePosition(), key);
        QStringList names;
        for (int i = 0; i < rs_->FieldCount(); ++i) names << Column(rs_->FieldName(i));
        const auto rows = plain_->Rows(
            "SELECT " + names.join(", ") + " FROM " + shape_.table + " WHERE " + shape_.key + " = ?", {V(key)});
        ASSERT_EQ(rows.size(), 1u) << Who(key) << " shown but not in the table";
        for (int i = 0; i < rs_->FieldCount(); ++i) {
            if (rs_->FieldType(i) == db::FieldKind::Boolean) continue;
            ASSERT_EQ(Text(values[i]), Text(rows[0][i])) << Who(key) << " field " << rs_->FieldName(i).toStdString();
        }
    }

    // --- steps ---------------------------------------------------------------------------------

    // The offset of a row of the table, at random.
    QVariant AnyRow() {
        const auto n = plain_->Keys("SELECT count(*) FROM " + shape_.table);
        return n.empty() || n[0] == 0 ? 0 : Pick(static_cast<int>(n[0]));
    }

    bool Chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(rng_) < percent; }
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    void Step() {
        const int what = Pick(100);
        landed_ = false;
        try {
            if (what < 8) {
                Move([&] { rs_->MoveFirst(); }, 'F');
            } else if (what < 14) {
                Move([&] { rs_->MoveLast(); }, 'L');
            } else if (what < 26) {
                if (!rs_->Eof()) Move([&] { rs_->MoveNext(); }, 'N');
            } else if (what < 32) {
                if (!rs_->Bof()) Move([&] { rs_->MovePrevious(); }, 'P');
            } else if (what < 40) {
                const int64_t p = Pick(static_cast<int>(rank_.size() + adds_.size() + 2));
                try {
                    rs_->SetAbsolutePosition(p);
                    landed_ = true;
                } catch (const db::DbError& e) {
                    ASSERT_EQ(e.Number(), db::err::NoCurrentRecord);
                }
            } else if (what < 48) {
                GridRead();
            } else if (what < 52) {
                Count();
            } else if (what < 72) {
                Finding();
            } else if (what < 82) {
                Editing();
            } else if (what < 88) {
                Adding();
            } else if (what < 94) {
                Deleting();
            } else if (what < 96) {
                Sweep();
                rs_->Requery();
                landed_ = true;
                Opened();
            }
        } catch (const db::DbError& e) {
            // Moving past an end, or acting on a row deleted meanwhile.
            const int n = e.Number();
            ASSERT_TRUE(n == db::err::NoCurrentRecord || n == db::err::RecordDeleted)
                << "step " << step_ << ": " << e.what();
        }
    }

    // A move: the row it lands on has no live row that must come between (or before, or after).
    template <typename F>
    void Move(F&& move, char kind) {
        const bool had = !rs_->Eof() && !rs_->Bof();
        std::optional<int64_t> from;
        if (had) {
            try {
                from = CurrentKey();
            } catch (const db::DbError&) {
            }
        }
        move();
        landed_ = true;
        if (rs_->Eof() || rs_->Bof()) {
            if (kind == 'F' || kind == 'L') {
                ASSERT_TRUE(Shown().empty()) << "an end with rows left";
            }
            if (kind == 'N' && from) {
                for (const int64_t k : Shown()) ASSERT_FALSE(Before(*from, k)) << Who(k) << " passed over";
            }
            if (kind == 'P' && from) {
                for (const int64_t k : Shown()) ASSERT_FALSE(Before(k, *from)) << Who(k) << " passed over";
            }
            return;
        }
        const int64_t to = CurrentKey();
        for (const int64_t k : Shown()) {
            if (k == to) continue;
            const bool inRange = kind == 'F'   ? Before(k, to)
                                 : kind == 'L' ? Before(to, k)
                                 : kind == 'N' ? (from && Before(*from, k) && Before(k, to))
                                               : (from && Before(to, k) && Before(k, *from));
            ASSERT_FALSE(inRange) << "move " << kind << " to " << Who(to) << " passed over " << Who(k);
        }
    }

    void GridRead() {
        std::vector<QVariant> values;
        const int64_t p = Pick(static_cast<int>(rank_.size() + adds_.size() + 2));
        if (!rs_->ReadRow(p, values)) return;
        // The key is the first field in every shape but the settings (no key field).
        if (shape_.table == "Settings") return;
        Observe(p, values[0].toLongLong());
    }

    void Count() {
        const int64_t got = rs_->RecordCount();
        const auto shown = static_cast<int64_t>(Shown().size());
        ASSERT_GE(got, shown - unreadMoves_) << "step " << step_ << ": rows shown that are not counted";
        ASSERT_LE(got, shown + gone_ + unreadMoves_) << "step " << step_ << ": rows counted that are not there";
    }

    // A random criterion on a field, and the same in plain SQL.
    struct Crit {
        db::Criterion criterion;
        QString sql;
        QVariantList params;
    };
    QVariant SomeValue(const QString& field) {
        const QString col = Column(field);
        const auto rows = plain_->Rows(
            "SELECT " + col + " FROM " + shape_.table + " ORDER BY " + shape_.key + " LIMIT 1 OFFSET ?", {AnyRow()});
        if (rows.empty()) return QStringLiteral("Name 0500");
        return rows[0][0];
    }
    QString Column(const QString& field) const {
        if (field == "ID" && shape_.table == "SendJournal") return "lID";
        return field;
    }
    Crit RandomCriterion() {
        // Now and then the row moved last into a part read already, by its key: the find itself
        // places it after the others.
        if (movedIn_ >= 0 && Chance(30) && !shape_.numbers.isEmpty() && shape_.numbers[0] != "lJobID") {
            const QString field = shape_.numbers[0];
            return {{field, db::Op::Eq, V(movedIn_)}, Column(field) + " = ?", {V(movedIn_)}};
        }
        const bool text = shape_.numbers.isEmpty() || (!shape_.texts.isEmpty() && Chance(70));
        const QString field = text ? shape_.texts[Pick(static_cast<int>(shape_.texts.size()))]
                                   : shape_.numbers[Pick(static_cast<int>(shape_.numbers.size()))];
        const QString col = Column(field);
        static const db::Op ops[] = {db::Op::Eq, db::Op::Ne,   db::Op::Lt,     db::Op::Le,       db::Op::Gt,
                                     db::Op::Ge, db::Op::Like, db::Op::IsNull, db::Op::IsNotNull};
        const db::Op op = ops[Pick(text ? 9 : 6)];
        QVariant v = SomeValue(field);
        if (text && v.isValid() && Chance(30)) v = Chance(50) ? v.toString().toLower() : v.toString().toUpper();
        if (text && Chance(15)) v = QStringList{"_", "[", "\\", "]", "^", "Name 05", "z"}[Pick(7)];
        switch (op) {
            case db::Op::Eq:
                return {{field, op, v}, col + " = ?", {v}};
            case db::Op::Ne:
                return {{field, op, v}, col + " <> ?", {v}};
            case db::Op::Lt:
                return {{field, op, v}, col + " < ?", {v}};
            case db::Op::Le:
                return {{field, op, v}, col + " <= ?", {v}};
            case db::Op::Gt:
                return {{field, op, v}, col + " > ?", {v}};
            case db::Op::Ge:
                return {{field, op, v}, col + " >= ?", {v}};
            case db::Op::Like: {
                QString pattern = v.toString().left(1 + Pick(7));
                for (const QChar c : {'%', '_', '*', '?', '#', '['}) pattern.remove(c);
                pattern += '*';
                return {{field, op, pattern}, col + " LIKE ?", {Pattern(pattern)}};
            }
            case db::Op::IsNull:
                return {{field, op, {}}, col + " IS NULL", {}};
            default:
                return {{field, op, {}}, col + " IS NOT NULL", {}};
        }
    }

    void Finding() {
        std::vector<Crit> crits{RandomCriterion()};
        if (Chance(20)) crits.push_back(RandomCriterion());
        db::Criteria criteria;
        QStringList sql;
        QVariantList params;
        for (const Crit& c : crits) {
            criteria.push_back(c.criterion);
            sql << "(" + c.sql + ")";
            params += c.params;
        }
        const std::vector<int64_t> m =
            plain_->Keys("SELECT " + shape_.key + " FROM " + shape_.table + " WHERE " + sql.join(" AND "), params);
        const std::set<int64_t> matching(m.begin(), m.end());
        const Find kind = static_cast<Find>(Pick(4));
        std::optional<int64_t> from;
        if (!rs_->Eof() && !rs_->Bof()) {
            try {
                from = CurrentKey();
            } catch (const db::DbError&) {
            }
        }
        const bool atEof = rs_->Eof(), atBof = rs_->Bof();
        const qint64 fromPosition = rs_->AbsolutePosition();
        switch (kind) {
            case Find::First:
                rs_->FindFirst(criteria);
                break;
            case Find::Last:
                rs_->FindLast(criteria);
                break;
            case Find::Next:
                rs_->FindNext(criteria);
                break;
            case Find::Previous:
                rs_->FindPrevious(criteria);
                break;
        }
        landed_ = true;
        const std::string what = "find " + std::to_string(static_cast<int>(kind)) + " " +
                                 sql.join(" AND ").toStdString() + " [" + Text(params.value(0)) + "] from position " +
                                 std::to_string(fromPosition) + " to " + std::to_string(rs_->AbsolutePosition());
        // Where the search started: from an end, or after (before) the row it was on.
        const bool fromStart = kind == Find::First || (kind == Find::Next && atBof);
        const bool fromEnd = kind == Find::Last || (kind == Find::Previous && atEof);
        const bool forward = kind == Find::First || kind == Find::Next;
        if ((kind == Find::Next && atEof) || (kind == Find::Previous && atBof)) {
            ASSERT_TRUE(rs_->NoMatch()) << what;
            return;
        }
        const auto eligible = [&](int64_t k) {
            if (fromStart || fromEnd) return true;
            if (!from) return false;
            return forward ? Before(*from, k) : Before(k, *from);
        };
        if (rs_->NoMatch()) {
            for (const int64_t k : Shown()) {
                if (matching.count(k) && eligible(k)) FAIL() << what << ": no match, but " << Who(k) << " matches";
            }
            return;
        }
        const int64_t found = CurrentKey();
        ASSERT_TRUE(matching.count(found)) << what << ": " << Who(found) << " does not match";
        if (from && !fromStart && !fromEnd) {
            ASSERT_FALSE(forward ? Before(found, *from) || found == *from : Before(*from, found) || found == *from)
                << what << ": " << Who(found) << " is on the wrong side of " << Who(*from);
        }
        for (const int64_t k : Shown()) {
            if (k == found || !matching.count(k) || !eligible(k)) continue;
            ASSERT_FALSE(forward ? Before(k, found) : Before(found, k))
                << what << ": " << Who(found) << " found, " << Who(k) << " comes first";
        }
    }

    void Editing() {
        if (rs_->Eof() || rs_->Bof()) return;
        const int64_t key = CurrentKey();
        rs_->Edit();
        QString field;
        if (!shape_.orderColumn.isEmpty() && Chance(70)) {
            field = shape_.orderColumn;
            moved_.insert(key);
        } else {
            const QStringList& t = shape_.texts;
            field = t[Pick(static_cast<int>(t.size()))];
            if (field == shape_.orderColumn) moved_.insert(key);
        }
        rs_->SetValue(field, RandomValue(rng_, Column(field)));
        rs_->Update();
        landed_ = true;
    }

    void Adding() {
        if (!rs_->Updatable()) return;
        rs_->AddNew();
        for (const QString& t : shape_.texts) rs_->SetValue(t, RandomValue(rng_, Column(t)));
        static qlonglong unique = 500000;  // one place each in the networks' order
        if (shape_.table == "Networks") rs_->SetValue("MNC", ++unique);
        rs_->Update();
        adds_.push_back(rs_->LastModified());
    }

    // In a table without AUTOINCREMENT the largest key is given again once deleted: that row
    // stays, so that no key ever names two rows.
    int64_t Largest() {
        const auto k = plain_->Keys("SELECT max(" + shape_.key + ") FROM " + shape_.table);
        return k.empty() ? 0 : k[0];
    }
    bool KeysReused() const { return shape_.table == "Settings" || shape_.table == "Networks"; }

    void Deleting() {
        if (rs_->Eof() || rs_->Bof()) return;
        if (KeysReused() && CurrentKey() == Largest()) return;
        rs_->Delete();
        ++gone_;
    }

    // --- the other connection ------------------------------------------------------------------

    void Other() {
        const int what = Pick(100);
        if (what < 25) {
            // Deletes a row of the table, shown or not.
            const auto keys = plain_->Keys(
                "SELECT " + shape_.key + " FROM " + shape_.table + " ORDER BY " + shape_.key + " LIMIT 1 OFFSET ?",
                {AnyRow()});
            if (keys.empty() || (KeysReused() && keys[0] == Largest())) return;
            plain_->Exec("DELETE FROM " + shape_.table + " WHERE " + shape_.key + " = ?", {V(keys[0])});
            if (InQuery(keys[0]) || AddIndex(keys[0]) >= 0) ++gone_;
        } else if (what < 40) {
            InsertRow(*plain_, rng_, shape_.table);  // after every key at opening: not the query's
        } else if (what < 75 && !shape_.orderColumn.isEmpty()) {
            // Renames a row shown, so that it moves in the order.
            if (observed_.empty()) return;
            auto it = observed_.begin();
            std::advance(it, Pick(static_cast<int>(observed_.size())));
            plain_->Exec("UPDATE " + shape_.table + " SET " + shape_.orderColumn + " = ? WHERE " + shape_.key + " = ?",
                         {RandomValue(rng_, shape_.orderColumn), V(it->second)});
            if (InQuery(it->second)) moved_.insert(it->second);
        } else if (what < 90 && !shape_.orderColumn.isEmpty()) {
            MoveBetweenShownRows();
        } else if (!shape_.renamed.isEmpty()) {
            // A column in no condition and not ordered by: nobody's place changes.
            const auto keys = plain_->Keys(
                "SELECT " + shape_.key + " FROM " + shape_.table + " ORDER BY " + shape_.key + " LIMIT 1 OFFSET ?",
                {AnyRow()});
            if (keys.empty()) return;
            plain_->Exec("UPDATE " + shape_.table + " SET " + shape_.renamed + " = ? WHERE " + shape_.key + " = ?",
                         {RandomValue(rng_, shape_.renamed), V(keys[0])});
        }
    }

    // Renames any row of the query so that it stands between two rows shown on one page that
    // nobody moved: into a part of the order read already.
    void MoveBetweenShownRows() {
        std::vector<std::pair<int64_t, int64_t>> pairs;
        for (auto it = observed_.begin(); it != observed_.end(); ++it) {
            const auto next = std::next(it);
            if (next == observed_.end() || it->first / kPage != next->first / kPage) continue;
            if (Unmoved(it->second) && Unmoved(next->second)) pairs.emplace_back(it->second, next->second);
        }
        if (pairs.empty()) return;
        const auto [a, b] = pairs[static_cast<size_t>(Pick(static_cast<int>(pairs.size())))];
        const auto va = plain_->Rows("SELECT " + shape_.orderColumn + " FROM " + shape_.table + " WHERE " + shape_.key +
                                         " IN (?, ?) ORDER BY " + shape_.order,
                                     {V(a), V(b)});
        if (va.size() != 2) return;
        // Strictly between them in the column's order (its collation), else nothing.
        QString value;
        for (const QVariant& v : QVariantList{va[0][0], va[1][0]}) {
            if (v.isNull()) continue;
            const QString t = v.toString() + "~";
            const auto check = plain_->Rows(
                "SELECT ((? COLLATE NOCASE > ?) AND (? COLLATE NOCASE < ?)) OR ((? COLLATE NOCASE < ?) AND "
                "(? COLLATE NOCASE > ?))",
                {t, va[0][0], t, va[1][0], t, va[0][0], t, va[1][0]});
            if (!check.empty() && check[0][0].toLongLong() == 1) value = t;
        }
        if (value.isEmpty()) return;
        // Any row of the query but the two (perhaps one not read yet).
        std::vector<int64_t> candidates;
        const std::set<int64_t> live = LiveKeys();
        for (const auto& [key, r] : rank_) {
            if (key != a && key != b && live.count(key)) candidates.push_back(key);
        }
        if (candidates.empty()) return;
        const int64_t x = candidates[static_cast<size_t>(Pick(static_cast<int>(candidates.size())))];
        plain_->Exec("UPDATE " + shape_.table + " SET " + shape_.orderColumn + " = ? WHERE " + shape_.key + " = ?",
                     {value, V(x)});
        if (!placeOf_.count(x)) ++unreadMoves_;
        movedIn_ = x;
        moved_.insert(x);
    }

    // --- the sweep -----------------------------------------------------------------------------

    // Every live row once, those nobody moved in the counted positions and in order, no more empty
    // positions than rows deleted or moved, and the count the sweep gave.
    void Sweep() {
        const std::vector<int64_t> shown = Shown();
        std::vector<std::pair<int64_t, int64_t>> seen;  // position, key
        try {
            rs_->MoveFirst();
        } catch (const db::DbError& e) {
            ASSERT_EQ(e.Number(), db::err::NoCurrentRecord);
        }
        // Bounded: every row once, and the rows found after the others.
        const size_t bound = shown.size() + rank_.size() + adds_.size() + 8;
        for (; !rs_->Eof(); rs_->MoveNext()) {
            ASSERT_LT(seen.size(), bound) << "the sweep does not end";
            const int64_t key = CurrentKey();
            seen.emplace_back(rs_->AbsolutePosition(), key);
            Observe(rs_->AbsolutePosition(), key);
            if (::testing::Test::HasFailure()) return;
        }
        std::set<int64_t> keys;
        for (const auto& [p, k] : seen) keys.insert(k);
        for (const int64_t k : shown) EXPECT_TRUE(keys.count(k)) << Who(k) << " is not shown";
        EXPECT_EQ(keys.size(), shown.size()) << "rows shown that are not there";
        EXPECT_EQ(rs_->RecordCount(), static_cast<qint64>(seen.size()));
        // Empty positions up to the last row that nobody moved.
        int64_t last = -1, before = 0;
        for (const auto& [p, k] : seen) {
            if (Unmoved(k)) last = p;
        }
        for (const auto& [p, k] : seen) before += p <= last;
        EXPECT_LE(last + 1 - before, gone_ + unreadMoves_) << "positions empty before " << last << " with " << gone_
                                                           << " rows deleted and " << unreadMoves_ << " moved";
    }

    const Shape& shape_;
    std::mt19937 rng_;
    int steps_;
    int step_ = 0;
    dbtest::TempDatabase tmp_;
    Plain* plain_ = nullptr;
    std::unique_ptr<db::Recordset> rs_;

    std::map<int64_t, int64_t> rank_;  // the query's rows at opening: key -> place in its order
    std::set<int64_t> moved_;          // rows of the query renamed in the order since
    std::map<int64_t, int64_t> observed_;
    std::map<int64_t, int64_t> placeOf_;
    std::vector<int64_t> adds_;  // rows added through the recordset, in order
    int64_t gone_ = 0;           // rows of the recordset deleted since
    int64_t unreadMoves_ = 0;    // rows moved into a part read while not shown
    bool landed_ = false;        // the step read the current row afresh
    int64_t movedIn_ = -1;       // the row moved last into a part read
};

int EnvNumber(const char* name, int fallback) {
    const QByteArray v = qgetenv(name);
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok && n > 0 ? n : fallback;
}

class RecordsetRandom : public ::testing::TestWithParam<size_t> {};

TEST_P(RecordsetRandom, EveryRowInPlaceWhateverOthersMove) {
    const Shape shape = Shapes()[GetParam()];
    const int seeds = EnvNumber("RECORDSET_RANDOM_SEEDS", 3);
    const int steps = EnvNumber("RECORDSET_RANDOM_STEPS", 150);
    for (int s = 1; s <= seeds && !HasFailure(); ++s) {
        const auto seed = static_cast<uint32_t>(s * 7919 + GetParam());
        SCOPED_TRACE(std::string(shape.name) + ", seed " + std::to_string(seed));
        RandomRun(shape, seed, steps).Go();
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, RecordsetRandom, ::testing::Range<size_t>(0, 12),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             QString n = QString::fromLatin1(Shapes()[info.param].name);
                             n.replace(' ', '_');
                             return n.toStdString();
                         });

}  // namespace

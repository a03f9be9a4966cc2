// The main window over a phone book of 1,000,000 rows and a job log of 100,000 jobs with
// distinct remarks, next to references measured in the same run:
//  - start-up: the main window made, loaded (the start-up routine), shown and painted, on that
//    database and on an empty one, in turns. Target: at most 1.5 times the empty database's
//    start-up plus 200 ms.
//  - the phone book's search box, each key of a word typed from the empty box and the grid
//    painted, for a word whose keys find many rows and then some ("Salut3"), one found in none
//    ("qqxq") and words of names with umlauts, ñ, İ and ß in either case ("weiß", "peñ", "İn").
//    Reference: SQLite's own count(*) with LIKE '%text%' over the five fields on a plain handle of
//    the same file (no function of the program registered): the search finds the text anywhere
//    in five fields, which no index can serve, so the scan is the floor. Target: every key within
//    1.5 times its reference plus 50 ms. The key that leaves the box empty (every row, in name
//    order): under 100 ms, beside SQLite counting the rows and reading one screen by name on the
//    plain handle.
//  - the rows each key shows are checked against a count of the benchmark's own, made from the
//    generated names with its own case folding (SQLite's LIKE folds ASCII only: "PEÑA" is not
//    "peña" to it, but is to the user).
//  - six keys typed quickly ("Salut3" from the empty box, the five after the first arriving while
//    the first one's search runs): at most two searches, timed beside the two keys alone.
// Each figure is the median of its runs (keys and references in turns); the first run is printed
// beside it. SMSVANTOR_BENCH_PHONEBOOK sets another number of phone book rows.
#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "DatabaseInstaller.h"
#include "db/Database.h"
#include "foundation/ClientState.h"
#include "mainwindow/CoalescedSearch.h"
#include "mainwindow/Phonebook.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "ui/FlexGrid.h"

namespace {

constexpr int kJobs = 100000;
constexpr int kRuns = 7;

double Milliseconds(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

using bench::Median;

// A program folder with its database; rows made by SQL on the file before any window opens it.
struct Folder {
    QTemporaryDir dir;
    Folder() { install::CreateDatabaseFile(dir.path() + "/SMSVantor.db"); }
    QString Database() const { return dir.path() + "/SMSVantor.db"; }
    void Use() const {
        ::setenv("SMSVANTOR_HOME", qPrintable(dir.path()), 1);
        ::setenv("TELVIO112_HOME", qPrintable(dir.path() + "/component"), 1);
        ::setenv("XDG_CONFIG_HOME", qPrintable(dir.path() + "/config"), 1);
    }
};

void Exec(sqlite3* h, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(h, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", message ? message : "sqlite error");
        std::exit(1);
    }
}

// The benchmark's own case folding, for the letters its names use (Unicode's simple case
// folding): ASCII and Latin-1 capitals fold to their small letters, the capital sharp s to ß;
// ß, the dotless ı and the dotted capital İ have no simple folding and stay as they are.
char32_t Folded(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c == 0x1E9E) return 0xDF;
    return c;
}

std::u32string Folded(std::u32string text) {
    for (char32_t& c : text) c = Folded(c);
    return text;
}

std::string Utf8(const std::u32string& text) {
    std::string out;
    for (const char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u32string Digits(long long n) {
    const std::string text = std::to_string(n);
    return std::u32string(text.begin(), text.end());
}

// Names as users enter them, some in capitals; first names, salutations and greetings.
const std::u32string kFirstNames[] = {U"Jürgen", U"JÖRG",  U"Björn", U"Begoña", U"Iñaki", U"İlkay",
                                      U"Ömer",   U"Ümit",  U"Anna",  U"José",   U"Sören", U"Yağmur"};
const std::u32string kLastNames[] = {U"Müller", U"MÜLLER", U"Weiß",  U"WEIẞ",   U"Strauß", U"Peña",
                                     U"PEÑA",   U"Muñoz",  U"İnce",  U"İNCE",   U"Yılmaz", U"YILMAZ",
                                     U"Öztürk", U"Schäfer", U"Groß", U"Ibáñez", U"Berg",   U"Smith"};
const std::u32string kGreetings[] = {U"Liebe Grüße", U"Saludos", U"Selamlar", U"Kind regards"};

// The search texts whose rows are counted: every text the search box holds while the words are
// typed.
struct Expected {
    std::vector<std::u32string> folded;  // the texts, folded
    std::vector<long long> rows;         // rows holding each one in any of the five fields
};

// Names, numbers and the three variable fields in no order; every seventh row is "Salut3" in
// Variable2 (the text found in many rows). Counts the rows of each search text as it goes.
void FillPhonebookAndJobs(const QString& path, int rows, Expected& expected) {
    sqlite3* h = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    // Filled without the indexes, which the program adds when it opens the file.
    Exec(h, "PRAGMA journal_mode=WAL");
    for (const auto& index : db::Database::ProgramIndexes())
        Exec(h, ("DROP INDEX IF EXISTS " + index.name).toUtf8().constData());
    Exec(h, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(h,
                       "INSERT INTO Phonebook (sName, sNumber, Variable1, Variable2, Variable3) VALUES (?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    // Which search texts a field value holds, folded, per distinct value (the values repeat).
    std::map<std::u32string, std::vector<bool>> holds;
    const auto textsIn = [&](const std::u32string& value) -> const std::vector<bool>& {
        auto it = holds.find(value);
        if (it == holds.end()) {
            const std::u32string folded = Folded(value);
            std::vector<bool> in;
            for (const std::u32string& text : expected.folded) in.push_back(folded.find(text) != std::u32string::npos);
            it = holds.emplace(value, std::move(in)).first;
        }
        return it->second;
    };
    expected.rows.assign(expected.folded.size(), 0);
    for (long long x = 1; x <= rows; ++x) {
        const long long k = (x * 7919) % rows;
        const std::u32string fields[5] = {
            kFirstNames[k % std::size(kFirstNames)] + U" " + kLastNames[(k / 7) % std::size(kLastNames)],
            U"0049170" + Digits((x * 104729) % 10000000),
            kFirstNames[(x / 3) % std::size(kFirstNames)],
            U"Salut" + Digits(x % 7),
            kGreetings[x % std::size(kGreetings)] + U" " + Digits(x % 13),
        };
        std::vector<bool> row(expected.folded.size(), false);
        for (int f = 0; f < 5; ++f) {
            const std::string utf8 = Utf8(fields[f]);
            sqlite3_bind_text(insert, f + 1, utf8.c_str(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
            const std::vector<bool>& in = textsIn(fields[f]);
            for (size_t t = 0; t < row.size(); ++t) row[t] = row[t] || in[t];
        }
        if (sqlite3_step(insert) != SQLITE_DONE) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(h));
            std::exit(1);
        }
        sqlite3_reset(insert);
        for (size_t t = 0; t < row.size(); ++t) expected.rows[t] += row[t] ? 1 : 0;
    }
    sqlite3_finalize(insert);
    const QByteArray jobs =
        QStringLiteral(
            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
            "INSERT INTO Jobs (JobRemarksField01, JobRemarksField02, JobRemarksField03, JobRemarksField04, "
            "JobRemarksField05, JobRemarksField06, FSendingType, FSMSType, FJobDate, FNumberOfMessages, "
            "FNumberOfRecipients) "
            "SELECT 'Purpose ' || x, 'Occasion ' || (x * 3), 'Cost centre ' || (x * 7), 'Client ' || (x * 11), "
            "'Clearing ' || (x * 13), 'User ' || (x * 17), 'Immediately', 'Text SMS', 45000 + x / 100.0, 1, 1 "
            "FROM n")
            .arg(kJobs)
            .toUtf8();
    Exec(h, jobs.constData());
    Exec(h, "COMMIT");
    sqlite3_close(h);
    // The program's first opening makes the indexes, once.
    db::Database::Open(path);
}

struct Window {
    client::ClientState state;
    std::unique_ptr<client::frmSMSVantor> main;
};

// The start-up as the user sees it: the window made, loaded, shown and painted.
double StartUp(const Folder& folder, Window& w) {
    folder.Use();
    w.main.reset();
    w.state = client::ClientState{};
    QElapsedTimer t;
    t.start();
    w.main = client::LoadMainWindow(w.state, QString());
    if (!w.main) std::exit(1);
    w.main->show();
    w.main->grab();
    return Milliseconds(t);
}

// A key typed into the search box (the search runs on its change) and the grid painted: the
// backspace key, or the key of a character (any character: "ñ", "İ").
double TypeKey(client::frmSMSVantor& main, Qt::Key key, QChar text) {
    QElapsedTimer t;
    t.start();
    if (key == Qt::Key_Backspace) {
        QTest::keyClick(main.txtFilter, key);
    } else {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(text));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(text));
        QApplication::sendEvent(main.txtFilter, &press);
        QApplication::sendEvent(main.txtFilter, &release);
    }
    main.grdPhonebook->grab();
    return Milliseconds(t);
}

// A plain SQLite handle on the file: SQLite's own LIKE ('%' any run, case-blind in ASCII), none of
// the program's functions.
struct PlainHandle {
    sqlite3* h = nullptr;
    explicit PlainHandle(const QString& path) {
        if (sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::exit(1);
    }
    ~PlainHandle() { sqlite3_close(h); }

    // The least any grid of the whole phone book must read: its rows counted and one screen of
    // them in name order.
    double WholeBook() const {
        QElapsedTimer t;
        t.start();
        for (const char* sql : {"SELECT count(*) FROM Phonebook",
                                "SELECT ID, sName, sNumber, Variable1, Variable2, Variable3 FROM Phonebook ORDER BY "
                                "sName LIMIT 50"}) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(h, sql, -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(st); ++c) (void)sqlite3_column_text(st, c);
            }
            sqlite3_finalize(st);
        }
        return Milliseconds(t);
    }

    // count(*) of the rows holding the text in any of the five fields.
    double Count(const QString& text, long long* rows) const {
        QElapsedTimer t;
        t.start();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h,
                           "SELECT count(*) FROM Phonebook WHERE (sName LIKE ?1 OR sNumber LIKE ?1 OR Variable1 LIKE "
                           "?1 OR Variable2 LIKE ?1 OR Variable3 LIKE ?1)",
                           -1, &st, nullptr);
        const QByteArray pattern = ("%" + text + "%").toUtf8();
        sqlite3_bind_text(st, 1, pattern.constData(), static_cast<int>(pattern.size()), SQLITE_STATIC);
        sqlite3_step(st);
        *rows = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return Milliseconds(t);
    }
};

// The rows the window's grid shows (the frame caption counts the same).
long long Shown(client::frmSMSVantor& main) {
    return main.grdPhonebook->Rows() - 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const char* env = std::getenv("SMSVANTOR_BENCH_PHONEBOOK");
    const int rows = env ? std::max(1, std::atoi(env)) : 1000000;
    // Every text the search box holds while the words are typed, key by key from the empty box.
    const std::vector<QString> words = {"Salut3", "qqxq", "weiß", "peñ", "İn"};
    std::vector<QString> typed;
    Expected expected;
    for (const QString& word : words) {
        for (qsizetype n = 1; n <= word.size(); ++n) {
            typed.push_back(word.left(n));
            const std::u32string text = word.left(n).toStdU32String();
            expected.folded.push_back(Folded(text));
        }
    }
    Folder empty, big;
    FillPhonebookAndJobs(big.Database(), rows, expected);

    // Start-up, in turns; the first of each (files not yet in the page cache) is printed beside.
    std::vector<double> emptyStart, bigStart;
    Window w;
    for (int run = 0; run < kRuns; ++run) {
        emptyStart.push_back(StartUp(empty, w));
        bigStart.push_back(StartUp(big, w));
    }
    const double startEmpty = Median(emptyStart), startBig = Median(bigStart);
    const long long shown = w.main->grdPhonebook->Rows() - 1;
    std::printf("start-up: %.0f ms with %lld phone book rows and %d jobs, %.0f ms empty (first %.0f / %.0f ms)\n",
                startBig, shown, kJobs, startEmpty, bigStart.front(), emptyStart.front());

    // The search box on the big phone book, the window as it was left by its start-up; every
    // word typed key by key from the empty box, each key followed by its reference.
    client::frmSMSVantor& main = *w.main;
    main.TabMain->setCurrentIndex(client::frmSMSVantor::TabRecipients);
    QApplication::processEvents();
    const PlainHandle plain(big.Database());
    struct Key {
        QString text;  // the box after the key
        std::vector<double> key, reference;
        long long rows = 0, shown = 0, likeRows = 0;
    };
    std::vector<Key> keys;
    for (size_t i = 0; i < typed.size(); ++i) keys.push_back({typed[i], {}, {}, expected.rows[i], 0, 0});
    std::vector<double> emptyKey, wholeBook;
    long long everyRow = 0;
    bool counted = true;
    for (int run = 0; run < kRuns; ++run) {
        for (Key& k : keys) {
            if (k.text.size() == 1) {
                main.txtFilter->setText("z");
                emptyKey.push_back(TypeKey(main, Qt::Key_Backspace, QChar()));  // every row
                everyRow = Shown(main);
                wholeBook.push_back(plain.WholeBook());
            }
            k.key.push_back(TypeKey(main, Qt::Key_unknown, k.text.back()));
            k.shown = Shown(main);
            k.reference.push_back(plain.Count(k.text, &k.likeRows));
            counted = counted && k.shown == k.rows;
        }
    }
    for (const Key& k : keys) {
        std::printf(
            "key giving \"%s\": %.1f ms (first %.1f ms), %lld rows (%lld counted here); SQLite's LIKE count(*) %.1f "
            "ms, %lld rows\n",
            qPrintable(k.text), Median(k.key), k.key.front(), k.shown, k.rows, Median(k.reference), k.likeRows);
    }
    const double keyEmpty = Median(emptyKey);
    std::printf("empty box: %.1f ms (%lld rows); SQLite count(*) and one screen by name %.1f ms\n", keyEmpty, everyRow,
                Median(wholeBook));
    if (!counted) {
        std::printf("a grid shows another number of rows than the generated names hold\n");
        return 1;
    }

    // Six keys typed quickly: the first one's search runs while the other five arrive.
    std::vector<double> burst, pair;
    int most = 0;
    for (int run = 0; run < kRuns; ++run) {
        main.txtFilter->setText("z");
        TypeKey(main, Qt::Key_Backspace, QChar());
        const int before = main.PhonebookSearches().Searches();
        QElapsedTimer t;
        t.start();
        for (const char c : std::string("alut3")) {
            const QString text(QLatin1Char{c});
            QCoreApplication::postEvent(main.txtFilter, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, text));
            QCoreApplication::postEvent(main.txtFilter, new QKeyEvent(QEvent::KeyRelease, 0, Qt::NoModifier, text));
        }
        QTest::keyClick(main.txtFilter, 'S');
        for (int turn = 0; turn < 1000000 && main.txtFilter->text() != "Salut3"; ++turn) QApplication::processEvents();
        main.grdPhonebook->grab();
        burst.push_back(Milliseconds(t));
        std::printf("six keys, run %d: %.1f ms, %d searches\n", run + 1, burst.back(),
                    main.PhonebookSearches().Searches() - before);
        most = std::max(most, main.PhonebookSearches().Searches() - before);
        if (Shown(main) != keys[5].rows) {
            std::printf("after six keys the grid shows %lld rows, not %lld\n", Shown(main), keys[5].rows);
            return 1;
        }
        pair.push_back(keys[0].key[static_cast<size_t>(run)] + keys[5].key[static_cast<size_t>(run)]);
    }
    std::printf("six keys typed quickly: %.1f ms, at most %d searches; the keys \"S\" and \"Salut3\" alone %.1f ms\n",
                Median(burst), most, Median(pair));

    bench::ReportResult(
        bench::Format("start-up, %d phone book rows and %d jobs", rows, kJobs),
        bench::Format("%.0f ms (%.2fx; first %.0f ms)", startBig, startBig / startEmpty, bigStart.front()),
        "<= 1.5x empty + 200 ms", bench::Format("empty database %.0f ms", startEmpty),
        startBig <= 1.5 * startEmpty + 200);
    bench::ReportResult(bench::Format("phone book search box, %d rows: the key that empties the box", rows),
                        bench::Format("%.1f ms (first %.1f ms)", keyEmpty, emptyKey.front()), "< 100 ms",
                        bench::Format("SQLite count(*) and one screen by name %.1f ms", Median(wholeBook)),
                        keyEmpty < 100);
    for (const Key& k : keys) {
        const double key = Median(k.key), reference = Median(k.reference);
        bench::ReportResult(bench::Format("phone book search box, %d rows: key giving \"%s\" (%lld rows)", rows,
                                          qPrintable(k.text), k.rows),
                            bench::Format("%.1f ms (%.2fx)", key, key / reference), "<= 1.5x + 50 ms",
                            bench::Format("SQLite's own LIKE, count(*) on a plain handle %.1f ms", reference),
                            key <= 1.5 * reference + 50);
    }
    bench::ReportResult(bench::Format("phone book search box, %d rows: six keys typed during a search", rows),
                        bench::Format("%d searches, %.1f ms", most, Median(burst)), "<= 2 searches",
                        bench::Format("the first and the last key alone %.1f ms", Median(pair)), most <= 2);
    w.main.reset();
    return 0;
}

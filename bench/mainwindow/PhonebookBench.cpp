// The main window over a phone book of 1,000,000 rows and a job log of 100,000 jobs with
// distinct remarks, next to references measured in the same run:
//  - start-up: the main window made, loaded (the start-up routine), shown and painted, on that
//    database and on an empty one, in turns. Target: at most 1.5 times the empty database's
//    start-up plus 200 ms.
//  - the phone book's search box, one key typed and the grid painted: a key that leaves the box
//    empty (every row, in name order; target under 100 ms), and keys that give a text found in
//    many rows and in none (target: at most 1.5 times a plain count(*) with the same WHERE on
//    the same connection, plus 50 ms; the search finds the text anywhere in five fields, which
//    no index can serve, so the count is the floor).
// Each figure is the median of its runs; the first run is printed beside it.
// SMSVANTOR_BENCH_PHONEBOOK sets another number of phone book rows.
#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BenchReport.h"
#include "DatabaseInstaller.h"
#include "db/Database.h"
#include "foundation/ClientState.h"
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

// Names, numbers and the three variable fields in no order; every seventh row is "Salut3" in
// Variable2 (the text found in many rows).
void FillPhonebookAndJobs(const QString& path, int rows) {
    sqlite3* h = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    // Filled without the indexes, which the program adds when it opens the file.
    Exec(h, "PRAGMA journal_mode=WAL");
    for (const auto& index : db::Database::ProgramIndexes())
        Exec(h, ("DROP INDEX IF EXISTS " + index.name).toUtf8().constData());
    Exec(h, "BEGIN");
    const QByteArray phonebook =
        QStringLiteral(
            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
            "INSERT INTO Phonebook (sName, sNumber, Variable1, Variable2, Variable3) "
            "SELECT 'Name ' || ((x * 7919) % %1), '0049170' || ((x * 104729) % 10000000), 'First' || (x % 1000), "
            "'Salut' || (x % 7), 'Greeting ' || (x % 13) FROM n")
            .arg(rows)
            .toUtf8();
    Exec(h, phonebook.constData());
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

// A key typed into the search box (the search runs on its change) and the grid painted.
double TypeKey(client::frmSMSVantor& main, Qt::Key key, char text) {
    QElapsedTimer t;
    t.start();
    if (key == Qt::Key_Backspace) {
        QTest::keyClick(main.txtFilter, key);
    } else {
        QTest::keyClick(main.txtFilter, text);
    }
    main.grdPhonebook->grab();
    return Milliseconds(t);
}

// The least any grid of the whole phone book must read: its rows counted and one screen of them
// in name order, by SQLite on the window's connection.
double WholeBookReference(client::ClientState& state) {
    sqlite3* h = state.CurrentDatabase.Handle();
    QElapsedTimer t;
    t.start();
    for (const char* sql : {"SELECT count(*) FROM Phonebook",
                            "SELECT ID, sName, sNumber, Variable1, Variable2, Variable3 FROM Phonebook ORDER BY sName "
                            "LIMIT 50"}) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, sql, -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) (void)sqlite3_column_text(st, c);
        }
        sqlite3_finalize(st);
    }
    return Milliseconds(t);
}

// count(*) of the phone book query's WHERE for the text, on the window's own connection (the
// program's LIKE, with its wildcards).
double CountReference(client::ClientState& state, const QString& text, long long* rows) {
    const client::frmSMSVantor::PhonebookQuery q = client::BuildPhonebookQuery(state, text);
    QString sql = q.sql;
    sql = "SELECT count(*) " + sql.mid(sql.indexOf("FROM "));
    sql = sql.left(sql.indexOf(" order by"));
    sqlite3* h = state.CurrentDatabase.Handle();
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr);
    int i = 1;
    std::vector<QByteArray> values;
    for (const QVariant& p : q.params) values.push_back(p.toString().toUtf8());
    for (const QByteArray& v : values)
        sqlite3_bind_text(st, i++, v.constData(), static_cast<int>(v.size()), SQLITE_STATIC);
    sqlite3_step(st);
    *rows = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return Milliseconds(t);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const char* env = std::getenv("SMSVANTOR_BENCH_PHONEBOOK");
    const int rows = env ? std::max(1, std::atoi(env)) : 1000000;
    Folder empty, big;
    FillPhonebookAndJobs(big.Database(), rows);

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

    // The search box on the big phone book, the window as it was left by its start-up.
    client::frmSMSVantor& main = *w.main;
    main.TabMain->setCurrentIndex(client::frmSMSVantor::TabRecipients);
    QApplication::processEvents();
    std::vector<double> emptyKey, manyKey, noneKey, manyCount, noneCount, wholeBook;
    long long manyRows = 0, noneRows = 0, manyShown = 0;
    for (int run = 0; run < kRuns; ++run) {
        main.txtFilter->setText("Salut");
        manyKey.push_back(TypeKey(main, Qt::Key_3, '3'));  // "Salut3": every seventh row
        manyShown = main.grdPhonebook->Rows() - 1;
        manyCount.push_back(CountReference(w.state, "Salut3", &manyRows));
        main.txtFilter->setText("zzz");
        noneKey.push_back(TypeKey(main, Qt::Key_Z, 'z'));  // "zzzz": no row
        noneCount.push_back(CountReference(w.state, "zzzz", &noneRows));
        main.txtFilter->setText("z");
        emptyKey.push_back(TypeKey(main, Qt::Key_Backspace, 0));  // every row
        wholeBook.push_back(WholeBookReference(w.state));
    }
    const double keyEmpty = Median(emptyKey), keyMany = Median(manyKey), keyNone = Median(noneKey);
    const double countMany = Median(manyCount), countNone = Median(noneCount);
    std::printf(
        "search box: empty text %.1f ms (%lld rows); \"Salut3\" %.1f ms (%lld rows shown, count(*) %lld in "
        "%.1f ms); \"zzzz\" %.1f ms (count(*) %lld in %.1f ms)\n",
        keyEmpty, static_cast<long long>(main.grdPhonebook->Rows() - 1), keyMany, manyShown, manyRows, countMany,
        keyNone, noneRows, countNone);
    if (manyShown != manyRows) {
        std::printf("the grid shows %lld rows, the count says %lld\n", manyShown, manyRows);
        return 1;
    }

    bench::ReportResult(
        bench::Format("start-up, %d phone book rows and %d jobs", rows, kJobs),
        bench::Format("%.0f ms (%.2fx; first %.0f ms)", startBig, startBig / startEmpty, bigStart.front()),
        "<= 1.5x empty + 200 ms", bench::Format("empty database %.0f ms", startEmpty),
        startBig <= 1.5 * startEmpty + 200);
    bench::ReportResult(bench::Format("phone book search box, %d rows: one key, empty text", rows),
                        bench::Format("%.1f ms (first %.1f ms)", keyEmpty, emptyKey.front()), "< 100 ms",
                        bench::Format("SQLite count(*) and one screen by name %.1f ms", Median(wholeBook)),
                        keyEmpty < 100);
    bench::ReportResult(bench::Format("phone book search box, %d rows: one key, text in %lld rows", rows, manyRows),
                        bench::Format("%.1f ms (%.2fx)", keyMany, keyMany / countMany), "<= 1.5x count(*) + 50 ms",
                        bench::Format("count(*), same WHERE %.1f ms", countMany), keyMany <= 1.5 * countMany + 50);
    bench::ReportResult(bench::Format("phone book search box, %d rows: one key, text in no row", rows),
                        bench::Format("%.1f ms (%.2fx)", keyNone, keyNone / countNone), "<= 1.5x count(*) + 50 ms",
                        bench::Format("count(*), same WHERE %.1f ms", countNone), keyNone <= 1.5 * countNone + 50);
    w.main.reset();
    return 0;
}

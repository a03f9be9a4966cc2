// Benchmarks of the send journal window over a 1,000,000-row SendJournal: the real window of the
// program (main window loaded on a program folder with that journal, offscreen platform), each
// figure next to a reference measured in the same run:
//  - FirstScreen: opening the window (its load: the statement, the grid's count and first page,
//    the column widths) and painting its first screen. Target: under 50 ms and within 10x of the
//    reference, "SELECT count(*) FROM SendJournal" plus reading one screen of the window's
//    statement with SQLite.
//  - JumpToLastRow: Ctrl+End in the grid of a window just opened, and painting that screen.
//    Target: under 50 ms (the reference: the same SQLite count and screen).
//  - FilterDialogOpen: opening the filter dialog over the window and painting it, and the
//    resident memory it adds. Target: under 300 ms and under 30 MB; the memory left after it
//    closes is printed beside. The reference: SQLite reading all distinct names and numbers.
//  - FilterListOpened and FilterListKeyTyped: in that dialog, the name list's drop-down opened
//    (its first page read, the list shown and painted), and each key of "Recipient 5" typed into
//    the open list (the key, the search by the typed prefix that it starts, the list painted; the
//    slowest key counts). Target: under 50 ms each. The references: SQLite reading the first page
//    of names, and the pages at and before the prefix, from the index.
//  - JobLogFilterOpen: the job log filter dialog over 100,000 jobs with distinct remarks, opened
//    and painted, and the resident memory it adds. Target: under 300 ms and under 30 MB. The
//    reference: SQLite reading every distinct value of its eight columns.
//  - Memory: resident memory the first window adds, after jumps to the last and the middle row
//    (target: under 100 MB).
// Each figure is the median of its openings; the first (cold) opening is printed beside it. For
// orientation only: the filter dialog with a name and a number remembered, and the first page of
// its number list.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPixmap>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BenchReport.h"
#include "DatabaseInstaller.h"
#include "db/Database.h"
#include "foundation/ClientState.h"
#include "foundation/SettingsStore.h"
#include "journals/SendLogQuery.h"
#include "journals/frmFilterJoblog.h"
#include "journals/frmFilterSendlog.h"
#include "journals/frmSendLog.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "ui/FlexGrid.h"
#include "ui/LazyComboBox.h"
#include "ui/LazyValueListModel.h"
#include "ui/ScriptedPromptService.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kJobs = 100000;
constexpr int kScreenRows = 50;  // more than the offscreen window shows

// The program folder with the journal, made once per run.
struct Program {
    QTemporaryDir dir;
    client::ClientState state;
    ui::ScriptedPromptService prompts{
        [](const QString& m) { std::fprintf(stderr, "unexpected: %s\n", qPrintable(m)); }};
    std::unique_ptr<client::frmSMSVantor> main;

    Program() {
        ::setenv("SMSVANTOR_HOME", qPrintable(dir.path()), 1);
        ::setenv("TELVIO112_HOME", qPrintable(dir.path() + "/component"), 1);
        ::setenv("XDG_CONFIG_HOME", qPrintable(dir.path() + "/config"), 1);
        const QString path = dir.path() + "/SMSVantor.db";
        install::CreateDatabaseFile(path);
        {
            db::Database cur = db::Database::Open(path);
            cur.Execute(
                "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                "INSERT INTO SendJournal (lJobID, sName, sRecipient, sTransactionReferenceNumber, sMessage, "
                "dSubmissionDate, dNotificationDate, sDeliveryStatus, sDeliveryStatusText, sReasonCode, sReasonText) "
                "SELECT x / 100, 'Recipient ' || x, '00491701' || (100000 + x), '20240501120000_' || x, "
                "'Hello, this is message number ' || x, 45413.5 + x / 86400.0, 45413.6 + x / 86400.0, '0', "
                "'Delivered', '000', 'No error' FROM n",
                {kRows});
            cur.Execute(
                "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                "INSERT INTO Jobs (JobRemarksField01, JobRemarksField02, JobRemarksField03, JobRemarksField04, "
                "JobRemarksField05, JobRemarksField06, FSendingType, FSMSType, FJobDate, FNumberOfMessages, "
                "FNumberOfRecipients) "
                "SELECT 'Purpose ' || x, 'Occasion ' || (x * 3), 'Cost centre ' || (x * 7), 'Client ' || (x * 11), "
                "'Clearing ' || (x * 13), 'User ' || (x * 17), 'Immediately', 'Text SMS', 45000 + x / 100.0, 10, 10 "
                "FROM n",
                {kJobs});
        }
        main = client::LoadMainWindow(state, QString());
        if (!main) std::abort();
        // The journal is opened from the main window on the screen.
        main->show();
        benchmark::DoNotOptimize(main->grab());
    }
};

Program& TheProgram() {
    static Program program;
    return program;
}

double Milliseconds(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

using bench::Median;

// Paints the window as the window system would (every shown cell is read).
void Paint(QWidget& w) {
    benchmark::DoNotOptimize(w.grab());
}

std::unique_ptr<client::frmSendLog> OpenSendLog() {
    Program& p = TheProgram();
    auto log = std::make_unique<client::frmSendLog>(p.state, *p.main);
    log->show();
    Paint(*log);
    return log;
}

struct Figures {
    std::vector<double> reference, firstScreen, jump, filterOpen, allValues;
    std::vector<double> listOpened, keyTyped, firstPageReference, prefixReference;
    std::vector<double> jobFilterOpen, allJobValues;
    double filterAddedMB = 0, filterLeftMB = 0, windowAddedMB = 0, jobFilterAddedMB = 0;
} figures;

// Runs a statement and reads its rows' first column; the time it took.
double ReadAll(sqlite3* h, const char* sql, const QByteArray& text = QByteArray()) {
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, sql, -1, &st, nullptr);
    if (!text.isNull()) sqlite3_bind_text(st, 1, text.constData(), static_cast<int>(text.size()), SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return Milliseconds(t);
}

void BM_CountPlusScreenReference(benchmark::State& state) {
    Program& p = TheProgram();
    sqlite3* h = p.state.CurrentDatabase.Handle();
    const QByteArray screen =
        (client::BuildSendJournalQuery(p.state, p.state.Language).sql + " LIMIT " + QString::number(kScreenRows))
            .toUtf8();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, "SELECT count(*) FROM SendJournal", -1, &st, nullptr);
        sqlite3_step(st);
        benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        sqlite3_prepare_v2(h, screen.constData(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        }
        sqlite3_finalize(st);
        figures.reference.push_back(Milliseconds(t));
    }
}
BENCHMARK(BM_CountPlusScreenReference)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FirstScreen(benchmark::State& state) {
    TheProgram();
    for (auto _ : state) {
        const long before = bench::ResidentKilobytes();
        QElapsedTimer t;
        t.start();
        auto log = OpenSendLog();
        figures.firstScreen.push_back(Milliseconds(t));
        state.PauseTiming();
        state.counters["rows"] = log->grdSendLog->Rows() - 1;
        if (figures.firstScreen.size() == 1) {
            // The memory of the first window, after jumps to the last and the middle row.
            ui::FlexGrid& grid = *log->grdSendLog;
            grid.SetTopRow(grid.Rows() - 1);
            Paint(*log);
            grid.SetTopRow(kRows / 2);
            Paint(*log);
            figures.windowAddedMB = (bench::ResidentKilobytes() - before) / 1024.0;
            state.counters["first_window_rss_added_MB"] = figures.windowAddedMB;
        }
        log.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstScreen)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_JumpToLastRow(benchmark::State& state) {
    TheProgram();
    for (auto _ : state) {
        state.PauseTiming();
        auto log = OpenSendLog();
        ui::FlexGrid& grid = *log->grdSendLog;
        grid.setFocus();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
        QApplication::sendEvent(&grid, &end);
        Paint(*log);
        figures.jump.push_back(Milliseconds(t));
        state.PauseTiming();
        state.counters["row"] = grid.Row();
        state.counters["top_row"] = grid.TopRow();
        log.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_JumpToLastRow)->Unit(benchmark::kMillisecond)->Iterations(10);

// The reference of the filter dialog: SQLite reading the whole name and number lists, as the
// dialog would have to when it loaded every value.
void BM_AllFilterValuesReference(benchmark::State& state) {
    Program& p = TheProgram();
    sqlite3* h = p.state.CurrentDatabase.Handle();
    for (auto _ : state) {
        double ms = 0;
        for (const char* sql : {"SELECT sName FROM SendJournal GROUP BY sName ORDER BY sName",
                                "SELECT sRecipient FROM SendJournal GROUP BY sRecipient ORDER BY sRecipient"})
            ms += ReadAll(h, sql);
        figures.allValues.push_back(ms);
    }
}
BENCHMARK(BM_AllFilterValuesReference)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FilterDialogOpen(benchmark::State& state) {
    Program& p = TheProgram();
    auto log = OpenSendLog();
    for (auto _ : state) {
        const long before = bench::ResidentKilobytes();
        QElapsedTimer t;
        t.start();
        auto filter = std::make_unique<client::frmFilterSendlog>(p.state, *log);
        filter->show();
        Paint(*filter);
        figures.filterOpen.push_back(Milliseconds(t));
        state.PauseTiming();
        figures.filterAddedMB = std::max(figures.filterAddedMB, (bench::ResidentKilobytes() - before) / 1024.0);
        filter.reset();
        QCoreApplication::processEvents();
        figures.filterLeftMB = std::max(figures.filterLeftMB, (bench::ResidentKilobytes() - before) / 1024.0);
        state.ResumeTiming();
    }
    state.counters["added_MB"] = figures.filterAddedMB;
    state.counters["left_after_close_MB"] = figures.filterLeftMB;
}
BENCHMARK(BM_FilterDialogOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

// The references of the list figures: the first page of names, and the pages at and before a
// prefix, read from the index.
void BM_FilterListReferences(benchmark::State& state) {
    Program& p = TheProgram();
    sqlite3* h = p.state.CurrentDatabase.Handle();
    for (auto _ : state) {
        figures.firstPageReference.push_back(
            ReadAll(h, "SELECT max(sName COLLATE BINARY) FROM SendJournal GROUP BY sName ORDER BY sName LIMIT 500"));
        figures.prefixReference.push_back(
            ReadAll(h,
                    "SELECT max(sName COLLATE BINARY) FROM SendJournal WHERE sName >= ? GROUP BY sName ORDER BY sName "
                    "LIMIT 500",
                    "Recipient 5") +
            ReadAll(h,
                    "SELECT max(sName COLLATE BINARY) FROM SendJournal WHERE sName < ? GROUP BY sName ORDER BY sName "
                    "DESC LIMIT 500",
                    "Recipient 5"));
    }
}
BENCHMARK(BM_FilterListReferences)->Unit(benchmark::kMillisecond)->Iterations(10);

// The name list opened, then "Recipient 5" typed into it key by key.
void BM_FilterListOpenedAndKeysTyped(benchmark::State& state) {
    Program& p = TheProgram();
    auto log = OpenSendLog();
    for (auto _ : state) {
        state.PauseTiming();
        auto filter = std::make_unique<client::frmFilterSendlog>(p.state, *log);
        filter->show();
        Paint(*filter);
        ui::LazyComboBox& list = *filter->cboRecipientName;
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        list.showPopup();
        benchmark::DoNotOptimize(list.view()->grab());
        figures.listOpened.push_back(Milliseconds(t));
        double slowest = 0;
        const QString typed = QStringLiteral("Recipient 5");
        for (qsizetype k = 0; k < typed.size(); ++k) {
            // The key (within the keyboard's interval of the one before), the search that the list
            // runs once the typing pauses, and the list painted.
            t.restart();
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(typed[k]));
            QApplication::sendEvent(list.view(), &key);
            list.Search(typed.left(k + 1));
            benchmark::DoNotOptimize(list.view()->grab());
            slowest = std::max(slowest, Milliseconds(t));
        }
        figures.keyTyped.push_back(slowest);
        state.PauseTiming();
        state.counters["current"] = list.currentIndex();
        state.counters["values_held"] = list.ValueModel()->HeldValues();
        if (list.currentText() != QLatin1String("Recipient 5")) {
            std::fprintf(stderr, "typing selected \"%s\"\n", qPrintable(list.currentText()));
            std::abort();
        }
        list.hidePopup();
        filter.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FilterListOpenedAndKeysTyped)->Unit(benchmark::kMillisecond)->Iterations(5);

// The reference of the job log filter: SQLite reading every distinct value of its eight columns.
void BM_AllJobFilterValuesReference(benchmark::State& state) {
    Program& p = TheProgram();
    sqlite3* h = p.state.CurrentDatabase.Handle();
    for (auto _ : state) {
        double ms = 0;
        for (const char* column : {"JobRemarksField01", "JobRemarksField02", "JobRemarksField03", "JobRemarksField04",
                                   "JobRemarksField05", "JobRemarksField06", "FSMSType", "FSendingType"}) {
            const QByteArray sql =
                QByteArray("SELECT ") + column + " FROM Jobs GROUP BY " + column + " ORDER BY " + column;
            ms += ReadAll(h, sql.constData());
        }
        figures.allJobValues.push_back(ms);
    }
}
BENCHMARK(BM_AllJobFilterValuesReference)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_JobLogFilterOpen(benchmark::State& state) {
    Program& p = TheProgram();
    client::SettingsStore settings(p.state.CurrentDatabase);
    for (auto _ : state) {
        const long before = bench::ResidentKilobytes();
        QElapsedTimer t;
        t.start();
        auto filter = std::make_unique<client::frmFilterJoblog>(p.state, settings);
        filter->show();
        Paint(*filter);
        figures.jobFilterOpen.push_back(Milliseconds(t));
        state.PauseTiming();
        figures.jobFilterAddedMB = std::max(figures.jobFilterAddedMB, (bench::ResidentKilobytes() - before) / 1024.0);
        filter.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["added_MB"] = figures.jobFilterAddedMB;
}
BENCHMARK(BM_JobLogFilterOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

// One RESULT line per target whose benchmark ran.
// For orientation, not targets: the filter dialog opening with a name and a number remembered
// (each is looked up in the journal), and the first page of the number list when it is opened.
void BM_FilterDialogWithRememberedValues(benchmark::State& state) {
    Program& p = TheProgram();
    auto log = OpenSendLog();
    client::SendLogFilterSettings& f = p.state.SendLogFilter;
    f.NameFilterActive = f.RecipientFilterActive = true;
    f.NameFilterValue = QStringLiteral("Recipient 999999");
    f.RecipientFilterValue = QStringLiteral("00491701") + QString::number(100000 + 999999);
    for (auto _ : state) {
        client::frmFilterSendlog filter(p.state, *log);
        filter.show();
        Paint(filter);
        benchmark::DoNotOptimize(filter.cboRecipient->currentText());
    }
    f.NameFilterActive = f.RecipientFilterActive = false;
}
BENCHMARK(BM_FilterDialogWithRememberedValues)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FilterNumberListFirstPage(benchmark::State& state) {
    Program& p = TheProgram();
    auto log = OpenSendLog();
    for (auto _ : state) {
        state.PauseTiming();
        auto filter = std::make_unique<client::frmFilterSendlog>(p.state, *log);
        filter->show();
        state.ResumeTiming();
        filter->cboRecipient->showPopup();
        state.PauseTiming();
        state.counters["values_held"] = filter->cboRecipient->ValueModel()->HeldValues();
        filter->cboRecipient->hidePopup();
        filter.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FilterNumberListFirstPage)->Unit(benchmark::kMillisecond)->Iterations(3);

void Report() {
    if (figures.reference.empty()) return;
    const double reference = Median(figures.reference);
    const double first = Median(figures.firstScreen);
    const double jump = Median(figures.jump);
    const double filter = Median(figures.filterOpen);
    const std::string ref = bench::Format("count + screen %.1f ms", reference);
    auto cold = [](const std::vector<double>& v) { return v.empty() ? 0.0 : v.front(); };
    if (!figures.firstScreen.empty())
        bench::ReportResult(
            "send journal 1,000,000 rows: first screen",
            bench::Format("%.1f ms (%.1fx; cold %.1f ms)", first, first / reference, cold(figures.firstScreen)),
            "< 50 ms, <= 10x reference", ref, first < 50 && first <= 10 * reference);
    if (!figures.jump.empty())
        bench::ReportResult("send journal 1,000,000 rows: jump to last row",
                            bench::Format("%.1f ms (cold %.1f ms)", jump, cold(figures.jump)), "< 50 ms", ref,
                            jump < 50);
    if (!figures.filterOpen.empty())
        bench::ReportResult("send journal 1,000,000 rows: filter dialog open",
                            bench::Format("%.1f ms, +%.2f MB (+%.2f MB after close; cold %.1f ms)", filter,
                                          figures.filterAddedMB, figures.filterLeftMB, cold(figures.filterOpen)),
                            "< 300 ms, < 30 MB",
                            figures.allValues.empty() ? std::string("-")
                                                      : bench::Format("SQLite reading all names and numbers %.0f ms",
                                                                      figures.allValues.front()),
                            filter < 300 && figures.filterAddedMB < 30);
    if (!figures.listOpened.empty()) {
        const double opened = Median(figures.listOpened), typed = Median(figures.keyTyped);
        bench::ReportResult("send journal 1,000,000 rows, filter: name list opened",
                            bench::Format("%.1f ms (cold %.1f ms)", opened, cold(figures.listOpened)), "< 50 ms",
                            bench::Format("SQLite first page %.1f ms", Median(figures.firstPageReference)),
                            opened < 50);
        bench::ReportResult(
            "send journal 1,000,000 rows, filter: one key typed into the name list (slowest)",
            bench::Format("%.1f ms (cold %.1f ms)", typed, cold(figures.keyTyped)), "< 50 ms",
            bench::Format("SQLite pages at and before the prefix %.1f ms", Median(figures.prefixReference)),
            typed < 50);
    }
    if (!figures.jobFilterOpen.empty()) {
        const double open = Median(figures.jobFilterOpen);
        bench::ReportResult(
            "job log filter dialog, 100,000 jobs: open",
            bench::Format("%.1f ms, +%.2f MB (cold %.1f ms)", open, figures.jobFilterAddedMB,
                          cold(figures.jobFilterOpen)),
            "< 300 ms, < 30 MB",
            figures.allJobValues.empty()
                ? std::string("-")
                : bench::Format("SQLite reading every value of the 8 lists %.0f ms", figures.allJobValues.front()),
            open < 300 && figures.jobFilterAddedMB < 30);
    }
    if (!figures.firstScreen.empty())
        bench::ReportResult("send journal 1,000,000 rows: window memory after jumps",
                            bench::Format("+%.1f MB", figures.windowAddedMB), "< 100 MB", "-",
                            figures.windowAddedMB < 100);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    Report();
    benchmark::Shutdown();
    TheProgram().main.reset();
    return 0;
}

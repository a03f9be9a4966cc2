// Benchmarks of the data-bound grid over a 1,000,000-row SendJournal (the send journal window's
// grid), next to a plain "select count(*)" on the same file in the same run:
//  - FirstScreen: refresh of the data control, binding the grid and painting its first screen
//    (target: under 300 ms).
//  - JumpToLastRow: TopRow to the last row and painting that screen (target: under 100 ms).
//  - Memory: resident memory added by the bound, shown grid after both (target: under 100 MB),
//    as the counter rss_added_MB.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>

#include "DatabaseInstaller.h"
#include "db/DataControl.h"
#include "db/Database.h"
#include "ui/BoundGridModel.h"
#include "ui/FlexGrid.h"

namespace {

constexpr int kRows = 1000000;
const char* const kRecordSource =
    "select lID, lJobID, sName, sRecipient, sTransactionReferenceNumber, sMessage, dSubmissionDate, "
    "dNotificationDate, sReasonCode, sDeliveryStatus, sDeliveryStatusText, sReasonText from SendJournal";

// The journal file, made once per run.
const QString& JournalPath() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.path() + "/SMSVantor.db";
        install::CreateDatabaseFile(p);
        db::Database cur = db::Database::Open(p);
        cur.Execute(
            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
            "INSERT INTO SendJournal (lJobID, sName, sRecipient, sTransactionReferenceNumber, sMessage, "
            "dSubmissionDate, dNotificationDate, sDeliveryStatus, sDeliveryStatusText, sReasonCode, sReasonText) "
            "SELECT x / 100, 'Recipient ' || x, '00491701' || (100000 + x), '20240501120000_' || x, "
            "'Hello, this is message number ' || x, 45413.5 + x / 86400.0, 45413.6 + x / 86400.0, '0', "
            "'Delivered', '000', 'No error' FROM n",
            {kRows});
        return p;
    }();
    return path;
}

long ResidentKilobytes() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toLong();
    }
    return 0;
}

struct BoundJournalGrid {
    db::DataControl dta;
    ui::FlexGrid grid;
    BoundJournalGrid() {
        grid.resize(1000, 700);
        dta.SetDatabaseName(JournalPath());
        dta.SetRecordSource(kRecordSource);
        dta.Refresh();
        grid.SetBacking(new ui::BoundGridModel(&dta));
        grid.show();
        Paint();
    }
    // Paints the screen as the window system would (every shown cell is read).
    void Paint() { benchmark::DoNotOptimize(grid.grab()); }
    int CachedRows() const { return static_cast<const ui::BoundGridModel&>(grid.Backing()).CachedRowCount(); }
};

void BM_SelectCount(benchmark::State& state) {
    db::Database cur = db::Database::Open(JournalPath());
    for (auto _ : state) benchmark::DoNotOptimize(cur.Scalar("select count(*) from SendJournal").toLongLong());
}
BENCHMARK(BM_SelectCount)->Unit(benchmark::kMillisecond);

void BM_FirstScreen(benchmark::State& state) {
    JournalPath();
    for (auto _ : state) {
        BoundJournalGrid bound;
        benchmark::DoNotOptimize(bound.grid.Rows());
        state.counters["cached_rows"] = bound.CachedRows();
        state.PauseTiming();
        bound.grid.hide();
        state.ResumeTiming();
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_FirstScreen)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_JumpToLastRow(benchmark::State& state) {
    BoundJournalGrid bound;
    bool atEnd = false;
    for (auto _ : state) {
        bound.grid.SetTopRow(atEnd ? 1 : bound.grid.Rows() - 1);
        bound.Paint();
        atEnd = !atEnd;
    }
    bound.grid.SetTopRow(bound.grid.Rows() - 1);
    bound.Paint();
    state.counters["top_row"] = bound.grid.TopRow();
    state.counters["cached_rows"] = bound.CachedRows();
}
BENCHMARK(BM_JumpToLastRow)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Memory(benchmark::State& state) {
    JournalPath();
    for (auto _ : state) {
        const long before = ResidentKilobytes();
        BoundJournalGrid bound;
        bound.grid.SetTopRow(bound.grid.Rows() - 1);
        bound.Paint();
        bound.grid.SetTopRow(kRows / 2);
        bound.Paint();
        state.counters["rss_added_MB"] = static_cast<double>(ResidentKilobytes() - before) / 1024.0;
    }
}
BENCHMARK(BM_Memory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

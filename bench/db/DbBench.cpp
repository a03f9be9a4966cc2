// Benchmarks of the database layer:
//  - JournalWrite: 100,000 send-journal rows written as the send road writes them (through the
//    "select * from SendJournal" recordset, one transaction per batch of 100 rows), next to a plain
//    prepared-insert loop on plain SQLite (a handle of its own, WAL, synchronous NORMAL, SQLite's
//    own automatic checkpoints) in the same run. Counters: rows/s of both and layer/raw (target:
//    at least 0.5).
//  - JournalDelete: 100,000 journal rows (a block of the list in the middle) deleted from a journal
//    of 1,000,000 rows with the program's indexes, as the send log's Delete deletes them (by key,
//    500 to a transaction), through the layer, next to the same statements on plain SQLite in WAL
//    mode with its default automatic checkpoints, in turns, the faster of three runs each (target:
//    within 1.2x). The
//    layer takes each commit into the file off the committing thread, once the transaction after
//    it has ended (here, where each follows the last at once, mostly after the run), and empties
//    its log once the program is idle; that is not part of the run. With SMSVANTOR_BENCH_SLOW_DISK
//    set (scripts/bench runs it so with a slow disk preloaded, every sync taking 8 ms) only this
//    one runs.
//  - OpenAndAppend: opening that recordset on a 1,000,000-row SendJournal and appending one row
//    (target: under 20 ms; the reference is SQLite's own insert of one row on the same file).
//  - FirstOpening: the first opening of a file of an earlier layout (1,000,000 journal rows,
//    100,000 jobs and 100,000 phone book entries, none of the program's 14 indexes), which makes
//    those indexes; side by side in turns with the sqlite3 program making the same 14 indexes on a
//    copy of the same file (target: within 1.2x; the best of three each).
//  - For orientation only: MoveLast over the million rows (a count and the last page of keys), a
//    find by transaction reference far into them, and a find by key in the middle.
// One RESULT line per target (bench/BenchReport.h).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>

#include "BenchReport.h"
#include "DatabaseInstaller.h"
#include "db/Connection.h"
#include "db/Database.h"
#include "db/Recordset.h"
#include "db/Transaction.h"

namespace {

constexpr int kRows = 100000;
constexpr int kBatch = 100;

// Figures kept for the RESULT lines.
struct Figures {
    double layerOverRaw = -1, layerRate = 0, rawRate = 0;
    double deleteS = -1, plainDeleteS = 0;
    double openAndAppendMs = -1, rawAppendMs = 0;
    double firstOpeningS = -1, cliIndexesS = 0;
} figures;

struct JournalRow {
    QString name, recipient, reference, message;
};

JournalRow RowFor(int i) {
    return {"Recipient " + QString::number(i), "00491701" + QString::number(100000 + i),
            "20240501120000_" + QString::number(i), "Hello, this is message number " + QString::number(i)};
}

void WriteThroughLayer(db::Database& cur) {
    db::Recordset journal(cur, "select * from SendJournal");
    for (int b = 0; b < kRows / kBatch; ++b) {
        db::Transaction tx(cur);
        for (int k = 0; k < kBatch; ++k) {
            const int i = b * kBatch + k;
            const JournalRow r = RowFor(i);
            journal.AddNew();
            journal.SetValue("lJobID", 1);
            journal.SetValue("sName", r.name);
            journal.SetValue("sRecipient", r.recipient);
            journal.SetValue("sTransactionReferenceNumber", r.reference);
            journal.SetValue("sMessage", r.message);
            journal.SetValue("dDeferredDeliveryTime", QVariant());
            journal.SetValue("dSubmissionDate", QVariant());
            journal.SetValue("dNotificationDate", QVariant());
            journal.SetValue("sDeliveryStatus", "???");
            journal.SetValue("sDeliveryStatusText", "???");
            journal.SetValue("sReasonCode", "???");
            journal.SetValue("sReasonText", "???");
            journal.SetValue("dNotificationDateBuffered", QVariant());
            journal.SetValue("sReasonCodeBuffered", "???");
            journal.SetValue("sReasonTextBuffered", "???");
            journal.SetValue("sMemo1", "");
            journal.SetValue("sMemo2", "");
            journal.Update();
        }
        tx.Commit();
    }
}

void BindText(sqlite3_stmt* st, int i, const QString& s) {
    const QByteArray u = s.toUtf8();
    sqlite3_bind_text(st, i, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
}

void WriteRaw(sqlite3* h) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h,
                       "insert into SendJournal (lJobID, sName, sRecipient, sTransactionReferenceNumber, sMessage, "
                       "dDeferredDeliveryTime, dSubmissionDate, dNotificationDate, sDeliveryStatus, "
                       "sDeliveryStatusText, sReasonCode, sReasonText, dNotificationDateBuffered, "
                       "sReasonCodeBuffered, sReasonTextBuffered, sMemo1, sMemo2) "
                       "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &st, nullptr);
    for (int b = 0; b < kRows / kBatch; ++b) {
        sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
        for (int k = 0; k < kBatch; ++k) {
            const int i = b * kBatch + k;
            const JournalRow r = RowFor(i);
            sqlite3_bind_int(st, 1, 1);
            BindText(st, 2, r.name);
            BindText(st, 3, r.recipient);
            BindText(st, 4, r.reference);
            BindText(st, 5, r.message);
            for (int n : {6, 7, 8, 13}) sqlite3_bind_null(st, n);
            for (int n : {9, 10, 11, 12, 14, 15}) sqlite3_bind_text(st, n, "???", 3, SQLITE_STATIC);
            sqlite3_bind_text(st, 16, "", 0, SQLITE_STATIC);
            sqlite3_bind_text(st, 17, "", 0, SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(st);
}

// A handle of SQLite's own on the file, none of the layer's hooks: WAL, synchronous NORMAL, as the
// layer sets them.
sqlite3* PlainWalHandle(const QString& path) {
    sqlite3* h = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &h) != SQLITE_OK) std::exit(1);
    sqlite3_exec(h, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    return h;
}

double Seconds(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void JournalWrite(benchmark::State& state) {
    double layerRate = 0, rawRate = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString layerPath = dir.path() + "/layer.db", rawPath = dir.path() + "/raw.db";
        install::CreateDatabaseFile(layerPath);
        install::CreateDatabaseFile(rawPath);
        db::Database layer = db::Database::Open(layerPath);
        layerRate = kRows / Seconds([&] { WriteThroughLayer(layer); });
        sqlite3* raw = PlainWalHandle(rawPath);
        rawRate = kRows / Seconds([&] { WriteRaw(raw); });
        sqlite3_close(raw);
    }
    state.counters["layer_rows_per_s"] = layerRate;
    state.counters["raw_rows_per_s"] = rawRate;
    state.counters["layer_over_raw"] = layerRate / rawRate;
    figures.layerOverRaw = layerRate / rawRate;
    figures.layerRate = layerRate;
    figures.rawRate = rawRate;
}
BENCHMARK(JournalWrite)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int kDeleteRows = 100000;
constexpr int kDeleteJournalRows = 1000000;
constexpr int kDeleteFirst = 450001;     // the rows the user selected: a block in the middle of the list
constexpr int kDeletePerCommit = 500;  // as the send log's Delete commits

// A journal of 1,000,000 rows of 100,000 jobs with the program's indexes, to the customers of years
// of use (names and numbers spread over 300,000 of them, so that a block of rows has its index
// entries all over those indexes), made once and copied per run.
QString DeleteTemplate(const QString& folder) {
    const QString path = folder + "/delete-template.db";
    install::CreateDatabaseFile(path);
    sqlite3* h = PlainWalHandle(path);
    QByteArray fill = "BEGIN;";
    QList<QByteArray> indexes;
    for (const db::Database::IndexDefinition& index : db::Database::ProgramIndexes()) {
        if (index.table != "SendJournal") continue;
        fill += "DROP INDEX \"" + index.name.toUtf8() + "\";";
        indexes << "CREATE INDEX \"" + index.name.toUtf8() + "\" ON SendJournal (\"" + index.column.toUtf8() + "\");";
    }
    fill += "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            QByteArray::number(kDeleteJournalRows) +
            ") INSERT INTO SendJournal (lID, lJobID, sName, sRecipient, sTransactionReferenceNumber, sMessage, "
            "dSubmissionDate, sDeliveryStatus, sDeliveryStatusText, sReasonCode, sReasonText) "
            "SELECT i, 1 + i / 10, 'Name ' || ((i * 7919) % 300000), '+4917' || (1000000 + (i * 7919) % 300000), "
            "printf('%02d%02d20%02d%02d%02d%02d_%d', 1 + i % 28, 1 + (i / 28) % 12, 10 + (i / 336) % 15, "
            "i % 24, i % 60, (i / 60) % 60, 1 + i % 100), "
            "'Hello Name ' || ((i * 7919) % 300000) || ', a message of a usual length for a bulk send.', "
            "40000 + i / 1000.0, '0', 'Delivered', '000', 'OK' FROM n;";
    for (const QByteArray& index : indexes) fill += index;
    fill += "COMMIT; PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE";
    if (sqlite3_exec(h, fill.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(h));
        std::exit(1);
    }
    sqlite3_close(h);
    return path;
}

QString FreshCopy(const QString& from, const QString& to) {
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(to + suffix);
    if (!QFile::copy(from, to)) std::exit(1);
    return to;
}

// The rows left after the delete, counted by plain SQLite: every other row.
void CheckDeleted(const QString& path) {
    sqlite3* h = PlainWalHandle(path);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "select count(*), sum(lID between ? and ?) from SendJournal", -1, &st, nullptr);
    sqlite3_bind_int(st, 1, kDeleteFirst);
    sqlite3_bind_int(st, 2, kDeleteFirst + kDeleteRows - 1);
    sqlite3_step(st);
    const bool ok = sqlite3_column_int(st, 0) == kDeleteJournalRows - kDeleteRows && sqlite3_column_int(st, 1) == 0;
    sqlite3_finalize(st);
    sqlite3_close(h);
    if (!ok) {
        std::fprintf(stderr, "the delete left other rows than it should\n");
        std::exit(1);
    }
}

// The send log's Delete through the layer; what takes its commits into the file and its idle
// checkpoint are let run afterwards, unmeasured.
double DeleteThroughLayer(const QString& path) {
    std::vector<int32_t> ids;
    for (int k = 0; k < kDeleteRows; ++k) ids.push_back(kDeleteFirst + k);
    double seconds = 0;
    {
        db::Database cur = db::Database::Open(path);
        seconds = Seconds([&] {
            for (size_t k = 0; k < ids.size();) {
                db::Transaction tx(cur);
                for (const size_t last = std::min(ids.size(), k + kDeletePerCommit); k < last; ++k)
                    cur.Execute(QStringLiteral("DELETE FROM SendJournal WHERE lID = ?"), {ids[k]});
                tx.Commit();
            }
        });
        while (!cur.SharedConnection()->FileWhole()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    CheckDeleted(path);
    return seconds;
}

// The same statements on plain SQLite in WAL mode with its own automatic checkpoints (which, as
// the program does, take the commits into the file as the log grows).
double DeletePlain(const QString& path) {
    sqlite3* h = PlainWalHandle(path);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "DELETE FROM SendJournal WHERE lID = ?", -1, &st, nullptr);
    const double seconds = Seconds([&] {
        for (int k = 0; k < kDeleteRows;) {
            sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
            for (const int last = std::min(kDeleteRows, k + kDeletePerCommit); k < last; ++k) {
                sqlite3_bind_int(st, 1, kDeleteFirst + k);
                sqlite3_step(st);
                sqlite3_reset(st);
            }
            sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        }
    });
    sqlite3_finalize(st);
    sqlite3_close(h);
    CheckDeleted(path);
    return seconds;
}

void JournalDelete(benchmark::State& state) {
    QTemporaryDir dir;
    const QString source = DeleteTemplate(dir.path());
    double layer = 1e9, plain = 1e9;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            const bool layerFirst = round % 2 == 0;
            for (int side = 0; side < 2; ++side) {
                const QString path = FreshCopy(source, dir.path() + "/delete.db");
                if ((side == 0) == layerFirst) {
                    const double s = DeleteThroughLayer(path);
                    std::printf("delete through the program: %.3f s\n", s);
                    layer = std::min(layer, s);
                } else {
                    const double s = DeletePlain(path);
                    std::printf("delete on plain SQLite: %.3f s\n", s);
                    plain = std::min(plain, s);
                }
                std::fflush(stdout);
            }
        }
    }
    state.counters["layer_s"] = layer;
    state.counters["plain_s"] = plain;
    figures.deleteS = layer;
    figures.plainDeleteS = plain;
}
BENCHMARK(JournalDelete)->Iterations(1)->Unit(benchmark::kMillisecond);

// One 1,000,000-row journal for the benchmarks below, made once.
db::Database& BigJournal() {
    static QTemporaryDir dir;
    static db::Database cur = [] {
        const QString path = dir.path() + "/big.db";
        install::CreateDatabaseFile(path);
        db::Database d = db::Database::Open(path);
        sqlite3_exec(d.Handle(), "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_exec(d.Handle(),
                     "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000000) "
                     "insert into SendJournal (lJobID, sName, sRecipient, sTransactionReferenceNumber, sMessage, "
                     "sDeliveryStatus, sReasonCode) select i / 100, 'Recipient ' || i, '0049170' || i, "
                     "'20240501120000_' || i, 'Message text number ' || i, '0', '000' from n",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(d.Handle(), "COMMIT", nullptr, nullptr, nullptr);
        return d;
    }();
    return cur;
}

void OpenAndAppend(benchmark::State& state) {
    db::Database& cur = BigJournal();
    double total = 0, raw = 0;
    for (auto _ : state) {
        total += Seconds([&] {
            db::Recordset journal(cur, "select * from SendJournal");
            journal.AddNew();
            journal.SetValue("lJobID", 99999);
            journal.SetValue("sName", "appended");
            journal.SetValue("sDeliveryStatus", "???");
            journal.Update();
            benchmark::DoNotOptimize(journal.LastModified());
        });
        raw += Seconds([&] {
            sqlite3_exec(cur.Handle(),
                         "insert into SendJournal (lJobID, sName, sDeliveryStatus) values (99999, 'raw', '?\?\?')",
                         nullptr, nullptr, nullptr);
        });
    }
    state.counters["rows"] = static_cast<double>(cur.Scalar("select count(*) from SendJournal").toLongLong());
    figures.openAndAppendMs = 1000 * total / static_cast<double>(state.iterations());
    figures.rawAppendMs = 1000 * raw / static_cast<double>(state.iterations());
}
BENCHMARK(OpenAndAppend)->Iterations(20)->Unit(benchmark::kMillisecond);

// Not targets, for orientation: the last of the million rows (a count and one page of keys), the
// notification storage's find by transaction reference far into the journal, and the journal
// window's find "[ID] = n" in the middle on a recordset just opened.
void MoveLastOnMillionRows(benchmark::State& state) {
    db::Database& cur = BigJournal();
    for (auto _ : state) {
        db::Recordset journal(cur, "select * from SendJournal");
        journal.MoveLast();
        benchmark::DoNotOptimize(journal.Value("lID"));
    }
}
BENCHMARK(MoveLastOnMillionRows)->Iterations(5)->Unit(benchmark::kMillisecond);

void FindByReferenceOnMillionRows(benchmark::State& state) {
    db::Database& cur = BigJournal();
    db::Recordset journal(cur, "SELECT lID, sTransactionReferenceNumber from SendJournal");
    int i = 0;
    for (auto _ : state) {
        journal.FindFirst(
            {{"sTransactionReferenceNumber", db::Op::Eq, "20240501120000_" + QString::number(990000 + i++)}});
        benchmark::DoNotOptimize(journal.NoMatch());
    }
}
BENCHMARK(FindByReferenceOnMillionRows)->Iterations(200)->Unit(benchmark::kMicrosecond);

void FindByKeyInTheMiddleOnMillionRows(benchmark::State& state) {
    db::Database& cur = BigJournal();
    int i = 0;
    for (auto _ : state) {
        db::Recordset journal(cur, "SELECT lID as ID, sName FROM SendJournal ORDER BY lID");
        journal.FindFirst({{"ID", db::Op::Eq, 500000 + i++}});
        benchmark::DoNotOptimize(journal.AbsolutePosition());
    }
}
BENCHMARK(FindByKeyInTheMiddleOnMillionRows)->Iterations(10)->Unit(benchmark::kMillisecond);

// The file of an earlier layout: the program's tables and rows, none of its indexes.
void MakeEarlierLayoutFile(const QString& path) {
    install::CreateDatabaseFile(path);
    sqlite3* h = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &h) != SQLITE_OK) std::exit(1);
    const char* fill[] = {
        "BEGIN",
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000000) "
        "insert into SendJournal (lJobID, sName, sRecipient, sTransactionReferenceNumber, sMessage, "
        "sDeliveryStatus, sReasonCode) select i / 10, 'Recipient ' || ((i * 7919) % 1000003), "
        "'0049170' || ((i * 104729) % 10000000), '20240501120000_' || i, 'Message text number ' || i, '0', '000' "
        "from n",
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000) "
        "insert into Jobs (JobRemarksField01, JobRemarksField02, JobRemarksField03, JobRemarksField04, "
        "JobRemarksField05, JobRemarksField06, FSendingType, FSMSType, FJobDate, FNumberOfMessages, "
        "FNumberOfRecipients) select 'Purpose ' || (i % 977), 'Occasion ' || (i * 3 % 1009), 'Cost centre ' || "
        "(i % 31), 'Client ' || (i * 11 % 4001), 'Clearing ' || (i % 13), 'User ' || (i % 17), 'Immediately', "
        "'Text SMS', 45000 + i / 100.0, 10, 10 from n",
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000) "
        "insert into Phonebook (sName, sNumber) select 'Name ' || ((i * 7919) % 100003), "
        "'0049171' || ((i * 104729) % 10000000) from n",
        "COMMIT",
    };
    for (const char* sql : fill)
        if (sqlite3_exec(h, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::exit(1);
    for (const db::Database::IndexDefinition& index : db::Database::ProgramIndexes())
        sqlite3_exec(h, ("DROP INDEX IF EXISTS \"" + index.name + "\"").toUtf8().constData(), nullptr, nullptr,
                     nullptr);
    sqlite3_exec(h, "VACUUM", nullptr, nullptr, nullptr);
    if (sqlite3_close(h) != SQLITE_OK) std::exit(1);
}

void FirstOpening(benchmark::State& state) {
    const QString cli = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (cli.isEmpty()) {
        state.SkipWithError("the sqlite3 program is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString earlier = dir.path() + "/earlier.db", copy = dir.path() + "/copy.db";
    MakeEarlierLayoutFile(earlier);
    QByteArray script;
    for (const db::Database::IndexDefinition& index : db::Database::ProgramIndexes())
        script +=
            ("CREATE INDEX \"" + index.name + "\" ON \"" + index.table + "\" (\"" + index.column + "\");\n").toUtf8();
    const auto fresh = [&] {
        QFile::remove(copy);
        if (!QFile::copy(earlier, copy)) std::exit(1);
    };
    double program = 1e9, reference = 1e9;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            fresh();
            QElapsedTimer t;
            t.start();
            { db::Database opened = db::Database::Open(copy); }
            program = std::min(program, t.nsecsElapsed() / 1e9);
            sqlite3* check = nullptr;
            sqlite3_open(copy.toUtf8().constData(), &check);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(check,
                               "select count(*) from sqlite_master where type = 'index' and name in "
                               "(select name from pragma_index_list('SendJournal') union select name from "
                               "pragma_index_list('Jobs') union select name from pragma_index_list('Phonebook'))",
                               -1, &st, nullptr);
            sqlite3_step(st);
            if (sqlite3_column_int(st, 0) < static_cast<int>(db::Database::ProgramIndexes().size())) std::exit(1);
            sqlite3_finalize(st);
            sqlite3_close(check);

            fresh();
            t.restart();
            QProcess p;
            p.start(cli, {copy});
            p.write(script);
            p.closeWriteChannel();
            if (!p.waitForFinished(600000) || p.exitCode() != 0) std::exit(1);
            reference = std::min(reference, t.nsecsElapsed() / 1e9);
        }
    }
    state.counters["program_s"] = program;
    state.counters["sqlite3_s"] = reference;
    figures.firstOpeningS = program;
    figures.cliIndexesS = reference;
}
BENCHMARK(FirstOpening)->Iterations(1)->Unit(benchmark::kMillisecond);

void Report() {
    const char* disk = std::getenv("SMSVANTOR_BENCH_SLOW_DISK") ? "each sync 8 ms" : "this disk";
    if (figures.layerOverRaw >= 0) {
        bench::ReportResult("journal rows written through the recordset, 100,000 rows",
                            bench::Format("%.2fx raw (%.0f rows/s)", figures.layerOverRaw, figures.layerRate),
                            ">= 0.5x raw", bench::Format("plain SQLite insert loop %.0f rows/s", figures.rawRate),
                            figures.layerOverRaw >= 0.5);
    }
    if (figures.deleteS >= 0) {
        const double ratio = figures.deleteS / figures.plainDeleteS;
        bench::ReportResult(bench::Format("journal delete of 100,000 of 1,000,000 rows with their indexes, 500 to a "
                                          "commit (%s)",
                                          disk),
                            bench::Format("%.3f s (%.2fx)", figures.deleteS, ratio), "<= 1.2x",
                            bench::Format("plain SQLite, WAL, its own checkpoints %.3f s", figures.plainDeleteS),
                            ratio <= 1.2);
    }
    if (figures.firstOpeningS >= 0) {
        const double ratio = figures.firstOpeningS / figures.cliIndexesS;
        bench::ReportResult("first opening of an earlier layout's file (14 indexes on 1.2M rows)",
                            bench::Format("%.2f s (%.2fx)", figures.firstOpeningS, ratio), "<= 1.2x sqlite3",
                            bench::Format("sqlite3 making the 14 indexes %.2f s", figures.cliIndexesS), ratio <= 1.2);
    }
    if (figures.openAndAppendMs >= 0) {
        bench::ReportResult("open \"select * from SendJournal\" on 1,000,000 rows and append one",
                            bench::Format("%.2f ms", figures.openAndAppendMs), "< 20 ms",
                            bench::Format("raw insert %.2f ms", figures.rawAppendMs), figures.openAndAppendMs < 20);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The program's connection runs its idle checkpoint from the event loop, as the program's does.
    QCoreApplication app(argc, argv);
    std::vector<char*> arguments(argv, argv + argc);
    char slowDiskFilter[] = "--benchmark_filter=JournalDelete";
    if (std::getenv("SMSVANTOR_BENCH_SLOW_DISK")) arguments.push_back(slowDiskFilter);
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    Report();
    benchmark::Shutdown();
    return 0;
}

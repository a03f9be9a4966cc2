// A Send of 100,000 recipients (default Stepsize 100: 1000 batches) through the real main window
// on the offscreen platform against the gateway simulator on loopback, with every message in the
// send journal, next to what the protocol itself costs, all in the same run:
//  - the floor: the component's bare transactions carrying the same messages (the same numbers,
//    references and personal texts, 100 to a transaction) against the same simulator, no window,
//    no journal. Target: the Send within 1.15 times the floor. Printed beside it: the sleeps
//    that the session itself makes in those transactions (1 ms per poll turn over at least 6
//    turns plus one turn per 1000 bytes of the request frame, 10 ms after the last request
//    piece, 20 ms after closing), as bench_gateway_sim counts them.
//  - the durable journal commits: the same Send with the syncs of the database files skipped
//    (by a VFS that passes every other call on). Target: the syncs add at most 5% to the Send.
// The runs go bare, durable, without syncs, without syncs, durable, bare, so that a change in the
// machine's load during the run weighs on both sides alike.
// SMSVANTOR_BENCH_RECIPIENTS sets another number of recipients.
#include <sqlite3.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "BenchReport.h"
#include "DatabaseInstaller.h"
#include "GatewaySimulator.h"
#include "db/Database.h"
#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "telvio112/Booster.h"
#include "ui/ScriptedPromptService.h"

namespace {

constexpr int kStepsize = 100;  // the default
const char* const kText = "Hello <Name>, a message of a usual length for a bulk send.";

QString Name(int i) {
    return QStringLiteral("Name %1").arg(i);
}
QString Number(int i) {
    return QStringLiteral("+4917%1").arg(1000000 + i);
}

// --- A VFS that counts (and may skip) the syncs of the default one --------------------------
// Syncs run on the window's thread (checkpoints) and on the worker that makes the journal
// durable, hence the atomics.

sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs countingVfs;
sqlite3_io_methods countingMethods;
std::atomic<long long> syncs{0};
std::atomic<long long> syncNanoseconds{0};
std::atomic<bool> skipSyncs{false};

struct CountingFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* f) {
    return reinterpret_cast<CountingFile*>(f)->real;
}

int Sync(sqlite3_file* f, int flags) {
    ++syncs;
    if (skipSyncs) return SQLITE_OK;
    const auto start = std::chrono::steady_clock::now();
    const int rc = Real(f)->pMethods->xSync(Real(f), flags);
    syncNanoseconds +=
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    return rc;
}

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* f = reinterpret_cast<CountingFile*>(file);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    const int rc = realVfs->xOpen(realVfs, name, f->real, flags, outFlags);
    f->base.pMethods = f->real->pMethods ? &countingMethods : nullptr;
    return rc;
}

void InstallCountingVfs() {
    realVfs = sqlite3_vfs_find(nullptr);
    countingVfs = *realVfs;
    countingVfs.zName = "counting";
    countingVfs.szOsFile = static_cast<int>(sizeof(CountingFile)) + realVfs->szOsFile;
    countingVfs.xOpen = Open;
    countingMethods = {
        3,
        [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); },
        [](sqlite3_file* f, void* p, int n, sqlite3_int64 o) { return Real(f)->pMethods->xRead(Real(f), p, n, o); },
        [](sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
            return Real(f)->pMethods->xWrite(Real(f), p, n, o);
        },
        [](sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); },
        Sync,
        [](sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); },
        [](sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); },
        [](sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); },
        [](sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); },
        [](sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); },
        [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); },
        [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); },
        [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
            return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
        },
        [](sqlite3_file* f, int offset, int n, int flags) {
            return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
        },
        [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); },
        [](sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); },
        [](sqlite3_file* f, sqlite3_int64 o, int n, void** out) {
            return Real(f)->pMethods->xFetch(Real(f), o, n, out);
        },
        [](sqlite3_file* f, sqlite3_int64 o, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), o, p); },
    };
    sqlite3_vfs_register(&countingVfs, 1);
}

// --- The simulator and the program folder of one run -------------------------------------------

struct Gateway {
    QTemporaryDir dir;
    gatewaysim::GatewaySimulator sim;
    QString hosts;
    Gateway() {
        ::setenv("SMSVANTOR_HOME", qPrintable(dir.path()), 1);
        ::setenv("TELVIO112_HOME", qPrintable(dir.path() + "/component"), 1);
        ::setenv("XDG_CONFIG_HOME", qPrintable(dir.path() + "/config"), 1);
        const quint16 port = sim.Start(1).front();
        sim.Model().AddAccount({"bench", "secret", 1e9, false, false, false});
        hosts = dir.path() + "/smshosts01.txt";
        gatewaysim::GatewaySimulator::WriteHostsFile(hosts, {port});
    }
    // The sleeps the session makes in the send transactions recorded so far, in seconds.
    double SessionSleeps() const {
        double ms = 0;
        for (const gatewaysim::TransactionRecord& record : sim.Records()) {
            if (record.method != "02" || record.received.size() != 3) continue;
            const qsizetype frameBytes = record.received[2].payload.size() + 13;
            ms += static_cast<double>(6 + (frameBytes + 999) / 1000) + 10 + 20;
        }
        return ms / 1000.0;
    }
};

struct RunResult {
    double seconds = 0;
    double sleeps = 0;  // the session's own sleeps in the run's send transactions
    double syncSeconds = 0;
    long long syncs = 0;
    bool ok = false;
};

// The component's bare transactions carrying the messages of the Send.
RunResult RunBare(int recipients) {
    Gateway gateway;
    RunResult result;
    result.ok = true;
    const auto start = std::chrono::steady_clock::now();
    for (int first = 0; first < recipients && result.ok; first += kStepsize) {
        telvio112::Booster booster;
        booster.SetHosts(gateway.hosts);
        booster.SetUserKey("bench");
        booster.SetPassword("secret");
        booster.SetOriginator("Bench");
        for (int i = first; i < std::min(first + kStepsize, recipients); ++i) {
            booster.AddRecipientEx(Number(i), QStringLiteral("01012030120000_%1").arg(i + 1),
                                   QString(kText).replace("<Name>", Name(i)), QString());
        }
        booster.SendTextSMS();
        result.ok = booster.ErrorCode() == 1;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gateway.sim.WaitForRecords(static_cast<std::size_t>((recipients + kStepsize - 1) / kStepsize));
    result.sleeps = gateway.SessionSleeps();
    return result;
}

// The Send command of the main window.
RunResult RunSend(int recipients, bool withSyncs) {
    Gateway gateway;
    const QString path = gateway.dir.path() + "/SMSVantor.db";
    install::CreateDatabaseFile(path);
    {
        db::Database d = db::Database::Open(path);
        for (auto [key, value] : {std::pair{"Userkey", "bench"}, std::pair{"Password", "secret"},
                                  std::pair{"Originator", "Bench"}, std::pair{"IPConfiguration", "1"}})
            d.Execute("INSERT INTO Settings (SettingType, SettingValue) VALUES (?, ?)", {key, value});
    }

    RunResult result;
    client::ClientState state;
    std::unique_ptr<client::frmSMSVantor> window = client::LoadMainWindow(state, QString());
    if (!window) return result;
    window->txtSMS->setPlainText(kText);
    for (int i = 0; i < recipients; ++i) window->AppendRecipientRow(Name(i), Number(i));

    bool failed = false;
    ui::ScriptedPromptService prompts([&](const QString& m) {
        failed = true;
        std::fprintf(stderr, "%s\n", qPrintable(m));
    });
    prompts.ExpectMessageBox({.textContains = client::GetLanguageText(state.Language, 210)}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.textContains = client::GetLanguageText(state.Language, 180)});
    skipSyncs = !withSyncs;
    syncs = 0;
    syncNanoseconds = 0;
    const auto start = std::chrono::steady_clock::now();
    window->cmdSend->click();
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.syncs = syncs;
    result.syncSeconds = static_cast<double>(syncNanoseconds.load()) / 1e9;
    skipSyncs = false;
    prompts.VerifyAllShown();
    const qint64 rows = state.CurrentDatabase.Scalar("select count(*) from SendJournal").toLongLong();
    result.ok = !failed && rows == recipients;
    result.sleeps = gateway.SessionSleeps();
    window.reset();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    InstallCountingVfs();
    QApplication app(argc, argv);
    const char* env = std::getenv("SMSVANTOR_BENCH_RECIPIENTS");
    const int recipients = env ? std::max(1, std::atoi(env)) : 100000;

    RunResult bare, durable, plain;  // sums over the runs
    const auto add = [](RunResult& sum, const RunResult& run) {
        sum.seconds += run.seconds;
        sum.sleeps += run.sleeps;
        sum.syncSeconds += run.syncSeconds;
        sum.syncs += run.syncs;
    };
    enum Kind { Bare, Durable, Plain };
    bool ok = true;
    for (Kind kind : {Bare, Durable, Plain, Plain, Durable, Bare}) {
        const RunResult run = kind == Bare ? RunBare(recipients) : RunSend(recipients, kind == Durable);
        std::printf("%s: %.2f s\n",
                    kind == Bare      ? "bare transactions"
                    : kind == Durable ? "Send"
                                      : "Send without syncs",
                    run.seconds);
        std::fflush(stdout);
        ok = ok && run.ok;
        add(kind == Bare ? bare : kind == Durable ? durable : plain, run);
    }
    if (!ok) {
        std::printf("a run failed\n");
        return 1;
    }

    const double floorRatio = durable.seconds / bare.seconds;
    const double added = durable.seconds / plain.seconds - 1.0;
    std::printf(
        "Send of %d recipients (two runs each): %.2f s; the component's bare transactions %.2f s (%.3fx), the "
        "session's sleeps %.2f s (Send %.3fx, bare %.3fx of them); without syncs %.2f s, durable commits add %+.2f%% "
        "(%lld syncs, %.2f s of them, most on the worker thread)\n",
        recipients, durable.seconds / 2, bare.seconds / 2, floorRatio, durable.sleeps / 2,
        durable.seconds / durable.sleeps, bare.seconds / bare.sleeps, plain.seconds / 2, added * 100, durable.syncs / 2,
        durable.syncSeconds / 2);
    bench::ReportResult(
        bench::Format("Send of %d recipients, default Stepsize, against the protocol floor", recipients),
        bench::Format("%.2f s (%.3fx)", durable.seconds / 2, floorRatio), "<= 1.15x",
        bench::Format("bare transactions %.2f s; session sleeps %.2f s (Send %.2fx)", bare.seconds / 2,
                      durable.sleeps / 2, durable.seconds / durable.sleeps),
        floorRatio <= 1.15);
    bench::ReportResult(
        bench::Format("Send of %d recipients, time added by durable journal commits", recipients),
        bench::Format("%+.2f s (%+.2f%%)", (durable.seconds - plain.seconds) / 2, added * 100), "<= 5%",
        bench::Format("Send %.2f s without syncs; syncs %.2f s", plain.seconds / 2, durable.syncSeconds / 2),
        added <= 0.05);
    return 0;
}

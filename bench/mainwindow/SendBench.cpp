// A Send of 100,000 recipients (default Stepsize 100: 1000 batches) through the real main window
// on the offscreen platform against the gateway simulator on loopback, with every message in the
// send journal, next to what the protocol itself costs, all in the same run:
//  - the protocol floor: the sleeps that the session itself makes in the Send's transactions (1 ms
//    per poll turn over at least 6 turns plus one turn per 1000 bytes of the request frame, 10 ms
//    after the last request piece, 20 ms after closing), as bench_gateway_sim counts them.
//    Target: the Send within 1.15 times its floor. Printed beside it: the component's bare
//    transactions carrying the same messages (the same numbers, references and personal texts,
//    100 to a transaction) against the same simulator, no window, no journal, and their own ratio
//    to their floor.
//  - the durable journal commits: the same Send with the syncs of the database files skipped
//    (by a VFS that passes every other call on, dbtest::SyncWatch). Target: the syncs add at most
//    5% to the Send.
//  - the journal's indexes for the filter lists (SendJournal sName and sRecipient): the same Send
//    with both dropped. Target: they add at most 3% to the Send. Printed beside: what each adds to
//    writing the Send's 100,000 journal rows (batches of 100 through the journal recordset, as
//    the Send writes them), measured alone.
// The runs go bare, durable, without syncs, without the two indexes, and back in reverse order,
// so that a change in the machine's load during the run weighs on both sides alike; the faster
// run of each kind counts.
// SMSVANTOR_BENCH_RECIPIENTS sets another number of recipients.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "BenchReport.h"
#include "DatabaseInstaller.h"
#include "GatewaySimulator.h"
#include "SyncWatch.h"
#include "db/Database.h"
#include "db/Recordset.h"
#include "db/Transaction.h"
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

// The indexes the filter lists of the journal read from.
const char* const kListIndexes[] = {"SendJournal_sName", "SendJournal_sRecipient"};

// The Send command of the main window (without the list indexes when withIndexes is false).
RunResult RunSend(int recipients, bool withSyncs, bool withIndexes = true) {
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
    if (!withIndexes) {
        for (const char* index : kListIndexes) state.CurrentDatabase.Execute(QStringLiteral("DROP INDEX ") + index);
    }
    window->txtSMS->setPlainText(kText);
    for (int i = 0; i < recipients; ++i) window->AppendRecipientRow(Name(i), Number(i));

    bool failed = false;
    ui::ScriptedPromptService prompts([&](const QString& m) {
        failed = true;
        std::fprintf(stderr, "%s\n", qPrintable(m));
    });
    prompts.ExpectMessageBox({.textContains = client::GetLanguageText(state.Language, 210)}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.textContains = client::GetLanguageText(state.Language, 180)});
    dbtest::SyncWatch& watch = dbtest::SyncWatch::Install();
    watch.Reset();
    if (!withSyncs) watch.SetAction([](bool, int) { return dbtest::SyncWatch::kSkip; });
    const auto start = std::chrono::steady_clock::now();
    window->cmdSend->click();
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const dbtest::SyncWatch::Sync& sync : watch.Syncs()) {
        ++result.syncs;
        result.syncSeconds += sync.seconds;
    }
    watch.Reset();
    prompts.VerifyAllShown();
    const qint64 rows = state.CurrentDatabase.Scalar("select count(*) from SendJournal").toLongLong();
    result.ok = !failed && rows == recipients;
    gateway.sim.WaitForRecords(static_cast<std::size_t>((recipients + kStepsize - 1) / kStepsize));
    result.sleeps = gateway.SessionSleeps();
    window.reset();
    return result;
}

// Writing the Send's journal rows alone, as the Send writes them (a transaction per batch through
// the journal recordset), on a fresh database without the named index (none: with every index).
double JournalWriteSeconds(int recipients, const char* without) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/journal.db";
    install::CreateDatabaseFile(path);
    db::Database cur = db::Database::Open(path);
    if (without) cur.Execute(QStringLiteral("DROP INDEX ") + without);
    db::Recordset journal(cur, QStringLiteral("select * from SendJournal"));
    const auto start = std::chrono::steady_clock::now();
    for (int first = 0; first < recipients; first += kStepsize) {
        db::Transaction tx(cur);
        for (int i = first; i < std::min(first + kStepsize, recipients); ++i) {
            journal.AddRow([&] {
                journal.SetValue("lJobID", 1);
                journal.SetValue("sName", Name(i));
                journal.SetValue("sRecipient", Number(i));
                journal.SetValue("sTransactionReferenceNumber", QStringLiteral("01012030120000_%1").arg(i + 1));
                journal.SetValue("sMessage", QString(kText).replace("<Name>", Name(i)));
                journal.SetValue("sDeliveryStatus", "???");
            });
        }
        tx.Commit();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    dbtest::SyncWatch::Install();  // before any database file is opened
    QApplication app(argc, argv);
    const char* env = std::getenv("SMSVANTOR_BENCH_RECIPIENTS");
    const int recipients = env ? std::max(1, std::atoi(env)) : 100000;

    // The faster of the two runs of each kind counts: the machine's other load only ever slows a
    // run down.
    RunResult bare, durable, plain, unindexed;
    const auto keep = [](RunResult& best, const RunResult& run) {
        if (best.seconds == 0 || run.seconds < best.seconds) best = run;
    };
    enum Kind { Bare, Durable, Plain, Unindexed };
    bool ok = true;
    for (Kind kind : {Bare, Durable, Plain, Unindexed, Unindexed, Plain, Durable, Bare}) {
        const RunResult run =
            kind == Bare ? RunBare(recipients) : RunSend(recipients, kind != Plain, kind != Unindexed);
        std::printf("%s: %.2f s (session sleeps %.2f s)\n",
                    kind == Bare      ? "bare transactions"
                    : kind == Durable ? "Send"
                    : kind == Plain   ? "Send without syncs"
                                      : "Send without the list indexes",
                    run.seconds, run.sleeps);
        std::fflush(stdout);
        ok = ok && run.ok;
        keep(kind == Bare ? bare : kind == Durable ? durable : kind == Plain ? plain : unindexed, run);
    }
    if (!ok) {
        std::printf("a run failed\n");
        return 1;
    }
    // What each list index adds to writing the journal rows, alone (the runs in turn, the best of two).
    double all = 1e9, withoutName = 1e9, withoutNumber = 1e9;
    for (int round = 0; round < 2; ++round) {
        all = std::min(all, JournalWriteSeconds(recipients, nullptr));
        withoutName = std::min(withoutName, JournalWriteSeconds(recipients, kListIndexes[0]));
        withoutNumber = std::min(withoutNumber, JournalWriteSeconds(recipients, kListIndexes[1]));
    }

    const double floorRatio = durable.seconds / durable.sleeps;
    const double bareRatio = bare.seconds / bare.sleeps;
    const double added = durable.seconds / plain.seconds - 1.0;
    const double indexesAdd = durable.seconds / unindexed.seconds - 1.0;
    const double send = durable.seconds;
    std::printf(
        "Send of %d recipients (the faster of two runs each): %.2f s; the session's sleeps %.2f s (%.3fx); the "
        "component's bare transactions %.2f s (%.3fx their sleeps, the Send %.3fx them); without syncs %.2f s, "
        "durable commits add %+.2f%% (%lld syncs, %.2f s of them, most on the worker thread); without the list "
        "indexes %.2f s, they add %+.2f%%\n",
        recipients, send, durable.sleeps, floorRatio, bare.seconds, bareRatio, durable.seconds / bare.seconds,
        plain.seconds, added * 100, durable.syncs, durable.syncSeconds, unindexed.seconds, indexesAdd * 100);
    std::printf(
        "journal rows alone: %.3f s with every index; sName adds %+.3f s (%+.2f%% of the Send), sRecipient "
        "%+.3f s (%+.2f%%)\n",
        all, all - withoutName, (all - withoutName) / send * 100, all - withoutNumber,
        (all - withoutNumber) / send * 100);
    bench::ReportResult(
        bench::Format("Send of %d recipients, default Stepsize, against the protocol floor", recipients),
        bench::Format("%.2f s (%.3fx the floor)", send, floorRatio), "<= 1.15x",
        bench::Format("session sleeps %.2f s; bare component %.2f s (%.3fx)", durable.sleeps, bare.seconds, bareRatio),
        floorRatio <= 1.15);
    bench::ReportResult(bench::Format("Send of %d recipients, time added by durable journal commits", recipients),
                        bench::Format("%+.2f s (%+.2f%%)", durable.seconds - plain.seconds, added * 100), "<= 5%",
                        bench::Format("Send %.2f s without syncs; syncs %.2f s", plain.seconds, durable.syncSeconds),
                        added <= 0.05);
    bench::ReportResult(
        bench::Format("Send of %d recipients, time added by the journal's sName and sRecipient indexes", recipients),
        bench::Format("%+.2f s (%+.2f%%)", durable.seconds - unindexed.seconds, indexesAdd * 100), "<= 3%",
        bench::Format("Send %.2f s without them; journal rows alone: sName %+.2f%%, sRecipient %+.2f%% of the Send",
                      unindexed.seconds, (all - withoutName) / send * 100, (all - withoutNumber) / send * 100),
        indexesAdd <= 0.03);
    return 0;
}

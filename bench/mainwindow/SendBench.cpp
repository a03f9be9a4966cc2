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
//  - the same Send of recipients without names (numbers typed in or imported from a number list)
//    on a phone book of 1,000,000 contacts holding every second of the numbers: the journal gets
//    the phone book's names. Targets: the Send within 1.15 times its floor; the job's confirmation
//    (the snapshot of the job with the names of its numbers, taken on the same window just before
//    the Send) at most 5% of that floor.
//  - the durable journal commits and the journal's indexes for the filter lists (SendJournal sName
//    and sRecipient): Sends of 20,000 recipients as they are, with the syncs of the database files
//    skipped (by a VFS that passes every other call on, dbtest::SyncWatch) and with both indexes
//    dropped, in 12 rounds that each run the three in a turning order. Each round gives what the
//    syncs and what the indexes add; the mean of the rounds is printed with its 95% confidence
//    interval. Targets: the syncs add at most 5%, the indexes at most 3%, each held at that
//    confidence when the interval's upper end is within the bound. Printed beside: what each index
//    adds to writing the journal rows alone.
//  - the Send against the bare component, in an empty file and in a file that has seen years of
//    use (1,000,000 journal rows of 100,000 jobs, to the same customers as the Send's): the Send's
//    cost must not grow with the journal. Targets: the Send within 1.15 times the bare
//    transactions in both files. Printed beside: what the process wrote to disk in each (the
//    journal's indexes take the rows all over their pages in the big file).
//  - on a slow disk (SMSVANTOR_BENCH_SLOW_DISK set: scripts/bench runs it so with every sync taking
//    8 ms, bench/db/SlowSync.cpp preloaded), only this: Sends of 20,000 recipients with the
//    program's own checkpoints, next to the same Sends with SQLite's default automatic checkpoints
//    instead (db::Connection::UseSqliteAutomaticCheckpoints), in turns, the faster of three each.
//    Target: within 1.15x.
// The 100,000-recipient runs go bare, named, big journal, unnamed and back in reverse order, so
// that a change in the machine's load during the run weighs on all sides alike; the faster run of
// each counts. SMSVANTOR_BENCH_RECIPIENTS sets another number of recipients (and
// SMSVANTOR_BENCH_CONTACTS of contacts, SMSVANTOR_BENCH_JOURNAL_JOBS of the big file's jobs),
// SMSVANTOR_BENCH_BOUND_RECIPIENTS and SMSVANTOR_BENCH_BOUND_ROUNDS the size and the number of the
// rounds of the two bounds.
#include <dlfcn.h>
#include <execinfo.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "BenchReport.h"
#include "DatabaseInstaller.h"
#include "GatewaySimulator.h"
#include "SyncWatch.h"
#include "db/Connection.h"
#include "db/Database.h"
#include "db/Recordset.h"
#include "db/Transaction.h"
#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "sending/JobSnapshot.h"
#include "telvio112/Booster.h"
#include "ui/ScriptedPromptService.h"

// Every fsync and fdatasync of the process, whoever makes it (SQLite through any VFS, the program's
// own files and folders, Qt), counted per thread: what strace of the program would show. With
// SMSVANTOR_BENCH_SYNC_STACKS set, the stack of each one on the window thread is printed.
namespace fsynccount {
std::atomic<long long> all{0}, windowThread{0};
pthread_t window = pthread_self();
bool stacks = std::getenv("SMSVANTOR_BENCH_SYNC_STACKS") != nullptr;
void Count() {
    ++all;
    if (pthread_equal(pthread_self(), window)) {
        ++windowThread;
        if (stacks) {
            void* frames[24];
            const int n = backtrace(frames, 24);
            std::fprintf(stderr, "--- a sync on the window thread\n");
            backtrace_symbols_fd(frames, n, STDERR_FILENO);
        }
    }
}
}  // namespace fsynccount

extern "C" int fsync(int fd) {
    static auto* real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    fsynccount::Count();
    return real(fd);
}
extern "C" int fdatasync(int fd) {
    static auto* real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    fsynccount::Count();
    return real(fd);
}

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
    double sleeps = 0;          // the session's own sleeps in the run's send transactions
    double confirmSeconds = 0;  // the job's snapshot, names included, taken alone before the Send
    double syncSeconds = 0;
    long long syncs = 0;
    long long ownThreadSyncs = 0;  // of them on the Send's own thread
    long long fsyncs = 0;          // every fsync and fdatasync of the process meanwhile
    long long windowFsyncs = 0;    // of them on the window thread
    double writtenMB = 0;          // what the process wrote to disk meanwhile (the database files, mostly)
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

// A database file with a phone book of that many contacts, made once and copied for each run that
// uses it: the number of every second recipient (under "Contact <i>"), and numbers of no recipient.
QString PhonebookTemplate(const QString& folder, int contacts, int recipients) {
    const QString path = folder + "/phonebook-template.db";
    install::CreateDatabaseFile(path);
    db::Database d = db::Database::Open(path);
    db::Transaction tx(d);
    d.Execute(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                             "INSERT INTO Phonebook (sName, sNumber, Variable1, Variable2, Variable3) "
                             "SELECT 'Contact ' || x, CASE WHEN x * 2 < ? THEN '+4917' || (1000000 + x * 2) "
                             "ELSE '+4930' || x END, 'First' || (x % 1000), 'Salut' || (x % 7), 'Greeting' FROM n"),
              {contacts - 1, recipients});
    tx.Commit();
    d.Close();
    return path;
}

// A database file that has seen years of use: 100,000 jobs of 10 messages each in its journal
// (1,000,000 rows, as this build writes them, their references in the past and the last second
// they used recorded), made once and copied for each run that uses it. The earlier jobs went to
// the same customers (names and numbers of the bench's recipients among 300,000 others), so the
// Send's rows go in all over the journal's indexes, not after their ends. Written straight in
// SQL, the journal's indexes made after the rows.
QString BigJournalTemplate(const QString& folder, int jobs, int messagesPerJob) {
    const QString path = folder + "/journal-template.db";
    install::CreateDatabaseFile(path);
    db::Database d = db::Database::Open(path);
    QStringList indexes;
    for (db::Recordset rs(d, QStringLiteral("select name, sql from sqlite_master where type = 'index' and sql is not "
                                            "null and tbl_name in ('SendJournal', 'Jobs')"));
         !rs.Eof(); rs.MoveNext()) {
        d.Execute(QStringLiteral("DROP INDEX ") + rs.Value(0).toString());
        indexes << rs.Value(1).toString();
    }
    db::Transaction tx(d);
    d.Execute(
        QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                       "INSERT INTO Jobs (lID, JobRemarksField01, FSendingType, FSMSType, FJobDate, FNumberOfMessages, "
                       "FNumberOfRecipients) SELECT x, 'Campaign ' || (x % 500), 'Immediately', 'Text SMS', "
                       "40000 + x / 100.0, ?, ? FROM n"),
        {jobs, messagesPerJob, messagesPerJob});
    d.Execute(QStringLiteral(
                  "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < ?) "
                  "INSERT INTO SendJournal (lJobID, sName, sRecipient, sTransactionReferenceNumber, sMessage, "
                  "dSubmissionDate, sDeliveryStatus, sDeliveryStatusText, sReasonCode, sReasonText, "
                  "sReasonCodeBuffered, sReasonTextBuffered) "
                  "SELECT 1 + x / ?, 'Name ' || ((x * 7919) % 300000), '+4917' || (1000000 + (x * 7919) % 300000), "
                  "printf('%02d%02d20%02d%02d%02d%02d_%d', 1 + x % 28, 1 + (x / 28) % 12, 10 + (x / 336) % 15, "
                  "x % 24, x % 60, (x / 60) % 60, 1 + x % 100), "
                  "'Hello Name ' || ((x * 7919) % 300000) || ', a message of a usual length for a bulk send.', "
                  "40000 + x / 1000.0, '0', 'Delivered', '000', 'OK', '?\?\?', '?\?\?' FROM n"),
              {jobs * messagesPerJob - 1, messagesPerJob});
    d.Execute(
        QStringLiteral("INSERT INTO Settings (SettingType, SettingValue) VALUES "
                       "('LastTransactionReferenceSecond', '1735689600')"));
    tx.Commit();
    for (const QString& sql : indexes) d.Execute(sql);
    d.Close();
    return path;
}

struct SendCase {
    bool named = true;                // the recipients' rows carry names; else only numbers
    QString phonebook;                // a database file to start from (else an empty one): a phone book or a journal
    bool namesFromPhonebook = false;  // the file's phone book names every second recipient
    bool withSyncs = true;
    bool withIndexes = true;         // the journal's list indexes
    bool sqliteCheckpoints = false;  // SQLite's automatic checkpoints in place of the program's
};

// The Send command of the main window.
RunResult RunSend(int recipients, const SendCase& c) {
    db::Connection::UseSqliteAutomaticCheckpoints(c.sqliteCheckpoints);
    struct Back {
        ~Back() { db::Connection::UseSqliteAutomaticCheckpoints(false); }
    } back;
    Gateway gateway;
    const QString path = gateway.dir.path() + "/SMSVantor.db";
    if (c.phonebook.isEmpty()) {
        install::CreateDatabaseFile(path);
    } else if (!QFile::copy(c.phonebook, path)) {
        return {};
    }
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
    if (!c.withIndexes) {
        for (const char* index : kListIndexes) state.CurrentDatabase.Execute(QStringLiteral("DROP INDEX ") + index);
    }
    window->txtSMS->setPlainText(kText);
    for (int i = 0; i < recipients; ++i) window->AppendRecipientRow(c.named ? Name(i) : QString(), Number(i));
    if (!c.named) {
        // The confirmation alone: the snapshot the Send takes first, with the names of the numbers.
        QElapsedTimer clock;
        clock.start();
        const client::JobSnapshot job = client::TakeJobSnapshot(state, *window, window->SubmissionInputs(), kStepsize);
        result.confirmSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        const auto named = std::count_if(job.rows.begin(), job.rows.end(),
                                         [](const client::JobRow& row) { return !row.phonebookName.isEmpty(); });
        if (named != (recipients + 1) / 2) return result;
    }

    bool failed = false;
    ui::ScriptedPromptService prompts([&](const QString& m) {
        failed = true;
        std::fprintf(stderr, "%s\n", qPrintable(m));
    });
    prompts.ExpectMessageBox({.textContains = client::GetLanguageText(state.Language, 210)}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.textContains = client::GetLanguageText(state.Language, 180)});
    dbtest::SyncWatch& watch = dbtest::SyncWatch::Install();
    watch.Reset();
    if (!c.withSyncs) watch.SetAction([](bool, int) { return dbtest::SyncWatch::kSkip; });
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const long long fsyncsBefore = fsynccount::all, windowFsyncsBefore = fsynccount::windowThread;
    const auto start = std::chrono::steady_clock::now();
    if (fsynccount::stacks) std::fprintf(stderr, "=== the Send begins\n");
    window->cmdSend->click();
    if (fsynccount::stacks) std::fprintf(stderr, "=== the Send has ended\n");
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.fsyncs = fsynccount::all - fsyncsBefore;
    result.windowFsyncs = fsynccount::windowThread - windowFsyncsBefore;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    result.writtenMB = static_cast<double>(after.ru_oublock - before.ru_oublock) * 512 / 1e6;
    for (const dbtest::SyncWatch::Sync& sync : watch.Syncs()) {
        ++result.syncs;
        if (sync.thread == std::this_thread::get_id()) ++result.ownThreadSyncs;
        result.syncSeconds += sync.seconds;
    }
    watch.Reset();
    prompts.VerifyAllShown();
    // The rows of the Send's job (the file may hold others before it).
    const QString job = QStringLiteral(" from SendJournal where lJobID = (select max(lID) from Jobs)");
    const qint64 rows = state.CurrentDatabase.Scalar("select count(*)" + job).toLongLong();
    // Unnamed: every second recipient has its name from the phone book.
    const qint64 named = state.CurrentDatabase.Scalar("select count(*)" + job + " and sName <> ''").toLongLong();
    if (rows != recipients) std::fprintf(stderr, "the Send's job has %lld rows, not %d\n", rows, recipients);
    result.ok = !failed && rows == recipients &&
                named == (c.named                ? recipients
                          : c.namesFromPhonebook ? (recipients + 1) / 2
                                                 : 0);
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

// The Sends on a slow disk (see above).
int SlowDisk(int recipients) {
    RunResult own, sqlite;
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < 2; ++k) {
            const bool sqliteSide = (round + k) % 2 == 1;
            SendCase c;
            c.sqliteCheckpoints = sqliteSide;
            const RunResult run = RunSend(recipients, c);
            if (!run.ok) {
                std::printf("a run failed\n");
                return 1;
            }
            std::printf(
                "Send of %d with %s checkpoints: %.2f s (session sleeps %.2f s); SQLite's syncs %lld, %lld of them "
                "on the Send's thread; the process's fsyncs %lld, %lld of them on the window thread\n",
                recipients, sqliteSide ? "SQLite's automatic" : "the program's", run.seconds, run.sleeps, run.syncs,
                run.ownThreadSyncs, run.fsyncs, run.windowFsyncs);
            std::fflush(stdout);
            RunResult& best = sqliteSide ? sqlite : own;
            if (best.seconds == 0 || run.seconds < best.seconds) best = run;
        }
    }
    const double ratio = own.seconds / sqlite.seconds;
    bench::ReportResult(
        bench::Format("Send of %d recipients with every sync taking 8 ms, against SQLite's own checkpoints",
                      recipients),
        bench::Format("%.2f s (%.3fx; %.3fx the floor)", own.seconds, ratio, own.seconds / own.sleeps), "<= 1.15x",
        bench::Format("the same Send with SQLite's default automatic checkpoints %.2f s (%.3fx the floor)",
                      sqlite.seconds, sqlite.seconds / sqlite.sleeps),
        ratio <= 1.15);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    dbtest::SyncWatch::Install();  // before any database file is opened
    QApplication app(argc, argv);
    const auto number = [](const char* name, int otherwise) {
        const char* env = std::getenv(name);
        return env ? std::max(1, std::atoi(env)) : otherwise;
    };
    const int recipients = number("SMSVANTOR_BENCH_RECIPIENTS", 100000);
    const int contacts = number("SMSVANTOR_BENCH_CONTACTS", 1000000);
    const int boundRecipients = number("SMSVANTOR_BENCH_BOUND_RECIPIENTS", 20000);
    const int boundRounds = std::max(2, number("SMSVANTOR_BENCH_BOUND_ROUNDS", 12));
    if (std::getenv("SMSVANTOR_BENCH_SLOW_DISK")) return SlowDisk(boundRecipients);
    QTemporaryDir work;
    const QString book = PhonebookTemplate(work.path(), contacts, recipients);

    const int journalJobs = number("SMSVANTOR_BENCH_JOURNAL_JOBS", 100000);
    const QString journal = BigJournalTemplate(work.path(), journalJobs, 10);

    // The faster of the two runs of each kind counts: the machine's other load only ever slows a
    // run down.
    RunResult bare, named, unnamed, big;
    const auto keep = [](RunResult& best, const RunResult& run) {
        if (best.seconds == 0 || run.seconds < best.seconds) best = run;
    };
    enum Kind { Bare, Named, Unnamed, Big };
    bool ok = true;
    // SMSVANTOR_BENCH_ONLY=named or unnamed: that Send alone, once (for a profile of it).
    const char* only = std::getenv("SMSVANTOR_BENCH_ONLY");
    for (Kind kind : {Bare, Named, Big, Unnamed, Unnamed, Big, Named, Bare}) {
        if (only && !(std::string(only) == "named" && kind == Named && named.seconds == 0) &&
            !(std::string(only) == "unnamed" && kind == Unnamed && unnamed.seconds == 0))
            continue;
        RunResult run;
        const char* what = "";
        switch (kind) {
            case Bare:
                run = RunBare(recipients);
                what = "bare transactions";
                break;
            case Named:
                run = RunSend(recipients, {});
                what = "Send";
                break;
            case Big:
                run = RunSend(recipients, {.phonebook = journal});
                what = "Send into the big journal";
                break;
            case Unnamed:
                run = RunSend(recipients, {.named = false, .phonebook = book, .namesFromPhonebook = true});
                what = "Send of unnamed recipients";
                break;
        }
        std::printf("%s: %.2f s (session sleeps %.2f s)", what, run.seconds, run.sleeps);
        if (kind == Unnamed) std::printf(", confirmation %.3f s", run.confirmSeconds);
        std::printf("\n");
        std::fflush(stdout);
        ok = ok && run.ok;
        keep(kind == Bare ? bare : kind == Named ? named : kind == Big ? big : unnamed, run);
    }
    if (!ok) {
        std::printf("a run failed\n");
        return 1;
    }
    if (only) return 0;

    // The two bounds: rounds of the three Sends in a turning order.
    std::vector<double> syncsAdd, indexesAdd;
    long long syncs = 0;
    double syncSeconds = 0;
    for (int round = 0; round < boundRounds; ++round) {
        double seconds[3] = {0, 0, 0};  // as it is, without syncs, without the list indexes
        for (int k = 0; k < 3; ++k) {
            const int which = (round + k) % 3;
            SendCase c;
            c.withSyncs = which != 1;
            c.withIndexes = which != 2;
            const RunResult run = RunSend(boundRecipients, c);
            if (!run.ok) {
                std::printf("a run failed\n");
                return 1;
            }
            seconds[which] = run.seconds;
            if (which == 0) {
                syncs += run.syncs;
                syncSeconds += run.syncSeconds;
            }
        }
        syncsAdd.push_back(seconds[0] / seconds[1] - 1.0);
        indexesAdd.push_back(seconds[0] / seconds[2] - 1.0);
        std::printf("round %d of %d recipients: Send %.2f s, without syncs %.2f s, without the list indexes %.2f s\n",
                    round + 1, boundRecipients, seconds[0], seconds[1], seconds[2]);
        std::fflush(stdout);
    }
    // What each list index adds to writing the journal rows, alone (the runs in turn, the best of two).
    double all = 1e9, withoutName = 1e9, withoutNumber = 1e9;
    for (int round = 0; round < 2; ++round) {
        all = std::min(all, JournalWriteSeconds(boundRecipients, nullptr));
        withoutName = std::min(withoutName, JournalWriteSeconds(boundRecipients, kListIndexes[0]));
        withoutNumber = std::min(withoutNumber, JournalWriteSeconds(boundRecipients, kListIndexes[1]));
    }

    const double floorRatio = named.seconds / named.sleeps;
    const double unnamedRatio = unnamed.seconds / unnamed.sleeps;
    const double bareRatio = bare.seconds / bare.sleeps;
    const double confirmShare = unnamed.confirmSeconds / unnamed.sleeps;
    const double overBare = named.seconds / bare.seconds;
    const double bigOverBare = big.seconds / bare.seconds;
    const bench::Interval syncsInterval = bench::MeanInterval95(syncsAdd);
    const bench::Interval indexesInterval = bench::MeanInterval95(indexesAdd);
    std::printf(
        "Send of %d recipients (the faster of two runs each): %.2f s; the session's sleeps %.2f s (%.3fx); the "
        "component's bare transactions %.2f s (%.3fx their sleeps, the Send %.3fx them); unnamed on %d contacts "
        "%.2f s (%.3fx its sleeps %.2f s), its confirmation %.3f s (%.2f%% of them)\n",
        recipients, named.seconds, named.sleeps, floorRatio, bare.seconds, bareRatio, named.seconds / bare.seconds,
        contacts, unnamed.seconds, unnamedRatio, unnamed.sleeps, unnamed.confirmSeconds, confirmShare * 100);
    std::printf(
        "%d rounds of %d recipients: durable commits add %+.2f%% (95%% interval %+.2f%% to %+.2f%%; %lld syncs, "
        "%.2f s of them, most on the worker thread); the list indexes add %+.2f%% (%+.2f%% to %+.2f%%)\n",
        boundRounds, boundRecipients, syncsInterval.mean * 100, syncsInterval.low * 100, syncsInterval.high * 100,
        syncs, syncSeconds, indexesInterval.mean * 100, indexesInterval.low * 100, indexesInterval.high * 100);
    std::printf("journal rows alone (%d): %.3f s with every index; sName adds %+.3f s, sRecipient %+.3f s\n",
                boundRecipients, all, all - withoutName, all - withoutNumber);
    bench::ReportResult(
        bench::Format("Send of %d recipients, default Stepsize, against the protocol floor", recipients),
        bench::Format("%.2f s (%.3fx the floor)", named.seconds, floorRatio), "<= 1.15x",
        bench::Format("session sleeps %.2f s; bare component %.2f s (%.3fx)", named.sleeps, bare.seconds, bareRatio),
        floorRatio <= 1.15);
    std::printf(
        "Send of %d recipients into a journal of %d rows and %d jobs: %.2f s (%.3fx its sleeps %.2f s, "
        "%.3fx the bare component; in the empty file %.3fx); written to disk %.0f MB (in the empty file "
        "%.0f MB)\n",
        recipients, journalJobs * 10, journalJobs, big.seconds, big.seconds / big.sleeps, big.sleeps, bigOverBare,
        overBare, big.writtenMB, named.writtenMB);
    bench::ReportResult(
        bench::Format("Send of %d recipients into an empty file, against the bare component", recipients),
        bench::Format("%.2f s (%.3fx)", named.seconds, overBare), "<= 1.15x",
        bench::Format("bare component %.2f s", bare.seconds), overBare <= 1.15);
    bench::ReportResult(
        bench::Format("Send of %d recipients into a journal of %d rows and %d jobs, against the bare "
                      "component",
                      recipients, journalJobs * 10, journalJobs),
        bench::Format("%.2f s (%.3fx; %.3fx its floor)", big.seconds, bigOverBare, big.seconds / big.sleeps),
        "<= 1.15x", bench::Format("bare component %.2f s", bare.seconds), bigOverBare <= 1.15);
    bench::ReportResult(
        bench::Format("Send of %d unnamed recipients on %d contacts, against the protocol floor", recipients, contacts),
        bench::Format("%.2f s (%.3fx the floor)", unnamed.seconds, unnamedRatio), "<= 1.15x",
        bench::Format("session sleeps %.2f s", unnamed.sleeps), unnamedRatio <= 1.15);
    bench::ReportResult(bench::Format("confirmation of %d unnamed recipients on %d contacts", recipients, contacts),
                        bench::Format("%.3f s (%.2f%% of the floor)", unnamed.confirmSeconds, confirmShare * 100),
                        "<= 5% of the floor", bench::Format("session sleeps of the job %.2f s", unnamed.sleeps),
                        confirmShare <= 0.05);
    const auto held = [](const bench::Interval& i, double bound) {
        return i.high <= bound ? std::string("holds at 95%") : std::string("not shown at 95%");
    };
    bench::ReportResult(bench::Format("Send of %d recipients, time added by durable journal commits", boundRecipients),
                        bench::Format("%+.2f%% (95%%: %+.2f%% to %+.2f%%, %d rounds; %s)", syncsInterval.mean * 100,
                                      syncsInterval.low * 100, syncsInterval.high * 100, boundRounds,
                                      held(syncsInterval, 0.05).c_str()),
                        "<= 5%", bench::Format("the same Sends without syncs, in turns; syncs %.2f s", syncSeconds),
                        syncsInterval.high <= 0.05);
    bench::ReportResult(
        bench::Format("Send of %d recipients, time added by the journal's sName and sRecipient indexes",
                      boundRecipients),
        bench::Format("%+.2f%% (95%%: %+.2f%% to %+.2f%%, %d rounds; %s)", indexesInterval.mean * 100,
                      indexesInterval.low * 100, indexesInterval.high * 100, boundRounds,
                      held(indexesInterval, 0.03).c_str()),
        "<= 3%",
        bench::Format("the same Sends without them, in turns; journal rows alone: sName %+.3f s, sRecipient %+.3f s",
                      all - withoutName, all - withoutNumber),
        indexesInterval.high <= 0.03);
    return 0;
}

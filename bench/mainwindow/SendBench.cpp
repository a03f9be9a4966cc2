// A Send of 100,000 recipients (default Stepsize 100: 1000 batches) through the real main window
// on the offscreen platform against the gateway simulator on loopback, with every message in the
// send journal. Each batch's journal rows are committed with synchronous=FULL before the batch
// goes out, which in WAL mode adds one sync of the journal file per commit to what
// synchronous=NORMAL does. The figure is the time the Send spends in those syncs (measured around
// each sync by a VFS that passes every call on), as a share of the Send without them; target: at
// most 5%. Printed beside it: the same Send in the same run with the syncs skipped, by the clock
// (which also moves with whatever else the machine runs).
// SMSVANTOR_BENCH_RECIPIENTS sets another number of recipients.
#include <sqlite3.h>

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
#include "db/Database.h"
#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "ui/ScriptedPromptService.h"

namespace {

// --- A VFS that counts (and may skip) the syncs of the default one --------------------------

sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs countingVfs;
sqlite3_io_methods countingMethods;
long long syncs = 0;
double syncSeconds = 0;
bool skipSyncs = false;

struct CountingFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* f) {
    return reinterpret_cast<CountingFile*>(f)->real;
}

int Close(sqlite3_file* f) {
    return Real(f)->pMethods->xClose(Real(f));
}
int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 o) {
    return Real(f)->pMethods->xRead(Real(f), p, n, o);
}
int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
    return Real(f)->pMethods->xWrite(Real(f), p, n, o);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
    ++syncs;
    if (skipSyncs) return SQLITE_OK;
    const auto start = std::chrono::steady_clock::now();
    const int rc = Real(f)->pMethods->xSync(Real(f), flags);
    syncSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return rc;
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xLock(Real(f), level);
}
int Unlock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xUnlock(Real(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
    return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) {
    return Real(f)->pMethods->xSectorSize(Real(f));
}
int DeviceCharacteristics(sqlite3_file* f) {
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
    Real(f)->pMethods->xShmBarrier(Real(f));
}
int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
}
int Fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** out) {
    return Real(f)->pMethods->xFetch(Real(f), o, n, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) {
    return Real(f)->pMethods->xUnfetch(Real(f), o, p);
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
    countingMethods = {3,
                       Close,
                       Read,
                       Write,
                       Truncate,
                       Sync,
                       FileSize,
                       Lock,
                       Unlock,
                       CheckReservedLock,
                       FileControl,
                       SectorSize,
                       DeviceCharacteristics,
                       ShmMap,
                       ShmLock,
                       ShmBarrier,
                       ShmUnmap,
                       Fetch,
                       Unfetch};
    sqlite3_vfs_register(&countingVfs, 1);
}

// --- One Send ---------------------------------------------------------------------------------

struct SendResult {
    double seconds = 0;
    double syncSeconds = 0;
    long long syncs = 0;
    qint64 journalRows = 0;
    bool ok = false;
};

SendResult RunSend(int recipients, bool withSyncs) {
    QTemporaryDir dir;
    ::setenv("SMSVANTOR_HOME", qPrintable(dir.path()), 1);
    ::setenv("TELVIO112_HOME", qPrintable(dir.path() + "/component"), 1);
    ::setenv("XDG_CONFIG_HOME", qPrintable(dir.path() + "/config"), 1);
    const QString path = dir.path() + "/SMSVantor.db";
    install::CreateDatabaseFile(path);
    gatewaysim::GatewaySimulator sim;
    const quint16 port = sim.Start(1).front();
    sim.Model().AddAccount({"bench", "secret", 1e9, false, false, false});
    gatewaysim::GatewaySimulator::WriteHostsFile(dir.path() + "/smshosts01.txt", {port});
    {
        db::Database d = db::Database::Open(path);
        for (auto [key, value] : {std::pair{"Userkey", "bench"}, std::pair{"Password", "secret"},
                                  std::pair{"Originator", "Bench"}, std::pair{"IPConfiguration", "1"}})
            d.Execute("INSERT INTO Settings (SettingType, SettingValue) VALUES (?, ?)", {key, value});
    }

    SendResult result;
    client::ClientState state;
    std::unique_ptr<client::frmSMSVantor> window = client::LoadMainWindow(state, QString());
    if (!window) return result;
    window->txtSMS->setPlainText("Hello <Name>, a message of a usual length for a bulk send.");
    for (int i = 0; i < recipients; ++i)
        window->AppendRecipientRow(QStringLiteral("Name %1").arg(i), QStringLiteral("+4917%1").arg(1000000 + i));

    bool failed = false;
    ui::ScriptedPromptService prompts([&](const QString& m) {
        failed = true;
        std::fprintf(stderr, "%s\n", qPrintable(m));
    });
    prompts.ExpectMessageBox({.textContains = client::GetLanguageText(state.Language, 210)}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.textContains = client::GetLanguageText(state.Language, 180)});
    skipSyncs = !withSyncs;
    syncs = 0;
    syncSeconds = 0;
    const auto start = std::chrono::steady_clock::now();
    window->cmdSend->click();
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.syncs = syncs;
    result.syncSeconds = syncSeconds;
    skipSyncs = false;
    prompts.VerifyAllShown();
    result.journalRows = state.CurrentDatabase.Scalar("select count(*) from SendJournal").toLongLong();
    result.ok = !failed && result.journalRows == recipients;
    window.reset();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    InstallCountingVfs();
    QApplication app(argc, argv);
    const char* env = std::getenv("SMSVANTOR_BENCH_RECIPIENTS");
    const int recipients = env ? std::max(1, std::atoi(env)) : 100000;

    const SendResult reference = RunSend(recipients, false);
    const SendResult durable = RunSend(recipients, true);
    if (!reference.ok || !durable.ok) {
        std::printf("send failed (journal rows %lld and %lld of %d)\n", static_cast<long long>(reference.journalRows),
                    static_cast<long long>(durable.journalRows), recipients);
        return 1;
    }
    const double share = durable.syncSeconds / (durable.seconds - durable.syncSeconds);
    std::printf(
        "Send of %d recipients: %.2f s with durable journal commits, %lld syncs taking %.3f s (%.2f%%); "
        "by the clock without syncs %.2f s (%lld skipped), %+.1f%%\n",
        recipients, durable.seconds, durable.syncs, durable.syncSeconds, share * 100, reference.seconds,
        reference.syncs, (durable.seconds / reference.seconds - 1.0) * 100);
    bench::ReportResult(bench::Format("Send of %d recipients, time added by durable journal commits", recipients),
                        bench::Format("%.2f s (%.2f%%)", durable.syncSeconds, share * 100), "<= 5%",
                        bench::Format("Send %.2f s; %.2f s without syncs", durable.seconds, reference.seconds),
                        share <= 0.05);
    return 0;
}

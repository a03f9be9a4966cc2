// A Send of 3,000 recipients through the real main window on the offscreen platform against the
// gateway simulator on loopback, while another program (plain SQLite in a process of its own,
// busy_writer_for_bench) commits transactions of 100 rows back to back on the same database file, as
// a logger or a sync tool might. Measured side by side, in turns, three runs each:
//  - the program as it is: its batches take the write lock as they begin, waiting as the program
//    waits for another program's lock (db/LockWait.h);
//  - the reference: the same Send with SQLite's own wait for the lock on the program's connection
//    (sqlite3_busy_timeout, 5 s, set again at every turn of the session so that nothing of the
//    program's wait is left on it).
// Target: every run of the program sends all 3,000 messages. Printed beside: how far the reference
// came in each run. One RESULT line (bench/BenchReport.h).
#include <sqlite3.h>

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "BenchReport.h"
#include "DatabaseInstaller.h"
#include "GatewaySimulator.h"
#include "ParsedRequest.h"
#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "telvio112/Yield.h"
#include "ui/PromptService.h"

namespace {

constexpr int kRecipients = 3000;

// Answers every message box with OK and keeps the last text.
class Answers : public ui::PromptService {
public:
    Answers() : previous_(ui::InstallPromptService(this)) {}
    ~Answers() override { ui::InstallPromptService(previous_); }
    ui::MsgBoxResult ShowMessageBox(const ui::MessageBoxRequest& request) override {
        last = request.text;
        return ui::MsgBoxResult::OK;
    }
    std::optional<QString> ShowFileDialog(const ui::FileDialogRequest&) override { return std::nullopt; }
    std::optional<ui::FontChoice> ShowFontDialog(const ui::FontDialogRequest&) override { return std::nullopt; }
    QAction* ShowPopupMenu(const ui::PopupMenuRequest&) override { return nullptr; }
    QString last;

private:
    ui::PromptService* previous_;
};

struct Run {
    double seconds = 0;
    int sent = 0;  // messages the gateway took
    bool completed = false;
    bool ok = false;
};

Run SendBesideWriter(bool sqliteWait) {
    QTemporaryDir dir;
    ::setenv("SMSVANTOR_HOME", qPrintable(dir.path()), 1);
    ::setenv("TELVIO112_HOME", qPrintable(dir.path() + "/component"), 1);
    ::setenv("XDG_CONFIG_HOME", qPrintable(dir.path() + "/config"), 1);
    gatewaysim::GatewaySimulator sim;
    const quint16 port = sim.Start(1).front();
    sim.Model().AddAccount({"bench", "secret", 1e9, false, false, false});
    gatewaysim::GatewaySimulator::WriteHostsFile(dir.path() + "/smshosts01.txt", {port});
    const QString path = dir.path() + "/SMSVantor.db";
    install::CreateDatabaseFile(path);
    {
        sqlite3* h = nullptr;
        sqlite3_open(path.toUtf8().constData(), &h);
        sqlite3_exec(h,
                     "INSERT INTO Settings (SettingType, SettingValue) VALUES ('Userkey', 'bench'), "
                     "('Password', 'secret'), ('Originator', 'Bench'), ('IPConfiguration', '1')",
                     nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
    Run run;
    client::ClientState state;
    std::unique_ptr<client::frmSMSVantor> window = client::LoadMainWindow(state, QString());
    if (!window) return run;
    window->txtSMS->setPlainText("Hello <Name>, a message of a usual length for a bulk send.");
    for (int i = 0; i < kRecipients; ++i)
        window->AppendRecipientRow(QStringLiteral("Name %1").arg(i), QStringLiteral("+4917%1").arg(1000000 + i));

    QProcess writer;
    writer.start(QStringLiteral(BUSY_WRITER), {path});
    if (!writer.waitForStarted(60000) || !writer.waitForReadyRead(60000) ||
        QString::fromLocal8Bit(writer.readLine()).trimmed() != "writing")
        return run;
    sqlite3* handle = state.CurrentDatabase.Handle();
    if (sqliteWait) {
        telvio112::SetYieldHook([handle] {
            sqlite3_busy_timeout(handle, 5000);
            QCoreApplication::processEvents();
        });
        sqlite3_busy_timeout(handle, 5000);
    }
    Answers answers;
    const auto start = std::chrono::steady_clock::now();
    window->cmdSend->click();
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    telvio112::SetYieldHook({});
    writer.closeWriteChannel();
    writer.waitForFinished(60000);
    run.completed = answers.last.contains(client::GetLanguageText(state.Language, 180));
    for (const auto& record : sim.Records()) {
        QByteArray note;
        const auto parsed = gatewaysim::InterpretRequestItems(record.items, &note);
        if (parsed && parsed->method != "20" && parsed->method != "01")
            run.sent += static_cast<int>(parsed->recipients.size());
    }
    const qint64 journal = state.CurrentDatabase.Scalar("select count(*) from SendJournal").toLongLong();
    run.ok = journal == run.sent && (!run.completed || run.sent == kRecipients);
    if (!run.completed) std::printf("  stopped: %s\n", qPrintable(answers.last.simplified()));
    window.reset();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Run best, reference;
    int completed = 0, referenceCompleted = 0;
    bool ok = true;
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < 2; ++k) {
            const bool sqliteWait = (round + k) % 2 == 1;
            const Run run = SendBesideWriter(sqliteWait);
            std::printf("Send of %d beside a writer, %s: %d sent in %.2f s%s\n", kRecipients,
                        sqliteWait ? "SQLite's own wait" : "the program's wait", run.sent, run.seconds,
                        run.completed ? "" : " (stopped)");
            std::fflush(stdout);
            ok = ok && run.ok;
            Run& side = sqliteWait ? reference : best;
            (sqliteWait ? referenceCompleted : completed) += run.completed ? 1 : 0;
            if (side.seconds == 0 || run.sent > side.sent || (run.sent == side.sent && run.seconds < side.seconds))
                side = run;
        }
    }
    if (!ok) {
        std::printf("a run's journal differs from what the gateway took\n");
        return 1;
    }
    bench::ReportResult(
        bench::Format("Send of %d beside another program committing 100-row transactions back to back", kRecipients),
        bench::Format("%d of 3 runs sent all %d (best %.2f s)", completed, kRecipients, best.seconds),
        "every run sends all",
        bench::Format("SQLite's own wait: %d of 3 runs sent all; the furthest %d of %d in %.2f s", referenceCompleted,
                      reference.sent, kRecipients, reference.seconds),
        completed == 3);
    return 0;
}

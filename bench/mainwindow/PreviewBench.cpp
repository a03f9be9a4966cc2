// The current job preview of the main window (the list of every message of the job on the
// General tab, its captions and the summary labels) for a periodic job of 20,000 messages (the
// deferred delivery dialog's upper limit) to 1,000 recipients: 20 million lines.
//  - build: the schedule set as the dialog's Ok sets it and the preview rebuilt, the list painted;
//  - one recipient added with the Recipients tab's add button, the list painted;
//  - resident memory added by both.
// Targets: under 50 ms each and under 20 MB. Printed beside each: the same step for a job of
// 10 recipients x 20 messages in the same run (what the steps cost when the job is small).
// And the Preview command (the personalised text of every recipient in its own window) for
// 100,000 recipients: the click until the window shows its first lines, and the resident memory
// the open window adds. Targets: under 100 ms and under 20 MB; printed beside, the same for 10
// recipients.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "BenchReport.h"
#include "DatabaseInstaller.h"
#include "foundation/ClientState.h"
#include "foundation/DateTimeConversion.h"
#include "foundation/LineListView.h"
#include "journals/frmSMSJobPreview.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "sending/DeferredDelivery.h"
#include "ui/FormRegistry.h"
#include "ui/ScriptedPromptService.h"

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct PreviewResult {
    double buildMs = 0;
    double addMs = 0;
    double endMs = 0;  // scrolled to the last line and painted
    double addedMB = 0;
    int lines = 0;
    QString lastLine;
};

PreviewResult RunPreview(int recipients, int messages) {
    QTemporaryDir dir;
    ::setenv("SMSVANTOR_HOME", qPrintable(dir.path()), 1);
    ::setenv("TELVIO112_HOME", qPrintable(dir.path() + "/component"), 1);
    ::setenv("XDG_CONFIG_HOME", qPrintable(dir.path() + "/config"), 1);
    install::CreateDatabaseFile(dir.path() + "/SMSVantor.db");

    PreviewResult result;
    client::ClientState state;
    std::unique_ptr<client::frmSMSVantor> window = client::LoadMainWindow(state, QString());
    if (!window) return result;
    window->show();
    window->TabMain->setCurrentIndex(client::frmSMSVantor::TabGeneral);
    for (int i = 0; i < recipients; ++i)
        window->AppendRecipientRow(QStringLiteral("Name %1").arg(i), QStringLiteral("+4917%1").arg(1000000 + i));
    window->UpdateCurrentJobPreview(state.Language);
    QCoreApplication::processEvents();
    window->lstCurrentJob->grab();
    const long before = bench::ResidentKilobytes();

    // The deferred delivery dialog's Ok: a periodic series, one message a minute from tomorrow.
    auto start = std::chrono::steady_clock::now();
    client::DeferredDeliverySettingsRecord& s = state.DeferredDeliverySettings;
    s.UseDeferredDeliveryTime = true;
    s.SingleSMS = false;
    s.PeriodicSMS = true;
    s.PeriodicSMSStartingDate = client::FormatDateText(client::CurrentLocalDateTime() + 1);
    s.NumberOfMessages = QString::number(messages);
    s.WaitingTime = "1";
    s.WaitingPeriod = 1;
    window->UpdateCurrentJobPreview(state.Language);
    window->lstCurrentJob->grab();
    result.buildMs = MillisecondsSince(start);

    window->TabMain->setCurrentIndex(client::frmSMSVantor::TabRecipients);
    window->txtRecipient->setText("+41790000000");
    start = std::chrono::steady_clock::now();
    window->cmdAddToRecipientList->click();
    window->lstCurrentJob->grab();
    result.addMs = MillisecondsSince(start);

    window->TabMain->setCurrentIndex(client::frmSMSVantor::TabGeneral);
    start = std::chrono::steady_clock::now();
    window->lstCurrentJob->SetCurrentRow(window->lstCurrentJob->Count() - 1);
    window->lstCurrentJob->grab();
    result.endMs = MillisecondsSince(start);
    result.addedMB = static_cast<double>(bench::ResidentKilobytes() - before) / 1024.0;
    result.lines = window->lstCurrentJob->Count();
    result.lastLine = window->CurrentJobList().Line(result.lines - 1);
    window.reset();
    return result;
}

struct PreviewCommandResult {
    double ms = 0;
    double addedMB = 0;
    int lines = 0;
    QString lastLine;
};

// The Preview command of a text with placeholders for that many recipients, until its window is
// shown with its first lines painted; the memory it adds while it is open.
PreviewCommandResult RunPreviewCommand(int recipients) {
    QTemporaryDir dir;
    ::setenv("SMSVANTOR_HOME", qPrintable(dir.path()), 1);
    ::setenv("TELVIO112_HOME", qPrintable(dir.path() + "/component"), 1);
    ::setenv("XDG_CONFIG_HOME", qPrintable(dir.path() + "/config"), 1);
    install::CreateDatabaseFile(dir.path() + "/SMSVantor.db");
    PreviewCommandResult result;
    client::ClientState state;
    std::unique_ptr<client::frmSMSVantor> window = client::LoadMainWindow(state, QString());
    if (!window) return result;
    window->show();
    window->txtSMS->setPlainText("Dear <Name>, your number <Phonenumber> is in the draw of this week.");
    for (int i = 0; i < recipients; ++i)
        window->AppendRecipientRow(QStringLiteral("Name %1").arg(i), QStringLiteral("+4917%1").arg(1000000 + i));
    QCoreApplication::processEvents();
    const long before = bench::ResidentKilobytes();
    const auto start = std::chrono::steady_clock::now();
    ui::SetModalHook([&](QWidget* form) {
        auto* preview = qobject_cast<client::frmSMSJobPreview*>(form);
        if (!preview) return;
        preview->show();
        preview->grab();
        result.ms = MillisecondsSince(start);
        result.addedMB = static_cast<double>(bench::ResidentKilobytes() - before) / 1024.0;
        result.lines = preview->lstPreview->Count();
        result.lastLine = preview->lstPreview->LineText(result.lines - 1);
        preview->cmdClose->click();
    });
    window->cmdPreviewSMSJob->click();
    ui::SetModalHook({});
    window.reset();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::ScriptedPromptService prompts([](const QString& message) {
        std::fprintf(stderr, "unexpected prompt: %s\n", qPrintable(message));
        std::exit(1);
    });
    // In turns, the best time of three each (the first opening of a window also loads its fonts),
    // the most memory of the three.
    PreviewCommandResult command, smallCommand;
    for (int round = 0; round < 3; ++round) {
        const PreviewCommandResult small = RunPreviewCommand(10);
        const PreviewCommandResult large = RunPreviewCommand(100000);
        const double smallMB = std::max(smallCommand.addedMB, small.addedMB);
        const double largeMB = std::max(command.addedMB, large.addedMB);
        if (round == 0 || small.ms < smallCommand.ms) smallCommand = small;
        if (round == 0 || large.ms < command.ms) command = large;
        smallCommand.addedMB = smallMB;
        command.addedMB = largeMB;
    }
    if (command.lines != 100000 || smallCommand.lines != 10) {
        std::printf("the Preview command lists %d and %d lines\n", command.lines, smallCommand.lines);
        return 1;
    }
    std::printf("Preview command, 100,000 recipients: %.1f ms, %+.1f MB; last line \"%s\"\n", command.ms,
                command.addedMB, qPrintable(command.lastLine));
    const PreviewResult large = RunPreview(1000, 20000);
    const PreviewResult small = RunPreview(10, 20);
    if (large.lines != 1001 * 20000 || small.lines != 11 * 20) {
        std::printf("the preview lists %d and %d lines\n", large.lines, small.lines);
        return 1;
    }
    std::printf(
        "1,000 recipients x 20,000 messages: %d lines after one recipient more; build %.1f ms, one recipient "
        "added %.1f ms, scrolled to the last line %.1f ms, %+.1f MB; last line \"%s\"\n",
        large.lines, large.buildMs, large.addMs, large.endMs, large.addedMB, qPrintable(large.lastLine));
    std::printf("10 recipients x 20 messages: build %.1f ms, one recipient added %.1f ms, %+.1f MB\n", small.buildMs,
                small.addMs, small.addedMB);
    bench::ReportResult("current job preview, 1,000 x 20,000 messages: build", bench::Format("%.1f ms", large.buildMs),
                        "< 50 ms", bench::Format("%.1f ms for 10 x 20", small.buildMs), large.buildMs < 50);
    bench::ReportResult("current job preview, 1,000 x 20,000 messages: one recipient added",
                        bench::Format("%.1f ms", large.addMs), "< 50 ms",
                        bench::Format("%.1f ms for 10 x 20", small.addMs), large.addMs < 50);
    bench::ReportResult("current job preview, 1,000 x 20,000 messages: memory added",
                        bench::Format("%.1f MB", large.addedMB), "< 20 MB",
                        bench::Format("%.1f MB for 10 x 20", small.addedMB), large.addedMB < 20);
    bench::ReportResult("Preview command, 100,000 recipients: window shown", bench::Format("%.1f ms", command.ms),
                        "< 100 ms", bench::Format("%.1f ms for 10 recipients", smallCommand.ms), command.ms < 100);
    bench::ReportResult("Preview command, 100,000 recipients: memory added", bench::Format("%.1f MB", command.addedMB),
                        "< 20 MB", bench::Format("%.1f MB for 10 recipients", smallCommand.addedMB),
                        command.addedMB < 20);
    return 0;
}

// The Send and Preview commands of the main window.
#include <QCheckBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <vector>

#include "foundation/DateTimeConversion.h"
#include "foundation/FailureReport.h"
#include "foundation/FileHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/LineListView.h"
#include "journals/frmSMSJobPreview.h"
#include "mainwindow/SMSJobPreviewLines.h"
#include "mainwindow/frmSMSVantor.h"
#include "sending/AuthorizationChecks.h"
#include "sending/BalanceQuery.h"
#include "sending/DeferredDelivery.h"
#include "sending/JobValues.h"
#include "sending/SendJournal.h"
#include "sending/SendLock.h"
#include "ui/FlexGrid.h"
#include "ui/Hourglass.h"
#include "ui/PromptService.h"
#include "vb/OleDate.h"
#include "vb/Strings.h"
#include "vb/VbError.h"

namespace client {
namespace {

constexpr int kMaxNameLength = 150;

// A date text of the schedule as a date; a text that is no date stops the command.
double ScheduleDate(const QString& text) {
    const std::optional<double> value = ParseDateText(text);
    if (!value) vb::Raise(vb::err::TypeMismatch);
    return *value;
}

// Texts of the Send beyond the window's table.
constexpr int kTextNumberTooLong = 1040;
constexpr int kTextSendLockBusy = 1041;
constexpr int kTextSendLockFailed = 1042;
constexpr int kTextJobStopped = 1043;
constexpr int kTextRecipientsWithoutNumber = 1201;

// The recipients' rows (1 onward) whose number is empty or blank, from the upper one: the gateway
// would take such a row, and charge for it, as a message to no one.
template <typename NumberOfRow>
std::vector<int32_t> RowsWithoutNumber(int32_t rows, const NumberOfRow& numberOf) {
    std::vector<int32_t> missing;
    for (int32_t r = 1; r <= rows; ++r) {
        if (numberOf(r).trimmed().isEmpty()) missing.push_back(r);
    }
    return missing;
}

// Text 1201 for those rows: how many, and the first ten of them.
QString RowsWithoutNumberText(int language, const std::vector<int32_t>& rows) {
    constexpr size_t kNamed = 10;
    QStringList named;
    for (size_t k = 0; k < rows.size() && k < kNamed; ++k) named << QString::number(rows[k]);
    if (rows.size() > kNamed) named << QStringLiteral("...");
    return FillTextMarks(GetLanguageText(language, kTextRecipientsWithoutNumber),
                         {QString::number(rows.size()), named.join(QStringLiteral(", "))});
}

// A UTC date as whole seconds since 1970, and back (dates of this program lie after 1899, where
// the date type counts forward).
int64_t UnixEpochSecond() {
    return vb::DaysFromCivil(1970, 1, 1) * 86400;
}
int64_t UtcSecondOf(double utcDate) {
    return std::llround(utcDate * 86400.0) - UnixEpochSecond();
}
double UtcDateOfSecond(int64_t second) {
    return static_cast<double>(second + UnixEpochSecond()) / 86400.0;
}

}  // namespace

void frmSMSVantor::ConnectSendCommands() {
    connect(cmdSend, &QPushButton::clicked, this, Handler([this] { cmdSend_Click(); }));
    connect(cmdPreviewSMSJob, &QPushButton::clicked, this, Handler([this] { cmdPreviewSMSJob_Click(); }));
    connect(cmdSaveCurrentJobRemarksAsDefault, &QPushButton::clicked, this,
            Handler([this] { cmdSaveCurrentJobRemarksAsDefault_Click(); }));
    connect(cmdSelectRecipientDeliveryNotification, &QPushButton::clicked, this,
            Handler([this] { cmdSelectRecipientDeliveryNotification_Click(); }));
    connect(cmdUnlockNotificationRecipient, &QPushButton::clicked, this,
            Handler([this] { cmdUnlockNotificationRecipient_Click(); }));
    connect(mnuOriginators, &QAction::triggered, this, Handler([this] { mnuOriginators_Click(); }));
    // Edition hooks without effect in this edition.
    for (QPushButton* button : {cmdSaveCurrentSettingsAsDefault1, cmdSaveCurrentSettingsAsDefault2})
        connect(button, &QPushButton::clicked, this, Handler([] { ApplyReleaseVersionDefaultSettings(); }));
}

double frmSMSVantor::SendNowUtc() const {
    return sendClock_ ? sendClock_() : ToDateValue(QDateTime::currentDateTimeUtc());
}

void frmSMSVantor::cmdSend_Click() {
    // The Send is a run: none starts while another is active, and the window's commands stay
    // greyed out until it has ended, however it ends.
    const std::optional<RunGuard::Hold> run = state_.Runs.TryBegin();
    if (!run) return;
    sendRunning_ = true;
    const auto notRunning = qScopeGuard([this] { sendRunning_ = false; });

    const int16_t language = state_.Language;
    const auto t = [language](int n) { return GetLanguageText(language, n); };
    const auto ask = [this](const QString& text, ui::MsgBoxIcon icon, ui::MsgBoxDefault defaultButton) {
        return ui::MsgBox(text, ui::MsgBoxButtons::OKCancel, icon, defaultButton, state_.ApplicationTitle, this) ==
               ui::MsgBoxResult::OK;
    };
    const auto tell = [this](const QString& text) {
        ui::MsgBox(text, ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Information, ui::MsgBoxDefault::Button1,
                   state_.ApplicationTitle, this);
    };

    try {
        // 1. Recipients.
        if (grdRecipients->Rows() <= 1) {
            tell(t(489));
            return;
        }
        // A row without a number is no recipient: the Send refuses before anything is sent and
        // names the rows (a row typed or imported without a number). The recipients stay as they
        // are while the Send runs, so the job's rows are these.
        const std::vector<int32_t> withoutNumber = RowsWithoutNumber(
            grdRecipients->Rows() - 1, [this](int32_t r) { return submissionView_.RecipientCell(r, 1); });
        if (!withoutNumber.empty()) {
            ui::MsgBox(RowsWithoutNumberText(language, withoutNumber), ui::MsgBoxButtons::OKOnly,
                       ui::MsgBoxIcon::Exclamation, ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this);
            return;
        }
        // A journalled job stores every number as it is sent: a number longer than the journal
        // holds would be stored cut, and the journal's later lookups by number would miss it.
        if (state_.SaveMessagesInSendJournal) {
            for (int r = 1; r < grdRecipients->Rows(); ++r) {
                const QString number = submissionView_.RecipientCell(r, 1);
                if (JournalHoldsNumber(number)) continue;
                ui::MsgBox(FillTextMarks(t(kTextNumberTooLong), {QString::number(r), number}),
                           ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Exclamation, ui::MsgBoxDefault::Button1,
                           state_.ApplicationTitle, this);
                return;
            }
        }
        // 2. Repeated numbers.
        int32_t duplicates = 0;
        if (DuplicatesFoundWithinCurrentRecipients(duplicates)) {
            if (!ask(t(491) + QLatin1Char(' ') + QString::number(duplicates) + QLatin1Char(' ') + t(492) + vb::kCrLf +
                         t(493),
                     ui::MsgBoxIcon::Exclamation, ui::MsgBoxDefault::Button2))
                return;
        }
        // 3. A deferred send time in the past.
        const DeferredDeliverySettingsRecord& schedule = state_.DeferredDeliverySettings;
        if (schedule.UseDeferredDeliveryTime) {
            const double first =
                ScheduleDate(schedule.SingleSMS ? schedule.SingleSMSDeliveryTime : schedule.PeriodicSMSStartingDate);
            const double now = ConvertUTCToLocalTime(SendNowUtc(), true, QTimeZone::systemTimeZone());
            if (IsLaterToTheSecond(now, first)) {
                if (!ask(t(494) + vb::kCrLf + t(495), ui::MsgBoxIcon::Exclamation, ui::MsgBoxDefault::Button2)) return;
            }
        }
        // The hosts file the gateway is reached by: a pipe, a device, a folder or a file too large
        // is refused before the first exchange (the component would take the built-in hosts).
        RaiseIfHostsFileRefused(language, GetHostsFilePath(state_));
        // 4.-5. The sender number, then the notification number, with the gateway.
        if (!CheckOriginatorBeforeSending(state_, *this, submissionView_)) return;
        if (!ConfirmNotificationRecipientsBeforeSending(state_, *this, submissionView_)) return;
        // 6. Notifications per message may reach the user.
        if (chkUseOTADeliveryNotifications->isChecked() && chkDeliveryNotificationShowWarning->isChecked()) {
            if (!ask(t(924), ui::MsgBoxIcon::Information, ui::MsgBoxDefault::Button2)) return;
        }
        // 7. Confirmation.
        if (!ask(t(210) + GetSelectedSMSTypeName(*this, language) + t(211), ui::MsgBoxIcon::Information,
                 ui::MsgBoxDefault::Button1))
            return;
        // One Send at a time on the database, also across program instances; the lock holds
        // until the job's messages are handed over (or the program ends).
        const QString databaseFile =
            state_.CurrentDatabase.IsOpen() ? state_.CurrentDatabase.Path() : state_.DatabasePath;
        std::optional<SendLock> lock(SendLock::TryAcquire(state_.CurrentDatabase));
        if (lock->Outcome() != SendLock::Result::Held) {
            const QString text =
                lock->Outcome() == SendLock::Result::Busy
                    ? FillTextMarks(t(kTextSendLockBusy), {databaseFile})
                    : FillTextMarks(t(kTextSendLockFailed), {databaseFile}) + vb::kCrLf + lock->Problem();
            ui::MsgBox(text, ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Exclamation, ui::MsgBoxDefault::Button1,
                       state_.ApplicationTitle, this);
            return;
        }
        // The job as confirmed: the window is read here once, and the job row, every batch and
        // every journal row are built from this snapshot alone.
        const JobSnapshot job = TakeJobSnapshot(state_, *this, submissionView_, GetStepsize(*settings_));
        // The component would read the job's file by hand: never the open database (its close
        // would drop the database's locks). Refused before the job row is written.
        RaiseIfOpenDatabaseFile(job.BinaryFile(), state_.Language);
        // Nor a pipe, a device or a folder, which the component could not read.
        RaiseIfSendFileRefused(job);
        // 8.-9. The job row; the batch size is the snapshot's.
        const int32_t jobId = job.saveInJournal ? SaveJobIntoJobLog(state_, job, job.language) : 0;
        // 10.-11. The messages; once they are handed over the database is free for another Send.
        const bool sent = SendMessagesInBatches(job, jobId, *lock);
        lock.reset();
        if (!sent) return;
        // 12.-14. Success, the per-message notifications switched off when so chosen, the balance.
        tell(t(180));
        if (job.automaticDeactivation == 1) chkUseOTADeliveryNotifications->setChecked(false);
        ShowCurrentBalance(state_, *this, false);
    } catch (const std::exception& e) {
        ShowErrorOccurred(state_, e, this);
    }
}

bool frmSMSVantor::SendMessagesInBatches(const JobSnapshot& job, int32_t jobId, SendLock& lock) {
    const int16_t language = job.language;
    const DeferredDeliverySettingsRecord& schedule = job.schedule;
    const bool deferred = job.Deferred();
    const bool periodic = job.Periodic();
    const int stepsize = job.stepsize;

    const int32_t recipients = job.RowCount();
    // A periodic series of fewer than one message sends one.
    const int32_t perRecipient = periodic ? std::max(WholeNumberOfText(schedule.NumberOfMessages), 1) : 1;
    const int64_t total64 = static_cast<int64_t>(recipients) * perRecipient;
    if (total64 > std::numeric_limits<int32_t>::max()) vb::Raise(vb::err::Overflow);
    const int32_t total = static_cast<int32_t>(total64);
    const bool showProgress = recipients > stepsize || total > stepsize;

    // The caption a job's progress or end left, while nothing else has changed it since.
    const bool earlierJobInCaption = !jobCaption_.isEmpty() && windowTitle() == jobCaption_;
    const auto jobCaption = [this](const QString& caption) {
        SetCaption(caption);
        jobCaption_ = caption;
    };
    bool progressShown = false;
    const auto progress = [&](int32_t done) {
        jobCaption(GetLanguageText(language, 183) + QLatin1Char(' ') + QString::number(done) + QLatin1Char(' ') +
                   GetLanguageText(language, 184) + QLatin1Char(' ') + QString::number(total) + QLatin1Char(' ') +
                   GetLanguageText(language, 185));
        progressShown = true;
        QCoreApplication::processEvents();
    };
    // A job that ends early (a batch refused, or a failure on the way) does not leave the caption
    // saying it is still being processed, nor saying how far an earlier job came: it says how far
    // this one came.
    int32_t transmitted = 0;
    bool ended = false;
    const auto stoppedCaption = qScopeGuard([&] {
        if (!ended && (progressShown || earlierJobInCaption)) {
            jobCaption(FillTextMarks(GetLanguageText(language, kTextJobStopped),
                                     {QString::number(transmitted), QString::number(total)}));
        }
    });

    const bool textSMS = job.option == 0;
    const PlaceholderReplacer personalised(state_, job.smsText);
    const bool placeholders = textSMS && personalised.TextHasPlaceholders();

    // The references carry the UTC clock as it is (no local time turned back into UTC, which in
    // the hour the clocks go back would give each moment of the second pass an hour early, and
    // the same references as the first pass). A job never uses a second that an earlier job of
    // the database used: it starts at the next second after the last one the database records
    // when the clock has not passed it yet (rather than waiting for the clock), so two jobs
    // started within one second get different references. Each batch records the newest second
    // of its references with its rows, before it leaves. The seconds never run backwards within
    // a job, also when the clock is set back meanwhile.
    const int64_t firstSecond = std::max(UtcSecondOf(SendNowUtc()), lock.LastUsedSecond() + 1);
    int64_t referenceSecond = -1;
    QString referenceTime;
    const auto reference = [&](int32_t number) {
        const int64_t second = std::max({UtcSecondOf(SendNowUtc()), firstSecond, referenceSecond});
        if (second != referenceSecond) {
            referenceSecond = second;
            referenceTime = FormatUtcGatewayTimestamp(UtcDateOfSecond(second));
        }
        return referenceTime + QLatin1Char('_') + QString::number(number);
    };

    std::vector<Recipient> batch;
    batch.reserve(static_cast<size_t>(std::min(stepsize, std::max(total, 1))));
    int32_t i = 0;
    for (int32_t r = 1; r <= recipients; ++r) {
        const JobRow& row = job.Row(r);
        // Every recipient's series starts again at the first send time.
        QString sendTime;
        double sendTimeValue = 0;
        if (periodic) {
            sendTime = schedule.PeriodicSMSStartingDate;
            sendTimeValue = ScheduleDate(sendTime);
        } else if (deferred) {
            sendTime = schedule.SingleSMSDeliveryTime;
        }
        for (int32_t k = 1; k <= perRecipient; ++k) {
            ++i;
            if (periodic && k > 1) {
                sendTimeValue = NextPeriodicSendTime(schedule, sendTimeValue);
                sendTime = FormatDateText(sendTimeValue);
            }
            Recipient message;
            message.sRecipient = row.number;
            message.sRecipientName = row.name.left(kMaxNameLength);
            message.sPhonebookName = row.phonebookName;
            message.sTransactionReferenceNumber = reference(i);
            if (deferred) message.sDeferredDeliveryTime = sendTime;
            if (textSMS) message.sMessageData = personalised.For(row);
            batch.push_back(std::move(message));

            if (i % stepsize == 0 || i == total) {
                const bool accepted =
                    SubmitSMSBatch(state_, *this, job, batch, placeholders, periodic, jobId, referenceSecond);
                batch.clear();
                if (!accepted) return false;
                transmitted = i;
                if (showProgress) progress(i);
            }
        }
    }
    if (showProgress) progress(total);
    ended = true;
    return true;
}

void frmSMSVantor::cmdPreviewSMSJob_Click() {
    // The preview reads the text and the blinking box as a Send would take them now; its lines
    // are made from the recipients' rows when the list shows them (the modal window keeps the
    // grid as it is meanwhile).
    const QString text = TextSMSWithSuffix(submissionView_);
    const bool blinking = submissionView_.BlinkingSMSValue() == 1;
    const int16_t language = state_.Language;
    const int32_t recipients = std::max(grdRecipients->Rows() - 1, 0);
    SMSJobPreviewLines lines(
        state_, [this](int row, int col) { return submissionView_.RecipientCell(row, col); }, recipients, text,
        blinking, language);
    frmSMSJobPreview preview(state_);
    preview.lstPreview->SetModel(&lines);
    if (recipients < 1) {
        ui::MsgBox(GetLanguageText(language, 653), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Information,
                   ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this);
    }
    ui::ShowModal(&preview, this);
}

}  // namespace client

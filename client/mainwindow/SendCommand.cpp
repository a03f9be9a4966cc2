// The Send and Preview commands of the main window.
#include <QCheckBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <limits>
#include <vector>

#include "foundation/DateTimeConversion.h"
#include "foundation/LanguageTexts.h"
#include "journals/frmSMSJobPreview.h"
#include "mainwindow/frmSMSVantor.h"
#include "sending/AuthorizationChecks.h"
#include "sending/BalanceQuery.h"
#include "sending/DeferredDelivery.h"
#include "sending/JobValues.h"
#include "sending/SendJournal.h"
#include "ui/FlexGrid.h"
#include "ui/Hourglass.h"
#include "ui/PromptService.h"
#include "vb/VbError.h"

namespace client {
namespace {

constexpr int kPropertyTextSMSSuffix = 61;
constexpr int kMaxNameLength = 150;

const QString kCrLf = QStringLiteral("\r\n");

// A date text of the schedule as a date; a text that is no date stops the command.
double ScheduleDate(const QString& text) {
    const std::optional<double> value = ParseDateText(text);
    if (!value) vb::Raise(vb::err::TypeMismatch);
    return *value;
}

}  // namespace

void frmSMSVantor::ConnectSendCommands() {
    connect(cmdSend, &QPushButton::clicked, this, [this] { cmdSend_Click(); });
    connect(cmdPreviewSMSJob, &QPushButton::clicked, this, [this] { cmdPreviewSMSJob_Click(); });
    connect(cmdSaveCurrentJobRemarksAsDefault, &QPushButton::clicked, this,
            [this] { cmdSaveCurrentJobRemarksAsDefault_Click(); });
    connect(cmdSelectRecipientDeliveryNotification, &QPushButton::clicked, this,
            [this] { cmdSelectRecipientDeliveryNotification_Click(); });
    connect(cmdUnlockNotificationRecipient, &QPushButton::clicked, this,
            [this] { cmdUnlockNotificationRecipient_Click(); });
    connect(mnuOriginators, &QAction::triggered, this, [this] { mnuOriginators_Click(); });
    // Edition hooks without effect in this edition.
    for (QPushButton* button : {cmdSaveCurrentSettingsAsDefault1, cmdSaveCurrentSettingsAsDefault2})
        connect(button, &QPushButton::clicked, this, [] { ApplyReleaseVersionDefaultSettings(); });
}

double frmSMSVantor::SendNow() const {
    return sendClock_ ? sendClock_() : CurrentLocalDateTime();
}

void frmSMSVantor::cmdSend_Click() {
    if (sendRunning_) return;
    sendRunning_ = true;
    // When the window was asked to close meanwhile, it closes once the command has ended.
    struct RunningScope {
        frmSMSVantor& window;
        ~RunningScope() {
            window.sendRunning_ = false;
            if (window.closeAfterSend_) {
                window.closeAfterSend_ = false;
                QTimer::singleShot(0, &window, [w = &window] { w->close(); });
            }
        }
    } running{*this};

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
        // 2. Repeated numbers.
        int32_t duplicates = 0;
        if (DuplicatesFoundWithinCurrentRecipients(duplicates)) {
            if (!ask(t(491) + QLatin1Char(' ') + QString::number(duplicates) + QLatin1Char(' ') + t(492) + kCrLf +
                         t(493),
                     ui::MsgBoxIcon::Exclamation, ui::MsgBoxDefault::Button2))
                return;
        }
        // 3. A deferred send time in the past.
        const DeferredDeliverySettingsRecord& schedule = state_.DeferredDeliverySettings;
        if (schedule.UseDeferredDeliveryTime) {
            const double first =
                ScheduleDate(schedule.SingleSMS ? schedule.SingleSMSDeliveryTime : schedule.PeriodicSMSStartingDate);
            if (IsLaterToTheSecond(SendNow(), first)) {
                if (!ask(t(494) + kCrLf + t(495), ui::MsgBoxIcon::Exclamation, ui::MsgBoxDefault::Button2)) return;
            }
        }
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
        // 8.-9. The job row and the batch size.
        const int32_t jobId = state_.SaveMessagesInSendJournal ? SaveJobIntoJobLog(state_, *this, language) : 0;
        const int stepsize = GetStepsize(*settings_);
        // 10.-11. The messages.
        if (!SendMessagesInBatches(jobId, stepsize)) return;
        // 12.-14. Success, the per-message notifications switched off when so chosen, the balance.
        tell(t(180));
        if (chkDeliveryNotificationAutomaticDeactivation->isChecked())
            chkUseOTADeliveryNotifications->setChecked(false);
        ShowCurrentBalance(state_, *this, false);
    } catch (const vb::VbError& e) {
        ShowAuthorizationFailure(state_, e.Description(), this);
    } catch (const std::exception& e) {
        ShowAuthorizationFailure(state_, QString::fromLocal8Bit(e.what()), this);
    }
}

bool frmSMSVantor::SendMessagesInBatches(int32_t jobId, int stepsize) {
    const int16_t language = state_.Language;
    const DeferredDeliverySettingsRecord& schedule = state_.DeferredDeliverySettings;
    const bool deferred = schedule.UseDeferredDeliveryTime;
    const bool periodic = deferred && !schedule.SingleSMS;

    const int32_t recipients = grdRecipients->Rows() - 1;
    // A periodic series of fewer than one message sends one.
    const int32_t perRecipient = periodic ? std::max(WholeNumberOfText(schedule.NumberOfMessages), 1) : 1;
    const int64_t total64 = static_cast<int64_t>(recipients) * perRecipient;
    if (total64 > std::numeric_limits<int32_t>::max()) vb::Raise(vb::err::Overflow);
    const int32_t total = static_cast<int32_t>(total64);
    const bool showProgress = recipients > stepsize || total > stepsize;

    const auto progress = [&](int32_t done) {
        SetCaption(GetLanguageText(language, 183) + QLatin1Char(' ') + QString::number(done) + QLatin1Char(' ') +
                   GetLanguageText(language, 184) + QLatin1Char(' ') + QString::number(total) + QLatin1Char(' ') +
                   GetLanguageText(language, 185));
        QCoreApplication::processEvents();
    };

    const bool textSMS = optSMSType[0]->isChecked();
    QString text;
    if (textSMS) {
        EditionContext edition = Edition();
        text = submissionView_.SMSText() + GetReleaseVersionText(edition, kPropertyTextSMSSuffix);
    }
    bool placeholders = false;

    std::vector<Recipient> batch;
    batch.reserve(static_cast<size_t>(std::min(stepsize, std::max(total, 1))));
    int32_t i = 0;
    for (int32_t r = 1; r <= recipients; ++r) {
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
            message.sRecipient = submissionView_.RecipientCell(r, 1);
            message.sRecipientName = submissionView_.RecipientCell(r, 0).left(kMaxNameLength);
            message.sTransactionReferenceNumber =
                FormatGatewayTimestamp(SendNow()) + QLatin1Char('_') + QString::number(i);
            if (deferred) message.sDeferredDeliveryTime = sendTime;
            if (textSMS) message.sMessageData = ReplacePlaceholders(state_, submissionView_, text, r, placeholders);
            batch.push_back(std::move(message));

            if (i % stepsize == 0 || i == total) {
                const bool accepted =
                    SubmitSMSBatch(state_, *this, submissionView_, batch, placeholders, periodic, jobId);
                batch.clear();
                if (!accepted) return false;
                if (showProgress) progress(i);
            }
        }
    }
    if (showProgress) progress(total);
    return true;
}

void frmSMSVantor::cmdPreviewSMSJob_Click() {
    const int16_t language = state_.Language;
    EditionContext edition = Edition();
    const QString text = submissionView_.SMSText() + GetReleaseVersionText(edition, kPropertyTextSMSSuffix);
    const bool blinking = chkBlinkingSMS->isChecked();
    frmSMSJobPreview preview(state_);
    const int32_t recipients = grdRecipients->Rows() - 1;
    {
        ui::HourglassGuard busy;
        for (int32_t r = 1; r <= recipients; ++r) {
            bool placeholders = false;
            const QString personal = ReplacePlaceholders(state_, submissionView_, text, r, placeholders);
            int32_t characters = 0;
            int32_t parts = 0;
            TextSMSLengthInfo(personal, blinking, characters, parts);
            preview.lstPreview->addItem(GetLanguageText(language, 218) + QStringLiteral(": ") + QString::number(parts) +
                                        QStringLiteral(" / ") + GetLanguageText(language, 219) + QStringLiteral(": ") +
                                        QString::number(characters) + QStringLiteral(" / ") + personal);
        }
    }
    if (recipients < 1) {
        ui::MsgBox(GetLanguageText(language, 653), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Information,
                   ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this);
    }
    ui::ShowModal(&preview, this);
}

}  // namespace client

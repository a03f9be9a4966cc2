// The delivery notification inquiry of the send journal: the references of the selected rows go
// to the gateway in batches of 100, each on a fresh Booster, and every reply is stored.
#include <QCoreApplication>
#include <QScopeGuard>
#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "db/Recordset.h"
#include "foundation/ClientState.h"
#include "foundation/FailureReport.h"
#include "foundation/GridHelpers.h"
#include "foundation/LanguageTexts.h"
#include "journals/NotificationStorage.h"
#include "journals/SendLogGatewayRun.h"
#include "journals/frmSendLog.h"
#include "sending/BalanceQuery.h"
#include "sending/MainWindowView.h"
#include "telvio112/Booster.h"
#include "ui/FlexGrid.h"
#include "ui/Hourglass.h"
#include "ui/PromptService.h"
#include "vb/Conversion.h"
#include "vb/Val.h"

namespace client {

namespace {
constexpr int kInquiryBatchSize = 100;
constexpr int16_t kInquiryFormatNotifications = 6;
}  // namespace

void frmSendLog::InquireDeliveryNotification(bool confirm) {
    // One run at a time, of this window or any other.
    if (GatewayRunActive() || state_.Runs.Active()) return;
    state_.SendLogLastCommand = sendlogcmd::Inquire;
    int upper = 0;
    int lower = 0;
    if (!SelectedRows(upper, lower)) return;  // no data row, or empty lines alone
    if (confirm &&
        ui::MsgBox(GetLanguageText(state_.Language, 46), ui::MsgBoxButtons::OKCancel, ui::MsgBoxIcon::Question,
                   ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this) != ui::MsgBoxResult::OK)
        return;
    SendLogGatewayRun run(*this, state_.Runs);
    if (!run.Holds()) return;
    bool completed = false;
    bool progressShown = false;
    // A run that stops early gives the window its own caption back: the progress of the last
    // batch would read as a run still going.
    const auto caption = qScopeGuard([&] {
        if (progressShown && !completed) UpdateRecordCountCaption();
    });
    {
        ui::HourglassGuard busy;
        try {
            // What the run asks for is taken before the first exchange, so that nothing done to
            // the grid, its filter or the main window meanwhile changes it: one reference per
            // selected row (none for a row whose journal row is gone since the grid showed it,
            // which still counts toward its batch; an empty line is no row of the selection), the
            // account, and the job whose rows the replies may update.
            // The selection is kept by its rows' keys: it goes back onto the same rows afterwards,
            // wherever the refreshed grid shows them.
            const GridKeySelection saved = SaveGridKeySelection(*grdSendLog);
            const std::vector<int32_t>& ids = saved.keys;
            std::vector<std::optional<QString>> references;
            references.reserve(ids.size());
            {
                db::Recordset journal(state_.CurrentDatabase,
                                      QStringLiteral("SELECT lID, sTransactionReferenceNumber from SendJournal"));
                for (const int32_t id : ids) {
                    journal.FindFirst({{QStringLiteral("lID"), db::Op::Eq, static_cast<qlonglong>(id)}});
                    if (journal.NoMatch()) {
                        references.emplace_back();
                    } else {
                        references.emplace_back(
                            journal.Value(QStringLiteral("sTransactionReferenceNumber")).toString());
                    }
                }
            }
            const NotificationAccount account = TakeNotificationAccount(state_, mainWindow_);
            const std::optional<int32_t> job = NotificationJobFilter(state_);

            const int n = static_cast<int>(references.size());
            std::shared_ptr<telvio112::Booster> booster = NewNotificationBooster(account, kInquiryFormatNotifications);
            for (int i = 1; i <= n; ++i) {
                if (const std::optional<QString>& reference = references[static_cast<size_t>(i - 1)])
                    booster->AddTransRefNumberForNotificationInquiry(*reference);
                if (i % kInquiryBatchSize != 0 && i != n) continue;

                booster->SetTimeZone(QStringLiteral("UTC"));
                const QString reply = booster->InquireDeliveryNotifications();
                if (booster->ErrorCode() != 1) {
                    ui::MsgBox(booster->ErrorDescription(), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::None,
                               ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this);
                    return;
                }
                booster.reset();
                // A reply the database does not take ends the run: every later one would meet the
                // same refusal (a database moved away or deleted takes no more writes), and the
                // gateway is asked nothing more. The notice of a lost file comes after the run.
                bool databaseFailed = false;
                if (!reply.isEmpty()) StoreNotificationReply(state_, reply, this, job, &databaseFailed);
                if (databaseFailed || state_.DatabaseLostNoticeWaiting) return;
                if (i < n) booster = NewNotificationBooster(account, kInquiryFormatNotifications);
                if (n > kInquiryBatchSize) {
                    setWindowTitle(BatchProgressCaption(state_.Language, i, n));
                    progressShown = true;
                    QCoreApplication::processEvents();
                }
            }
            RefreshSendLog();
            RestoreGridKeySelection(*grdSendLog, saved);
            completed = true;
        } catch (const std::exception& e) {
            // Batches stored before stay stored; no refresh, no balance.
            ui::ClearHourglass();
            ShowErrorOccurred(state_, e, this);
        }
    }
    if (completed) ShowCurrentBalance(state_, mainWindow_, false);
}

void frmSendLog::StoreNotificationResultInDatabase(const QString& reply) {
    StoreNotificationReply(state_, reply, this);
}

}  // namespace client

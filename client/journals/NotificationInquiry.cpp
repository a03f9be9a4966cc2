// The delivery notification inquiry of the send journal: the references of the selected rows go
// to the gateway in batches of 100, each on a fresh Booster, and every reply is stored.
#include <QCoreApplication>
#include <exception>
#include <memory>

#include "db/Recordset.h"
#include "foundation/ClientState.h"
#include "foundation/GridHelpers.h"
#include "foundation/LanguageTexts.h"
#include "journals/NotificationStorage.h"
#include "journals/SendLogGatewayRun.h"
#include "journals/frmSendLog.h"
#include "sending/BalanceQuery.h"
#include "sending/MainWindowView.h"
#include "telvio112/Booster.h"
#include "telvio112/BoosterFactory.h"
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
    state_.SendLogLastCommand = sendlogcmd::Inquire;
    if (grdSendLog->RowSel() == 0 || grdSendLog->Row() == 0) return;
    // One run at a time, of this window or any other.
    if (GatewayRunActive() || state_.Runs.Active()) return;
    if (confirm &&
        ui::MsgBox(GetLanguageText(state_.Language, 46), ui::MsgBoxButtons::OKCancel, ui::MsgBoxIcon::Question,
                   ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this) != ui::MsgBoxResult::OK)
        return;
    SendLogGatewayRun run(*this, state_.Runs);
    bool completed = false;
    {
        ui::HourglassGuard busy;
        try {
            const GridSelection saved = SaveGridSelection(*grdSendLog);
            int upper = 0;
            int lower = 0;
            SelectedRows(upper, lower);
            const int n = lower - upper + 1;
            db::Recordset journal(state_.CurrentDatabase,
                                  QStringLiteral("SELECT lID, sTransactionReferenceNumber from SendJournal"));
            std::shared_ptr<telvio112::Booster> booster =
                NewNotificationBooster(state_, mainWindow_, kInquiryFormatNotifications);
            int i = 0;
            for (int r = upper; r <= lower; ++r) {
                ++i;
                const int32_t id = vb::CLng(vb::Val(grdSendLog->TextMatrix(r, 0)));
                journal.FindFirst({{QStringLiteral("lID"), db::Op::Eq, static_cast<qlonglong>(id)}});
                if (!journal.NoMatch())
                    booster->AddTransRefNumberForNotificationInquiry(
                        journal.Value(QStringLiteral("sTransactionReferenceNumber")).toString());
                if (i % kInquiryBatchSize != 0 && i != n) continue;

                booster->SetTimeZone(QStringLiteral("UTC"));
                const QString reply = booster->InquireDeliveryNotifications();
                if (booster->ErrorCode() != 1) {
                    ui::MsgBox(booster->ErrorDescription(), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::None,
                               ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this);
                    return;
                }
                booster.reset();
                if (!reply.isEmpty()) StoreNotificationResultInDatabase(reply);
                if (i < n) booster = NewNotificationBooster(state_, mainWindow_, kInquiryFormatNotifications);
                if (n > kInquiryBatchSize) {
                    setWindowTitle(BatchProgressCaption(state_.Language, i, n));
                    QCoreApplication::processEvents();
                }
            }
            journal.Close();
            RefreshSendLog();
            RestoreGridSelection(*grdSendLog, saved);
            completed = true;
        } catch (const std::exception&) {
            // Ends quietly; batches stored before stay stored.
        }
    }
    if (completed) ShowCurrentBalance(state_, mainWindow_, false);
}

void frmSendLog::StoreNotificationResultInDatabase(const QString& reply) {
    StoreNotificationReply(state_, reply, this);
}

}  // namespace client

/*
 * Supplies what a batched gateway run needs: a snapshot of the account, a new Booster per batch
 * filled from that snapshot, a progress caption, and a scope object that ties the run guard to the
 * busy mark of the send journal window.
 */
#include "journals/SendLogGatewayRun.h"

#include "foundation/LanguageTexts.h"
#include "journals/frmSendLog.h"
#include "sending/BalanceQuery.h"
#include "sending/JobWindowView.h"
#include "telvio112/Booster.h"
#include "telvio112/BoosterFactory.h"

namespace client {

NotificationAccount TakeNotificationAccount(const ClientState& state, const JobWindowView& mainWindow) {
    return {GetHostsFilePath(state), mainWindow.UserkeyText(), mainWindow.PasswordText()};
}

std::shared_ptr<telvio112::Booster> NewNotificationBooster(const NotificationAccount& account, int16_t format) {
    std::shared_ptr<telvio112::Booster> booster = telvio112::CreateBooster();
    booster->SetHosts(account.hosts);
    booster->SetUserKey(account.userKey);
    booster->SetPassword(account.password);
    booster->NotificationInquirySettings()->SetFormat(format);
    return booster;
}

QString BatchProgressCaption(int16_t language, int done, int total) {
    return GetLanguageText(language, 183) + QLatin1Char(' ') + QString::number(done) + QLatin1Char(' ') +
           GetLanguageText(language, 184) + QLatin1Char(' ') + QString::number(total) + QLatin1Char(' ') +
           GetLanguageText(language, 185);
}

SendLogGatewayRun::SendLogGatewayRun(frmSendLog& window, RunGuard& runs) : window_(window), run_(runs.TryBegin()) {
    if (run_) window_.SetGatewayRunActive(true);
}

SendLogGatewayRun::~SendLogGatewayRun() {
    // An object that did not get the guard must leave the window's mark alone, as it belongs to
    // the run that holds it.
    if (!run_) return;
    // The guard is given up first, so it is already free when the window reacts to the end of the
    // run.
    run_.reset();
    window_.SetGatewayRunActive(false);
}

}  // namespace client

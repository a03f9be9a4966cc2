#pragma once
// What the send journal's two gateway runs share: the inquiry of delivery notifications and the
// deactivation of pending messages each take the gateway account once when they begin, make one
// Booster per batch from it, show the same progress caption, and mark the send journal window
// busy while they run.
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "foundation/RunGuard.h"

namespace telvio112 {
class Booster;
}

namespace client {

struct ClientState;
class JobWindowView;
class frmSendLog;

// The gateway account of one run: the hosts file of the settings and the main window's user key
// and password as they stand when the run begins. Every batch of the run uses it.
struct NotificationAccount {
    QString hosts;
    QString userKey;
    QString password;
};
NotificationAccount TakeNotificationAccount(const ClientState& state, const JobWindowView& mainWindow);

// A fresh gateway object for one batch: the account and the inquiry format; nothing else is set.
std::shared_ptr<telvio112::Booster> NewNotificationBooster(const NotificationAccount& account, int16_t format);

// Text 183 "Processing Job... Task", done, text 184 "of", total, text 185 "completed.".
QString BatchProgressCaption(int16_t language, int done, int total);

// Marks the window's gateway run while it lives and holds the program's run guard; its end lets
// a close that was asked for meanwhile go ahead. Holds() is false when another run was active
// already: the caller then does nothing.
class SendLogGatewayRun {
public:
    SendLogGatewayRun(frmSendLog& window, RunGuard& runs);
    ~SendLogGatewayRun();
    SendLogGatewayRun(const SendLogGatewayRun&) = delete;
    SendLogGatewayRun& operator=(const SendLogGatewayRun&) = delete;

    bool Holds() const { return run_.has_value(); }

private:
    frmSendLog& window_;
    std::optional<RunGuard::Hold> run_;
};

}  // namespace client

#pragma once
// What the send journal's two gateway runs share: the inquiry of delivery notifications and the
// deactivation of pending messages each make one Booster per batch, show the same progress
// caption, and mark the send journal window busy while they run.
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

// A fresh gateway object for one batch: the hosts file of the settings, the account of the
// main window's boxes and the inquiry format; nothing else is set.
std::shared_ptr<telvio112::Booster> NewNotificationBooster(const ClientState& state, const JobWindowView& mainWindow,
                                                           int16_t format);

// Text 183 "Processing Job... Task", done, text 184 "of", total, text 185 "completed.".
QString BatchProgressCaption(int16_t language, int done, int total);

// Marks the window's gateway run while it lives, and holds the program's run guard (its caller
// has seen it free); its end lets a close that was asked for meanwhile go ahead.
class SendLogGatewayRun {
public:
    SendLogGatewayRun(frmSendLog& window, RunGuard& runs);
    ~SendLogGatewayRun();
    SendLogGatewayRun(const SendLogGatewayRun&) = delete;
    SendLogGatewayRun& operator=(const SendLogGatewayRun&) = delete;

private:
    frmSendLog& window_;
    std::optional<RunGuard::Hold> run_;
};

}  // namespace client

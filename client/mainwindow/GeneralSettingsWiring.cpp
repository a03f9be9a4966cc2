#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"

namespace client {

void InstallGeneralSettingsDialog(frmSMSVantor& window) { Q_UNUSED(window); }

}  // namespace client

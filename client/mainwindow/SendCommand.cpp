// The Send and Preview commands.
#include "mainwindow/frmSMSVantor.h"

namespace client {

void frmSMSVantor::ConnectSendCommands() {}

}  // namespace client

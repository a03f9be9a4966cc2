// The recipients list, the phone book and the templates.
#include "mainwindow/frmSMSVantor.h"

namespace client {

void frmSMSVantor::ConnectRecipientCommands() {}

}  // namespace client

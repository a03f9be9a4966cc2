// The Job log and Send journal menus.
#include "mainwindow/frmSMSVantor.h"

namespace client {

void frmSMSVantor::ConnectJournalCommands() {}

}  // namespace client

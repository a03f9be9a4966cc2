// The import menus.
#include "mainwindow/frmSMSVantor.h"

namespace client {

void frmSMSVantor::ConnectImportCommands() {}

}  // namespace client

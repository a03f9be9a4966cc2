// The composition tabs: counters, file choosers, previews and their commands.
#include "mainwindow/frmSMSVantor.h"

namespace client {

void frmSMSVantor::ConnectCompositionCommands() {}

}  // namespace client

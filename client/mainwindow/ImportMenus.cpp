// The import menus of the File menu: the text file import and the import of an earlier
// version's database, each in a window of its own shown modally over the main window.
#include <QAction>

#include "import/frmImport.h"
#include "import/frmImportLegacy.h"
#include "mainwindow/frmSMSVantor.h"
#include "ui/FormRegistry.h"

namespace client {
namespace {

// The import window of an earlier version's database, modally over the main window.
void ShowEarlierDatabaseImportWindow(frmSMSVantor& mainWindow) {
    if (mainWindow.RunActive()) return;
    frmImportLegacy dialog(mainWindow);
    ui::ShowModal(&dialog, &mainWindow);
}

}  // namespace

void frmSMSVantor::ConnectImportCommands() {
    connect(mnuImportTextfiles, &QAction::triggered, this, Handler([this] {
                if (!RunActive()) ShowTextImportWindow(*this);
            }));
    connect(mnuImportLegacy, &QAction::triggered, this, Handler([this] { ShowEarlierDatabaseImportWindow(*this); }));
}

}  // namespace client

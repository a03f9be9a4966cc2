#include <QLineEdit>

#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "mainwindow/frmSettings.h"
#include "ui/FormRegistry.h"

namespace client {

void InstallGeneralSettingsDialog(frmSMSVantor& window) {
    window.SetGeneralSettingsOpener([](frmSMSVantor& owner) {
        // One dialog per opening, modal with the main window as owner. The originator check
        // dialog is not part of the program yet, so its button opens nothing.
        AccountBoxes boxes{[&owner] { return owner.txtUserkey->text(); },
                           [&owner] { return owner.txtPassword->text(); },
                           [&owner] { return owner.txtOriginator->text(); }};
        frmSettings dialog(owner.State(), owner.Settings(), &owner, boxes, {}, &owner);
        ui::ShowModal(&dialog, &owner);
    });
}

}  // namespace client

#include <QLineEdit>

#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "mainwindow/frmSettings.h"
#include "ui/FormRegistry.h"

namespace client {

void InstallGeneralSettingsDialog(frmSMSVantor& window) {
    window.SetGeneralSettingsOpener([](frmSMSVantor& owner) {
        // One dialog per opening, modal with the main window as owner. Its originator button
        // opens the originator check in sender mode over the settings dialog; that dialog works
        // with the main window's account boxes.
        AccountBoxes boxes{[&owner] { return owner.txtUserkey->text(); },
                           [&owner] { return owner.txtPassword->text(); },
                           [&owner] { return owner.txtOriginator->text(); }};
        OriginatorCheckOpener originatorCheck = [&owner](const QString& originator, QWidget* dialogOwner) {
            owner.OpenOriginatorCheck(true, originator, dialogOwner);
        };
        frmSettings dialog(owner.State(), owner.Settings(), &owner, boxes, originatorCheck, &owner);
        ui::ShowModal(&dialog, &owner);
    });
}

}  // namespace client

// The delivery-notification-per-SMS controls of the Jobinfo tab: enabled together, captioned
// around the notification number.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "foundation/LanguageTexts.h"
#include "mainwindow/frmSMSVantor.h"
#include "vb/Strings.h"

namespace client {

void frmSMSVantor::EnableOTANotificationControls() { SetOTANotificationControlsEnabled(true); }
void frmSMSVantor::DisableOTANotificationControls() { SetOTANotificationControlsEnabled(false); }

// The check box that switches the service is not in the list, so it stays usable to turn the
// others on again.
void frmSMSVantor::SetOTANotificationControlsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             lblOTANotificationPhonenumber, txtRecipientDeliveryNotification, cmdSelectRecipientDeliveryNotification,
             cmdUnlockNotificationRecipient, chkDeliveryNotificationBuffered, chkDeliveryNotificationDelivered,
             chkDeliveryNotificationNotDelivered, chkDeliveryNotificationShowWarning,
             chkDeliveryNotificationAutomaticDeactivation})
        w->setEnabled(enabled);
    // Has to follow the loop: turning the controls on also turns on the unlock button, and this
    // call turns it off again while no number is entered.
    UpdateOTANotificationCaptions(state_.Language);
}

void frmSMSVantor::UpdateOTANotificationCaptions(int16_t nLanguage) {
    const auto t = [nLanguage](int n) { return GetLanguageText(nLanguage, n); };
    const QString typed = txtRecipientDeliveryNotification->text();
    // Trimmed for this test only: a number of blanks counts as none, while the captions show an
    // entered one exactly as typed.
    const bool entered = !vb::Trim(typed).isEmpty();
    cmdUnlockNotificationRecipient->setEnabled(entered);
    // The shared start of the three event captions: text 315, a space, the number or "-" when none
    // is entered, then text 316; each caption adds its own ending.
    const QString prefix = t(315) + QLatin1Char(' ') + (entered ? typed : QStringLiteral("-")) + t(316);
    chkUseOTADeliveryNotifications->setText(t(313));
    chkDeliveryNotificationBuffered->setText(prefix + t(317));
    chkDeliveryNotificationDelivered->setText(prefix + t(318));
    chkDeliveryNotificationNotDelivered->setText(prefix + t(319));
    fraDeliveryNotificationsPerSMS->setTitle(t(311));
}

}  // namespace client

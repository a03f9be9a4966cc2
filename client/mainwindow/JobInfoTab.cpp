// The job info tab's commands: the remarks and notification options stored as the defaults of
// the next start, the notification number picked from the phone book or unlocked with the
// gateway; and the Account menu's originator check.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <exception>

#include "foundation/FailureReport.h"
#include "foundation/SettingsStore.h"
#include "mainwindow/frmPhonebookSearch.h"
#include "mainwindow/frmSMSVantor.h"
#include "sending/frmOriginatorCheck.h"
#include "ui/LazyComboBox.h"

namespace client {
namespace {

constexpr int kMaxRemarkDefaultLength = 50;

}  // namespace

void frmSMSVantor::cmdSaveCurrentJobRemarksAsDefault_Click() {
    // The keys in this order; a failing write is shown (text 207 and the description) and ends
    // the saving (earlier keys stay).
    try {
        for (int n = 1; n <= 6; ++n)
            settings_->PutText(SettingKey(keys::JobRemarksDefault, n),
                               cboJobRemarks[n]->currentText().left(kMaxRemarkDefaultLength));
        settings_->PutText(keys::OTANotificationSettingsMobilenumber, txtRecipientDeliveryNotification->text());
        settings_->PutBoolean(keys::OTANotificationSettingsUseService, chkUseOTADeliveryNotifications->isChecked());
        settings_->PutBoolean(keys::OTANotificationSettingsEventBuffered, chkDeliveryNotificationBuffered->isChecked());
        settings_->PutBoolean(keys::OTANotificationSettingsEventDelivered,
                              chkDeliveryNotificationDelivered->isChecked());
        settings_->PutBoolean(keys::OTANotificationSettingsEventNotDelivered,
                              chkDeliveryNotificationNotDelivered->isChecked());
        settings_->PutBoolean(keys::OTANotificationSettingsAutomaticDeactivation,
                              chkDeliveryNotificationAutomaticDeactivation->isChecked());
        settings_->PutBoolean(keys::OTANotificationSettingsShowWarning,
                              chkDeliveryNotificationShowWarning->isChecked());
    } catch (const std::exception& e) {
        ShowErrorOccurred(state_, e, this);
    }
}

void frmSMSVantor::cmdSelectRecipientDeliveryNotification_Click() {
    PickPhoneNumberFromPhonebook(state_, *txtRecipientDeliveryNotification, this);
}

void frmSMSVantor::cmdUnlockNotificationRecipient_Click() {
    OpenOriginatorCheck(false, txtRecipientDeliveryNotification->text(), this);
}

void frmSMSVantor::mnuOriginators_Click() {
    OpenOriginatorCheck(true, txtOriginator->text(), this);
}

void frmSMSVantor::OpenOriginatorCheck(bool unlockOriginator, const QString& number, QWidget* owner) {
    if (RunActive()) return;
    ShowOriginatorCheck(state_, *this, unlockOriginator, number, owner);
}

}  // namespace client

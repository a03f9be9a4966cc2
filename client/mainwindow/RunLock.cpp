// What the main window holds still while a run is active: the commands and inputs that would
// change what the run uses or where it writes are greyed out when a run begins and given back
// when it ends (also when it raised); a close asked for meanwhile happens then.
#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "mainwindow/frmSMSVantor.h"

namespace client {

void frmSMSVantor::SetUpRunLock() {
    // Menus: another database, the imports, the journals, the account's gateway commands, the
    // language, the general settings and the version box (a message box opened inside a gateway
    // exchange would hold the exchange until it is closed; the web pages open no dialog).
    for (QAction* item : {mnuOpenDatabase, mnuOpenDatabaseWithAccess2000, mnuImportTextfiles, mnuImportLegacy,
                          mnuShowCredits, mnuOriginators, mnuJoblog, mnuSendlog, mnuTest01, mnuCreditTest,
                          mnuLanguage[1], mnuLanguage[2], mnuGeneralSettings, mnuInfoItems[1]})
        runLock_.Add(item);
    // The popup commands that change the recipients or the phone book.
    for (QAction* item :
         {mnuAddRecipientsFromPhonebook01, mnuDelete, mnuRemoveFromRecipientList02, mnuClearList02, mnuDuplicates02})
        runLock_.Add(item);
    // General tab: the account, the SMS type, the schedule button and Send.
    for (QWidget* control :
         {static_cast<QWidget*>(txtUserkey), static_cast<QWidget*>(txtPassword), static_cast<QWidget*>(txtOriginator),
          static_cast<QWidget*>(fraSMSType), static_cast<QWidget*>(fraOptions)})
        runLock_.Add(control);
    // Recipients and phone book: every command and box; the grids stay (scrolling) and their
    // commands and popup menus do nothing while a run is active.
    for (QWidget* control :
         {static_cast<QWidget*>(txtRecipient), static_cast<QWidget*>(cmdAddToRecipientList),
          static_cast<QWidget*>(cmdImportRecipientsFromFile), static_cast<QWidget*>(cmdRemove),
          static_cast<QWidget*>(cmdClearList), static_cast<QWidget*>(cmdDuplicates), static_cast<QWidget*>(Command1),
          static_cast<QWidget*>(cmdAddRecipientsFromPhonebook), static_cast<QWidget*>(txtPhonebookName),
          static_cast<QWidget*>(txtPhonebookPhoneNumber), static_cast<QWidget*>(txtFilter),
          static_cast<QWidget*>(cmdAddNew), static_cast<QWidget*>(cmdUpdate), static_cast<QWidget*>(cmdDelete)})
        runLock_.Add(control);
    for (int n = 1; n <= 3; ++n) runLock_.Add(txtPhonebookVariableField[n]);
    // Composition: the text SMS box with its options, the template copy, and the tabs of the
    // other types and of the tests whole; the job remarks and notification options.
    runLock_.Add(fraCurrentMessage);
    runLock_.Add(cmdTemplateCopy);
    // The template editor: its commands ask or report in message boxes, and the text box's own
    // popup menu waits in an event loop of its own. The list stays (scrolling, loading a template).
    for (QWidget* control : {static_cast<QWidget*>(txtTemplateMessage), static_cast<QWidget*>(cmdTemplateAddnew),
                             static_cast<QWidget*>(cmdTemplateSave), static_cast<QWidget*>(cmdTemplateDelete)})
        runLock_.Add(control);
    AddLogoTabToRunLock();
    for (int tab = TabLogos + 1; tab <= TabTest02; ++tab) runLock_.Add(TabMain->widget(tab));
    // The summary labels of fraAdditionalInformation stay readable.
    for (QWidget* control :
         {static_cast<QWidget*>(fraJobRemarks), static_cast<QWidget*>(fraDeliveryNotificationsPerSMS),
          static_cast<QWidget*>(cmdSaveCurrentJobRemarksAsDefault),
          static_cast<QWidget*>(cmdSaveCurrentSettingsAsDefault2)})
        runLock_.Add(control);

    runListener_ = state_.Runs.AddListener([this](bool active) { RunStateChanged(active); });
    if (state_.Runs.Active()) RunStateChanged(true);
}

void frmSMSVantor::RunStateChanged(bool active) {
    runLock_.SetLocked(active);
    if (active || !closeAfterRun_) return;
    closeAfterRun_ = false;
    QTimer::singleShot(0, this, [this] { close(); });
}

void frmSMSVantor::RefreshPhonebook() {
    // Rows stored or changed elsewhere (an import, the marking of numbers): the frame's count
    // follows the grid.
    dtaPhonebook.Refresh();
    UpdatePhonebookFrameCaption();
}

void frmSMSVantor::RefreshTemplates() {
    dtaTemplates.Refresh();
}

void frmSMSVantor::RefreshSettings() {
    dtaSettings.Refresh();
}

}  // namespace client

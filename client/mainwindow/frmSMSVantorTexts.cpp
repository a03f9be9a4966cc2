// The texts of the main window in one language.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "foundation/LanguageTexts.h"
#include "foundation/QtTranslations.h"
#include "mainwindow/frmSMSVantor.h"
#include "sending/JobValues.h"
#include "ui/FlexGrid.h"

namespace client {
// Relabels the existing widgets in place for nLanguage, creating none, so it can run again at each
// change of language. Fixed captions come first. Texts built from settings, edition or current
// content are mixed in where their group is handled, or follow in the calls at the end.
void frmSMSVantor::AdjustLanguageSettings(int16_t nLanguage) {
    // Binds the language once, so the rest of the method names a text by its number alone.
    const auto t = [nLanguage](int n) { return GetLanguageText(nLanguage, n); };
    // One edition context serves all the hooks below and the supplier text looked up for the
    // random logo frame.
    EditionContext edition = Edition();
    // Each call starts with fresh locals, and nothing reads them after GetReleaseVersionProperty
    // returns. A value left in them is dropped, so one hook cannot influence the next through
    // them.
    const auto editionHook = [&](int item) {
        int16_t value = nLanguage;
        int32_t number = 0;
        QString text;
        int16_t flag = 0;
        GetReleaseVersionProperty(edition, item, value, number, text, flag);
    };

    // Qt's own texts (standard buttons, the file and font dialogs, context menus) follow the
    // language of the windows.
    InstallQtTranslations(nLanguage);

    // 1. Title, menus and their captions; the caption loses a balance shown in it.
    editionHook(1);
    // The title comes from state_, not from the language table, and is read only after hook 1 has
    // run. Keep that order.
    setWindowTitle(state_.ApplicationTitle);

    // 2. Tab captions (8, 11, 12 and 13 keep their fixed captions).
    static constexpr int kTabTexts[8] = {90, 91, 92, 93, 94, 95, 96, 97};
    // The position in kTabTexts is the tab index: tab 0 gets text 90 and tab 7 gets text 97.
    // Moving a tab means moving its number too.
    for (int i = 0; i < 8; ++i) TabMain->setTabText(i, t(kTabTexts[i]));
    // Runs after the loop, so the loop cannot overwrite a tab caption that this hook sets.
    editionHook(24);
    TabMain->setTabText(TabUnicode, t(480));
    TabMain->setTabText(TabWAPPush, t(478));

    // 3. Account and SMS type.
    lblUserkey->setText(t(99));
    lblPassword->setText(t(100));
    lblOriginator->setText(t(101));
    fraSMSType->setTitle(t(102));
    static constexpr int kOptionTexts[9] = {103, 104, 105, 106, 107, 108, 480, 478, 109};
    // The array position is the option index. Options 6 and 7 use 480 and 478, the same texts as
    // the TabUnicode and TabWAPPush tabs, so type and tab read alike.
    for (int i = 0; i < 9; ++i) optSMSType[i]->setText(t(kOptionTexts[i]));
    editionHook(5);
    fraOptions->setTitle(t(112));
    cmdDeferredDeliveryTime->setText(t(116));
    fraCurrentJob->setTitle(t(117));

    // 4. Recipients and phone book.
    fraCurrentRecipients->setTitle(t(118));
    lblEnterRecipientManually->setText(t(119));
    lblCurrentRecipients->setText(t(120));
    // The headings need row 0 and columns 0 and 1, so a grid without them is left alone.
    if (grdRecipients->Rows() > 0 && grdRecipients->Cols() >= 2) {
        grdRecipients->SetTextMatrix(0, 0, t(196));
        grdRecipients->SetTextMatrix(0, 1, t(197));
    }
    cmdAddToRecipientList->setText(t(121));
    cmdImportRecipientsFromFile->setText(t(122));
    // Button and menu entry share one text number here and in the pairs below. Change both
    // together or the same command gets two names.
    mnuImportTextfiles->setText(t(122));
    cmdRemove->setText(t(123));
    mnuRemoveFromRecipientList02->setText(t(123));
    cmdClearList->setText(t(124));
    mnuClearList02->setText(t(124));
    cmdDuplicates->setText(t(460));
    mnuDuplicates02->setText(t(460));
    mnuAddRecipientsFromPhonebook01->setText(t(661));
    cmdAddRecipientsFromPhonebook->setText(QStringLiteral("<<"));
    mnuMarkAll01->setText(t(643));
    mnuMarkAll02->setText(t(643));
    fraPhonebook->setTitle(t(125));
    lblPhonebookname->setText(t(126));
    lblPhonebookPhonenumber->setText(t(127));
    // These labels are indexed from 1 to 3. Their captions depend on the settings as well as the
    // language, so they bypass t().
    for (int n = 1; n <= 3; ++n)
        lblPhonebookVariableField[n]->setText(GetPhonebookVariableFieldCaption(*settings_, nLanguage, n));
    lblFilter->setText(t(216));
    cmdAddNew->setText(t(128));
    cmdDelete->setText(t(129));
    mnuDelete->setText(t(129));
    cmdUpdate->setText(t(130));
    mnuCopy01->setText(t(625));
    mnuCopy02->setText(t(625));

    // 5. Text message.
    chkFlashingSMS->setText(t(132));
    chkBlinkingSMS->setText(t(133));
    lblSMSPartsNote->setText(t(223) + QLatin1Char(' ') + t(224) + QStringLiteral("\r\n") + t(225) + QLatin1Char(' ') +
                             t(226) + QLatin1Char(' ') + t(227));
    // Without clearing, each language change would append another five entries. Signals are not
    // blocked, so slots connected to the box run during the refill.
    cboPlaceHolder->clear();
    cboPlaceHolder->addItem(t(234));
    cboPlaceHolder->addItem(t(235));
    // Variable field n lands at index n + 1, after the two fixed entries: field 1 is at index 2,
    // field 3 at index 4. The names come from the same call as the phone book labels, so both
    // agree.
    for (int n = 1; n <= 3; ++n)
        cboPlaceHolder->addItem(QLatin1Char('<') + GetPhonebookVariableFieldCaption(*settings_, nLanguage, n) +
                                QLatin1Char('>'));
    // An earlier choice in the list is not kept; the first entry is selected again.
    cboPlaceHolder->setCurrentIndex(0);
    cmdInsertPlaceHolder->setText(t(228));
    cmdPreviewSMSJob->setText(t(229));
    chkReplaceMessage->setText(t(260));
    chkReplaceMessageUnicode->setText(t(260));
    lblUCSNote->setText(t(485));
    fraCurrentMessage->setTitle(t(220));
    fraCurrentMessageUnicode->setTitle(t(220));

    // 6. Templates.
    fraTemplates->setTitle(t(230));
    cmdTemplateAddnew->setText(t(231));
    cmdTemplateSave->setText(t(232));
    cmdTemplateDelete->setText(t(233));
    // These two labels have no fixed caption, so they are emptied rather than translated.
    lblCharsLeftTemplate->clear();
    lblNeededPartsTemplate->clear();

    // 7. Logos.
    lblPathLogo->setText(t(134));
    cmdEditLogo->setText(t(136));
    fraNetworkSettings->setTitle(t(137));
    lblMCC->setText(t(138));
    lblMNC->setText(t(139));
    lblCountry->setText(t(140));
    lblOperator->setText(t(141));
    // replace() changes its string in place, hence the QString copy. A text without kTextMark is
    // shown unchanged.
    fraRandomLogos->setTitle(QString(t(173)).replace(kTextMark, GetReleaseVersionText(edition, 45)));
    editionHook(46);
    chkRandomLogo->setText(t(175));
    cmdRandomLogoRefresh->setText(t(176));
    lblRandomLogoSupplier->setText(t(1070));
    fraSelectedRandomLogo->setTitle(t(177));

    // 8. Other SMS types.
    lblPathRingtone->setText(t(142));
    lblPathPicture->setText(t(143));
    cmdEditPictureMessage->setText(t(144));
    lblVCardName->setText(t(145));
    lblVCardPhoneNumber->setText(t(146));
    chkVCardBlinkingSMS->setText(t(147));
    lblPathWAPPushPicture->setText(t(714));
    lblWAPPushPictureDescription->setText(t(716));
    cmdEditWAPPushSMSPicture->setText(t(711));
    cmdHelpWAPPush->setText(t(712));
    cmdTipsAndTricksWAPPush->setText(t(713));
    lblMessagedata->setText(t(148));
    lblXSer->setText(t(149));
    chkVoiceMessages->setText(t(150));
    lblCountVoiceMessages->setText(t(151));
    chkFaxMessages->setText(t(152));
    lblCountFaxMessages->setText(t(153));
    chkEmailMessages->setText(t(154));
    lblCountEMailMessages->setText(t(155));
    chkOtherMessages->setText(t(156));
    lblCountOtherMessages->setText(t(157));
    chkStoreMessage->setText(t(158));
    chkMessageWaitingIndicationBlinkingSMS->setText(t(159));
    lblMessageWaitingIndication->setText(t(1030));

    // 9. The send button names the first selected type; with none selected it stays.
    for (int i = 0; i < 9; ++i) {
        if (optSMSType[i]->isChecked()) {
            // Types count from 1 and options from 0, so option 2 asks for the name of type 3. The
            // loop stops at the first checked option.
            cmdSend->setText(t(171) + QLatin1Char(' ') + GetSMSTypeName(i + 1, nLanguage));
            break;
        }
    }

    // 10. Job info.
    for (int n = 1; n <= 6; ++n) lblJobRemarks[n]->setText(GetJobRemarksFieldCaption(*settings_, nLanguage, n));
    lblOTANotificationPhonenumber->setText(t(322));
    cmdUnlockNotificationRecipient->setText(t(989));
    chkDeliveryNotificationAutomaticDeactivation->setText(t(921));
    chkDeliveryNotificationShowWarning->setText(t(922));
    fraAdditionalInformation->setTitle(t(580));
    fraJobRemarks->setTitle(t(581));
    lblJobRemarksMemo->setText(t(581));
    cmdSaveCurrentJobRemarksAsDefault->setText(t(582));

    // 11. Tool tips.
    for (QLineEdit* box : {txtRecipient, txtPhonebookPhoneNumber, txtRecipientDeliveryNotification})
        box->setToolTip(t(255));

    // 12. Texts that depend on content: the phone book's titles and frame caption in the
    // language.
    if (dtaPhonebook.HasRecordset()) ShowPhonebookInLanguage();
    // These calls come after the fixed captions, so nothing above overwrites what they write. A
    // new fixed caption belongs before them.
    UpdateOTANotificationCaptions(nLanguage);
    ReleaseVersionAdjustLanguageSettings(nLanguage);
    UpdateCurrentJobPreview(nLanguage);
    RefreshCompositionCounters(nLanguage);
}

}  // namespace client

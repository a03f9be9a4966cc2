#pragma once
// The general settings dialog: the gateway account, journalling, the user-interface language,
// an individual font, the SMS types offered by the main window, the captions of the
// user-defined database fields, the validity period rules and the host list choice.
//
// The dialog reads the loaded settings state and the main window's account boxes; a language
// option previews that language on every loaded window at once. Save checks the field names,
// writes every setting, reloads them, applies font and language to every loaded window and
// closes; Cancel, Escape and the close box put every loaded window back into the current
// language and close without writing.
//
//   frmSettings dialog(state, settings, &mainWindow, accountBoxes, {}, &mainWindow);
//   ui::ShowModal(&dialog, &mainWindow);
//
// One object per opening: its construction is the load of the window, the first showing its
// activation. Every control carries its original name as objectName ("chkSMSTypeEnabled_3").
#include <QDialog>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "foundation/EditionProfile.h"
#include "ui/FormRegistry.h"
#include "ui/PromptService.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QVBoxLayout;

namespace os {
class KeyFileError;
}

namespace client {

struct ClientState;
class SettingsStore;
class MainWindowSettingsView;

// The main window's account boxes as the dialog reads them (an empty function reads "").
struct AccountBoxes {
    std::function<QString()> userkey;
    std::function<QString()> password;
    std::function<QString()> originator;
};

// Opens the originator check dialog in sender mode with the number typed in this dialog, modal
// with this dialog as owner, and returns when it is closed.
using OriginatorCheckOpener = std::function<void(const QString& originator, QWidget* owner)>;

class frmSettings : public QDialog, public ui::FormInterface, public SettingsDialogEditionView {
    Q_OBJECT
public:
    // settings: the settings of the open database; mainWindowView (may be null) gets the
    // reloaded settings after a save; owner: the main window (the owner of the dialog's window,
    // not its parent object). Without an opener the originator button opens nothing.
    frmSettings(ClientState& state, SettingsStore& settings, MainWindowSettingsView* mainWindowView,
                AccountBoxes accountBoxes, OriginatorCheckOpener openOriginatorCheck = {}, QWidget* owner = nullptr);
    ~frmSettings() override;

    // Sets every text of the dialog in the language and refills the field-name boxes from the
    // stored names; the selected validity units stay.
    void AdjustLanguageSettings(int16_t nLanguage) override;
    // True when the user-defined field names may be saved; otherwise shows why (texts 79, 80).
    bool CheckScreenInput();
    // Writes every setting of the dialog, then warns when validity values had to be corrected.
    void SaveGeneralSettingsIntoDatabase();
    // Shows or hides the controls of page 0 to 6 of tabSettings.
    void SetTabVisibility(int16_t nTab, bool bVisible);

    // SettingsDialogEditionView: creates chkSMSTypeEnabled(index) when missing and places it.
    void PlaceSMSTypeCheckBox(int index, int left, int top, int width) override;

    // The font chooser: holds the chosen font between load and save.
    ui::FontChoice cmDlgFonts;

    QTabWidget* tabSettings = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;

    // Page 0: the account and the journal.
    QLabel* lblUserkey = nullptr;
    QLineEdit* txtUserkey = nullptr;
    QLabel* lblPassword = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLabel* lblOriginator = nullptr;
    QLineEdit* txtOriginator = nullptr;
    QPushButton* cmdOriginatorCheck = nullptr;
    QCheckBox* chkSaveMessagesInSendJournal = nullptr;

    // Page 1: languages 1 and 2 (element 0 unused).
    std::array<QRadioButton*, 3> optLanguage{};

    // Page 2: the individual font.
    QLabel* lblFontPreview = nullptr;
    QCheckBox* chkUseIndividualFont = nullptr;
    QPushButton* cmdSelectFont = nullptr;

    // Page 3: element i stands for SMS type i + 1; null where the element is not loaded.
    static constexpr int kSMSTypeCheckBoxSlots = 15;
    std::array<QCheckBox*, kSMSTypeCheckBoxSlots> chkSMSTypeEnabled{};

    // Page 4: the user-defined field names (element 0 unused).
    QGroupBox* fraJobRemarks = nullptr;
    std::array<QLabel*, 7> lblJobRemarks{};
    std::array<QLineEdit*, 7> txtJobRemarks{};
    QGroupBox* fraPhonebook = nullptr;
    std::array<QLabel*, 4> lblPhonebookVariableField{};
    std::array<QLineEdit*, 4> txtPhonebookVariableField{};

    // Page 5: the validity period (units: index 0 minutes, 1 hours).
    QGroupBox* fraSingleSMS = nullptr;
    QCheckBox* chkSingleSMSUseUserDefinedLifeTime = nullptr;
    QRadioButton* optSingleSMSUseSpecificSettingsAsLifeTime = nullptr;
    QLabel* lblSingleSMSSpecificLifeTime = nullptr;
    QLineEdit* txtSingleSMSSpecificSettingLifeTime = nullptr;
    QComboBox* cboSingleSMSSpecificSettingLifeTimeUnit = nullptr;
    QRadioButton* optSingleSMSUseSingleshotAsLifeTime = nullptr;
    QCheckBox* chkSingleSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes = nullptr;  // never shown
    QGroupBox* fraPeriodicSMS = nullptr;
    QCheckBox* chkPeriodicSMSUseUserDefinedLifeTime = nullptr;
    QRadioButton* optPeriodicSMSUseWaitingTimeAsLifeTime = nullptr;
    QRadioButton* optPeriodicSMSUseSpecificSettingsAsLifeTime = nullptr;
    QLabel* lblPeriodicSMSSpecificLifeTime = nullptr;
    QLineEdit* txtPeriodicSMSSpecificSettingLifeTime = nullptr;
    QComboBox* cboPeriodicSMSSpecificSettingLifeTimeUnit = nullptr;
    QRadioButton* optPeriodicSMSUseSingleshotAsLifeTime = nullptr;
    QCheckBox* chkPeriodicSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes = nullptr;  // never shown

    // Page 6: the host list (element 0 unused).
    QGroupBox* fraIPConfiguration = nullptr;
    std::array<QRadioButton*, 3> optIPConfiguration{};

public slots:
    // Cancel: every loaded window back into the current language, then close without writing.
    // Escape and the close box end here too.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void BuildControls();
    void FormLoad();
    void FormActivate();
    void OnTabClick(int index);
    void OnLanguageClick(int index);
    void OnSelectFontClick();
    void OnOriginatorCheckClick();
    void OnOkClick();
    // A protection key that stops the save: says which file and what it means, and offers a
    // new key (the password is then entered again and saved with the next Save).
    void ReportKeyFileProblem(const os::KeyFileError& problem);
    // True when the stored text of the key is longer than the box holds and the box shows it cut.
    bool ShowsCutStoredText(const QLineEdit& box, const QString& key);
    void ApplySingleSMSEnablingRule();
    void ApplyPeriodicSMSEnablingRule();
    void ShowChooserFontInPreview(bool withEffects);
    void AdjustValidityTexts(int16_t nLanguage);
    // Every page caption shows in the one tab row: while the row is wider than the screen holds,
    // the widest caption of one line goes on in a second line.
    void FitPageCaptions();
    // Sizes the pages and the buttons for the widest of the languages the dialog may show (its
    // own and the two it previews), then shows its own: a preview keeps the dialog's size and the
    // buttons' places.
    void ReserveRoomForEveryLanguage();
    // Edition property without results of interest.
    void EditionHook(int item, int16_t value = 0);
    // The language chosen in the dialog: 1, 2, or 0 when no option is selected.
    int16_t ChosenLanguage() const;

    ClientState& state_;
    SettingsStore& settings_;
    MainWindowSettingsView* mainWindowView_;
    AccountBoxes accountBoxes_;
    OriginatorCheckOpener openOriginatorCheck_;
    QPointer<QWidget> owner_;
    EditionContext edition_;
    QVBoxLayout* smsTypeColumn_ = nullptr;
    QWidget* smsTypePage_ = nullptr;
    bool activated_ = false;
};

}  // namespace client

#pragma once
// The main window of the client: the account boxes, the SMS type choice, one tab per message
// type, the recipients list and phone book, templates, the job info tab and the menu bar. Every
// control carries its original name as objectName ("optSMSType_3" for item 3 of a control array).
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <memory>

#include "db/DataControl.h"
#include "foundation/ClientState.h"
#include "foundation/ControlLock.h"
#include "foundation/EditionProfile.h"
#include "foundation/FailureReport.h"
#include "foundation/FileReading.h"
#include "foundation/SettingsStore.h"
#include "mainwindow/CoalescedSearch.h"
#include "mainwindow/DatabaseMoveNotice.h"
#include "mainwindow/IndexWorkNotice.h"
#include "os/WholeFile.h"
#include "sending/CurrentJobPreview.h"
#include "sending/JobSnapshot.h"
#include "sending/MainWindowView.h"
#include "sending/SendLock.h"
#include "sending/SubmitSMSBatch.h"
#include "ui/FormRegistry.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMimeData;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSpinBox;
class QTabWidget;
class QUrl;

namespace ui {
class FlexGrid;
class LazyComboBox;
}  // namespace ui

namespace client {

class LineListView;
class UrlTransfer;

class frmSMSVantor : public QMainWindow,
                     public ui::FormInterface,
                     public MainWindowEditionView,
                     public MainWindowSettingsView,
                     public MainWindowView,
                     public CurrentJobPreviewView {
    Q_OBJECT
public:
    // The window works on the program's state (owned by the application).
    explicit frmSMSVantor(ClientState& state, QWidget* parent = nullptr);
    ~frmSMSVantor() override;

    // The load of the window: database path from the command line, centring, the start-up
    // routine, tab 0, tab order and (unless in design mode) the wheel hook. Throws what the
    // start-up routine throws.
    void FormLoadWithoutSubClassing(const QString& commandLine);
    // Brings the client into its working state on DatabasePath (see StartUp.cpp).
    void OpenDatabaseAndLoadSettings();
    // The Open Database menu command with the chosen file: the file is checked first; on failure
    // the error is shown and the open database and all state stay.
    bool OpenDatabaseFile(const QString& path);

    // Sets every text of the window in the given language (1 English, 2 German, 3 Spanish).
    void AdjustLanguageSettings(int16_t nLanguage) override;

    // The settings of the open database (through dtaSettings).
    SettingsStore& Settings() override { return *settings_; }
    ClientState& State() override { return state_; }
    // The program's phone book query for the search text: SQL with bound parameters.
    struct PhonebookQuery {
        QString sql;
        QVariantList params;
    };
    PhonebookQuery BuildPhonebookQuery(const QString& searchText) const;
    QString GetPhonebookSortClause();
    // Loads the cached logo files 0000.bmp .. 0020.bmp of the program folder.
    void LoadRandomLogoImages();

    // The delivery-notification-per-SMS controls.
    void EnableOTANotificationControls();
    void DisableOTANotificationControls();
    void SetOTANotificationControlsEnabled(bool enabled);
    void UpdateOTANotificationCaptions(int16_t nLanguage);

    // Opens the general settings dialog; installs a factory for it (the dialog lives elsewhere).
    using DialogOpener = std::function<void(frmSMSVantor& owner)>;
    void SetGeneralSettingsOpener(DialogOpener opener) { generalSettingsOpener_ = std::move(opener); }

    // MainWindowEditionView
    void SetCaption(const QString& caption) override;
    void ShowEditionMenus() override;
    void SetMenuCaption(const QString& menuName, const QString& caption) override;
    void PlaceSMSTypeOption(int index, const QString& tag, int left, int top, int width, bool visible) override;
    int CurrentMainTab() const override;
    void SetProductPicture(bool visible, int left, int top) override;
    // MainWindowSettingsView
    void SetAccountTexts(const QString& userkey, const QString& password, const QString& originator) override;
    void SetLanguageMenuChecked(int item, bool checked) override;
    int SMSTypeOptionCount() const override { return 9; }
    bool SMSTypeOptionChecked(int index) const override;
    void SetSMSTypeOptionChecked(int index, bool checked) override;
    void SetSMSTypeOptionEnabled(int index, bool enabled) override;
    QString SMSTypeOptionTag(int index) const override;
    void SetSendButtonEnabled(bool enabled) override;
    void SetSendButtonCaption(const QString& caption) override;
    void FillJobRemarksCombo(int n) override;
    void SetJobRemarksText(int n, const QString& text) override;
    void SetUseOTADeliveryNotifications(bool checked) override;
    void SetRecipientDeliveryNotification(const QString& number) override;
    void SetDeliveryNotificationBuffered(bool checked) override;
    void SetDeliveryNotificationDelivered(bool checked) override;
    void SetDeliveryNotificationNotDelivered(bool checked) override;
    void SetDeliveryNotificationAutomaticDeactivation(bool checked) override;
    void SetDeliveryNotificationShowWarning(bool checked) override;

    // MainWindowView
    QWidget* Widget() override { return this; }
    MainWindowSettingsView* SettingsView() override { return this; }
    void RefreshPhonebook() override;
    void RefreshTemplates() override;
    void RefreshSettings() override;

    // JobWindowView
    QString JobRemarksText(int n) const override;
    QString JobRemarksMemo() const override;
    int RecipientGridRows() const override;
    QString UserkeyText() const override;
    QString PasswordText() const override;
    QString GetPhonebookNameByNumber(const QString& number) override;
    QHash<QString, QString> GetPhonebookNamesByNumbers(const QStringList& numbers) override;

    // CurrentJobPreviewView
    QString RecipientGridText(int row, int col) const override;
    CurrentJobLines& CurrentJobList() override { return currentJobLines_; }
    void SetCurrentRecipientsCaption(const QString& caption) override;
    void SetCurrentJobFrameCaption(const QString& caption) override;
    void SetAutoGeneratedRemarkCaption(int n, const QString& caption) override;
    void SetAutoGeneratedRemarkVisible(int n, bool visible) override;
    // Rebuilds the current-job list and summary labels in the language.
    void UpdateCurrentJobPreview(int16_t nLanguage) override;

    // == Runs ==
    // While a run is active (state.Runs: a Send, an inquiry, a deactivation, an import, a logo
    // download, an originator check, a balance query) the window greys out every command and
    // input that would change what the run uses or where it writes, and each of those commands
    // does nothing when it is reached another way; scrolling, the tabs and the caption stay live.
    // Closing waits until the run has ended.
    bool RunActive() const { return state_.Runs.Active(); }
    // A handler that reports what its command raises (text 207 and the description) and keeps
    // the window.
    template <typename F>
    auto Handler(F f) {
        return Guarded(state_, this, std::move(f));
    }
    // == end runs ==

    // The data controls of the window.
    db::DataControl dtaSettings;
    db::DataControl dtaPhonebook;
    db::DataControl dtaCountrys;
    db::DataControl dtaNetworks;
    db::DataControl dtaTemplates;

    // Tab numbers of TabMain.
    enum Tab {
        TabGeneral = 0,
        TabRecipients = 1,
        TabTextSMS = 2,
        TabLogos = 3,
        TabRingtone = 4,
        TabPictureMessage = 5,
        TabVCard = 6,
        TabBinaryData = 7,
        TabMessageWaiting = 8,
        TabUnicode = 9,
        TabWAPPush = 10,
        TabTest01 = 11,
        TabTest02 = 12,
        TabJobinfo = 13,
        TabCount = 14
    };

    // Menus.
    QMenu* mnuFile = nullptr;
    QAction* mnuOpenDatabase = nullptr;
    QAction* mnuOpenDatabaseWithAccess2000 = nullptr;
    QAction* mnuSeparator01 = nullptr;
    QAction* mnuImportTextfiles = nullptr;
    QAction* mnuImportLegacy = nullptr;
    QAction* mnuSeparator02 = nullptr;
    QAction* mnuExit = nullptr;
    QMenu* mnuAccount = nullptr;
    QAction* mnuRegistration = nullptr;
    QAction* mnuSeparator03 = nullptr;
    QAction* mnuBuyCredits = nullptr;
    QAction* mnuShowCredits = nullptr;
    QAction* mnuSeparator12 = nullptr;
    QAction* mnuOriginators = nullptr;
    QAction* mnuSeparator04 = nullptr;
    QAction* mnuJoblog = nullptr;
    QAction* mnuSendlog = nullptr;
    QAction* mnuSeparator04a = nullptr;
    QAction* mnuTest01 = nullptr;
    QAction* mnuCreditTest = nullptr;
    QMenu* mnuSettings = nullptr;
    std::array<QAction*, 3> mnuLanguage{};  // 1 and 2
    QAction* mnuSeparator05 = nullptr;
    QAction* mnuGeneralSettings = nullptr;
    QMenu* mnuInfo = nullptr;
    std::array<QAction*, 10> mnuInfoItems{};  // mnuInfo001 .. mnuInfo009 at 1..9
    QAction* mnuSeparator06 = nullptr;
    QAction* mnuSeparator07 = nullptr;
    // Popup menus of the phone book grid (01) and the recipients grid (02).
    QMenu* mnuEditTop01 = nullptr;
    QAction* mnuAddRecipientsFromPhonebook01 = nullptr;
    QAction* mnuMarkAll01 = nullptr;
    QAction* mnuCopy01 = nullptr;
    QAction* mnuDelete = nullptr;
    QMenu* mnuEditTop02 = nullptr;
    QAction* mnuRemoveFromRecipientList02 = nullptr;
    QAction* mnuClearList02 = nullptr;
    QAction* mnuDuplicates02 = nullptr;
    QAction* mnuMarkAll02 = nullptr;
    QAction* mnuCopy02 = nullptr;

    QTabWidget* TabMain = nullptr;

    // Tab 0: General.
    QLabel* imgSMSVantor = nullptr;
    QLabel* lblUserkey = nullptr;
    QLineEdit* txtUserkey = nullptr;
    QLabel* lblPassword = nullptr;
    QLineEdit* txtPassword = nullptr;
    QLabel* lblOriginator = nullptr;
    QLineEdit* txtOriginator = nullptr;
    QGroupBox* fraSMSType = nullptr;
    std::array<QRadioButton*, 9> optSMSType{};
    QGroupBox* fraOptions = nullptr;
    QPushButton* cmdDeferredDeliveryTime = nullptr;
    QPushButton* cmdSend = nullptr;
    QPushButton* cmdSaveCurrentSettingsAsDefault1 = nullptr;
    QGroupBox* fraCurrentJob = nullptr;
    // One line per message of the job, made when shown (CurrentJobList() is its model).
    LineListView* lstCurrentJob = nullptr;

    // Tab 1: Recipients and phone book.
    QGroupBox* fraCurrentRecipients = nullptr;
    QLabel* lblEnterRecipientManually = nullptr;
    QLineEdit* txtRecipient = nullptr;
    QPushButton* cmdAddToRecipientList = nullptr;
    QPushButton* cmdImportRecipientsFromFile = nullptr;
    QPushButton* cmdRemove = nullptr;
    QPushButton* cmdClearList = nullptr;
    QPushButton* cmdDuplicates = nullptr;
    QPushButton* Command1 = nullptr;
    ui::FlexGrid* grdRecipients = nullptr;
    QLabel* lblCurrentRecipients = nullptr;
    QPushButton* cmdAddRecipientsFromPhonebook = nullptr;
    QGroupBox* fraPhonebook = nullptr;
    QLabel* lblFilter = nullptr;
    QLineEdit* txtFilter = nullptr;
    ui::FlexGrid* grdPhonebook = nullptr;
    QLabel* lblPhonebookname = nullptr;
    QLineEdit* txtPhonebookName = nullptr;
    QLabel* lblPhonebookPhonenumber = nullptr;
    QLineEdit* txtPhonebookPhoneNumber = nullptr;
    std::array<QLabel*, 4> lblPhonebookVariableField{};     // 1..3
    std::array<QLineEdit*, 4> txtPhonebookVariableField{};  // 1..3
    QPushButton* cmdAddNew = nullptr;
    QPushButton* cmdUpdate = nullptr;
    QPushButton* cmdDelete = nullptr;

    // Tab 2: Text SMS and templates.
    QGroupBox* fraCurrentMessage = nullptr;
    QPlainTextEdit* txtSMS = nullptr;
    QLabel* lblCharsLeftCurrentMessage = nullptr;
    QLabel* lblNeededPartsCurrentMessage = nullptr;
    QCheckBox* chkFlashingSMS = nullptr;
    QCheckBox* chkBlinkingSMS = nullptr;
    QCheckBox* chkReplaceMessage = nullptr;
    QComboBox* cboPlaceHolder = nullptr;
    QPushButton* cmdInsertPlaceHolder = nullptr;
    QPushButton* cmdPreviewSMSJob = nullptr;
    QLabel* lblSMSPartsNote = nullptr;
    QGroupBox* fraTemplates = nullptr;
    ui::FlexGrid* grdTemplates = nullptr;
    QPlainTextEdit* txtTemplateMessage = nullptr;
    QLabel* lblCharsLeftTemplate = nullptr;
    QLabel* lblNeededPartsTemplate = nullptr;
    QPushButton* cmdTemplateAddnew = nullptr;
    QPushButton* cmdTemplateSave = nullptr;
    QPushButton* cmdTemplateDelete = nullptr;
    QPushButton* cmdTemplateCopy = nullptr;

    // Tab 3: Operator and group logos.
    QLabel* lblPathLogo = nullptr;
    QLineEdit* txtPathLogo = nullptr;
    QPushButton* cmdSelectHandylogo = nullptr;
    QPushButton* cmdEditLogo = nullptr;
    QLabel* imgPreviewOperatorLogo = nullptr;
    QGroupBox* fraNetworkSettings = nullptr;
    QLabel* lblMCC = nullptr;
    QLineEdit* txtMCC = nullptr;
    QLabel* lblMNC = nullptr;
    QLineEdit* txtMNC = nullptr;
    QLabel* lblCountry = nullptr;
    QListWidget* lstCountrys = nullptr;
    QLabel* lblOperator = nullptr;
    QListWidget* lstOperators = nullptr;
    QGroupBox* fraRandomLogos = nullptr;
    std::array<QLabel*, 21> imgRandomLogo{};
    QCheckBox* chkRandomLogo = nullptr;
    QPushButton* cmdRandomLogoRefresh = nullptr;
    QGroupBox* fraSelectedRandomLogo = nullptr;
    QLabel* imgSelectedRandomLogo = nullptr;

    // Tab 4: Ringtone.
    QLabel* lblPathRingtone = nullptr;
    QLineEdit* txtPathRingtone = nullptr;
    QPushButton* cmdSelectRingtone = nullptr;

    // Tab 5: Picture message.
    QLabel* lblPathPicture = nullptr;
    QLineEdit* txtPathPictureMessage = nullptr;
    QPushButton* cmdSelectPictureMessage = nullptr;
    QPushButton* cmdEditPictureMessage = nullptr;
    QLabel* imgPreviewPictureMessage = nullptr;
    QPlainTextEdit* txtPictureMessageText = nullptr;
    QLabel* lblCounterPictureMessage = nullptr;

    // Tab 6: VCard.
    QLabel* lblVCardName = nullptr;
    QLineEdit* txtVCardName = nullptr;
    QLabel* lblVCardPhoneNumber = nullptr;
    QLineEdit* txtVCardPhoneNumber = nullptr;
    QCheckBox* chkVCardBlinkingSMS = nullptr;

    // Tab 7: Binary data.
    QLabel* lblMessagedata = nullptr;
    QPlainTextEdit* txtMessageData = nullptr;
    QLabel* lblXSer = nullptr;
    QLineEdit* txtXSer = nullptr;

    // Tab 8: Message waiting indication. The four counts are spin boxes (a text box with its
    // up-down control in one).
    QCheckBox* chkVoiceMessages = nullptr;
    QLabel* lblCountVoiceMessages = nullptr;
    QSpinBox* txtCountVoiceMessages = nullptr;
    QCheckBox* chkFaxMessages = nullptr;
    QLabel* lblCountFaxMessages = nullptr;
    QSpinBox* txtCountFaxMessages = nullptr;
    QCheckBox* chkEmailMessages = nullptr;
    QLabel* lblCountEMailMessages = nullptr;
    QSpinBox* txtCountEMailMessages = nullptr;
    QCheckBox* chkOtherMessages = nullptr;
    QLabel* lblCountOtherMessages = nullptr;
    QSpinBox* txtCountOtherMessages = nullptr;
    QCheckBox* chkStoreMessage = nullptr;
    QCheckBox* chkMessageWaitingIndicationBlinkingSMS = nullptr;
    QLabel* lblMessageWaitingIndication = nullptr;
    QPlainTextEdit* txtMessageWaitingIndication = nullptr;

    // Tab 9: Unicode text SMS.
    QGroupBox* fraCurrentMessageUnicode = nullptr;
    QPlainTextEdit* txtUnicode = nullptr;
    QLabel* lblCharsLeftCurrentMessageUnicode = nullptr;
    QCheckBox* chkFlashingSMSUnicode = nullptr;
    QCheckBox* chkReplaceMessageUnicode = nullptr;
    QLabel* lblUCSNote = nullptr;

    // Tab 10: WAP push picture.
    QLabel* lblPathWAPPushPicture = nullptr;
    QLineEdit* txtWAPPushSMSPicturePath = nullptr;
    QPushButton* cmdSelectWAPPushSMSPicture = nullptr;
    QLabel* lblWAPPushPictureDescription = nullptr;
    QLineEdit* txtWAPPushSMSDescription = nullptr;
    QPushButton* cmdEditWAPPushSMSPicture = nullptr;
    QPushButton* cmdHelpWAPPush = nullptr;
    QPushButton* cmdTipsAndTricksWAPPush = nullptr;
    QFrame* picContainer = nullptr;
    QLabel* imgPreviewWAPPushSMSPicture = nullptr;
    QScrollBar* scrlHorizontal = nullptr;
    QScrollBar* scrlVertical = nullptr;
    QFrame* picHideBottomRightCorner = nullptr;
    QLabel* lblWAPPushSMSPictureDetails = nullptr;

    // Tabs 11 and 12: test controls.
    QGroupBox* fraTestframe1 = nullptr;
    std::array<QLineEdit*, 2> txtTest1{};  // 1
    std::array<QPushButton*, 2> cmdTestCommand1{};
    std::array<QPushButton*, 2> cmdTestCommand2{};
    std::array<QLabel*, 2> lblTestLabel1{};
    QGroupBox* fraTestFrame2 = nullptr;
    std::array<QCheckBox*, 2> chkTestCheck2{};
    std::array<QLabel*, 2> lblTestLabel2{};
    QGroupBox* fraTestFrame4 = nullptr;
    std::array<QCheckBox*, 2> chkTestCheck4{};
    std::array<QLabel*, 2> lblTestLabel4{};

    // Tab 13: Job info.
    QGroupBox* fraAdditionalInformation = nullptr;
    // The summary of the next job (job date, recipients, messages, type, sending type, and by the
    // schedule the delivery or starting date, the ending date and the waiting time).
    std::array<QLabel*, 9> lblAutoGeneratedRemarks{};  // 1..8
    QGroupBox* fraJobRemarks = nullptr;
    std::array<QLabel*, 7> lblJobRemarks{};  // 1..6
    // Editable; each list holds the distinct values of its Jobs column, read when it is opened.
    std::array<ui::LazyComboBox*, 7> cboJobRemarks{};  // 1..6
    QLabel* lblJobRemarksMemo = nullptr;
    QPlainTextEdit* txtJobRemarksMemo = nullptr;
    QPushButton* cmdSaveCurrentJobRemarksAsDefault = nullptr;
    QPushButton* cmdSaveCurrentSettingsAsDefault2 = nullptr;
    QGroupBox* fraDeliveryNotificationsPerSMS = nullptr;
    QCheckBox* chkUseOTADeliveryNotifications = nullptr;
    QLabel* lblOTANotificationPhonenumber = nullptr;
    QLineEdit* txtRecipientDeliveryNotification = nullptr;
    QPushButton* cmdSelectRecipientDeliveryNotification = nullptr;
    QCheckBox* chkDeliveryNotificationBuffered = nullptr;
    QCheckBox* chkDeliveryNotificationDelivered = nullptr;
    QCheckBox* chkDeliveryNotificationNotDelivered = nullptr;
    QCheckBox* chkDeliveryNotificationShowWarning = nullptr;
    QCheckBox* chkDeliveryNotificationAutomaticDeactivation = nullptr;
    QPushButton* cmdUnlockNotificationRecipient = nullptr;

    // Each area of the window wires its own commands in its own file; the constructor calls
    // every one of them after building the controls. The blocks below belong to those files.

    // == Composition by SMS type, layout and picture preview, random logos, test controls ==
    // (Composition.cpp, WindowLayout.cpp, RandomLogos.cpp, TestControls.cpp)
    void ConnectCompositionCommands();

    // Passes the events of the objects it watches to a function.
    class CompositionEventHook : public QObject {
    public:
        using Handler = std::function<bool(QObject* watched, QEvent* event)>;
        CompositionEventHook(QObject* parent, Handler handler) : QObject(parent), handler_(std::move(handler)) {}
        bool eventFilter(QObject* watched, QEvent* event) override { return handler_(watched, event); }

    private:
        Handler handler_;
    };

    // Length rules of a text SMS. The effective length counts CR LF as one character and, when
    // the message blinks, every blink tag as one (a text without a tag gets one in front).
    static int32_t EffectiveTextSMSLength(const QString& text, bool blinking);
    static void TextSMSLengthInfo(const QString& sInput, bool bBlinkingSMS, int32_t& nNumberOfChars,
                                  int32_t& nNumberOfConcatenationParts);
    // Characters still free in the current part; parts needed (160/153, blinking 70/66).
    static int32_t GetRemainingCharactersInPart(int32_t length, bool blinking, bool tagCounted);
    static int32_t GetNumberOfSMSParts(int32_t length, bool blinking);

    // The choice of option index 0 to 14: the send button, the type's tab, drops and the
    // delivery-notification controls.
    void SelectSMSType(int optionIndex);
    // The tab of an option index (-1 for none; 12 and 13 show both test tabs).
    static int SMSTypeTab(int optionIndex);
    // The counters of the text SMS, Unicode and picture message boxes in the language.
    void UpdateTextSMSCounter(int16_t nLanguage);
    void UpdateUnicodeCounter(int16_t nLanguage);
    void UpdatePictureMessageCounter(int16_t nLanguage);
    // Every counter above as wide as its longest text in the language (RefreshCompositionCounters
    // does it first).
    void ReserveCounterWidths(int16_t nLanguage);
    void RefreshCompositionCounters(int16_t nLanguage);
    void cmdInsertPlaceHolder_Click();
    // Files dropped onto the tab control: the first dropped file is copied into Images of the
    // program folder under a time-stamped name and named in the path box of the selected type.
    void DropFilesOnTabMain(const QMimeData* data);
    void lstCountrys_Click();
    void lstOperators_Click();
    // Opens a file in the program the desktop associates with it; tests put a recorder in its
    // place (an empty function restores the desktop's).
    using FileOpener = std::function<bool(const QUrl& url)>;
    void SetFileOpener(FileOpener opener) { fileOpener_ = std::move(opener); }
    // The file name the window's one file dialog proposes next (the last one chosen or dropped).
    QString cmdDlgOpenFileName;

    // The layout of the window (Resize, change of tab, after the preview) and the WAP push
    // picture preview with its size and file size.
    void LayoutMainWindow();
    void PaintPicturePreview();
    // The WAP push picture of a path for the preview and its chooser: the one read before while
    // the file is as it was then (the window's showing and activation decode nothing again), else
    // read anew within what a WAP push picture may be.
    const PictureFile& ReadPreviewPicture(const QString& path);

    // Random logos: the cache file of a slot ("0000.bmp" .. "0020.bmp" in the program folder).
    static QString RandomLogoFilePath(int slot);
    // The logo count of a logo list reply; accepted is false (and the count 0) for a refused reply.
    static int32_t ParseRandomLogoCount(const QString& reply, bool& accepted);
    // Writes the cache file of a slot when the bytes are a picture of at most
    // kMessagePayloadBytes (replacing it whole); false when they are not or the file cannot be
    // written (then written, when given, says why).
    static bool SaveRandomLogoFile(int slot, const QByteArray& bytes, os::WholeFileWriter::Result* written = nullptr);
    // The body of a raw HTTP reply holding a bitmap (Content-Length bytes after the header).
    static QByteArray ExtractBitmapFromHttpReply(const QByteArray& reply, bool& accepted);
    // Downloads a new draw; while one runs, the command cancels it.
    void cmdRandomLogoRefresh_Click();
    // The longest a whole download of a new draw (the list and 21 logos) may take.
    static constexpr int kRandomLogoRefreshTimeOutMs = 60000;
    void SetRandomLogoRefreshTimeOut(int timeOutMs) { randomLogoRefreshTimeOutMs_ = timeOutMs; }
    // Picks a slot; false (nothing changed) when its cache file is no picture.
    bool imgRandomLogo_Click(int slot);
    bool RandomLogoDownloadRunning() const { return randomLogoBusy_; }
    std::shared_ptr<UrlTransfer> Inet1;
    QLabel* lblRandomLogoSupplier = nullptr;

    // Hidden test controls.
    void Command1_Click();
    void mnuCreditTest_Click();
    void cmdTestCommand1_Click(int index);
    void cmdTestCommand2_Click(int index);

private:
    void SetUpCompositionControls();
    void ChooseCompositionFile(int filterText, QLineEdit* pathBox, QLabel* preview);
    // True, after telling the user, when the path is the open database or one of its files.
    bool RefusedAsOpenDatabaseFile(const QString& path);
    void OpenInAssociatedProgram(const QString& path);
    void ShowWAPPushHelp();
    void ShowWAPPushTips();
    bool CompositionEvent(QObject* watched, QEvent* event);
    void TrimPictureMessageText();
    void LayoutPicturePreview();
    void SetTestFramesForTab(int tab);
    void SetUpWindowLayout();
    void SetUpRandomLogos();
    void SetUpTestControls();
    FileOpener fileOpener_;
    // Picture message box: the last change of its document (position, characters added).
    int pictureTextChangePos_ = 0;
    int pictureTextChangeAdded_ = 0;
    bool trimmingPictureText_ = false;
    bool randomLogoBusy_ = false;
    bool randomLogoCancelled_ = false;
    int randomLogoRefreshTimeOutMs_ = kRandomLogoRefreshTimeOutMs;
    // The logo tab's controls in the run lock, all but the random logos' command (RandomLogos.cpp).
    void AddLogoTabToRunLock();
    // The WAP push picture as last read for the preview, and its file's stamp then.
    struct PreviewPicture {
        QString path;
        FileStamp stamp;
        PictureFile read;
    };
    PreviewPicture previewPicture_;

public:
    // == end composition ==

    // == Recipients list, phone book and its dialogs, templates ==
    // (Recipients.cpp, Phonebook.cpp, Templates.cpp)
    void ConnectRecipientCommands();

    // The recipients list (the rows of grdRecipients). Each command rebuilds the current job
    // preview after it changed the rows.
    // Adds to count the number of rows whose normalized number repeats an earlier one (in the
    // order of the duplicate search); true when there is any. The grid stays as it is.
    bool DuplicatesFoundWithinCurrentRecipients(int32_t& count);
    // Appends one row: name, number, Variable1 to Variable3.
    void AppendRecipientRow(const QString& name, const QString& number, const QString& variable1 = QString(),
                            const QString& variable2 = QString(), const QString& variable3 = QString()) override;
    void cmdAddToRecipientList_Click();
    // Appends the selected phone book rows ("<<", Enter and double click in the phone book grid).
    void AddSelectedPhonebookRowsToRecipients();
    // Removes the selected rows (cmdRemove, Delete and double click in the grid); no question.
    void RemoveSelectedRecipients();
    void cmdClearList_Click();
    // Searches for repeated numbers and, when the user agrees, keeps one row per number.
    void SearchAndRemoveDuplicates();
    void cmdImportRecipientsFromFile_Click();
    // Key handlers of the two grids (the buttons beside them pass their keys on); true when the
    // key was used.
    bool grdRecipients_KeyDown(int key, Qt::KeyboardModifiers modifiers);
    bool grdRecipients_KeyPress(int keyAscii);
    bool grdPhonebook_KeyDown(int key, Qt::KeyboardModifiers modifiers);
    bool grdPhonebook_KeyPress(int keyAscii);
    // The popup menus at the mouse pointer, with the remembered default item.
    void ShowRecipientsPopupMenu();
    void ShowPhonebookPopupMenu();
    // The remembered default items of the popup menus (phone book: 1 select all, 2 add, 3 delete,
    // 4 copy; recipients: 5 select all, 6 remove, 7 clear, 8 duplicates, 9 copy).
    int16_t PhonebookLastCommand = 0;
    int16_t RecipientsLastCommand = 0;

    // The phone book (Phonebook.cpp).
    // Queries the phone book again for the search text (txtFilter's change, the language switch,
    // Delete); asked for while a search runs, it runs once more when that one ends.
    void txtFilter_Change();
    // The phone book's searches (how many ran, whether one runs now).
    const CoalescedSearch& PhonebookSearches() const { return phonebookSearch_; }
    // fraPhonebook: "Phonebook / <n> Records" for the rows the query shows.
    void UpdatePhonebookFrameCaption();
    // Stores the editor into the record being edited, or into a new one when none is.
    void cmdUpdate_Click();
    // Deletes the selected records after the user's confirmation.
    void DeleteSelectedPhonebookRecords();
    // Opens the new-entry dialog.
    void cmdAddNew_Click();
    // Stores a new record from the input form's txtPhonebookName, txtPhonebookPhoneNumber and
    // txtPhonebookVariableField_1..3 and selects it in the grid.
    void SaveNewPhoneBookRecord(QWidget& inputForm);
    // Makes the row of that record the current row (the last row when the grid does not show it)
    // and scrolls it into view.
    void SetCorrectTopRowWithinPhonebook(int32_t id);
    // The ID of the record in the editor (0 until one is loaded).
    int32_t CurrentPhonebookID() const { return currentPhonebookID_; }

    // Message templates (Templates.cpp).
    void grdTemplates_Click();
    void cmdTemplateAddnew_Click();
    void cmdTemplateSave_Click();
    void cmdTemplateDelete_Click();
    void cmdTemplateCopy_Click();
    void txtTemplateMessage_Change();
    // The ID of the template loaded into the editor or added last (0 until then).
    int32_t CurrentTemplateID = 0;
    // == end recipients ==

    // == Send and preview commands, shutdown, job info tab, Account menu ==
    // (SendCommand.cpp, SendSubmissionView.cpp, JobInfoTab.cpp)
    void ConnectSendCommands();

    // The window's sender, message inputs, notification controls and recipients grid as the
    // batch submission and the checks before a send read them. Check boxes give 0 (clear),
    // 1 (ticked) or 2 (grayed); multi-line boxes their text with CR LF line ends.
    class SubmissionView : public SubmissionWindowView {
    public:
        explicit SubmissionView(const frmSMSVantor& window) : w_(window) {}
        QString OriginatorText() const override;
        QString SMSText() const override;
        int FlashingSMSValue() const override;
        int BlinkingSMSValue() const override;
        int ReplaceMessageValue() const override;
        QString MCCText() const override;
        QString MNCText() const override;
        int RandomLogoValue() const override;
        QString PathLogoText() const override;
        QString PathRingtoneText() const override;
        QString PictureMessageText() const override;
        QString PathPictureMessageText() const override;
        QString VCardNameText() const override;
        QString VCardPhoneNumberText() const override;
        int VCardBlinkingSMSValue() const override;
        QString UnicodeText() const override;
        int FlashingSMSUnicodeValue() const override;
        int ReplaceMessageUnicodeValue() const override;
        QString WAPPushSMSDescriptionText() const override;
        QString WAPPushSMSPicturePathText() const override;
        QString MessageDataText() const override;
        QString XSerText() const override;
        int UseOTADeliveryNotificationsValue() const override;
        int DeliveryNotificationDeliveredValue() const override;
        int DeliveryNotificationBufferedValue() const override;
        int DeliveryNotificationNotDeliveredValue() const override;
        int DeliveryNotificationAutomaticDeactivationValue() const override;
        QString RecipientDeliveryNotificationText() const override;
        QString RecipientCell(int row, int col) const override;

    private:
        const frmSMSVantor& w_;
    };
    SubmissionWindowView& SubmissionInputs() { return submissionView_; }

    // The Send command: the checks and questions in their order; at the confirmation the job's
    // snapshot, from which alone the job row and the messages are built (one per recipient and
    // planned send time, handed over in batches of Stepsize); the success message and the
    // balance in the caption. It is a run: it does not start while another one is active.
    void cmdSend_Click();
    bool SendRunning() const { return sendRunning_; }
    // The Preview command: the personalised text SMS of every recipient in the preview window.
    void cmdPreviewSMSJob_Click();
    // The UTC date-time (to the second) that the Send command takes for the transaction
    // references and, in local time, for the past-time check; tests give a fixed clock (an empty
    // one is the system's).
    using SendClock = std::function<double()>;
    void SetSendClock(SendClock clock) { sendClock_ = std::move(clock); }

    // The job info tab: the remarks and notification options stored as start-up defaults, the
    // notification number picked from the phone book or unlocked.
    void cmdSaveCurrentJobRemarksAsDefault_Click();
    void cmdSelectRecipientDeliveryNotification_Click();
    void cmdUnlockNotificationRecipient_Click();
    // Account / Originators: the originator check dialog for txtOriginator.
    void mnuOriginators_Click();
    // The originator check dialog (sender mode when unlockOriginator) for the number, modal over
    // the owner, with this window's account boxes.
    void OpenOriginatorCheck(bool unlockOriginator, const QString& number, QWidget* owner);

private:
    // The messages of the job built and handed over; false when a batch failed.
    bool SendMessagesInBatches(const JobSnapshot& job, int32_t jobId, SendLock& lock);
    double SendNowUtc() const;
    SubmissionView submissionView_{*this};
    SendClock sendClock_;
    bool sendRunning_ = false;
    QString jobCaption_;  // the last caption a Send's progress or end set

public:
    // == end send ==

    // == Job log and send journal menus == (JournalMenus.cpp)
    void ConnectJournalCommands();
    // Account menu: the send journal of all jobs, and the job log; each a fresh modal window.
    void mnuSendlog_Click();
    void mnuJoblog_Click();
    // == end journals ==

    // == Text file and earlier-database imports == (ImportMenus.cpp)
    void ConnectImportCommands();
    // == end imports ==

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ConnectCommands();
    void mnuLanguage_Click(int index);
    void mnuOpenDatabase_Click();
    void mnuGeneralSettings_Click();
    void cboJobRemarks_Changed(int n, bool byClick);
    void grdPhonebook_Click();
    void BindPhonebookGrid();
    // One search for the box's text: the data control, the grid and the frame caption.
    void SearchPhonebook();
    CoalescedSearch phonebookSearch_;
    // The query of a number's name in the phone book query (its values, then the number).
    QString PhonebookNameByNumberQuery();
    // The phone book data control back on its first record (a failure is ignored).
    void PhonebookToFirstRecord();
    // The phone book's titles and frame caption in the current language (the search again only
    // when the data control does not show the search box's query).
    void ShowPhonebookInLanguage();
    void SetStartupColumnWidths();
    // The columns keep their proportions and fill the grid less 380 twips for the scroll bar;
    // the numbers show whole (SetCellsFit).
    void RedistributeColumnWidths(ui::FlexGrid& grid);
    EditionContext Edition();
    void Form_Unload();
    // The controls the runs lock (WindowLayout.cpp), and the lock following state.Runs.
    void SetUpRunLock();
    void RunStateChanged(bool active);
    ControlLock runLock_;
    int runListener_ = 0;
    bool closeAfterRun_ = false;

    ClientState& state_;
    std::unique_ptr<SettingsStore> settings_;
    // Shown while an opening of the database makes its indexes.
    IndexWorkNotice indexWorkNotice_{state_};
    // Told when the open database file loses its name; the window's database path follows a move.
    void FollowMovedDatabase(const QString& currentPath);
    DatabaseMoveNotice moveNotice_{state_, this, [this](const QString& path) { FollowMovedDatabase(path); },
                                   [this](const QString& path) { OpenDatabaseFile(path); }};
    QPointer<QObject> oldWindowProcTabMain_;
    DialogOpener generalSettingsOpener_;
    int32_t currentPhonebookID_ = 0;
    // The lines of lstCurrentJob, read from the recipients grid when shown.
    CurrentJobLines currentJobLines_{[this](int row, int col) { return RecipientGridText(row, col); }};
    bool unloaded_ = false;
    void BuildMenus();
    void BuildGeneralTab(QWidget* page);
    void BuildRecipientsTab(QWidget* page);
    void BuildTextSMSTab(QWidget* page);
    void BuildLogoTab(QWidget* page);
    void BuildSimpleTypeTabs();
    void BuildMessageWaitingTab(QWidget* page);
    void BuildUnicodeTab(QWidget* page);
    void BuildWAPPushTab(QWidget* page);
    void BuildTestTabs();
    void BuildJobinfoTab(QWidget* page);
};

}  // namespace client

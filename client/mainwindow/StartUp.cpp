// Start-up, database opening, shutdown, the menu commands of the shell and the controls that the
// settings and the edition profile set on the main window.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <algorithm>
#include <cstring>
#include <vector>

#include "db/Database.h"
#include "db/DbError.h"
#include "foundation/DateTimeConversion.h"
#include "foundation/DistinctValues.h"
#include "foundation/FailureReport.h"
#include "foundation/FileKinds.h"
#include "foundation/FileReading.h"
#include "foundation/FormHelpers.h"
#include "foundation/GridHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/LastLanguage.h"
#include "foundation/PasswordKeyReport.h"
#include "foundation/QtTranslations.h"
#include "foundation/TabOrder.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/UrlTransfer.h"
#include "mainwindow/frmSMSVantor.h"
#include "os/Folders.h"
#include "sending/BalanceQuery.h"
#include "sending/DeferredDelivery.h"
#include "sending/JobValues.h"
#include "sending/frmDeferredDeliveryTime.h"
#include "ui/BoundGridModel.h"
#include "ui/FlexGrid.h"
#include "ui/LazyComboBox.h"
#include "ui/LazyValueListModel.h"
#include "ui/PromptService.h"
#include "ui/Twips.h"
#include "vb/Conversion.h"

namespace client {
namespace {

// An installation file that is there but cannot be read: the file, the reason, the defaults used.
constexpr int kTextConfigUnreadable = 1104;

// The current date and time as the schedule keeps it.
QString DateTextNow() {
    return FormatDateText(CurrentLocalDateTime());
}

}  // namespace

EditionContext frmSMSVantor::Edition() {
    EditionContext context{state_};
    context.mainWindow = this;
    context.showMessage = [this](const QString& text, const QString& caption, MessageIcon icon) {
        ui::MsgBoxIcon i = ui::MsgBoxIcon::None;
        if (icon == MessageIcon::Information) i = ui::MsgBoxIcon::Information;
        if (icon == MessageIcon::Exclamation) i = ui::MsgBoxIcon::Exclamation;
        if (icon == MessageIcon::Critical) i = ui::MsgBoxIcon::Critical;
        ui::MsgBox(text, ui::MsgBoxButtons::OKOnly, i, ui::MsgBoxDefault::Button1,
                   caption.isEmpty() ? state_.ApplicationTitle : caption, this);
    };
    return context;
}

// --- The edition profile's view of the window ---------------------------------------------

void frmSMSVantor::SetCaption(const QString& caption) {
    setWindowTitle(caption);
}

void frmSMSVantor::ShowEditionMenus() {
    for (QMenu* m : {mnuFile, mnuAccount, mnuSettings, mnuInfo}) m->menuAction()->setVisible(true);
    for (QAction* a : mnuFile->actions()) a->setVisible(true);
    for (QAction* a : mnuAccount->actions())
        a->setVisible(a != mnuSeparator04a && a != mnuTest01 && a != mnuCreditTest);
    for (QAction* a : mnuSettings->actions()) a->setVisible(true);
    for (QAction* a : mnuInfo->actions()) a->setVisible(true);
    // "Account" and "Info" have the same caption in every language.
    mnuAccount->setTitle(QStringLiteral("Account"));
    mnuInfo->setTitle(QStringLiteral("Info"));
}

void frmSMSVantor::SetMenuCaption(const QString& menuName, const QString& caption) {
    const QString& name = menuName;  // array items are named "mnuLanguage_1"
    for (QMenu* m : {mnuFile, mnuAccount, mnuSettings, mnuInfo}) {
        if (m->objectName() == name) {
            m->setTitle(caption);
            return;
        }
    }
    if (QAction* a = findChild<QAction*>(name)) a->setText(caption);
}

void frmSMSVantor::PlaceSMSTypeOption(int index, const QString& tag, int, int, int, bool visible) {
    if (index < 0 || index > 8) return;
    optSMSType[index]->setProperty("Tag", tag);
    optSMSType[index]->setVisible(visible);
}

int frmSMSVantor::CurrentMainTab() const {
    return TabMain->currentIndex();
}

void frmSMSVantor::SetProductPicture(bool visible, int, int) {
    imgSMSVantor->setVisible(visible);
}

// --- The settings loaders' view of the window ---------------------------------------------

void frmSMSVantor::SetAccountTexts(const QString& userkey, const QString& password, const QString& originator) {
    txtUserkey->setText(userkey);
    txtPassword->setText(password);
    txtOriginator->setText(originator);
}

void frmSMSVantor::SetLanguageMenuChecked(int item, bool checked) {
    if (item >= 1 && item <= 2) mnuLanguage[item]->setChecked(checked);
}

bool frmSMSVantor::SMSTypeOptionChecked(int index) const {
    return index >= 0 && index < 9 && optSMSType[index]->isChecked();
}

void frmSMSVantor::SetSMSTypeOptionChecked(int index, bool checked) {
    if (index < 0 || index >= 9) return;
    optSMSType[index]->setChecked(checked);
}

void frmSMSVantor::SetSMSTypeOptionEnabled(int index, bool enabled) {
    if (index >= 0 && index < 9) optSMSType[index]->setEnabled(enabled);
}

QString frmSMSVantor::SMSTypeOptionTag(int index) const {
    return (index >= 0 && index < 9) ? optSMSType[index]->property("Tag").toString() : QString();
}

void frmSMSVantor::SetSendButtonEnabled(bool enabled) {
    cmdSend->setEnabled(enabled);
}
void frmSMSVantor::SetSendButtonCaption(const QString& caption) {
    cmdSend->setText(caption);
}

void frmSMSVantor::FillJobRemarksCombo(int n) {
    // The distinct values of the Jobs column of the same number, alphabetically, keeping the
    // combo's text; the list reads them a page at a time when it is opened. No row leaves the
    // list as it was; a failure ends it quietly.
    if (n < 1 || n > 6 || !state_.CurrentDatabase.IsOpen()) return;
    try {
        const DistinctValues values(state_.CurrentDatabase, QStringLiteral("Jobs"),
                                    SettingKey(keys::JobRemarksField, n));
        if (!values.Any()) return;
        ui::LazyComboBox* combo = cboJobRemarks[n];
        const QString text = combo->currentText();
        combo->SetValueModel(new ui::LazyValueListModel(values.Reader()));
        combo->setEditText(text);
    } catch (const std::exception&) {
    }
}

void frmSMSVantor::SetJobRemarksText(int n, const QString& text) {
    if (n >= 1 && n <= 6) cboJobRemarks[n]->setEditText(text);
}

void frmSMSVantor::SetUseOTADeliveryNotifications(bool checked) {
    chkUseOTADeliveryNotifications->setChecked(checked);
}
void frmSMSVantor::SetRecipientDeliveryNotification(const QString& number) {
    txtRecipientDeliveryNotification->setText(number);
}
void frmSMSVantor::SetDeliveryNotificationBuffered(bool checked) {
    chkDeliveryNotificationBuffered->setChecked(checked);
}
void frmSMSVantor::SetDeliveryNotificationDelivered(bool checked) {
    chkDeliveryNotificationDelivered->setChecked(checked);
}
void frmSMSVantor::SetDeliveryNotificationNotDelivered(bool checked) {
    chkDeliveryNotificationNotDelivered->setChecked(checked);
}
void frmSMSVantor::SetDeliveryNotificationAutomaticDeactivation(bool checked) {
    chkDeliveryNotificationAutomaticDeactivation->setChecked(checked);
}
void frmSMSVantor::SetDeliveryNotificationShowWarning(bool checked) {
    chkDeliveryNotificationShowWarning->setChecked(checked);
}

// --- The sending engine's view of the window ---------------------------------------------

QString frmSMSVantor::JobRemarksText(int n) const {
    return (n >= 1 && n <= 6) ? cboJobRemarks[n]->currentText() : QString();
}

QString frmSMSVantor::JobRemarksMemo() const {
    return CrLfText(*txtJobRemarksMemo);
}

int frmSMSVantor::RecipientGridRows() const {
    return grdRecipients->Rows();
}
QString frmSMSVantor::UserkeyText() const {
    return txtUserkey->text();
}
QString frmSMSVantor::PasswordText() const {
    return txtPassword->text();
}

void frmSMSVantor::cboJobRemarks_Changed(int n, bool byClick) {
    // A pick from the list always fills the other remarks; typing only while this window is the
    // active one, the combo has the focus and its text is not empty.
    if (!byClick) {
        QComboBox* combo = cboJobRemarks[n];
        if (!isVisible() || !isActiveWindow() || !combo->hasFocus() || combo->currentText().isEmpty()) return;
    }
    try {
        AutoFillJobRemarks(state_, n, *this);
    } catch (const vb::VbError& e) {
        ui::MsgBox(e.Description(), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Exclamation, ui::MsgBoxDefault::Button1,
                   state_.ApplicationTitle, this);
    }
}

// --- The current job on the General tab --------------------------------------------------

QString frmSMSVantor::RecipientGridText(int row, int col) const {
    // The list may ask for a line while the grid is being changed, before the preview follows.
    if (row < 0 || row >= grdRecipients->Rows() || col < 0 || col >= grdRecipients->Cols()) return QString();
    return grdRecipients->TextMatrix(row, col);
}
void frmSMSVantor::SetCurrentRecipientsCaption(const QString& caption) {
    lblCurrentRecipients->setText(caption);
}
void frmSMSVantor::SetCurrentJobFrameCaption(const QString& caption) {
    fraCurrentJob->setTitle(caption);
}
void frmSMSVantor::SetAutoGeneratedRemarkCaption(int n, const QString& caption) {
    if (n >= 1 && n <= 8) lblAutoGeneratedRemarks[n]->setText(caption);
}
void frmSMSVantor::SetAutoGeneratedRemarkVisible(int n, bool visible) {
    if (n >= 1 && n <= 8) lblAutoGeneratedRemarks[n]->setVisible(visible);
}
void frmSMSVantor::UpdateCurrentJobPreview(int16_t nLanguage) {
    client::UpdateCurrentJobPreview(state_, *this, *this, nLanguage);
}

// --- Grids ---------------------------------------------------------------------------------

void frmSMSVantor::SetStartupColumnWidths() {
    const auto round = [](double v) { return vb::RoundHalfEven(v); };
    const double wt = grdTemplates->WidthTwips();
    if (grdTemplates->Cols() >= 2) {
        grdTemplates->SetColWidth(0, 0);
        grdTemplates->SetColWidth(1, round(wt / 1.1));
    }
    const double wp = grdPhonebook->WidthTwips();
    if (grdPhonebook->Cols() >= 6) {
        grdPhonebook->SetColWidth(0, 0);
        for (int c : {1, 2}) grdPhonebook->SetColWidth(c, round(wp / 4));
        for (int c : {3, 4, 5}) grdPhonebook->SetColWidth(c, round(wp / 7));
    }
    const double wr = grdRecipients->WidthTwips();
    for (int c : {0, 1}) {
        grdRecipients->SetColWidth(c, round(wr / 2.3));
        grdRecipients->SetColAlignment(c, 1);  // left, centred vertically
    }
    for (int c : {2, 3, 4}) grdRecipients->SetColWidth(c, 0);
    // The numbers show whole.
    grdRecipients->SetCellsFit(1, true);
    if (grdPhonebook->Cols() >= 6) grdPhonebook->SetCellsFit(2, true);
}

void frmSMSVantor::RedistributeColumnWidths(ui::FlexGrid& grid) {
    double sum = 0;
    // By the widths asked for (or dragged to), not by those a title widened: a title fitted while
    // the grid was still small would otherwise take the room of the other columns for good.
    for (int c = 0; c < grid.Cols(); ++c) sum += std::max(0.0, grid.ShareWidth(c));
    if (sum <= 0) return;  // nothing to keep in proportion
    const double room = std::max(0.0, grid.WidthTwips() - 380);
    std::vector<double> widths;
    for (int c = 0; c < grid.Cols(); ++c)
        widths.push_back(vb::RoundHalfEven(room * std::max(0.0, grid.ShareWidth(c)) / sum));
    for (int c = 0; c < grid.Cols(); ++c) grid.SetColWidth(c, widths[c]);
    // A column of numbers gets the width of its widest number. In the recipients list the room
    // comes from the name; the phone book scrolls sideways and keeps its other columns as they are.
    FitCellsInSharedWidths(grid, widths, &grid == grdRecipients);
}

bool frmSMSVantor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && (watched == grdRecipients || watched == grdPhonebook))
        RedistributeColumnWidths(*static_cast<ui::FlexGrid*>(watched));
    return QMainWindow::eventFilter(watched, event);
}

// --- Start-up ---------------------------------------------------------------------------

void frmSMSVantor::FormLoadWithoutSubClassing(const QString& commandLine) {
    if (const QString named = CommandLineDatabasePath(commandLine); !named.isEmpty()) state_.DatabasePath = named;
    CenterForm(*this);
    OpenDatabaseAndLoadSettings();
    TabMain->setCurrentIndex(TabGeneral);
    SetTabOrder(*this);
    if (commandLine != QLatin1String("DESIGNMODE")) {
        HookMainTabWheel(oldWindowProcTabMain_, {TabMain, grdRecipients, grdPhonebook, scrlVertical});
    }
}

void frmSMSVantor::OpenDatabaseAndLoadSettings() {
    EditionContext edition = Edition();
    int16_t value = 0;
    int32_t number = 0;
    QString text;
    int16_t flag = 0;
    const auto property = [&](int item, int16_t v = 0) {
        value = v;
        number = 0;
        text.clear();
        flag = 0;
        GetReleaseVersionProperty(edition, item, value, number, text, flag);
    };
    property(2);     // 1. the SMS type options
    property(3);     // 2. start-up hook
    property(1, 1);  // 3. title and English menus
    ui::SetDefaultPromptCaption(state_.ApplicationTitle);
    property(42);  // 4. the default database path when none is given
    property(59);  // 5. product picture
    // 6. the schedule of the job being prepared
    DeferredDeliverySettingsRecord& d = state_.DeferredDeliverySettings;
    d.UseDeferredDeliveryTime = false;
    property(36, 0);
    d.ReleaseVersionReserved = value;
    d.SingleSMS = true;
    d.PeriodicSMS = false;
    d.PeriodicSMSTimeMode = 0;
    d.SingleSMSDeliveryTime = DateTextNow();
    d.PeriodicSMSStartingDate = DateTextNow();
    d.PeriodicSMSEndingDate = DateTextNow();
    d.NumberOfMessages = QStringLiteral("1");
    d.WaitingTime = QStringLiteral("1");
    d.WaitingPeriod = 2;
    // 7. the send journal filter flags
    SendLogFilterSettings& f = state_.SendLogFilter;
    f.NameFilterActive = f.RecipientFilterActive = f.DeliveryStatusFilterActive = f.ReasonCodeFilterActive = false;
    f.JobIDFilterActive = false;
    f.JobIDFilterValue = 0;
    // 8. the design font of the account box
    const QFont font = txtUserkey->font();
    state_.DefaultFont.SpecificFontUsed = false;
    state_.DefaultFont.FontName = font.family();
    state_.DefaultFont.FontSize = static_cast<float>(font.pointSizeF());
    state_.DefaultFont.FontBold = font.bold();
    state_.DefaultFont.FontItalic = font.italic();
    // 9. the settings data control: from here on settings can be read and written
    dtaSettings.SetDatabaseName(state_.DatabasePath);
    dtaSettings.SetRecordSource(QStringLiteral("select * from Settings"));
    dtaSettings.Refresh();
    // 10.-11. the settings
    LoadGeneralSettingsFromDatabase(*settings_, state_, this);
    // Qt's own texts (the buttons of message boxes) follow the stored language from here on, so a
    // message of the start-up itself has buttons in the language of its text.
    InstallQtTranslations(state_.Language);
    LoadLogColumnVisibility(*settings_, state_);
    // A stored password that the protection key cannot open leaves the password box empty: the
    // user is told why, with the key file named (the stored value stays).
    ReportUnreadableStoredPassword(state_, *settings_, this);
    // An SMSVantor.conf that is not a regular file, is too large or cannot be read is not used
    // (its defaults stand): the user is told which file and why.
    if (const ServiceWebSite site = LoadServiceWebSite(); site.failure != os::FileReadFailure::None) {
        const QString text = IsFileReadRefused(site.failure)
                                 ? FileReadRefusedText(state_.Language, site.file, site.failure, kConfigFileBytes)
                                 : FillTextMarks(GetLanguageText(state_.Language, kTextConfigUnreadable),
                                                 {site.file, QString::fromLocal8Bit(std::strerror(site.error))});
        ui::MsgBox(text, ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Exclamation, ui::MsgBoxDefault::Button1,
                   state_.ApplicationTitle, this);
    }
    // 12. the counters of the text boxes are recomputed by their change handlers.
    // 13. the shared database and the send journal recordset
    db::Database database = db::Database::Open(state_.DatabasePath);
    auto journal = std::make_shared<db::Recordset>(database, QStringLiteral("select * from SendJournal"));
    state_.SendJournalRecordset = journal;
    state_.CurrentDatabase = database;
    state_.LostDatabase.reset();
    // 14.-15. the phone book
    state_.PhonebookSortMode = 1;
    const PhonebookQuery q = BuildPhonebookQuery(txtFilter->text());
    dtaPhonebook.SetDatabaseName(state_.DatabasePath);
    dtaPhonebook.SetRecordSource(q.sql, q.params);
    dtaPhonebook.Refresh();
    BindPhonebookGrid();
    // 16. the country list
    dtaCountrys.SetDatabaseName(state_.DatabasePath);
    dtaCountrys.SetRecordSource(QStringLiteral("select Country from Networks group by Country order by Country"));
    dtaCountrys.Refresh();
    lstCountrys->clear();
    for (db::Recordset& rs = dtaCountrys.Recordset(); !rs.Eof(); rs.MoveNext())
        lstCountrys->addItem(rs.Value(QStringLiteral("Country")).toString());
    // 17.-18. networks and templates
    dtaNetworks.SetDatabaseName(state_.DatabasePath);
    dtaNetworks.SetRecordSource(QStringLiteral("select * from Networks order by Country, MCC, MNC"));
    dtaNetworks.Refresh();
    dtaTemplates.SetDatabaseName(state_.DatabasePath);
    dtaTemplates.SetRecordSource(QStringLiteral("select * from Templates order by ID"));
    dtaTemplates.Refresh();
    if (qobject_cast<ui::BoundGridModel*>(&grdTemplates->Backing()) == nullptr)
        grdTemplates->SetBacking(new ui::BoundGridModel(&dtaTemplates));
    // 19. column widths; 20. the phone book editor; 21. logos; 22. fonts; 23. language
    SetStartupColumnWidths();
    grdPhonebook_Click();
    LoadRandomLogoImages();
    ApplyFontSettings(state_, *this);
    AdjustLanguageSettings(state_.Language);
    // 24. remark defaults and notification options; 25. edition defaults (no effect here)
    LoadJobRemarksDefaults(*settings_, *this);
    ApplyReleaseVersionDefaultSettings();
    ApplyReleaseVersionDefaultSettings();
}

bool frmSMSVantor::OpenDatabaseFile(const QString& path) {
    // A run writes into the open database until it ends.
    if (RunActive()) return false;
    // The new file is checked before anything is released, so a bad file leaves the open
    // database and all state as they were.
    try {
        db::Database probe = db::Database::Open(path);
        Q_UNUSED(probe);
    } catch (const vb::VbError& e) {
        ui::MsgBox(FailureDescription(state_.Language, e), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Exclamation,
                   ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this);
        return false;
    }
    const QString previous = state_.DatabasePath;
    state_.DatabasePath = path;
    try {
        OpenDatabaseAndLoadSettings();
    } catch (const std::exception& e) {
        // A failure after the check (the file changed meanwhile): report it and go back.
        ui::MsgBox(QString::fromLocal8Bit(e.what()), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Exclamation,
                   ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this);
        state_.DatabasePath = previous;
        try {
            OpenDatabaseAndLoadSettings();
        } catch (const std::exception&) {
        }
        return false;
    }
    update();
    PaintPicturePreview();
    return true;
}

// --- Commands ---------------------------------------------------------------------------

void frmSMSVantor::ConnectCommands() {
    ConnectCompositionCommands();
    ConnectRecipientCommands();
    ConnectSendCommands();
    ConnectJournalCommands();
    ConnectImportCommands();
    grdRecipients->installEventFilter(this);
    // A number longer than its column has room for takes room from the other columns.
    for (ui::FlexGrid* grid : {grdRecipients, grdPhonebook})
        connect(grid, &ui::FlexGrid::CellsFitChanged, this, [this, grid] { RedistributeColumnWidths(*grid); });
    connect(chkUseOTADeliveryNotifications, &QCheckBox::toggled, this,
            Handler([this](bool on) { SetOTANotificationControlsEnabled(on); }));
    connect(txtRecipientDeliveryNotification, &QLineEdit::textChanged, this,
            Handler([this] { UpdateOTANotificationCaptions(state_.Language); }));
    grdPhonebook->installEventFilter(this);
    connect(mnuLanguage[1], &QAction::triggered, this, Handler([this] { mnuLanguage_Click(1); }));
    connect(mnuLanguage[2], &QAction::triggered, this, Handler([this] { mnuLanguage_Click(2); }));
    connect(mnuOpenDatabase, &QAction::triggered, this, Handler([this] { mnuOpenDatabase_Click(); }));
    connect(mnuGeneralSettings, &QAction::triggered, this, Handler([this] { mnuGeneralSettings_Click(); }));
    connect(cmdDeferredDeliveryTime, &QPushButton::clicked, this, Handler([this] {
                if (RunActive()) return;
                frmDeferredDeliveryTime dialog(state_, [this](int16_t language) { UpdateCurrentJobPreview(language); });
                ui::ShowModal(&dialog, this);
            }));
    // The balance query is a gateway exchange: a run of its own.
    connect(mnuShowCredits, &QAction::triggered, this, Handler([this] {
                const std::optional<RunGuard::Hold> run = state_.Runs.TryBegin();
                if (run) ShowCurrentBalance(state_, *this, true);
            }));
    for (int n = 1; n <= 6; ++n) {
        connect(cboJobRemarks[n], &QComboBox::activated, this, Handler([this, n] { cboJobRemarks_Changed(n, true); }));
        connect(cboJobRemarks[n], &QComboBox::editTextChanged, this,
                Handler([this, n] { cboJobRemarks_Changed(n, false); }));
    }
    connect(mnuExit, &QAction::triggered, this, Handler([this] { close(); }));
    // The Account and Info pages and the version box are edition properties.
    const auto editionCommand = [this](QAction* item, int property) {
        connect(item, &QAction::triggered, this, Handler([this, property] {
                    EditionContext edition = Edition();
                    int16_t value = state_.Language;
                    int32_t number = 0;
                    QString text;
                    int16_t flag = 0;
                    GetReleaseVersionProperty(edition, property, value, number, text, flag);
                }));
    };
    editionCommand(mnuRegistration, 55);
    editionCommand(mnuBuyCredits, 54);
    editionCommand(mnuTest01, 68);
    editionCommand(mnuInfoItems[1], 56);
    for (int i = 2; i <= 9; ++i) editionCommand(mnuInfoItems[i], 26 + i);  // properties 28 to 35
    // The open database in the program the desktop associates with its type.
    connect(mnuOpenDatabaseWithAccess2000, &QAction::triggered, this,
            Handler([this] { OpenInAssociatedProgram(state_.DatabasePath); }));
}

void frmSMSVantor::mnuLanguage_Click(int index) {
    // The job being sent keeps its language; the captions change after it.
    if (RunActive()) return;
    if (index == 1 || index == 2) {
        mnuLanguage[1]->setChecked(index == 1);
        mnuLanguage[2]->setChecked(index == 2);
        state_.Language = static_cast<int16_t>(index);
        RememberLanguage(state_.Language);
    }
    ui::BroadcastAdjustLanguageSettings(state_.Language);
}

void frmSMSVantor::mnuOpenDatabase_Click() {
    ui::FileDialogRequest request;
    request.mode = ui::FileDialogRequest::Mode::Open;
    EditionContext edition = Edition();
    request.filter = GetLanguageText(state_.Language, 342).replace(kTextMark, GetReleaseVersionText(edition, 44));
    request.fileName = state_.DatabasePath;
    request.kinds = ProgramFileKinds(state_.Language, FileKindOf::Database);
    request.owner = this;
    const std::optional<QString> chosen = ui::Prompts().ShowFileDialog(request);
    if (!chosen || chosen->isEmpty()) return;
    OpenDatabaseFile(*chosen);
}

void frmSMSVantor::mnuGeneralSettings_Click() {
    if (RunActive()) return;
    if (generalSettingsOpener_) generalSettingsOpener_(*this);
}

// --- Shutdown ---------------------------------------------------------------------------

void frmSMSVantor::closeEvent(QCloseEvent* event) {
    if (phonebookSearch_.Running()) {
        // The phone book's search holds the database in a step: the window closes when it ends.
        phonebookSearch_.WantClose();
        event->ignore();
        return;
    }
    if (RunActive()) {
        // The window closes when the run has ended; a logo download stops at once.
        closeAfterRun_ = true;
        if (randomLogoBusy_) Inet1->Cancel();
        event->ignore();
        return;
    }
    Form_Unload();
    event->accept();
    // Every other window goes with the main window.
    for (QWidget* form : ui::LoadedForms())
        if (form != this) form->close();
}

void frmSMSVantor::FollowMovedDatabase(const QString& currentPath) {
    // Only for the database the window works on (and so every window that takes its path).
    try {
        if (!state_.CurrentDatabase.IsOpen() || state_.CurrentDatabase.Path() != currentPath) return;
    } catch (const std::exception&) {
        return;
    }
    for (db::DataControl* c : {&dtaSettings, &dtaPhonebook, &dtaCountrys, &dtaNetworks, &dtaTemplates})
        if (c->DatabaseName() == state_.DatabasePath) c->SetDatabaseName(currentPath);
    state_.DatabasePath = currentPath;
}

void frmSMSVantor::Form_Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    // A database whose file lost its name while open is told of before it closes (its rows go into
    // the file where it is now as it closes).
    if (state_.CurrentDatabase.IsOpen()) {
        try {
            state_.CurrentDatabase.CheckFileName();
        } catch (const std::exception&) {
        }
    }
    moveNotice_.Flush(DatabaseMoveNotice::When::Closing);
    if (state_.SendJournalRecordset) state_.SendJournalRecordset->Close();
    state_.SendJournalRecordset.reset();
    for (db::DataControl* c : {&dtaSettings, &dtaPhonebook, &dtaCountrys, &dtaNetworks, &dtaTemplates}) c->Close();
    state_.CurrentDatabase.Close();
    state_.CurrentDatabase = db::Database();
    UnhookWheel(oldWindowProcTabMain_);
}

}  // namespace client

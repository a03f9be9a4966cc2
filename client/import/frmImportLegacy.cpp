#include "import/frmImportLegacy.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <optional>

#include "foundation/ClientState.h"
#include "foundation/EditionProfile.h"
#include "foundation/FileKinds.h"
#include "foundation/FileReading.h"
#include "foundation/FormHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "foundation/TabOrder.h"
#include "import/LegacyDatabaseImport.h"
#include "sending/MainWindowView.h"
#include "ui/Hourglass.h"
#include "ui/PromptService.h"

namespace client {
namespace {

constexpr int kProductNameProperty = 44;

// Added to the closing message when the settings import left a password out.
constexpr int kPasswordNotImportedText = 1002;
constexpr int kPasswordNotOpenedText = 1045;

// The closing message of an import that the user stopped.
constexpr int kImportStoppedText = 1008;
// The closing message of an import that met a file another program is writing, and the status
// lines of such a file and of the private copy of a file with a log.
constexpr int kImportFileBusyText = 1213;
constexpr int kCopyingStatusText = 1214;
constexpr int kFileBusyStatusText = 1215;

// Kind texts of the four boxes.
constexpr int kPhonebookText = 332;
constexpr int kSendlogText = 333;
constexpr int kSettingsText = 334;
constexpr int kTemplatesText = 335;

}  // namespace

// While the file is read: the commands that would start another read, and the boxes, wait; Close
// stays and ends the read.
class frmImportLegacy::ReadScope {
public:
    explicit ReadScope(frmImportLegacy& dialog) : dialog_(dialog) { dialog_.BeginRead(); }
    ~ReadScope() { dialog_.EndRead(); }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    frmImportLegacy& dialog_;
};

frmImportLegacy::frmImportLegacy(MainWindowView& mainWindow, QWidget* parent)
    : QDialog(parent ? parent : mainWindow.Widget()), mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("frmImportLegacy"));
    // A fixed dialog border without minimize and maximize buttons; as a window owned by the main
    // window it has no task bar entry of its own.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    BuildControls();
    ConnectEvents();
    FormLoad();
}

frmImportLegacy::~frmImportLegacy() {
    ui::UnregisterForm(this);
}

void frmImportLegacy::BuildControls() {
    auto named = [](auto* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    auto* root = new QVBoxLayout(this);
    root->setSizeConstraint(QLayout::SetFixedSize);

    fraImport = named(new QGroupBox(this), "fraImport");
    auto* boxes = new QVBoxLayout(fraImport);
    chkImportPhonebook = named(new QCheckBox(fraImport), "chkImportPhonebook");
    chkImportSendlog = named(new QCheckBox(fraImport), "chkImportSendlog");
    chkImportTemplates = named(new QCheckBox(fraImport), "chkImportTemplates");
    chkImportSettings = named(new QCheckBox(fraImport), "chkImportSettings");
    for (QCheckBox* box : {chkImportPhonebook, chkImportSendlog, chkImportTemplates, chkImportSettings})
        boxes->addWidget(box);
    fraImport->setMinimumWidth(360);
    root->addWidget(fraImport);

    lblStatus = named(new QLabel(this), "lblStatus");
    lblStatus->setMinimumWidth(360);
    lblStatus->setWordWrap(true);
    // Room for two lines, so the dialog keeps its size while the texts change.
    lblStatus->setMinimumHeight(2 * lblStatus->fontMetrics().lineSpacing() + 4);
    root->addWidget(lblStatus);

    auto* buttons = new QHBoxLayout;
    cmdImport = named(new QPushButton(this), "cmdImport");
    cmdSelectFile = named(new QPushButton(this), "cmdSelectFile");
    cmdClose = named(new QPushButton(this), "cmdClose");
    for (QPushButton* button : {cmdImport, cmdSelectFile, cmdClose}) {
        button->setAutoDefault(false);
        button->setMinimumWidth(100);
        buttons->addWidget(button);
    }
    root->addLayout(buttons);
}

void frmImportLegacy::ConnectEvents() {
    // Setting a box from code raises its Click as the user's click does.
    for (QCheckBox* box : {chkImportPhonebook, chkImportSendlog, chkImportTemplates, chkImportSettings})
        connect(box, &QCheckBox::toggled, this, [this] { chkImport_Click(); });
    connect(cmdSelectFile, &QPushButton::clicked, this, [this] { cmdSelectFile_Click(); });
    connect(cmdImport, &QPushButton::clicked, this, [this] { cmdImport_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { reject(); });
}

void frmImportLegacy::FormLoad() {
    const int16_t language = mainWindow_.State().Language;
    // The texts first, so that the window is centred at its final size.
    AdjustLanguageSettings(language);
    adjustSize();
    CenterForm(*this);
    SetImportEnabled(false);
    ShowStatus(GetLanguageText(language, 337));
    for (QCheckBox* box : {chkImportPhonebook, chkImportSendlog, chkImportTemplates, chkImportSettings}) {
        box->setEnabled(false);
        box->setChecked(false);
    }
    ApplyFontSettings(mainWindow_.State(), *this);
    AdjustLanguageSettings(language);
    SetTabOrder(*this);
    ui::RegisterForm(this);
}

void frmImportLegacy::AdjustLanguageSettings(int16_t nLanguage) {
    EditionContext edition(mainWindow_.State());
    const QString productName = GetReleaseVersionText(edition, kProductNameProperty);
    setWindowTitle(GetLanguageText(nLanguage, 336));
    fraImport->setTitle(GetLanguageText(nLanguage, 331).replace(QStringLiteral("<\?\?\?>"), productName));
    chkImportPhonebook->setText(GetLanguageText(nLanguage, kPhonebookText));
    chkImportSendlog->setText(GetLanguageText(nLanguage, kSendlogText));
    chkImportSettings->setText(GetLanguageText(nLanguage, kSettingsText));
    chkImportTemplates->setText(GetLanguageText(nLanguage, kTemplatesText));
    cmdClose->setText(GetLanguageText(nLanguage, 340));
    cmdImport->setText(GetLanguageText(nLanguage, 341));
    cmdSelectFile->setText(GetLanguageText(nLanguage, 29));
}

bool frmImportLegacy::CheckDatabase(const QString& sDatabasepath, const QString& sTablename, int32_t& lRecords) {
    return client::CheckDatabase(sDatabasepath, sTablename, lRecords);
}

void frmImportLegacy::UpdateImportSettingsDialog(bool bUpdateCheckboxes) {
    const int16_t language = mainWindow_.State().Language;
    const QString file = fileName_;
    if (file.isEmpty()) {
        ShowStatus(GetLanguageText(language, 337));
        return;
    }
    struct Box {
        QCheckBox* box;
        int kindText;
        // The count shown, or nothing when the deciding table is missing.
        std::optional<int32_t> count;
    };
    std::vector<LegacyTableProbe> probes;
    {
        const ReadScope reading(*this);
        const ui::HourglassGuard busy;
        probes = ProbeLegacyTables(file,
                                   {QStringLiteral("Phonebook"), QStringLiteral("Jobs"), QStringLiteral("Sendjournal"),
                                    QStringLiteral("Templates"), QStringLiteral("Settings")},
                                   ReadBounds());
    }
    // A close asked for meanwhile: the dialog goes, with nothing more to show.
    if (stopRequested_) return;
    const auto count = [&probes](int i) -> std::optional<int32_t> {
        if (probes[i].result != LegacyTableProbe::Result::Counted) return std::nullopt;
        return probes[i].records;
    };
    std::optional<int32_t> sendlog;
    if (const auto rows = count(2)) sendlog = count(1).value_or(0) + *rows;  // Jobs count 0 when missing
    const Box boxes[] = {{chkImportPhonebook, kPhonebookText, count(0)},
                         {chkImportSendlog, kSendlogText, sendlog},
                         {chkImportTemplates, kTemplatesText, count(3)},
                         {chkImportSettings, kSettingsText, count(4)}};
    bool found = false;
    for (const Box& b : boxes) {
        const QString kind = GetLanguageText(language, b.kindText);
        if (b.count) {
            found = true;
            if (bUpdateCheckboxes) {
                b.box->setEnabled(*b.count >= 1);
                b.box->setChecked(*b.count >= 1);
            }
            b.box->setText(kind + QStringLiteral(" (") + QString::number(*b.count) + QLatin1Char(' ') +
                           GetLanguageText(language, 343) + QLatin1Char(')'));
        } else {
            if (bUpdateCheckboxes) {
                b.box->setEnabled(false);
                b.box->setChecked(false);
            }
            b.box->setText(kind);
        }
    }
    // This decides the Import button whatever the boxes' own clicks did. A file that another
    // program is writing is no file of an invalid format: a later choice may read it.
    const bool busy = std::any_of(probes.begin(), probes.end(), [](const LegacyTableProbe& probe) {
        return probe.result == LegacyTableProbe::Result::Busy;
    });
    ShowStatus(GetLanguageText(language, busy && !found ? kFileBusyStatusText : found ? 339 : 338));
    SetImportEnabled(found);
    // The names that are no tables, or whose count gave up, are named to the user once, when
    // the file is chosen.
    if (!bUpdateCheckboxes) return;
    QStringList refusals;
    for (const LegacyTableProbe& probe : probes) {
        if (const QString text = LegacyProbeRefusalText(language, file, probe); !text.isEmpty()) refusals << text;
    }
    refusals.removeDuplicates();  // a busy file is told once, not once a table
    if (!refusals.isEmpty()) {
        ui::MsgBox(refusals.join(QStringLiteral("\r\n\r\n")), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Exclamation,
                   ui::MsgBoxDefault::Button1, mainWindow_.State().ApplicationTitle, this);
    }
}

void frmImportLegacy::cmdSelectFile_Click() {
    if (ReadingFile()) return;
    stopRequested_ = false;
    try {
        EditionContext edition(mainWindow_.State());
        const QString productName = GetReleaseVersionText(edition, kProductNameProperty);
        ui::FileDialogRequest request;
        request.mode = ui::FileDialogRequest::Mode::Open;
        request.filter =
            GetLanguageText(mainWindow_.State().Language, 342).replace(QStringLiteral("<\?\?\?>"), productName);
        request.fileName = fileName_;
        request.kinds = ProgramFileKinds(mainWindow_.State().Language, FileKindOf::Database);
        request.owner = this;
        // Cancel keeps the previous choice; either way the file is probed (again).
        if (const std::optional<QString> chosen = ui::Prompts().ShowFileDialog(request)) {
            // A folder, a pipe, a device or an implausibly large file is no database: the user is
            // told, and the previous choice stays.
            const ClientState& state = mainWindow_.State();
            if (const os::FileReadFailure kind = CheckEarlierDatabaseFile(*chosen); IsFileReadRefused(kind)) {
                ui::MsgBox(FileReadRefusedText(state.Language, *chosen, kind, kEarlierDatabaseBytes),
                           ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Exclamation, ui::MsgBoxDefault::Button1,
                           state.ApplicationTitle, this);
            } else {
                fileName_ = *chosen;
            }
        }
        UpdateImportSettingsDialog(true);
    } catch (const std::exception&) {
        // A failure while choosing ends the command quietly.
    }
    CloseIfAsked();
}

void frmImportLegacy::chkImport_Click() {
    const bool anyTicked = chkImportPhonebook->isChecked() || chkImportSendlog->isChecked() ||
                           chkImportTemplates->isChecked() || chkImportSettings->isChecked();
    SetImportEnabled(anyTicked);
}

void frmImportLegacy::cmdImport_Click() {
    if (ReadingFile()) return;
    ClientState& state = mainWindow_.State();
    if (ui::MsgBox(GetLanguageText(state.Language, 467), ui::MsgBoxButtons::OKCancel, ui::MsgBoxIcon::Question,
                   ui::MsgBoxDefault::Button1, state.ApplicationTitle, this) != ui::MsgBoxResult::OK) {
        return;
    }
    const QString file = fileName_;
    bool success = true;
    stopRequested_ = false;
    passwordNotImported_ = false;
    passwordNotOpenedKeyFile_.clear();
    fileBusy_ = false;
    {
        // Import, File... and the boxes wait while the imports run (one run at a time); Close
        // stops them.
        ui::HourglassGuard busy;
        // The imports are a run: none starts while another is active.
        const std::optional<RunGuard::Hold> run = state.Runs.TryBegin();
        if (!run) return;
        // The kinds confirmed are the kinds imported: the boxes are taken now and stay greyed out
        // while the imports run (they yield to the window between records).
        const bool phonebook = chkImportPhonebook->isChecked();
        const bool sendlog = chkImportSendlog->isChecked();
        const bool templates = chkImportTemplates->isChecked();
        const bool settings = chkImportSettings->isChecked();
        const ReadScope reading(*this);
        importRunning_ = true;
        // The layout, from the Jobs table; none when the file could not be probed (another
        // program is writing it, or the read was stopped): then nothing is imported from it, as
        // an import of the other layout would take nothing of a file of this one.
        const auto currentLayout = [&]() -> std::optional<bool> {
            const LegacyTableProbe::Result result =
                ProbeLegacyTables(file, {QStringLiteral("Jobs")}, ReadBounds()).front().result;
            if (result == LegacyTableProbe::Result::Busy) fileBusy_ = true;
            if (result == LegacyTableProbe::Result::Busy || result == LegacyTableProbe::Result::Stopped) {
                success = false;
                return std::nullopt;
            }
            return result == LegacyTableProbe::Result::Counted;
        };
        // Once stopped, the imports after it do not run; nor do they once an import has met the
        // open database moved away or deleted, or a file that another program is writing: they
        // would meet the same refusal, and the notice of it (after the run) says what to do.
        const auto runs = [&](bool ticked) {
            return ticked && !stopRequested_ && !state.DatabaseLostNoticeWaiting && !fileBusy_;
        };
        if (runs(phonebook)) {
            if (const std::optional<bool> current = currentLayout()) {
                if (!(*current ? ImportPhonebookVersion1Dot2(file) : ImportPhonebookOldVersions(file))) success = false;
            }
        }
        if (runs(sendlog)) {
            if (const std::optional<bool> current = currentLayout()) {
                if (!(*current ? ImportSendLogVersion1Dot2(file) : ImportSendlogOldVersions(file))) success = false;
            }
        }
        if (runs(templates)) {
            if (!ImportTemplates(file)) success = false;
        }
        if (runs(settings)) {
            if (!ImportSettings(file)) success = false;
            // The language applied anew left the boxes with their kind texts: the counts come back.
            UpdateImportSettingsDialog(false);
        }
        importRunning_ = false;
    }
    // No message of its own for that event: the notice tells it.
    if (state.DatabaseLostNoticeWaiting) {
        CloseIfAsked();
        return;
    }
    if (passwordNotImported_ || !passwordNotOpenedKeyFile_.isEmpty()) success = false;
    if (stopRequested_) {
        ui::MsgBox(GetLanguageText(state.Language, kImportStoppedText), ui::MsgBoxButtons::OKOnly,
                   ui::MsgBoxIcon::Information, ui::MsgBoxDefault::Button1, state.ApplicationTitle, this);
    } else if (fileBusy_) {
        ui::MsgBox(FillTextMarks(GetLanguageText(state.Language, kImportFileBusyText), {file}),
                   ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Exclamation, ui::MsgBoxDefault::Button1,
                   state.ApplicationTitle, this);
    } else if (success) {
        ui::MsgBox(GetLanguageText(state.Language, 468), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Information,
                   ui::MsgBoxDefault::Button1, state.ApplicationTitle, this);
    } else {
        QString text = GetLanguageText(state.Language, 469);
        if (passwordNotImported_)
            text += QStringLiteral("\r\n\r\n") + GetLanguageText(state.Language, kPasswordNotImportedText);
        if (!passwordNotOpenedKeyFile_.isEmpty()) {
            text += QStringLiteral("\r\n\r\n") + GetLanguageText(state.Language, kPasswordNotOpenedText)
                                                     .replace(QStringLiteral("<\?\?\?>"), passwordNotOpenedKeyFile_);
        }
        ui::MsgBox(text, ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Critical, ui::MsgBoxDefault::Button1,
                   state.ApplicationTitle, this);
    }
    CloseIfAsked();
}

void frmImportLegacy::SetImportEnabled(bool enabled) {
    // While the file is read the button stays blocked; the state it gets afterwards is kept.
    if (ReadingFile()) {
        importEnabledAfterRun_ = enabled;
    } else {
        cmdImport->setEnabled(enabled);
    }
}

void frmImportLegacy::BeginRead() {
    if (readDepth_++ > 0) return;
    importEnabledAfterRun_ = cmdImport->isEnabled();
    fraImport->setEnabled(false);
    cmdImport->setEnabled(false);
    cmdSelectFile->setEnabled(false);
}

void frmImportLegacy::EndRead() {
    if (--readDepth_ > 0) return;
    fraImport->setEnabled(true);
    cmdSelectFile->setEnabled(true);
    cmdImport->setEnabled(importEnabledAfterRun_);
}

void frmImportLegacy::CloseIfAsked() {
    if (stopRequested_ && !ReadingFile()) QDialog::reject();
}

EarlierReading frmImportLegacy::ReadBounds() {
    EarlierReading reading;
    reading.stopRequested = [this] { return stopRequested_; };
    reading.copying = [this] { ShowStatus(GetLanguageText(mainWindow_.State().Language, kCopyingStatusText)); };
    return reading;
}

void frmImportLegacy::ShowStatus(const QString& text) {
    lblStatus->setText(text);
}

LegacyImportContext frmImportLegacy::ImportContext() {
    LegacyImportContext context;
    ClientState& state = mainWindow_.State();
    context.currentDatabase = state.CurrentDatabase;
    context.language = [&state] { return state.Language; };
    context.showStatus = [this](const QString& text) { ShowStatus(text); };
    context.phonebookImported = [this] { mainWindow_.RefreshPhonebook(); };
    context.templatesImported = [this] { mainWindow_.RefreshTemplates(); };
    context.passwordNotImported = [this] { passwordNotImported_ = true; };
    context.passwordNotOpened = [this](const QString& keyFile) { passwordNotOpenedKeyFile_ = keyFile; };
    context.fileBusy = [this] { fileBusy_ = true; };
    context.reading = ReadBounds();
    context.settingsImported = [this, &state] {
        mainWindow_.RefreshSettings();
        LoadGeneralSettingsFromDatabase(mainWindow_.Settings(), state, mainWindow_.SettingsView());
        ui::BroadcastAdjustLanguageSettings(state.Language);
    };
    return context;
}

bool frmImportLegacy::ImportPhonebookOldVersions(const QString& sDatabasepath) {
    return client::ImportPhonebookOldVersions(sDatabasepath, ImportContext());
}
bool frmImportLegacy::ImportPhonebookVersion1Dot2(const QString& sDatabasepath) {
    return client::ImportPhonebookVersion1Dot2(sDatabasepath, ImportContext());
}
bool frmImportLegacy::ImportSendlogOldVersions(const QString& sDatabasepath) {
    return client::ImportSendlogOldVersions(sDatabasepath, ImportContext());
}
bool frmImportLegacy::ImportSendLogVersion1Dot2(const QString& sDatabasepath) {
    return client::ImportSendLogVersion1Dot2(sDatabasepath, ImportContext());
}
bool frmImportLegacy::ImportTemplates(const QString& sDatabasepath) {
    return client::ImportTemplates(sDatabasepath, ImportContext());
}
bool frmImportLegacy::ImportSettings(const QString& sDatabasepath) {
    return client::ImportSettings(sDatabasepath, ImportContext());
}

void frmImportLegacy::reject() {
    // A read of the file ends at once, and the dialog closes once it has ended.
    if (ReadingFile()) {
        stopRequested_ = true;
        return;
    }
    QDialog::reject();
}

void frmImportLegacy::closeEvent(QCloseEvent* event) {
    if (ReadingFile()) {
        stopRequested_ = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace client

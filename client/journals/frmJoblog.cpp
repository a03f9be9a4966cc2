#include "journals/frmJoblog.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <exception>

#include "db/Recordset.h"
#include "db/Transaction.h"
#include "foundation/ClientState.h"
#include "foundation/DateTimeConversion.h"
#include "foundation/FailureReport.h"
#include "foundation/FileHelpers.h"
#include "foundation/FileKinds.h"
#include "foundation/FileWriting.h"
#include "foundation/FormHelpers.h"
#include "foundation/GridHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "foundation/TabOrder.h"
#include "journals/JobLogQuery.h"
#include "journals/JobReportExport.h"
#include "journals/frmDBAttributeSettings.h"
#include "journals/frmEditJobInfo.h"
#include "journals/frmFilterJoblog.h"
#include "journals/frmSendLog.h"
#include "os/WholeFile.h"
#include "sending/MainWindowView.h"
#include "ui/BoundGridModel.h"
#include "ui/FlexGrid.h"
#include "ui/Hourglass.h"
#include "ui/PromptService.h"
#include "ui/Twips.h"
#include "vb/Conversion.h"
#include "vb/Strings.h"
#include "vb/VbError.h"

namespace client {
namespace {

// A job of the report that cannot be read, and why; the report is not written.
constexpr int kTextJobNotRead = 1163;

constexpr double kGridGapTwips = 200;
constexpr double kButtonTopTwips = 100;
constexpr double kButtonWidthTwips = 1935;
constexpr double kButtonHeightTwips = 375;
constexpr double kButtonGapTwips = 60;

}  // namespace

frmJoblog::frmJoblog(ClientState& state, MainWindowView& mainWindow, QWidget* parent)
    : QDialog(parent), state_(state), mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("frmJoblog"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    BuildControls();
    ConnectEvents();
    // While a run is active: Delete and Details, which change the messages or the job filter the
    // run works on, and every command that opens a dialog (a dialog opened inside a gateway
    // exchange would hold the exchange until it is closed).
    for (QPushButton* b : {cmdDeleteRows, cmdDetails, cmdEdit, cmdExport, cmdFilter, cmdDBAttributeSettings})
        runLock_.Add(b);
    for (QAction* a : {mnuDeleteRows, mnuDetails, mnuEdit, mnuExport, mnuFilter, mnuDBAttributeSettings})
        runLock_.Add(a);
    runLock_.Follow(state_.Runs);
    ui::RegisterForm(this);
    // Opened maximized: the grid is laid out on the size it will have, so that the default
    // column widths are shares of the shown grid.
    const QScreen* screen = QGuiApplication::primaryScreen();
    resize(screen ? screen->availableGeometry().size() : QSize(ui::TwipsToPixelsX(12000), ui::TwipsToPixelsY(8000)));
    setWindowState(windowState() | Qt::WindowMaximized);
    LayoutControls();
    FormLoadWithoutSubClassing();
    HookGridWheel(state_.OldWindowProcJobLog, grdJobLog);
}

frmJoblog::~frmJoblog() {
    FormUnload();
    ui::UnregisterForm(this);
}

SettingsStore& frmJoblog::Settings() {
    return mainWindow_.Settings();
}

void frmJoblog::BuildControls() {
    auto button = [this](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        b->resize(ui::TwipsToPixelsX(kButtonWidthTwips), ui::TwipsToPixelsY(kButtonHeightTwips));
        return b;
    };
    cmdDeleteRows = button("cmdDeleteRows");
    cmdDetails = button("cmdDetails");
    cmdEdit = button("cmdEdit");
    cmdExport = button("cmdExport");
    cmdFilter = button("cmdFilter");
    cmdDBAttributeSettings = button("cmdDBAttributeSettings");
    cmdClose = button("cmdClose");

    grdJobLog = new ui::FlexGrid(this);
    grdJobLog->setObjectName(QStringLiteral("grdJobLog"));
    // Every column is as wide as its title in the language of the windows.
    grdJobLog->SetTitlesFit(true);
    dtaJobs.setObjectName(QStringLiteral("dtaJobs"));
    model_ = new ui::BoundGridModel(&dtaJobs);
    grdJobLog->SetBacking(model_);

    mnuEditTop = new QMenu(this);
    mnuEditTop->setObjectName(QStringLiteral("mnuEditTop"));
    auto item = [this](const char* name) {
        QAction* a = mnuEditTop->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    mnuEdit = item("mnuEdit");
    mnuDetails = item("mnuDetails");
    mnuDeleteRows = item("mnuDeleteRows");
    mnuSeparator01 = mnuEditTop->addSeparator();
    mnuSeparator01->setObjectName(QStringLiteral("mnuSeparator01"));
    mnuExport = item("mnuExport");
    mnuFilter = item("mnuFilter");
    mnuDBAttributeSettings = item("mnuDBAttributeSettings");
    mnuSeparator02 = mnuEditTop->addSeparator();
    mnuSeparator02->setObjectName(QStringLiteral("mnuSeparator02"));
    mnuCopy = item("mnuCopy");
    mnuCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuCopy->setShortcutContext(Qt::WidgetShortcut);  // shown only; the grid's keys copy
}

void frmJoblog::ConnectEvents() {
    connect(cmdDeleteRows, &QPushButton::clicked, this, [this] { DeleteSelectedJobs(); });
    connect(cmdDetails, &QPushButton::clicked, this, [this] { ShowDetails(); });
    connect(cmdEdit, &QPushButton::clicked, this, [this] { EditJob(); });
    connect(cmdExport, &QPushButton::clicked, this, [this] { ExportJobs(); });
    connect(cmdFilter, &QPushButton::clicked, this, [this] { ShowFilter(); });
    connect(cmdDBAttributeSettings, &QPushButton::clicked, this, [this] { ShowDBAttributeSettings(); });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);  // Escape rejects as well

    // A popup item only records its command; the command runs when the menu has closed.
    const std::pair<QAction*, int16_t> items[] = {
        {mnuEdit, joblogcmd::Edit},         {mnuDetails, joblogcmd::Details},
        {mnuDeleteRows, joblogcmd::Delete}, {mnuExport, joblogcmd::Export},
        {mnuFilter, joblogcmd::Filter},     {mnuDBAttributeSettings, joblogcmd::VisibleFields},
        {mnuCopy, joblogcmd::Copy}};
    for (const auto& [action, code] : items) {
        connect(action, &QAction::triggered, this, [this, code = code] { state_.JobLogLastCommand = code; });
    }

    connect(&dtaJobs, &db::DataControl::Refreshed, this, [this] { UpdateCaption(); });

    connect(grdJobLog, &ui::FlexGrid::KeyDown, this, [this](ui::GridKeyEvent& key) {
        const bool ctrl = key.modifiers & Qt::ControlModifier;
        if (ctrl && (key.key == Qt::Key_C || key.key == Qt::Key_Insert)) {
            CopySelection();
        } else if (key.key == Qt::Key_Return || key.key == Qt::Key_Enter) {
            ShowDetails();
        } else if (key.key == Qt::Key_Delete) {
            DeleteSelectedJobs();
        } else if (key.key == Qt::Key_F2) {
            EditJob();
        } else {
            return;
        }
        key.handled = true;
    });
    connect(grdJobLog, &ui::FlexGrid::KeyPress, this, [this](int& keyAscii) {
        if (keyAscii == 1) {  // Ctrl+A
            SelectAllGridCells(*grdJobLog);
            keyAscii = 0;
        }
    });
    connect(grdJobLog, &ui::FlexGrid::DblClick, this, [this] { ShowDetails(); });
    connect(grdJobLog, &ui::FlexGrid::MouseDown, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, double x, double y) {
                if (button == Qt::RightButton) ShowPopupMenu(x, y);
            });
    connect(grdJobLog, &ui::FlexGrid::MouseMove, this,
            [this](Qt::MouseButtons, Qt::KeyboardModifiers, double x, double y) {
                int col = 0;
                int row = 0;
                ShowGridCellToolTip(*grdJobLog, static_cast<float>(x), static_cast<float>(y), col, row);
            });
}

void frmJoblog::AdjustLanguageSettings(int16_t nLanguage) {
    setWindowTitle(GetLanguageText(nLanguage, 590));
    cmdDeleteRows->setText(GetLanguageText(nLanguage, 592));
    cmdDetails->setText(GetLanguageText(nLanguage, 594));
    cmdEdit->setText(GetLanguageText(nLanguage, 588));
    cmdExport->setText(GetLanguageText(nLanguage, 596));
    cmdFilter->setText(GetLanguageText(nLanguage, 597));
    cmdDBAttributeSettings->setText(GetLanguageText(nLanguage, 595));
    cmdClose->setText(GetLanguageText(nLanguage, 593));
    mnuEdit->setText(GetLanguageText(nLanguage, 588));
    mnuDetails->setText(GetLanguageText(nLanguage, 594));
    mnuDeleteRows->setText(GetLanguageText(nLanguage, 592));
    mnuExport->setText(GetLanguageText(nLanguage, 596));
    mnuFilter->setText(GetLanguageText(nLanguage, 597));
    mnuDBAttributeSettings->setText(GetLanguageText(nLanguage, 595));
    mnuCopy->setText(GetLanguageText(nLanguage, 625));
    LayoutControls();  // the buttons follow their texts
}

void frmJoblog::FormLoadWithoutSubClassing() {
    CenterForm(*this);
    {
        ui::HourglassGuard busy;
        ApplyFontSettings(state_, *this);
        AdjustLanguageSettings(state_.Language);
        try {
            const JobLogQuery query = BuildJobLogQuery(state_, Settings(), state_.Language);
            dtaJobs.SetDatabaseName(state_.DatabasePath);
            dtaJobs.SetRecordSource(query.sql, query.params);
            model_->SetColumnTitles(query.titles);
            dtaJobs.Refresh();
        } catch (const std::exception&) {
            ShowError(std::current_exception());
        }
        GetColWidthSettingsJobsFromDatabase();
        SetTabOrder(*this);
    }
}

void frmJoblog::UpdateCaption() {
    // The grid's model has just counted the rows of the same record source (it reloads on the
    // refresh first); counting them again would read the table twice.
    const qint64 count = dtaJobs.HasRecordset() ? model_->Rows() - 1 : 0;
    setWindowTitle(GetLanguageText(state_.Language, 590) + QStringLiteral(" / ") + QString::number(count) + u' ' +
                   GetLanguageText(state_.Language, 343));
    QCoreApplication::processEvents();
}

void frmJoblog::GetColWidthSettingsJobsFromDatabase() {
    try {
        SettingsStore& settings = Settings();
        const int cols = grdJobLog->Cols();
        if (cols < 1) return;
        const double stored0 = settings.GetNumber(SettingKey(keys::ColWidthJobs, 0), -1);
        grdJobLog->SetColWidth(0, state_.JobLogFieldEnabled[1] && stored0 != -1 ? stored0 : 0);
        const double defaultWidth = std::round(grdJobLog->WidthTwips() * 7 / 100);
        for (int c = 1; c < cols; ++c) {
            const double stored = settings.GetNumber(SettingKey(keys::ColWidthJobs, c), -1);
            grdJobLog->SetColWidth(c, stored != -1 ? stored : defaultWidth);
        }
        // A date shows whole, whatever width was stored or given.
        WidenDateColumns(*grdJobLog);
    } catch (const std::exception&) {
        // The columns keep the widths they have.
    }
}

void frmJoblog::PutColWidthSettingsIntoDatabase() {
    try {
        SettingsStore& settings = Settings();
        for (int c = 0; c < grdJobLog->Cols(); ++c) {
            settings.PutNumber(SettingKey(keys::ColWidthJobs, c), std::round(grdJobLog->ColWidth(c)));
        }
    } catch (const std::exception&) {
        // The widths that could not be stored are given by default at the next opening; a file the
        // user was told takes no writes is not worth another message for them.
        if (!CurrentDatabaseLost(state_)) ShowError(std::current_exception());
    }
}

void frmJoblog::ShowError(const std::exception_ptr& failure) {
    ui::ClearHourglass();
    // Not for a refusal of a database moved away or deleted: its notice tells of it.
    ReportFailure(state_, failure, this);
}

void frmJoblog::DeleteSelectedJobs() {
    if (state_.Runs.Active()) return;  // a running inquiry keeps the messages it stores
    state_.JobLogLastCommand = joblogcmd::Delete;
    ui::FlexGrid& grid = *grdJobLog;
    // The jobs of the rows that show one (an empty line is a job another program deleted).
    const std::vector<int32_t> jobs = GridRowKeys(grid, SelectedGridRows(grid));
    if (jobs.empty()) return;
    const int topRow = grid.TopRow();
    const int row = grid.Row();
    const int col = grid.Col();
    if (ui::MsgBox(GetLanguageText(state_.Language, 591), ui::MsgBoxButtons::OKCancel, ui::MsgBoxIcon::Question,
                   ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this) != ui::MsgBoxResult::OK) {
        return;
    }
    ui::SetHourglass();
    std::exception_ptr failure;
    try {
        db::Database& database = state_.CurrentDatabase;
        db::Recordset& shown = dtaJobs.Recordset();
        // Each job goes with its messages or not at all; jobs done before a failure stay deleted.
        db::Transaction all(database);
        try {
            for (const int32_t id : jobs) {
                shown.FindFirst({{QStringLiteral("lID"), db::Op::Eq, id}});
                if (shown.NoMatch()) continue;
                db::Transaction one(database);
                database.Execute(QStringLiteral("delete from Jobs where lID = ?"), {id});
                database.Execute(QStringLiteral("delete from SendJournal where lJobID = ?"), {id});
                one.Commit();
            }
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
        all.Commit();
    } catch (const std::exception&) {
        if (!failure) failure = std::current_exception();
    }
    try {
        dtaJobs.Refresh();
        if (grid.Rows() < 2) {
            grid.SetRow(0);
            grid.SetCol(0);
        } else {
            const int newRow = row >= grid.Rows() ? grid.Rows() - 1 : row;
            grid.SetRow(newRow);
            grid.SetCol(col);
            grid.SetRowSel(newRow);
            grid.SetColSel(col);
            if (topRow != 1) grid.SetTopRow(topRow >= grid.Rows() ? grid.Rows() - 1 : topRow);
            grid.setFocus();
        }
    } catch (const std::exception&) {
        if (!failure) failure = std::current_exception();
    }
    ShowError(failure);
}

void frmJoblog::ShowDetails() {
    if (state_.Runs.Active()) return;  // a running inquiry keeps its job filter
    state_.JobLogLastCommand = joblogcmd::Details;
    // The job of the selection's end row (the title row reads 0); none for an empty line.
    std::optional<int32_t> job;
    try {
        job = GridRowKey(*grdJobLog, grdJobLog->RowSel());
    } catch (const vb::VbError&) {
        job = 0;
    }
    if (!job) return;  // an empty line: its job is gone
    if (QWidget* open = ui::FindLoadedForm(QStringLiteral("frmSendLog")); open && open != this) open->close();
    SendLogFilterSettings& filter = state_.SendLogFilter;
    filter.JobIDFilterValue = *job;
    filter.JobIDFilterActive = true;
    filter.NameFilterActive = false;
    filter.RecipientFilterActive = false;
    filter.DeliveryStatusFilterActive = false;
    filter.ReasonCodeFilterActive = false;
    if (sendLogOpener_) {
        sendLogOpener_(*this);
        return;
    }
    frmSendLog sendLog(state_, mainWindow_);
    ui::ShowModal(&sendLog, this);
}

void frmJoblog::EditJob() {
    if (state_.Runs.Active()) return;
    state_.JobLogLastCommand = joblogcmd::Edit;
    ui::FlexGrid& grid = *grdJobLog;
    if (grid.Rows() < 2) return;
    GridKeySelection selection;
    try {
        const std::optional<int32_t> job = GridRowKey(grid, grid.RowSel());
        if (!job) return;  // an empty line: its job is gone
        selection = SaveGridKeySelection(grid);
        state_.EditJobID = *job;
    } catch (const vb::VbError&) {
        return;
    }
    {
        frmEditJobInfo dialog(state_, Settings(), [this] { FormLoadWithoutSubClassing(); });
        ui::ShowModal(&dialog, this);
    }
    try {
        // The reloaded grid may show other rows (the job may have left the filter, another
        // program may have deleted or added jobs): the selection stays on the jobs it was on.
        RestoreGridKeySelection(grid, selection);
    } catch (const std::exception&) {
    }
}

void frmJoblog::ShowFilter() {
    if (state_.Runs.Active()) return;
    PutColWidthSettingsIntoDatabase();
    state_.JobLogLastCommand = joblogcmd::Filter;
    frmFilterJoblog dialog(state_, Settings(), [this] { FormLoadWithoutSubClassing(); });
    ui::ShowModal(&dialog, this);
}

void frmJoblog::ShowDBAttributeSettings() {
    if (state_.Runs.Active()) return;
    frmDBAttributeSettings dialog(state_, Settings(), [this] { FormLoadWithoutSubClassing(); });
    dialog.AdjustLanguageSettingsJobLog(state_.Language);
    state_.JobLogLastCommand = joblogcmd::VisibleFields;
    ui::ShowModal(&dialog, this);
}

void frmJoblog::CopySelection() {
    CopyGridSelectionToClipboard(state_, *grdJobLog);
}

void frmJoblog::ExportJobs() {
    if (state_.Runs.Active()) return;
    state_.JobLogLastCommand = joblogcmd::Export;
    ui::FileDialogRequest request;
    request.mode = ui::FileDialogRequest::Mode::Save;
    request.filter = GetLanguageText(state_.Language, 200);
    request.kinds = ProgramFileKinds(state_.Language, FileKindOf::TextFile);
    request.owner = this;
    const std::optional<QString> chosen = ui::Prompts().ShowFileDialog(request);
    if (!chosen || chosen->isEmpty()) return;
    const QString path = *chosen;
    // A report put in place of the open database (or one of its files) would take the database
    // away from under the program: refused before anything is asked or written.
    try {
        RaiseIfOpenDatabaseFile(path, state_.Language);
    } catch (const vb::VbError& e) {
        ui::MsgBox(GetLanguageText(state_.Language, 549) + QStringLiteral("\r\n") + e.Description(),
                   ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Critical, ui::MsgBoxDefault::Button1,
                   state_.ApplicationTitle, this);
        return;
    }
    if (FileExists(path) &&
        ui::MsgBox(GetLanguageText(state_.Language, 598), ui::MsgBoxButtons::OKCancel, ui::MsgBoxIcon::Exclamation,
                   ui::MsgBoxDefault::Button2, state_.ApplicationTitle, this) != ui::MsgBoxResult::OK) {
        return;
    }
    ui::FlexGrid& grid = *grdJobLog;
    const std::vector<int> rows = SelectedGridRows(grid);
    if (rows.empty() || rows.front() < 1 || rows.back() >= grid.Rows()) return;  // no job row: the file stays

    // The report takes the chosen file's name only once it is complete and every job of it was
    // read: a full disk, or a job that cannot be read, leaves whatever had the name as it was, and
    // the user is told what failed. An empty line (a job another program deleted before the grid
    // showed it) is no job of the selection.
    os::WholeFileWriter file(path);
    QString failure;
    if (file.Open()) {
        ui::HourglassGuard busy;
        const double now = ToDateValue(QDateTime::currentDateTime());
        int jobs = 0;
        for (const int r : rows) {
            QString why;
            std::optional<int32_t> id;
            try {
                id = GridRowKey(grid, r);
                if (!id) continue;  // the rows are those that show a job
                ExportJobToFile(state_, Settings(), state_.Language, file, *id, jobs == 0, now, &why);
            } catch (const vb::VbError& e) {
                why = e.Description();
            }
            ++jobs;
            if (!file.Outcome().Ok()) break;  // the file cannot be written: nothing more is tried
            if (!why.isEmpty()) {
                // The job as its row was read (the row may be gone by now).
                failure = FillTextMarks(GetLanguageText(state_.Language, kTextJobNotRead),
                                        {id ? QString::number(*id) : grid.TextMatrix(r, 0), why, path});
                break;
            }
        }
        if (jobs == 0) return;  // only rows that are gone: the file stays
        if (!failure.isEmpty())
            file.Cancel();
        else if (!file.Commit())
            failure = WholeFileFailureText(state_.Language, path, file.Outcome());
    } else {
        failure = WholeFileFailureText(state_.Language, path, file.Outcome());
    }
    if (!failure.isEmpty()) {
        ui::MsgBox(GetLanguageText(state_.Language, 549) + vb::kCrLf + failure, ui::MsgBoxButtons::OKOnly,
                   ui::MsgBoxIcon::Critical, ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this);
    } else {
        ui::MsgBox(GetLanguageText(state_.Language, 550), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Information,
                   ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this);
    }
}

void frmJoblog::ShowPopupMenu(double x, double y) {
    // The popup waits for a choice in an event loop of its own: none opens inside a running
    // exchange (copying stays on its keys).
    if (state_.Runs.Active()) return;
    ui::FlexGrid& grid = *grdJobLog;
    if (grid.RowSel() == grid.Row()) {
        runLock_.SetEnabled(mnuDetails, true);
        runLock_.SetEnabled(mnuEdit, true);
        int col = 0;
        int row = 0;
        ShowGridCellToolTip(grid, static_cast<float>(x), static_cast<float>(y), col, row);
        if (row >= 0 && col >= 0 && row < grid.Rows() && col < grid.Cols()) {
            try {
                grid.SetRow(row);
                grid.SetCol(col);
            } catch (const vb::VbError&) {
            }
        }
    } else {
        runLock_.SetEnabled(mnuDetails, false);
        runLock_.SetEnabled(mnuEdit, false);
    }
    QAction* defaultItem = mnuDetails;
    switch (state_.JobLogLastCommand) {
        case joblogcmd::Edit:
            defaultItem = mnuEdit;
            break;
        case joblogcmd::Delete:
            defaultItem = mnuDeleteRows;
            break;
        case joblogcmd::Export:
            defaultItem = mnuExport;
            break;
        case joblogcmd::Filter:
            defaultItem = mnuFilter;
            break;
        case joblogcmd::VisibleFields:
            defaultItem = mnuDBAttributeSettings;
            break;
        case joblogcmd::Copy:
            defaultItem = mnuCopy;
            break;
        default:
            break;
    }
    state_.JobLogLastCommand = joblogcmd::PopupOpen;
    ui::PopupMenu(mnuEditTop, defaultItem, this);
    RunCommand(state_.JobLogLastCommand);
}

void frmJoblog::RunCommand(int16_t code) {
    switch (code) {
        case joblogcmd::Edit:
            EditJob();
            break;
        case joblogcmd::Details:
            ShowDetails();
            break;
        case joblogcmd::Delete:
            DeleteSelectedJobs();
            break;
        case joblogcmd::Export:
            ExportJobs();
            break;
        case joblogcmd::Filter:
            ShowFilter();
            break;
        case joblogcmd::VisibleFields:
            ShowDBAttributeSettings();
            break;
        case joblogcmd::Copy:
            CopySelection();
            break;
        default:
            break;
    }
}

void frmJoblog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayoutControls();
}

void frmJoblog::LayoutControls() {
    // The buttons in a row along the top, continued in a further row when their texts are wider
    // than the window; the grid fills the window below them.
    QPushButton* const buttons[] = {cmdDeleteRows,          cmdDetails, cmdEdit, cmdExport, cmdFilter,
                                    cmdDBAttributeSettings, cmdClose};
    const double right = ui::PixelsToTwipsX(width());
    double left = kButtonGapTwips;
    double top = kButtonTopTwips;
    double bottom = top;
    for (QPushButton* b : buttons) {
        // Wide enough for its text in every language.
        b->resize(std::max(ui::TwipsToPixelsX(kButtonWidthTwips), b->sizeHint().width()),
                  std::max(ui::TwipsToPixelsY(kButtonHeightTwips), b->sizeHint().height()));
        const double w = ui::PixelsToTwipsX(b->width());
        if (left > kButtonGapTwips && left + w > right) {
            left = kButtonGapTwips;
            top = bottom + kButtonGapTwips;
        }
        b->move(ui::TwipsToPixelsX(left), ui::TwipsToPixelsY(top));
        left += w + kButtonGapTwips;
        bottom = std::max(bottom, top + ui::PixelsToTwipsY(b->height()));
    }
    const double gridTop = bottom - kButtonTopTwips + kGridGapTwips;
    const double height = std::max(0.0, ui::PixelsToTwipsY(this->height()) - gridTop);
    grdJobLog->setGeometry(0, ui::TwipsToPixelsY(gridTop), width(), ui::TwipsToPixelsY(height));
}

void frmJoblog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        grdJobLog->setFocus();
        try {
            if (grdJobLog->Col() == 0 && grdJobLog->Cols() > 1) grdJobLog->SetCol(1);
        } catch (const vb::VbError&) {
        }
    }
}

void frmJoblog::done(int result) {
    FormUnload();
    QDialog::done(result);
}

void frmJoblog::FormUnload() {
    if (unloaded_) return;
    unloaded_ = true;
    PutColWidthSettingsIntoDatabase();
    UnhookWheel(state_.OldWindowProcJobLog);
}

}  // namespace client

#include "mainwindow/frmPhonebookSearch.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <vector>

#include "foundation/ClientState.h"
#include "foundation/FailureReport.h"
#include "foundation/FormHelpers.h"
#include "foundation/GridHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "foundation/TabOrder.h"
#include "mainwindow/Phonebook.h"
#include "ui/BoundGridModel.h"
#include "ui/FlexGrid.h"
#include "ui/Hourglass.h"
#include "ui/NamedWidget.h"
#include "ui/PromptService.h"
#include "ui/Twips.h"
#include "vb/Conversion.h"
#include "vb/VbError.h"

namespace client {
namespace {

// Design positions (twips): the frame in the window, the search box and the grid in the frame,
// and the buttons below the frame.
constexpr double kFrameLeft = 120;
constexpr double kFrameTop = 120;
constexpr double kLabelLeft = 120;
constexpr double kSearchLeft = 1080;
constexpr double kSearchTop = 330;
constexpr double kSearchHeight = 330;
constexpr double kGridLeft = 120;
constexpr double kGridTop = 780;
constexpr double kButtonWidth = 1215;
constexpr double kButtonHeight = 375;
constexpr double kOkLeft = 120;
constexpr double kCancelLeft = 1455;
constexpr double kDesignWidth = 7200;
constexpr double kDesignHeight = 5400;

QRect TwipsRect(double left, double top, double width, double height) {
    return {ui::TwipsToPixelsX(left), ui::TwipsToPixelsY(top), std::max(0, ui::TwipsToPixelsX(width)),
            std::max(0, ui::TwipsToPixelsY(height))};
}

QString Describe(const std::exception& e) {
    if (const auto* vbError = dynamic_cast<const vb::VbError*>(&e)) return vbError->Description();
    return QString::fromLocal8Bit(e.what());
}

}  // namespace

frmPhonebookSearch::frmPhonebookSearch(ClientState& state, QWidget* parent) : QDialog(parent), state_(state) {
    setObjectName(QStringLiteral("frmPhonebookSearch"));
    dtaPhonebook.setObjectName(QStringLiteral("dtaPhonebook"));
    // Sizable, without minimize and maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    fraPhonebookSearch = ui::MakeNamed<QGroupBox>(this, QStringLiteral("fraPhonebookSearch"));
    lblSearch = ui::MakeNamed<QLabel>(fraPhonebookSearch, QStringLiteral("lblSearch"));
    txtPhonebookSearch = ui::MakeNamed<QLineEdit>(fraPhonebookSearch, QStringLiteral("txtPhonebookSearch"));
    grdPhonebookSearch = ui::MakeNamed<ui::FlexGrid>(fraPhonebookSearch, QStringLiteral("grdPhonebookSearch"));
    grdPhonebookSearch->SetBacking(new ui::BoundGridModel(&dtaPhonebook));
    // Every column is as wide as its title in the language of the windows.
    grdPhonebookSearch->SetTitlesFit(true);
    cmdOk = ui::MakeNamed<QPushButton>(this, QStringLiteral("cmdOk"));
    cmdCancel = ui::MakeNamed<QPushButton>(this, QStringLiteral("cmdCancel"));
    cmdOk->setDefault(true);
    cmdOk->setAutoDefault(true);
    cmdCancel->setAutoDefault(false);
    resize(ui::TwipsToPixelsX(kDesignWidth), ui::TwipsToPixelsY(kDesignHeight));

    connect(txtPhonebookSearch, &QLineEdit::textChanged, this,
            Guarded(state_, this, [this] { txtPhonebookSearch_Change(); }));
    connect(cmdOk, &QPushButton::clicked, this, Guarded(state_, this, [this] { cmdOk_Click(); }));
    connect(cmdCancel, &QPushButton::clicked, this, Guarded(state_, this, [this] { reject(); }));
    connect(grdPhonebookSearch, &ui::FlexGrid::CellsFitChanged, this,
            Guarded(state_, this, [this] { ShareColumnWidths(); }));
    connect(grdPhonebookSearch, &ui::FlexGrid::DblClick, this, Guarded(state_, this, [this] { cmdOk_Click(); }));

    FormLoadWithoutSubClassing();
    HookGridWheel(state_.OldWindowProcPhonebookSearch, grdPhonebookSearch);
    ui::RegisterForm(this);
}

frmPhonebookSearch::~frmPhonebookSearch() {
    Form_Unload();
    ui::UnregisterForm(this);
}

void frmPhonebookSearch::FormLoadWithoutSubClassing() {
    ui::HourglassGuard busy;
    CenterForm(*this);
    dtaPhonebook.SetDatabaseName(state_.DatabasePath);
    ApplyFontSettings(state_, *this);
    AdjustLanguageSettings(state_.Language);
    LayOut();
    txtPhonebookSearch_Change();
    SetTabOrder(*this);
}

void frmPhonebookSearch::AdjustLanguageSettings(int16_t nLanguage) {
    const auto t = [nLanguage](int n) { return GetLanguageText(nLanguage, n); };
    fraPhonebookSearch->setTitle(t(902));
    lblSearch->setText(t(901));
    cmdOk->setText(t(903));
    cmdCancel->setText(t(904));
    if (auto* model = qobject_cast<ui::BoundGridModel*>(&grdPhonebookSearch->Backing())) {
        try {
            SettingsStore settings(state_.CurrentDatabase);
            model->SetColumnTitles(PhonebookColumnTitles(settings, nLanguage));
        } catch (const std::exception&) {
        }
    }
}

void frmPhonebookSearch::txtPhonebookSearch_Change() {
    // Keys typed while a search runs make one more search when it ends, for the text as it then
    // stands; the window repaints meanwhile.
    if (search_.Running()) {
        search_.Run(state_.CurrentDatabase, {});
        return;
    }
    ui::SetHourglass();
    search_.Run(
        state_.CurrentDatabase, [this] { Search(); }, [this] { ReportSearchFailure(); });
    ui::ClearHourglass();
    if (search_.TakeCloseWanted()) {
        QTimer::singleShot(0, this, [this] { done(closeResult_); });
        return;
    }
    if (txtPhonebookSearch->isVisible()) txtPhonebookSearch->setFocus();
}

void frmPhonebookSearch::Search() {
    failure_.reset();
    if (unloaded_) return;
    const frmSMSVantor::PhonebookQuery query = BuildPhonebookQuery(state_, txtPhonebookSearch->text());
    try {
        dtaPhonebook.SetRecordSource(query.sql, query.params);
        dtaPhonebook.Refresh();
        setWindowTitle(PhonebookRecordsCaption(state_.Language, dtaPhonebook.Recordset().RecordCount()));
    } catch (const std::exception& e) {
        failure_ = std::make_pair(Describe(e), PhonebookQueryDisplayText(query));
    }
}

void frmPhonebookSearch::ReportSearchFailure() {
    // The error's description, then the query text.
    if (!failure_) return;
    const auto [description, query] = *failure_;
    failure_.reset();
    ui::ClearHourglass();
    ui::MsgBox(description, ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::None, ui::MsgBoxDefault::Button1, QString(),
               this);
    ui::MsgBox(query, ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::None, ui::MsgBoxDefault::Button1, QString(), this);
    ui::SetHourglass();
}

void frmPhonebookSearch::cmdOk_Click() {
    ui::FlexGrid& grid = *grdPhonebookSearch;
    if (grid.Rows() < 2) return;
    {
        ui::HourglassGuard busy;
        // Each number read with the check that its contact is still there: one that another
        // program deleted meanwhile gives no empty number.
        ForEachSelectedRecord(grid, 2, 2, [this](int, const QStringList& cells) {
            if (mctlPhoneNumberParent) mctlPhoneNumberParent->setText(cells.front());
        });
    }
    accept();
}

void frmPhonebookSearch::LayOut() {
    // Each step on its own: a failing one does not keep the next from running.
    const double innerWidth = ui::PixelsToTwipsX(width());
    const double innerHeight = ui::PixelsToTwipsY(height());
    const double frameWidth = innerWidth - 2 * kFrameLeft;
    const double frameHeight = innerHeight - 3 * kFrameTop - kButtonHeight;
    fraPhonebookSearch->setGeometry(TwipsRect(kFrameLeft, kFrameTop, frameWidth, frameHeight));
    lblSearch->setGeometry(TwipsRect(kLabelLeft, kSearchTop, kSearchLeft - kLabelLeft, kSearchHeight));
    txtPhonebookSearch->setGeometry(
        TwipsRect(kSearchLeft, kSearchTop, frameWidth - kSearchLeft - kGridLeft, kSearchHeight));
    const double gridWidth = frameWidth - 2 * kGridLeft;
    grdPhonebookSearch->setGeometry(TwipsRect(kGridLeft, kGridTop, gridWidth, frameHeight - kGridTop - kGridLeft));
    try {
        ShareColumnWidths();
    } catch (const std::exception&) {
    }
    const double buttonTop = 2 * kFrameTop + frameHeight;
    cmdOk->setGeometry(TwipsRect(kOkLeft, buttonTop, kButtonWidth, kButtonHeight));
    cmdCancel->setGeometry(TwipsRect(kCancelLeft, buttonTop, kButtonWidth, kButtonHeight));
}

void frmPhonebookSearch::ShareColumnWidths() {
    ui::FlexGrid& grid = *grdPhonebookSearch;
    if (grid.Cols() < 6) return;
    // Name and number share the grid. A number cut short is no number: it gets the width of the
    // widest one shown, taken from the name down to the name's title; beyond that the grid
    // scrolls sideways.
    const double half = std::max(1.0, vb::RoundHalfEven(grid.WidthTwips() / 2 - 225));
    if (!grid.CellsFit(2)) grid.SetCellsFit(2, true);
    std::vector<double> widths(grid.Cols(), 0.0);
    widths[1] = widths[2] = half;
    for (int c = 0; c < grid.Cols(); ++c) grid.SetColWidth(c, widths[c]);
    FitCellsInSharedWidths(grid, widths, true);
}

void frmPhonebookSearch::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayOut();
}

void frmPhonebookSearch::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // On activation the search box gets the focus.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) txtPhonebookSearch->setFocus();
}

void frmPhonebookSearch::done(int result) {
    if (search_.Running()) {
        // The search holds the database in a step: the dialog closes when it ends.
        closeResult_ = result;
        search_.WantClose();
        return;
    }
    Form_Unload();
    QDialog::done(result);
}

void frmPhonebookSearch::Form_Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    // The place and size are stored (nothing reads them; the dialog opens centred). Only values
    // that differ from the stored ones are written, so that closing the dialog where it opened
    // writes nothing; a write the database refuses is reported like every other one, except by a
    // file the user was told takes no writes.
    try {
        SettingsStore settings(state_.CurrentDatabase);
        const QRect g = frameGeometry();
        const std::pair<const QString&, double> values[] = {
            {keys::WindowSettingTopPhonebookSearch, vb::RoundHalfEven(ui::PixelsToTwipsY(g.top()))},
            {keys::WindowSettingLeftPhonebookSearch, vb::RoundHalfEven(ui::PixelsToTwipsX(g.left()))},
            {keys::WindowSettingWidthPhonebookSearch, vb::RoundHalfEven(ui::PixelsToTwipsX(g.width()))},
            {keys::WindowSettingHeightPhonebookSearch, vb::RoundHalfEven(ui::PixelsToTwipsY(g.height()))}};
        for (const auto& [key, value] : values) {
            const QVariant stored = settings.GetSettingFromDatabase(key, SettingType::Text, QVariant());
            if (stored.isNull() || stored.toString() != SettingNumberText(value)) settings.PutNumber(key, value);
        }
    } catch (const std::exception& e) {
        ui::ClearHourglass();
        if (!CurrentDatabaseLost(state_)) ShowErrorOccurred(state_, e, this);
    }
    UnhookWheel(state_.OldWindowProcPhonebookSearch);
    dtaPhonebook.Close();
}

void PickPhoneNumberFromPhonebook(ClientState& state, QLineEdit& box, QWidget* owner) {
    frmPhonebookSearch dialog(state, owner);
    dialog.mctlPhoneNumberParent = &box;
    dialog.txtPhonebookSearch->setText(box.text());
    ui::ShowModal(&dialog, owner);
}

}  // namespace client

/*
 * Shows a check box per journal field and saves which fields are visible, for either the send
 * journal or the job log. One set of eighteen boxes serves both: the mode methods label, check and
 * show them and record the mode in tag_, which later decides what Save writes. A mode method has
 * to run after construction, since the constructor leaves the boxes without labels and tag_ empty.
 * Save writes settings, refreshes the flags in ClientState and resets column widths in one
 * transaction, then reloads the journal window.
 */
#include "journals/frmDBAttributeSettings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/Transaction.h"
#include "foundation/ClientState.h"
#include "foundation/FailureReport.h"
#include "foundation/FormHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "foundation/TabOrder.h"
#include "sending/JobValues.h"

namespace client {
namespace {

// Labels of boxes 1 to 18 in send journal mode.
constexpr int kSendLogLabels[frmDBAttributeSettings::kBoxCount] = {614, 615, 600, 601, 602, 603, 604, 605, 606,
                                                                   607, 608, 609, 610, 611, 612, 613, 996, 997};
// Labels of boxes 8 to 16 in job log mode (1 is text 560, 2 to 7 the remark titles).
constexpr int kJobLogLabels[] = {581, 571, 570, 568, 573, 574, 575, 576, 569};

}  // namespace

frmDBAttributeSettings::frmDBAttributeSettings(ClientState& state, SettingsStore& settings,
                                               LogWindowReloader reloadLogWindow, QWidget* parent)
    : QDialog(parent), state_(state), settings_(settings), reloadLogWindow_(std::move(reloadLogWindow)) {
    setObjectName(QStringLiteral("frmDBAttributeSettings"));
    // A fixed dialog without minimize and maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    auto* root = new QVBoxLayout(this);
    // Ties the dialog to the layout's size hint, so it adapts when a mode changes the labels or
    // hides boxes.
    root->setSizeConstraint(QLayout::SetFixedSize);
    fraDatabaseOptions = new QGroupBox(this);
    fraDatabaseOptions->setObjectName(QStringLiteral("fraDatabaseOptions"));
    auto* boxes = new QGridLayout(fraDatabaseOptions);
    boxes->setHorizontalSpacing(24);
    for (int n = 1; n <= kBoxCount; ++n) {
        auto* box = new QCheckBox(fraDatabaseOptions);
        box->setObjectName(QStringLiteral("chkAttribute_%1").arg(n));
        box->setMinimumWidth(220);
        // 1 to 9 in the left column, 10 to 18 in the right one.
        boxes->addWidget(box, (n - 1) % 9, (n - 1) / 9);
        chkAttribute[n] = box;
    }
    root->addWidget(fraDatabaseOptions);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdSaveSettings = new QPushButton(this);
    cmdSaveSettings->setObjectName(QStringLiteral("cmdSaveSettings"));
    cmdSaveSettings->setDefault(true);
    cmdClose = new QPushButton(this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // Without this, Close would become the default button when it has the focus, and Enter would
    // discard the choice instead of saving it.
    cmdClose->setAutoDefault(false);
    buttons->addWidget(cmdSaveSettings);
    buttons->addWidget(cmdClose);
    root->addLayout(buttons);

    connect(cmdSaveSettings, &QPushButton::clicked, this, [this] { cmdSaveSettings_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);  // Escape rejects as well

    ui::RegisterForm(this);
    CenterForm(*this);
    ApplyFontSettings(state_, *this);
    AdjustLanguageSettings(state_.Language);
    SetTabOrder(*this);
}

frmDBAttributeSettings::~frmDBAttributeSettings() {
    ui::UnregisterForm(this);
}

void frmDBAttributeSettings::AdjustLanguageSettings(int16_t nLanguage) {
    setWindowTitle(GetLanguageText(nLanguage, 622));
    cmdSaveSettings->setText(GetLanguageText(nLanguage, 623));
    cmdClose->setText(GetLanguageText(nLanguage, 624));
}

void frmDBAttributeSettings::AdjustLanguageSettingsSendLog(int16_t nLanguage) {
    tag_ = QStringLiteral("1");
    for (int n = 1; n <= kBoxCount; ++n) {
        // Boxes count from 1 and the label table from 0, hence n - 1: box 1 takes text 614, box 18
        // text 997.
        chkAttribute[n]->setText(GetLanguageText(nLanguage, kSendLogLabels[n - 1]));
        chkAttribute[n]->setChecked(state_.SendLogFieldEnabled[n]);
        // Needed when the dialog was in job log mode before, which hides the boxes it does not
        // use.
        chkAttribute[n]->setVisible(true);
    }
    fraDatabaseOptions->setTitle(GetLanguageText(nLanguage, 620));
}

void frmDBAttributeSettings::AdjustLanguageSettingsJobLog(int16_t nLanguage) {
    tag_ = QStringLiteral("2");
    chkAttribute[1]->setText(GetLanguageText(nLanguage, 560));
    for (int n = 2; n <= 7; ++n) {
        QString caption;
        // Boxes 2 to 7 show remark titles 1 to 6. A title that cannot be read leaves its box
        // without a label, and the remaining boxes are still set up.
        try {
            caption = GetJobRemarksFieldCaption(settings_, nLanguage, n - 1);
        } catch (const std::exception&) {
            caption.clear();
        }
        chkAttribute[n]->setText(caption);
    }
    // The table starts at box 8: box 8 takes text 581, box 16 text 569.
    for (int n = 8; n <= kJobLogFieldCount; ++n)
        chkAttribute[n]->setText(GetLanguageText(nLanguage, kJobLogLabels[n - 8]));
    for (int n = 1; n <= kBoxCount; ++n) {
        const bool used = n <= kJobLogFieldCount;
        chkAttribute[n]->setVisible(used);
        // The test of used comes first, so JobLogFieldEnabled is not read past its last field; the
        // hidden boxes end up unchecked.
        chkAttribute[n]->setChecked(used && state_.JobLogFieldEnabled[n]);
    }
    fraDatabaseOptions->setTitle(GetLanguageText(nLanguage, 621));
}

void frmDBAttributeSettings::SaveLogSettingsIntoDatabase() {
    int count = 0;
    // Points at the key stem of the current mode; the loop below appends the field number to it
    // through SettingKey.
    const QString* stem = nullptr;
    if (tag_ == QLatin1String("1")) {
        count = kSendLogFieldCount;
        stem = &keys::SendLogFieldEnabled;
    } else if (tag_ == QLatin1String("2")) {
        count = kJobLogFieldCount;
        stem = &keys::JobLogFieldEnabled;
    } else {
        return;
    }
    for (int n = 1; n <= count; ++n) settings_.PutBoolean(SettingKey(*stem, n), chkAttribute[n]->isChecked());
}

void frmDBAttributeSettings::cmdSaveSettings_Click() {
    try {
        // The choice and the widths together or not at all.
        db::Transaction transaction(settings_.Current());
        SaveLogSettingsIntoDatabase();
        // Brings the flags in state_ in line with the values just written. This happens before the
        // commit, which is why the failure path has to load them again.
        LoadLogColumnVisibility(settings_, state_);
        if (tag_ == QLatin1String("1")) {
            ResetColWidthSettingsSendLog(state_, settings_);
        } else if (tag_ == QLatin1String("2")) {
            ResetColWidthSettingsJobs(state_, settings_);
        }
        transaction.Commit();
    } catch (const std::exception& e) {
        // Nothing is stored: the dialog stays open with the user's choice, and the windows keep
        // the fields they show.
        try {
            // The transaction object is gone by the time this handler runs, so this reads the old
            // values back into state_. A second failure here is swallowed so that the first one is
            // the one reported.
            LoadLogColumnVisibility(settings_, state_);
        } catch (const std::exception&) {
        }
        ShowErrorOccurred(state_, e, this);
        return;
    }
    // Runs after the commit, so the journal window is rebuilt from stored settings. An empty
    // reloader must not be called, as std::function would throw.
    if ((tag_ == QLatin1String("1") || tag_ == QLatin1String("2")) && reloadLogWindow_) reloadLogWindow_();
    accept();
}

}  // namespace client

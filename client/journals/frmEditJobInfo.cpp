/*
 * Loads one job's remarks from the Jobs table into editable controls and writes them back on Ok.
 * The constructor creates the widgets and connects their signals before it calls PrepareDisplay,
 * so loading already triggers cboJobRemarks_Changed, which returns at once because the dialog is
 * not yet visible. Loading and saving both look the row up by state_.EditJobID at the time of the
 * call, so that value must not change while the dialog is open. PrepareDisplay swallows database
 * failures, whereas SaveJobInfo lets them out for cmdOk_Click to report.
 */
#include "journals/frmEditJobInfo.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "db/Recordset.h"
#include "foundation/ClientState.h"
#include "foundation/DistinctValues.h"
#include "foundation/FailureReport.h"
#include "foundation/FormHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "foundation/TabOrder.h"
#include "sending/JobValues.h"
#include "ui/Hourglass.h"
#include "ui/LazyComboBox.h"
#include "ui/LazyValueListModel.h"
#include "ui/PromptService.h"
#include "vb/Strings.h"
#include "vb/VbError.h"

namespace client {
namespace {

// Characters kept of each remark by SaveJobInfo: an entry of 95 characters loses its last 15. The
// memo is not subject to it.
constexpr int kRemarkWidth = 80;

// The memo box gives its lines with CR LF; it shows them with line feeds.
QString MemoText(const QPlainTextEdit& box) {
    QString text = box.toPlainText();
    // toPlainText() separates lines with a bare line feed, so no CR is doubled here: "a", LF, "b"
    // grows from three characters to four.
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}
void SetMemoText(QPlainTextEdit& box, QString text) {
    // Inverse of MemoText. Text stored with CR LF throughout is saved back unchanged if nobody
    // edits it, while a lone LF in the stored text comes back as CR LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box.setPlainText(text);
}

}  // namespace

frmEditJobInfo::frmEditJobInfo(ClientState& state, SettingsStore& settings, JobLogReloader reloadJobLog,
                               QWidget* parent)
    : QDialog(parent), state_(state), settings_(settings), reloadJobLog_(std::move(reloadJobLog)) {
    setObjectName(QStringLiteral("frmEditJobInfo"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    auto* root = new QVBoxLayout(this);
    root->setSizeConstraint(QLayout::SetFixedSize);
    fraJobRemarks = new QGroupBox(this);
    fraJobRemarks->setObjectName(QStringLiteral("fraJobRemarks"));
    auto* grid = new QGridLayout(fraJobRemarks);
    for (int n = 1; n <= 6; ++n) {
        lblJobRemarks[n] = new QLabel(fraJobRemarks);
        lblJobRemarks[n]->setObjectName(QStringLiteral("lblJobRemarks_%1").arg(n));
        cboJobRemarks[n] = new ui::LazyComboBox(fraJobRemarks);
        cboJobRemarks[n]->setObjectName(QStringLiteral("cboJobRemarks_%1").arg(n));
        cboJobRemarks[n]->setEditable(true);
        // Without this, Enter in an editable QComboBox would add the typed text to the list, which
        // is meant to hold only values from the column.
        cboJobRemarks[n]->setInsertPolicy(QComboBox::NoInsert);
        cboJobRemarks[n]->setMinimumWidth(260);
        cboJobRemarks[n]->setMaxVisibleItems(20);
        grid->addWidget(lblJobRemarks[n], n - 1, 0);
        grid->addWidget(cboJobRemarks[n], n - 1, 1);
    }
    lblJobRemarksMemo = new QLabel(fraJobRemarks);
    lblJobRemarksMemo->setObjectName(QStringLiteral("lblJobRemarksMemo"));
    txtJobRemarksMemo = new QPlainTextEdit(fraJobRemarks);
    txtJobRemarksMemo->setObjectName(QStringLiteral("txtJobRemarksMemo"));
    txtJobRemarksMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtJobRemarksMemo->setFixedHeight(100);
    grid->addWidget(lblJobRemarksMemo, 6, 0, Qt::AlignTop);
    grid->addWidget(txtJobRemarksMemo, 6, 1);
    root->addWidget(fraJobRemarks);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdOk = new QPushButton(QStringLiteral("Ok"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    cmdClose = new QPushButton(this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // Keeps Cancel from becoming the default button when it gets the focus, so cmdOk remains the
    // one for Enter.
    cmdClose->setAutoDefault(false);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdClose);
    root->addLayout(buttons);

    for (int n = 1; n <= 6; ++n) {
        // A pick can also change the edit text, so one user action may reach the handler through
        // both connections. Only activated passes true, which skips the focus tests. The index n
        // is captured by value because the loop variable is gone when the signal arrives.
        connect(cboJobRemarks[n], &QComboBox::activated, this, [this, n] { cboJobRemarks_Changed(n, true); });
        connect(cboJobRemarks[n], &QComboBox::editTextChanged, this, [this, n] { cboJobRemarks_Changed(n, false); });
    }
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);  // Escape rejects as well

    ui::RegisterForm(this);
    // Lives to the end of the constructor and so spans the queries in PrepareDisplay.
    ui::HourglassGuard busy;
    CenterForm(*this);
    ApplyFontSettings(state_, *this);
    PrepareDisplay();
    AdjustLanguageSettings(state_.Language);
    SetTabOrder(*this);
}

frmEditJobInfo::~frmEditJobInfo() {
    ui::UnregisterForm(this);
}

void frmEditJobInfo::AdjustLanguageSettings(int16_t nLanguage) {
    setWindowTitle(GetLanguageText(nLanguage, 587));
    cmdClose->setText(GetLanguageText(nLanguage, 624));
    for (int n = 1; n <= 6; ++n) {
        QString caption;
        // The try block sits inside the loop so that one unreadable caption blanks its own label
        // only and the remaining labels are still set.
        try {
            caption = GetJobRemarksFieldCaption(settings_, nLanguage, n);
        } catch (const std::exception&) {
            caption.clear();
        }
        lblJobRemarks[n]->setText(caption);
    }
    fraJobRemarks->setTitle(GetLanguageText(nLanguage, 581));
    lblJobRemarksMemo->setText(GetLanguageText(nLanguage, 581));
}

void frmEditJobInfo::PrepareDisplay() {
    try {
        for (int n = 1; n <= 6; ++n) {
            // The values of the column, read a page at a time when the list is opened; Null and
            // the empty text are one entry.
            DistinctValues values(state_.CurrentDatabase, QStringLiteral("Jobs"), SettingKey(keys::JobRemarksField, n));
            values.FoldNullIntoEmpty(true);
            // A column without values leaves the combo box with its initial empty list; it can
            // still be typed in.
            if (!values.Any()) continue;
            cboJobRemarks[n]->SetValueModel(new ui::LazyValueListModel(values.Reader()));
            // A QComboBox may take the first entry of a new model as its current text. Clearing it
            // keeps a remark of some other job from showing when the job's row is not found below.
            cboJobRemarks[n]->setEditText(QString());
        }
        db::Recordset job(state_.CurrentDatabase, QStringLiteral("SELECT * FROM Jobs WHERE lID = ?"),
                          {state_.EditJobID});
        if (!job.Eof()) {
            for (int n = 1; n <= 6; ++n) {
                // Runs after the lists have their models, because attaching one could overwrite
                // the text. The text need not be an entry of the list.
                cboJobRemarks[n]->setEditText(job.Value(SettingKey(keys::JobRemarksField, n)).toString());
            }
            SetMemoText(*txtJobRemarksMemo, job.Value(QStringLiteral("JobRemarksMemo")).toString());
        }
    } catch (const std::exception&) {
        // The dialog opens with what was filled.
    }
}

void frmEditJobInfo::SaveJobInfo() {
    db::Recordset job(state_.CurrentDatabase, QStringLiteral("SELECT * FROM Jobs WHERE lID = ?"), {state_.EditJobID});
    // The row is looked up afresh, so a job deleted since loading is noticed here. cmdOk_Click
    // cannot tell this return from a successful save: it reloads the log and closes.
    if (job.Eof()) return;
    job.Edit();
    for (int n = 1; n <= 6; ++n) {
        // currentText() of an editable combo box is what stands in the edit field, so typed
        // remarks that are not in the list are stored too.
        job.SetValue(SettingKey(keys::JobRemarksField, n), vb::Left(cboJobRemarks[n]->currentText(), kRemarkWidth));
    }
    job.SetValue(QStringLiteral("JobRemarksMemo"), MemoText(*txtJobRemarksMemo));
    // The six remarks and the memo go to the row together in this one call; an exception on the
    // way here skips it.
    job.Update();
}

QString frmEditJobInfo::JobRemarksText(int n) const {
    // Called through JobRemarksCombos, the interface under which AutoFillJobRemarks receives this
    // dialog. The range test keeps out element 0, whose pointer is null, and indexes beyond the
    // array.
    return n >= 1 && n <= 6 ? cboJobRemarks[n]->currentText() : QString();
}

void frmEditJobInfo::SetJobRemarksText(int n, const QString& text) {
    // setEditText() emits editTextChanged and so re-enters cboJobRemarks_Changed with byClick
    // false. A list that is filled without having the focus is stopped there, which keeps one
    // automatic fill from setting off another.
    if (n >= 1 && n <= 6) cboJobRemarks[n]->setEditText(text);
}

void frmEditJobInfo::cboJobRemarks_Changed(int n, bool byClick) {
    // A pick from the list fills the other remarks while the dialog is shown; typing only while
    // the dialog is the active window, the list has the focus and its text is not empty.
    if (!isVisible()) return;
    if (!byClick) {
        QComboBox* combo = cboJobRemarks[n];
        if (!isActiveWindow() || !combo->hasFocus() || combo->currentText().isEmpty()) return;
    }
    try {
        AutoFillJobRemarks(state_, n, *this);
    } catch (const vb::VbError& e) {
        ui::MsgBox(e.Description(), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Exclamation, ui::MsgBoxDefault::Button1,
                   state_.ApplicationTitle, this);
    }
}

void frmEditJobInfo::cmdOk_Click() {
    try {
        SaveJobInfo();
    } catch (const std::exception& e) {
        // Nothing is stored: the dialog stays open with the typed remarks, to try again or cancel.
        ShowErrorOccurred(state_, e, this);
        return;
    }
    // Comes after the save so that the log is read with the new remarks. The reloader defaults to
    // an empty std::function, and calling an empty one throws, hence the test.
    if (reloadJobLog_) reloadJobLog_();
    accept();
}

}  // namespace client

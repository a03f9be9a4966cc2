/*
 * Lets the user pick one value for each of eight Jobs columns and keeps the choices in
 * state_.JobLogFilter. FillJobLogFilterCombo gives each list its value model, SelectActiveFilters
 * then moves the lists to the remembered filters, and on Ok TakeChoice copies the selections back
 * before the reloader runs. Filling has to precede selecting, because a list without a model is
 * skipped. A current index of -1 means "leave this filter alone", and the entry that switches a
 * filter off is recognised by its item data, so its translated text does not matter.
 */
#include "journals/frmFilterJoblog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <optional>

#include "db/Recordset.h"
#include "foundation/ClientState.h"
#include "foundation/DistinctValues.h"
#include "foundation/FormHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "foundation/TabOrder.h"
#include "sending/JobValues.h"
#include "ui/LazyComboBox.h"
#include "ui/LazyValueListModel.h"

namespace client {
namespace {

// The column of a stem and index, from the fixed list of filtered columns; empty otherwise.
QString FilterColumn(int index, const QString& stem) {
    // Index -1 marks the columns whose name carries no number. Both parts must fit: index 3 with
    // the remarks stem gives that stem's third column, while index 7, or -1 with the remarks stem,
    // gives an empty text, on which FillJobLogFilterCombo returns.
    if (index == -1) {
        if (stem == QLatin1String("FSMSType") || stem == QLatin1String("FSendingType")) return stem;
        return QString();
    }
    if (stem == keys::JobRemarksField && index >= 1 && index <= 6) return SettingKey(stem, index);
    return QString();
}

// The pair of one list after Ok: "<No Filter>" clears it, any other entry sets it, no selected
// entry leaves it.
void TakeChoice(const QComboBox& combo, bool& active, QString& value) {
    const int i = combo.currentIndex();
    // Reached for a list that never got a model as well as for one whose remembered value has
    // vanished from the column; in both cases active and value stay as they were.
    if (i < 0) return;
    if (combo.itemData(i).toInt() == kNoFilterItemData) {
        active = false;
        // Gives an empty text that is not null, unlike a default-constructed QString().
        value = QString(QLatin1String(""));
    } else {
        // The empty entry takes this branch too. An active filter with an empty value therefore
        // asks for jobs without a value, which is different from no filter.
        active = true;
        value = combo.itemText(i);
    }
}

}  // namespace

// The values of one column of Jobs, Null and the empty text as one entry: both mean "no value".
static DistinctValues JobColumnValues(const ClientState& state, const QString& column) {
    DistinctValues values(state.CurrentDatabase, QStringLiteral("Jobs"), column);
    // Filling a list and looking up a remembered value both go through this function, so the two
    // agree on how Null is treated and a remembered empty text can be found again.
    values.FoldNullIntoEmpty(true);
    return values;
}

void FillJobLogFilterCombo(const ClientState& state, int16_t language, int index, ui::LazyComboBox& combo,
                           const QString& stem) {
    const QString column = FilterColumn(index, stem);
    if (column.isEmpty()) return;
    try {
        // A list has a model from its first successful filling on, so a later language change ends
        // here. Only the head entry at index 0 gets new text; the column is not queried again.
        if (ui::LazyValueListModel* model = combo.ValueModel()) {
            model->SetHeadText(0, GetLanguageText(language, 321));
            return;
        }
        const DistinctValues values = JobColumnValues(state, column);
        // Without a model the combo box has no entries and its index is -1, so Ok leaves that
        // filter untouched. As ValueModel() is still null, the next call tries the column again.
        if (!values.Any()) return;
        auto* model = new ui::LazyValueListModel(values.Reader());
        // Set before the model is attached, so "<No Filter>" is already at index 0 when the combo
        // box first sees the model.
        model->SetHead({{GetLanguageText(language, 321), kNoFilterItemData}});
        combo.SetValueModel(model);
        // Nothing is chosen until the dialog selects the filter's entry.
        combo.setCurrentIndex(-1);
    } catch (const std::exception&) {
        // The list keeps what it had.
    }
}

frmFilterJoblog::frmFilterJoblog(ClientState& state, SettingsStore& settings, JobLogReloader reloadJobLog,
                                 QWidget* parent)
    : QDialog(parent), state_(state), settings_(settings), reloadJobLog_(std::move(reloadJobLog)) {
    setObjectName(QStringLiteral("frmFilterJoblog"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Filter"));

    auto* root = new QVBoxLayout(this);
    root->setSizeConstraint(QLayout::SetFixedSize);
    auto* grid = new QGridLayout;
    auto list = [this](const QString& name) {
        auto* combo = new ui::LazyComboBox(this);
        combo->setObjectName(name);
        combo->setMaxVisibleItems(20);
        combo->setMinimumWidth(260);
        // Takes the width from the minimum contents length. A policy that fits the contents would
        // have to measure the entries, and that would make the lazy model read its values.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        return combo;
    };
    auto label = [this](const QString& name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        return l;
    };
    for (int n = 1; n <= 6; ++n) {
        lblJobRemarks[n] = label(QStringLiteral("lblJobRemarks_%1").arg(n));
        cboJobRemarks[n] = list(QStringLiteral("cboJobRemarks_%1").arg(n));
        grid->addWidget(lblJobRemarks[n], n - 1, 0);
        grid->addWidget(cboJobRemarks[n], n - 1, 1);
    }
    lblSMSType = label(QStringLiteral("lblSMSType"));
    cboSMSType = list(QStringLiteral("cboSMSType"));
    lblSendingType = label(QStringLiteral("lblSendingType"));
    cboSendingType = list(QStringLiteral("cboSendingType"));
    grid->addWidget(lblSMSType, 6, 0);
    grid->addWidget(cboSMSType, 6, 1);
    grid->addWidget(lblSendingType, 7, 0);
    grid->addWidget(cboSendingType, 7, 1);
    root->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdOk = new QPushButton(this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    root->addLayout(buttons);

    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    // reject() does not pass through cmdOk_Click, the only place in the dialog that writes to
    // JobLogFilter.
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);  // Escape rejects as well

    ui::RegisterForm(this);
    CenterForm(*this);
    ApplyFontSettings(state_, *this);
    AdjustLanguageSettings(state_.Language);
    SelectActiveFilters();
    SetTabOrder(*this);
}

frmFilterJoblog::~frmFilterJoblog() {
    ui::UnregisterForm(this);
}

void frmFilterJoblog::AdjustLanguageSettings(int16_t nLanguage) {
    cmdOk->setText(GetLanguageText(nLanguage, 1));
    cmdCancel->setText(GetLanguageText(nLanguage, 2));
    for (int n = 1; n <= 6; ++n) FillJobLogFilterCombo(state_, nLanguage, n, *cboJobRemarks[n], keys::JobRemarksField);
    for (int n = 1; n <= 6; ++n) {
        QString caption;
        // Caught per label: a caption that cannot be read leaves its label blank and the others
        // are still set.
        try {
            caption = GetJobRemarksFieldCaption(settings_, nLanguage, n);
        } catch (const std::exception&) {
            caption.clear();
        }
        lblJobRemarks[n]->setText(caption);
    }
    lblSMSType->setText(GetLanguageText(nLanguage, 570));
    lblSendingType->setText(GetLanguageText(nLanguage, 571));
    // These two columns have no number, so they need index -1; FilterColumn turns down any other
    // index for them.
    FillJobLogFilterCombo(state_, nLanguage, -1, *cboSMSType, QStringLiteral("FSMSType"));
    FillJobLogFilterCombo(state_, nLanguage, -1, *cboSendingType, QStringLiteral("FSendingType"));
}

void frmFilterJoblog::SelectActiveFilters() {
    // A remembered value that is no longer offered leaves its list without a selection (its
    // filter then stays as it is on Ok); the other lists are still set. A remembered value is
    // looked up in its column; the list shows it without reading the others.
    auto select = [this](ui::LazyComboBox& combo, const QString& column, bool active, const QString& value) {
        ui::LazyValueListModel* model = combo.ValueModel();
        // Null when the column had no rows or its filling failed. There is nothing to select then,
        // not even "<No Filter>".
        if (!model) return;
        try {
            if (!active) {
                // The helper takes a 16-bit value; -10000 lies within the range of int16_t, so the
                // cast keeps it intact.
                SelectComboEntryByItemData(combo, static_cast<int16_t>(kNoFilterItemData));
            } else if (const std::optional<QVariant> stored = JobColumnValues(state_, column).Find(value)) {
                // ShowValue receives the value as Find returned it from the column, not the
                // remembered text, and hands back the index to select.
                combo.setCurrentIndex(model->ShowValue(*stored));
            }
        } catch (const std::exception&) {
        }
    };
    const JobLogFilterSettings& f = state_.JobLogFilter;
    for (int n = 1; n <= 6; ++n)
        select(*cboJobRemarks[n], SettingKey(keys::JobRemarksField, n), f.RemarksFieldFilterActive[n],
               f.RemarksFieldFilterValue[n]);
    select(*cboSMSType, QStringLiteral("FSMSType"), f.SMSTypeFilterActive, f.SMSTypeFilterValue);
    select(*cboSendingType, QStringLiteral("FSendingType"), f.SendingTypeFilterActive, f.SendingTypeFilterValue);
}

void frmFilterJoblog::cmdOk_Click() {
    // A reference, so TakeChoice changes the shared settings directly. With list 2 on "<No
    // Filter>" and list 3 without a selection, filter 2 becomes inactive with an empty value while
    // filter 3 keeps both its flag and its value.
    JobLogFilterSettings& f = state_.JobLogFilter;
    for (int n = 1; n <= 6; ++n)
        TakeChoice(*cboJobRemarks[n], f.RemarksFieldFilterActive[n], f.RemarksFieldFilterValue[n]);
    TakeChoice(*cboSMSType, f.SMSTypeFilterActive, f.SMSTypeFilterValue);
    TakeChoice(*cboSendingType, f.SendingTypeFilterActive, f.SendingTypeFilterValue);
    // The reloader is called without arguments, so the new filter must already be in
    // state_.JobLogFilter at this point.
    if (reloadJobLog_) reloadJobLog_();
    accept();
}

}  // namespace client

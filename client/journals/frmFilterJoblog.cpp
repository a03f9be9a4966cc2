#include "journals/frmFilterJoblog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "db/Recordset.h"
#include "foundation/ClientState.h"
#include "foundation/FormHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "foundation/TabOrder.h"
#include "sending/JobValues.h"

namespace client {
namespace {

// The column of a stem and index, from the fixed list of filtered columns; empty otherwise.
QString FilterColumn(int index, const QString& stem) {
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
    if (i < 0) return;
    if (combo.itemData(i).toInt() == kNoFilterItemData) {
        active = false;
        value = QString(QLatin1String(""));
    } else {
        active = true;
        value = combo.itemText(i);
    }
}

}  // namespace

void FillJobLogFilterCombo(const ClientState& state, int16_t language, int index, QComboBox& combo,
                           const QString& stem) {
    const QString column = FilterColumn(index, stem);
    if (column.isEmpty()) return;
    try {
        db::Recordset rs(state.CurrentDatabase,
                         QStringLiteral("select %1 from Jobs group by %1 order by %1").arg(column));
        if (rs.Eof()) return;
        combo.clear();
        combo.addItem(GetLanguageText(language, 321), kNoFilterItemData);
        for (; !rs.Eof(); rs.MoveNext()) {
            // Null and the empty text are one entry: both mean "no value".
            const QString value = rs.Value(0).toString();
            if (value.isEmpty() && combo.count() > 1 && combo.itemText(combo.count() - 1).isEmpty()) continue;
            combo.addItem(value);
        }
        // Nothing is chosen until the dialog selects the filter's entry.
        combo.setCurrentIndex(-1);
    } catch (const std::exception&) {
        // The list keeps what was added.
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
        auto* combo = new QComboBox(this);
        combo->setObjectName(name);
        combo->setMinimumWidth(260);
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
        try {
            caption = GetJobRemarksFieldCaption(settings_, nLanguage, n);
        } catch (const std::exception&) {
            caption.clear();
        }
        lblJobRemarks[n]->setText(caption);
    }
    lblSMSType->setText(GetLanguageText(nLanguage, 570));
    lblSendingType->setText(GetLanguageText(nLanguage, 571));
    FillJobLogFilterCombo(state_, nLanguage, -1, *cboSMSType, QStringLiteral("FSMSType"));
    FillJobLogFilterCombo(state_, nLanguage, -1, *cboSendingType, QStringLiteral("FSendingType"));
}

void frmFilterJoblog::SelectActiveFilters() {
    // A remembered value that is no longer offered leaves its list without a selection (its
    // filter then stays as it is on Ok); the other lists are still set.
    auto select = [](QComboBox& combo, bool active, const QString& value) {
        try {
            if (active) {
                SelectComboEntryByText(combo, value);
            } else {
                SelectComboEntryByItemData(combo, static_cast<int16_t>(kNoFilterItemData));
            }
        } catch (const std::exception&) {
        }
    };
    const JobLogFilterSettings& f = state_.JobLogFilter;
    for (int n = 1; n <= 6; ++n) select(*cboJobRemarks[n], f.RemarksFieldFilterActive[n], f.RemarksFieldFilterValue[n]);
    select(*cboSMSType, f.SMSTypeFilterActive, f.SMSTypeFilterValue);
    select(*cboSendingType, f.SendingTypeFilterActive, f.SendingTypeFilterValue);
}

void frmFilterJoblog::cmdOk_Click() {
    JobLogFilterSettings& f = state_.JobLogFilter;
    for (int n = 1; n <= 6; ++n)
        TakeChoice(*cboJobRemarks[n], f.RemarksFieldFilterActive[n], f.RemarksFieldFilterValue[n]);
    TakeChoice(*cboSMSType, f.SMSTypeFilterActive, f.SMSTypeFilterValue);
    TakeChoice(*cboSendingType, f.SendingTypeFilterActive, f.SendingTypeFilterValue);
    if (reloadJobLog_) reloadJobLog_();
    accept();
}

}  // namespace client

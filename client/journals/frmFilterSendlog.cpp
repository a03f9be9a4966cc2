/*
 * Narrows the send journal by up to four criteria, which Ok writes into state_.SendLogFilter
 * before sendLog_ rebuilds itself. The constructor builds the controls, registers the form and
 * runs FormLoad; that calls AdjustLanguageSettings to open database_ and fill the lists, then
 * selects the entries of the current filter. Names and recipients are distinct journal values
 * obtained through ValuesOf, while delivery status and reason code come from fixed codes that are
 * matched and stored by item data. The dialog holds sendLog_ by reference, so that window must
 * outlive it.
 */
#include "journals/frmFilterSendlog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <exception>
#include <type_traits>

#include "db/Recordset.h"
#include "foundation/ClientState.h"
#include "foundation/CodeTables.h"
#include "foundation/FormHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/TabOrder.h"
#include "journals/SendLogQuery.h"
#include "journals/frmSendLog.h"
#include "ui/Hourglass.h"
#include "ui/LazyComboBox.h"
#include "ui/LazyValueListModel.h"

namespace client {
namespace {

// The reason codes the gateway reports, in list order.
std::vector<int16_t> ReasonCodes() {
    // Three separate ranges of 11, 28 and 9 codes, 48 together. Behind the two leading entries of
    // cboReasonCode, code 0 lands at index 2 and code 100 at index 13.
    std::vector<int16_t> codes;
    for (int16_t c = 0; c <= 10; ++c) codes.push_back(c);
    for (int16_t c = 100; c <= 127; ++c) codes.push_back(c);
    for (int16_t c = 200; c <= 208; ++c) codes.push_back(c);
    return codes;
}

// No entry is selected until one is chosen (a list without a selection keeps its filter on Ok).
void Unselect(QComboBox& list) {
    // Needed because a QComboBox that is not editable makes the first item added its current one.
    // That item is "<No Filter>", and OnOk would take it as a wish to switch the filter off.
    list.setCurrentIndex(-1);
}

}  // namespace

frmFilterSendlog::frmFilterSendlog(ClientState& state, frmSendLog& sendLog, QWidget* parent)
    : QDialog(parent), state_(state), sendLog_(sendLog) {
    setObjectName(QStringLiteral("frmFilterSendlog"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Filter"));
    // Has to come before FormLoad, which uses the control pointers set here.
    BuildControls();
    ui::RegisterForm(this);
    FormLoad();
}

frmFilterSendlog::~frmFilterSendlog() {
    ui::UnregisterForm(this);
}

void frmFilterSendlog::BuildControls() {
    auto* grid = new QGridLayout(this);
    auto pair = [&](int row, QLabel*& label, const char* labelName, auto*& list, const char* listName) {
        label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(labelName));
        // Creates whatever type the member pointer has: a LazyComboBox for name and recipient, a
        // plain QComboBox for the two code lists. Dereferencing yields a reference type, which new
        // cannot create, so the reference is stripped.
        list = new std::remove_reference_t<decltype(*list)>(this);
        list->setObjectName(QString::fromLatin1(listName));
        list->setEditable(false);
        list->setMinimumWidth(320);
        list->setMaxVisibleItems(20);
        grid->addWidget(label, row, 0);
        grid->addWidget(list, row, 1);
    };
    pair(0, lblName, "lblName", cboRecipientName, "cboRecipientName");
    pair(1, lblRecipient, "lblRecipient", cboRecipient, "cboRecipient");
    pair(2, lblDeliveryStatus, "lblDeliveryStatus", cboDeliveryStatus, "cboDeliveryStatus");
    pair(3, lblReasonCode, "lblReasonCode", cboReasonCode, "cboReasonCode");
    auto* buttons = new QHBoxLayout;
    cmdOk = new QPushButton(this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    grid->addLayout(buttons, 4, 0, 1, 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdOk, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
}

DistinctValues frmFilterSendlog::ValuesOf(const QString& column) const {
    const SendLogFilterSettings& f = state_.SendLogFilter;
    // Only the job filter restricts the values. With job 42 filtered, the query is limited to rows
    // whose lJobID is 42. The other criteria are ignored, so a listed name may have no rows with
    // the delivery status chosen beside it.
    if (f.JobIDFilterActive) {
        return DistinctValues(database_, QStringLiteral("SendJournal"), column, QStringLiteral("lJobID = ?"),
                              {static_cast<qlonglong>(f.JobIDFilterValue)});
    }
    return DistinctValues(database_, QStringLiteral("SendJournal"), column);
}

void frmFilterSendlog::SetUpValueList(ui::LazyComboBox& list, const QString& column, int16_t nLanguage) {
    // The model exists from the second call on, for example after a language switch. Then only the
    // text at index 0 is replaced.
    if (ui::LazyValueListModel* model = list.ValueModel()) {
        model->SetHeadText(0, GetLanguageText(nLanguage, 321));
        return;
    }
    // Built without asking whether the column has values, so "<No Filter>" is offered even for an
    // empty journal and SelectValue finds a model to work with.
    auto* model = new ui::LazyValueListModel(ValuesOf(column).Reader());
    model->SetHead({{GetLanguageText(nLanguage, 321), kNoFilterItemData}});
    list.SetValueModel(model);
    Unselect(list);
}

void frmFilterSendlog::SelectValue(ui::LazyComboBox& list, const QString& column, const QString& value) {
    // The stored value that equals the remembered one (the empty text also stands for Null, which
    // the list shows empty and first).
    const std::optional<QVariant> stored = ValuesOf(column).Find(value);
    // The list stays at index -1, and OnOk then leaves the remembered filter as it is.
    if (!stored) return;
    // Relies on SetUpValueList having run for this list. FormLoad ensures that: if the setup
    // throws, control goes to its catch block and this function is not reached.
    list.setCurrentIndex(list.ValueModel()->ShowValue(*stored));
}

void frmFilterSendlog::AdjustLanguageSettings(int16_t nLanguage) {
    dtaFilter.SetDatabaseName(state_.DatabasePath);
    try {
        // Must be assigned before the SetUpValueList calls below, because ValuesOf builds its
        // queries on database_.
        database_ = db::Database::Open(dtaFilter.DatabaseName());
    } catch (const std::exception&) {
        database_ = db::Database();  // the lists then stay empty
    }
    lblName->setText(GetLanguageText(nLanguage, 401));
    lblRecipient->setText(GetLanguageText(nLanguage, 402));
    lblDeliveryStatus->setText(GetLanguageText(nLanguage, 403));
    lblReasonCode->setText(GetLanguageText(nLanguage, 404));
    cmdOk->setText(GetLanguageText(nLanguage, 1));
    cmdCancel->setText(GetLanguageText(nLanguage, 2));

    // Entries added anew lose the selection; a language switch keeps what was chosen.
    const int statusIndex = cboDeliveryStatus->currentIndex();
    // Remembering positions instead of codes works because both lists are rebuilt with the same
    // entries in the same order; only the texts differ between languages.
    const int reasonIndex = cboReasonCode->currentIndex();
    SetUpValueList(*cboRecipientName, QStringLiteral("sName"), nLanguage);
    SetUpValueList(*cboRecipient, QStringLiteral("sRecipient"), nLanguage);

    cboDeliveryStatus->clear();
    cboDeliveryStatus->addItem(GetLanguageText(nLanguage, 321), kNoFilterItemData);
    // The data of this entry, -5000, lies outside the delivery codes -1 to 2 and the reason codes
    // 0 to 208, so it cannot be mistaken for one of them.
    cboDeliveryStatus->addItem(QStringLiteral("???"), kUnknownItemData);
    // Here -1 is a real status kept as item data, not the index of an empty selection. The texts
    // for 0 to 2 start with a blank where this one has its minus sign.
    cboDeliveryStatus->addItem(QStringLiteral("-1 ") + GetDeliveryStatusText(state_, QStringLiteral("-1")), -1);
    for (int s = 0; s <= 2; ++s)
        cboDeliveryStatus->addItem(QStringLiteral(" %1 ").arg(s) + GetDeliveryStatusText(state_, QString::number(s)),
                                   s);
    Unselect(*cboDeliveryStatus);

    cboReasonCode->clear();
    cboReasonCode->addItem(GetLanguageText(nLanguage, 321), kNoFilterItemData);
    cboReasonCode->addItem(QStringLiteral("???"), kUnknownItemData);
    for (int16_t code : ReasonCodes()) {
        // Serves both as the visible start of the entry and as the key for looking up its
        // description.
        const QString text = ReasonCodeFilterText(code);
        cboReasonCode->addItem(text + QLatin1Char(' ') + GetReasonCodeText(state_, text), code);
    }
    Unselect(*cboReasonCode);

    // On the first call both indexes are -1 and the lists stay unselected until FormLoad chooses.
    // Later, index 4, the entry for status 1, is selected again under its new text.
    if (statusIndex >= 0) cboDeliveryStatus->setCurrentIndex(statusIndex);
    if (reasonIndex >= 0) cboReasonCode->setCurrentIndex(reasonIndex);
}

void frmFilterSendlog::FormLoad() {
    // Gives the dialog its size from the layout before CenterForm places it.
    adjustSize();
    CenterForm(*this);
    ui::HourglassGuard busy;
    try {
        ApplyFontSettings(state_, *this);
        // Leaves the lists unselected on this first call, so the selections below must follow it.
        AdjustLanguageSettings(state_.Language);
        const SendLogFilterSettings& f = state_.SendLogFilter;
        if (f.NameFilterActive) {
            SelectValue(*cboRecipientName, QStringLiteral("sName"), f.NameFilterValue);
        } else {
            SelectComboEntryByItemData(*cboRecipientName, kNoFilterItemData);
        }
        if (f.RecipientFilterActive) {
            SelectValue(*cboRecipient, QStringLiteral("sRecipient"), f.RecipientFilterValue);
        } else {
            SelectComboEntryByItemData(*cboRecipient, kNoFilterItemData);
        }
        // The value counts only while its flag is set. An active filter on status 1 looks for item
        // data 1; an inactive one goes to "<No Filter>" whatever value is still stored.
        SelectComboEntryByItemData(*cboDeliveryStatus,
                                   f.DeliveryStatusFilterActive ? f.DeliveryStatusFilterValue : kNoFilterItemData);
        SelectComboEntryByItemData(*cboReasonCode,
                                   f.ReasonCodeFilterActive ? f.ReasonCodeFilterValue : kNoFilterItemData);
    } catch (const std::exception&) {
        // The dialog opens with what was done so far.
    }
    // Outside the try block, so the tab order is set even when loading broke off.
    SetTabOrder(*this);
}

void frmFilterSendlog::OnOk() {
    SendLogFilterSettings& f = state_.SendLogFilter;
    auto noFilter = [](const QComboBox& list) { return list.currentData().toInt() == kNoFilterItemData; };
    // Without a selection neither flag nor value is touched, so a remembered name that has left
    // the journal goes on filtering.
    if (cboRecipientName->currentIndex() >= 0) {
        f.NameFilterActive = !noFilter(*cboRecipientName);
        // The empty entry gives an active filter with an empty text, which SelectValue can look up
        // again the next time the dialog opens.
        f.NameFilterValue = f.NameFilterActive ? cboRecipientName->currentText() : QString();
    }
    if (cboRecipient->currentIndex() >= 0) {
        f.RecipientFilterActive = !noFilter(*cboRecipient);
        f.RecipientFilterValue = f.RecipientFilterActive ? cboRecipient->currentText() : QString();
    }
    if (cboDeliveryStatus->currentIndex() >= 0) {
        f.DeliveryStatusFilterActive = !noFilter(*cboDeliveryStatus);
        f.DeliveryStatusFilterValue = static_cast<int16_t>(cboDeliveryStatus->currentData().toInt());
    }
    if (cboReasonCode->currentIndex() >= 0) {
        f.ReasonCodeFilterActive = !noFilter(*cboReasonCode);
        f.ReasonCodeFilterValue = static_cast<int16_t>(cboReasonCode->currentData().toInt());
    }
    // Comes after the four criteria are stored, since the call passes none of them along.
    sendLog_.FormLoadWithoutSubClassing();
    accept();
}

}  // namespace client

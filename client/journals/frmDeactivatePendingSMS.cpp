/*
 * Asks the gateway to deactivate the messages selected in the send journal, either by transaction
 * reference or by recipient number. The selected rows' lIDs drive both halves: the preview lists
 * what they stand for, and OK reads the items from SendJournal and sends them in batches. OnOk
 * confirms and starts RunDeactivation, which holds the program's run guard, adds up the counts the
 * gateway returns and reports the total. Events are processed between batches, so running_ keeps
 * the preview, a second OK and closing from interfering until the run is over.
 */
#include "journals/frmDeactivatePendingSMS.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <exception>
#include <memory>

#include "db/Recordset.h"
#include "foundation/ClientState.h"
#include "foundation/DateTimeConversion.h"
#include "foundation/FailureReport.h"
#include "foundation/FormHelpers.h"
#include "foundation/GridHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/PhoneNumbers.h"
#include "foundation/TabOrder.h"
#include "journals/SendLogGatewayRun.h"
#include "journals/frmSendLog.h"
#include "sending/MainWindowView.h"
#include "telvio112/Booster.h"
#include "ui/FlexGrid.h"
#include "ui/Hourglass.h"
#include "ui/PromptService.h"
#include "vb/Conversion.h"
#include "vb/Val.h"

namespace client {
namespace {

// The inquiry format set on the Booster for each mode, and below it the largest number of items
// one inquiry carries in that mode.
constexpr int16_t kFormatByNumbers = 101;
constexpr int16_t kFormatByReferences = 102;
constexpr int kBatchByNumbers = 50;
constexpr int kBatchByReferences = 100;

// The condition of the journal rows selected, and its one value: their lIDs as a list, so that one
// statement covers any number of rows and each is read by the key.
const QString kInSelection = QStringLiteral("lID IN (SELECT value FROM json_each(?))");

// Packs the keys into one JSON text for the single "?" of kInSelection: 3 and 7 become "[3,7]". No
// keys give "[]", which selects no row.
QVariantList Selection(const std::vector<int32_t>& ids) {
    QJsonArray list;
    for (const int32_t id : ids) list.append(id);
    return {QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))};
}

// A null column comes back as an empty string, so callers need only test isEmpty.
QString Text(const db::Recordset& rs, const char* field) {
    return rs.Value(QString::fromLatin1(field)).toString();
}

}  // namespace

frmDeactivatePendingSMS::frmDeactivatePendingSMS(ClientState& state, frmSendLog& sendLog, QWidget* parent)
    : QDialog(parent), state_(state), sendLog_(sendLog) {
    setObjectName(QStringLiteral("frmDeactivatePendingSMS"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    BuildControls();
    ui::RegisterForm(this);
    adjustSize();
    CenterForm(*this);
    ApplyFontSettings(state_, *this);
    AdjustLanguageSettings(state_.Language);
    SetTabOrder(*this);
    // Comes last because it reads the radio buttons and fills the list made by BuildControls. It
    // uses the selection the send journal has at this point, so rows must be selected before the
    // dialog is constructed.
    PrepareDeactivationPreview();
}

frmDeactivatePendingSMS::~frmDeactivatePendingSMS() {
    ui::UnregisterForm(this);
}

void frmDeactivatePendingSMS::BuildControls() {
    auto* root = new QVBoxLayout(this);
    fraDeactivationMode = new QGroupBox(this);
    fraDeactivationMode->setObjectName(QStringLiteral("fraDeactivationMode"));
    {
        auto* column = new QVBoxLayout(fraDeactivationMode);
        optDeactivateSMSBasedOnTransactionReferenceNumbers = new QRadioButton(fraDeactivationMode);
        optDeactivateSMSBasedOnTransactionReferenceNumbers->setObjectName(
            QStringLiteral("optDeactivateSMSBasedOnTransactionReferenceNumbers"));
        // Checked before the toggled signals are connected below; otherwise the preview would be
        // built while its list does not exist yet.
        optDeactivateSMSBasedOnTransactionReferenceNumbers->setChecked(true);
        optDeactivateSMSBasedOnMobileNumbers = new QRadioButton(fraDeactivationMode);
        optDeactivateSMSBasedOnMobileNumbers->setObjectName(QStringLiteral("optDeactivateSMSBasedOnMobileNumbers"));
        column->addWidget(optDeactivateSMSBasedOnTransactionReferenceNumbers);
        column->addWidget(optDeactivateSMSBasedOnMobileNumbers);
    }
    root->addWidget(fraDeactivationMode);
    fraDeactivationPreview = new QGroupBox(this);
    fraDeactivationPreview->setObjectName(QStringLiteral("fraDeactivationPreview"));
    {
        auto* column = new QVBoxLayout(fraDeactivationPreview);
        lstDeactivationPreview = new QListWidget(fraDeactivationPreview);
        lstDeactivationPreview->setObjectName(QStringLiteral("lstDeactivationPreview"));
        // Each entry is a single line of text, so the view can measure one item and use its size
        // for the rest, which helps with long selections.
        lstDeactivationPreview->setUniformItemSizes(true);
        lstDeactivationPreview->setMinimumSize(520, 220);
        column->addWidget(lstDeactivationPreview);
    }
    root->addWidget(fraDeactivationPreview, 1);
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
    root->addLayout(buttons);

    // The preview shows what a run covers: it stays while one runs.
    const auto rebuild = [this](bool on) {
        if (on && !running_) PrepareDeactivationPreview();
    };
    connect(optDeactivateSMSBasedOnTransactionReferenceNumbers, &QRadioButton::toggled, this, rebuild);
    connect(optDeactivateSMSBasedOnMobileNumbers, &QRadioButton::toggled, this, rebuild);
    connect(cmdOk, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });

    // The mode, OK and Cancel are tied to the program's run guard through runLock_. The preview is
    // left out of this list.
    for (QWidget* control :
         {static_cast<QWidget*>(fraDeactivationMode), static_cast<QWidget*>(cmdOk), static_cast<QWidget*>(cmdCancel)})
        runLock_.Add(control);
    runLock_.Follow(state_.Runs);
}

void frmDeactivatePendingSMS::AdjustLanguageSettings(int16_t nLanguage) {
    setWindowTitle(GetLanguageText(nLanguage, 849));
    fraDeactivationMode->setTitle(GetLanguageText(nLanguage, 850));
    optDeactivateSMSBasedOnTransactionReferenceNumbers->setText(GetLanguageText(nLanguage, 851));
    optDeactivateSMSBasedOnMobileNumbers->setText(GetLanguageText(nLanguage, 852));
    fraDeactivationPreview->setTitle(GetLanguageText(nLanguage, 853));
    cmdOk->setText(GetLanguageText(nLanguage, 1));
    cmdCancel->setText(GetLanguageText(nLanguage, 2));
}

std::vector<int32_t> frmDeactivatePendingSMS::SelectedIDs() const {
    int upper = 0;
    int lower = 0;
    // The two bounds are not used here; the call only tells whether there is a selection. The keys
    // come from the grid's selected rows.
    if (!sendLog_.SelectedRows(upper, lower)) return {};
    const ui::FlexGrid& grid = *sendLog_.grdSendLog;
    return GridRowKeys(grid, SelectedGridRows(grid));
}

void frmDeactivatePendingSMS::PrepareDeactivationPreview() {
    int upper = 0;
    int lower = 0;
    // Without a selection the list is left as it is, not cleared.
    if (!sendLog_.SelectedRows(upper, lower)) return;
    ui::HourglassGuard busy;
    try {
        const std::vector<int32_t> ids = SelectedIDs();
        if (optDeactivateSMSBasedOnTransactionReferenceNumbers->isChecked()) {
            PrepareDeactivationPreviewBasedOnTransactionReferenceNumbers(ids);
        } else {
            PrepareDeactivationPreviewBasedOnMobileNumbers(ids);
        }
    } catch (const std::exception&) {
        // The list keeps what was added so far.
    }
}

void frmDeactivatePendingSMS::PrepareDeactivationPreviewBasedOnTransactionReferenceNumbers(
    const std::vector<int32_t>& ids) {
    // Cleared before the query, so a query that fails leaves an empty list and not the lines of
    // the other mode.
    lstDeactivationPreview->clear();
    db::Recordset rs(state_.CurrentDatabase,
                     QStringLiteral("SELECT sName, sRecipient, dDeferredDeliveryTime, sTransactionReferenceNumber "
                                    "from SendJournal WHERE ") +
                         kInSelection,
                     Selection(ids));
    for (; !rs.Eof(); rs.MoveNext()) {
        QString line = GetLanguageText(state_.Language, 855) + QLatin1Char(' ');
        const QString name = Text(rs, "sName");
        // The name is optional: a line reads "A, 123" with a name and "123" without one, after
        // text 855.
        if (!name.isEmpty()) line += name + QStringLiteral(", ");
        line += Text(rs, "sRecipient");
        const QVariant deferred = rs.Value(QStringLiteral("dDeferredDeliveryTime"));
        if (!deferred.isNull()) line += QStringLiteral(", ") + FormatDisplayDate(deferred.toDouble());
        lstDeactivationPreview->addItem(line);
    }
}

// Groups by number and name, while the run groups by number alone. One number stored under two
// names therefore shows as two lines but is sent as one item.
void frmDeactivatePendingSMS::PrepareDeactivationPreviewBasedOnMobileNumbers(const std::vector<int32_t>& ids) {
    lstDeactivationPreview->clear();
    db::Recordset rs(state_.CurrentDatabase,
                     QStringLiteral("SELECT sRecipient, sName, count(*) as Counter from SendJournal WHERE ") +
                         kInSelection + QStringLiteral(" GROUP BY sRecipient, sName "),
                     Selection(ids));
    for (; !rs.Eof(); rs.MoveNext()) {
        // Collecting the non-empty parts first avoids a stray comma when the name or the number is
        // missing.
        QStringList parts;
        for (const char* field : {"sName", "sRecipient"}) {
            const QString value = Text(rs, field);
            if (!value.isEmpty()) parts << value;
        }
        lstDeactivationPreview->addItem(GetLanguageText(state_.Language, 856) + QLatin1Char(' ') +
                                        parts.join(QStringLiteral(", ")));
    }
}

void frmDeactivatePendingSMS::OnOk() {
    // Enter or a click can arrive while events are processed during a run, so this dialog's own
    // run, one of the journal window and any other holder of the guard are each ruled out.
    if (running_ || sendLog_.GatewayRunActive() || state_.Runs.Active()) return;
    // The keys are taken before the question is asked, so the run covers the rows that were
    // selected when OK was pressed. With none selected, the dialog simply stays open.
    const std::vector<int32_t> ids = SelectedIDs();
    if (ids.empty()) return;
    if (ui::MsgBox(GetLanguageText(state_.Language, 860), ui::MsgBoxButtons::OKCancel, ui::MsgBoxIcon::Question,
                   ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this) != ui::MsgBoxResult::OK)
        return;
    {
        ui::HourglassGuard busy;
        if (optDeactivateSMSBasedOnTransactionReferenceNumbers->isChecked()) {
            DeactivateSMSBasedOnTransactionReferenceNumbers(ids);
        } else {
            DeactivateSMSBasedOnMobileNumbers(ids);
        }
    }
    // Reached after a run that reported an error as well, so the dialog closes either way. It
    // works because running_ is false again once RunDeactivation has returned; done would ignore
    // the call otherwise.
    accept();
}

// One item per selected row, without grouping, since the reference identifies a single message.
void frmDeactivatePendingSMS::DeactivateSMSBasedOnTransactionReferenceNumbers(const std::vector<int32_t>& ids) {
    RunDeactivation(kFormatByReferences, kBatchByReferences,
                    QStringLiteral("SELECT lID, dDeferredDeliveryTime, sTransactionReferenceNumber from SendJournal "
                                   "WHERE ") +
                        kInSelection,
                    ids, false);
}

// Grouping by recipient makes several selected messages to one number a single item. The numbers
// are normalized before they are handed to the gateway.
void frmDeactivatePendingSMS::DeactivateSMSBasedOnMobileNumbers(const std::vector<int32_t>& ids) {
    RunDeactivation(kFormatByNumbers, kBatchByNumbers,
                    QStringLiteral("SELECT sRecipient, count(*) as Counter from SendJournal WHERE ") + kInSelection +
                        QStringLiteral(" GROUP BY sRecipient "),
                    ids, true);
}

// Reads all items first, then fills a Booster up to the batch size, sends it and goes on with a
// new one. The sql must select sRecipient when normalizeNumbers is true and
// sTransactionReferenceNumber when it is false.
void frmDeactivatePendingSMS::RunDeactivation(int16_t format, int batchSize, const QString& sql,
                                              const std::vector<int32_t>& ids, bool normalizeNumbers) {
    // Declared before the scope guard below and so destroyed after it: running_ is already false
    // when the journal window learns that the run has ended.
    SendLogGatewayRun run(sendLog_, state_.Runs);
    if (!run.Holds()) return;
    running_ = true;
    // Resets the flag on every way out, including the early returns. If it stayed set, done would
    // refuse to close the dialog.
    const auto finish = qScopeGuard([this] { running_ = false; });
    qlonglong total = 0;
    try {
        // The items and the account are taken before the first exchange: rows deleted or changed
        // meanwhile, here or by another program, do not change what the run hands on.
        QStringList items;
        {
            db::Recordset rs(state_.CurrentDatabase, sql, Selection(ids));
            for (; !rs.Eof(); rs.MoveNext()) {
                items << (normalizeNumbers ? NormalizePhoneNumber(Text(rs, "sRecipient"))
                                           : Text(rs, "sTransactionReferenceNumber"));
            }
        }
        const NotificationAccount account = TakeNotificationAccount(state_, sendLog_.MainWindow());
        std::shared_ptr<telvio112::Booster> booster = NewNotificationBooster(account, format);
        // Can be 0 when the selected rows have been deleted since; the loop is then skipped and
        // the "nothing deactivated" message below appears.
        const qint64 n = items.size();
        qint64 j = 0;
        for (const QString& item : items) {
            ++j;
            // Both modes hand their items over with this call, phone numbers too; the format set
            // on the Booster tells them apart.
            booster->AddTransRefNumberForNotificationInquiry(item);
            // Sends on a full batch or on the last item. With 250 references and a batch size of
            // 100, inquiries go out at j = 100, 200 and 250.
            if (j % batchSize != 0 && j != n) continue;
            const QString reply = booster->InquireDeliveryNotifications();
            // Any code but 1 ends the run. Batches sent before this one have already been carried
            // out, and their total is not shown.
            if (booster->ErrorCode() != 1) {
                ui::MsgBox(booster->ErrorDescription(), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::None,
                           ui::MsgBoxDefault::Button1, state_.ApplicationTitle, this);
                return;
            }
            // A Booster serves one batch only: the next batch must not start with the items
            // already added to this one.
            booster.reset();
            // The reply is read as a number and added to the total; an empty reply adds nothing.
            if (!reply.isEmpty()) total += vb::CLng(vb::Val(reply));
            // After the last item no new Booster is needed, even when the last batch was exactly
            // full.
            if (j < n) booster = NewNotificationBooster(account, format);
            // Progress is shown only when there is more than one batch. Processing events repaints
            // the caption but also lets user input in, which the running_ checks and the run guard
            // hold off.
            if (n > batchSize) {
                setWindowTitle(BatchProgressCaption(state_.Language, static_cast<int>(j), static_cast<int>(n)));
                QCoreApplication::processEvents();
            }
        }
    } catch (const std::exception& e) {
        ui::MsgBox(FailureDescription(e), ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::None, ui::MsgBoxDefault::Button1,
                   state_.ApplicationTitle, this);
        return;
    }
    if (total != 0) {
        ui::MsgBox(GetLanguageText(state_.Language, 861).replace(QStringLiteral("<?\?\?>"), QString::number(total)),
                   ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Information, ui::MsgBoxDefault::Button1,
                   state_.ApplicationTitle, this);
    } else {
        ui::MsgBox(
            GetLanguageText(state_.Language, 862) + QStringLiteral("\r\n") + GetLanguageText(state_.Language, 863),
            ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Exclamation, ui::MsgBoxDefault::Button1, state_.ApplicationTitle,
            this);
    }
}

// Accept, reject and Escape all end up in this method, so the one test covers every such way of
// closing.
void frmDeactivatePendingSMS::done(int result) {
    // Closing waits until a running deactivation has ended (the run closes the dialog itself).
    if (running_) return;
    QDialog::done(result);
}

}  // namespace client

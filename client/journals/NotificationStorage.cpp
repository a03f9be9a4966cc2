/*
 * Turns the tab-separated lines of a gateway reply into notification records and writes them into
 * the matching SendJournal rows. StoreNotificationReply splits the reply, has each line parsed and
 * looks the reference up in one open recordset, which a job number can narrow to one job. All
 * updates of a reply share one transaction, and a failing line ends the loop but commits what came
 * before. Errors are shown to the user here and do not reach the caller, which gets a count and an
 * optional flag.
 */
#include "journals/NotificationStorage.h"

#include <QLocale>
#include <exception>

#include "db/DbError.h"
#include "db/Recordset.h"
#include "db/Transaction.h"
#include "foundation/ClientState.h"
#include "foundation/CodeTables.h"
#include "foundation/FailureReport.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "sending/SendJournal.h"
#include "ui/PromptService.h"
#include "vb/Conversion.h"
#include "vb/Val.h"
#include "vb/VbError.h"

namespace client {
namespace {

// The credits field: the gateway writes "." as decimal point; a number in the user's regional
// form is read as well.
double CreditsValue(const QString& field) {
    // The C locale is tried first, so "1.5" is read as 1.5 even where the regional settings use
    // "." for grouping. Text that neither locale accepts, an empty field included, raises a type
    // mismatch.
    const QString text = field.trimmed();
    bool ok = false;
    double value = QLocale::c().toDouble(text, &ok);
    if (!ok) value = QLocale::system().toDouble(text, &ok);
    if (!ok) vb::Raise(vb::err::TypeMismatch);
    return value;
}

// A value of 0 stands for "no time" and is stored as null, so the journal column stays empty
// instead of holding day zero.
QVariant DateOrNull(double value) {
    return value == 0 ? QVariant() : QVariant(value);
}

}  // namespace

NotificationResult ParseNotificationFields(const ClientState& state, const QStringList& fields, QWidget* owner) {
    // The size is checked before any index is used; fields[8] is the last one read, and further
    // fields are ignored.
    if (fields.size() < 9) vb::Raise(vb::err::SubscriptOutOfRange);
    NotificationResult r;
    r.sTransactionReferenceNumber = fields[0];
    r.sDeliveryStatus = fields[1];
    r.dSubmissionDate = ParseGatewayTimestamp(fields[2]);
    r.dNotificationDate = ParseGatewayTimestamp(fields[3]);
    r.sReasonCode = fields[4];
    r.dNotificationDateBuffered = ParseGatewayTimestamp(fields[5]);
    r.sReasonCodeBuffered = fields[6];
    // Both conversions can raise, and they run before GetOperatorInfo, so a malformed line ends
    // here before the lookup can open a message box.
    const double credits = CreditsValue(fields[8]);
    const int16_t key = vb::CInt(vb::Val(fields[7]));
    const OperatorInfo info =
        GetOperatorInfo(state, key, [&](const QString& text, const QString& caption, MessageIcon) {
            ui::MsgBox(text, ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::None, ui::MsgBoxDefault::Button1, caption,
                       owner);
        });
    // sText2 comes first: with sText1 "A" and sText2 "B" the memo reads "B, A".
    r.sMemo1 = info.sText2 + QStringLiteral(", ") + info.sText1;
    r.sMemo2 = GetLanguageText(state.Language, 897) + QString::number(key) + QStringLiteral("\r\n") +
               GetLanguageText(state.Language, 898) + SettingNumberText(credits);
    return r;
}

std::optional<int32_t> NotificationJobFilter(const ClientState& state) {
    if (!state.SendLogFilter.JobIDFilterActive) return std::nullopt;
    return state.SendLogFilter.JobIDFilterValue;
}

// Reads the filter at the moment of the call, so two replies stored this way can fall under
// different jobs if the filter changes in between.
int StoreNotificationReply(ClientState& state, const QString& reply, QWidget* owner) {
    return StoreNotificationReply(state, reply, owner, NotificationJobFilter(state));
}

int StoreNotificationReply(ClientState& state, const QString& reply, QWidget* owner, std::optional<int32_t> job,
                           bool* databaseFailed) {
    // Cleared up front, so a caller can pass the same variable for several replies.
    if (databaseFailed) *databaseFailed = false;
    int updated = 0;
    try {
        db::Database database = state.CurrentDatabase;
        db::Recordset rows = job ? db::Recordset(database, QStringLiteral("SELECT * from SendJournal where lJobID = ?"),
                                                 {static_cast<qlonglong>(*job)})
                                 : db::Recordset(database, QStringLiteral("SELECT * from SendJournal"));
        db::Transaction tx(database);
        try {
            // With three lines of which the second is malformed, the first is updated and
            // committed, the third is not looked at, and the result is 1.
            for (const QString& line : reply.split(QStringLiteral("\r\n"))) {
                const QStringList fields = line.split(QLatin1Char('\t'));
                const NotificationResult r = fields.value(0) == QStringLiteral("???")
                                                 ? ReleaseVersionParseNotificationFields(fields)
                                                 : ParseNotificationFields(state, fields, owner);
                // An empty reference must not reach FindFirst, where it could match a journal row
                // whose own reference is empty.
                if (r.sTransactionReferenceNumber.isEmpty()) continue;
                rows.FindFirst(
                    {{QStringLiteral("sTransactionReferenceNumber"), db::Op::Eq, r.sTransactionReferenceNumber}});
                // The reference is not in the journal or belongs to a row outside the given job;
                // the line is passed over and not counted.
                if (rows.NoMatch()) continue;
                rows.Edit();
                rows.SetValue(QStringLiteral("sDeliveryStatus"), r.sDeliveryStatus);
                rows.SetValue(QStringLiteral("dSubmissionDate"), DateOrNull(r.dSubmissionDate));
                rows.SetValue(QStringLiteral("dNotificationDate"), DateOrNull(r.dNotificationDate));
                rows.SetValue(QStringLiteral("sReasonCode"), r.sReasonCode);
                rows.SetValue(QStringLiteral("sDeliveryStatusText"), GetDeliveryStatusText(state, r.sDeliveryStatus));
                // Status "0" gets an empty reason text although its reason code is stored above;
                // the buffered reason text is looked up for every status.
                rows.SetValue(QStringLiteral("sReasonText"), r.sDeliveryStatus == QStringLiteral("0")
                                                                 ? QString()
                                                                 : GetReasonCodeText(state, r.sReasonCode));
                rows.SetValue(QStringLiteral("dNotificationDateBuffered"), DateOrNull(r.dNotificationDateBuffered));
                rows.SetValue(QStringLiteral("sReasonCodeBuffered"), r.sReasonCodeBuffered);
                rows.SetValue(QStringLiteral("sReasonTextBuffered"), GetReasonCodeText(state, r.sReasonCodeBuffered));
                rows.SetValue(QStringLiteral("sMemo1"), r.sMemo1);
                rows.SetValue(QStringLiteral("sMemo2"), r.sMemo2);
                rows.Update();
                // Counts updates, not distinct rows: two lines with the same reference write to
                // the same row, the later one winning, and add 2.
                ++updated;
            }
        } catch (const std::exception&) {
            // The lines stored before the failing one stay stored.
            tx.Commit();
            // Passed on to the outer handler, which sets the flag and shows the message.
            throw;
        }
        tx.Commit();
    } catch (const std::exception& e) {
        if (databaseFailed) *databaseFailed = dynamic_cast<const db::DbError*>(&e) != nullptr;
        ShowErrorOccurred(state, e, owner);
    }
    return updated;
}

}  // namespace client

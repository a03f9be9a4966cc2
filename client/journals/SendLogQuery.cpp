/*
 * Builds the SQL statement of the send journal grid from the enabled fields and active filters in
 * ClientState. The SELECT list, the titles and the field numbers grow together, so one index means
 * the same column in all three. Conditions and their bound values are likewise added in step,
 * because the "?" placeholders are matched by position.
 */
#include "journals/SendLogQuery.h"

#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"

namespace client {

const std::vector<SendLogField>& SendLogFields() {
    static const std::vector<SendLogField> fields = {
        {1, "lID", 0},
        {2, "lJobID", 615},
        {3, "sName", 600},
        {4, "sRecipient", 601},
        {5, "sTransactionReferenceNumber", 602},
        {6, "sMessage", 603},
        {7, "dDeferredDeliveryTime", 604},
        {8, "dSubmissionDate", 605},
        {9, "dNotificationDate", 606},
        {10, "sReasonCode", 607},
        {11, "dNotificationDateBuffered", 608},
        {12, "sReasonCodeBuffered", 609},
        {13, "sReasonTextBuffered", 610},
        {14, "sDeliveryStatus", 611},
        {15, "sDeliveryStatusText", 612},
        {16, "sReasonText", 613},
        {17, "sMemo1", 996},
        {18, "sMemo2", 997},
    };
    return fields;
}

QString ReasonCodeFilterText(int16_t value) {
    // Pads with zeros on the left: 7 becomes "007" and 0 becomes "000".
    return QStringLiteral("%1").arg(static_cast<int>(value), 3, 10, QLatin1Char('0'));
}

SendJournalQuery BuildSendJournalQuery(const ClientState& state, int16_t language) {
    SendJournalQuery q;
    QString sql = QStringLiteral("SELECT lID as ID, ");
    q.titles << QStringLiteral("ID");
    q.fields.push_back(1);
    for (const SendLogField& field : SendLogFields()) {
        // Field 1 is skipped because lID already leads the list as ID. With fields 3 and 5
        // enabled, the columns are lID, sName and sTransactionReferenceNumber, and q.fields is 1,
        // 3, 5.
        if (field.number < 2 || !state.SendLogFieldEnabled[field.number]) continue;
        sql += QLatin1String(field.column) + QStringLiteral(", ");
        q.titles << GetLanguageText(language, field.headerText);
        q.fields.push_back(field.number);
    }
    // Removes the last ", "; there is one even when no field is enabled, after "lID as ID".
    sql.chop(2);
    sql += QStringLiteral(" FROM SendJournal ");

    const SendLogFilterSettings& f = state.SendLogFilter;
    QString conditions;
    if (f.NameFilterActive) {
        conditions += QStringLiteral("(sName = ?) and ");
        q.params << f.NameFilterValue;
    }
    if (f.RecipientFilterActive) {
        conditions += QStringLiteral("(sRecipient = ?) and ");
        q.params << f.RecipientFilterValue;
    }
    if (f.DeliveryStatusFilterActive) {
        conditions += QStringLiteral("(sDeliveryStatus = ?) and ");
        q.params << (f.DeliveryStatusFilterValue == -5000 ? QStringLiteral("???")
                                                          : QString::number(f.DeliveryStatusFilterValue));
    }
    if (f.ReasonCodeFilterActive) {
        if (f.ReasonCodeFilterValue == 0) {
            conditions += QStringLiteral(
                "((sReasonCode = ? or sReasonCodeBuffered = ?) and (sDeliveryStatus = '1' or sDeliveryStatus = '2')) "
                "and ");
        } else {
            conditions += QStringLiteral("(sReasonCode = ? or sReasonCodeBuffered = ?) and ");
        }
        const QString code =
            f.ReasonCodeFilterValue == -5000 ? QStringLiteral("???") : ReasonCodeFilterText(f.ReasonCodeFilterValue);
        // The code is bound twice, once for each of the two reason columns in the condition.
        q.params << code << code;
    }
    if (f.JobIDFilterActive) {
        conditions += QStringLiteral("(lJobID = ?) and ");
        q.params << static_cast<qlonglong>(f.JobIDFilterValue);
    }
    if (!conditions.isEmpty()) {
        // Cuts the last "and " but keeps the space before it, so "(sName = ?) and " becomes
        // "(sName = ?) ".
        conditions.chop(4);
        q.whereClause = QStringLiteral("WHERE ") + conditions;
    }
    q.sql = sql + q.whereClause + QStringLiteral(" ORDER BY lID");
    return q;
}

}  // namespace client

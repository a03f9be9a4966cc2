/*
 * Turns the job log's visible fields and active filters into one SELECT over Jobs, without running
 * it. A field number starting at 1 ties the parts together: it picks the column name, the enabled
 * flag in ClientState and the title. BuildJobLogQuery adds a column and its title in the same
 * step, then collects conditions and bound values side by side, so both pairs of lists stay
 * aligned.
 */
#include "journals/JobLogQuery.h"

#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "sending/JobValues.h"

namespace client {
namespace {

// The position is the field number less one, so field 10 is FSMSType at index 9. Reordering
// entries would shift columns against the enabled flags and the titles.
constexpr const char* kColumns[] = {"lID",
                                    "JobRemarksField01",
                                    "JobRemarksField02",
                                    "JobRemarksField03",
                                    "JobRemarksField04",
                                    "JobRemarksField05",
                                    "JobRemarksField06",
                                    "JobRemarksMemo",
                                    "FSendingType",
                                    "FSMSType",
                                    "FJobDate",
                                    "FStartingDate",
                                    "FEndingDate",
                                    "FWaitingTime",
                                    "FNumberOfMessages",
                                    "FNumberOfRecipients"};
// Grid titles of fields 8 to 16.
constexpr int kTitleTexts[] = {581, 552, 553, 554, 555, 556, 557, 558, 559};

}  // namespace

QString JobLogFieldColumn(int field) {
    if (field < 1 || field > kJobLogFieldCount) return QString();
    return QString::fromLatin1(kColumns[field - 1]);
}

QString CleanJobLogTitle(const QString& title) {
    QString cleaned;
    cleaned.reserve(title.size());
    for (const QChar c : title) {
        if (c == u'[' || c == u']' || c == u'.' || c == u'!' || c == u'`') continue;
        cleaned += c;
    }
    return cleaned;
}

QString JobLogFieldTitle(SettingsStore& settings, int16_t language, int field) {
    if (field == 1) return QStringLiteral("ID");
    // Remark captions count from 1, so field 2 takes caption 1 and field 7 caption 6.
    if (field >= 2 && field <= 7) return CleanJobLogTitle(GetJobRemarksFieldCaption(settings, language, field - 1));
    // Field 10, for example, reads index 2, which is text 553.
    if (field >= 8 && field <= kJobLogFieldCount) return GetLanguageText(language, kTitleTexts[field - 8]);
    return QString();
}

JobLogQuery BuildJobLogQuery(const ClientState& state, SettingsStore& settings, int16_t language) {
    JobLogQuery q;
    QStringList columns{QStringLiteral("lID")};
    q.titles << QStringLiteral("ID");
    for (int field = 2; field <= kJobLogFieldCount; ++field) {
        if (!state.JobLogFieldEnabled[field]) continue;
        columns << JobLogFieldColumn(field);
        q.titles << JobLogFieldTitle(settings, language, field);
    }

    // An empty value stands for "no value": it matches the empty text and a missing (Null) value.
    QStringList conditions;
    // Each call appends one condition holding one question mark and one value, which keeps params
    // in the order of the marks.
    auto condition = [&](const QString& column, const QString& value) {
        if (value.isEmpty()) {
            conditions << QStringLiteral("(%1 = ? OR %1 IS NULL)").arg(column);
            q.params << QString(QLatin1String(""));
        } else {
            conditions << QStringLiteral("(%1 = ?)").arg(column);
            q.params << value;
        }
    };
    const JobLogFilterSettings& filter = state.JobLogFilter;
    // A filter applies whether or not its column is visible, since conditions are built apart from
    // the selected columns.
    for (int n = 1; n <= 6; ++n) {
        if (filter.RemarksFieldFilterActive[n]) {
            condition(SettingKey(keys::JobRemarksField, n), filter.RemarksFieldFilterValue[n]);
        }
    }
    if (filter.SMSTypeFilterActive) condition(QStringLiteral("FSMSType"), filter.SMSTypeFilterValue);
    if (filter.SendingTypeFilterActive) condition(QStringLiteral("FSendingType"), filter.SendingTypeFilterValue);

    // With only field 10 enabled and only the SMS type filter active, this yields lID and FSMSType
    // from Jobs where FSMSType equals the bound value.
    q.sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM Jobs ");
    if (!conditions.isEmpty()) q.sql += QStringLiteral("WHERE ") + conditions.join(QStringLiteral(" and ")) + u' ';
    q.sql += QStringLiteral(" ORDER BY lID");
    return q;
}

}  // namespace client

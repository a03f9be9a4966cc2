/*
 * Derives the values of a job from a schedule record, the selected SMS type and a JobSnapshot,
 * writes them as a row of table Jobs, and uses earlier rows to fill remark combos. The overloads
 * taking ClientState or JobWindowView pass the record, flags or count on to the overload that does
 * the work, so both routes follow the same rules. Most schedule values depend on whether the job
 * is sent at once, deferred once or periodic. SaveJobIntoJobLog and GetJobSMSTypeByID turn a
 * std::exception into 0 or an empty text, while the other functions let it through.
 */
#include "sending/JobValues.h"

#include <QDateTime>
#include <QStringList>
#include <QVariantList>
#include <limits>

#include "db/Recordset.h"
#include "foundation/ClientState.h"
#include "foundation/DateTimeConversion.h"
#include "foundation/EditionProfile.h"
#include "foundation/FormHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "sending/DeferredDelivery.h"
#include "sending/JobSnapshot.h"
#include "sending/ValidityPeriod.h"
#include "vb/Conversion.h"
#include "vb/Strings.h"
#include "vb/VbError.h"

namespace client {

namespace {

constexpr int kRemarkFieldCount = 6;
// Longest remark text a field receives; SaveJobIntoJobLog cuts longer ones to this many
// characters.
constexpr int kRemarkFieldWidth = 80;

// Texts of the sending types and of the waiting time units.
constexpr int kTextImmediately = 579;
constexpr int kTextDeferredSingle = 577;
constexpr int kTextPeriodic = 578;
constexpr int kTextFirstWaitingUnit = 187;  // 187 Seconds ... 192 Months

// SingleSMS may still be set while deferral is switched off, so both flags have to hold.
bool IsDeferredSingle(const DeferredDeliverySettingsRecord& schedule) {
    return schedule.UseDeferredDeliveryTime && schedule.SingleSMS;
}

// A schedule date text as a date; a text that is no date is a type mismatch.
double ScheduleDate(const QString& text) {
    const auto value = ParseDateText(text);
    if (!value) vb::Raise(vb::err::TypeMismatch);
    return *value;
}

// Column name of remark field n, from the fixed family of the Jobs table.
QString RemarkColumn(int n) {
    // The name consists of a fixed prefix and the field number, with no user text in it.
    // AutoFillJobRemarks depends on that: a column name cannot be a bound value and goes into the
    // query text directly.
    return SettingKey(QStringLiteral("JobRemarksField"), n);
}

}  // namespace

QString GetSMSTypeName(int smsType, int language) {
    if (smsType >= 1 && smsType <= 9) return SMSTypeNameForLanguage(language, smsType);
    // Reached for numbers outside 1 to 9. The lookup needs an edition context, and an empty state
    // is enough to build one.
    ClientState scratch;
    EditionContext context{scratch};
    int16_t value = static_cast<int16_t>(smsType);
    int32_t number = language;
    QString text;
    int16_t flag = 0;
    // The cast above keeps the low 16 bits, so 65537 would arrive as 1. Returning here keeps such
    // a number from being looked up as a different one.
    if (smsType < -32768 || smsType > 32767) return text;
    GetReleaseVersionProperty(context, 25, value, number, text, flag);  // PortOptionText
    return text;
}

int16_t GetSelectedSMSType(const bool (&optionChecked)[9]) {
    // Option index 3 gives type number 4. When several flags are set, the lowest index wins.
    for (int i = 0; i < 9; ++i)
        if (optionChecked[i]) return static_cast<int16_t>(i + 1);
    return 0;  // the edition's DefaultSelectedSMSType leaves 0
}

QString GetSelectedSMSTypeName(const bool (&optionChecked)[9], int language) {
    return GetSMSTypeName(GetSelectedSMSType(optionChecked), language);
}

int16_t GetSelectedSMSType(const JobWindowView& window) {
    bool checked[9] = {};
    // Copies the window's options into flags so that the rule for choosing the number stays in the
    // array overload.
    for (int i = 0; i < 9; ++i) checked[i] = window.SMSTypeOptionChecked(i);
    return GetSelectedSMSType(checked);
}

QString GetSelectedSMSTypeName(const JobWindowView& window, int language) {
    return GetSMSTypeName(GetSelectedSMSType(window), language);
}

QString GetJobRemarksFieldCaption(SettingsStore& store, int language, int field) {
    const QString stored = store.GetText(SettingKey(keys::JobRemarksField, field), keys::kDefaultCaption);
    // Just the marker text leads to the edition's caption; a caption stored as empty is returned
    // empty.
    if (stored != keys::kDefaultCaption) return stored;
    return DefaultJobRemarksFieldCaption(language, field);
}

double GetCurrentJobDate() {
    return ToDateValue(QDateTime::currentDateTime());
}

std::optional<double> GetJobStartingDate(const ClientState& state) {
    return GetJobStartingDate(state.DeferredDeliverySettings);
}

std::optional<double> GetJobStartingDate(const DeferredDeliverySettingsRecord& schedule) {
    // The single case is tested first and reads its own date text; the periodic date text is not
    // parsed for it, so an unusable one there does no harm.
    if (IsDeferredSingle(schedule)) return ScheduleDate(schedule.SingleSMSDeliveryTime);
    if (IsPeriodicSending(schedule)) return ScheduleDate(schedule.PeriodicSMSStartingDate);
    return std::nullopt;
}

std::optional<double> GetPeriodicEndingDate(const ClientState& state) {
    return GetPeriodicEndingDate(state.DeferredDeliverySettings);
}

std::optional<double> GetPeriodicEndingDate(const DeferredDeliverySettingsRecord& schedule) {
    if (!IsPeriodicSending(schedule)) return std::nullopt;
    const double start = ScheduleDate(schedule.PeriodicSMSStartingDate);
    // The first message goes out at the starting date, so the waits are one fewer than the
    // messages: a waiting time of 2 and 10 messages give 2 x 9 = 18 units. A single message gives
    // 0.
    const int32_t steps =
        vb::MultiplyLong(WholeNumberOfText(schedule.WaitingTime), WholeNumberOfText(schedule.NumberOfMessages) - 1);
    const QString interval = IntervalCodeOfWaitingPeriod(schedule.WaitingPeriod);
    if (interval.isEmpty()) return start;  // a unit outside the six does not advance the time
    return AddDateIntervals(interval, steps, start);
}

int32_t GetNumberOfRecipientsOfJob(const JobWindowView& window) {
    return window.RecipientGridRows() - 1;
}

int32_t GetNumberOfMessagesOfJob(const ClientState& state, const JobWindowView& window) {
    return GetNumberOfMessagesOfJob(state.DeferredDeliverySettings, GetNumberOfRecipientsOfJob(window));
}

int32_t GetNumberOfMessagesOfJob(const DeferredDeliverySettingsRecord& schedule, int32_t recipients) {
    // For example, 50 recipients with 12 periodic messages make 600; a job that is not periodic
    // counts 50. NumberOfMessages is not read in that case, so its text need not be a number.
    const int32_t perRecipient = IsPeriodicSending(schedule) ? WholeNumberOfText(schedule.NumberOfMessages) : 1;
    return vb::MultiplyLong(recipients, perRecipient);
}

QString GetSendingTypeText(const ClientState& state, int language) {
    return GetSendingTypeText(state.DeferredDeliverySettings, language);
}

QString GetSendingTypeText(const DeferredDeliverySettingsRecord& schedule, int language) {
    // Deferral is tested before the other flags, because SingleSMS or PeriodicSMS may be set in a
    // record whose deferral is off.
    if (!schedule.UseDeferredDeliveryTime) return GetLanguageText(language, kTextImmediately);
    if (schedule.SingleSMS) return GetLanguageText(language, kTextDeferredSingle);
    if (schedule.PeriodicSMS) return GetLanguageText(language, kTextPeriodic);
    return QString(QLatin1String(""));
}

QString GetJobSMSTypeValue(const JobWindowView& window, int language) {
    return GetSelectedSMSTypeName(window, language);
}

QString GetJobWaitingTimeText(const ClientState& state, int language) {
    return GetJobWaitingTimeText(state.DeferredDeliverySettings, language);
}

QString GetJobWaitingTimeText(const DeferredDeliverySettingsRecord& schedule, int language) {
    if (!IsPeriodicSending(schedule)) return QString(QLatin1String(""));
    const int period = schedule.WaitingPeriod;
    // The unit texts are consecutive, so WaitingPeriod 4 gives text 187 + 4 = 191. The range test
    // keeps other periods from picking an unrelated text.
    const QString unit = period < 0 || period > 5 ? QString(QLatin1String(""))
                                                  : GetLanguageText(language, kTextFirstWaitingUnit + period);
    // WaitingTime goes in as the text of the schedule, without conversion to a number.
    return schedule.WaitingTime + QLatin1Char(' ') + unit;
}

QString GetWaitingTimeUnitText(const ClientState& state, int language) {
    // Does not ask whether the job is periodic, unlike GetJobWaitingTimeText, so the unit is given
    // for any kind of schedule.
    const int period = state.DeferredDeliverySettings.WaitingPeriod;
    if (period < 0 || period > 5) return QString(QLatin1String(""));
    return GetLanguageText(language, kTextFirstWaitingUnit + period);
}

int32_t SaveJobIntoJobLog(const ClientState& state, const JobSnapshot& job, int language) {
    // The block spans the computing of the values as well as the database calls, so a
    // std::exception from a schedule conversion also ends in 0 and Update is not reached.
    try {
        const DeferredDeliverySettingsRecord& schedule = job.schedule;
        db::Recordset rs(state.CurrentDatabase, QStringLiteral("select * from Jobs order by lID"));
        rs.AddNew();
        for (int n = 1; n <= kRemarkFieldCount; ++n)
            rs.SetValue(RemarkColumn(n), vb::Left(job.remarks[static_cast<size_t>(n)], kRemarkFieldWidth));
        rs.SetValue(QStringLiteral("JobRemarksMemo"), job.remarksMemo);
        rs.SetValue(QStringLiteral("FSendingType"), GetSendingTypeText(schedule, language));
        rs.SetValue(QStringLiteral("FSMSType"), job.SMSTypeName(language));
        // The time of saving, not a time kept in the snapshot.
        rs.SetValue(QStringLiteral("FJobDate"), GetCurrentJobDate());
        // A job without a starting or ending date leaves the column unset instead of storing a
        // number that would read as a date.
        if (const auto starting = GetJobStartingDate(schedule)) rs.SetValue(QStringLiteral("FStartingDate"), *starting);
        if (const auto ending = GetPeriodicEndingDate(schedule)) rs.SetValue(QStringLiteral("FEndingDate"), *ending);
        rs.SetValue(QStringLiteral("FWaitingTime"), GetJobWaitingTimeText(schedule, language));
        rs.SetValue(QStringLiteral("FNumberOfMessages"), GetNumberOfMessagesOfJob(schedule, job.RowCount()));
        rs.SetValue(QStringLiteral("FNumberOfRecipients"), job.RowCount());
        rs.Update();
        // Read after Update, which writes the row, and before Close ends the recordset.
        const qint64 id = rs.LastModified();
        rs.Close();
        // The id comes as 64 bits but job numbers are 32 bits wide. A value outside 1 to
        // 2147483647 becomes 0, the number for no job row, instead of being cut to some other
        // job's number.
        if (id <= 0 || id > std::numeric_limits<int32_t>::max()) return 0;
        return static_cast<int32_t>(id);
    } catch (const std::exception&) {
        return 0;  // the unsaved row goes with the recordset; the send goes on with job 0
    }
}

QString GetJobSMSTypeByID(const ClientState& state, int32_t jobId) {
    try {
        db::Recordset rs(state.CurrentDatabase, QStringLiteral("select FSMSType from Jobs where lID = ?"), {jobId});
        // No row has that lID; Value(0) has nothing to read then.
        if (rs.Eof()) return QString(QLatin1String(""));
        return rs.Value(0).toString();
    } catch (const std::exception&) {
        return QString(QLatin1String(""));
    }
}

void AutoFillJobRemarks(const ClientState& state, int index, JobRemarksCombos& combos) {
    // The filled combos make the condition; their texts are bound values.
    QStringList conditions;
    // Must grow in step with conditions, since the question marks are matched by position: filled
    // combos 1 and 3 give two conditions and their two texts in that order.
    QVariantList values;
    for (int n = 1; n <= kRemarkFieldCount; ++n) {
        const QString text = combos.JobRemarksText(n);
        if (text.isEmpty()) continue;
        conditions << RemarkColumn(n) + QStringLiteral(" = ?");
        values << text;
    }
    // With no filled combo the WHERE clause would be left without a condition, and there is
    // nothing to match earlier jobs by.
    if (conditions.isEmpty()) return;
    const QString where = conditions.join(QStringLiteral(" and "));

    // The condition was built before this loop, so a combo filled here does not narrow the queries
    // for the combos after it.
    for (int n = 1; n <= kRemarkFieldCount; ++n) {
        // A combo the user has just emptied stays empty; a filled one never changes.
        if (n == index || !combos.JobRemarksText(n).isEmpty()) continue;
        const QString field = RemarkColumn(n);
        // Grouping returns one record per distinct value among the matching jobs, so exactly one
        // record means that they agree. Two different values give two records and the combo stays
        // empty. Nulls form a group of their own, so a mix of null and one value counts as
        // disagreement too.
        db::Recordset rs(state.CurrentDatabase,
                         QStringLiteral("SELECT ") + field + QStringLiteral(" \r\nFROM Jobs \r\nWHERE ") + where +
                             QStringLiteral(" \r\nGROUP BY ") + field,
                         values);
        if (rs.RecordCount() == 1 && combos.JobRemarksText(n).isEmpty()) {
            // A null value (the earlier jobs left the field empty) leaves the combo as it is.
            const QString value = rs.Value(0).toString();
            // Closed before the combo is set, because setting the text sets off the combo's change
            // handling while this function is still running.
            rs.Close();
            if (!value.isEmpty()) combos.SetJobRemarksText(n, value);
        }
    }
}

}  // namespace client

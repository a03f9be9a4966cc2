#pragma once
// The job being sent: the SMS type catalogue, the values of a job as the main window and the
// schedule give them at the moment of the call, the job's row in table Jobs, the captions of the
// job remark fields and the filling of remark combos from earlier jobs.
#include <QString>
#include <cstdint>
#include <optional>

#include "sending/JobWindowView.h"

namespace client {

class SettingsStore;
struct ClientState;
struct DeferredDeliverySettingsRecord;
struct JobSnapshot;

// The name of an SMS type number in the language; for another number the port option text of
// the edition (codes 1001 and 1002), else the empty text.
QString GetSMSTypeName(int smsType, int language);
// The number of the first selected option among the flags of optSMSType(0..8); 0 when none.
int16_t GetSelectedSMSType(const bool (&optionChecked)[9]);
QString GetSelectedSMSTypeName(const bool (&optionChecked)[9], int language);
// The same for the options of the window.
int16_t GetSelectedSMSType(const JobWindowView& window);
QString GetSelectedSMSTypeName(const JobWindowView& window, int language);
// Caption of job remark field 1 to 6: the stored caption, or for exactly "DEFAULT" the edition's
// default caption in the language.
QString GetJobRemarksFieldCaption(SettingsStore& store, int language, int field);

// The values of the job being prepared. Dates are the runtime's date type in local time; an
// empty optional stands for "no date". Numbers in the schedule's texts are read by their leading
// number and rounded half to even; conversion failures (a date text that is no date, a number
// out of range) throw vb::VbError.
//
// The current date and time, to the second.
double GetCurrentJobDate();
// The first send time: SingleSMSDeliveryTime of a deferred single job, PeriodicSMSStartingDate of
// a deferred periodic job; nothing for a job sent at once.
std::optional<double> GetJobStartingDate(const ClientState& state);
// The send time of each recipient's last message of a deferred periodic job (the starting date
// moved by WaitingTime x (NumberOfMessages - 1) units in one step); nothing for other jobs.
std::optional<double> GetPeriodicEndingDate(const ClientState& state);
// Rows of the recipients grid without its header row.
int32_t GetNumberOfRecipientsOfJob(const JobWindowView& window);
// Recipients times messages per recipient (NumberOfMessages for a periodic job, else 1).
int32_t GetNumberOfMessagesOfJob(const ClientState& state, const JobWindowView& window);
// Text 579 "Immediately", 577 "One time, Deferred Delivery" or 578 "Periodic"; empty for a
// deferred job that is neither single nor periodic.
QString GetSendingTypeText(const ClientState& state, int language);
// The selected SMS type's name.
QString GetJobSMSTypeValue(const JobWindowView& window, int language);
// "<WaitingTime> <unit>" for a periodic job ("2 Weeks"), else empty.
QString GetJobWaitingTimeText(const ClientState& state, int language);
// Unit text of WaitingPeriod 0..5 (texts 187 to 192), empty for any other value.
QString GetWaitingTimeUnitText(const ClientState& state, int language);

// The same values of a schedule record (the job's own copy).
std::optional<double> GetJobStartingDate(const DeferredDeliverySettingsRecord& schedule);
std::optional<double> GetPeriodicEndingDate(const DeferredDeliverySettingsRecord& schedule);
QString GetSendingTypeText(const DeferredDeliverySettingsRecord& schedule, int language);
QString GetJobWaitingTimeText(const DeferredDeliverySettingsRecord& schedule, int language);
int32_t GetNumberOfMessagesOfJob(const DeferredDeliverySettingsRecord& schedule, int32_t recipients);

// Writes the job's row into table Jobs of CurrentDatabase from the job's snapshot (texts in the
// language) and returns its lID; 0 when the row could not be written (nothing is shown; the send
// goes on).
int32_t SaveJobIntoJobLog(const ClientState& state, const JobSnapshot& job, int language);

// FSMSType of the Jobs row with that lID; empty when there is none or the query fails.
QString GetJobSMSTypeByID(const ClientState& state, int32_t jobId);

// After the user changed remark combo index (1..6): each empty combo (but combo index when the
// user has just emptied it) gets the one value that every earlier job matching all filled combos
// has in that field, when they agree on one. Filled combos never change. Database failures
// throw db::DbError.
void AutoFillJobRemarks(const ClientState& state, int index, JobRemarksCombos& combos);

}  // namespace client

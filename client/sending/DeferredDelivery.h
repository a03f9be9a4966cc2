#pragma once
// The schedule of the job being prepared (the record DeferredDeliverySettings of ClientState):
// the calendar arithmetic every reader of it uses, the three schedule calculations of the
// deferred delivery dialog and the send times of a periodic series.
//
// Date-times are the runtime's date type in local time, taken to the second. Interval codes:
// "s" second, "n" minute, "h" hour, "d" day, "ww" week, "m" month (letter case does not matter).
// Errors are vb::VbError: 5 for a date outside 1 January 100 to 31 December 9999 or an unknown
// interval code, 6 for an overflow, 11 for a division by a waiting time of 0.
//
//   double next = AddDateIntervals("m", 1, vb::DateSerial(2024, 1, 31));   // 29 February 2024
//   int64_t hours = CountDateIntervals("h", tenFiftyNine, elevenOhOne);      // 1
#include <QString>
#include <cstdint>
#include <vector>

#include "foundation/ClientState.h"

namespace client {

// The runtime's error number of a division by zero.
inline constexpr int kDivisionByZeroError = 11;

// The most messages per recipient the dialog's preview lists (and so a schedule may hold).
inline constexpr int32_t kMaxMessagesPerRecipient = 20000;

// Interval code of a WaitingPeriod (0 "s", 1 "n", 2 "h", 3 "d", 4 "ww", 5 "m"); the empty text
// for any other value.
QString IntervalCodeOfWaitingPeriod(int16_t waitingPeriod);

// t moved by k units: seconds, minutes and hours by k times their length, days by k calendar
// days keeping the time of day, weeks by 7 x k days, months to the same day and time k months
// later (the month's last day when that month is shorter). Negative k moves back.
double AddDateIntervals(const QString& intervalCode, int32_t k, double t);

// Units from a to b, counted as boundaries crossed (negative when b lies before a): whole
// seconds; minutes and hours of the two times each cut down to the whole unit; calendar dates
// for days; Sundays after a's date up to and including b's date for weeks; months of b minus
// months of a (days ignored).
int64_t CountDateIntervals(const QString& intervalCode, double a, double b);

// Whether a lies after b, compared in whole seconds.
bool IsLaterToTheSecond(double a, double b);

// The value of a box or of NumberOfMessages / WaitingTime as a whole number: the leading decimal
// number of the text ("." as decimal point, none counts 0) rounded half to even. Error 6 outside
// the 32-bit range.
int32_t WholeNumberOfText(const QString& text);

// Sending mode 0 (from starting to ending date): the number of send times starting date +
// k x waiting time units (k = 0, 1, ...) on or before the ending date. A start later than the
// end leaves lNumberOfMessages as it is.
void CalculateValuesBasedStartingAndEndingDate(double dStartingDate, double dEndingDate, const QString& sInterval,
                                               int32_t lWaitingTime, int32_t& lNumberOfMessages);

// Sending mode 2 (only the starting date): the ending date is the starting date moved by
// (messages - 1) x waiting time units in one step.
void CalculateValuesBasedStartingDate(const QString& sInterval, double& dEndingDate, int32_t lWaitingTime,
                                      double dStartingDate, int32_t lNumberOfMessages);

// Sending mode 1 (from now to the ending date): an ending date before now becomes now; the
// series ends exactly at the ending date and its first message is the first of the series that
// lies after now. Sets the starting date and the number of messages. now: the current local
// date-time to the second.
void CalculateValuesBasedEndingDate(const QString& sInterval, double& dEndingDate, int32_t lWaitingTime,
                                    double& dStartingDate, int32_t& lNumberOfMessages, double now);

// The current local date-time to the second.
double CurrentLocalDateTime();

// The send time after t in a periodic series of the record: t moved by WaitingTime (as a whole
// number) units of WaitingPeriod; unchanged for a WaitingPeriod outside 0 to 5.
double NextPeriodicSendTime(const DeferredDeliverySettingsRecord& schedule, double t);

// The send times of one recipient's periodic series: NumberOfMessages (as a whole number) times
// from PeriodicSMSStartingDate on, each the previous one advanced by NextPeriodicSendTime (so a
// monthly series from 31 January runs 31 January, 28/29 February, 28/29 March). Every recipient
// gets the same times. Empty when the starting date text is not a date or the count is below 1.
std::vector<double> PeriodicSendTimes(const DeferredDeliverySettingsRecord& schedule);

}  // namespace client

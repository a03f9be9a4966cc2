#pragma once
// Dates and times of the client: local time to and from UTC, the date and time parts of date
// picker values, and the two forms of a date as text.
//
// Date-time values are the runtime's date type (days since 30 December 1899, the fraction the
// time of day). Time-zone conversion takes the zone's offset at the converted instant from the tz
// database, in both directions, so a winter date gets the winter offset whatever the season of
// the machine's clock.
//
// A date the program keeps as text (the schedule of the job being prepared, the send time of each
// message) is written with FormatDateText, in one fixed form that does not depend on the locale,
// and read with ParseDateText, which reads it back in every locale. A date shown to the user is
// written with FormatDisplayDate: the locale's short date with a four-digit year and its long
// time, without a zone name.
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <optional>

#include "vb/DateText.h"

namespace client {

// Moves the value between local time of the zone and UTC. With the daylight switch on the
// offset in force at that instant applies (daylight saving time when it is in force then); with
// the switch off the zone's standard offset applies, the one without daylight saving (for a zone
// that the tz database writes with a negative saving in winter, such as Europe/Dublin, that is its
// winter offset). A local time that occurs twice (the hour the clocks go back) is the daylight
// saving one with the switch on; a local time that does not exist (the hour the clocks go forward)
// is read with the offset before the change.
double ConvertTimeByTimeZone(double value, bool toUTC, bool daylight, const QTimeZone& zone);
double ConvertTimeByTimeZone(double value, bool toUTC, bool daylight);
// The same in the machine's zone, or in the zone given.
double ConvertLocalTimeToUTC(double localValue, bool daylight);
double ConvertLocalTimeToUTC(double localValue, bool daylight, const QTimeZone& zone);
double ConvertUTCToLocalTime(double utcValue, bool daylight);
double ConvertUTCToLocalTime(double utcValue, bool daylight, const QTimeZone& zone);

// A date the program keeps as text: "yyyy-MM-dd HH:mm:ss", whatever the locale.
QString FormatDateText(double value);
// A date text: the form of FormatDateText, and dates as the locale writes them (its short and long
// date forms with or without a time, numeric dates in the locale's day-month-year order or
// year-month-day with a four-digit year first, with ".", "/" or "-"), or a time alone (then on
// day 0). Nothing when the text is not a date. Without a locale the default QLocale() reads.
std::optional<double> ParseDateText(const QString& text, const QLocale& locale);
std::optional<double> ParseDateText(const QString& text);
bool IsDateText(const QString& text);

// A date as the user reads it (see vb/DateText.h).
using vb::FormatDisplayDate;

// The date part of a date text (no time of day), or 0 when the text is not a date.
double GetDateOnly(const QString& text, const QLocale& locale);
double GetDateOnly(const QString& text);
// The time part of a date text on day 0, or 0 when the text is not a date.
double GetTimeOnly(const QString& text, const QLocale& locale);
double GetTimeOnly(const QString& text);

// The date of the first date picker's value plus the time of day of the second one's; an
// empty (null) value contributes 0.
double CombineDateAndTime(const QDateTime& dateControlValue, const QDateTime& timeControlValue);

// The date type of the date and time fields of a value (its zone plays no part), to the second.
double ToDateValue(const QDateTime& civil);

}  // namespace client

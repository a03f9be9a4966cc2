#pragma once
// Dates and times of the client: local time to and from UTC, the date and time parts of date
// picker values, and the user's regional general date form in which dates are held as text.
//
// Date-time values are the runtime's date type (days since 30 December 1899, the fraction the
// time of day). Time-zone conversion takes the zone's offset at the converted instant from the tz
// database, in both directions, so a winter date gets the winter offset whatever the season of
// the machine's clock.
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace client {

// Moves the value between local time of the zone and UTC. With the daylight switch on the
// offset in force at that instant applies (daylight saving time when it is in force then); with
// the switch off the zone's standard offset applies. A local time that occurs twice (the hour the
// clocks go back) is the daylight saving one with the switch on and the standard one with it
// off; a local time that does not exist (the hour the clocks go forward) is read with the offset
// before the change.
double ConvertTimeByTimeZone(double value, bool toUTC, bool daylight, const QTimeZone& zone);
double ConvertTimeByTimeZone(double value, bool toUTC, bool daylight);
// The same in the machine's zone.
double ConvertLocalTimeToUTC(double localValue, bool daylight);
double ConvertUTCToLocalTime(double utcValue, bool daylight);

// A date text read with the regional settings of the locale: the locale's short and long date
// forms with or without a time, numeric dates in the locale's day-month-year order (or
// year-month-day with a four-digit year first) with ".", "/" or "-", a time alone (then on day
// 0). Nothing when the text is not a date.
std::optional<double> ParseDateText(const QString& text, const QLocale& locale);
std::optional<double> ParseDateText(const QString& text);
bool IsDateText(const QString& text);

// The general date form of the locale: short date (four-digit year), a blank and the long time
// with seconds; the time is left out at exactly midnight and the date on day 0.
QString FormatGeneralDate(double value, const QLocale& locale);
QString FormatGeneralDate(double value);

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

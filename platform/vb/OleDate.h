#pragma once
// The runtime's date type: days since 30 December 1899 as a double, the fraction the time of day.
// Before that day the whole part counts back and the fraction still counts forward from midnight
// (-1.25 is 29 December 1899, 06:00), as the runtime stores it.
#include <cstdint>

namespace vb {

struct CivilDateTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const CivilDateTime&) const = default;
};

// Valid range of the date type: 1 January 100 to 31 December 9999.
inline constexpr double kMinOleDate = -657434.0;
inline constexpr double kMaxOleDate = 2958465.99999;

// Days from 30 December 1899 to the civil date (proleptic Gregorian). No range check.
int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(int64_t days, int& year, int& month, int& day);

// DateSerial with the runtime's carry rules: months outside 1..12 carry into the year, days
// outside the month carry into months (day 0 is the last day of the previous month). Years 0..29
// mean 2000..2029, 30..99 mean 1930..1999. Raises error 5 outside the date type's range.
double DateSerial(int year, int month, int day);
// TimeSerial: seconds and minutes outside their range carry; the result is a fraction of a day
// (negative for a time before midnight, as in the runtime).
double TimeSerial(int hour, int minute, int second);

// A civil date-time to the date type (fields carried as DateSerial and TimeSerial carry them,
// no two-digit-year window). Raises error 5 outside the range.
double ToOleDate(const CivilDateTime& c);
// The date type to a civil date-time, rounded to the nearest second. Raises error 5 outside range.
CivilDateTime FromOleDate(double oleDate);

// The runtime's date arithmetic works on the linear time line: these convert between the stored
// form and a linear day count (identical for dates from 30 December 1899 on).
double OleDateToLinear(double oleDate);
double LinearToOleDate(double linear);

// Parts of a date: Year/Month/Day/Hour/Minute/Second/Weekday (1 = Sunday).
int Weekday(double oleDate);

}  // namespace vb

/*
 * Converts between civil dates and the stored date number by way of a linear day count, on which
 * carrying, range checks and the weekday are worked out. DaysFromEpoch and CivilFromEpoch do the
 * calendar work, shifted by kOleEpoch. LinearToOleDate folds negative values into the stored form
 * as the last step, and FromOleDate undoes that first.
 */
#include "vb/OleDate.h"

#include <cmath>

#include "vb/VbError.h"

namespace vb {
namespace {

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromEpoch(int64_t y, int m, int d) {
    // January and February count as the end of the previous year, so the leap day falls last.
    y -= m <= 2;
    // The subtraction makes the division round down for negative years: -1 gives era -1 and yoe
    // 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromEpoch(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts from March, so 10 and 11 are January and February, which belong to the next civil
    // year.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

const int64_t kOleEpoch = DaysFromEpoch(1899, 12, 30);

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Linear day count of a year/month/day with months and days carried.
int64_t CarriedDays(int64_t year, int64_t month, int64_t day) {
    year += FloorDiv(month - 1, 12);
    // Month 0 gives FloorDiv(-1, 12) = -1, hence December of the year before.
    month = month - 1 - FloorDiv(month - 1, 12) * 12 + 1;
    return DaysFromCivil(static_cast<int>(year), static_cast<int>(month), 1) + (day - 1);
}

void CheckRange(double linear) {
    // Written as a negation so that NaN is refused too.
    if (!(linear >= kMinOleDate && linear < 2958466.0)) Raise(err::InvalidProcedureCall);
}

}  // namespace

int64_t DaysFromCivil(int year, int month, int day) { return DaysFromEpoch(year, month, day) - kOleEpoch; }

void CivilFromDays(int64_t days, int& year, int& month, int& day) { CivilFromEpoch(days + kOleEpoch, year, month, day); }

double OleDateToLinear(double oleDate) {
    if (oleDate >= 0) return oleDate;
    const double day = std::trunc(oleDate);
    // For -1.25, day is -1 and the result -1 + 0.25 = -0.75.
    return day + (day - oleDate);
}

double LinearToOleDate(double linear) {
    if (linear >= 0) return linear;
    // The reverse: -0.75 has floor -1 and frac 0.25, giving -1.25.
    const double day = std::floor(linear);
    const double frac = linear - day;
    if (day == 0) return frac;
    return day - frac;
}

double DateSerial(int year, int month, int day) {
    if (year >= 0 && year <= 29) year += 2000;
    else if (year >= 30 && year <= 99) year += 1900;
    const double linear = static_cast<double>(CarriedDays(year, month, day));
    CheckRange(linear);
    return LinearToOleDate(linear);
}

double TimeSerial(int hour, int minute, int second) {
    const double secs = static_cast<double>(int64_t(hour) * 3600 + int64_t(minute) * 60 + second);
    return LinearToOleDate(secs / 86400.0);
}

double ToOleDate(const CivilDateTime& c) {
    const int64_t secs = int64_t(c.hour) * 3600 + int64_t(c.minute) * 60 + c.second;
    // Hour 25 carries one day and leaves 3600 seconds; hour -1 borrows a day and leaves 82800.
    const int64_t dayCarry = FloorDiv(secs, 86400);
    const int64_t rest = secs - dayCarry * 86400;
    const double linear = static_cast<double>(CarriedDays(c.year, c.month, c.day) + dayCarry) + rest / 86400.0;
    CheckRange(linear);
    return LinearToOleDate(linear);
}

CivilDateTime FromOleDate(double oleDate) {
    if (!std::isfinite(oleDate)) Raise(err::InvalidProcedureCall);
    const double linear = OleDateToLinear(oleDate);
    CheckRange(linear);
    int64_t day = static_cast<int64_t>(std::floor(linear));
    int64_t secs = std::llround((linear - static_cast<double>(day)) * 86400.0);
    // A time less than half a second before midnight rounds up to 86400; without this carry the
    // hour would be 24.
    if (secs >= 86400) {
        ++day;
        secs -= 86400;
    }
    CivilDateTime c;
    CivilFromDays(day, c.year, c.month, c.day);
    c.hour = static_cast<int>(secs / 3600);
    c.minute = static_cast<int>(secs / 60 % 60);
    c.second = static_cast<int>(secs % 60);
    return c;
}

int Weekday(double oleDate) {
    // Floors the linear form, not the stored one: -1.25 becomes -0.75, then day -1, a Friday (6).
    const int64_t day = static_cast<int64_t>(std::floor(OleDateToLinear(oleDate)));
    // 30 December 1899 was a Saturday (7).
    return static_cast<int>(((day % 7) + 7 + 6) % 7) + 1;
}

}  // namespace vb

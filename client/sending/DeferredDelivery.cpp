/*
 * Does the calendar arithmetic for deferred and periodic sending. A date value is split into a day
 * number and a second of the day, moved or compared in whole numbers, and converted back with a
 * range check. On top of this, three calculations fill in what the user left open in a schedule:
 * the number of messages, the ending date, or the starting date with the number.
 * NextPeriodicSendTime applies one step of a stored schedule, and PeriodicSendTimes chains those
 * steps into a series. Errors are raised as exceptions, so callers must be ready to catch them.
 */
#include "sending/DeferredDelivery.h"

#include <QDateTime>
#include <cmath>
#include <limits>

#include "foundation/DateTimeConversion.h"
#include "vb/Conversion.h"
#include "vb/OleDate.h"
#include "vb/Val.h"
#include "vb/VbError.h"

namespace client {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int kFirstYear = 100;
constexpr int kLastYear = 9999;

enum class Unit { Second, Minute, Hour, Day, Week, Month };

// The minute is "n" because "m" is the month. An empty or unknown code raises error 5, so callers
// that accept an unknown period must test for it first.
Unit UnitOfCode(const QString& code) {
    const QString c = code.toLower();
    if (c == QLatin1String("s")) return Unit::Second;
    if (c == QLatin1String("n")) return Unit::Minute;
    if (c == QLatin1String("h")) return Unit::Hour;
    if (c == QLatin1String("d")) return Unit::Day;
    if (c == QLatin1String("ww")) return Unit::Week;
    if (c == QLatin1String("m")) return Unit::Month;
    vb::Raise(vb::err::InvalidProcedureCall);
}

// Rounds toward minus infinity where C++ division rounds toward zero. Day numbers before the epoch
// are negative: -1 / 86400 is 0, but the second before day 0 belongs to day -1.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// A date-time as a day number and the seconds of that day (rounded to the second).
struct Moment {
    int64_t day = 0;
    int64_t secondOfDay = 0;
    int64_t Total() const { return day * kSecondsPerDay + secondOfDay; }
};

// Whole numbers avoid rounding drift and a trap of the OLE date format, whose fraction counts
// forward even when the day is negative: -1.25 is 06:00 on 29 December 1899, so adding fractions
// to such a value would move it the wrong way.
Moment ToMoment(double t) {
    const vb::CivilDateTime c = vb::FromOleDate(t);  // error 5 outside the range
    return {vb::DaysFromCivil(c.year, c.month, c.day), c.hour * 3600LL + c.minute * 60LL + c.second};
}

// The date type of a day number and second of the day; error 5 outside 1 January 100 to
// 31 December 9999.
double FromDayAndSecond(int64_t day, int64_t secondOfDay) {
    // Tested before the conversion, so a step that leaves the calendar raises an error instead of
    // giving a wrong date.
    if (day < vb::DaysFromCivil(kFirstYear, 1, 1) || day > vb::DaysFromCivil(kLastYear, 12, 31)) {
        vb::Raise(vb::err::InvalidProcedureCall);
    }
    int year = 0, month = 0, dayOfMonth = 0;
    vb::CivilFromDays(day, year, month, dayOfMonth);
    const int s = static_cast<int>(secondOfDay);
    return vb::ToOleDate(vb::CivilDateTime{year, month, dayOfMonth, s / 3600, (s / 60) % 60, s % 60});
}

double FromTotalSeconds(int64_t total) {
    // The remainder is 0 to 86399 even for negative totals: -1 becomes day -1, second 86399, which
    // is 23:59:59.
    return FromDayAndSecond(FloorDiv(total, kSecondsPerDay), total - FloorDiv(total, kSecondsPerDay) * kSecondsPerDay);
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// -(a x b) as a 32-bit whole number; error 6 when it does not fit.
int32_t NegatedProduct(int32_t a, int32_t b) {
    const int32_t product = vb::MultiplyLong(a, b);
    // The smallest 32-bit number has no positive counterpart, so it cannot be negated.
    if (product == std::numeric_limits<int32_t>::min()) vb::Raise(vb::err::Overflow);
    return -product;
}

// count / waitingTime as a whole number, halves to even; a waiting time of 0 is the division
// error.
int32_t WholeQuotient(int64_t count, int32_t waitingTime) {
    if (waitingTime == 0) throw vb::VbError(kDivisionByZeroError, QStringLiteral("Division by zero"));
    return vb::CLng(static_cast<double>(count) / waitingTime);
}

}  // namespace

QString IntervalCodeOfWaitingPeriod(int16_t waitingPeriod) {
    switch (waitingPeriod) {
        case 0:
            return QStringLiteral("s");
        case 1:
            return QStringLiteral("n");
        case 2:
            return QStringLiteral("h");
        case 3:
            return QStringLiteral("d");
        case 4:
            return QStringLiteral("ww");
        case 5:
            return QStringLiteral("m");
        default:
            return QString();
    }
}

double AddDateIntervals(const QString& intervalCode, int32_t k, double t) {
    const Unit unit = UnitOfCode(intervalCode);
    const Moment m = ToMoment(t);
    switch (unit) {
        case Unit::Second:
            return FromTotalSeconds(m.Total() + k);
        case Unit::Minute:
            // The LL factor makes the product 64 bits wide; a large k times 60 would overflow an
            // int.
            return FromTotalSeconds(m.Total() + k * 60LL);
        case Unit::Hour:
            return FromTotalSeconds(m.Total() + k * 3600LL);
        case Unit::Day:
            return FromDayAndSecond(m.day + k, m.secondOfDay);
        case Unit::Week:
            return FromDayAndSecond(m.day + 7LL * k, m.secondOfDay);
        case Unit::Month: {
            int year = 0, month = 0, day = 0;
            vb::CivilFromDays(m.day, year, month, day);
            // Months are counted from year 0 with January as 0, so a step over the year's end
            // needs no special case. January 2024 plus 1 is 24289, which gives year 2024,
            // remainder 1, February; a 31st is then cut to 29. January 2024 minus 1 is 24287,
            // December 2023.
            const int64_t monthIndex = year * 12LL + (month - 1) + k;
            const int64_t newYear = FloorDiv(monthIndex, 12);
            if (newYear < kFirstYear || newYear > kLastYear) vb::Raise(vb::err::InvalidProcedureCall);
            const int newMonth = static_cast<int>(monthIndex - newYear * 12) + 1;
            const int newDay = std::min(day, DaysInMonth(static_cast<int>(newYear), newMonth));
            return FromDayAndSecond(vb::DaysFromCivil(static_cast<int>(newYear), newMonth, newDay), m.secondOfDay);
        }
    }
    vb::Raise(vb::err::InvalidProcedureCall);
}

int64_t CountDateIntervals(const QString& intervalCode, double a, double b) {
    const Unit unit = UnitOfCode(intervalCode);
    const Moment from = ToMoment(a);
    const Moment to = ToMoment(b);
    switch (unit) {
        case Unit::Second:
            return to.Total() - from.Total();
        case Unit::Minute:
            // Each time is cut to its minute before subtracting, so 10:00:59 to 10:01:00 counts 1
            // although only a second passed.
            return FloorDiv(to.Total(), 60) - FloorDiv(from.Total(), 60);
        case Unit::Hour:
            return FloorDiv(to.Total(), 3600) - FloorDiv(from.Total(), 3600);
        case Unit::Day:
            return to.day - from.day;
        // Subtracting 1 moves each Sunday to a multiple of 7. From Saturday, day 7, to Sunday, day
        // 8, gives 1 - 0 = 1.
        case Unit::Week:
            // Weeks begin on Sunday; day 1 (31 December 1899) was a Sunday.
            return FloorDiv(to.day - 1, 7) - FloorDiv(from.day - 1, 7);
        case Unit::Month: {
            int ya = 0, ma = 0, da = 0, yb = 0, mb = 0, db = 0;
            vb::CivilFromDays(from.day, ya, ma, da);
            vb::CivilFromDays(to.day, yb, mb, db);
            return (12LL * yb + mb) - (12LL * ya + ma);
        }
    }
    vb::Raise(vb::err::InvalidProcedureCall);
}

bool IsLaterToTheSecond(double a, double b) {
    return ToMoment(a).Total() > ToMoment(b).Total();
}

int32_t WholeNumberOfText(const QString& text) {
    return vb::CLng(vb::Val(text));
}

void CalculateValuesBasedStartingAndEndingDate(double dStartingDate, double dEndingDate, const QString& sInterval,
                                               int32_t lWaitingTime, int32_t& lNumberOfMessages) {
    if (IsLaterToTheSecond(dStartingDate, dEndingDate)) return;
    // The rounded quotient is only an estimate, corrected by testing the send time it leads to.
    // Every 2 hours from 10:00 to 15:00: 5 / 2 rounds to 2, 14:00 is still in time, so n becomes
    // 3. Until 17:00: 7 / 2 rounds to 4, 18:00 is too late, and n stays 4 for 10:00, 12:00, 14:00
    // and 16:00.
    int32_t n = WholeQuotient(CountDateIntervals(sInterval, dStartingDate, dEndingDate), lWaitingTime);
    const double t = AddDateIntervals(sInterval, vb::MultiplyLong(lWaitingTime, n), dStartingDate);
    if (!IsLaterToTheSecond(t, dEndingDate)) {
        if (n == std::numeric_limits<int32_t>::max()) vb::Raise(vb::err::Overflow);
        ++n;
    }
    lNumberOfMessages = n;
}

void CalculateValuesBasedStartingDate(const QString& sInterval, double& dEndingDate, int32_t lWaitingTime,
                                      double dStartingDate, int32_t lNumberOfMessages) {
    // Subtracting 1 from the smallest 32-bit number would overflow.
    if (lNumberOfMessages == std::numeric_limits<int32_t>::min()) vb::Raise(vb::err::Overflow);
    // One message ends where it starts. Three monthly messages from 31 January 2024 give 31 March,
    // because the two months are added at once.
    dEndingDate = AddDateIntervals(sInterval, vb::MultiplyLong(lNumberOfMessages - 1, lWaitingTime), dStartingDate);
}

// Counts back from the ending date, estimating how many steps fit after now and dropping one if
// the first message would not lie after now. Every 2 hours, now 10:00, end 17:00: k is 4, 09:00 is
// too early, so k becomes 3 and the series is 11:00, 13:00, 15:00 and 17:00.
void CalculateValuesBasedEndingDate(const QString& sInterval, double& dEndingDate, int32_t lWaitingTime,
                                    double& dStartingDate, int32_t& lNumberOfMessages, double now) {
    if (IsLaterToTheSecond(now, dEndingDate)) dEndingDate = now;
    int32_t k = 1;
    // A waiting time of 0 skips the quotient, which would raise the division error.
    if (lWaitingTime != 0) {
        k = WholeQuotient(CountDateIntervals(sInterval, now, dEndingDate), lWaitingTime);
        // An ending date close to now can give 0. Starting from 1 lets the test below take the
        // step back, which leaves one message at the ending date.
        if (k <= 0) k = 1;
    }
    const double first = AddDateIntervals(sInterval, NegatedProduct(lWaitingTime, k), dEndingDate);
    if (IsLaterToTheSecond(first, now)) {
        dStartingDate = first;
    } else {
        --k;
        dStartingDate = AddDateIntervals(sInterval, NegatedProduct(lWaitingTime, k), dEndingDate);
    }
    lNumberOfMessages = lWaitingTime != 0 ? k + 1 : k;
}

double CurrentLocalDateTime() {
    return ToDateValue(QDateTime::currentDateTime());
}

double NextPeriodicSendTime(const DeferredDeliverySettingsRecord& schedule, double t) {
    const QString code = IntervalCodeOfWaitingPeriod(schedule.WaitingPeriod);
    // Returning here keeps an unknown period from raising error 5 in AddDateIntervals; the series
    // then repeats the same time.
    if (code.isEmpty()) return t;
    return AddDateIntervals(code, WholeNumberOfText(schedule.WaitingTime), t);
}

std::vector<double> PeriodicSendTimes(const DeferredDeliverySettingsRecord& schedule) {
    std::vector<double> times;
    const auto start = ParseDateText(schedule.PeriodicSMSStartingDate);
    if (!start) return times;
    const int32_t count = WholeNumberOfText(schedule.NumberOfMessages);
    if (count < 1) return times;
    times.reserve(static_cast<size_t>(count));
    double t = *start;
    for (int32_t i = 1; i <= count; ++i) {
        times.push_back(t);
        // No step follows the last message, so a series ending close to the end of 9999 does not
        // fail on a time nobody needs. A failure earlier in the series reaches the caller and no
        // times are returned.
        if (i < count) t = NextPeriodicSendTime(schedule, t);
    }
    return times;
}

}  // namespace client

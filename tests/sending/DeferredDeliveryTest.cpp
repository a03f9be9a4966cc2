// Calendar arithmetic and the schedule calculations of deferred delivery.
#include "sending/DeferredDelivery.h"

#include <gtest/gtest.h>

#include <QString>
#include <limits>

#include "foundation/DateTimeConversion.h"
#include "vb/OleDate.h"
#include "vb/VbError.h"

namespace client {
namespace {

// Builds the date as an OLE number: whole days counted from 30 December 1899, with the time of day
// as the fraction. Omitted time parts mean midnight.
double D(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return vb::ToOleDate(vb::CivilDateTime{y, mo, d, h, mi, s});
}

// Dates are compared as text to the second, because two calculations that reach the same moment
// may differ in the last bits of the double.
std::string Show(double t) {
    const vb::CivilDateTime c = vb::FromOleDate(t);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second)
        .toStdString();
}

// Returns 0 when nothing was raised, so an expected number also proves that the call failed.
// Exceptions of other types pass through and fail the test.
int ErrorNumberOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const vb::VbError& e) {
        return e.Number();
    }
    return 0;
}

TEST(DeferredDeliveryTest, IntervalCodesOfTheSixUnits) {
    // Minutes are "n" because "m" stands for months. An index outside 0 to 5 gives an empty code.
    const char* codes[] = {"s", "n", "h", "d", "ww", "m"};
    for (int16_t i = 0; i < 6; ++i) EXPECT_EQ(IntervalCodeOfWaitingPeriod(i), QString::fromLatin1(codes[i]));
    EXPECT_TRUE(IntervalCodeOfWaitingPeriod(6).isEmpty());
    EXPECT_TRUE(IntervalCodeOfWaitingPeriod(-1).isEmpty());
}

struct AddCase {
    const char* code;
    int32_t k;
    double from;
    double expected;
};

TEST(DeferredDeliveryTest, AddDateIntervalsTable) {
    // Months keep the day where the target month has it and otherwise use its last day: 31 January
    // 2024 plus 1 gives 29 February, but plus 2 gives 31 March, because the day comes from the
    // original date and not from the month between. The last two rows reach the very ends of the
    // date range without an error.
    const AddCase cases[] = {
        {"s", 90, D(2024, 12, 31, 23, 59, 0), D(2025, 1, 1, 0, 0, 30)},
        {"n", -61, D(2024, 3, 1, 0, 30, 0), D(2024, 2, 29, 23, 29, 0)},
        {"h", 25, D(2023, 2, 28, 12, 0, 0), D(2023, 3, 1, 13, 0, 0)},
        {"H", 1, D(2023, 2, 28, 12, 0, 0), D(2023, 2, 28, 13, 0, 0)},  // letter case does not matter
        {"d", 1, D(2024, 2, 28, 17, 45, 12), D(2024, 2, 29, 17, 45, 12)},
        {"d", 1, D(2023, 2, 28, 17, 45, 12), D(2023, 3, 1, 17, 45, 12)},
        {"d", -365, D(2024, 12, 31, 8, 0, 0), D(2024, 1, 1, 8, 0, 0)},
        {"ww", 2, D(2024, 12, 25, 6, 0, 0), D(2025, 1, 8, 6, 0, 0)},
        {"ww", -1, D(2024, 3, 5), D(2024, 2, 27)},
        {"m", 1, D(2023, 1, 31, 10, 0, 0), D(2023, 2, 28, 10, 0, 0)},
        {"m", 1, D(2024, 1, 31, 10, 0, 0), D(2024, 2, 29, 10, 0, 0)},
        {"m", 2, D(2024, 1, 31, 10, 0, 0), D(2024, 3, 31, 10, 0, 0)},
        {"m", 1, D(2024, 3, 31), D(2024, 4, 30)},
        {"m", -1, D(2024, 3, 31), D(2024, 2, 29)},
        {"m", 12, D(2024, 2, 29), D(2025, 2, 28)},
        {"m", -13, D(2024, 1, 15), D(2022, 12, 15)},
        {"m", 0, D(2024, 1, 31, 1, 2, 3), D(2024, 1, 31, 1, 2, 3)},
        {"d", 1, D(1899, 12, 29, 6, 0, 0), D(1899, 12, 30, 6, 0, 0)},  // across the day-0 boundary
        {"s", 1, D(9999, 12, 31, 23, 59, 58), D(9999, 12, 31, 23, 59, 59)},
        {"d", -1, D(100, 1, 2, 12, 0, 0), D(100, 1, 1, 12, 0, 0)},
    };
    for (const AddCase& c : cases) {
        EXPECT_EQ(Show(AddDateIntervals(c.code, c.k, c.from)), Show(c.expected))
            << c.code << " " << c.k << " from " << Show(c.from);
    }
}

// Valid dates run from 1 January 100 to 31 December 9999, 23:59:59, and one step beyond either end
// is error 5. The extreme 32-bit factors must end the same way and not wrap round to a plausible
// date.
TEST(DeferredDeliveryTest, AddDateIntervalsOutsideTheDateRangeOrUnknownCodeIsError5) {
    EXPECT_EQ(ErrorNumberOf([] { AddDateIntervals("s", 1, D(9999, 12, 31, 23, 59, 59)); }), 5);
    EXPECT_EQ(ErrorNumberOf([] { AddDateIntervals("d", -1, D(100, 1, 1)); }), 5);
    EXPECT_EQ(ErrorNumberOf([] { AddDateIntervals("m", 1, D(9999, 12, 1)); }), 5);
    EXPECT_EQ(ErrorNumberOf([] { AddDateIntervals("m", std::numeric_limits<int32_t>::max(), D(2024, 1, 1)); }), 5);
    EXPECT_EQ(ErrorNumberOf([] { AddDateIntervals("ww", std::numeric_limits<int32_t>::min(), D(2024, 1, 1)); }), 5);
    EXPECT_EQ(ErrorNumberOf([] { AddDateIntervals("y", 1, D(2024, 1, 1)); }), 5);
    EXPECT_EQ(ErrorNumberOf([] { AddDateIntervals("", 1, D(2024, 1, 1)); }), 5);
}

struct CountCase {
    const char* code;
    double a;
    double b;
    // A span of more than about 68 years no longer fits 32 bits when counted in seconds.
    int64_t expected;
};

TEST(DeferredDeliveryTest, CountDateIntervalsCountsBoundariesCrossed) {
    // Counts the unit boundaries passed, not full units: 10:59 to 11:01 is one hour. Weeks begin
    // on Sunday, so Saturday 6 to Sunday 14 January passes two Sundays and counts 2. In the row
    // across day 0, the numbers are about -1.979 and 0.021; subtracting them would give 48 hours
    // instead of 1.
    const CountCase cases[] = {
        {"s", D(2024, 1, 1, 10, 0, 0), D(2024, 1, 1, 10, 1, 1), 61},
        {"s", D(2024, 1, 1, 10, 1, 1), D(2024, 1, 1, 10, 0, 0), -61},
        {"n", D(2024, 1, 1, 10, 0, 59), D(2024, 1, 1, 10, 1, 0), 1},
        {"n", D(2024, 1, 1, 10, 0, 0), D(2024, 1, 1, 10, 0, 59), 0},
        {"h", D(2024, 1, 1, 10, 59, 0), D(2024, 1, 1, 11, 1, 0), 1},
        {"h", D(2024, 1, 1, 10, 0, 0), D(2024, 1, 1, 15, 0, 0), 5},
        {"h", D(2024, 1, 1, 11, 1, 0), D(2024, 1, 1, 10, 59, 0), -1},
        {"h", D(1899, 12, 29, 23, 30, 0), D(1899, 12, 30, 0, 30, 0), 1},  // before and after day 0
        {"d", D(2024, 2, 28, 23, 59, 59), D(2024, 2, 29, 0, 0, 0), 1},
        {"d", D(2024, 2, 28, 0, 0, 0), D(2024, 2, 28, 23, 59, 59), 0},
        {"d", D(2023, 12, 31), D(2024, 12, 31), 366},
        // 6 January 2024 was a Saturday.
        {"ww", D(2024, 1, 6), D(2024, 1, 14), 2},
        {"ww", D(2024, 1, 6), D(2024, 1, 7), 1},
        {"ww", D(2024, 1, 7), D(2024, 1, 13), 0},
        {"ww", D(2024, 1, 7), D(2024, 1, 14), 1},
        {"ww", D(2024, 1, 14), D(2024, 1, 6), -2},
        {"m", D(2024, 1, 31), D(2024, 2, 1), 1},
        {"m", D(2024, 1, 1), D(2024, 1, 31), 0},
        {"m", D(2023, 11, 15), D(2025, 2, 1), 15},
        {"m", D(2025, 2, 1), D(2023, 11, 15), -15},
    };
    for (const CountCase& c : cases) {
        EXPECT_EQ(CountDateIntervals(c.code, c.a, c.b), c.expected) << c.code << " " << Show(c.a) << " " << Show(c.b);
    }
}

struct Mode0Case {
    const char* code;
    double start;
    double end;
    int32_t waiting;
    int32_t expected;
};

TEST(DeferredDeliveryTest, StartingAndEndingDateGiveTheNumberOfMessages) {
    // The count is the boundaries divided by the waiting time, plus one for the first message: 5
    // hours every 2 gives 2 + 1 = 3. A last message that would fall after the end is not counted.
    // From 10:59 to 11:01 one boundary suggests 2 messages, but the second would be at 11:59, so 1
    // remains.
    const Mode0Case cases[] = {
        {"h", D(2024, 5, 6, 10, 0, 0), D(2024, 5, 6, 15, 0, 0), 1, 6},
        {"h", D(2024, 5, 6, 10, 0, 0), D(2024, 5, 6, 15, 0, 0), 2, 3},
        {"h", D(2024, 5, 6, 10, 0, 0), D(2024, 5, 6, 15, 0, 0), 3, 2},
        {"h", D(2024, 5, 6, 10, 0, 0), D(2024, 5, 6, 10, 0, 0), 1, 1},
        {"h", D(2024, 5, 6, 10, 59, 0), D(2024, 5, 6, 11, 1, 0), 1, 1},
        {"ww", D(2024, 1, 6), D(2024, 1, 14), 1, 2},
        {"m", D(2024, 1, 31), D(2024, 3, 31), 1, 3},
        {"m", D(2024, 1, 31), D(2024, 3, 30), 2, 1},
        {"d", D(2024, 2, 27, 12, 0, 0), D(2024, 3, 1, 11, 0, 0), 1, 3},
        {"s", D(2024, 5, 6, 10, 0, 0), D(2024, 5, 6, 10, 0, 59), 20, 3},
    };
    for (const Mode0Case& c : cases) {
        // An impossible starting value shows that each row really writes its result.
        int32_t n = -7;
        CalculateValuesBasedStartingAndEndingDate(c.start, c.end, c.code, c.waiting, n);
        EXPECT_EQ(n, c.expected) << c.code << " " << Show(c.start) << " " << Show(c.end) << " every " << c.waiting;
    }
}

TEST(DeferredDeliveryTest, StartAfterEndKeepsTheCountAndWaitingTimeZeroIsDivisionError) {
    int32_t n = 42;
    // The start is a single second after the end, which is enough to leave the caller's count as
    // it was.
    CalculateValuesBasedStartingAndEndingDate(D(2024, 5, 6, 15, 0, 1), D(2024, 5, 6, 15, 0, 0), "h", 1, n);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(ErrorNumberOf([&] {
                  CalculateValuesBasedStartingAndEndingDate(D(2024, 5, 6, 10, 0, 0), D(2024, 5, 6, 15, 0, 0), "h", 0,
                                                            n);
              }),
              kDivisionByZeroError);
    // Ten years in seconds are far more than 32 bits can step at once.
    EXPECT_EQ(
        ErrorNumberOf([&] { CalculateValuesBasedStartingAndEndingDate(D(2000, 1, 1), D(2099, 1, 1), "s", 1, n); }), 6);
}

TEST(DeferredDeliveryTest, StartingDateAndCountGiveTheEndingDateInOneStep) {
    double end = 0;
    // The end lies (count - 1) times the waiting time after the start, so a single message ends
    // where it starts, whatever the waiting time.
    CalculateValuesBasedStartingDate("h", end, 2, D(2024, 5, 6, 10, 0, 0), 1);
    EXPECT_EQ(Show(end), Show(D(2024, 5, 6, 10, 0, 0)));
    // Three messages mean two months in one addition, which keeps the 31st. PeriodicSendTimes adds
    // month by month and arrives at 29 March for the same series, so the two can differ.
    CalculateValuesBasedStartingDate("m", end, 1, D(2024, 1, 31, 8, 0, 0), 3);
    EXPECT_EQ(Show(end), Show(D(2024, 3, 31, 8, 0, 0)));  // one step of two months, not two of one
    CalculateValuesBasedStartingDate("d", end, 7, D(2024, 5, 6), 20000);
    EXPECT_EQ(Show(end), Show(AddDateIntervals("d", 19999 * 7, D(2024, 5, 6))));
    // 99999 steps of 100000 seconds make 9,999,900,000, more than 32 bits hold, which is reported
    // as overflow (6) and not as a date error (5).
    EXPECT_EQ(ErrorNumberOf([&] { CalculateValuesBasedStartingDate("s", end, 100000, D(2024, 5, 6), 100000); }), 6);
}

struct Mode1Case {
    const char* code;
    double now;
    double end;
    int32_t waiting;
    double expectedStart;
    double expectedEnd;
    int32_t expectedCount;
};

TEST(DeferredDeliveryTest, FromNowToEndingDate) {
    const double now = D(2024, 5, 6, 10, 30, 0);
    // The series is laid backwards from the end as long as a message is still later than now. With
    // now at 10:30 and the end at 15:00, every 2 hours gives 15:00, 13:00 and 11:00, so the count
    // is 3. With the end at 14:30, 10:30 equals now and is not later, so only 14:30 and 12:30
    // remain.
    const Mode1Case cases[] = {
        {"h", now, D(2024, 5, 6, 15, 0, 0), 1, D(2024, 5, 6, 11, 0, 0), D(2024, 5, 6, 15, 0, 0), 5},
        {"h", now, D(2024, 5, 6, 15, 0, 0), 2, D(2024, 5, 6, 11, 0, 0), D(2024, 5, 6, 15, 0, 0), 3},
        {"h", now, D(2024, 5, 6, 14, 30, 0), 2, D(2024, 5, 6, 12, 30, 0), D(2024, 5, 6, 14, 30, 0), 2},
        // An ending date in the past becomes now, and so does the start.
        {"h", now, D(2024, 5, 6, 9, 0, 0), 1, now, now, 1},
        {"d", now, D(2020, 1, 1), 3, now, now, 1},
        {"h", now, D(2024, 5, 6, 9, 0, 0), 0, now, now, 0},
        // Without a waiting time the one message is at the ending date.
        {"h", now, D(2024, 5, 6, 15, 0, 0), 0, D(2024, 5, 6, 15, 0, 0), D(2024, 5, 6, 15, 0, 0), 1},
        {"d", now, D(2024, 5, 9, 8, 0, 0), 1, D(2024, 5, 7, 8, 0, 0), D(2024, 5, 9, 8, 0, 0), 3},
    };
    for (const Mode1Case& c : cases) {
        // The end date is passed in and may be replaced by now, so each row works on a copy. The
        // -1 values show that start and count are written.
        double end = c.end;
        double start = -1;
        int32_t n = -1;
        CalculateValuesBasedEndingDate(c.code, end, c.waiting, start, n, c.now);
        const std::string what = std::string(c.code) + " to " + Show(c.end) + " every " + std::to_string(c.waiting);
        EXPECT_EQ(Show(start), Show(c.expectedStart)) << what;
        EXPECT_EQ(Show(end), Show(c.expectedEnd)) << what;
        EXPECT_EQ(n, c.expectedCount) << what;
        // The series ends exactly at the ending date and its first message lies after now.
        if (c.waiting != 0 && n > 1) {
            EXPECT_EQ(Show(AddDateIntervals(c.code, (n - 1) * c.waiting, start)), Show(end)) << what;
            EXPECT_TRUE(IsLaterToTheSecond(start, c.now)) << what;
            // One more interval back would no longer be after now, so the series has as many
            // messages as fit.
            EXPECT_FALSE(IsLaterToTheSecond(AddDateIntervals(c.code, -c.waiting, start), c.now)) << what;
        }
    }
}

// A leading number is read and the rest ignored; text without a number gives 0. Halves go to the
// even neighbour, so 1.5 and 2.5 both become 2. Exponents are understood, which makes 1e12 too
// large for the result and raises overflow (6).
TEST(DeferredDeliveryTest, WholeNumbersOfTextsRoundHalfToEven) {
    EXPECT_EQ(WholeNumberOfText("1.5"), 2);
    EXPECT_EQ(WholeNumberOfText("2.5"), 2);
    EXPECT_EQ(WholeNumberOfText("  7 days"), 7);
    EXPECT_EQ(WholeNumberOfText("abc"), 0);
    EXPECT_EQ(WholeNumberOfText(""), 0);
    EXPECT_EQ(WholeNumberOfText("-3"), -3);
    EXPECT_EQ(ErrorNumberOf([] { WholeNumberOfText("1e12"); }), 6);
}

// Start, count and waiting time are texts, as the settings record holds them, and are converted
// only when the send times are calculated. The period is the index of the unit, for example 2 for
// hours and 5 for months.
DeferredDeliverySettingsRecord Periodic(const QString& start, const QString& count, const QString& waiting,
                                        int16_t period) {
    DeferredDeliverySettingsRecord r;
    r.UseDeferredDeliveryTime = true;
    r.PeriodicSMS = true;
    r.PeriodicSMSStartingDate = start;
    r.NumberOfMessages = count;
    r.WaitingTime = waiting;
    r.WaitingPeriod = period;
    return r;
}

TEST(DeferredDeliveryTest, PeriodicSendTimesAdvanceOneMessageAtATime) {
    // Monthly from 31 January: the day of month shrinks and stays shrunk.
    const auto monthly = PeriodicSendTimes(Periodic(FormatDateText(D(2024, 1, 31, 9, 0, 0)), "3", "1", 5));
    // ASSERT stops here on a wrong size, so the indexing below cannot run past the end of the
    // list.
    ASSERT_EQ(monthly.size(), 3u);
    EXPECT_EQ(Show(monthly[0]), Show(D(2024, 1, 31, 9, 0, 0)));
    EXPECT_EQ(Show(monthly[1]), Show(D(2024, 2, 29, 9, 0, 0)));
    EXPECT_EQ(Show(monthly[2]), Show(D(2024, 3, 29, 9, 0, 0)));
    const auto nonLeap = PeriodicSendTimes(Periodic(FormatDateText(D(2023, 1, 31)), "3", "1", 5));
    ASSERT_EQ(nonLeap.size(), 3u);
    EXPECT_EQ(Show(nonLeap[2]), Show(D(2023, 3, 28)));

    // Period 2 means hours, so a waiting time of 2 gives 8:00, 10:00 and 12:00.
    const auto hourly = PeriodicSendTimes(Periodic(FormatDateText(D(2006, 3, 1, 8, 0, 0)), "3", "2", 2));
    ASSERT_EQ(hourly.size(), 3u);
    EXPECT_EQ(Show(hourly[2]), Show(D(2006, 3, 1, 12, 0, 0)));

    // A unit outside the six does not advance; a count rounds half to even.
    const auto still = PeriodicSendTimes(Periodic(FormatDateText(D(2024, 5, 6, 10, 0, 0)), "2.5", "1", 9));
    ASSERT_EQ(still.size(), 2u);
    EXPECT_EQ(still[0], still[1]);

    // The last message may be the last second of the date range: nothing is computed past it.
    const auto last = PeriodicSendTimes(Periodic(FormatDateText(D(9999, 12, 31, 22, 0, 0)), "2", "1", 2));
    ASSERT_EQ(last.size(), 2u);
    // Another hour would already be in the year 10000 and raise error 5, so the list must stop
    // advancing after its last entry.
    EXPECT_EQ(Show(last[1]), Show(D(9999, 12, 31, 23, 0, 0)));

    // An unreadable start or a count of zero yields an empty list and no error, so callers have to
    // expect a series without messages.
    EXPECT_TRUE(PeriodicSendTimes(Periodic("no date", "3", "1", 2)).empty());
    EXPECT_TRUE(PeriodicSendTimes(Periodic(FormatDateText(D(2024, 5, 6)), "0", "1", 2)).empty());
}

}  // namespace
}  // namespace client

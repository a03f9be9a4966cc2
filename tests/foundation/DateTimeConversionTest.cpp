// Time-zone conversion and date texts. The test runs with TZ=Europe/Berlin (CET, CEST from the
// last Sunday of March 02:00 to the last Sunday of October 03:00).
#include "foundation/DateTimeConversion.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "vb/OleDate.h"

namespace {

double At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return vb::ToOleDate({y, mo, d, h, mi, s});
}

std::string Show(double value) {
    const vb::CivilDateTime c = vb::FromOleDate(value);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
    return buffer;
}

TEST(DateTimeConversion, TheTestRunsInBerlinTime) {
    ASSERT_EQ(QTimeZone::systemTimeZoneId(), QByteArray("Europe/Berlin"));
}

struct ZoneCase {
    const char* what;
    bool toUTC;
    bool daylight;
    double from;
    double expected;
};

class BerlinConversion : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(BerlinConversion, UsesTheOffsetAtTheConvertedInstant) {
    const ZoneCase& c = GetParam();
    const double result =
        c.toUTC ? client::ConvertLocalTimeToUTC(c.from, c.daylight) : client::ConvertUTCToLocalTime(c.from, c.daylight);
    EXPECT_EQ(Show(result), Show(c.expected)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BerlinConversion,
    ::testing::Values(
        // Ordinary winter and summer dates, whatever the season of the machine's clock.
        ZoneCase{"winter to UTC", true, true, At(2024, 1, 15, 14), At(2024, 1, 15, 13)},
        ZoneCase{"winter to UTC, switch off", true, false, At(2024, 1, 15, 14), At(2024, 1, 15, 13)},
        ZoneCase{"summer to UTC", true, true, At(2024, 7, 15, 14), At(2024, 7, 15, 12)},
        ZoneCase{"summer to UTC, switch off", true, false, At(2024, 7, 15, 14), At(2024, 7, 15, 13)},
        ZoneCase{"summer from UTC", false, true, At(2024, 7, 15, 12), At(2024, 7, 15, 14)},
        ZoneCase{"summer from UTC, switch off", false, false, At(2024, 7, 15, 12), At(2024, 7, 15, 13)},
        ZoneCase{"winter from UTC", false, true, At(2024, 1, 15, 12), At(2024, 1, 15, 13)},
        // Change to daylight saving time: 31 March 2024, 02:00 local becomes 03:00.
        ZoneCase{"last second of CET", true, true, At(2024, 3, 31, 1, 59, 59), At(2024, 3, 31, 0, 59, 59)},
        ZoneCase{"first second of CEST", true, true, At(2024, 3, 31, 3), At(2024, 3, 31, 1)},
        ZoneCase{"time in the gap", true, true, At(2024, 3, 31, 2, 30), At(2024, 3, 31, 1, 30)},
        ZoneCase{"UTC before the change", false, true, At(2024, 3, 31, 0, 59, 59), At(2024, 3, 31, 1, 59, 59)},
        ZoneCase{"UTC at the change", false, true, At(2024, 3, 31, 1), At(2024, 3, 31, 3)},
        // Change back: 27 October 2024, 03:00 local becomes 02:00; 02:00-03:00 occurs twice.
        ZoneCase{"before the hour twice", true, true, At(2024, 10, 27, 1, 59), At(2024, 10, 26, 23, 59)},
        ZoneCase{"hour twice, daylight", true, true, At(2024, 10, 27, 2, 30), At(2024, 10, 27, 0, 30)},
        ZoneCase{"hour twice, standard", true, false, At(2024, 10, 27, 2, 30), At(2024, 10, 27, 1, 30)},
        ZoneCase{"after the hour twice", true, true, At(2024, 10, 27, 3), At(2024, 10, 27, 2)},
        ZoneCase{"UTC in CEST's last hour", false, true, At(2024, 10, 27, 0, 30), At(2024, 10, 27, 2, 30)},
        ZoneCase{"UTC in CET's first hour", false, true, At(2024, 10, 27, 1, 30), At(2024, 10, 27, 2, 30)},
        ZoneCase{"UTC after the change", false, true, At(2024, 10, 27, 2), At(2024, 10, 27, 3)},
        // Across midnight and the end of the year.
        ZoneCase{"UTC evening to next local day", false, true, At(2024, 7, 15, 23, 30), At(2024, 7, 16, 1, 30)},
        ZoneCase{"local night to previous UTC day", true, true, At(2024, 7, 16, 1), At(2024, 7, 15, 23)},
        ZoneCase{"UTC New Year's Eve to local New Year", false, true, At(2024, 12, 31, 23, 30), At(2025, 1, 1, 0, 30)},
        ZoneCase{"local New Year to UTC New Year's Eve", true, false, At(2025, 1, 1, 0, 30), At(2024, 12, 31, 23, 30)},
        ZoneCase{"leap day", false, true, At(2024, 2, 28, 23, 15), At(2024, 2, 29, 0, 15)}));

TEST(DateTimeConversion, EveryLocalHourOfAYearComesBackExceptTheMissingOne) {
    for (double local = At(2024, 1, 1); local < At(2025, 1, 1); local += 1.0 / 24.0) {
        const vb::CivilDateTime c = vb::FromOleDate(local);
        const bool missing = c.month == 3 && c.day == 31 && c.hour == 2;
        const double back = client::ConvertUTCToLocalTime(client::ConvertLocalTimeToUTC(local, true), true);
        if (missing) {
            EXPECT_EQ(Show(back), Show(At(2024, 3, 31, 3)));
        } else {
            ASSERT_EQ(Show(back), Show(local));
        }
    }
}

TEST(DateTimeConversion, ZonesWithoutDaylightSavingIgnoreTheSwitch) {
    const QTimeZone tokyo(QByteArray("Asia/Tokyo"));
    const QTimeZone utc(QByteArray("UTC"));
    ASSERT_TRUE(tokyo.isValid());
    for (bool daylight : {true, false}) {
        EXPECT_EQ(Show(client::ConvertTimeByTimeZone(At(2024, 7, 1, 12), true, daylight, tokyo)),
                  Show(At(2024, 7, 1, 3)));
        EXPECT_EQ(Show(client::ConvertTimeByTimeZone(At(2024, 12, 31, 20), false, daylight, tokyo)),
                  Show(At(2025, 1, 1, 5)));
        EXPECT_EQ(client::ConvertTimeByTimeZone(At(2024, 7, 1, 12), true, daylight, utc), At(2024, 7, 1, 12));
    }
}

TEST(DateTimeConversion, DatesBeforeTheEpochOfTheDateType) {
    // Before 30 December 1899 the stored fraction still counts forward from midnight.
    EXPECT_EQ(
        Show(client::ConvertTimeByTimeZone(At(1899, 12, 29, 0, 30), true, true, QTimeZone(QByteArray("Etc/GMT-1")))),
        Show(At(1899, 12, 28, 23, 30)));
}

struct TextCase {
    const char* locale;
    const char* text;
    double date;  // GetDateOnly
    double time;  // GetTimeOnly
};

class DateTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(DateTexts, SplitIntoDateAndTime) {
    const TextCase& c = GetParam();
    const QLocale locale(QString::fromLatin1(c.locale));
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(Show(client::GetDateOnly(text, locale)), Show(c.date)) << c.text;
    EXPECT_EQ(Show(client::GetTimeOnly(text, locale)), Show(c.time)) << c.text;
    if (c.date != 0 || c.time != 0) {
        ASSERT_TRUE(client::ParseDateText(text, locale).has_value());
        EXPECT_EQ(Show(*client::ParseDateText(text, locale)), Show(c.date + c.time));
    } else {
        EXPECT_FALSE(client::ParseDateText(text, locale).has_value()) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DateTexts,
    ::testing::Values(TextCase{"de_DE", "4.3.2006 17:45:12", At(2006, 3, 4), vb::TimeSerial(17, 45, 12)},
                      TextCase{"de_DE", "04.03.2006", At(2006, 3, 4), 0},
                      TextCase{"de_DE", "17:45", 0, vb::TimeSerial(17, 45, 0)},
                      TextCase{"de_DE", "4.3.06 00:00:01", At(2006, 3, 4), vb::TimeSerial(0, 0, 1)},
                      TextCase{"de_DE", "29.2.2024 23:59:59", At(2024, 2, 29), vb::TimeSerial(23, 59, 59)},
                      TextCase{"en_US", "3/4/2006 5:45:12 PM", At(2006, 3, 4), vb::TimeSerial(17, 45, 12)},
                      TextCase{"en_US", "12/31/2024 12:00:00 AM", At(2024, 12, 31), 0},
                      TextCase{"C", "4 Mar 2006 17:45:12", At(2006, 3, 4), vb::TimeSerial(17, 45, 12)},
                      TextCase{"C", "2006-03-04 17:45:12", At(2006, 3, 4), vb::TimeSerial(17, 45, 12)},
                      // Not dates.
                      TextCase{"de_DE", "", 0, 0}, TextCase{"de_DE", "   ", 0, 0}, TextCase{"de_DE", "tomorrow", 0, 0},
                      TextCase{"de_DE", "30.2.2006", 0, 0}, TextCase{"de_DE", "4.13.2006", 0, 0},
                      TextCase{"de_DE", "24:00", 0, 0}, TextCase{"de_DE", "4.3.2006 17:61", 0, 0},
                      TextCase{"en_US", "13:00 PM", 0, 0}));

TEST(DateTimeConversion, GeneralDateTextsReadBackToTheSameValue) {
    const double values[] = {At(2006, 3, 4, 17, 45, 12), At(2006, 3, 4), vb::TimeSerial(17, 45, 12),
                             At(2099, 12, 31, 23, 59, 59), At(1930, 1, 1, 0, 0, 1)};
    for (const char* name : {"de_DE", "en_US", "C", "es_ES"}) {
        const QLocale locale(QString::fromLatin1(name));
        for (double value : values) {
            const QString text = client::FormatGeneralDate(value, locale);
            const auto back = client::ParseDateText(text, locale);
            ASSERT_TRUE(back.has_value()) << name << " " << text.toStdString();
            EXPECT_EQ(Show(*back), Show(value)) << name << " " << text.toStdString();
        }
    }
    const QLocale german(QStringLiteral("de_DE"));
    EXPECT_EQ(client::FormatGeneralDate(At(2006, 3, 4, 17, 45, 12), german), QStringLiteral("04.03.2006 17:45:12"));
    EXPECT_EQ(client::FormatGeneralDate(At(2006, 3, 4), german), QStringLiteral("04.03.2006"));
    EXPECT_EQ(client::FormatGeneralDate(vb::TimeSerial(17, 45, 12), german), QStringLiteral("17:45:12"));
}

TEST(DateTimeConversion, CombineDateAndTimeTakesOneHalfOfEachPicker) {
    const QDateTime datePicker(QDate(2006, 3, 4), QTime(23, 59, 59));
    const QDateTime timePicker(QDate(1999, 1, 1), QTime(17, 45, 12));
    EXPECT_EQ(Show(client::CombineDateAndTime(datePicker, timePicker)), Show(At(2006, 3, 4, 17, 45, 12)));
    EXPECT_EQ(Show(client::CombineDateAndTime(QDateTime(), timePicker)), Show(vb::TimeSerial(17, 45, 12)));
    EXPECT_EQ(client::CombineDateAndTime(datePicker, QDateTime()), At(2006, 3, 4));
}

}  // namespace

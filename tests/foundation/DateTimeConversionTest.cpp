// Time-zone conversion and date texts. The test runs with TZ=Europe/Berlin (CET, CEST from the
// last Sunday of March 02:00 to the last Sunday of October 03:00).
#include "foundation/DateTimeConversion.h"

#include <QLocale>
#include <QTimeZone>

#include <vector>

#include <gtest/gtest.h>

#include "vb/OleDate.h"

namespace {

// Builds a date in the OLE form used throughout these tests: whole days since 30 December 1899,
// with the time as a fraction of a day. Noon on 1 January 1900 is 2.5.
double At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return vb::ToOleDate({y, mo, d, h, mi, s});
}

// Dates are compared as text to the second, because adding twenty-fourths of a day leaves tiny
// rounding differences that an exact comparison of doubles would report. A failure also prints a
// readable date.
std::string Show(double value) {
    const vb::CivilDateTime c = vb::FromOleDate(value);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
    return buffer;
}

// The conversions called without a zone depend on the system zone. If the environment is set up
// wrongly, this test names the cause of the failures in the others.
TEST(DateTimeConversion, TheTestRunsInBerlinTime) {
    ASSERT_EQ(QTimeZone::systemTimeZoneId(), QByteArray("Europe/Berlin"));
}

// One conversion in one direction: the two dates are on the source clock and the target clock, so
// which of them is UTC depends on toUTC.
struct ZoneCase {
    const char* what;
    bool toUTC;
    // With the switch off, the winter offset holds all year: 14:00 local on 15 July becomes 13:00
    // UTC instead of 12:00.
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

// Two groups need care. The local time 02:30 on 31 March does not exist and is converted with the
// offset before the change, giving 01:30 UTC. The local time 02:30 on 27 October exists twice:
// with daylight saving on it is 00:30 UTC, with it off 01:30 UTC. Both of those instants read
// 02:30 on the local clock, so the way back cannot tell them apart.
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

// Walks through 2024 hour by hour and converts to UTC and back with daylight saving on. The hour
// that occurs twice in October comes back too, since both of its instants have the same local
// reading.
TEST(DateTimeConversion, EveryLocalHourOfAYearComesBackExceptTheMissingOne) {
    for (double local = At(2024, 1, 1); local < At(2025, 1, 1); local += 1.0 / 24.0) {
        const vb::CivilDateTime c = vb::FromOleDate(local);
        const bool missing = c.month == 3 && c.day == 31 && c.hour == 2;
        const double back = client::ConvertUTCToLocalTime(client::ConvertLocalTimeToUTC(local, true), true);
        if (missing) {
            // 02:00 on 31 March is taken with the winter offset, giving 01:00 UTC, which is the
            // instant of the change and so reads 03:00 local.
            EXPECT_EQ(Show(back), Show(At(2024, 3, 31, 3)));
        } else {
            // An assertion that ends the test, so that a wrong offset reports one hour and not
            // thousands.
            ASSERT_EQ(Show(back), Show(local));
        }
    }
}

TEST(DateTimeConversion, ZonesWithoutDaylightSavingIgnoreTheSwitch) {
    const QTimeZone tokyo(QByteArray("Asia/Tokyo"));
    const QTimeZone utc(QByteArray("UTC"));
    // The zone must be known to the system's time zone data, or the comparisons below would mean
    // nothing.
    ASSERT_TRUE(tokyo.isValid());
    for (bool daylight : {true, false}) {
        // The second argument chooses the direction: true converts to UTC, so noon in Tokyo, nine
        // hours ahead, becomes 03:00. The call with false adds the nine hours and crosses into the
        // new year.
        EXPECT_EQ(Show(client::ConvertTimeByTimeZone(At(2024, 7, 1, 12), true, daylight, tokyo)),
                  Show(At(2024, 7, 1, 3)));
        EXPECT_EQ(Show(client::ConvertTimeByTimeZone(At(2024, 12, 31, 20), false, daylight, tokyo)),
                  Show(At(2025, 1, 1, 5)));
        // Compared as doubles and not as text: with an offset of zero the value has to come back
        // exactly as it was.
        EXPECT_EQ(client::ConvertTimeByTimeZone(At(2024, 7, 1, 12), true, daylight, utc), At(2024, 7, 1, 12));
    }
}

// 00:30 on 29 December 1899 is stored as about -1.0208, the day being -1 and the fraction added to
// its size. Plainly subtracting an hour would give -1.0625, which reads as 01:30 on the same day.
// The right result, 23:30 on the day before, is about -2.9792. The zone Etc/GMT-1 lies one hour
// east of UTC, since the sign in these names is reversed.
TEST(DateTimeConversion, DatesBeforeTheEpochOfTheDateType) {
    // Before 30 December 1899 the stored fraction still counts forward from midnight.
    EXPECT_EQ(
        Show(client::ConvertTimeByTimeZone(At(1899, 12, 29, 0, 30), true, true, QTimeZone(QByteArray("Etc/GMT-1")))),
        Show(At(1899, 12, 28, 23, 30)));
}

// The expected halves of one text. Zero in both means that the text is not a date, so a text that
// really means midnight without a date cannot be listed here.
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
    // The two halves have to add up to what the full parse gives. With both at zero, the parse has
    // to report no value, which GetDateOnly and GetTimeOnly alone cannot express.
    if (c.date != 0 || c.time != 0) {
        // Has to end the test on failure, because the next line dereferences the result.
        ASSERT_TRUE(client::ParseDateText(text, locale).has_value());
        EXPECT_EQ(Show(*client::ParseDateText(text, locale)), Show(c.date + c.time));
    } else {
        EXPECT_FALSE(client::ParseDateText(text, locale).has_value()) << c.text;
    }
}

// The locale decides the order of day and month: "4.3.2006" in German and "3/4/2006" in US English
// are both 4 March. The year "06" is read as 2006, and "12:00:00 AM" is midnight, so its time half
// is 0. One bad part rejects the whole text: "4.3.2006 17:61" does not even yield its date.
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

// The default locale for one test (the reader and writer without a locale take it).
class DefaultLocale {
public:
    // The member saved_ is initialised before this body runs, so it holds the previous default
    // locale.
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    // Restores the default on every way out of the scope, including the early return of a failed
    // assertion.
    ~DefaultLocale() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

// Covers a full date, a date without a time, a time without a date, and both ends of the OLE date
// range, the years 100 and 9999.
std::vector<double> DateTimes() {
    return {At(2006, 3, 4, 17, 45, 12),
            At(2006, 3, 4),
            vb::TimeSerial(17, 45, 12),
            At(2099, 12, 31, 23, 59, 59),
            At(1930, 1, 1, 0, 0, 1),
            At(2026, 12, 15, 22, 37, 43),
            At(100, 1, 1),
            At(9999, 12, 31, 23, 59, 59)};
}

// Locales whose own date forms once did not read back (sq_AL, as_IN, Adlam) and the others.
const char* const kLocales[] = {"C",     "en_US", "de_DE",      "es_ES", "sq_AL", "as_IN",
                                "ar_EG", "ja_JP", "ff_Adlm_GN", "fa_IR", "ko_KR", "bn_BD"};

TEST(DateTimeConversion, DateTextsReadBackInEveryLocale) {
    QList<QLocale> locales;
    for (const char* name : kLocales) locales << QLocale(QString::fromLatin1(name));
    // Adds every locale that Qt knows to the named ones, so the result does not hang on the short
    // list above.
    locales << QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    for (const QLocale& locale : locales) {
        // Set for one round of the loop only, because the two calls below take no locale and use
        // the default one.
        const DefaultLocale in(locale);
        for (double value : DateTimes()) {
            const QString text = client::FormatDateText(value);
            const auto back = client::ParseDateText(text);
            ASSERT_TRUE(back.has_value()) << locale.name().toStdString() << " " << text.toStdString();
            ASSERT_EQ(Show(*back), Show(value)) << locale.name().toStdString() << " " << text.toStdString();
        }
    }
    // The written form has the year first and spells out midnight, so a date without a time still
    // has a time part.
    EXPECT_EQ(client::FormatDateText(At(2006, 3, 4, 17, 45, 12)), "2006-03-04 17:45:12");
    EXPECT_EQ(client::FormatDateText(At(2006, 3, 4)), "2006-03-04 00:00:00");
}

// The year as the locale writes its digits, without a group separator.
QString YearInDigitsOf(const QLocale& locale, int year) {
    QLocale plain = locale;
    // With group separators, US English would write 2,026, which the shown date does not contain.
    // The option is set on a copy, so the caller's locale stays as it is.
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(year);
}

TEST(DateTimeConversion, ShownDatesHaveAFourDigitYearAndNoZoneName) {
    const QTimeZone zone = QTimeZone::systemTimeZone();
    for (const char* name : kLocales) {
        const QLocale locale(QString::fromLatin1(name));
        // One date in winter and one in summer, so that both names of the zone, such as CET and
        // CEST, are looked for.
        for (double value : {At(2026, 12, 15, 22, 37, 43), At(2026, 7, 15, 9, 5, 7)}) {
            const QString shown = client::FormatDisplayDate(value, locale);
            // Noon on the 15th of the same month is enough to pick the zone name in force, as both
            // dates fall on a 15th.
            const QDateTime at(QDate(2026, vb::FromOleDate(value).month, 15), QTime(12, 0), zone);
            SCOPED_TRACE(std::string(name) + ": " + shown.toStdString());
            EXPECT_TRUE(shown.contains(YearInDigitsOf(locale, 2026)));
            for (const QString& zoneName :
                 {zone.abbreviation(at), zone.displayName(at, QTimeZone::ShortName, locale),
                  zone.displayName(at, QTimeZone::LongName, locale), QStringLiteral("UTC"), QStringLiteral("GMT")}) {
                // A zone may have no name in some form. An empty text is contained in any text, so
                // it would fail the check without cause.
                if (!zoneName.isEmpty()) {
                    EXPECT_FALSE(shown.contains(zoneName)) << zoneName.toStdString();
                }
            }
        }
    }
    const QLocale german(QStringLiteral("de_DE"));
    EXPECT_EQ(client::FormatDisplayDate(At(2006, 3, 4, 17, 45, 12), german), QStringLiteral("04.03.2006 17:45:12"));
    // A part that is zero is left out: midnight shows the date alone, and day zero shows the time
    // alone. The value 0 has neither part and still shows 00:00:00.
    EXPECT_EQ(client::FormatDisplayDate(At(2006, 3, 4), german), QStringLiteral("04.03.2006"));
    EXPECT_EQ(client::FormatDisplayDate(vb::TimeSerial(17, 45, 12), german), QStringLiteral("17:45:12"));
    EXPECT_EQ(client::FormatDisplayDate(0, german), QStringLiteral("00:00:00"));
    EXPECT_EQ(client::FormatDisplayDate(At(2026, 12, 15, 22, 37, 43), QLocale(QStringLiteral("en_US"))),
              QStringLiteral("12/15/2026 10:37:43 PM"));
    // Typed and shown dates of the locale read too.
    EXPECT_EQ(Show(client::ParseDateText(QStringLiteral("15.12.2026 22:37:43"), german).value_or(-1)),
              Show(At(2026, 12, 15, 22, 37, 43)));
}

// Around both changes of a year, an hour before and an hour after (UTC): the offset in force with
// daylight saving on, the zone's standard (winter) offset with it off, in both directions.
struct ChangeCase {
    const char* zone;
    double utc;
    int inForce;   // hours east of UTC at that instant
    int standard;  // hours east of UTC without daylight saving
};

class ZoneChanges : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ZoneChanges, DaylightSavingOnAndOff) {
    const ChangeCase& c = GetParam();
    const QTimeZone zone{QByteArray(c.zone)};
    // The zone has to exist in the system's time zone data before its offsets can be checked.
    ASSERT_TRUE(zone.isValid()) << c.zone;
    const double hour = 1.0 / 24.0;
    SCOPED_TRACE(std::string(c.zone) + " at " + Show(c.utc) + " UTC");
    // The local time is built from the UTC instant by plain addition and then converted back. For
    // Sydney on 6 April 2024, 15:00 UTC + 11 hours is 02:00 on 7 April.
    EXPECT_EQ(Show(client::ConvertUTCToLocalTime(c.utc, true, zone)), Show(c.utc + c.inForce * hour));
    // With daylight saving off, the standard offset applies in summer too: noon UTC on 1 July
    // stays 12:00 in Dublin, while the call above gives 13:00.
    EXPECT_EQ(Show(client::ConvertUTCToLocalTime(c.utc, false, zone)), Show(c.utc + c.standard * hour));
    // Some of these local times occur twice, such as 02:00 in Sydney on 7 April 2024. With
    // daylight saving on, the earlier instant is expected, the one still in summer time.
    EXPECT_EQ(Show(client::ConvertLocalTimeToUTC(c.utc + c.inForce * hour, true, zone)), Show(c.utc));
    EXPECT_EQ(Show(client::ConvertLocalTimeToUTC(c.utc + c.standard * hour, false, zone)), Show(c.utc));
}

// The southern zones start the year in summer time, so a rule that looks for summer between March
// and October fails here. Sao Paulo is west of UTC and tests negative offsets. It is at -2 in
// February 2018 but at -3 in January 2024, so the offset has to come from the rules for the date's
// own year.
INSTANTIATE_TEST_SUITE_P(
    Zones, ZoneChanges,
    ::testing::Values(
        // Berlin: summer time from 31 March 01:00 UTC to 27 October 01:00 UTC 2024.
        ChangeCase{"Europe/Berlin", At(2024, 3, 31, 0), 1, 1}, ChangeCase{"Europe/Berlin", At(2024, 3, 31, 2), 2, 1},
        ChangeCase{"Europe/Berlin", At(2024, 10, 27, 0), 2, 1}, ChangeCase{"Europe/Berlin", At(2024, 10, 27, 2), 1, 1},
        // Dublin: the same instants; the tz database calls summer time standard and winter a
        // negative saving, but the time without daylight saving is GMT.
        ChangeCase{"Europe/Dublin", At(2024, 3, 31, 0), 0, 0}, ChangeCase{"Europe/Dublin", At(2024, 3, 31, 2), 1, 0},
        ChangeCase{"Europe/Dublin", At(2024, 10, 27, 0), 1, 0}, ChangeCase{"Europe/Dublin", At(2024, 10, 27, 2), 0, 0},
        ChangeCase{"Europe/Dublin", At(2024, 7, 1, 12), 1, 0}, ChangeCase{"Europe/Dublin", At(2024, 1, 15, 12), 0, 0},
        // Sydney: summer time until 6 April 16:00 UTC and from 5 October 16:00 UTC 2024.
        ChangeCase{"Australia/Sydney", At(2024, 4, 6, 15), 11, 10},
        ChangeCase{"Australia/Sydney", At(2024, 4, 6, 17), 10, 10},
        ChangeCase{"Australia/Sydney", At(2024, 10, 5, 15), 10, 10},
        ChangeCase{"Australia/Sydney", At(2024, 10, 5, 17), 11, 10},
        // Sao Paulo: summer time until 18 February 02:00 UTC and from 4 November 03:00 UTC 2018;
        // none in 2024.
        ChangeCase{"America/Sao_Paulo", At(2018, 2, 18, 1), -2, -3},
        ChangeCase{"America/Sao_Paulo", At(2018, 2, 18, 3), -3, -3},
        ChangeCase{"America/Sao_Paulo", At(2018, 11, 4, 2), -3, -3},
        ChangeCase{"America/Sao_Paulo", At(2018, 11, 4, 4), -2, -3},
        ChangeCase{"America/Sao_Paulo", At(2024, 1, 15, 12), -3, -3},
        // UTC: no change at all.
        ChangeCase{"UTC", At(2024, 3, 31, 0), 0, 0}, ChangeCase{"UTC", At(2024, 10, 27, 2), 0, 0}));

TEST(DateTimeConversion, TheHourTwiceIsTheSummerOneWithDaylightSavingOn) {
    // 02:30 local on the day the clocks go back: the first 02:30 (summer time) is meant.
    const QTimeZone dublin(QByteArray("Europe/Dublin"));
    // In Dublin 01:30 is either 00:30 UTC in summer time or 01:30 UTC in winter time. Choosing by
    // the tz database's daylight flag would pick the winter one, because there the flag is set in
    // winter.
    EXPECT_EQ(Show(client::ConvertLocalTimeToUTC(At(2024, 10, 27, 1, 30), true, dublin)),
              Show(At(2024, 10, 27, 0, 30)));
    const QTimeZone berlin(QByteArray("Europe/Berlin"));
    // The same rule in Berlin, here with the zone passed in and not taken from the system.
    EXPECT_EQ(Show(client::ConvertLocalTimeToUTC(At(2024, 10, 27, 2, 30), true, berlin)),
              Show(At(2024, 10, 27, 0, 30)));
}

// Each picker also holds a half that must be dropped: the time 23:59:59 in the date picker and the
// year 1999 in the time picker.
TEST(DateTimeConversion, CombineDateAndTimeTakesOneHalfOfEachPicker) {
    const QDateTime datePicker(QDate(2006, 3, 4), QTime(23, 59, 59));
    const QDateTime timePicker(QDate(1999, 1, 1), QTime(17, 45, 12));
    EXPECT_EQ(Show(client::CombineDateAndTime(datePicker, timePicker)), Show(At(2006, 3, 4, 17, 45, 12)));
    // An invalid date picker counts as day zero, which leaves the time alone. An invalid time
    // picker counts as midnight, which leaves the whole day.
    EXPECT_EQ(Show(client::CombineDateAndTime(QDateTime(), timePicker)), Show(vb::TimeSerial(17, 45, 12)));
    EXPECT_EQ(client::CombineDateAndTime(datePicker, QDateTime()), At(2006, 3, 4));
}

}  // namespace

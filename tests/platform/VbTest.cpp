/*
 * Pins down Visual Basic semantics in C++: number parsing, rounding conversions, string functions,
 * Windows-1252 text and OLE dates. The tests share no state; they run tables or single values
 * through the functions and compare exact results, or expect a VbError where a value leaves its
 * range. Conversions that have an inverse are checked in both directions.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vb/Conversion.h"
#include "vb/Cp1252.h"
#include "vb/OleDate.h"
#include "vb/Strings.h"
#include "vb/Val.h"
#include "vb/VbError.h"

using namespace vb;

// Blanks, tabs and line feeds are skipped even between digits, so " 1 2.5" reads as 12.5, but a
// carriage return ends the number. Hex of up to four digits is a signed 16-bit value: &HFFFF is
// -1, while &H10000 is 65536. D works as an exponent letter like E, and an exponent without digits
// is ignored.
TEST(Val, LeadingNumberOfText) {
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        {"12abc", 12},      {"abc", 0},          {" 1 2.5", 12.5},   {"&H10", 16},     {"1e3", 1000},
        {"2,5", 2},         {"", 0},             {"-3.5x", -3.5},    {"+7", 7},        {"\t\n 4\t2", 42},
        {"1.2.3", 1.2},     {"&O17", 15},        {"&HFFFF", -1},     {"&H10000", 65536}, {"1e", 1},
        {"2D2", 200},       {"1E-2", 0.01},      {".5", 0.5},        {"-", 0},         {"&Hxyz", 0},
        {"\r5", 0},         {"80.5", 80.5},      {"1 e 2", 100},     {"--1", 0},
    };
    for (const Case& c : cases) {
        // The text and the byte overload must agree on each case.
        EXPECT_DOUBLE_EQ(Val(QString::fromUtf8(c.text)), c.expected) << c.text;
        EXPECT_DOUBLE_EQ(Val(QByteArray(c.text)), c.expected) << c.text;
    }
}

// A tie goes to the even neighbour, and the range is checked after rounding: -32768.5 becomes
// -32768 and fits, while 32767.5 becomes 32768 and overflows.
TEST(Conversion, RoundsHalfToEvenAndOverflows) {
    struct Case {
        double in;
        int expected;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-1.5, -2}, {-0.5, 0}, {3.49, 3}, {32767.4, 32767}, {-32768.5, -32768}};
    for (const Case& c : cases) EXPECT_EQ(CInt(c.in), c.expected) << c.in;
    EXPECT_THROW(CInt(32767.5), VbError);
    EXPECT_THROW(CInt(-32769), VbError);
    EXPECT_EQ(CLng(2147483647.4), 2147483647);
    EXPECT_THROW(CLng(2147483647.5), VbError);
    EXPECT_THROW(CLng(NAN), VbError);
    try {
        CInt(70000);
        FAIL();
    } catch (const VbError& e) {
        EXPECT_EQ(e.Number(), err::Overflow);
        EXPECT_EQ(e.Description(), "Overflow");
    }
}

TEST(Strings, TrimsBlanksOnlyAndFoldsAscii) {
    EXPECT_EQ(Trim(QString("  a b \t ")), QString("a b \t"));
    EXPECT_EQ(LTrim(QString(" \tx ")), QString("\tx "));
    EXPECT_EQ(RTrim(QByteArray(" x  ")), QByteArray(" x"));
    EXPECT_EQ(UCaseAscii(QString::fromUtf8("aäz")), QString::fromUtf8("AäZ"));
    EXPECT_TRUE(EqualsIgnoreCaseAscii(QString("PaSs"), QString("pass")));
    EXPECT_FALSE(EqualsIgnoreCaseAscii(QString::fromUtf8("ä"), QString::fromUtf8("Ä")));
    // Positions count from 1, so 2 starts at the "e"; a start past the end gives an empty string.
    EXPECT_EQ(Mid(QString("hello"), 2, 3), QString("ell"));
    EXPECT_EQ(Mid(QString("hello"), 9), QString());
    EXPECT_EQ(Left(QString("ab"), 5), QString("ab"));
}

TEST(Cp1252, EveryByteRoundTrips) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
    const QString text = FromCp1252(all);
    // One UTF-16 unit per byte, including the bytes Windows-1252 leaves undefined; the indexing
    // below relies on this size.
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(ToCp1252(text), all);
    EXPECT_EQ(text[0x80], QChar(0x20AC));
    EXPECT_EQ(text[0xE4], QChar(0xE4));
}

TEST(Cp1252, UnmappableCharactersBecomeQuestionMarks) {
    // The emoji takes two UTF-16 units in a QString, yet becomes a single question mark.
    EXPECT_EQ(ToCp1252(QString::fromUtf8("a\u4e2db\U0001F600c€")), QByteArray("a?b?c\x80"));
}

TEST(Cp1252, AUserTextIsUtf8WhenItIsValidToItsEndElseWindows1252) {
    // The choice is made for the whole text: one bad or cut-off sequence turns even its valid
    // UTF-8 pairs into two Windows-1252 characters each.
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"", ""},
        {"M\xC3\xBCller", QString::fromUtf8("Müller")},
        {"\xEF\xBB\xBF" "abc", "abc"},                      // the byte order mark is dropped
        {"M\xFCller", QString::fromUtf8("Müller")},          // not UTF-8 at all
        {"Gr\xC3\xBC\xDF", QString::fromUtf8("GrÃ¼ß")},     // UTF-8 but for its last letter
        {"M\xC3\xBCller\xE4", QString::fromUtf8("MÃ¼llerä")},  // ends in what begins a sequence
        {"host\xE4", QString::fromUtf8("hostä")},
    };
    // Shown as hex, since the bytes need not be printable text.
    for (const auto& c : cases) EXPECT_EQ(FromUtf8OrCp1252(c.bytes), c.text) << c.bytes.toHex().constData();
}

// The whole part counts days from 30 December 1899 and the fraction is the time of day, counted
// forward even before that date: -1.25 is day -1, 29 December, at 06:00.
TEST(OleDate, RoundTripsCivilDates) {
    struct Case {
        CivilDateTime civil;
        double ole;
    } cases[] = {
        {{1899, 12, 30, 0, 0, 0}, 0.0},
        {{1899, 12, 31, 0, 0, 0}, 1.0},
        {{1899, 12, 30, 12, 0, 0}, 0.5},
        {{1899, 12, 29, 6, 0, 0}, -1.25},
        {{1900, 1, 1, 0, 0, 0}, 2.0},
        {{2000, 2, 29, 18, 0, 0}, 36585.75},
        {{2024, 2, 29, 0, 0, 0}, 45351.0},
        {{9999, 12, 31, 0, 0, 0}, 2958465.0},
        {{100, 1, 1, 0, 0, 0}, -657434.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ToOleDate(c.civil), c.ole) << c.ole;
        EXPECT_EQ(FromOleDate(c.ole), c.civil) << c.ole;
    }
    const CivilDateTime t{2026, 12, 15, 23, 59, 59};
    EXPECT_EQ(FromOleDate(ToOleDate(t)), t);
    // The last second of the last valid day must not round up into the year 10000.
    EXPECT_EQ(FromOleDate(ToOleDate({9999, 12, 31, 23, 59, 59})), (CivilDateTime{9999, 12, 31, 23, 59, 59}));
}

TEST(OleDate, CarriesOutOfRangeFields) {
    EXPECT_DOUBLE_EQ(DateSerial(2000, 13, 1), ToOleDate({2001, 1, 1}));
    EXPECT_DOUBLE_EQ(DateSerial(2000, 0, 1), ToOleDate({1999, 12, 1}));
    // Day 0 is the last day of the month before, here 29 February of a leap year.
    EXPECT_DOUBLE_EQ(DateSerial(2000, 3, 0), ToOleDate({2000, 2, 29}));
    EXPECT_DOUBLE_EQ(DateSerial(2001, 2, 29), ToOleDate({2001, 3, 1}));
    // Years below 100 get a century: 5 becomes 2005, 45 becomes 1945.
    EXPECT_DOUBLE_EQ(DateSerial(5, 1, 1), ToOleDate({2005, 1, 1}));
    EXPECT_DOUBLE_EQ(DateSerial(45, 1, 1), ToOleDate({1945, 1, 1}));
    EXPECT_EQ(FromOleDate(ToOleDate({2026, 12, 31, 23, 59, 60})), (CivilDateTime{2027, 1, 1, 0, 0, 0}));
    EXPECT_EQ(FromOleDate(ToOleDate({2026, 3, 1, 0, 0, -1})), (CivilDateTime{2026, 2, 28, 23, 59, 59}));
    // 25 hours and 61 minutes make 26:01, so one day carries and 02:01 remains.
    EXPECT_EQ(FromOleDate(ToOleDate({2026, 1, 1, 25, 61, 0})), (CivilDateTime{2026, 1, 2, 2, 1, 0}));
    EXPECT_DOUBLE_EQ(TimeSerial(12, 0, 0), 0.5);
    EXPECT_THROW(DateSerial(10000, 1, 1), VbError);
    EXPECT_THROW(FromOleDate(3e6), VbError);
}

TEST(OleDate, FractionsRoundToTheSecondAndWeekday) {
    // Less than a millisecond before midnight, so rounding carries into the next day.
    EXPECT_EQ(FromOleDate(0.99999999), (CivilDateTime{1899, 12, 31, 0, 0, 0}));
    EXPECT_EQ(FromOleDate(1.0 / 86400.0 * 3661), (CivilDateTime{1899, 12, 30, 1, 1, 1}));
    EXPECT_EQ(Weekday(0), 7);                              // Saturday
    EXPECT_EQ(Weekday(ToOleDate({2026, 12, 15})), 3);      // Tuesday
    // The linear form makes time run evenly through zero: day -1 plus 0.25 is -0.75.
    EXPECT_DOUBLE_EQ(OleDateToLinear(-1.25), -0.75);
    EXPECT_DOUBLE_EQ(LinearToOleDate(-0.75), -1.25);
}

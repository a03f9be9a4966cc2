/*
 * Checks how numbered text lines become table entries, how a language and a number pick one of
 * them, and how database errors are worded from those texts. The lookup reads one table shared by
 * the whole process. The boundary test swaps in a small table of its own and afterwards loads the
 * program's texts again, because the error test that follows reads them.
 */
#include "foundation/LanguageTexts.h"

#include <gtest/gtest.h>

#include "db/DbError.h"
#include "db/OrphanedLog.h"
#include "foundation/FailureReport.h"

namespace {

using client::GetLanguageText;

TEST(LanguageTextTable, ReadsNumberedLinesWithEscapes) {
    client::LanguageTextTable table;
    // In these literals \n ends a line of the table, while \\n is a backslash and an n, which the
    // reader turns into a line break inside the text. Entry 3 ends in \r\n and must come out
    // without the \r. The last line has no line end and still counts.
    const int read =
        table.AddFromText(QString::fromUtf8("# comment line\n"
                                            "\n"
                                            "1\tOk\n"
                                            "2\tTwo\\nlines\\r\\nand a \\ttab and a \\\\ backslash\n"
                                            "3\t  leading blanks stay\r\n"
                                            "4\tan unknown escape \\x stays\n"
                                            "5\tEspañol\n"
                                            "6\t\n"
                                            "32767\thighest\n"
                                            "32768\ttoo high\n"
                                            "0\tzero\n"
                                            "-1\tnegative\n"
                                            "7 no tab\n"
                                            "x8\tnot a number\n"
                                            "1\tOk again"));
    // The result counts lines taken, not entries: 1 to 6, 32767 and the second 1 make eight, but
    // number 1 comes twice, so seven entries remain. Numbers outside 1 to 32767, a line without a
    // tab and the number "x8" are skipped without stopping the read.
    EXPECT_EQ(read, 8);
    EXPECT_EQ(table.Count(), 7);
    EXPECT_EQ(table.Text(1), QStringLiteral("Ok again"));  // a later line replaces the text
    EXPECT_EQ(table.Text(2), QStringLiteral("Two\nlines\r\nand a \ttab and a \\ backslash"));
    EXPECT_EQ(table.Text(3), QStringLiteral("  leading blanks stay"));
    EXPECT_EQ(table.Text(4), QStringLiteral("an unknown escape \\x stays"));
    EXPECT_EQ(table.Text(5), QString::fromUtf8("Español"));
    // QString treats a null and an empty string as equal, so Contains is what tells an entry with
    // an empty text from a missing one.
    EXPECT_TRUE(table.Contains(6));
    EXPECT_EQ(table.Text(6), QString());
    EXPECT_EQ(table.Text(32767), QStringLiteral("highest"));
    for (int missing : {0, -1, 7, 8, 9, 32768, 100000}) {
        EXPECT_FALSE(table.Contains(missing)) << missing;
        EXPECT_EQ(table.Text(missing), QString()) << missing;
    }
}

// The program's tables, compiled in as resources.
TEST(GetLanguageText, ProgramTablesHoldEveryLanguage) {
    client::ReloadProgramTextTable();
    EXPECT_EQ(GetLanguageText(1, 420), QStringLiteral("Connect failed"));
    EXPECT_EQ(GetLanguageText(2, 420), QStringLiteral("Der Verbindungsaufbau ist fehlgeschlagen"));
    EXPECT_FALSE(GetLanguageText(3, 420).isEmpty());
    EXPECT_EQ(GetLanguageText(1, 5), QString::fromUtf8("Español"));
    EXPECT_EQ(GetLanguageText(1, 316), QStringLiteral(" if"));  // leading blank kept
    EXPECT_EQ(GetLanguageText(1, 2034), QString());
    // Language 1 has no offset, so its numbers are the table's own.
    EXPECT_EQ(client::ProgramTextTable().Text(420), QStringLiteral("Connect failed"));
}

// Each language after the first adds 5000 to the number: 420 is looked up as 420, 5420 and 10420.
// The sum must not pass 32767, so 22767 is the last number language 3 can reach, and 27768 is
// already too high for language 2. A missing text gives an empty string and does not fall back to
// language 1. Adding 10000 to 2147480000 would overflow a 32-bit int, so such a number has to be
// refused without relying on that sum.
TEST(GetLanguageText, LanguagesOffsetsAndBoundaries) {
    client::LanguageTextTable table;
    table.AddFromText(
        QStringLiteral("4\tDeutsch\n420\tConnect failed\n5420\tVerbindung\n10420\tConexion\n"
                       "874\tPort 80\n5874\tPort 80 de\n22767\ttop English\n27767\ttop German\n"
                       "32767\ttop Spanish\n"));
    client::InstallProgramTextTable(std::move(table));
    struct Case {
        int language;
        int n;
        const char* expected;
    } cases[] = {
        {1, 420, "Connect failed"},
        {2, 420, "Verbindung"},
        {3, 420, "Conexion"},
        {1, 4, "Deutsch"},
        {2, 4, ""},  // German 5004 missing
        {0, 420, ""},
        {4, 420, ""},
        {-1, 420, ""},
        {1, 0, ""},
        {2, 0, ""},
        {1, -5, ""},
        {1, 421, ""},
        {3, 874, ""},  // no Spanish text
        {1, 22767, "top English"},
        {2, 22767, "top German"},
        {3, 22767, "top Spanish"},
        {2, 27768, ""},
        {3, 22768, ""},
        {1, 32768, ""},
        {1, 40000, ""},
        {3, 2147480000, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetLanguageText(c.language, c.n), QString::fromUtf8(c.expected)) << c.language << " " << c.n;
    }
    // A failed EXPECT does not leave the test, so this runs after failed cases too and the small
    // table does not stay installed for later tests.
    client::ReloadProgramTextTable();
}

// A database that another program holds (its log, a lock on a file not yet in WAL mode, or the
// file moved where another program uses it) is told in the program's language, naming the file,
// not in the database layer's English.
TEST(FailureDescription, ADatabaseAnotherProgramHoldsIsToldInTheLanguage) {
    const QString path = QStringLiteral("/data/SMSVantor.db");
    // The errors are built directly, so no database has to exist at this path.
    const db::FileInUseError locked(path);
    const db::LogInUseError log(path, path + QStringLiteral("-wal"));
    const db::MovedFileRefusal moved(path);
    for (const int language : {1, 2, 3}) {
        SCOPED_TRACE(language);
        EXPECT_EQ(client::FailureDescription(language, locked),
                  client::FillTextMarks(GetLanguageText(language, 1122), {path}));
        EXPECT_EQ(client::FailureDescription(language, log),
                  client::FillTextMarks(GetLanguageText(language, 1121), {path, path + QStringLiteral("-wal")}));
        EXPECT_EQ(client::FailureDescription(language, moved),
                  client::FillTextMarks(GetLanguageText(language, 1093), {path}));
    }
    // Both sides of the comparisons above use the same lookup, so a text missing from the table
    // could pass unnoticed. These fixed words prove that 1122 has a German text.
    EXPECT_TRUE(GetLanguageText(2, 1122).startsWith(QStringLiteral("Die Datenbank")));
}

}  // namespace

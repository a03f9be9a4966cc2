#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "import/TextImportFile.h"
#include "import/TextImportRecords.h"
#include "vb/VbError.h"

using namespace client;

namespace {

int RaisedNumber(const std::function<void()>& f) {
    try {
        f();
    } catch (const vb::VbError& e) {
        return e.Number();
    }
    return 0;
}

}  // namespace

TEST(TextImportFile, SeparatorFromTheBoxText) {
    const struct {
        QString text;
        QString separator;
    } cases[] = {
        {"<Tab>", "\t"}, {"<TAB>", "\t"}, {"<tAb>", "\t"}, {"<Space>", " "}, {"<space>", " "},
        {",", ","},      {";|", ";"},     {"<Tab", "<"},   {"", ""},         {".", "."},
    };
    for (const auto& c : cases) EXPECT_EQ(ImportSeparatorFromText(c.text), c.separator) << c.text.toStdString();
}

TEST(TextImportFile, LinesEndAtAnyLineEndAndEmptyLinesAreSkipped) {
    EXPECT_EQ(NonEmptyImportLines("a\r\nb\rc\nd"), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(NonEmptyImportLines("\r\n\r\na\r\n\r\n\n\rb\r\n"), (QStringList{"a", "b"}));
    // A line of blanks or of separators alone is a row.
    EXPECT_EQ(NonEmptyImportLines("  \r\n;;\r\n"), (QStringList{"  ", ";;"}));
    EXPECT_TRUE(NonEmptyImportLines("\r\n\n\r").isEmpty());
}

TEST(TextImportFile, FieldsSplitAtEverySeparatorWithoutQuoting) {
    EXPECT_EQ(SplitImportFields("a;b;", ";"), (QStringList{"a", "b", ""}));
    EXPECT_EQ(SplitImportFields("\"x;y\";z", ";"), (QStringList{"\"x", "y\"", "z"}));
    EXPECT_EQ(SplitImportFields(" a , b ", ","), (QStringList{" a ", " b "}));
    EXPECT_EQ(SplitImportFields("a;b", ""), (QStringList{"a;b"}));
    EXPECT_EQ(SplitImportFields(";;", ";"), (QStringList{"", "", ""}));
}

TEST(TextImportFile, TableHasTheWidestLineAsColumnCount) {
    const TextImportTable table = SplitTextImport("a\tb\r\n\r\n1\t2\t3\t4\r\nx\ty\tz", "\t");
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_EQ(table.columns, 4);
    EXPECT_EQ(table.rows[1], (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(SplitTextImport("\r\n\r\n", "\t").columns, 0);
}

TEST(TextImportFile, TextIsUtf8OrElseWindows1252) {
    EXPECT_EQ(DecodeImportText(QByteArray("M\xC3\xBCller;\xE2\x82\xAC")), QString::fromUtf8("Müller;€"));
    EXPECT_EQ(DecodeImportText(QByteArray("\xEF\xBB\xBFName")), "Name");
    // Not valid UTF-8: every byte is a Windows-1252 character.
    EXPECT_EQ(DecodeImportText(QByteArray("M\xFCller;\x80")), QString::fromUtf8("Müller;€"));
}

TEST(TextImportFile, FilesTheGridCannotTakeAreTooBig) {
    QString wide;
    for (int i = 0; i < kMaxImportColumns; ++i) wide += "x;";  // one field more than allowed
    EXPECT_EQ(RaisedNumber([&] { SplitTextImport(wide, ";"); }), kTextImportTooBig);
    EXPECT_EQ(RaisedNumber([&] { SplitTextImport(wide.left(wide.size() - 2), ";"); }), 0);
    QString tall;
    const qint64 rows = kMaxImportCells / 2 + 1;
    tall.reserve(rows * 4);
    for (qint64 i = 0; i < rows; ++i) tall += "a;b\n";
    EXPECT_EQ(RaisedNumber([&] { SplitTextImport(tall, ";"); }), kTextImportTooBig);
}

TEST(TextImportFile, MissingAndUnreadableFilesRaise) {
    QTemporaryDir dir;
    EXPECT_EQ(RaisedNumber([&] { ReadTextImportFile(dir.path() + "/missing.txt", ";"); }), vb::err::FileNotFound);
    EXPECT_EQ(RaisedNumber([&] { ReadTextImportFile(dir.path(), ";"); }), vb::err::PathFileAccessError);
    QFile f(dir.path() + "/in.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a;b\r\nc");
    f.close();
    const TextImportTable table = ReadTextImportFile(f.fileName(), ";");
    EXPECT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.columns, 2);
}

TEST(TextImportRecords, MappingListHoldsTheMappedColumnsInOrder) {
    EXPECT_EQ(BuildImportMappingList({0, 2, 0, 1, 2}), (ImportMappingList{{2, 1}, {1, 3}, {2, 4}}));
    EXPECT_TRUE(BuildImportMappingList({0, 0}).empty());
}

TEST(TextImportRecords, RecipientLines) {
    const struct {
        QStringList cells;
        std::vector<int> fields;
        QString line;
    } cases[] = {
        // Two columns mapped to the name are joined by one blank.
        {{"First", "0049170", "Last"}, {1, 2, 1}, "First Last\t0049170\t\t\t"},
        // A TAB inside a cell is removed.
        {{"Ann", "0049\t170"}, {1, 2}, "Ann\t0049170\t\t\t"},
        // Blanks at the ends stay, but at the very start of the line and its very end.
        {{"  Ann ", " 0049 ", " v1 ", " v3 "}, {1, 2, 3, 5}, "Ann \t 0049 \t v1 \t\t v3"},
        // Nothing mapped or all cells empty: an empty row.
        {{"", ""}, {1, 2}, "\t\t\t\t"},
        // Cells past the row's end are empty; a 25-character number stays whole.
        {{"1234567890123456789012345"}, {2, 1}, "\t1234567890123456789012345\t\t\t"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImportRecipientLine(c.cells, BuildImportMappingList(c.fields)), c.line)
            << c.cells.join('|').toStdString();
    }
}

TEST(TextImportRecords, PhonebookValuesAreTrimmedAndCut) {
    const auto values = ImportPhonebookValues({"  First ", " 1234567890123456789012345 ", "a\tb", "Last"},
                                              BuildImportMappingList({1, 2, 3, 1}));
    EXPECT_EQ(values[0], "First  Last");
    EXPECT_EQ(values[1], "12345678901234567890");
    EXPECT_EQ(values[2], "a\tb");  // the TAB stays in the phone book
    EXPECT_EQ(values[3], "");
    EXPECT_EQ(values[4], "");
    const QString longName = QString(149, 'x') + QString::fromUtf8("😀");
    EXPECT_EQ(ImportPhonebookValues({longName}, BuildImportMappingList({1}))[0], QString(149, 'x'));
}

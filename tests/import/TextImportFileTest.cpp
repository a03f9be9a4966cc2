#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "../files/NotRegularFiles.h"
#include "PeakMemory.h"
#include "foundation/ClientState.h"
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

// A file in a temporary folder, read as the import window reads it.
class TextFile {
public:
    explicit TextFile(const QByteArray& bytes) : path_(dir_.path() + "/in.txt") {
        QFile f(path_);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const QString& Path() const { return path_; }
    TextImportTable Read(const QString& separator, const TextImportLimits& limits = {}) const {
        return ReadTextImportFile(path_, separator, limits);
    }

private:
    QTemporaryDir dir_;
    QString path_;
};

// The rows of a table, cells joined by "|".
QStringList RowsOf(const TextImportTable& table) {
    QStringList rows;
    for (int r = 0; r < table.Rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < table.FieldCount(r); ++c) cells << table.Cell(r, c);
        rows << cells.join('|');
    }
    return rows;
}

QByteArray Utf16(const QString& text, bool bigEndian) {
    QByteArray bytes;
    for (QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        bytes += bigEndian ? hi : lo;
        bytes += bigEndian ? lo : hi;
    }
    return bytes;
}

}  // namespace

TEST(TextImportFile, LinesAndFields) {
    const struct {
        QByteArray bytes;
        QString separator;
        QStringList rows;
        int columns;
    } cases[] = {
        // Every line end ends a line; empty lines are skipped; a line of blanks or separators is a row.
        {"a\r\nb\rc\nd", ";", {"a", "b", "c", "d"}, 1},
        {"\r\n\r\na\r\n\r\n\n\rb\r\n", ";", {"a", "b"}, 1},
        {"  \r\n;;\r\n", ";", {"  ", "||"}, 3},
        // n separators give n + 1 fields, no quoting, blanks kept.
        {"a;b;", ";", {"a|b|"}, 3},
        {"\"x;y\";z", ";", {"\"x|y\"|z"}, 3},
        {" a , b ", ",", {" a | b "}, 2},
        {"a;b", "", {"a;b"}, 1},
        // The widest line gives the column count.
        {"a\tb\r\n\r\n1\t2\t3\t4\r\nx\ty\tz", "\t", {"a|b", "1|2|3|4", "x|y|z"}, 4},
        {"a\xF0\x9F\x98\x80"
         "b",
         QString::fromUtf8("\xF0\x9F\x98\x80"),
         {"a|b"},
         2},
        {"\r\n\n", "\t", {}, 0},
    };
    for (const auto& c : cases) {
        const TextImportTable table = TextFile(c.bytes).Read(c.separator);
        EXPECT_EQ(RowsOf(table), c.rows) << c.bytes.toStdString();
        EXPECT_EQ(table.Columns(), c.columns) << c.bytes.toStdString();
    }
    // Past a row's last field a cell is empty; removed rows are gone, the columns stay.
    TextImportTable table = TextFile("a;b;c\r\nd\r\ne;f\r\ng").Read(";");
    EXPECT_TRUE(table.Cell(1, 2).isEmpty());
    table.RemoveRows(1, 2);
    EXPECT_EQ(RowsOf(table), (QStringList{"a|b|c", "g"}));
    EXPECT_EQ(table.Columns(), 3);

    // The start of a long cell: so many characters, whatever their length in bytes, a surrogate
    // pair kept whole.
    const QString accents(5000, QChar(0xE9));
    const QString emoji = QString(3999, 'x') + QString::fromUtf8("\xF0\x9F\x98\x80") + "y";
    const TextImportTable longCells = TextFile((accents + "\n" + emoji + "\nshort").toUtf8()).Read(";");
    EXPECT_EQ(longCells.CellStart(0, 0, 4000), accents.left(4000));
    EXPECT_EQ(longCells.CellStart(1, 0, 4000), QString(3999, 'x'));
    EXPECT_EQ(longCells.CellStart(1, 0, 4001), emoji.left(4001));
    EXPECT_EQ(longCells.CellStart(2, 0, 4000), "short");
    EXPECT_EQ(longCells.Cell(0, 0), accents);
}

TEST(TextImportFile, Encodings) {
    const QString text = QString::fromUtf8("Müller;€\r\nZ;2");
    const QStringList rows{QString::fromUtf8("Müller|€"), "Z|2"};
    const struct {
        const char* what;
        QByteArray bytes;
        QStringList rows;
    } cases[] = {
        {"UTF-8", text.toUtf8(), rows},
        {"UTF-8 with byte order mark", "\xEF\xBB\xBF" + text.toUtf8(), rows},
        {"Windows-1252", "M\xFCller;\x80\r\nZ;2", rows},
        {"UTF-8 cut in a character", "Z;2\r\nM\xC3", {"Z|2", QString::fromUtf8("MÃ")}},
        {"UTF-16 LE with byte order mark", "\xFF\xFE" + Utf16(text, false), rows},
        {"UTF-16 BE with byte order mark", "\xFE\xFF" + Utf16(text, true), rows},
    };
    for (const auto& c : cases) EXPECT_EQ(RowsOf(TextFile(c.bytes).Read(";")), c.rows) << c.what;

    // Files longer than one piece read at a time: a UTF-16 file, and one that turns out not to
    // be UTF-8 only at its end (it is then read as Windows-1252 from its start).
    const int lines = 100'000;
    QString many;
    for (int i = 0; i < lines; ++i) many += QString::fromUtf8("Zeile %1;ä\r\n").arg(i);
    const TextImportTable utf16 = TextFile("\xFF\xFE" + Utf16(many, false)).Read(";");
    ASSERT_EQ(utf16.Rows(), lines);
    EXPECT_EQ(utf16.Cell(lines - 1, 0), QString("Zeile %1").arg(lines - 1));
    EXPECT_EQ(utf16.Cell(lines - 1, 1), QString::fromUtf8("ä"));
    const TextImportTable fallback = TextFile(many.toUtf8() + "\xFC").Read(";");
    ASSERT_EQ(fallback.Rows(), lines + 1);
    EXPECT_EQ(fallback.Cell(0, 1), QString::fromUtf8("Ã¤"));
    EXPECT_EQ(fallback.Cell(lines, 0), QString::fromUtf8("ü"));
}

TEST(TextImportFile, FilesWithNulCharactersAreRefused) {
    const QString text = "Name;Number\r\n";
    for (const QByteArray& bytes : {Utf16(text, false), Utf16(text, true), QByteArray("a;b\r\nc\0d", 8),
                                    "\xFF\xFE" + Utf16(QString("a") + QChar(0) + "b", false)}) {
        EXPECT_EQ(RaisedNumber([&] { TextFile(bytes).Read(";"); }), kTextImportNotText) << bytes.toHex().toStdString();
    }
}

TEST(TextImportFile, FilesTheGridCannotTakeAreRefusedEarly) {
    QByteArray wide;
    for (int i = 0; i < kMaxImportColumns; ++i) wide += "x;";  // one field more than allowed
    EXPECT_EQ(RaisedNumber([&] { TextFile(wide).Read(";"); }), kTextImportTooBig);
    EXPECT_EQ(RaisedNumber([&] { TextFile(wide.chopped(2)).Read(";"); }), 0);

    // Too many cells: refused while reading, before the tail of the file (a NUL that would be
    // refused otherwise) is reached.
    const TextImportLimits limits{.cells = 1000};
    QByteArray tall = QByteArray("a;b\n").repeated(501);
    EXPECT_EQ(RaisedNumber([&] { TextFile(tall).Read(";", limits); }), kTextImportTooBig);
    EXPECT_EQ(RaisedNumber([&] { TextFile(tall.left(4 * 500)).Read(";", limits); }), 0);
    tall += QByteArray(2 << 20, 'x') + QByteArray(1, '\0');
    EXPECT_EQ(RaisedNumber([&] { TextFile(tall).Read(";", limits); }), kTextImportTooBig);

    // A line as long as a row of the grid may not be: refused as soon as it is that long, whatever
    // the encoding (the NUL behind it is never reached).
    const qint64 line = kMaxImportLineBytes;
    EXPECT_EQ(RaisedNumber([&] { TextFile(QByteArray(3 * line, 'x') + QByteArray(1, '\0')).Read(";"); }),
              kTextImportTooBig);
    EXPECT_EQ(RaisedNumber([&] { TextFile("\xFF\xFE" + QByteArray(3 * line, 'x')).Read(";"); }), kTextImportTooBig);

    // Too long: refused by its size alone (the file, all NUL bytes, is never read).
    TextFile huge("");
    ASSERT_TRUE(QFile::resize(huge.Path(), kMaxImportFileBytes + 1));
    EXPECT_EQ(RaisedNumber([&] { huge.Read(";"); }), kTextImportTooBig);
}

// The files of a line whose text takes n bytes in UTF-8 (an "é" of two bytes, then "x"), in each
// encoding the import reads: before another line (its end read in a later piece) and last.
struct EncodedFile {
    const char* encoding;
    QByteArray (*encode)(const QString& text);
};
const EncodedFile kEncodings[] = {
    {"UTF-8", [](const QString& t) { return t.toUtf8(); }},
    {"UTF-8 with byte order mark", [](const QString& t) { return "\xEF\xBB\xBF" + t.toUtf8(); }},
    {"Windows-1252",
     [](const QString& t) {
         QByteArray bytes = t.toLatin1();  // only "é" and ASCII: Latin-1 is Windows-1252 there
         return bytes;
     }},
    {"UTF-16 LE", [](const QString& t) { return "\xFF\xFE" + Utf16(t, false); }},
    {"UTF-16 BE", [](const QString& t) { return "\xFE\xFF" + Utf16(t, true); }},
};

TEST(TextImportFile, ALineIsRefusedFromOneMebibyteOfTextOnInEveryEncoding) {
    const qint64 line = kMaxImportLineBytes;
    for (const EncodedFile& e : kEncodings) {
        for (const qint64 n : {line - 1, line}) {
            const QString text = QString::fromUtf8("é") + QString(n - 2, 'x');
            ASSERT_EQ(text.toUtf8().size(), n);
            for (const bool last : {false, true}) {
                SCOPED_TRACE(std::string(e.encoding) + ", a line of " + std::to_string(n) + " bytes" +
                             (last ? " at the end" : " before another"));
                const QString file = "a;b\r\n" + text + (last ? "" : "\r\nc");
                if (n < line) {
                    const TextImportTable table = TextFile(e.encode(file)).Read(";");
                    ASSERT_EQ(table.Rows(), last ? 2 : 3);
                    EXPECT_EQ(table.Cell(1, 0), text);
                } else {
                    EXPECT_EQ(RaisedNumber([&] { TextFile(e.encode(file)).Read(";"); }), kTextImportTooBig);
                }
            }
        }
    }
}

TEST(TextImportFile, TheTextHeldIsBoundedAsDecoded) {
    // 1,000 characters of three bytes in UTF-8 each (the euro sign), in lines of ten: the text
    // takes 3,000 bytes (and the line ends), whatever the file takes.
    TextImportLimits limits;
    const QString euros = QString(QChar(0x20AC)).repeated(10) + "\r\n";
    const qint64 text = 100 * (euros.toUtf8().size());
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8", euros.repeated(100).toUtf8()},
        {"Windows-1252", QByteArray("\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\r\n").repeated(100)},
        {"UTF-16 LE", "\xFF\xFE" + Utf16(euros.repeated(100), false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        limits.textBytes = text;
        EXPECT_EQ(TextFile(c.bytes).Read(";", limits).Rows(), 100);
        limits.textBytes = text - 1;
        EXPECT_EQ(RaisedNumber([&] { TextFile(c.bytes).Read(";", limits); }), kTextImportTooBig);
    }
}

TEST(TextImportFile, AFileThatGrowsInDecodingIsRefusedAtItsTextsBoundAndHoldsNoMore) {
    // 127 MB of Windows-1252 euro signs, in lines of 100: three times as many bytes of text.
    QTemporaryDir dir;
    const QString path = dir.filePath("euros.txt");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray lines = (QByteArray(100, '\x80') + "\r\n").repeated(10'000);
        while (f.size() + lines.size() <= 127'000'000) ASSERT_EQ(f.write(lines), lines.size());
    }
    const import_test::PeakMemory peak;
    EXPECT_EQ(RaisedNumber([&] { ReadTextImportFile(path, ";"); }), kTextImportTooBig);
    // The text up to its bound (128 MiB) and a piece of the file, not the 381 MB it would become.
    if (peak.Measured()) {
        EXPECT_LT(peak.GrownKilobytes(), 200 * 1024);
    }
}

TEST(TextImportFile, MissingAndUnreadableFilesRaise) {
    QTemporaryDir dir;
    EXPECT_EQ(RaisedNumber([&] { ReadTextImportFile(dir.path() + "/missing.txt", ";"); }), vb::err::FileNotFound);
    EXPECT_EQ(RaisedNumber([&] { ReadTextImportFile(dir.path(), ";"); }), vb::err::PathFileAccessError);
}

TEST(TextImportFile, APipeDeviceFolderOrOverLargeFileIsRefusedWithoutWaiting) {
    QTemporaryDir dir;
    const QString path = dir.filePath("numbers.txt");
    const TextImportLimits limits{.fileBytes = 1000};
    for (const testfiles::Case& c : testfiles::Cases()) {
        SCOPED_TRACE(c.name);
        testfiles::Make(c.kind, path, limits.fileBytes + 1);
        testfiles::Watchdog watchdog(path);
        try {
            ReadTextImportFile(path, ";", limits, kLanguageEnglish);
            ADD_FAILURE() << "read";
        } catch (const vb::VbError& e) {
            if (c.kind == testfiles::Kind::OverLarge) {
                EXPECT_EQ(e.Number(), kTextImportTooBig);
            } else {
                EXPECT_EQ(e.Number(), vb::err::PathFileAccessError);
                EXPECT_EQ(e.Description(), "The file " + path +
                                               " was not read: it is not a regular file (it is a folder, a device "
                                               "or a pipe).");
            }
        }
        EXPECT_FALSE(watchdog.Fired()) << "the import waited on the pipe";
        testfiles::Remove(path);
    }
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

// The phone book values of a row of UTF-8 cells, as texts.
std::array<QString, kImportFieldCount> PhonebookValues(const QList<QByteArray>& cells, const std::vector<int>& fields) {
    const ImportPhonebookValues record([&](int col) { return QByteArrayView(cells.value(col)); },
                                       BuildImportMappingList(fields));
    std::array<QString, kImportFieldCount> values;
    for (int i = 0; i < kImportFieldCount; ++i) values[i] = QString::fromUtf8(record.values[i]);
    return values;
}

TEST(TextImportRecords, PhonebookValuesAreTrimmedAndCut) {
    const auto values = PhonebookValues({"  First ", " 1234567890123456789012345 ", "a\tb", "Last"}, {1, 2, 3, 1});
    EXPECT_EQ(values[0], "First  Last");
    EXPECT_EQ(values[1], "12345678901234567890");
    EXPECT_EQ(values[2], "a\tb");  // the TAB stays in the phone book
    EXPECT_EQ(values[3], "");
    EXPECT_EQ(values[4], "");
    // The widths count characters, not bytes; a surrogate pair that does not fit is left out whole.
    EXPECT_EQ(PhonebookValues({QString(160, QChar(0xFC)).toUtf8()}, {1})[0], QString(150, QChar(0xFC)));
    EXPECT_EQ(PhonebookValues({(QString(149, 'x') + QString::fromUtf8("😀")).toUtf8()}, {1})[0], QString(149, 'x'));
    EXPECT_EQ(PhonebookValues({(QString(148, 'x') + QString::fromUtf8("😀y")).toUtf8()}, {1})[0],
              QString(148, 'x') + QString::fromUtf8("😀"));
    // Cells past the row's end are empty; a field of only blanks is empty.
    EXPECT_EQ(PhonebookValues({"   "}, {1, 2})[0], "");
    EXPECT_EQ(PhonebookValues({"   "}, {1, 2})[1], "");
}

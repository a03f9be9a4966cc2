#pragma once
// Reading a delimited text file for the import window. The file's bytes become one text: UTF-16
// (little or big endian) when the file starts with that byte order mark; otherwise UTF-8 when
// they are valid UTF-8 (a leading byte order mark dropped), else Windows-1252. A text holding a
// NUL character (a UTF-16 file without its mark, a binary file) is refused. The text becomes
// lines (CR LF, CR and LF each end a line), every non-empty line one row, and each row is split
// at every occurrence of the separator with no quoting and no escape: n separators give n + 1
// fields, empty fields included, and fields keep their blanks and quotation marks.
//
//   TextImportTable table = ReadTextImportFile(path, ImportSeparatorFromText(cboSeparator->currentText()));
//   QString cell = table.Cell(row, col);
//
// The table holds the text once, in UTF-8 whatever the file's encoding (a UTF-8 file as it was
// read), and the offsets of its cells, not one string per cell; a cell becomes a QString when it
// is asked for. The file is read in pieces, and a file the grid cannot take is refused as soon
// as that is known: by its size before anything is read, by the size of its text, its cell count
// and the length of a line while it is read. The sizes of a text and of a line are those of the
// text the table holds, in UTF-8, whatever the file's encoding: a line of a UTF-16 file takes
// about half the bytes it takes in the file, one of a Windows-1252 file up to three times as many.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <vector>

namespace client {

// What the import grid can take: a larger file or text, more cells or columns, or a longer line
// raise TextImportTooBig (the window shows text 26).
inline constexpr qint64 kMaxImportFileBytes = 128LL * 1024 * 1024;
// The text the table holds (UTF-8): as large as the largest file, whatever it becomes in decoding.
inline constexpr qint64 kMaxImportTextBytes = 128LL * 1024 * 1024;
inline constexpr qint64 kMaxImportCells = 10'000'000;
inline constexpr int kMaxImportColumns = 256;
// A line becomes one row of the grid: at most kMaxImportColumns fields, each a recipient's name,
// number or variable (the phone book keeps 150 characters of a name, 50 of a variable; a value
// put into a message is part of at most nine SMS). A line whose text takes 1 MiB or more (in
// UTF-8) is none of that: it is refused as soon as it is that long, before more of it is read.
inline constexpr qint64 kMaxImportLineBytes = 1 << 20;
// The error number raised when the grid cannot take the file (the grid's "unable to allocate").
inline constexpr int kTextImportTooBig = 30006;
// The error number raised for a file that holds NUL characters (the window shows text 1001).
inline constexpr int kTextImportNotText = 30101;

struct TextImportLimits {
    qint64 fileBytes = kMaxImportFileBytes;
    qint64 textBytes = kMaxImportTextBytes;  // the text held, at most
    qint64 cells = kMaxImportCells;          // rows times the widest row's fields
    int columns = kMaxImportColumns;
    qint64 lineBytes = kMaxImportLineBytes;  // a line's text, less than that
};

// The separator a text of the separator box stands for: "<Tab>" the TAB character and "<Space>"
// one blank (in any letter case), any other text its first character, the empty text none.
QString ImportSeparatorFromText(const QString& text);

// The rows of a file: the decoded text and where each row's fields lie in it.
class TextImportTable {
public:
    int Rows() const { return static_cast<int>(rows_.size()); }
    // The largest field count of a row, as read (removing rows does not change it).
    int Columns() const { return columns_; }
    // The number of fields of a row.
    int FieldCount(int row) const { return static_cast<int>(rows_[row].fields); }
    // The text of field col of a row; empty past the row's last field.
    QString Cell(int row, int col) const { return QString::fromUtf8(CellBytes(row, col)); }
    // The first maxChars characters of the cell (all of a shorter one), a surrogate pair kept whole.
    QString CellStart(int row, int col, int maxChars) const;
    // The cell in UTF-8, where the table holds it; empty past the row's last field.
    QByteArrayView CellBytes(int row, int col) const;
    // Removes the rows first to last (both included).
    void RemoveRows(int first, int last);

private:
    friend class TextImportBuilder;
    struct Row {
        quint32 firstBound = 0;  // index of the row's first field start in bounds_
        quint32 fields = 0;
    };
    QByteArray text_;  // UTF-8
    // Per row: the byte offset of each field, then the end of the line plus the separator's
    // length in bytes (so field k ends where field k + 1 starts, less the separator).
    std::vector<quint32> bounds_;
    std::vector<Row> rows_;
    int columns_ = 0;
    int separatorLength_ = 0;
};

// The file's length in bytes; raises vb::VbError 53 (missing) or 75 (no regular file: a folder,
// a pipe or a device, described by text 1100 of the language).
qint64 TextImportFileLength(const QString& path, int language = 1);

// Reads and splits the file. Raises vb::VbError: 53 when it is missing, 75 when it cannot be
// read or is not a regular file (described by text 1100 of the language), kTextImportTooBig when
// it or its text is larger than the limits, has a line as long as the line limit, or splits into
// more cells or columns than the limits allow, kTextImportNotText when it holds a NUL character.
// The file is opened without waiting (a pipe never holds the window) and read in pieces, never
// past the limit, and its text never grows past its limit either.
TextImportTable ReadTextImportFile(const QString& path, const QString& separator, const TextImportLimits& limits = {},
                                   int language = 1);

}  // namespace client

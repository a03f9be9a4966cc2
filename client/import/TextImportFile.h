#pragma once
// Reading a delimited text file for the import window: the file's bytes become text (UTF-8 when
// they are valid UTF-8, a leading byte order mark dropped; Windows-1252 otherwise), the text
// becomes lines (CR LF, CR and LF each end a line), every non-empty line one row, and each row is
// split at every occurrence of the separator with no quoting and no escape: n separators give
// n + 1 fields, empty fields included, and fields keep their blanks and quotation marks.
//
//   TextImportTable table = ReadTextImportFile(path, ImportSeparatorFromText(cboSeparator->currentText()));
//   grid.SetCols(table.columns);  grid.SetRows(table.rows.size());
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace client {

// What the import grid can take: a larger file, more cells or more columns raise
// TextImportTooBig (the window shows text 26).
inline constexpr qint64 kMaxImportFileBytes = 64LL * 1024 * 1024;
inline constexpr qint64 kMaxImportCells = 4'000'000;
inline constexpr int kMaxImportColumns = 256;
// The error number raised when the grid cannot take the file (the grid's "unable to allocate").
inline constexpr int kTextImportTooBig = 30006;

// The separator a text of the separator box stands for: "<Tab>" the TAB character and "<Space>"
// one blank (in any letter case), any other text its first character, the empty text none.
QString ImportSeparatorFromText(const QString& text);

// The bytes as text (see above).
QString DecodeImportText(const QByteArray& bytes);

// The non-empty lines of a text, in order. A line of blanks or of separators alone counts.
QStringList NonEmptyImportLines(const QString& text);

// The fields of a line; with the empty separator the whole line is one field.
QStringList SplitImportFields(const QString& line, const QString& separator);

// The rows of a file and the largest field count of a row.
struct TextImportTable {
    std::vector<QStringList> rows;
    int columns = 0;
};

// Splits the text into rows. Raises vb::VbError kTextImportTooBig when the rows need more than
// kMaxImportColumns columns or kMaxImportCells cells.
TextImportTable SplitTextImport(const QString& text, const QString& separator);

// The file's length in bytes; raises vb::VbError 53 (missing) or 75 (no regular file).
qint64 TextImportFileLength(const QString& path);

// Reads and splits the file. Raises vb::VbError: 53 when it is missing, 75 when it cannot be
// read, kTextImportTooBig when it is longer than kMaxImportFileBytes or splits too wide.
TextImportTable ReadTextImportFile(const QString& path, const QString& separator);

}  // namespace client

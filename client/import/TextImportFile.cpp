#include "import/TextImportFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/FileHelpers.h"
#include "foundation/FileReading.h"
#include "vb/Cp1252.h"
#include "vb/Strings.h"
#include "vb/VbError.h"

namespace client {
namespace {

// Bytes read at a time; a piece is taken up to its last line break, so that no character and no
// separator is split between two pieces.
constexpr qint64 kPieceBytes = 1 << 20;

[[noreturn]] void RaiseTooBig() {
    throw vb::VbError(kTextImportTooBig, QStringLiteral("Unable to allocate memory for the import grid"));
}

[[noreturn]] void RaiseNotText() {
    throw vb::VbError(kTextImportNotText, QStringLiteral("The file holds NUL characters"));
}

enum class Encoding { Utf8, Utf16LE, Utf16BE, Cp1252 };

// The encoding a byte order mark at the start names, and the mark's length.
std::pair<Encoding, int> EncodingFromMark(QByteArrayView head) {
    if (head.startsWith("\xEF\xBB\xBF")) return {Encoding::Utf8, 3};
    if (head.startsWith("\xFF\xFE")) return {Encoding::Utf16LE, 2};
    if (head.startsWith("\xFE\xFF")) return {Encoding::Utf16BE, 2};
    return {Encoding::Utf8, 0};
}

bool IsUtf16(Encoding encoding) {
    return encoding == Encoding::Utf16LE || encoding == Encoding::Utf16BE;
}

// The most bytes of the file that one byte of its text (UTF-8) comes from: two of UTF-16 (an
// ASCII character), one of the others. So n bytes of the file become at least n / this many
// bytes of text.
qint64 FileBytesPerTextByte(Encoding encoding) {
    return IsUtf16(encoding) ? 2 : 1;
}

// The most bytes of text that n bytes of the file become: a character of Windows-1252 takes up
// to three bytes in UTF-8 (the euro sign), two bytes of UTF-16 up to three, four of them four.
qint64 MostTextBytes(Encoding encoding, qint64 n) {
    if (encoding == Encoding::Cp1252) return 3 * n;
    return IsUtf16(encoding) ? n / 2 * 3 + 3 : n;
}

// The length of the bytes up to and including their last line break (CR or LF); 0 when they
// hold none. UTF-16 characters are looked at on their two-byte boundaries.
qsizetype EndOfLastLine(QByteArrayView bytes, Encoding encoding) {
    const auto isBreak = [](char c) { return c == '\n' || c == '\r'; };
    if (!IsUtf16(encoding)) {
        for (qsizetype i = bytes.size(); i > 0; --i) {
            if (isBreak(bytes[i - 1])) return i;
        }
        return 0;
    }
    const int low = encoding == Encoding::Utf16LE ? 0 : 1;
    for (qsizetype i = bytes.size() & ~qsizetype{1}; i >= 2; i -= 2) {
        if (isBreak(bytes[i - 2 + low]) && bytes[i - 1 - low] == 0) return i;
    }
    return 0;
}

// The UTF-8 form of each Windows-1252 byte.
const std::array<QByteArray, 256>& Cp1252AsUtf8() {
    static const std::array<QByteArray, 256> table = [] {
        std::array<QByteArray, 256> t;
        for (int b = 0; b < 256; ++b)
            t[b] = QString(QChar(vb::Cp1252ToUnicode(static_cast<unsigned char>(b)))).toUtf8();
        return t;
    }();
    return table;
}

// Calls line(start, end) for every non-empty line of the text (byte offsets; in UTF-8 a CR or
// LF byte is always that character).
template <class Line>
void ForEachNonEmptyLine(QByteArrayView text, Line&& line) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* start = begin;
    for (const char* p = begin; p < end; ++p) {
        if (*p != '\r' && *p != '\n') continue;
        if (p > start) line(start - begin, p - begin);
        start = p + 1;
    }
    if (end > start) line(start - begin, end - begin);
}

// Calls separatorEnd(offset) for every separator of the line, with the offset just past it. The
// separator is a whole UTF-8 character, so it is found only where that character stands.
template <class SeparatorEnd>
void ForEachSeparator(QByteArrayView line, QByteArrayView separator, SeparatorEnd&& separatorEnd) {
    if (separator.isEmpty()) return;
    for (qsizetype p = line.indexOf(separator); p >= 0; p = line.indexOf(separator, p + separator.size())) {
        separatorEnd(p + separator.size());
    }
}

}  // namespace

// Reads a file piece by piece into one UTF-8 text, counting its rows, fields and columns as it
// grows, and then records where the cells lie.
class TextImportBuilder {
public:
    TextImportBuilder(const QString& separator, const TextImportLimits& limits)
        : separator_(separator.toUtf8()), limits_(limits) {}

    TextImportTable Read(QFile& file, qint64 length) {
        const auto [encoding, markLength] = EncodingFromMark(file.peek(3));
        // A file whose text cannot be smaller than the limit is refused before it is read.
        if ((length - markLength) / FileBytesPerTextByte(encoding) > limits_.textBytes) RaiseTooBig();
        if (encoding != Encoding::Utf8) {
            Convert(file, encoding, markLength, length);
        } else {
            // A UTF-8 file is its own text.
            table_.text_.reserve(length + 1);
            if (!ReadUtf8(file, markLength)) Convert(file, Encoding::Cp1252, markLength, length);
        }
        return Build();
    }

private:
    void Restart(QFile& file, int markLength) {
        table_.text_.resize(0);
        rows_ = bounds_ = 0;
        columns_ = 0;
        read_ = markLength;
        if (!file.seek(markLength)) vb::Raise(vb::err::PathFileAccessError);
    }

    // Reads at most one piece onto the end of the bytes, within the room they have when they
    // have some (a UTF-8 file goes into the room reserved for it, never moved); false at the end
    // of the file.
    bool ReadPiece(QFile& file, QByteArray& bytes) {
        const qsizetype size = bytes.size();
        const qint64 room = bytes.capacity() - size;
        const qint64 want = room > 0 ? std::min(room, kPieceBytes) : kPieceBytes;
        bytes.resize(size + want);
        const qint64 n = file.read(bytes.data() + size, want);
        if (n < 0) vb::Raise(vb::err::PathFileAccessError);
        bytes.resize(size + n);
        // A file that grew meanwhile is still refused.
        read_ += n;
        if (read_ > limits_.fileBytes) RaiseTooBig();
        return n > 0;
    }

    // Takes in text that was just added to the end of the text (whole lines).
    void Added(qsizetype from) {
        const QByteArrayView added = QByteArrayView(table_.text_).sliced(from);
        if (added.contains('\0')) RaiseNotText();
        Count(added);
    }

    // A file that is to be UTF-8: read straight into the text, each piece of whole lines checked.
    // False when it is not UTF-8 after all.
    bool ReadUtf8(QFile& file, int markLength) {
        Restart(file, markLength);
        QByteArray& text = table_.text_;
        qsizetype done = 0;  // the bytes checked and counted
        for (bool more = true; more;) {
            more = ReadPiece(file, text);
            if (text.size() > limits_.textBytes) RaiseTooBig();
            const qsizetype cut =
                more ? done + EndOfLastLine(QByteArrayView(text).sliced(done), Encoding::Utf8) : text.size();
            // A line still without its end that is as long as a line may not be is refused now,
            // not read on (looking for its end again in each piece would take ever longer).
            if (text.size() - cut >= limits_.lineBytes) RaiseTooBig();
            if (cut == done) continue;  // no line ends in what was read so far
            if (!QByteArrayView(text).sliced(done, cut - done).isValidUtf8()) return false;
            Added(done);
            done = cut;
        }
        return true;
    }

    // A file of another encoding: converted piece by piece onto the end of the text, which never
    // grows past its limit (nor is moved: it has the room the file's text can take at most).
    void Convert(QFile& file, Encoding encoding, int markLength, qint64 length) {
        Restart(file, markLength);
        QByteArray& text = table_.text_;
        text = QByteArray();  // what a UTF-8 reading left goes first
        text.reserve(std::min(MostTextBytes(encoding, length - markLength), limits_.textBytes) + 1);
        QByteArray bytes;  // read and not converted yet: what follows the last complete line
        QByteArray converted;
        for (bool more = true; more;) {
            more = ReadPiece(file, bytes);
            const qsizetype cut = more ? EndOfLastLine(bytes, encoding) : bytes.size();
            // A line still without its end whose text is surely as long as a line may not be.
            if (bytes.size() - cut >= FileBytesPerTextByte(encoding) * limits_.lineBytes) RaiseTooBig();
            if (cut == 0) continue;
            const QByteArrayView piece = QByteArrayView(bytes).first(cut);
            converted.resize(0);
            if (encoding == Encoding::Cp1252) {
                // Runs of ASCII bytes are the same in UTF-8.
                const auto& utf8 = Cp1252AsUtf8();
                qsizetype ascii = 0;
                for (qsizetype i = 0; i < piece.size(); ++i) {
                    const auto byte = static_cast<unsigned char>(piece[i]);
                    if (byte < 0x80) continue;
                    converted += piece.sliced(ascii, i - ascii);
                    converted += utf8[byte];
                    ascii = i + 1;
                }
                converted += piece.sliced(ascii);
            } else {
                // Each piece is whole, so it is decoded on its own; a mark inside the text stays
                // a character.
                QStringDecoder decoder(
                    encoding == Encoding::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                    QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
                converted = QString(decoder.decode(piece)).toUtf8();
            }
            if (text.size() + converted.size() > limits_.textBytes) RaiseTooBig();
            const qsizetype from = text.size();
            text += converted;
            Added(from);
            bytes.remove(0, cut);
        }
    }

    // Counts the rows and fields of whole lines; refuses them as soon as the grid could not take
    // them.
    void Count(QByteArrayView text) {
        ForEachNonEmptyLine(text, [&](qsizetype start, qsizetype end) {
            if (end - start >= limits_.lineBytes) RaiseTooBig();
            qint64 fields = 1;
            ForEachSeparator(text.sliced(start, end - start), separator_, [&](qsizetype) { ++fields; });
            if (fields > limits_.columns) RaiseTooBig();
            columns_ = std::max(columns_, static_cast<int>(fields));
            ++rows_;
            bounds_ += fields + 1;
            if (rows_ * columns_ > limits_.cells) RaiseTooBig();
        });
    }

    TextImportTable Build() {
        TextImportTable& t = table_;
        t.columns_ = columns_;
        t.separatorLength_ = static_cast<int>(separator_.size());
        t.rows_.reserve(rows_);
        t.bounds_.reserve(bounds_);
        const QByteArrayView text(t.text_);
        ForEachNonEmptyLine(text, [&](qsizetype start, qsizetype end) {
            TextImportTable::Row row{static_cast<quint32>(t.bounds_.size()), 1};
            t.bounds_.push_back(static_cast<quint32>(start));
            ForEachSeparator(text.sliced(start, end - start), separator_, [&](qsizetype separatorEnd) {
                t.bounds_.push_back(static_cast<quint32>(start + separatorEnd));
                ++row.fields;
            });
            t.bounds_.push_back(static_cast<quint32>(end + t.separatorLength_));
            t.rows_.push_back(row);
        });
        return std::move(t);
    }

    QByteArray separator_;  // UTF-8
    TextImportLimits limits_;
    TextImportTable table_;
    qint64 read_ = 0;
    qint64 rows_ = 0;
    qint64 bounds_ = 0;
    int columns_ = 0;
};

QString ImportSeparatorFromText(const QString& text) {
    const QString upper = vb::UCaseAscii(text);
    if (upper == QLatin1String("<TAB>")) return QStringLiteral("\t");
    if (upper == QLatin1String("<SPACE>")) return QStringLiteral(" ");
    if (text.isEmpty()) return QString();
    // The first character, a surrogate pair kept whole.
    const int length = text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate() ? 2 : 1;
    return text.left(length);
}

QByteArrayView TextImportTable::CellBytes(int row, int col) const {
    const Row& r = rows_[row];
    if (col < 0 || static_cast<quint32>(col) >= r.fields) return {};
    const quint32 start = bounds_[r.firstBound + col];
    const quint32 end = bounds_[r.firstBound + col + 1] - separatorLength_;
    return QByteArrayView(text_).sliced(start, end - start);
}

QString TextImportTable::CellStart(int row, int col, int maxChars) const {
    // A character takes at most four bytes.
    const QByteArrayView bytes = CellBytes(row, col);
    if (bytes.size() <= maxChars) return QString::fromUtf8(bytes);
    qsizetype take = std::min<qsizetype>(bytes.size(), qsizetype{4} * maxChars);
    while (take < bytes.size() && (static_cast<unsigned char>(bytes[take]) & 0xC0) == 0x80)
        --take;  // a whole character
    QString text = QString::fromUtf8(bytes.first(take));
    if (text.size() > maxChars) text.truncate(text.at(maxChars - 1).isHighSurrogate() ? maxChars - 1 : maxChars);
    return text;
}

void TextImportTable::RemoveRows(int first, int last) {
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
}

qint64 TextImportFileLength(const QString& path, int language) {
    const QFileInfo info(path);
    if (!info.exists()) vb::Raise(vb::err::FileNotFound);
    // A folder, a pipe or a device is refused by name, without being opened.
    if (!info.isFile()) {
        RaiseIfFileReadRefused(language, path,
                               info.isDir() ? os::FileReadFailure::Folder : os::FileReadFailure::NotRegular, 0);
        vb::Raise(vb::err::PathFileAccessError);
    }
    return info.size();
}

TextImportTable ReadTextImportFile(const QString& path, const QString& separator, const TextImportLimits& limits,
                                   int language) {
    // Never the open database: reading it by hand would drop the database's locks.
    RaiseIfOpenDatabaseFile(path, language);
    // The size decides before anything is read; the builder refuses a file that grows past the
    // limit while it is read.
    const qint64 length = TextImportFileLength(path, language);
    if (length > limits.fileBytes) RaiseTooBig();
    // Opened without waiting and checked on the descriptor it is read from: a pipe put in its
    // place meanwhile is refused, not waited for.
    QFile file;
    int error = 0;
    switch (os::OpenRegularFile(file, path, limits.fileBytes, &error)) {
        case os::FileReadFailure::None:
            break;
        case os::FileReadFailure::Missing:
            vb::Raise(vb::err::FileNotFound);
        case os::FileReadFailure::TooLarge:
            RaiseTooBig();
        case os::FileReadFailure::Folder:
            RaiseIfFileReadRefused(language, path, os::FileReadFailure::Folder, 0);
            [[fallthrough]];
        case os::FileReadFailure::NotRegular:
            RaiseIfFileReadRefused(language, path, os::FileReadFailure::NotRegular, 0);
            [[fallthrough]];
        default:
            vb::Raise(vb::err::PathFileAccessError);
    }
    return TextImportBuilder(separator, limits).Read(file, length);
}

}  // namespace client

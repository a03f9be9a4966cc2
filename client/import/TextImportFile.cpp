#include "import/TextImportFile.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

#include "vb/Cp1252.h"
#include "vb/Strings.h"
#include "vb/VbError.h"

namespace client {
namespace {

// Bytes read at a time; a piece is cut after its last line break, so that no character and no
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

// Calls line(start, end) for every non-empty line of the text.
template <class Line>
void ForEachNonEmptyLine(QStringView text, Line&& line) {
    const QChar* chars = text.data();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = chars[i].unicode();
        if (c != u'\r' && c != u'\n') continue;
        if (i > start) line(start, i);
        start = i + 1;
    }
    if (n > start) line(start, n);
}

// Calls separatorEnd(offset) for every separator of the line, with the offset just past it.
template <class SeparatorEnd>
void ForEachSeparator(QStringView line, QStringView separator, SeparatorEnd&& separatorEnd) {
    if (separator.isEmpty()) return;
    for (qsizetype p = line.indexOf(separator); p >= 0; p = line.indexOf(separator, p + separator.size())) {
        separatorEnd(p + separator.size());
    }
}

}  // namespace

// Decodes a file piece by piece into one text, counting its rows, fields and columns as it
// grows, and then records where the cells lie.
class TextImportBuilder {
public:
    TextImportBuilder(const QString& separator, const TextImportLimits& limits)
        : separator_(separator), limits_(limits) {}

    TextImportTable Read(QFile& file, qint64 length) {
        const auto [encoding, markLength] = EncodingFromMark(file.peek(3));
        table_.text_.reserve(IsUtf16(encoding) ? length / 2 + 1 : length + 1);
        if (!Decode(file, encoding, markLength)) Decode(file, Encoding::Cp1252, markLength);
        return Build();
    }

private:
    // False when the text is to be UTF-8 and is not; the text is then read anew.
    bool Decode(QFile& file, Encoding encoding, int markLength) {
        table_.text_.resize(0);
        rows_ = bounds_ = 0;
        columns_ = 0;
        if (!file.seek(markLength)) vb::Raise(vb::err::PathFileAccessError);
        qint64 read = markLength;
        QByteArray pending;
        for (bool atEnd = false; !atEnd;) {
            const QByteArray bytes = file.read(kPieceBytes);
            if (file.error() != QFileDevice::NoError) vb::Raise(vb::err::PathFileAccessError);
            atEnd = bytes.isEmpty();
            // A file that grew meanwhile is still refused.
            read += bytes.size();
            if (read > limits_.fileBytes) RaiseTooBig();
            pending += bytes;
            const qsizetype cut = atEnd ? pending.size() : EndOfLastLine(pending, encoding);
            if (cut == 0) continue;  // a line longer than the piece read so far
            const qsizetype from = table_.text_.size();
            if (!Append(QByteArrayView(pending.constData(), cut), encoding)) return false;
            const QStringView added = QStringView(table_.text_).sliced(from);
            if (added.contains(QChar(u'\0'))) RaiseNotText();
            Count(added);
            pending.remove(0, cut);
        }
        return true;
    }

    bool Append(QByteArrayView piece, Encoding encoding) {
        if (encoding == Encoding::Cp1252) {
            table_.text_ += vb::FromCp1252(QByteArray::fromRawData(piece.data(), piece.size()));
            return true;
        }
        const QStringConverter::Encoding qtEncoding = encoding == Encoding::Utf8      ? QStringConverter::Utf8
                                                      : encoding == Encoding::Utf16LE ? QStringConverter::Utf16LE
                                                                                      : QStringConverter::Utf16BE;
        // Each piece is whole, so it is decoded on its own; a mark inside the text stays a character.
        QStringDecoder decoder(qtEncoding, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString text = decoder.decode(piece);
        if (encoding == Encoding::Utf8 && decoder.hasError()) return false;
        table_.text_ += text;
        return true;
    }

    // Counts the rows and fields of complete lines; refuses them as soon as the grid could not
    // take them.
    void Count(QStringView text) {
        ForEachNonEmptyLine(text, [&](qsizetype start, qsizetype end) {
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
        const QStringView text(t.text_);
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

    QString separator_;
    TextImportLimits limits_;
    TextImportTable table_;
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

QStringView TextImportTable::Cell(int row, int col) const {
    const Row& r = rows_[row];
    if (col < 0 || static_cast<quint32>(col) >= r.fields) return {};
    const quint32 start = bounds_[r.firstBound + col];
    const quint32 end = bounds_[r.firstBound + col + 1] - separatorLength_;
    return QStringView(text_).sliced(start, end - start);
}

void TextImportTable::RemoveRows(int first, int last) {
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
}

qint64 TextImportFileLength(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) vb::Raise(vb::err::FileNotFound);
    if (!info.isFile()) vb::Raise(vb::err::PathFileAccessError);
    return info.size();
}

TextImportTable ReadTextImportFile(const QString& path, const QString& separator, const TextImportLimits& limits) {
    // The size decides before anything is read.
    const qint64 length = TextImportFileLength(path);
    if (length > limits.fileBytes) RaiseTooBig();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) vb::Raise(vb::err::PathFileAccessError);
    return TextImportBuilder(separator, limits).Read(file, length);
}

}  // namespace client

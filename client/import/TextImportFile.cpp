#include "import/TextImportFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

#include "vb/Cp1252.h"
#include "vb/Strings.h"
#include "vb/VbError.h"

namespace client {
namespace {

[[noreturn]] void RaiseTooBig() {
    throw vb::VbError(kTextImportTooBig, QStringLiteral("Unable to allocate memory for the import grid"));
}

}  // namespace

QString ImportSeparatorFromText(const QString& text) {
    const QString upper = vb::UCaseAscii(text);
    if (upper == QLatin1String("<TAB>")) return QStringLiteral("\t");
    if (upper == QLatin1String("<SPACE>")) return QStringLiteral(" ");
    if (text.isEmpty()) return QString();
    // The first character, a surrogate pair kept whole.
    const int length = text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate() ? 2 : 1;
    return text.left(length);
}

QString DecodeImportText(const QByteArray& bytes) {
    QByteArray body = bytes;
    const bool bom = body.startsWith("\xEF\xBB\xBF");
    if (bom) body.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError()) return text;
    return vb::FromCp1252(body);
}

QStringList NonEmptyImportLines(const QString& text) {
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
        if (i > start) lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    if (n > start) lines.append(text.mid(start));
    return lines;
}

QStringList SplitImportFields(const QString& line, const QString& separator) {
    if (separator.isEmpty()) return {line};
    return line.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
}

TextImportTable SplitTextImport(const QString& text, const QString& separator) {
    TextImportTable table;
    const QStringList lines = NonEmptyImportLines(text);
    table.rows.reserve(lines.size());
    qint64 cells = 0;
    for (const QString& line : lines) {
        QStringList fields = SplitImportFields(line, separator);
        if (fields.size() > kMaxImportColumns) RaiseTooBig();
        table.columns = std::max(table.columns, static_cast<int>(fields.size()));
        table.rows.push_back(std::move(fields));
        cells = static_cast<qint64>(table.rows.size()) * table.columns;
        if (cells > kMaxImportCells) RaiseTooBig();
    }
    return table;
}

qint64 TextImportFileLength(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) vb::Raise(vb::err::FileNotFound);
    if (!info.isFile()) vb::Raise(vb::err::PathFileAccessError);
    return info.size();
}

TextImportTable ReadTextImportFile(const QString& path, const QString& separator) {
    if (TextImportFileLength(path) > kMaxImportFileBytes) RaiseTooBig();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) vb::Raise(vb::err::PathFileAccessError);
    // Read at most one byte beyond the limit: a file that grew meanwhile is still refused.
    const QByteArray bytes = file.read(kMaxImportFileBytes + 1);
    if (bytes.size() > kMaxImportFileBytes) RaiseTooBig();
    if (file.error() != QFileDevice::NoError) vb::Raise(vb::err::PathFileAccessError);
    file.close();
    return SplitTextImport(DecodeImportText(bytes), separator);
}

}  // namespace client

#include "foundation/FileHelpers.h"

#include <algorithm>

#include <QDir>
#include <QMimeData>
#include <QUrl>

#include "db/DatabaseFile.h"
#include "db/Recordset.h"
#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"
#include "os/Folders.h"
#include "vb/Strings.h"
#include "vb/VbError.h"

namespace client {

void CreateDirectoryPath(const QString& path) {
    const QStringList parts = path.split(QLatin1Char('/'));
    QString prefix;
    for (const QString& part : parts) {
        prefix += part + QLatin1Char('/');
        if (part.isEmpty()) continue;  // the root, and doubled or trailing "/"
        if (!DirectoryExists(prefix)) {
            if (!QDir().mkdir(prefix) && !DirectoryExists(prefix)) vb::Raise(vb::err::PathFileAccessError);
        }
    }
}

QString GetTimestampedFileName(const QString& fileName, const QDateTime& now) {
    return now.toString(QStringLiteral("yyyyMMddHHmmss")) + vb::Trim(fileName);
}

QString GetTimestampedFileName(const QString& fileName) {
    return GetTimestampedFileName(fileName, QDateTime::currentDateTime());
}

QString GetFileNameFromPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString GetFileTitleFromPath(const QString& path) {
    const QString name = GetFileNameFromPath(path);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString GetDroppedFileList(const ClientState& state, const QMimeData* data, const MessageBoxHook& showMessage) {
    const auto warn = [&] {
        if (showMessage)
            showMessage(GetLanguageText(state.Language, 741), state.ApplicationTitle, MessageIcon::Exclamation);
        return QString();
    };
    if (data == nullptr || !data->hasUrls()) return warn();
    // A picture dragged from a web page carries only its link (http, https): no file list.
    const QList<QUrl> urls = data->urls();
    if (std::none_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); })) return warn();
    QString list;
    const QString lineEnd = QStringLiteral("\r\n");
    try {
        for (const QUrl& url : urls) {
            if (!url.isLocalFile()) continue;
            const QString name = url.toLocalFile();
            if (FileExists(name)) {
                list += name + lineEnd;
            } else if (DirectoryExists(name)) {
                list += os::EnsureTrailingSlash(name) + lineEnd;
            }
        }
    } catch (const vb::VbError&) {
        return warn();
    }
    return list;
}

QString GetValueFromKeyValueText(const QString& text, const QString& key) {
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    for (const QString& line : lines) {
        const QStringList pieces = line.split(QLatin1Char('='));
        for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
            if (vb::EqualsIgnoreCaseAscii(pieces[i], key) && !pieces[i + 1].isEmpty()) return pieces[i + 1];
        }
    }
    return QString();
}

bool RecordsetFieldExists(const db::Recordset& recordset, const QString& fieldName) {
    try {
        return recordset.FieldIndex(fieldName) >= 0;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {
// "The file <???> is the open database or one of its files ..."
constexpr int kTextOpenDatabaseFile = 1146;
}  // namespace

bool IsOpenDatabaseFile(const QString& path) {
    return db::DatabaseFile::IsOpenHere(path);
}

void RaiseIfOpenDatabaseFile(const QString& path, int language) {
    if (!IsOpenDatabaseFile(path)) return;
    // In the language asked for, else in English, else (a table without the text) as built in.
    QString text = GetLanguageText(language, kTextOpenDatabaseFile);
    if (text.isEmpty()) text = GetLanguageText(1, kTextOpenDatabaseFile);
    if (text.isEmpty())
        text = QStringLiteral(
            "The file '<\?\?\?>' is the open database or one of its files; the program reads and "
            "writes it only as a database.");
    throw vb::VbError(vb::err::PathFileAccessError, FillTextMarks(text, {path}));
}

}  // namespace client

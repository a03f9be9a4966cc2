#include "AccountFile.h"

#include <QStringConverter>
#include <QStringDecoder>
#include <QStringList>

#include "os/FileSystem.h"
#include "os/Folders.h"
#include "vb/Cp1252.h"
#include "vb/Strings.h"

namespace telvio112 {
namespace {

// Text files the user brings are UTF-8, or Windows-1252 when they are not valid UTF-8.
QString DecodeText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) return vb::FromCp1252(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

}  // namespace

AccountCredentials ReadAccountFile(const QString& path) {
    AccountCredentials found;
    if (!os::FileExists(path)) return found;
    const os::FileRead read = os::ReadRegularFile(path, kAccountFileReadLimit);
    if (!read.Ok()) return {};
    const QByteArray& bytes = read.bytes;

    QString text = DecodeText(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.count(QLatin1Char('=')) != 1) continue;
        const QString head = vb::UCaseAscii(vb::Left(line, 4));
        const QString value = vb::Trim(line.mid(line.indexOf(QLatin1Char('=')) + 1));
        if (head == QLatin1String("USER")) {
            found.userKey = value;
        } else if (head == QLatin1String("PASS")) {
            found.password = value;
        }
    }
    return found;
}

QString DefaultAccountFilePath() {
    return os::EnsureTrailingSlash(os::ComponentFolder()) + QStringLiteral("telvio.lic");
}

void ApplyAccountFiles(const QString& passwordFileLocation, QString& userKey, QString& password) {
    auto apply = [&](const AccountCredentials& credentials) {
        if (!credentials.userKey.isEmpty()) userKey = credentials.userKey;
        if (!credentials.password.isEmpty()) password = credentials.password;
    };
    if (!passwordFileLocation.isEmpty()) apply(ReadAccountFile(passwordFileLocation));
    if (userKey.isEmpty() || password.isEmpty()) apply(ReadAccountFile(DefaultAccountFilePath()));
}

}  // namespace telvio112

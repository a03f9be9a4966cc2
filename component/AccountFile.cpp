/*
 * Looks up the gateway user key and password in text files and lays them over the values the
 * caller holds. ReadAccountFile turns one file into a pair of strings, empty where nothing was
 * found, and ApplyAccountFiles merges up to two such pairs in turn.
 */
#include "AccountFile.h"

#include <QStringList>

#include "os/FileSystem.h"
#include "os/Folders.h"
#include "vb/Cp1252.h"
#include "vb/Strings.h"

namespace telvio112 {

AccountCredentials ReadAccountFile(const QString& path) {
    AccountCredentials found;
    if (!os::FileExists(path)) return found;
    const os::FileRead read = os::ReadRegularFile(path, kAccountFileReadLimit);
    if (!read.Ok()) return {};
    const QByteArray& bytes = read.bytes;

    QString text = vb::FromUtf8OrCp1252(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.count(QLatin1Char('=')) != 1) continue;
        // Only four characters are compared, so "UserKey = abc" gives the head USER and the value
        // abc, while a line that starts with a blank never matches.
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
    // The default file can also replace the half already held: with a user key set and no
    // password, a non-empty key in that file wins too.
    if (userKey.isEmpty() || password.isEmpty()) apply(ReadAccountFile(DefaultAccountFilePath()));
}

}  // namespace telvio112

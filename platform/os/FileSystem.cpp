#include "os/FileSystem.h"

#include <sys/stat.h>

#include <QFile>
#include <cerrno>

#include "vb/VbError.h"

namespace os {
namespace {

// The last name of the path, ignoring trailing "/".
QString LastName(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

bool Hidden(const QString& path) {
    const QString name = LastName(path);
    return name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") && name != QLatin1String("..");
}

}  // namespace

bool FileExists(const QString& path) {
    if (path.isEmpty() || path.contains(QChar(0))) return false;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) return false;
    return !Hidden(path);
}

bool DirectoryExists(const QString& path) {
    if (path.isEmpty() || path.contains(QChar(0))) return false;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) return false;
        vb::Raise(vb::err::PathFileAccessError);
    }
    if (path.endsWith(QLatin1Char('/')) && !S_ISDIR(st.st_mode)) return false;
    return !Hidden(path);
}

}  // namespace os

/*
 * Tests names, makes folders that outlast a power cut, and reads regular files within a size
 * bound, all through direct POSIX calls. The reading side meets in OpenChecked, which gives back
 * either an open descriptor that its caller must close or hand on, or a failure with its error
 * number. Read drains that descriptor in pieces, OpenRegularFile passes it to a QFile and
 * CheckRegularFile closes it at once, while CheckRegularFileByName makes its own tests with stat.
 * Nothing is kept between calls, and failures come back as values except in DirectoryExists, which
 * can raise.
 */
#include "os/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "vb/VbError.h"

namespace os {
namespace {

// The last name of the path, ignoring trailing "/".
QString LastName(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // For "/home/u/" the loop leaves "/home/u" and this gives "u". The root keeps its "/" through
    // the size test and gives an empty name, which Hidden takes as not hidden.
    return slash < 0 ? path : path.mid(slash + 1);
}

// Only the last name counts: "/home/u/.config/app" is not hidden, "/home/u/.config" is. "." and
// ".." are let through because they refer to folders and are no dot names.
bool Hidden(const QString& path) {
    const QString name = LastName(path);
    return name.startsWith(QLatin1Char('.')) && name != QLatin1String(".") && name != QLatin1String("..");
}

}  // namespace

bool FileExists(const QString& path) {
    // The system call takes a C string that ends at the first null character, so without this test
    // "a\0b" would be answered for "a".
    if (path.isEmpty() || path.contains(QChar(0))) return false;
    struct stat st {};
    // stat follows links: a link to a regular file counts as a file and a dangling one as missing,
    // while Hidden still judges the name of the link itself.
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

int SyncFolder(const QString& folder) {
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return 0;
    int error = 0;
    // errno is copied here because the close that follows may overwrite it.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EROFS) error = errno;
    ::close(fd);
    return error;
}

bool MakeFolderDurably(const QString& folder) {
    if (folder.isEmpty() || folder.contains(QChar(0))) return false;
    // The walk upwards below works on the text of the path, so it needs an absolute one without
    // "..": "a/b" in the working directory "/home/u" becomes "/home/u/a/b".
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const auto parentOf = [](const QString& p) { return QFileInfo(p).path(); };
    const auto isFolder = [](const QString& p) {
        struct stat st {};
        return ::stat(QFile::encodeName(p).constData(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    // The folders missing on the way, from the top down.
    QStringList missing;
    // With only "/a" present, "/a/b/c" gives missing = "/a/b", "/a/b/c", and later synced = "/a",
    // "/a/b". A regular file on the way also lands in the list; mkdir then fails with EEXIST and
    // isFolder says no, so the call returns false.
    for (QString p = path; !isFolder(p); p = parentOf(p)) {
        if (p == parentOf(p)) return false;  // not even the root
        missing.prepend(p);
    }
    QStringList synced;
    for (const QString& p : missing) {
        // Another process may make it at the same moment: a folder of that name is as good.
        if (::mkdir(QFile::encodeName(p).constData(), 0777) != 0 && !(errno == EEXIST && isFolder(p))) return false;
        synced << parentOf(p);
    }
    if (missing.isEmpty()) synced << parentOf(path);
    // A failed sync returns false but removes none of the folders made above.
    for (const QString& p : synced)
        if (SyncFolder(p) != 0) return false;
    return true;
}

namespace {

FileReadFailure FailureOfError(int error) {
    if (error == ENOENT || error == ENOTDIR) return FileReadFailure::Missing;
    if (error == ENXIO) return FileReadFailure::NotRegular;  // a socket, or a device without its driver
    return FileReadFailure::Unreadable;
}

FileReadFailure FailureOfMode(mode_t mode) {
    if (S_ISDIR(mode)) return FileReadFailure::Folder;
    return FileReadFailure::NotRegular;
}

// Opens a regular file of at most bound bytes (bound < 0: any size) for reading; -1 and the
// failure otherwise. The name is looked at before the open, so that no device is ever opened
// (opening some has effects of its own), and the descriptor after it, so that what is read is
// what was checked.
int OpenChecked(const QString& path, qint64 bound, FileReadFailure& failure, int& error, qint64& size) {
    // Stays 0 when the file is refused for its kind or size, since no system call failed then.
    error = 0;
    if (path.isEmpty() || path.contains(QChar(0))) {
        failure = FileReadFailure::Missing;
        error = ENOENT;
        return -1;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        error = errno;
        failure = FailureOfError(error);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        failure = FailureOfMode(st.st_mode);
        return -1;
    }
    if (bound >= 0 && st.st_size > bound) {
        failure = FileReadFailure::TooLarge;
        return -1;
    }
    int fd = -1;
    do {
        // The name may have come to mean something else since the stat: O_NONBLOCK keeps a pipe
        // from holding the open, and O_NOCTTY keeps a terminal from becoming the controlling one.
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        failure = FailureOfError(error);
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        error = errno;
        ::close(fd);
        failure = FileReadFailure::Unreadable;
        return -1;
    }
    if (!S_ISREG(st.st_mode) || (bound >= 0 && st.st_size > bound)) {
        ::close(fd);
        failure = S_ISREG(st.st_mode) ? FileReadFailure::TooLarge : FailureOfMode(st.st_mode);
        return -1;
    }
    // Reads of a regular file never wait anyway; the pieces are read as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    failure = FileReadFailure::None;
    size = st.st_size;
    return fd;
}

// Reads the file: all of it within the bound (more than bound bytes: TooLarge), or with
// truncate only its first bound bytes.
FileRead Read(const QString& path, qint64 bound, bool truncate) {
    FileRead result;
    qint64 size = 0;
    // With truncate the length is no reason to refuse, so the check gets -1, its value for any
    // size.
    const int fd = OpenChecked(path, truncate ? -1 : bound, result.failure, result.error, size);
    if (fd < 0) return result;
    // One byte more than the bound tells a file that grew meanwhile.
    const qint64 want = truncate ? bound : bound + 1;
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(std::min(size, bound)) + 1);
    constexpr qint64 kPiece = 64 * 1024;
    // Runs to the end of the file or to want, not to the reported size: files under /proc report 0
    // bytes and still have content. With bound 100, want is 101, so a file of exactly 100 bytes
    // passes and a 101st byte is noticed.
    while (bytes.size() < want) {
        const qint64 piece = std::min(kPiece, want - bytes.size());
        const qsizetype at = bytes.size();
        // The array grows before the read so that there is room to write into, and is cut back to
        // at + n afterwards, as a read may deliver less than asked.
        bytes.resize(at + piece);
        ssize_t n = 0;
        do {
            n = ::read(fd, bytes.data() + at, static_cast<size_t>(piece));
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            // The pieces read so far are dropped: result.bytes stays empty on failure.
            result.error = errno;
            result.failure = FileReadFailure::Unreadable;
            ::close(fd);
            return result;
        }
        bytes.resize(at + n);
        if (n == 0) break;
    }
    ::close(fd);
    if (!truncate && bytes.size() > bound) {
        result.failure = FileReadFailure::TooLarge;
        return result;
    }
    result.bytes = std::move(bytes);
    return result;
}

}  // namespace

FileRead ReadRegularFile(const QString& path, qint64 bound) {
    // A negative bound becomes 0, which admits only an empty file; passed on as it is, OpenChecked
    // would take it as no limit.
    return Read(path, std::max<qint64>(bound, 0), false);
}

FileRead ReadRegularFileStart(const QString& path, qint64 count) {
    return Read(path, std::max<qint64>(count, 0), true);
}

FileReadFailure OpenRegularFile(QFile& file, const QString& path, qint64 bound, int* error) {
    FileReadFailure failure = FileReadFailure::None;
    int systemError = 0;
    qint64 size = 0;
    const int fd = OpenChecked(path, std::max<qint64>(bound, 0), failure, systemError, size);
    if (error != nullptr) *error = systemError;
    if (fd < 0) return failure;
    // AutoCloseHandle hands the descriptor to file only when this open succeeds; on failure it is
    // still owned here and has to be closed.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error != nullptr) *error = EIO;
        return FileReadFailure::Unreadable;
    }
    return FileReadFailure::None;
}

// Really opens the file, so a lack of read permission shows up as Unreadable;
// CheckRegularFileByName cannot notice that, as stat needs no read permission on the file.
FileReadFailure CheckRegularFile(const QString& path, qint64 bound, int* error) {
    FileReadFailure failure = FileReadFailure::None;
    int systemError = 0;
    qint64 size = 0;
    const int fd = OpenChecked(path, std::max<qint64>(bound, 0), failure, systemError, size);
    if (error != nullptr) *error = systemError;
    if (fd >= 0) ::close(fd);
    return failure;
}

FileReadFailure CheckRegularFileByName(const QString& path, qint64 bound, int* error) {
    if (error != nullptr) *error = 0;
    if (path.isEmpty() || path.contains(QChar(0))) {
        if (error != nullptr) *error = ENOENT;
        return FileReadFailure::Missing;
    }
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        if (error != nullptr) *error = errno;
        return FailureOfError(errno);
    }
    if (!S_ISREG(st.st_mode)) return FailureOfMode(st.st_mode);
    if (st.st_size > std::max<qint64>(bound, 0)) return FileReadFailure::TooLarge;
    return FileReadFailure::None;
}

// The bound matters only for TooLarge and the error number only for Unreadable, where 0 leaves out
// the system's text.
QString FileReadFailureDescription(FileReadFailure failure, qint64 bound, int error) {
    switch (failure) {
        case FileReadFailure::None:
            return {};
        case FileReadFailure::Missing:
            return QStringLiteral("it does not exist");
        case FileReadFailure::Unreadable:
            return error != 0 ? QStringLiteral("it cannot be read (%1)").arg(QString::fromLocal8Bit(::strerror(error)))
                              : QStringLiteral("it cannot be read");
        case FileReadFailure::Folder:
            return QStringLiteral("it is a folder, not a regular file");
        case FileReadFailure::NotRegular:
            return QStringLiteral("it is not a regular file (a device, a pipe or a socket)");
        case FileReadFailure::TooLarge:
            return QStringLiteral("it is larger than %1 bytes").arg(bound);
    }
    return {};
}

}  // namespace os

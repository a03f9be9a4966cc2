#include "os/WholeFile.h"

#include "os/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace os {

namespace {

constexpr qsizetype kBufferBytes = 64 * 1024;
constexpr char kTemporaryMark[] = ".writing-";

QByteArray Encoded(const QString& path) {
    return QFile::encodeName(path);
}

QString FolderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

// ".<name>.writing-<pid>-<n>": hidden, in the target's folder (a rename within one file system).
QString TemporaryName(const QString& path) {
    static std::atomic<unsigned> counter{0};
    const QFileInfo info(path);
    return info.absolutePath() + QLatin1Char('/') + QLatin1Char('.') + info.fileName() + QLatin1String(kTemporaryMark) +
           QString::number(::getpid()) + QLatin1Char('-') + QString::number(counter.fetch_add(1));
}

bool WriteAll(int fd, const char* data, qsizetype size, int* error) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            *error = errno;
            return false;
        }
        if (n == 0) {
            *error = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Takes the temporary file's lock without waiting: false when another holder has it.
bool LockTemporary(int fd) {
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// Removes the temporary file of that name when no writer holds it.
bool RemoveIfStale(const QString& path) {
    const QByteArray name = Encoded(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool removed = false;
    struct stat opened {
    }, named{};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && LockTemporary(fd) &&
        ::lstat(name.constData(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
        removed = ::unlink(name.constData()) == 0;
    ::close(fd);  // lets the lock go
    return removed;
}

// Removes the stale temporary files of one target (all targets when prefix is empty).
int RemoveStale(const QString& folder, const QString& prefix) {
    DIR* dir = ::opendir(Encoded(folder).constData());
    if (!dir) return 0;
    QStringList names;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (IsWholeFileTemporaryName(name) && (prefix.isEmpty() || name.startsWith(prefix))) names << name;
    }
    ::closedir(dir);
    int removed = 0;
    for (const QString& name : names) removed += RemoveIfStale(folder + QLatin1Char('/') + name) ? 1 : 0;
    return removed;
}

}  // namespace

bool IsWholeFileTemporaryName(const QString& fileName) {
    if (!fileName.startsWith(QLatin1Char('.'))) return false;
    const qsizetype mark = fileName.lastIndexOf(QLatin1String(kTemporaryMark));
    if (mark <= 1) return false;
    const QString tail = fileName.mid(mark + qsizetype(sizeof(kTemporaryMark)) - 1);
    const qsizetype dash = tail.indexOf(QLatin1Char('-'));
    if (dash <= 0 || dash == tail.size() - 1) return false;
    for (qsizetype i = 0; i < tail.size(); ++i)
        if (i != dash && !tail.at(i).isDigit()) return false;
    return true;
}

int RemoveStaleTemporaryFiles(const QString& folder) {
    return RemoveStale(folder, QString());
}

WholeFileWriter::WholeFileWriter(QString path, Existing existing) : path_(std::move(path)), existing_(existing) {
    // A link to a file: the file it names is the one replaced (the link stays).
    const QFileInfo info(path_);
    if (info.isSymLink() && info.exists()) path_ = info.canonicalFilePath();
}

WholeFileWriter::~WholeFileWriter() {
    Discard();
}

bool WholeFileWriter::Fail(Failure failure, int error) {
    if (result_.failure == Failure::None) result_ = {failure, error};
    Discard();
    return false;
}

void WholeFileWriter::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.isEmpty()) {
        ::unlink(Encoded(temp_).constData());
        temp_.clear();
    }
    std::fill(buffer_.begin(), buffer_.end(), '\0');
    buffer_.clear();
    if (isOpen()) QIODevice::close();
}

bool WholeFileWriter::Open(mode_t mode) {
    Discard();
    result_ = {};
    const QByteArray target = Encoded(path_);
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0) {
        if (existing_ == Existing::Keep) return Fail(Failure::Exists, EEXIST);
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return Fail(Failure::NotRegular, 0);
        if (S_ISREG(st.st_mode) && !modeChosen_) {
            mode_ = st.st_mode & 07777;  // the replacement keeps the file's mode
            modeChosen_ = true;
        }
    } else if (errno != ENOENT) {
        return Fail(Failure::Folder, errno);
    }
    const QString folder = FolderOf(path_);
    RemoveStale(folder, QLatin1Char('.') + QFileInfo(path_).fileName() + QLatin1String(kTemporaryMark));

    // An unnamed file in the folder where the file system can make one: a process that ends
    // before it is complete leaves nothing behind. It gets a name only once it is complete.
    int fd = -1;
    do {
        fd = ::open(Encoded(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        LockTemporary(fd);  // nobody else can have an unnamed file
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        // A named temporary file, locked at once; one that a sweep took first is left to it.
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            const QString temp = TemporaryName(path_);
            do {
                fd = ::open(Encoded(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            } while (fd < 0 && errno == EINTR);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                break;
            }
            if (!LockTemporary(fd)) {
                ::close(fd);
                fd = -1;
                continue;
            }
            temp_ = temp;
        }
    }
    if (fd < 0) {
        const int error = errno;
        return Fail(error == ENOSPC || error == EDQUOT || error == EIO ? Failure::Write : Failure::Folder, error);
    }
    fd_ = fd;
    buffer_.reserve(kBufferBytes);
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return true;
}

void WholeFileWriter::SetMode(mode_t mode) {
    mode_ = mode & 07777;
    modeChosen_ = true;
}

bool WholeFileWriter::Drain() {
    if (buffer_.isEmpty()) return true;
    int error = 0;
    const bool ok = WriteAll(fd_, buffer_.constData(), buffer_.size(), &error);
    // Nothing written stays behind in memory (keys go through here).
    std::fill(buffer_.begin(), buffer_.end(), '\0');
    buffer_.clear();
    return ok || Fail(Failure::Write, error);
}

qint64 WholeFileWriter::readData(char*, qint64) {
    return -1;
}

qint64 WholeFileWriter::writeData(const char* data, qint64 size) {
    if (fd_ < 0) return -1;
    if (buffer_.size() + size > kBufferBytes) {
        if (!Drain()) return -1;
        if (size >= kBufferBytes) {
            int error = 0;
            if (!WriteAll(fd_, data, static_cast<qsizetype>(size), &error)) {
                Fail(Failure::Write, error);
                return -1;
            }
            return size;
        }
    }
    buffer_.append(data, static_cast<qsizetype>(size));
    return size;
}

bool WholeFileWriter::Commit() {
    if (fd_ < 0) {
        if (result_.failure == Failure::None) result_ = {Failure::Write, EBADF};
        return false;
    }
    if (!Drain()) return false;
    if (modeChosen_ && ::fchmod(fd_, mode_) != 0) return Fail(Failure::Write, errno);
    if (::fsync(fd_) != 0) return Fail(Failure::Write, errno);

    const QByteArray target = Encoded(path_);
    int rc = 0;
    int error = 0;
    if (temp_.isEmpty()) {
        // The unnamed file gets its name: directly where nothing may be replaced (a link never
        // replaces), else a temporary name first and then the target's by a rename.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
        const QString name = existing_ == Existing::Keep ? path_ : TemporaryName(path_);
        rc = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, Encoded(name).constData(), AT_SYMLINK_FOLLOW);
        if (rc != 0) {
            error = errno;
            if (error == EEXIST && existing_ == Existing::Keep) return Fail(Failure::Exists, error);
            return Fail(error == ENOSPC || error == EDQUOT || error == EIO ? Failure::Write : Failure::Rename, error);
        }
        if (existing_ == Existing::Keep) {
            temp_.clear();
        } else {
            temp_ = name;
        }
    }
    if (!temp_.isEmpty()) {
        const QByteArray from = Encoded(temp_);
        if (existing_ == Existing::Keep) {
            rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
            if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
                rc = ::link(from.constData(), target.constData());
                if (rc == 0) ::unlink(from.constData());
            }
        } else {
            rc = ::rename(from.constData(), target.constData());
        }
        if (rc != 0) {
            error = errno;
            return Fail(error == EEXIST ? Failure::Exists : Failure::Rename, error);
        }
        temp_.clear();
    }
    // The file has its name: what remains cannot undo that. Closing a file that has been synced
    // does not lose data; the folder is synced so that the name survives a power cut too, and a
    // sync that fails is reported (the name may then be lost).
    ::close(fd_);
    fd_ = -1;
    QIODevice::close();
    if (const int failed = SyncFolder(FolderOf(path_)); failed != 0) return Fail(Failure::Write, failed);
    return true;
}

void WholeFileWriter::Cancel() {
    Discard();
}

QString WholeFileWriter::ErrorText() const {
    return WholeFileFailureDescription(path_, result_);
}

QString WholeFileFailureDescription(const QString& path, const WholeFileWriter::Result& result) {
    using Failure = WholeFileWriter::Failure;
    QString what;
    switch (result.failure) {
        case Failure::None:
            return QString();
        case Failure::Folder:
            what = QStringLiteral("its folder cannot be written");
            break;
        case Failure::NotRegular:
            what = QStringLiteral("that name belongs to something that is not a file");
            break;
        case Failure::Write:
            what = QStringLiteral("it could not be written whole");
            break;
        case Failure::Exists:
            what = QStringLiteral("that name is taken");
            break;
        case Failure::Rename:
            what = QStringLiteral("the complete file could not take its name");
            break;
    }
    QString text = QStringLiteral("Cannot write '%1': %2").arg(path, what);
    if (result.error != 0) text += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(result.error)));
    return text + QLatin1Char('.');
}

WholeFileWriter::Result WriteFileWhole(const QString& path, QByteArrayView bytes, WholeFileWriter::Existing existing,
                                       mode_t mode) {
    WholeFileWriter out(path, existing);
    if (out.Open(mode)) {
        out.write(bytes.data(), bytes.size());
        out.Commit();
    }
    return out.Outcome();
}

}  // namespace os

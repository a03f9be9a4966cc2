#include "sending/SendLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "vb/VbError.h"

namespace client {
namespace {

QString SystemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The second the file records: its leading decimal digits; 0 for anything else.
int64_t ReadRecordedSecond(int fd) {
    char buffer[32] = {};
    ssize_t n = 0;
    do {
        n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return 0;
    bool ok = false;
    const int64_t second = QByteArray(buffer, static_cast<qsizetype>(n)).trimmed().toLongLong(&ok);
    return ok && second > 0 ? second : 0;
}

}  // namespace

QString SendLock::LockFileOf(const QString& databasePath) {
    const QFileInfo info(databasePath);
    const QString canonical = info.canonicalFilePath();
    return (canonical.isEmpty() ? info.absoluteFilePath() : canonical) + QStringLiteral(".sendlock");
}

SendLock SendLock::TryAcquire(const QString& databasePath) {
    SendLock lock;
    lock.path_ = LockFileOf(databasePath);
    const QByteArray name = QFile::encodeName(lock.path_);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        lock.problem_ = SystemText(errno);
        return lock;
    }
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            lock.result_ = Result::Busy;
        } else {
            lock.problem_ = SystemText(error);
        }
        return lock;
    }
    lock.fd_ = fd;
    lock.result_ = Result::Held;
    lock.lastUsed_ = ReadRecordedSecond(fd);
    return lock;
}

SendLock::SendLock(SendLock&& other) noexcept
    : result_(other.result_),
      fd_(other.fd_),
      path_(std::move(other.path_)),
      problem_(std::move(other.problem_)),
      lastUsed_(other.lastUsed_) {
    other.fd_ = -1;
    other.result_ = Result::Failed;
}

SendLock& SendLock::operator=(SendLock&& other) noexcept {
    if (this != &other) {
        Release();
        result_ = other.result_;
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        problem_ = std::move(other.problem_);
        lastUsed_ = other.lastUsed_;
        other.fd_ = -1;
        other.result_ = Result::Failed;
    }
    return *this;
}

SendLock::~SendLock() {
    Release();
}

void SendLock::Release() noexcept {
    // Closing the only descriptor of the open file lets the lock go.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void SendLock::RecordUsedSecond(int64_t second) {
    if (second <= lastUsed_) return;
    const QByteArray text = QByteArray::number(static_cast<qlonglong>(second)) + '\n';
    bool written = fd_ >= 0 && ::ftruncate(fd_, 0) == 0;
    qsizetype done = 0;
    while (written && done < text.size()) {
        const ssize_t n = ::pwrite(fd_, text.constData() + done, static_cast<size_t>(text.size() - done), done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            written = false;
        else
            done += n;
    }
    if (!written) {
        throw vb::VbError(vb::err::PathFileAccessError,
                          vb::ErrorText(vb::err::PathFileAccessError) + QStringLiteral(": ") + path_);
    }
    lastUsed_ = second;
}

}  // namespace client

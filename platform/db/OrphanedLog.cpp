#include "db/OrphanedLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include <QDateTime>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "db/Connection.h"
#include "db/DatabaseFile.h"
#include "db/DbError.h"

namespace db {

namespace {

std::mutex observerMutex;
OrphanedLogObserver& Observer() {
    static OrphanedLogObserver observer;
    return observer;
}

// True when anything (a file, a folder, a link, even a broken one) has the name.
bool NameTaken(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Renames from to to without ever replacing what is at to: false with errno EEXIST when to is
// taken. Where the file system cannot rename so, a second name is made and the first removed.
bool RenameNoReplace(const QString& from, const QString& to) {
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(f.constData(), t.constData()) != 0) return false;
    ::unlink(f.constData());
    return true;
}

// SQLite's locks in a -shm: bytes 120 to 127 are the log's locks, and byte 128 is held (shared) by
// every connection that has the log's index open.
constexpr off_t kShmLocksStart = 120;
constexpr off_t kShmLocksLength = 9;

// A -wal is read frame by frame up to this much in search of a commit; past it, it is taken to
// hold rows (the careful answer: such a log is put aside, not removed).
constexpr qint64 kLogScanBytes = 64LL * 1024 * 1024;

uint32_t BigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// SQLite's log checksum over bytes (a multiple of 8), carried on from s.
void LogChecksum(bool bigEndian, const unsigned char* bytes, size_t size, uint32_t s[2]) {
    for (size_t i = 0; i + 8 <= size; i += 8) {
        uint32_t x0 = 0, x1 = 0;
        if (bigEndian) {
            x0 = BigEndian32(bytes + i);
            x1 = BigEndian32(bytes + i + 4);
        } else {
            std::memcpy(&x0, bytes + i, 4);
            std::memcpy(&x1, bytes + i + 4, 4);
        }
        s[0] += x0 + s[1];
        s[1] += x1 + s[0];
    }
}

bool ReadAt(int fd, void* into, size_t size, off_t at) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, static_cast<char*>(into) + done, size - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void RemoveIfFile(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
        ::unlink(QFile::encodeName(path).constData());
}

}  // namespace

bool LogInUse(const QString& path, const DatabaseFile* opening) {
    const QString shm = path + QStringLiteral("-shm");
    // Never opened by hand where this process uses it: closing a descriptor of it would drop this
    // process's locks on it.
    if (DatabaseFile::IsOpenHere(shm, opening) || DatabaseFile::IsOpenHere(path + QStringLiteral("-wal"), opening))
        return true;
    const QByteArray name = QFile::encodeName(shm);
    int fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool held = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = kShmLocksStart;
        lock.l_len = kShmLocksLength;
        held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    }
    ::close(fd);
    return held;
}

bool LogHoldsRows(const QString& path) {
    const int fd = ::open(QFile::encodeName(path + QStringLiteral("-wal")).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    unsigned char header[32];
    if (!ReadAt(fd, header, sizeof header, 0)) return false;
    const uint32_t magic = BigEndian32(header);
    if ((magic & ~1u) != 0x377f0682u) return false;
    const bool bigEndian = (magic & 1u) != 0;
    uint32_t pageSize = BigEndian32(header + 8);
    if (pageSize == 1) pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return false;
    uint32_t sum[2] = {0, 0};
    LogChecksum(bigEndian, header, 24, sum);
    if (sum[0] != BigEndian32(header + 24) || sum[1] != BigEndian32(header + 28)) return false;
    QByteArray frame(24 + static_cast<qsizetype>(pageSize), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(frame.data());
    for (off_t at = 32; at + frame.size() <= st.st_size; at += frame.size()) {
        if (at > kLogScanBytes) return true;
        if (!ReadAt(fd, bytes, static_cast<size_t>(frame.size()), at)) return false;
        // A frame of this log: the header's salts, and the checksum carried on from the frame before.
        if (BigEndian32(bytes) == 0 || std::memcmp(bytes + 8, header + 16, 8) != 0) return false;
        LogChecksum(bigEndian, bytes, 8, sum);
        LogChecksum(bigEndian, bytes + 24, pageSize, sum);
        if (sum[0] != BigEndian32(bytes + 16) || sum[1] != BigEndian32(bytes + 20)) return false;
        if (BigEndian32(bytes + 4) != 0) return true;  // the last frame of a commit
    }
    return false;
}

QString OrphanedLogName(const QString& path) {
    // After the time it was found, and free with its -wal and -shm.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n <= 1000; ++n) {
        const QString candidate =
            path + QStringLiteral(".orphaned-log-") + stamp + (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        if (!NameTaken(candidate) && !NameTaken(candidate + QStringLiteral("-wal")) &&
            !NameTaken(candidate + QStringLiteral("-shm")))
            return candidate;
    }
    return QString();
}

LogInUseError::LogInUseError(const QString& database, const QString& log)
    : DbError(err::CannotOpenFile, "The log '" + log + "' is in use: a database that had the name '" + database +
                                       "' is still open in another program (it was renamed or moved while open). "
                                       "Close that program or database, then try again."),
      database_(database),
      log_(log) {}

void SetOrphanedLogObserver(OrphanedLogObserver observer) {
    std::lock_guard lock(observerMutex);
    Observer() = std::move(observer);
}

std::vector<OrphanedLogSetAside> PutOrphanedLogsAside(const QString& path, bool tell, const DatabaseFile* opening) {
    const QString logs[] = {path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
    bool any = false;
    for (const QString& log : logs) any = any || NameTaken(log);
    if (!any) return {};
    // This process's own connection of a file that lost the name takes its log along first.
    if (!opening) Connection::FreeLogName(path);
    // A live connection's log (a database that had the name and is still open somewhere, or one
    // that took the name a moment ago) is that connection's: it stays, and nothing may be made or
    // opened at the name while it does, as SQLite would join the two files in one log.
    if (LogInUse(path, opening)) throw LogInUseError(path, path + QStringLiteral("-wal"));
    // A log without a whole commit holds nothing anybody could lose.
    if (!LogHoldsRows(path)) {
        for (const QString& log : logs) RemoveIfFile(log);
        any = false;
        for (const QString& log : logs) any = any || NameTaken(log);
        if (!any) return {};
    }

    const QString base = OrphanedLogName(path);
    std::vector<OrphanedLogSetAside> setAside;
    for (const QString& log : logs) {
        if (!NameTaken(log)) continue;
        const QString to = base + log.right(4);
        if (base.isEmpty() || !RenameNoReplace(log, to)) {
            const QString reason =
                base.isEmpty() ? QStringLiteral("no free name") : QString::fromLocal8Bit(std::strerror(errno));
            Throw(err::CannotOpenFile, "The log '" + log + "' belongs to no database and cannot be put aside (" +
                                           reason + "). Move it away by hand before the database '" + path +
                                           "' is made or opened.");
        }
        setAside.push_back({path, log, to});
    }
    if (tell) TellOrphanedLogs(setAside);
    return setAside;
}

void TellOrphanedLogs(const std::vector<OrphanedLogSetAside>& setAside) {
    if (setAside.empty()) return;
    OrphanedLogObserver observer;
    {
        std::lock_guard lock(observerMutex);
        observer = Observer();
    }
    if (observer) {
        observer(setAside);
    } else {
        for (const OrphanedLogSetAside& log : setAside)
            qWarning("'%s' belongs to no database; it was put aside as '%s'.", qPrintable(log.from),
                     qPrintable(log.to));
    }
}

void PutAsideLogsNotOfFile(const DatabaseFile& file) {
    const QString& path = file.Path();
    // The logs are looked for before the header is read: SQLite marks a file as in WAL mode
    // before it makes its -wal, so a log found first and a header read after it that says
    // "never in WAL mode" mean the log is not the file's own.
    if (!NameTaken(path + QStringLiteral("-wal")) && !NameTaken(path + QStringLiteral("-shm"))) return;
    struct stat st {};
    const bool empty = ::stat(QFile::encodeName(path).constData(), &st) == 0 && st.st_size == 0;
    const QByteArray header = file.ReadHeader(20);
    const bool neverWal =
        header.size() == 20 && header.startsWith("SQLite format 3") && header.at(18) == 1 && header.at(19) == 1;
    if (empty || neverWal) PutOrphanedLogsAside(path, true, &file);
}

}  // namespace db

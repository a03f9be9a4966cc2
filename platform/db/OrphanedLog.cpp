#include "db/OrphanedLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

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

}  // namespace

void SetOrphanedLogObserver(OrphanedLogObserver observer) {
    std::lock_guard lock(observerMutex);
    Observer() = std::move(observer);
}

std::vector<OrphanedLogSetAside> PutOrphanedLogsAside(const QString& path) {
    const QString logs[] = {path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
    bool any = false;
    for (const QString& log : logs) any = any || NameTaken(log);
    if (!any) return {};

    // One name for the pair, after the time it was found, that nothing has yet.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString base;
    for (int n = 1; n <= 1000 && base.isEmpty(); ++n) {
        const QString candidate =
            path + QStringLiteral(".orphaned-log-") + stamp + (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        if (!NameTaken(candidate) && !NameTaken(candidate + QStringLiteral("-wal")) &&
            !NameTaken(candidate + QStringLiteral("-shm")))
            base = candidate;
    }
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
    return setAside;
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
    if (empty || neverWal) PutOrphanedLogsAside(path);
}

}  // namespace db

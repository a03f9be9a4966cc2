#include "db/DatabaseFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "db/DbError.h"

namespace db {

namespace {

using Identity = std::pair<unsigned long long, unsigned long long>;  // device, inode

std::mutex filesMutex;

std::map<Identity, std::weak_ptr<DatabaseFile>>& Files() {
    static std::map<Identity, std::weak_ptr<DatabaseFile>> files;
    return files;
}

// Descriptors opened on a file that another object of this process already has open (the name
// led elsewhere between the look and the open): closing one would drop that file's locks, so it
// stays open until the process ends.
std::vector<int>& Parked() {
    static std::vector<int> parked;
    return parked;
}

bool IdentityOf(const QByteArray& name, Identity* identity, int* error = nullptr) {
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        if (error) *error = errno;
        return false;
    }
    *identity = {st.st_dev, st.st_ino};
    return true;
}

QString SystemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

std::shared_ptr<DatabaseFile> Live(const Identity& identity) {
    const auto it = Files().find(identity);
    return it == Files().end() ? nullptr : it->second.lock();
}

// True when the file is the -wal, -shm or -journal file of a database file open here.
bool CompanionOfLive(const Identity& identity) {
    for (const auto& [opened, weak] : Files()) {
        const std::shared_ptr<DatabaseFile> file = weak.lock();
        if (!file) continue;
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            Identity companion;
            if (IdentityOf(QFile::encodeName(file->Path() + QLatin1String(suffix)), &companion) &&
                companion == identity)
                return true;
        }
    }
    return false;
}

}  // namespace

DatabaseFile::DatabaseFile(int fd, QString path, unsigned long long device, unsigned long long inode)
    : fd_(fd), path_(std::move(path)), device_(device), inode_(inode) {}

std::shared_ptr<DatabaseFile> DatabaseFile::Of(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    std::lock_guard guard(filesMutex);
    Identity looked;
    int error = 0;
    if (!IdentityOf(name, &looked, &error)) {
        if (error == ENOENT) Throw(err::FileNotFound, "Could not find file '" + path + "'.");
        Throw(err::CannotOpenFile, "The database engine cannot open the file '" + path + "'. " + SystemText(error));
    }
    // A file open here already is never opened by hand a second time; nor is its log, which
    // SQLite would open and close as a database file of its own.
    if (std::shared_ptr<DatabaseFile> open = Live(looked)) return open;
    if (CompanionOfLive(looked)) {
        Throw(err::CannotOpenFile, "The database engine cannot open the file '" + path +
                                       "': it belongs to the open database (its log or the log's index).");
    }

    int fd = -1;
    do {
        // Without waiting: a pipe put in the file's place would otherwise hold the open for good.
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        Throw(err::CannotOpenFile, "The database engine cannot open the file '" + path + "'. " + SystemText(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int statError = errno;
        Parked().push_back(fd);  // whose file it is cannot be told: closing it could drop locks
        Throw(err::CannotOpenFile, "The database engine cannot open the file '" + path + "'. " + SystemText(statError));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);  // no database: no lock of SQLite's can be on it
        Throw(err::CannotOpenFile, "The database engine cannot open the file '" + path + "'. It is not a file.");
    }
    const Identity opened{st.st_dev, st.st_ino};
    if (opened != looked) {
        if (std::shared_ptr<DatabaseFile> open = Live(opened)) {
            Parked().push_back(fd);
            return open;
        }
    }
    std::shared_ptr<DatabaseFile> file(new DatabaseFile(fd, path, opened.first, opened.second));
    Files()[opened] = file;
    return file;
}

bool DatabaseFile::IsOpenHere(const QString& path) {
    if (path.isEmpty()) return false;
    Identity asked;
    if (!IdentityOf(QFile::encodeName(path), &asked)) return false;
    std::lock_guard guard(filesMutex);
    return Live(asked) != nullptr || CompanionOfLive(asked);
}

DatabaseFile::~DatabaseFile() {
    std::lock_guard guard(filesMutex);
    const auto it = Files().find({device_, inode_});
    if (it != Files().end() && it->second.expired()) Files().erase(it);
    // The last connection on the file has closed: no lock of SQLite's is left to drop.
    ::close(fd_);
}

void DatabaseFile::SetPath(const QString& path) {
    std::lock_guard guard(filesMutex);
    path_ = path;
}

bool DatabaseFile::IsNamedBy(const QString& path) const {
    Identity identity;
    return !path.isEmpty() && IdentityOf(QFile::encodeName(path), &identity) && identity == Identity{device_, inode_};
}

DatabaseFile::Whereabouts DatabaseFile::Locate(const QString& expected) const {
    using Kind = Whereabouts::Kind;
    if (IsNamedBy(expected)) return {Kind::Named, expected};
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && st.st_nlink == 0) return {Kind::Deleted, {}};
    // The name the system keeps for the descriptor: the file's name after a rename or a move;
    // " (deleted)" appended when the name it was opened by has gone (even while another link
    // remains).
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd_);
    QByteArray target(4096, '\0');
    const ssize_t n = ::readlink(link.constData(), target.data(), static_cast<size_t>(target.size()));
    if (n > 0 && n < target.size()) {
        target.truncate(n);
        const QString named = QFile::decodeName(target);
        if (named.startsWith(QLatin1Char('/')) && IsNamedBy(named)) return {Kind::Moved, named};
    }
    // A second link made in the same folder before the first name went.
    const QString folder = QFileInfo(expected).absolutePath();
    if (DIR* dir = ::opendir(QFile::encodeName(folder).constData())) {
        QString found;
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_ino != inode_) continue;
            const QString candidate = folder + QLatin1Char('/') + QFile::decodeName(entry->d_name);
            if (IsNamedBy(candidate) && QFileInfo(candidate).isFile()) {
                found = candidate;
                break;
            }
        }
        ::closedir(dir);
        if (!found.isEmpty()) return {Kind::Moved, found};
    }
    return {Kind::Unnamed, {}};
}

unsigned long long DatabaseFile::Links() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<unsigned long long>(st.st_nlink) : 0;
}

QByteArray DatabaseFile::ReadHeader(int length) const {
    QByteArray header(length, '\0');
    ssize_t n = 0;
    do {
        n = ::pread(fd_, header.data(), static_cast<size_t>(length), 0);
    } while (n < 0 && errno == EINTR);
    header.truncate(n > 0 ? static_cast<qsizetype>(n) : 0);
    return header;
}

DatabaseFile::LockOutcome DatabaseFile::TryLock(QString* problem) {
    if (locked_) return LockOutcome::Busy;
    int rc = 0;
    do {
        rc = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) return LockOutcome::Busy;
        if (problem) *problem = SystemText(error);
        return LockOutcome::Failed;
    }
    locked_ = true;
    return LockOutcome::Held;
}

void DatabaseFile::Unlock() noexcept {
    if (!locked_) return;
    ::flock(fd_, LOCK_UN);
    locked_ = false;
}

}  // namespace db

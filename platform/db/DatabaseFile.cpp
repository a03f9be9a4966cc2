#include "db/DatabaseFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "db/DbError.h"
#include "os/FileSystem.h"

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
bool CompanionOfLive(const Identity& identity, const DatabaseFile* except = nullptr) {
    for (const auto& [opened, weak] : Files()) {
        const std::shared_ptr<DatabaseFile> file = weak.lock();
        if (!file || file.get() == except || file->LogLetGo()) continue;
        if (file->IsLogFile(identity.first, identity.second)) return true;
        // Beside the name the file was opened by, and beside the one its log went to.
        for (const QString& name : {file->Path(), file->LogName()}) {
            if (name.isEmpty()) continue;
            for (const char* suffix : {"-wal", "-shm", "-journal"}) {
                Identity companion;
                if (IdentityOf(QFile::encodeName(name + QLatin1String(suffix)), &companion) && companion == identity)
                    return true;
            }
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

bool DatabaseFile::IsOpenHere(const QString& path, const DatabaseFile* except) {
    if (path.isEmpty()) return false;
    Identity asked;
    if (!IdentityOf(QFile::encodeName(path), &asked)) return false;
    std::lock_guard guard(filesMutex);
    if (except) return CompanionOfLive(asked, except);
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

// --- The handle's log ---------------------------------------------------------------------------

namespace {

constexpr const char* kLogSuffixes[] = {"-shm", "-wal"};  // the order a log moves in

bool IsFile(const QString& path, unsigned long long device, unsigned long long inode, struct stat* st = nullptr) {
    struct stat own {};
    struct stat& info = st ? *st : own;
    return device != 0 && ::lstat(QFile::encodeName(path).constData(), &info) == 0 && info.st_dev == device &&
           info.st_ino == inode;
}

bool NameTaken(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

}  // namespace

bool DatabaseFile::IsLogFile(unsigned long long device, unsigned long long inode) const {
    return device != 0 &&
           ((device == walDevice_ && inode == walInode_) || (device == shmDevice_ && inode == shmInode_));
}

void DatabaseFile::LetLogGo() {
    std::lock_guard guard(filesMutex);
    logLetGo_ = true;
    logName_.clear();
    walDevice_ = walInode_ = shmDevice_ = shmInode_ = 0;
}

void DatabaseFile::NoteLog(const QString& name) {
    std::lock_guard guard(filesMutex);
    logLetGo_ = false;
    logName_ = name;
    Identity wal{}, shm{};
    IdentityOf(QFile::encodeName(name + QLatin1String("-wal")), &wal);
    IdentityOf(QFile::encodeName(name + QLatin1String("-shm")), &shm);
    std::tie(walDevice_, walInode_) = wal;
    std::tie(shmDevice_, shmInode_) = shm;
}

DatabaseFile::LogPlace DatabaseFile::LogBeside(const QString& name) const {
    const QString wal = name + QLatin1String("-wal"), shm = name + QLatin1String("-shm");
    const bool walThere = NameTaken(wal), shmThere = NameTaken(shm);
    if (!walThere && !shmThere) return LogPlace::None;
    if ((walThere && !IsFile(wal, walDevice_, walInode_)) || (shmThere && !IsFile(shm, shmDevice_, shmInode_)))
        return LogPlace::Other;
    return LogPlace::Ours;
}

bool DatabaseFile::MoveLog(const QString& name, int* error) {
    if (name == logName_) return true;
    bool moved = false;
    bool done = true;
    for (const char* suffix : kLogSuffixes) {
        const bool wal = std::strcmp(suffix, "-wal") == 0;
        const QString from = logName_ + QLatin1String(suffix), to = name + QLatin1String(suffix);
        if (!IsFile(from, wal ? walDevice_ : shmDevice_, wal ? walInode_ : shmInode_)) continue;
        const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
        if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) != 0) {
            if (error) *error = errno;
            done = false;
            break;
        }
        moved = true;
    }
    // The new names on the disk, in both folders: a power cut must not keep a rename of the file
    // (which its folder's next sync takes along) and lose the log's, which holds rows the file lacks.
    if (moved) {
        const QString to = QFileInfo(name).absolutePath(), from = QFileInfo(logName_).absolutePath();
        os::SyncFolder(to);
        if (from != to) os::SyncFolder(from);
    }
    if (!done) return false;
    logName_ = name;
    return true;
}

bool DatabaseFile::LogEmpty() const {
    struct stat st {};
    if (IsFile(logName_ + QLatin1String("-wal"), walDevice_, walInode_, &st)) return st.st_size == 0;
    return !NameTaken(logName_ + QLatin1String("-wal"));
}

void DatabaseFile::RemoveLog() {
    const QString wal = logName_ + QLatin1String("-wal"), shm = logName_ + QLatin1String("-shm");
    if (IsFile(wal, walDevice_, walInode_)) ::unlink(QFile::encodeName(wal).constData());
    if (IsFile(shm, shmDevice_, shmInode_)) ::unlink(QFile::encodeName(shm).constData());
}

void DatabaseFile::RemoveLeftLog() {
    if (logName_.isEmpty() || NameTaken(logName_)) return;
    const QString wal = logName_ + QLatin1String("-wal"), shm = logName_ + QLatin1String("-shm");
    struct stat st {};
    if (IsFile(wal, walDevice_, walInode_, &st)) {
        if (st.st_size != 0) return;  // rows nobody else has: the log stays for whoever finds it
        ::unlink(QFile::encodeName(wal).constData());
    } else if (NameTaken(wal)) {
        return;  // a log of another program's
    }
    if (IsFile(shm, shmDevice_, shmInode_)) ::unlink(QFile::encodeName(shm).constData());
}

QString DatabaseFile::CopyName() const {
    const QFileInfo info(path_);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 1;; ++n) {
        const QString name = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
                             QLatin1String(".saved-") + stamp + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) +
                             suffix;
        if (!NameTaken(name) && !NameTaken(name + QLatin1String("-wal")) && !NameTaken(name + QLatin1String("-shm")))
            return name;
    }
}

namespace {

// What a copy is called while it is made: "<copy's name>.saving-<process id>".
constexpr const char* kSavingMark = ".saving-";

// SQLite's backup of what the handle reads into a new database file at name (made under a name of
// its own first and given name and mode only when complete, never replacing anything).
QString BackUp(sqlite3* through, const QString& name, mode_t mode, QString* problem) {
    const QString temp = name + QLatin1String(kSavingMark) + QString::number(::getpid());
    // Made here and locked (flock) while the copy is made, so that the next opening, which removes
    // what a saver that ended on the way left (RemoveLeftCopies), never takes a live one's. The
    // descriptor closes only after SQLite's handle of the copy has (closing it earlier would drop
    // SQLite's locks on the copy).
    const int held = ::open(QFile::encodeName(temp).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (held < 0) {
        if (problem) *problem = SystemText(errno);
        return QString();
    }
    ::flock(held, LOCK_EX | LOCK_NB);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{held};
    sqlite3* copy = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(temp).constData(), &copy, SQLITE_OPEN_READWRITE, nullptr);
    // The database's own mode (SQLite makes a new file 0644 less the umask; its journal takes the
    // file's mode).
    QString refused;
    if (rc == SQLITE_OK && ::chmod(QFile::encodeName(temp).constData(), mode) != 0) {
        refused = SystemText(errno);
        rc = SQLITE_CANTOPEN;
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(copy, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        if (sqlite3_backup* backup = sqlite3_backup_init(copy, "main", through, "main")) {
            rc = sqlite3_backup_step(backup, -1);
            rc = rc == SQLITE_DONE ? sqlite3_backup_finish(backup) : (sqlite3_backup_finish(backup), rc);
        } else {
            rc = sqlite3_errcode(copy);
        }
    }
    const QString reason =
        !refused.isEmpty() ? refused : QString::fromUtf8(copy ? sqlite3_errmsg(copy) : sqlite3_errstr(rc));
    if (sqlite3_close(copy) != SQLITE_OK && rc == SQLITE_OK) rc = SQLITE_IOERR;
    const QByteArray from = QFile::encodeName(temp), to = QFile::encodeName(name);
    if (rc == SQLITE_OK && ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        // The name (and the removal of the copy's journal) on the disk too: the notice names the
        // copy as the database to go on with, also after a power cut.
        os::SyncFolder(QFileInfo(name).absolutePath());
        return name;
    }
    if (problem) *problem = rc == SQLITE_OK ? SystemText(errno) : reason;
    ::unlink(from.constData());
    ::unlink((from + "-journal").constData());
    return QString();
}

}  // namespace

void DatabaseFile::RemoveLeftCopies(const QString& path) {
    // "<base>.saved-<stamp>[-n][.<suffix>].saving-<process id>" and its "-journal": a copy that a
    // saver left on the way (a crash, a power cut) is never given its name, and no saver ever
    // comes back for it. Removed when its process is gone and nobody holds its lock: a live saver
    // (another process of another process space too) holds it while it writes.
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QString start = info.completeBaseName() + QLatin1String(".saved-");
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return;
    std::vector<QString> left;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        const qsizetype mark = name.lastIndexOf(QLatin1String(kSavingMark));
        if (!name.startsWith(start) || mark < 0) continue;
        QString pid = name.mid(mark + static_cast<qsizetype>(std::strlen(kSavingMark)));
        if (pid.endsWith(QLatin1String("-journal"))) pid.chop(8);
        bool number = false;
        const long long id = pid.toLongLong(&number);
        if (!number || id <= 0 || id == ::getpid()) continue;
        if (::kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH) continue;  // its saver may live
        left.push_back(folder + QLatin1Char('/') + name);
    }
    ::closedir(dir);
    for (const QString& file : left) {
        const QByteArray name = QFile::encodeName(file);
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(name.constData());
        ::close(fd);
    }
}

QString DatabaseFile::SaveCopy(sqlite3* through, QString* problem) const {
    struct stat st {};
    const mode_t mode = ::fstat(fd_, &st) == 0 ? (st.st_mode & 07777) : mode_t(0600);
    return BackUp(through, CopyName(), mode, problem);
}

void DatabaseFile::Unlock() noexcept {
    if (!locked_) return;
    ::flock(fd_, LOCK_UN);
    locked_ = false;
}

}  // namespace db

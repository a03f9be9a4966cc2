// A preloaded library (LD_PRELOAD) that writes down what a process does to the files of one folder,
// so that a test can rebuild the disk as a power cut at any moment would have left it
// (PowerCutLog.h reads the log):
//
//   POWERCUT_ROOT=<folder, its canonical path>  POWERCUT_LOG=<log file outside it>
//
// At its start it notes the folder's files and folders as they are (all on the disk), then every
// call of the process that changes them: writes, truncations, syncs of files and of folders,
// files and folders made, links, renames and removals. Each call and its note are made under one
// lock, so the log has them in the order they happened. A process under test marks the moments
// it promises something (a file written, a copy named) with powercut_mark("text"), found by
// dlsym(RTLD_DEFAULT, "powercut_mark").
//
// POWERCUT_FAIL=<what>[,<what>...] makes calls on the folder fail instead, for tests of how a
// program reports them: "file-sync" (fsync/fdatasync of a file, EIO), "folder-sync" (fsync of a
// folder, EIO), "rename" (EIO), "tmpfile" (open with O_TMPFILE, EOPNOTSUPP: a file system without
// unnamed files).
//
// Calls go to the kernel directly (syscall), so that no other library's wrapper is in between.
// Log records: a line "<type> <fields>\n", with the bytes of a write or of a file's contents
// after the line; paths are relative to the folder and separated by a tab.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

pthread_mutex_t lockOfLog = PTHREAD_MUTEX_INITIALIZER;
int logFd = -1;
std::string* root = nullptr;  // canonical, without a trailing "/"
std::string* failing = nullptr;
// Inode numbers to the ids the log gives files: a number the system gives again to a new file
// gets a new id.
std::map<ino_t, long>* ids = nullptr;
long nextId = 1;
bool ready = false;

struct Held {
    Held() { pthread_mutex_lock(&lockOfLog); }
    ~Held() { pthread_mutex_unlock(&lockOfLog); }
};

void Append(const std::string& line, const char* data = nullptr, size_t size = 0) {
    std::string record = line + "\n";
    if (data) record.append(data, size);
    const char* p = record.data();
    size_t left = record.size();
    while (left > 0) {
        const long n = syscall(SYS_write, logFd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// The path relative to the folder, or false when it lies outside.
bool Relative(const std::string& absolute, std::string& relative) {
    if (absolute == *root) {
        relative = ".";
        return true;
    }
    if (absolute.compare(0, root->size() + 1, *root + "/") != 0) return false;
    relative = absolute.substr(root->size() + 1);
    return true;
}

std::string FdPath(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const long n = syscall(SYS_readlinkat, AT_FDCWD, link, target, sizeof target - 1);
    if (n <= 0) return std::string();
    return std::string(target, static_cast<size_t>(n));
}

// The absolute path of a name as the call sees it (relative to dirfd or the working folder);
// "." and ".." are not resolved (the programs under test name their files plainly).
std::string Absolute(int dirfd, const char* path) {
    if (!path) return std::string();
    if (path[0] == '/') return path;
    std::string base;
    if (dirfd == AT_FDCWD) {
        char cwd[4096];
        if (syscall(SYS_getcwd, cwd, sizeof cwd) < 0) return std::string();
        base = cwd;
    } else {
        base = FdPath(dirfd);
    }
    return base + "/" + path;
}

bool Watched(int dirfd, const char* path, std::string& relative) {
    return ready && Relative(Absolute(dirfd, path), relative);
}

// The id of the file a descriptor refers to, when it is a file of the folder (also an unnamed or
// removed one); 0 otherwise. folder is set for a folder (relative is then its path).
long IdOfFd(int fd, bool* folder = nullptr, std::string* relative = nullptr) {
    if (!ready) return 0;
    std::string path = FdPath(fd);
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    std::string rel;
    if (!Relative(path, rel)) return 0;
    struct stat st {};
    if (syscall(SYS_fstat, fd, &st) != 0) return 0;
    if (S_ISDIR(st.st_mode)) {
        if (folder) *folder = true;
        if (relative) *relative = rel;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) return 0;
    const auto it = ids->find(st.st_ino);
    return it == ids->end() ? 0 : it->second;
}

long NewId(ino_t inode) {
    const long id = nextId++;
    (*ids)[inode] = id;
    return id;
}

bool Fails(const char* what) {
    if (!failing) return false;
    const std::string list = "," + *failing + ",";
    return list.find("," + std::string(what) + ",") != std::string::npos;
}

void NoteTree(const std::string& absolute, const std::string& relative) {
    DIR* dir = ::opendir(absolute.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = absolute + "/" + name, rel = relative == "." ? name : relative + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            Append("i-folder " + rel);
            NoteTree(path, rel);
        } else if (S_ISREG(st.st_mode)) {
            std::string bytes;
            const int fd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC));
            if (fd >= 0) {
                char piece[65536];
                long n = 0;
                while ((n = syscall(SYS_read, fd, piece, sizeof piece)) > 0)
                    bytes.append(piece, static_cast<size_t>(n));
                syscall(SYS_close, fd);
            }
            Append("i-file " + std::to_string(NewId(st.st_ino)) + " " + std::to_string(bytes.size()) + " " + rel,
                   bytes.data(), bytes.size());
        }
    }
    ::closedir(dir);
}

__attribute__((constructor)) void Start() {
    const char* folder = std::getenv("POWERCUT_ROOT");
    const char* log = std::getenv("POWERCUT_LOG");
    if (!folder || !log) return;
    root = new std::string(folder);
    while (root->size() > 1 && root->back() == '/') root->pop_back();
    if (const char* fail = std::getenv("POWERCUT_FAIL")) failing = new std::string(fail);
    ids = new std::map<ino_t, long>;
    logFd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (logFd < 0) return;
    Held held;
    NoteTree(*root, ".");
    ready = true;
}

// --- Opening ----------------------------------------------------------------------------------

int OpenAt(int dirfd, const char* path, int flags, mode_t mode) {
    std::string rel;
    if (!ready) return static_cast<int>(syscall(SYS_openat, dirfd, path, flags, mode));
    Held held;
    if (!Watched(dirfd, path, rel)) return static_cast<int>(syscall(SYS_openat, dirfd, path, flags, mode));
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        if (Fails("tmpfile")) {
            errno = EOPNOTSUPP;
            return -1;
        }
        const int fd = static_cast<int>(syscall(SYS_openat, dirfd, path, flags, mode));
        struct stat st {};
        if (fd >= 0 && syscall(SYS_fstat, fd, &st) == 0) Append("tmpfile " + std::to_string(NewId(st.st_ino)));
        return fd;
    }
    struct stat before {};
    const bool existed = syscall(SYS_newfstatat, dirfd, path, &before, AT_SYMLINK_NOFOLLOW) == 0;
    const int fd = static_cast<int>(syscall(SYS_openat, dirfd, path, flags, mode));
    if (fd < 0) return fd;
    struct stat st {};
    if (syscall(SYS_fstat, fd, &st) != 0 || !S_ISREG(st.st_mode)) return fd;
    if (!existed && (flags & O_CREAT)) {
        Append("create " + std::to_string(NewId(st.st_ino)) + " " + rel);
    } else if (flags & O_TRUNC) {
        const auto it = ids->find(st.st_ino);
        if (it != ids->end()) Append("truncate " + std::to_string(it->second) + " 0");
    }
    return fd;
}

mode_t ModeOf(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

// --- Writing ----------------------------------------------------------------------------------

// After a write of n bytes that ended at the descriptor's offset (write) or at offset + n.
void NoteWrite(long id, long long offset, const char* data, long n) {
    if (n > 0) Append("write " + std::to_string(id) + " " + std::to_string(offset) + " " + std::to_string(n), data, n);
}

ssize_t WriteAt(int fd, const void* data, size_t size, long long offset, bool positioned) {
    if (!ready) return positioned ? syscall(SYS_pwrite64, fd, data, size, offset) : syscall(SYS_write, fd, data, size);
    Held held;
    const long id = IdOfFd(fd);
    if (id <= 0) {
        return positioned ? syscall(SYS_pwrite64, fd, data, size, offset) : syscall(SYS_write, fd, data, size);
    }
    const long n = positioned ? syscall(SYS_pwrite64, fd, data, size, offset) : syscall(SYS_write, fd, data, size);
    if (n > 0) {
        if (!positioned) offset = syscall(SYS_lseek, fd, 0, SEEK_CUR) - n;
        NoteWrite(id, offset, static_cast<const char*>(data), n);
    }
    return n;
}

ssize_t WriteVector(int fd, const struct iovec* iov, int count, long long offset, bool positioned) {
    if (!ready)
        return positioned ? syscall(SYS_pwritev, fd, iov, count, offset, 0) : syscall(SYS_writev, fd, iov, count);
    Held held;
    const long id = IdOfFd(fd);
    if (id <= 0) {
        return positioned ? syscall(SYS_pwritev, fd, iov, count, offset, 0) : syscall(SYS_writev, fd, iov, count);
    }
    const long n = positioned ? syscall(SYS_pwritev, fd, iov, count, offset, 0) : syscall(SYS_writev, fd, iov, count);
    if (n > 0) {
        if (!positioned) offset = syscall(SYS_lseek, fd, 0, SEEK_CUR) - n;
        std::string bytes;
        for (int i = 0; i < count && static_cast<long>(bytes.size()) < n; ++i)
            bytes.append(static_cast<const char*>(iov[i].iov_base),
                         std::min<size_t>(iov[i].iov_len, static_cast<size_t>(n) - bytes.size()));
        NoteWrite(id, offset, bytes.data(), n);
    }
    return n;
}

int Truncate(int fd, long long size) {
    if (!ready) return static_cast<int>(syscall(SYS_ftruncate, fd, size));
    Held held;
    const long id = IdOfFd(fd);
    if (id <= 0) return static_cast<int>(syscall(SYS_ftruncate, fd, size));
    const int rc = static_cast<int>(syscall(SYS_ftruncate, fd, size));
    if (rc == 0) Append("truncate " + std::to_string(id) + " " + std::to_string(size));
    return rc;
}

int Sync(int fd, long call) {
    if (!ready) return static_cast<int>(syscall(call, fd));
    Held held;
    bool folder = false;
    std::string rel;
    const long id = IdOfFd(fd, &folder, &rel);
    if (id == 0) return static_cast<int>(syscall(call, fd));
    if (Fails(folder ? "folder-sync" : "file-sync")) {
        errno = EIO;
        return -1;
    }
    const int rc = static_cast<int>(syscall(call, fd));
    if (rc == 0) Append(folder ? "sync-folder " + rel : "sync " + std::to_string(id));
    return rc;
}

// --- Names ------------------------------------------------------------------------------------

int RenameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    std::string a, b;
    const bool watchedFrom = Watched(fromDir, from, a), watchedTo = Watched(toDir, to, b);
    if (!watchedFrom && !watchedTo) return static_cast<int>(syscall(SYS_renameat2, fromDir, from, toDir, to, flags));
    Held held;
    if (Fails("rename")) {
        errno = EIO;
        return -1;
    }
    const int rc = static_cast<int>(syscall(SYS_renameat2, fromDir, from, toDir, to, flags));
    if (rc == 0 && watchedFrom && watchedTo) Append("rename " + a + "\t" + b);
    return rc;
}

int LinkAt(int fromDir, const char* from, int toDir, const char* to, int flags) {
    std::string rel;
    if (!Watched(toDir, to, rel)) return static_cast<int>(syscall(SYS_linkat, fromDir, from, toDir, to, flags));
    Held held;
    const int rc = static_cast<int>(syscall(SYS_linkat, fromDir, from, toDir, to, flags));
    struct stat st {};
    if (rc == 0 && syscall(SYS_newfstatat, toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        const auto it = ids->find(st.st_ino);
        if (it != ids->end()) Append("link " + std::to_string(it->second) + " " + rel);
    }
    return rc;
}

int UnlinkAt(int dirfd, const char* path, int flags) {
    std::string rel;
    if (!Watched(dirfd, path, rel)) return static_cast<int>(syscall(SYS_unlinkat, dirfd, path, flags));
    Held held;
    const int rc = static_cast<int>(syscall(SYS_unlinkat, dirfd, path, flags));
    if (rc == 0) Append("remove " + rel);
    return rc;
}

int MkdirAt(int dirfd, const char* path, mode_t mode) {
    std::string rel;
    if (!Watched(dirfd, path, rel)) return static_cast<int>(syscall(SYS_mkdirat, dirfd, path, mode));
    Held held;
    const int rc = static_cast<int>(syscall(SYS_mkdirat, dirfd, path, mode));
    if (rc == 0) Append("mkdir " + rel);
    return rc;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void powercut_mark(const char* text) {
    if (!ready) return;
    Held held;
    Append(std::string("mark ") + text);
}

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenAt(AT_FDCWD, path, flags, mode);
}
int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenAt(AT_FDCWD, path, flags | O_LARGEFILE, mode);
}
int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenAt(dirfd, path, flags, mode);
}
int openat64(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenAt(dirfd, path, flags | O_LARGEFILE, mode);
}
int __open_2(const char* path, int flags) {
    return OpenAt(AT_FDCWD, path, flags, 0);
}
int __open64_2(const char* path, int flags) {
    return OpenAt(AT_FDCWD, path, flags | O_LARGEFILE, 0);
}
int __openat_2(int dirfd, const char* path, int flags) {
    return OpenAt(dirfd, path, flags, 0);
}
int __openat64_2(int dirfd, const char* path, int flags) {
    return OpenAt(dirfd, path, flags | O_LARGEFILE, 0);
}
int creat(const char* path, mode_t mode) {
    return OpenAt(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}
int creat64(const char* path, mode_t mode) {
    return OpenAt(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC | O_LARGEFILE, mode);
}

ssize_t write(int fd, const void* data, size_t size) {
    return WriteAt(fd, data, size, 0, false);
}
ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    return WriteAt(fd, data, size, offset, true);
}
ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
    return WriteAt(fd, data, size, offset, true);
}
ssize_t writev(int fd, const struct iovec* iov, int count) {
    return WriteVector(fd, iov, count, 0, false);
}
ssize_t pwritev(int fd, const struct iovec* iov, int count, off_t offset) {
    return WriteVector(fd, iov, count, offset, true);
}
ssize_t pwritev64(int fd, const struct iovec* iov, int count, off64_t offset) {
    return WriteVector(fd, iov, count, offset, true);
}
int ftruncate(int fd, off_t size) {
    return Truncate(fd, size);
}
int ftruncate64(int fd, off64_t size) {
    return Truncate(fd, size);
}
int fsync(int fd) {
    return Sync(fd, SYS_fsync);
}
int fdatasync(int fd) {
    return Sync(fd, SYS_fdatasync);
}
void sync() {
    Held held;
    syscall(SYS_sync);
    if (ready) Append("sync-all");
}
int syncfs(int fd) {
    Held held;
    const int rc = static_cast<int>(syscall(SYS_syncfs, fd));
    if (rc == 0 && ready) Append("sync-all");
    return rc;
}

int rename(const char* from, const char* to) {
    return RenameAt(AT_FDCWD, from, AT_FDCWD, to, 0);
}
int renameat(int fromDir, const char* from, int toDir, const char* to) {
    return RenameAt(fromDir, from, toDir, to, 0);
}
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    return RenameAt(fromDir, from, toDir, to, flags);
}
int link(const char* from, const char* to) {
    return LinkAt(AT_FDCWD, from, AT_FDCWD, to, 0);
}
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    return LinkAt(fromDir, from, toDir, to, flags);
}
int unlink(const char* path) {
    return UnlinkAt(AT_FDCWD, path, 0);
}
int unlinkat(int dirfd, const char* path, int flags) {
    return UnlinkAt(dirfd, path, flags);
}
int rmdir(const char* path) {
    return UnlinkAt(AT_FDCWD, path, AT_REMOVEDIR);
}
int mkdir(const char* path, mode_t mode) {
    return MkdirAt(AT_FDCWD, path, mode);
}
int mkdirat(int dirfd, const char* path, mode_t mode) {
    return MkdirAt(dirfd, path, mode);
}

}  // extern "C"

#pragma once
// Entries that a file reader must refuse without hanging or filling memory: a pipe (FIFO), a
// character device (a symbolic link named as the expected file, pointing to /dev/zero), a folder,
// and a regular file larger than the reader's bound (sparse: it takes no disk space).
//
//   for (const auto& c : testfiles::Cases()) {
//       SCOPED_TRACE(c.name);
//       testfiles::Make(c.kind, path, bound + 1);
//       testfiles::Watchdog watchdog(path);  // frees a reader caught in a pipe's open or read
//       ... the reader ...
//       EXPECT_FALSE(watchdog.Fired());
//       testfiles::Remove(path);
//   }
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace testfiles {

enum class Kind { Fifo, DevZero, Folder, OverLarge };

struct Case {
    const char* name;
    Kind kind;
};

inline const std::vector<Case>& Cases() {
    static const std::vector<Case> cases{{"a FIFO", Kind::Fifo},
                                         {"a link to /dev/zero", Kind::DevZero},
                                         {"a folder", Kind::Folder},
                                         {"an over-large file", Kind::OverLarge}};
    return cases;
}

// Removes whatever is at the path (a folder with what it holds).
inline void Remove(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) {
        QDir(path).removeRecursively();
    } else {
        ::unlink(QFile::encodeName(path).constData());
    }
}

// Makes an entry of the kind at the path, replacing what is there; an over-large file gets size
// bytes.
inline void Make(Kind kind, const QString& path, qint64 size) {
    Remove(path);
    const QByteArray name = QFile::encodeName(path);
    bool made = false;
    switch (kind) {
        case Kind::Fifo:
            made = ::mkfifo(name.constData(), 0600) == 0;
            break;
        case Kind::DevZero:
            made = ::symlink("/dev/zero", name.constData()) == 0;
            break;
        case Kind::Folder:
            made = QDir().mkpath(path);
            break;
        case Kind::OverLarge: {
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            made = fd >= 0 && ::ftruncate(fd, size) == 0;
            if (fd >= 0) ::close(fd);
            break;
        }
    }
    if (!made) throw std::runtime_error("cannot make the test entry " + path.toStdString());
}

// Watches a reader (or writer) that might hang on a pipe: when it has not finished within the
// bound, the watchdog opens the pipe for reading (which ends a writer's blocked open), and for
// writing and closes it again (which ends a reader's blocked open or read: it then sees the end
// of the file), and records that it had to. Bounded also for an
// entry that is no pipe: then it only records.
class Watchdog {
public:
    explicit Watchdog(QString path, std::chrono::seconds bound = std::chrono::seconds(60))
        : path_(std::move(path)), thread_([this, bound] { Watch(bound); }) {}
    ~Watchdog() { Stop(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // True when the reader had not finished within the bound.
    bool Fired() {
        Stop();
        return fired_;
    }

private:
    void Watch(std::chrono::seconds bound) {
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, bound, [this] { return done_; })) return;
        fired_ = true;
        // A writer blocked in the open of a pipe waits for a reader: one is opened here and kept
        // until the end (so that the writer's lines do not end it with SIGPIPE).
        const QByteArray name = QFile::encodeName(path_);
        readEnd_ = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // A reader blocked in the open of a pipe is its reader: the open for writing succeeds,
        // and closing it ends the reader's wait. Bounded: a few tries a second for the bound.
        for (int i = 0; i < 600 && !done_; ++i) {
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                break;
            }
            changed_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; });
        }
    }

    void Stop() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
        if (readEnd_ >= 0) ::close(readEnd_);
        readEnd_ = -1;
    }

    QString path_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    bool fired_ = false;
    int readEnd_ = -1;
    std::thread thread_;
};

}  // namespace testfiles

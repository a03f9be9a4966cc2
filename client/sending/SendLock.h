#pragma once
// One Send at a time on a database, across program instances, and the seconds its jobs have
// used in their transaction references.
//
// The lock is an exclusive advisory lock (flock) on the file "<database file>.sendlock" beside
// the database file, made when missing. The system releases it when its holder lets it go or the
// process ends, so a program that crashed never leaves the database locked. The file holds the
// last UTC second that a job of the database put into a reference, so that a later job (of this
// or another program, also after a restart or with a clock set back) starts at the next second.
//
//   SendLock lock = SendLock::TryAcquire(state.DatabasePath);
//   if (lock.Outcome() != SendLock::Result::Held) { ...tell the user, send nothing...; return; }
//   const int64_t first = std::max(now, lock.LastUsedSecond() + 1);
//   lock.RecordUsedSecond(second);  // before a reference with that second leaves
#include <QString>
#include <cstdint>

namespace client {

class SendLock {
public:
    enum class Result {
        Held,    // this object holds the lock
        Busy,    // another holder (another program's Send) has it
        Failed,  // the lock file cannot be opened or made; Problem() says why
    };

    // Tries to take the lock of the database file (the lock file lies beside the file the path
    // leads to, links followed). Never waits.
    static SendLock TryAcquire(const QString& databasePath);

    SendLock(SendLock&& other) noexcept;
    SendLock& operator=(SendLock&& other) noexcept;
    SendLock(const SendLock&) = delete;
    SendLock& operator=(const SendLock&) = delete;
    ~SendLock();  // lets the lock go

    Result Outcome() const { return result_; }
    const QString& LockFilePath() const { return path_; }
    // The system's text of what failed (Failed only).
    const QString& Problem() const { return problem_; }

    // The last UTC second (seconds since 1970) recorded by a job of the database; 0 when none
    // is, or what the file holds cannot be read.
    int64_t LastUsedSecond() const { return lastUsed_; }
    // Records a later second before references carrying it leave. Raises vb::VbError 75 (the
    // lock file named) when the file cannot be written. Earlier seconds change nothing.
    void RecordUsedSecond(int64_t second);

    // The name of the lock file of a database file.
    static QString LockFileOf(const QString& databasePath);

private:
    SendLock() = default;
    void Release() noexcept;

    Result result_ = Result::Failed;
    int fd_ = -1;
    QString path_;
    QString problem_;
    int64_t lastUsed_ = 0;
};

}  // namespace client

/*
 * Runs work on a background thread, followed by an optional second function, reusing one
 * long-lived thread when it is free and starting another when it is not. Worker::Run() hands a
 * task over through pending_, and Serve() takes it out. mutex_ guards pending_, busy_ and
 * started_, and is not held while the functions are called.
 */
#include "db/SyncWorker.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace db {

namespace {

std::mutex hookMutex;
std::function<void()>& TaskEndHook() {
    static std::function<void()> hook;
    return hook;
}

void TaskEnded() {
    std::function<void()> hook;
    {
        // Copied under the lock but called outside it, so a hook may itself call SetTaskEndHook()
        // without deadlock.
        std::lock_guard lock(hookMutex);
        hook = TaskEndHook();
    }
    if (hook) hook();
}

class Worker {
public:
    static Worker& Instance() {
        static Worker* worker = new Worker;  // never destroyed (SyncWorker.h)
        return *worker;
    }

    void Run(std::function<void()> work, std::function<void()> then) {
        {
            std::lock_guard lock(mutex_);
            // pending_ counts as busy too: the worker may not have woken yet, and emplace() would
            // destroy the waiting task.
            if (!busy_ && !pending_) {
                if (!started_) {
                    std::thread(&Worker::Serve, this).detach();  // std::system_error when none
                    // Set only once the thread exists, so after a throw the next call tries again.
                    started_ = true;
                }
                pending_.emplace(Task{std::move(work), std::move(then)});
                wake_.notify_one();
                return;
            }
        }
        std::thread([work = std::move(work), then = std::move(then)] {
            work();
            if (then) then();
            TaskEnded();
        }).detach();  // std::system_error when none
    }

private:
    Worker() = default;

    struct Task {
        std::function<void()> work, then;
    };

    void Serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return pending_.has_value(); });
            Task task = std::move(*pending_);
            pending_.reset();
            busy_ = true;
            lock.unlock();
            task.work();
            lock.lock();
            // Cleared before the second function runs, so a Run() called from there can fill
            // pending_, which this loop takes next.
            busy_ = false;
            lock.unlock();
            if (task.then) task.then();
            TaskEnded();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Task> pending_;
    bool busy_ = false;
    bool started_ = false;
};

}  // namespace

void SyncWorker::Run(std::function<void()> work, std::function<void()> then) {
    Worker::Instance().Run(std::move(work), std::move(then));
}

void SyncWorker::SetTaskEndHook(std::function<void()> hook) {
    std::lock_guard lock(hookMutex);
    TaskEndHook() = std::move(hook);
}

}  // namespace db

#pragma once
// The thread that does the work of commits off the committing thread: the syncs that make them
// durable and the checkpoints that take them into the file (Transaction.h, LogPin.h).
//
// Making a thread for each commit costs more than the sync itself on some machines (a virtual
// machine's page faults for a new stack), once per batch of a Send; one thread serves them in
// turn. While it is busy with earlier work (a slow or hung disk) further work gets a thread of its
// own, so that nothing waits behind another database's sync. The worker lives as long as the
// process: at exit it may still be waiting in a sync that never returns, so it is never joined.
#include <functional>

namespace db {

class SyncWorker {
public:
    // Runs the work on the worker, or on a thread of its own while the worker is busy, and then
    // `then` once that thread is free again (work it sets off from there goes to the same thread).
    // Throws std::system_error when no thread can be had (the caller then does the work itself).
    static void Run(std::function<void()> work, std::function<void()> then = {});
    // For tests: called on the thread that ran a work (and its then) after both, before what they
    // hold goes. Empty: none.
    static void SetTaskEndHook(std::function<void()> hook);
};

}  // namespace db

#include "db/LockWait.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "db/StatementYield.h"

namespace db {

namespace {

using WaitClock = std::chrono::steady_clock;

// The pause between two tries: short against the gap between two transactions of a program that
// commits back to back (tens of microseconds), long enough to cost the machine little.
constexpr int kPauseMicroseconds = 100;

// What the handler of one handle knows: the handle, how long it may wait, and since when the
// current wait runs (one thread uses a handle at a time).
struct Waiter {
    sqlite3* handle = nullptr;
    int milliseconds = 0;
    WaitClock::time_point since;
};

// One waiter per handle address for the life of the process (a handle opened later at the same
// address takes it over), so that SQLite's pointer to it always stays valid.
std::mutex waitersMutex;
// Never destroyed: a connection closed by a static destructor at exit may still set its wait.
std::unordered_map<sqlite3*, std::unique_ptr<Waiter>>& Waiters() {
    static auto* waiters = new std::unordered_map<sqlite3*, std::unique_ptr<Waiter>>;
    return *waiters;
}

int TryTheLockAgain(void* argument, int count) {
    auto* waiter = static_cast<Waiter*>(argument);
    const auto now = WaitClock::now();
    if (count == 0) waiter->since = now;
    if (now - waiter->since >= std::chrono::milliseconds(waiter->milliseconds)) return 0;
    StatementYield::GiveWay(waiter->handle);
    // Through the VFS, as SQLite's own wait sleeps (a VFS in front of it sees the wait).
    if (sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr); vfs && vfs->xSleep) {
        vfs->xSleep(vfs, kPauseMicroseconds);
    } else {
        std::this_thread::sleep_for(std::chrono::microseconds(kPauseMicroseconds));
    }
    return 1;
}

}  // namespace

void WaitForLocks(sqlite3* handle, int milliseconds) {
    if (handle == nullptr) return;
    Waiter* waiter = nullptr;
    {
        std::lock_guard lock(waitersMutex);
        std::unique_ptr<Waiter>& slot = Waiters()[handle];
        if (!slot) slot = std::make_unique<Waiter>();
        waiter = slot.get();
    }
    waiter->handle = handle;
    waiter->milliseconds = std::max(milliseconds, 0);
    if (waiter->milliseconds == 0) {
        sqlite3_busy_handler(handle, nullptr, nullptr);
    } else {
        sqlite3_busy_handler(handle, &TryTheLockAgain, waiter);
    }
}

int LockWaitMilliseconds(sqlite3* handle) {
    std::lock_guard lock(waitersMutex);
    const auto it = Waiters().find(handle);
    return it == Waiters().end() ? 0 : it->second->milliseconds;
}

}  // namespace db

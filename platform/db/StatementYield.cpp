/*
 * Uses SQLite's progress handler to run a caller's function from inside a long statement, on the
 * thread that steps it. Two thread-local lists carry the state: watched holds the objects that
 * installed a handler, yielding the handles whose function is running. Progress() and GiveWay()
 * both end in RunWhenDue(), which checks the clock and prevents re-entry.
 */
#include "db/StatementYield.h"

#include <sqlite3.h>

#include <vector>

namespace db {

namespace {

// The connections whose yield function runs now on this thread, and those with a StatementYield.
thread_local std::vector<sqlite3*> yielding;
thread_local std::vector<StatementYield*> watched;

// Virtual machine steps between SQLite's calls; the clock decides when the function runs.
constexpr int kStepsPerCall = 4000;

}  // namespace

StatementYield::StatementYield(const Database& database, std::function<void()> yield,
                               std::chrono::milliseconds interval)
    : StatementYield(database.IsOpen() ? database.Handle() : nullptr, std::move(yield), interval) {}

StatementYield::StatementYield(sqlite3* handle, std::function<void()> yield, std::chrono::milliseconds interval)
    : yield_(std::move(yield)), interval_(interval), last_(std::chrono::steady_clock::now()) {
    if (handle == nullptr || !yield_) return;
    // SQLite holds one progress handler per connection. handle_ stays null here, so the destructor
    // leaves the other object's handler alone.
    if (Watched(handle)) return;
    handle_ = handle;
    watched.push_back(this);
    sqlite3_progress_handler(handle_, kStepsPerCall, &StatementYield::Progress, this);
}

StatementYield::~StatementYield() {
    if (!handle_) return;
    sqlite3_progress_handler(handle_, 0, nullptr, nullptr);
    std::erase(watched, this);
}

bool StatementYield::Yielding(sqlite3* handle) {
    for (sqlite3* h : yielding) {
        if (h == handle) return true;
    }
    return false;
}

bool StatementYield::Watched(sqlite3* handle) {
    for (const StatementYield* w : watched) {
        if (w->handle_ == handle) return true;
    }
    return false;
}

void StatementYield::GiveWay(sqlite3* handle) {
    for (StatementYield* w : watched) {
        if (w->handle_ == handle) {
            w->RunWhenDue();
            return;
        }
    }
}

int StatementYield::Progress(void* self) {
    static_cast<StatementYield*>(self)->RunWhenDue();
    // Any other value would make SQLite interrupt the statement.
    return 0;
}

void StatementYield::RunWhenDue() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < interval_ || Yielding(handle_)) return;
    yielding.push_back(handle_);
    try {
        yield_();
    } catch (...) {
        // The statement goes on whatever the window's events did.
    }
    yielding.pop_back();
    // Counted from the function's end: with a 30 ms interval, one that takes 50 ms starts again 80
    // ms after its last start at the earliest.
    last_ = std::chrono::steady_clock::now();
}

}  // namespace db

/*
 * Runs the calling thread's hook, or Qt's pending events when none is set; hook, throttle time and
 * nesting flag are kept per thread.
 */
#include "telvio112/Yield.h"

#include <QCoreApplication>
#include <chrono>

namespace telvio112 {
namespace {

struct YieldState {
    YieldHook hook;
    std::chrono::steady_clock::time_point last{};
    bool running = false;
};

thread_local YieldState state;

void RunHook() {
    if (state.running) return;  // a nested yield from inside the hook does nothing
    state.running = true;
    try {
        if (state.hook) {
            state.hook();
        } else if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::processEvents();
        }
    } catch (...) {
        // Without this reset, one throwing hook would turn every later yield on the thread into a
        // no-op.
        state.running = false;
        throw;
    }
    state.running = false;
    // Taken after the hook returns, so a slow hook still leaves a full 5 ms before Yield runs it
    // again.
    state.last = std::chrono::steady_clock::now();
}

}  // namespace

void SetYieldHook(YieldHook hook) { state.hook = std::move(hook); }

void Yield() {
    if (std::chrono::steady_clock::now() - state.last >= kYieldInterval) RunHook();
}

void YieldNow() { RunHook(); }

}  // namespace telvio112

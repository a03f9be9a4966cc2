#include "foundation/RunGuard.h"

#include <algorithm>

namespace client {

RunGuard::Hold& RunGuard::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        Release();
        guard_ = other.guard_;
        other.guard_ = nullptr;
    }
    return *this;
}

void RunGuard::Hold::Release() noexcept {
    if (!guard_) return;
    RunGuard* guard = guard_;
    guard_ = nullptr;
    guard->active_ = false;
    guard->Notify(false);
}

std::optional<RunGuard::Hold> RunGuard::TryBegin() {
    if (active_) return std::nullopt;
    active_ = true;
    Notify(true);
    return Hold(*this);
}

int RunGuard::AddListener(Listener listener) {
    const int id = nextId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void RunGuard::RemoveListener(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void RunGuard::Notify(bool active) noexcept {
    // A listener may add or remove listeners: call a copy.
    const auto listeners = listeners_;
    for (const auto& [id, listener] : listeners) {
        try {
            listener(active);
        } catch (...) {
            // A listener's failure must not keep the run from starting or ending.
        }
    }
}

}  // namespace client

#pragma once
// The one switch that says whether a long run of the client is active: a Send, a delivery
// notification inquiry, a deactivation, an import, a random-logo download, an originator check
// or a balance query. At most one run is active at a time; a window that would start a second
// one asks TryBegin and does nothing when it gets no hold. Windows that must not change what a
// run uses (the main window greys out its commands) listen for the start and the end.
//
//   std::optional<RunGuard::Hold> run = state.Runs.TryBegin();
//   if (!run) return;          // another run is active
//   ... the run; events are processed meanwhile ...
//                              // the hold ends with the scope, also when the run raises
#include <functional>
#include <optional>
#include <vector>

namespace client {

class RunGuard {
public:
    // The run while it lives; moving it hands the run on.
    class Hold {
    public:
        Hold(Hold&& other) noexcept : guard_(other.guard_) { other.guard_ = nullptr; }
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { Release(); }

    private:
        friend class RunGuard;
        explicit Hold(RunGuard& guard) : guard_(&guard) {}
        void Release() noexcept;
        RunGuard* guard_;
    };

    RunGuard() = default;
    // Runs and listeners belong to one guard: a copy (of a state made anew or copied) starts idle
    // without listeners, and assigning to a guard leaves its run and listeners as they are.
    RunGuard(const RunGuard&) {}
    RunGuard& operator=(const RunGuard&) { return *this; }

    bool Active() const { return active_; }
    // The hold of a new run, or nothing while one is active.
    std::optional<Hold> TryBegin();

    // Called with true when a run begins and with false when it has ended (its hold released,
    // also by an exception). The id removes the listener again.
    using Listener = std::function<void(bool active)>;
    int AddListener(Listener listener);
    void RemoveListener(int id);

private:
    void Notify(bool active) noexcept;
    bool active_ = false;
    int nextId_ = 1;
    std::vector<std::pair<int, Listener>> listeners_;
};

}  // namespace client

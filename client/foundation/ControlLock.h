#pragma once
// The commands and inputs of a window that must not change what a run uses or where it writes:
// greyed out while the lock is on, and given back afterwards the state the window's own logic
// wants them in (the state each had when the lock began, or what the window set meanwhile
// through SetEnabled). A locked container greys out its children with it; children keep their
// own state, so only controls whose own logic changes their state while a run may be active need
// SetEnabled.
//
//   lock_.Add(cmdDeleteRows);
//   lock_.Follow(state.Runs);   // on while any run of the program is active
#include <QPointer>
#include <vector>

class QAction;
class QObject;
class QWidget;

namespace client {

class RunGuard;

class ControlLock {
public:
    ControlLock() = default;
    ~ControlLock();
    ControlLock(const ControlLock&) = delete;
    ControlLock& operator=(const ControlLock&) = delete;

    void Add(QWidget* control);
    void Add(QAction* control);
    bool Locked() const { return locked_; }
    void SetLocked(bool locked);
    // The control's own state: applied at once while the lock is off, when it ends otherwise.
    // A control that is not locked here is set at once.
    void SetEnabled(QWidget* control, bool enabled);
    void SetEnabled(QAction* control, bool enabled);
    // Locks whenever a run of the guard is active (at once when one is), and unlocks when it has
    // ended, until the lock is destroyed. The guard must outlive the lock.
    void Follow(RunGuard& runs);

private:
    struct Entry {
        QPointer<QObject> control;
        bool wanted = true;
    };
    static bool OwnState(const QObject* control);
    static void Apply(QObject* control, bool enabled);
    Entry* Find(const QObject* control);

    std::vector<Entry> entries_;
    bool locked_ = false;
    RunGuard* runs_ = nullptr;
    int listener_ = 0;
};

}  // namespace client

#pragma once
// The commands and inputs of a window that must not change what a run uses or where it writes:
// greyed out while the lock is on, and given back afterwards the state the window's own logic
// wants them in (the state each had when the lock began, or what the window set meanwhile
// through SetEnabled). A locked container greys out its children with it; children keep their
// own state, so only controls whose own logic changes their state while a run may be active need
// SetEnabled.
#include <QPointer>
#include <vector>

class QAction;
class QObject;
class QWidget;

namespace client {

class ControlLock {
public:
    void Add(QWidget* control);
    void Add(QAction* control);
    bool Locked() const { return locked_; }
    void SetLocked(bool locked);
    // The control's own state: applied at once while the lock is off, when it ends otherwise.
    // A control that is not locked here is set at once.
    void SetEnabled(QWidget* control, bool enabled);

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
};

}  // namespace client

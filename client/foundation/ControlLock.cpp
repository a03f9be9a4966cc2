/*
 * Disables a set of controls while a run is active and gives each its own state back afterwards.
 * Follow hooks SetLocked to a RunGuard; during the lock, SetEnabled on an added control only
 * records the wish, which unlocking applies.
 */
#include "foundation/ControlLock.h"

#include <QAction>
#include <QWidget>

#include "foundation/RunGuard.h"

namespace client {

ControlLock::~ControlLock() {
    // The listener captures this, so it must not outlive the lock.
    if (runs_) runs_->RemoveListener(listener_);
}

void ControlLock::Follow(RunGuard& runs) {
    if (runs_) runs_->RemoveListener(listener_);
    runs_ = &runs;
    listener_ = runs.AddListener([this](bool active) { SetLocked(active); });
    SetLocked(runs.Active());
}

void ControlLock::Add(QWidget* control) {
    // The state is read before Apply disables the control; otherwise unlocking would restore
    // false.
    entries_.push_back({control, OwnState(control)});
    if (locked_) Apply(control, false);
}

void ControlLock::Add(QAction* control) {
    entries_.push_back({control, OwnState(control)});
    if (locked_) Apply(control, false);
}

void ControlLock::SetLocked(bool locked) {
    // A second lock in a row would save the disabled state as the wanted one.
    if (locked == locked_) return;
    locked_ = locked;
    for (Entry& e : entries_) {
        if (!e.control) continue;
        if (locked) e.wanted = OwnState(e.control);
        Apply(e.control, locked ? false : e.wanted);
    }
}

void ControlLock::SetEnabled(QWidget* control, bool enabled) {
    Entry* e = Find(control);
    if (e && locked_) {
        e->wanted = enabled;
        return;
    }
    control->setEnabled(enabled);
}

void ControlLock::SetEnabled(QAction* control, bool enabled) {
    Entry* e = Find(control);
    if (e && locked_) {
        e->wanted = enabled;
        return;
    }
    control->setEnabled(enabled);
}

// A widget's isEnabled() is also false when just a parent is disabled; saving that would keep the
// widget disabled after the unlock.
bool ControlLock::OwnState(const QObject* control) {
    if (const auto* action = qobject_cast<const QAction*>(control)) return action->isEnabled();
    // The widget's own switch, whatever its parents are.
    return !static_cast<const QWidget*>(control)->testAttribute(Qt::WA_ForceDisabled);
}

void ControlLock::Apply(QObject* control, bool enabled) {
    if (auto* action = qobject_cast<QAction*>(control)) {
        action->setEnabled(enabled);
    } else {
        static_cast<QWidget*>(control)->setEnabled(enabled);
    }
}

ControlLock::Entry* ControlLock::Find(const QObject* control) {
    for (Entry& e : entries_)
        if (e.control == control) return &e;
    return nullptr;
}

}  // namespace client

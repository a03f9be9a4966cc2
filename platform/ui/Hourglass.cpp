/*
 * Drives Qt's override cursor from one flag: Qt stacks such cursors, so the flag lets through one
 * push and then one pop, and without a GUI application only the flag changes.
 */
#include "ui/Hourglass.h"

#include <QApplication>
#include <QCursor>

namespace ui {
namespace {
bool hourglassShown = false;

bool HaveGuiApplication() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}
}  // namespace

void SetHourglass() {
    if (hourglassShown) return;
    hourglassShown = true;
    if (HaveGuiApplication()) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void ClearHourglass() {
    if (!hourglassShown) return;
    hourglassShown = false;
    if (HaveGuiApplication()) QGuiApplication::restoreOverrideCursor();
}

bool HourglassShown() {
    return hourglassShown;
}

}  // namespace ui

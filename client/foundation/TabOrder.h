#pragma once
// The keyboard order of the client's windows: SetTabOrder puts each known window's listed
// controls first, in the listed order; every other control follows, keeping the order it had.
// The first listed control that can take the focus is the one that has it when the window
// opens.
// Windows and controls are found by objectName; control arrays are the controls named
// "<name>_<index>", taken in ascending index, and elements that are not loaded are skipped.
// A window that is not in the table keeps its order.
#include <QString>
#include <QStringList>

class QWidget;

namespace client {

void SetTabOrder(QWidget& window);

// The table: the listed controls of a window that exist at present, first first (empty for a
// window not in the table).
QList<QWidget*> ListedTabOrder(const QWidget& window);
// Whether the window has an entry.
bool HasTabOrder(const QString& windowName);
// The single controls the window's entry names that the window lacks (SetTabOrder warns of
// them); elements of control arrays may be missing and are not counted.
QStringList MissingTabOrderControls(const QWidget& window);

}  // namespace client

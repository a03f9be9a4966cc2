#pragma once
// Every control of the client's windows carries its original name as objectName, so that
// tests, tab order and the language routines find it by name.
#include <QString>
#include <QWidget>

namespace ui {

template <typename W>
W* MakeNamed(QWidget* parent, const QString& name) {
    auto* w = new W(parent);
    w->setObjectName(name);
    return w;
}

}  // namespace ui

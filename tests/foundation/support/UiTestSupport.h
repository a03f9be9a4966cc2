#pragma once
// Helpers for tests of windows and grids on the offscreen platform.
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>

#include "ui/ScriptedPromptService.h"

class QWidget;

// Readable test messages for Qt texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '{' << list.join(QStringLiteral(", ")).toStdString() << '}';
}

namespace uitest {

// Makes the program's QApplication once (tests run without a main of their own).
void EnsureGuiApplication();

// A base of test fixtures whose members are widgets: the application exists before them.
struct WithGuiApplication {
    WithGuiApplication() { EnsureGuiApplication(); }
};

// A scripted prompt service whose failures fail the running test.
std::unique_ptr<ui::ScriptedPromptService> MakeScriptedPrompts();

// objectNames of the window's named, focusable controls in keyboard order, starting after the
// window itself.
QStringList FocusOrder(QWidget& window);

}  // namespace uitest

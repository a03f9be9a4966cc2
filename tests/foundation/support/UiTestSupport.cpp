/*
 * Creates the shared application on demand, supplies prompts whose failures fail the test, and
 * reads a window's focus chain as names.
 */
#include "UiTestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QWidget>

namespace uitest {

void EnsureGuiApplication() {
    if (QApplication::instance()) return;
    // QApplication keeps a reference to argc and uses argv for its whole life, so these must be
    // static.
    static int argc = 1;
    static char name[] = "smsvantor-tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

std::unique_ptr<ui::ScriptedPromptService> MakeScriptedPrompts() {
    return std::make_unique<ui::ScriptedPromptService>(
        [](const QString& message) { ADD_FAILURE() << "prompt: " << message.toStdString(); });
}

QStringList FocusOrder(QWidget& window) {
    QStringList names;
    // The focus chain is a ring, so the walk ends on returning to the window.
    for (QWidget* w = window.nextInFocusChain(); w && w != &window; w = w->nextInFocusChain()) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
        if (w->focusPolicy() == Qt::NoFocus) continue;
        if (!names.contains(w->objectName())) names << w->objectName();
    }
    return names;
}

}  // namespace uitest

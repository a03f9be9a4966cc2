/*
 * Keeps a list of guarded window pointers in load order and a map from each modally shown window
 * to its last owner. Registration, lookup and the language broadcast work on the list, where a
 * destroyed window's entry turns null by itself and is swept out before the list is handed out.
 * Showing a window modally records its owner first, then takes one of three paths: the hook, the
 * dialog's own exec, or a local event loop. Nothing here locks, so calls belong on the GUI thread.
 */
#include "ui/FormRegistry.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QHash>
#include <QMetaMethod>
#include <QWindow>
#include <algorithm>

namespace ui {
namespace {

QList<QPointer<QWidget>>& Forms() {
    static QList<QPointer<QWidget>> forms;
    return forms;
}

ModalHook& Hook() {
    static ModalHook hook;
    return hook;
}

void Compact() {
    Forms().removeIf([](const QPointer<QWidget>& p) { return p.isNull(); });
}

// Keys are raw addresses, so an entry must go when its window is destroyed, or a later widget at
// the same address would inherit the owner. The guarded value reads null once the owner itself is
// gone.
QHash<const QWidget*, QPointer<QWidget>>& Owners() {
    static QHash<const QWidget*, QPointer<QWidget>> owners;
    return owners;
}

// Ends a local event loop when the watched window is hidden or destroyed.
class CloseWatcher : public QObject {
public:
    CloseWatcher(QWidget* form, QEventLoop* loop) : loop_(loop) { form->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide || event->type() == QEvent::Close) loop_->quit();
        // The event still travels on to the form; the filter only observes it.
        return false;
    }

private:
    QEventLoop* loop_;
};

void CallAdjustLanguageSettings(QWidget* form, int16_t nLanguage) {
    if (auto* f = dynamic_cast<FormInterface*>(form)) {
        f->AdjustLanguageSettings(nLanguage);
        return;
    }
    const QMetaObject* meta = form->metaObject();
    for (const char* signature : {"AdjustLanguageSettings(int)", "AdjustLanguageSettings(short)"}) {
        const int index = meta->indexOfMethod(QMetaObject::normalizedSignature(signature));
        if (index < 0) continue;
        const QMetaMethod method = meta->method(index);
        // The argument type given to invoke must match the declared parameter, so int and short
        // need separate calls.
        if (method.parameterType(0) == QMetaType::Int) {
            method.invoke(form, Qt::DirectConnection, Q_ARG(int, nLanguage));
        } else {
            method.invoke(form, Qt::DirectConnection, Q_ARG(short, nLanguage));
        }
        return;
    }
}

}  // namespace

void RegisterForm(QWidget* form) {
    if (!form) return;
    Compact();
    if (std::any_of(Forms().begin(), Forms().end(), [form](const QPointer<QWidget>& p) { return p == form; })) return;
    Forms().append(QPointer<QWidget>(form));
}

void UnregisterForm(QWidget* form) {
    Forms().removeIf([form](const QPointer<QWidget>& p) { return p.isNull() || p == form; });
}

bool IsFormLoaded(const QWidget* form) {
    return form &&
           std::any_of(Forms().begin(), Forms().end(), [form](const QPointer<QWidget>& p) { return p == form; });
}

QList<QWidget*> LoadedForms() {
    Compact();
    QList<QWidget*> result;
    for (const QPointer<QWidget>& p : Forms()) result.append(p.data());
    return result;
}

QWidget* FindLoadedForm(const QString& objectName) {
    for (QWidget* form : LoadedForms()) {
        if (form->objectName() == objectName) return form;
    }
    return nullptr;
}

void BroadcastAdjustLanguageSettings(int16_t nLanguage) {
    // The list is read afresh after each call, since a call may change it. With A and B loaded, if
    // A's call unloads B and loads C, the next pass picks C. Guarded pointers keep a new window at
    // a destroyed one's address from counting as done.
    QList<QPointer<QWidget>> done;
    for (;;) {
        QWidget* next = nullptr;
        for (QWidget* form : LoadedForms()) {
            if (!done.contains(QPointer<QWidget>(form))) {
                next = form;
                break;
            }
        }
        if (!next) return;
        done.append(QPointer<QWidget>(next));
        CallAdjustLanguageSettings(next, nLanguage);
    }
}

int ShowModal(QWidget* form, QWidget* owner) {
    if (!form) return 0;
    QWidget* ownerWindow = owner ? owner->window() : nullptr;
    // Connects on the first showing only, so repeated showings don't pile up connections.
    if (!Owners().contains(form)) {
        QObject::connect(form, &QObject::destroyed, [form] { Owners().remove(form); });
    }
    Owners()[form] = ownerWindow;
    form->setWindowModality(Qt::ApplicationModal);
    if (ownerWindow) {
        // The owner stays the owner without taking over the window's lifetime.
        form->winId();
        // winId() forces the native window into existence; without it windowHandle() could be null
        // and no transient parent would be set.
        ownerWindow->winId();
        if (form->windowHandle() && ownerWindow->windowHandle()) {
            form->windowHandle()->setTransientParent(ownerWindow->windowHandle());
        }
    }
    auto* dialog = qobject_cast<QDialog*>(form);
    if (Hook()) {
        // The hook may delete the form, so the guard is checked before each later use of form or
        // dialog.
        QPointer<QWidget> guard(form);
        form->show();
        Hook()(form);
        if (guard && guard->isVisible()) {
            if (dialog) {
                dialog->reject();
            } else {
                guard->close();
            }
        }
        return guard && dialog ? dialog->result() : 0;
    }
    if (dialog) return dialog->exec();
    QEventLoop loop;
    CloseWatcher watcher(form, &loop);
    QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    form->show();
    loop.exec(QEventLoop::DialogExec);
    return 0;
}

QWidget* ModalOwner(const QWidget* form) {
    if (!form) return nullptr;
    const auto it = Owners().constFind(form);
    return it == Owners().constEnd() ? nullptr : it->data();
}

void SetModalHook(ModalHook hook) {
    Hook() = std::move(hook);
}

}  // namespace ui

#pragma once
// An unexpected failure in a window's event handler (the database, the component, a file or the
// network raised) is reported to the user and the window stays: text 207 "An Error has occured:",
// CR LF and the error's description, in the current language, captioned ApplicationTitle, with a
// warning icon. No handler lets an exception reach Qt.
//
//   connect(cmdDelete, &QPushButton::clicked, this,
//           Guarded(state_, this, [this] { DeleteSelectedPhonebookRecords(); }));
#include <QString>
#include <concepts>
#include <exception>
#include <functional>
#include <utility>

class QWidget;

namespace client {

struct ClientState;

// The description of an error: a run-time error's (and a database error's) own text, else what().
QString FailureDescription(const std::exception& error);
// The same in the language, where the program words an error from its facts (a database whose
// log is still in use by another program, text 1121).
QString FailureDescription(int language, const std::exception& error);
// Text 207, CR LF and the description.
QString ErrorOccurredText(int language, const QString& description);
// The message of text 207 and the description.
void ShowErrorOccurred(const ClientState& state, const QString& description, QWidget* owner = nullptr);
// The same for an error; none for a write refused because the open database lost its name, of
// which the user is told once by the database's notice (DatabaseMoveNotice).
void ShowErrorOccurred(const ClientState& state, const std::exception& error, QWidget* owner = nullptr);
// Reports the exception being handled (call it inside a catch block).
void ReportCurrentFailure(const ClientState& state, QWidget* owner = nullptr);

// A slot that runs the handler and reports what it raises. Callable with the arguments the
// handler takes, so that Qt passes the signal's arguments as it would to the handler.
template <typename Handler>
class GuardedHandler {
public:
    GuardedHandler(const ClientState& state, QWidget* owner, Handler handler)
        : state_(&state), owner_(owner), handler_(std::move(handler)) {}

    template <typename... Args>
    requires std::invocable<Handler&, Args...>
    void operator()(Args&&... args) {
        try {
            std::invoke(handler_, std::forward<Args>(args)...);
        } catch (...) {
            ReportCurrentFailure(*state_, owner_);
        }
    }

private:
    const ClientState* state_;
    QWidget* owner_;
    Handler handler_;
};

template <typename Handler>
GuardedHandler<Handler> Guarded(const ClientState& state, QWidget* owner, Handler handler) {
    return GuardedHandler<Handler>(state, owner, std::move(handler));
}

}  // namespace client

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
// True for a failure the user is told of by the database's notice (DatabaseMoveNotice) instead:
// a write refused because the open database lost its name, and any failure of the database while
// the notice of a lost file waits to be shown (a later write of the same run, a refresh that
// looks for the file by its old name).
bool ToldByDatabaseNotice(const ClientState& state, const std::exception& error);
// True while the open database is a file that takes no writes (deleted, moved to another drive,
// or moved where its new name cannot be found) and the user has been told of it.
bool CurrentDatabaseLost(const ClientState& state);
// The same for an error; none for a failure the database's notice tells (above). A failure of
// the database after the user was told that it takes no writes is told in the language: where
// the database is, and where its copy is.
void ShowErrorOccurred(const ClientState& state, const std::exception& error, QWidget* owner = nullptr);
// Reports the exception being handled (call it inside a catch block).
void ReportCurrentFailure(const ClientState& state, QWidget* owner = nullptr);
// Reports a failure kept from an earlier catch block (std::current_exception()), for a command
// that reports its failure after it has shown what is left; nothing for a null one.
void ReportFailure(const ClientState& state, const std::exception_ptr& failure, QWidget* owner = nullptr);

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

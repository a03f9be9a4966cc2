#pragma once
// The program's application object. Beside what QApplication does, it is the last guard against
// an error that an event handler let escape: the error is reported as every handler reports one
// (text 207 and the error's description, in the current language) and the program goes on
// instead of ending. Handlers report their own failures first; this catches what none did.
#include <QApplication>

namespace client {

struct ClientState;

class SMSVantorApplication : public QApplication {
public:
    // The state gives the language and the caption of the report; it outlives the application.
    SMSVantorApplication(int& argc, char** argv, const ClientState& state);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    const ClientState& state_;
};

}  // namespace client

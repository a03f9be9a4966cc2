/*
 * Wraps event delivery in a catch-all: a failure is reported with the active window as parent, and
 * false is returned for that event.
 */
#include "mainwindow/SMSVantorApplication.h"

#include "foundation/FailureReport.h"

namespace client {

SMSVantorApplication::SMSVantorApplication(int& argc, char** argv, const ClientState& state)
    : QApplication(argc, argv), state_(state) {}

bool SMSVantorApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportCurrentFailure(state_, activeWindow());
        return false;
    }
}

}  // namespace client

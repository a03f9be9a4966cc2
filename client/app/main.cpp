// The SMSVantor desktop client: the main window, started on the database that the command line
// names (a file of the program folder, a path, "DESIGNMODE", or nothing for the default).
#include <QStringList>

#include "foundation/ClientState.h"
#include "mainwindow/SMSVantorApplication.h"
#include "mainwindow/StartUpFlow.h"

int main(int argc, char** argv) {
    client::ClientState state;
    client::SMSVantorApplication app(argc, argv, state);
    QApplication::setApplicationName(QStringLiteral("SMSVantor"));
    // The argument text as the program received it, arguments joined by blanks.
    const QString commandLine = QApplication::arguments().mid(1).join(QLatin1Char(' '));
    return client::RunProgram(app, state, commandLine);
}

// The SMSVantor desktop client: the main window, started on the database that the command line
// names (a file of the program folder, a path, "DESIGNMODE", or nothing for the default).
#include <QApplication>
#include <QStringList>

#include "foundation/ClientState.h"
#include "mainwindow/StartUpFlow.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("SMSVantor"));
    client::ClientState state;
    // The argument text as the program received it, arguments joined by blanks.
    const QString commandLine = QApplication::arguments().mid(1).join(QLatin1Char(' '));
    return client::RunProgram(app, state, commandLine);
}

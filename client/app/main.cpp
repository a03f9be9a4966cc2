// The SMSVantor desktop client: the main window, started on the database that the command line
// names (a file of the program folder, a path, "DESIGNMODE", or nothing for the default). The
// first start on an account makes the program folder with its default database.
#include <QIcon>
#include <QStringList>
#include <optional>

#include "ProgramFolderSetup.h"
#include "ProgramStart.h"
#include "foundation/ClientState.h"
#include "mainwindow/SMSVantorApplication.h"
#include "mainwindow/StartUpFlow.h"

int main(int argc, char** argv) {
    client::ClientState state;
    client::SMSVantorApplication app(argc, argv, state);
    QApplication::setApplicationName(QStringLiteral("SMSVantor"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/smsvantor.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("smsvantor"));
    // The argument text as the program received it, arguments joined by blanks.
    const std::optional<QString> commandLine =
        client::PrepareStart(state, argc, argv, QApplication::arguments().mid(1).join(QLatin1Char(' ')),
                             client::ShippedFilesFolder(QApplication::applicationDirPath()));
    if (!commandLine) return 1;
    return client::RunProgram(app, state, *commandLine);
}

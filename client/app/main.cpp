// The SMSVantor desktop client: the main window, started on the database that the command line
// names (a file of the program folder, a path, "DESIGNMODE", or nothing for the default). The
// first start on an account makes the program folder with its default database.
#include <QIcon>
#include <QStringList>

#include "OrphanedLogNotice.h"
#include "ProgramFolderSetup.h"
#include "StartNames.h"
#include "foundation/ClientState.h"
#include "foundation/LastLanguage.h"
#include "mainwindow/SMSVantorApplication.h"
#include "mainwindow/StartUpFlow.h"
#include "ui/PromptService.h"

int main(int argc, char** argv) {
    client::ClientState state;
    client::SMSVantorApplication app(argc, argv, state);
    QApplication::setApplicationName(QStringLiteral("SMSVantor"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/smsvantor.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("smsvantor"));
    // A name the program could not find (a database, a program folder whose bytes are not UTF-8)
    // ends the start before anything is made in its place (said in the language last used: no
    // database has been read yet).
    if (const QString refusal = client::UnusableStartNameText(argc, argv, client::LastUsedLanguage());
        !refusal.isEmpty()) {
        ui::MsgBox(refusal, ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Critical, ui::MsgBoxDefault::Button1,
                   QApplication::applicationName());
        return 1;
    }
    // The argument text as the program received it, arguments joined by blanks.
    const QString commandLine = QApplication::arguments().mid(1).join(QLatin1Char(' '));
    // A log that belongs to no database, found where a database is made or opened, is put aside
    // and the user told.
    client::InstallOrphanedLogNotice(state);
    QString error;
    if (!client::PrepareProgramFolder(commandLine, client::ShippedFilesFolder(QApplication::applicationDirPath()),
                                      error)) {
        ui::MsgBox(error, ui::MsgBoxButtons::OKOnly, ui::MsgBoxIcon::Critical, ui::MsgBoxDefault::Button1,
                   QApplication::applicationName());
        return 1;
    }
    return client::RunProgram(app, state, commandLine);
}

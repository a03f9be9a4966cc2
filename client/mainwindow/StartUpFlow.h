#pragma once
// The program's start: the main window is loaded on the command line; a failure of the start-up
// routine is shown in a message box captioned with the application title and ends the program
// with status 1.
#include <QString>
#include <memory>

class QApplication;

namespace client {

struct ClientState;
class frmSMSVantor;

// Connects the main window's General Settings command to the general settings dialog.
void InstallGeneralSettingsDialog(frmSMSVantor& window);
// The database file a command line names: a file of the program folder, or a path (one with a
// "/"); empty for none (nothing, or "DESIGNMODE": the program folder's default database).
QString CommandLineDatabasePath(const QString& commandLine);
// Before the start makes or opens its database (the one the command line names, or the default
// one): when the program made a copy of that database as it was deleted or moved to another drive
// while open (SavedCopyRecord.h), the user is told where the copy is and asked whether to go on
// with it (texts 1085 when the database is not there, 1086 when a file has its name again), once.
// When the database was renamed or moved whole within its file system while the program had it
// open (1080), and nothing has its name now, the start says where it is (text 1210, when that name
// still leads to the same file) and asks whether to open it there: No forgets it (the start goes
// on as before, a first start making a new database at the name), Yes opens it and the next start
// on the name asks again.
// Returns the command line to start with: the copy's or the renamed file's path on Yes, else the
// one given.
QString OfferSavedCopyAtStart(const QString& commandLine, int language);
// Makes and loads the main window; null after a failure (already reported).
std::unique_ptr<frmSMSVantor> LoadMainWindow(ClientState& state, const QString& commandLine);
// Loads the main window, shows it and runs the event loop; returns the exit status.
int RunProgram(QApplication& app, ClientState& state, const QString& commandLine);

}  // namespace client

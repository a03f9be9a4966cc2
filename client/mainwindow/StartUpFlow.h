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
// Makes and loads the main window; null after a failure (already reported).
std::unique_ptr<frmSMSVantor> LoadMainWindow(ClientState& state, const QString& commandLine);
// Loads the main window, shows it and runs the event loop; returns the exit status.
int RunProgram(QApplication& app, ClientState& state, const QString& commandLine);

}  // namespace client

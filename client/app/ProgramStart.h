#pragma once
// The start of the program before its main window: the names it is started with checked, the
// program's copy of a database that was deleted or moved to another drive offered (or the
// database itself at the name it was renamed to), the program
// folder made at the first start. No database has been read yet, so its messages speak the
// language the program last used (texts and Qt's buttons), under the program's title, as every
// later message box.
//
//   const std::optional<QString> commandLine = client::PrepareStart(state, argc, argv, line, shipped);
//   if (!commandLine) return 1;   // the user has been told why
//   return client::RunProgram(app, state, *commandLine);
#include <QString>
#include <optional>

namespace client {

struct ClientState;

// The command line to load the main window with (the copy's or the renamed file's path when the
// user chose to go on with it), or nothing when the start ends here.
std::optional<QString> PrepareStart(ClientState& state, int argc, const char* const* argv, const QString& commandLine,
                                    const QString& shippedFolder);

}  // namespace client

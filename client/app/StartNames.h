#pragma once
// Names the program is started with that it cannot use. Qt keeps file names as text and reads a
// name's bytes as UTF-8: a name of other bytes (a Latin-1 "é" alone) becomes another name, so a
// database named on the command line would be "Could not find file" and a program folder named by
// the environment a second, empty one made beside the first. Such a start is refused, naming the
// name, before anything is made.
//
//   const QString refusal = client::UnusableStartNameText(argc, argv);
//   if (!refusal.isEmpty()) { show it; return 1; }
#include <QString>

namespace client {

// The folders the program and its component find through the environment, in the order asked.
inline constexpr const char* kFolderVariables[] = {"SMSVANTOR_HOME", "TELVIO112_HOME", "XDG_DATA_HOME",
                                                   "XDG_CONFIG_HOME", "HOME"};

// Text 1105 of the language for the first argument (argv[1] on) or folder variable whose bytes
// are not UTF-8; empty when every one is.
QString UnusableStartNameText(int argc, const char* const* argv, int language = 1);

}  // namespace client

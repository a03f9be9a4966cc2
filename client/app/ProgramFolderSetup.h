#pragma once
// The first start of the program on an account. The program folder is the user's own, so the
// program's first start does the installation's work there: when the command line names no
// database (empty or "DESIGNMODE") and the program folder has no "SMSVantor.db", it makes the
// folder with its Images folder, an empty database (the schema built into the program, the
// networks of the installed provider file) and the hosts files shipped with the installation
// that the folder lacks. A database named on the command line is never made; the start-up
// reports a missing one. A program folder that is there already (made by an earlier build, by the
// build tree's program or by hand) gets the shipped hosts files it lacks at the first start of
// each build; files there are kept, and one the user removes later stays removed.
//
//   QString error;
//   if (!client::PrepareProgramFolder(commandLine, shippedFolder, error)) { report error; exit }
#include <QString>

namespace client {

// The folder of the shipped files of an installation ("share/smsvantor") for a program in
// programFolder ("bin").
QString ShippedFilesFolder(const QString& programFolder);

// Makes what the program folder lacks as described above. True when the start can go on (also
// when nothing was to be made); false with the reason in error when the folder, the database or
// a hosts file could not be made (a database that could not be made whole is not left behind).
// Throws db::LogInUseError when another program still uses a log at the database's name.
bool PrepareProgramFolder(const QString& commandLine, const QString& shippedFolder, QString& error);

}  // namespace client

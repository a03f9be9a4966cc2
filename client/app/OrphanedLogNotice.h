#pragma once
// Tells the user, in a message box, of every log that belonged to no database and was put aside
// (see db/OrphanedLog.h), wherever in the program that happens: at the first start's making of
// the database and at the opening of a file that is empty or new. In the language of the
// settings once they are loaded, in English before.
//
//   client::InstallOrphanedLogNotice(state);   // once, before anything opens a database
namespace client {

struct ClientState;

void InstallOrphanedLogNotice(const ClientState& state);

}  // namespace client

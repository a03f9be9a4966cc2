#pragma once
// The two folders of the installation:
// - the program folder ($SMSVANTOR_HOME, else $XDG_DATA_HOME/SMSVantor, else
//   ~/.local/share/SMSVantor): the default database, hosts files, Images/, the logo cache;
// - the component folder ($TELVIO112_HOME, else $XDG_DATA_HOME/telvio112): telvio.lic,
//   error.log and the component's configuration.
// Both are returned without a trailing "/" and are not created here.
#include <QString>

namespace os {

QString ProgramFolder();
QString ComponentFolder();
// The path with "/" appended when its last character is not "/".
QString EnsureTrailingSlash(const QString& path);

}  // namespace os

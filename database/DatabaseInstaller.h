#pragma once
// Creating the empty database of an installation (the smsvantor-createdb tool uses this; so do
// the test fixtures).
//
//   install::CreateDatabaseFile("/home/u/.local/share/SMSVantor/SMSVantor.db");
//   int rows = install::ImportNetworks(path, "/usr/share/mobile-broadband-provider-info/serviceproviders.xml");
//
// Errors are thrown as std::runtime_error with a message for the user.
#include <QString>

namespace install {

// The text of schema.sql built into the program.
QString SchemaSql();

// Creates a new database file at path with the seven tables and their indexes. Refuses (throws)
// when anything exists at path already; the folder must exist. On failure no file is left behind.
void CreateDatabaseFile(const QString& path);

// Fills the Networks table of the database at path from a serviceproviders.xml file of
// mobile-broadband-provider-info: one row per network id (country name, provider name, MCC, MNC),
// numbered from 1 in file order, in one transaction. Returns the number of rows written.
// Throws for a file that cannot be read or is not such an XML file (then nothing is written).
int ImportNetworks(const QString& databasePath, const QString& providersXmlPath);

// The database of an installation: CreateDatabaseFile, then ImportNetworks from the provider file
// unless providersXmlPath is empty. Returns the number of networks. On failure (throws) no
// database is left at path.
int CreateInstallationDatabase(const QString& path, const QString& providersXmlPath);

// Debian's location of that file.
inline constexpr const char* kDefaultProvidersFile = "/usr/share/mobile-broadband-provider-info/serviceproviders.xml";

}  // namespace install

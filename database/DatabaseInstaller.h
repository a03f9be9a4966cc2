#pragma once
// Creating the empty database of an installation (the smsvantor-createdb tool uses this; so do
// the test fixtures).
//
//   install::CreateDatabaseFile("/home/u/.local/share/SMSVantor/SMSVantor.db");
//   int rows = install::ImportNetworks(path, "/usr/share/mobile-broadband-provider-info/serviceproviders.xml");
//
// Errors are thrown as std::runtime_error with a message for the user.
#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace install {

// Thrown when the database's name is taken already (also when another process named its own
// database there a moment before this one could).
class DatabaseExists : public std::runtime_error {
public:
    explicit DatabaseExists(const QString& path);
};

// The text of schema.sql built into the program.
QString SchemaSql();

// Creates a new database file at path with the seven tables and their indexes. Refuses
// (throws DatabaseExists) when anything exists at path already; the folder must exist. The file is
// built whole at a name of its own in the same folder, written to the disk, and then takes its name
// without replacing anything there (the folder synced, so that the name survives a power cut); a
// -wal or -shm left at that name by no live connection is put aside first (db/OrphanedLog.h). The
// name is looked at again just before, under the folder's naming lock (FolderNamingLock), so that
// makers of this program never touch the log of a database another one has just named. On failure
// no file is left behind.
void CreateDatabaseFile(const QString& path);

// The turn of one maker of this program at a time to name a file in a folder (a database, and the
// first start's record of the shipped hosts files): an exclusive lock (flock) on a file of its own
// in the folder, ".smsvantor-naming.lock", which the holder removes when it is done. Waits at most
// a minute for another holder (one stopped while it held the lock); then it goes on without, as
// the makers look at the name again before they name theirs.
class FolderNamingLock {
public:
    explicit FolderNamingLock(const QString& folder);
    ~FolderNamingLock();
    FolderNamingLock(const FolderNamingLock&) = delete;
    FolderNamingLock& operator=(const FolderNamingLock&) = delete;

private:
    QByteArray name_;
    int fd_ = -1;
};

// Fills the Networks table of the database at path from a serviceproviders.xml file of
// mobile-broadband-provider-info: one row per network id (country name, provider name, MCC, MNC),
// numbered from 1 in file order, in one transaction. Returns the number of rows written.
// Throws for a file that cannot be read or is not such an XML file (then nothing is written).
int ImportNetworks(const QString& databasePath, const QString& providersXmlPath);

// The journal mode a new database file is marked with.
enum class NewDatabaseMode {
    // Never in WAL mode, as a file made by a tool is until a program opens it: a log found beside
    // it then belongs to no database (db/OrphanedLog.h).
    Rollback,
    // The program's own mode, for a database its maker opens at once (the first start): no opening
    // switches it. A switch needs the write lock at once and fails without waiting ("database is
    // locked") when another start holds it, switching the same new database a moment before.
    Wal,
};

// The database of an installation: as CreateDatabaseFile, with the networks of the provider file
// (none when providersXmlPath is empty) in the file before it takes its name, so that the name
// never shows a database without them, marked in the mode given. Returns the number of networks.
// On failure (throws) no database is left at path.
int CreateInstallationDatabase(const QString& path, const QString& providersXmlPath,
                               NewDatabaseMode mode = NewDatabaseMode::Rollback);

// For tests of starts at the same moment: with SMSVANTOR_TEST_STARTS_TOGETHER="<folder>:<count>"
// set, waits (at most a minute) until that many processes have come this far for the file named,
// each noting itself in the folder, so that they all go on at once (a database then takes its name
// under the folder's naming lock, one at a time). Nothing otherwise.
void WaitForStartsTogether(const QString& path);

// Debian's location of that file.
inline constexpr const char* kDefaultProvidersFile = "/usr/share/mobile-broadband-provider-info/serviceproviders.xml";

}  // namespace install

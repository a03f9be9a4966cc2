// smsvantor-createdb: creates the empty database of an installation.
//
//   smsvantor-createdb <path> [--providers <serviceproviders.xml>]
//
// Creates <path> with the tables of schema.sql (refusing to overwrite anything) and fills the
// Networks table from the provider file, by default Debian's mobile-broadband-provider-info file
// when it is installed; "--providers ''" leaves Networks empty. A -wal or -shm left at <path> by a
// database that had that name before is put aside under a name that says so, and the tool tells.
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>
#include <exception>

#include "DatabaseInstaller.h"
#include "db/OrphanedLog.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    QString path, providers;
    bool providersGiven = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--providers" && i + 1 < args.size()) {
            providers = args[++i];
            providersGiven = true;
        } else if (args[i] == "--help" || args[i] == "-h") {
            out << "usage: smsvantor-createdb <path> [--providers <serviceproviders.xml>]\n";
            return 0;
        } else if (path.isEmpty() && !args[i].startsWith("--")) {
            path = args[i];
        } else {
            err << "usage: smsvantor-createdb <path> [--providers <serviceproviders.xml>]\n";
            return 2;
        }
    }
    if (path.isEmpty()) {
        err << "usage: smsvantor-createdb <path> [--providers <serviceproviders.xml>]\n";
        return 2;
    }
    if (!providersGiven && QFileInfo::exists(install::kDefaultProvidersFile))
        providers = install::kDefaultProvidersFile;
    db::SetOrphanedLogObserver([&out](const std::vector<db::OrphanedLogSetAside>& logs) {
        for (const db::OrphanedLogSetAside& log : logs) {
            out << "The log '" << log.from << "' belongs to no database (the database that had the name '"
                << log.database << "' was moved or deleted); it was put aside as '" << log.to << "'.\n";
        }
        out.flush();
    });
    try {
        const int networks = install::CreateInstallationDatabase(path, providers);
        out << "Created " << path << " (" << networks << " networks)\n";
        return 0;
    } catch (const std::exception& e) {
        err << "smsvantor-createdb: " << e.what() << "\n";
        return 1;
    }
}

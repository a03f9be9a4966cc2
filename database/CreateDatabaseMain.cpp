// smsvantor-createdb: creates the empty database of an installation.
//
//   smsvantor-createdb <path> [--providers <serviceproviders.xml>]
//
// Creates <path> with the tables of schema.sql (refusing to overwrite anything) and fills the
// Networks table from the provider file, by default Debian's mobile-broadband-provider-info file
// when it is installed; "--providers ''" leaves Networks empty. A -wal or -shm left at <path> by a
// database that had that name before is put aside under a name that says so, and the tool tells.
// A name whose bytes are not UTF-8 is refused, naming it.
#include <QByteArrayView>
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
    // Qt reads a name's bytes as UTF-8: a name of other bytes (a Latin-1 "é" alone) would become
    // another one, whose folder does not exist or is another. Such a name is refused for what it
    // is, shown as a file manager shows it.
    for (int i = 1; i < argc; ++i) {
        if (QByteArrayView(argv[i]).isValidUtf8()) continue;
        err << "smsvantor-createdb: The name " << QString::fromUtf8(argv[i])
            << " is not valid UTF-8. The tool makes databases only in files and folders whose names are UTF-8: it "
               "would not find this one, or would make another in its place. Please rename it (or name another) "
               "and try again.\n";
        return 1;
    }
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

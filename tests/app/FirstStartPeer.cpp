// A first start of the program as far as its program folder goes, in a process of its own, for
// the tests of first starts at the same moment:
//
//   app_first_start_peer <shipped folder> [--save <name> <marker file>]
//
// Waits for a line on its input (so that several start their work together), then prepares the
// program folder ($SMSVANTOR_HOME) as the program does when started without a database. Exit
// status 0 when the start can go on; 1 with the message on its output otherwise.
//
// With --save it then goes on as the window would: opens the database, stores a phone book entry
// of that name, makes the marker file, and keeps the database open, reading commands:
//   save <name>    stores another entry; answers "saved"
//   read           begins a read on a connection of its own, so that what is stored from then on
//                  stays in the log (as another program's reader keeps it there); answers "reading"
//   die            ends at once (SIGKILL), the database and its log as they are
//   close          closes the database and ends
// A log put aside on the way is said on its output ("put aside <log>").
#include <sqlite3.h>
#include <sys/prctl.h>

#include <csignal>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <cstdio>

#include "ProgramFolderSetup.h"
#include "db/Database.h"
#include "db/OrphanedLog.h"
#include "os/Folders.h"

int main(int argc, char** argv) {
    // A test may take its stacks (a debugger attaching) when it does not end in time.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    QCoreApplication app(argc, argv);
    const bool save = argc == 5 && QByteArray(argv[2]) == "--save";
    if (argc != 2 && !save) return 2;
    QTextStream out(stdout);
    db::SetOrphanedLogObserver([&out](const std::vector<db::OrphanedLogSetAside>& logs) {
        for (const db::OrphanedLogSetAside& log : logs) out << "put aside " << log.from << "\n";
        out.flush();
    });
    char line[8];
    if (!std::fgets(line, sizeof line, stdin)) return 2;
    QString error;
    if (!client::PrepareProgramFolder(QString(), QString::fromLocal8Bit(argv[1]), error)) {
        out << error << "\n";
        return 1;
    }
    if (!save) return 0;
    try {
        db::Database database = db::Database::Open(QDir(os::ProgramFolder()).filePath(QStringLiteral("SMSVantor.db")));
        database.Execute(QStringLiteral("insert into Phonebook (sName, sNumber) values (?, '0049170000')"),
                         {QString::fromLocal8Bit(argv[3])});
        QFile marker(QString::fromLocal8Bit(argv[4]));
        if (!marker.open(QIODevice::WriteOnly)) return 2;
        marker.close();
        sqlite3* reader = nullptr;
        char command[256];
        while (std::fgets(command, sizeof command, stdin)) {
            const QString text = QString::fromLocal8Bit(command).trimmed();
            if (text == QLatin1String("close")) return 0;
            if (text == QLatin1String("die")) ::raise(SIGKILL);
            if (text == QLatin1String("read")) {
                const QByteArray path = QFile::encodeName(database.Path());
                if (sqlite3_open_v2(path.constData(), &reader, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
                    sqlite3_exec(reader, "begin; select count(*) from Phonebook", nullptr, nullptr, nullptr) !=
                        SQLITE_OK)
                    return 2;
                out << "reading\n";
                out.flush();
                continue;
            }
            if (!text.startsWith(QLatin1String("save "))) return 2;
            database.Execute(QStringLiteral("insert into Phonebook (sName, sNumber) values (?, '0049170000')"),
                             {text.mid(5)});
            out << "saved\n";
            out.flush();
        }
        return 2;
    } catch (const std::exception& e) {
        out << e.what() << "\n";
        return 1;
    }
    return 0;
}

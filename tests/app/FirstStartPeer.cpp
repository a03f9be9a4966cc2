// A first start of the program as far as its program folder goes, in a process of its own, for
// the tests of first starts at the same moment:
//
//   app_first_start_peer <shipped folder>
//
// Waits for a line on its input (so that several start their work together), then prepares the
// program folder ($SMSVANTOR_HOME) as the program does when started without a database. Exit
// status 0 when the start can go on; 1 with the message on its output otherwise.
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "ProgramFolderSetup.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    char line[8];
    if (!std::fgets(line, sizeof line, stdin)) return 2;
    QString error;
    if (client::PrepareProgramFolder(QString(), QString::fromLocal8Bit(argv[1]), error)) return 0;
    QTextStream(stdout) << error << "\n";
    return 1;
}

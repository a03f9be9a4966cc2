// A second program instance's Send lock, for tests with two holders of the program's own code:
// it opens the database by the name given and tries to take the Send lock as the Send does.
//
//   send_lock_peer <database>
// prints one line: "Held", "Busy", "Failed <problem>" or "NotOpened <error>". Holding the lock it
// keeps it until its standard input ends (or a line arrives), then lets it go and ends.
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "db/Database.h"
#include "sending/SendLock.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: send_lock_peer <database>\n");
        return 2;
    }
    QTextStream out(stdout);
    db::Database database;
    try {
        database = db::Database::Open(QString::fromLocal8Bit(argv[1]));
    } catch (const std::exception& e) {
        out << "NotOpened " << e.what() << Qt::endl;
        return 0;
    }
    client::SendLock lock = client::SendLock::TryAcquire(database);
    switch (lock.Outcome()) {
        case client::SendLock::Result::Held:
            out << "Held" << Qt::endl;
            break;
        case client::SendLock::Result::Busy:
            out << "Busy" << Qt::endl;
            return 0;
        case client::SendLock::Result::Failed:
            out << "Failed " << lock.Problem() << Qt::endl;
            return 0;
    }
    std::string line;
    std::getline(std::cin, line);
    return 0;
}

// A second program on one database file, for the tests of what instances of the program do to
// each other's indexes. It reads one command per line from its standard input and answers each
// with one line:
//   open               opens the file as the program does (db::Database::Open): "opened <ms>"
//   indexes <table>    the names of the table's indexes: "indexes <name> <name> ..."
//   setaside <table>   db::DeferredIndexes on the table: "set aside <n>" or "failed <text>"
//   restore            db::DeferredIndexes::Restore: "restored" or "failed <text>"
//   lock               a connection of its own takes the write lock and keeps it: "locked" or "failed <text>"
//   unlock             that connection lets it go: "unlocked"
//   close              every handle of the file goes, the connection closes: "closed"
//   exit               ends normally
// The file is the first argument. Killed, it leaves what it held as a crashed program does.
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QString>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "db/Database.h"
#include "db/DeferredIndexes.h"
#include "db/Statement.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: db_index_peer <database>\n";
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    std::optional<db::Database> database;
    std::unique_ptr<db::DeferredIndexes> indexes;
    sqlite3* locker = nullptr;
    const auto answer = [](const QString& line) { std::cout << line.toStdString() << std::endl; };
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString command = QString::fromStdString(line).trimmed();
        const QString argument = command.section(QLatin1Char(' '), 1);
        try {
            if (command == QLatin1String("open")) {
                QElapsedTimer clock;
                clock.start();
                database = db::Database::Open(path);
                answer(QStringLiteral("opened %1").arg(clock.elapsed()));
            } else if (command.startsWith(QLatin1String("indexes "))) {
                if (!database) database = db::Database::Open(path, db::Database::TableCheck::None);
                db::Statement st(database->Handle(),
                                 QStringLiteral("select name from sqlite_master where type = 'index' and sql is not "
                                                "null and tbl_name = ? collate nocase order by name"));
                st.BindAll({argument});
                QString names = QStringLiteral("indexes");
                while (st.Step()) names += QLatin1Char(' ') + st.Column(0).toString();
                answer(names);
            } else if (command.startsWith(QLatin1String("setaside "))) {
                if (!database) database = db::Database::Open(path);
                indexes = std::make_unique<db::DeferredIndexes>(*database, argument);
                answer(QStringLiteral("set aside %1").arg(indexes->Pending()));
            } else if (command == QLatin1String("restore")) {
                indexes->Restore();
                answer(QStringLiteral("restored"));
            } else if (command == QLatin1String("lock")) {
                if (!locker && sqlite3_open(argv[1], &locker) != SQLITE_OK) throw std::runtime_error("cannot open");
                char* message = nullptr;
                if (sqlite3_exec(locker, "BEGIN IMMEDIATE", nullptr, nullptr, &message) != SQLITE_OK) {
                    const std::string text = message ? message : "?";
                    sqlite3_free(message);
                    throw std::runtime_error(text);
                }
                answer(QStringLiteral("locked"));
            } else if (command == QLatin1String("unlock")) {
                // The connection goes with its lock: open beside the program's own connection, it
                // would lose its locks when that one's file descriptor closes.
                sqlite3_exec(locker, "ROLLBACK", nullptr, nullptr, nullptr);
                sqlite3_close_v2(locker);
                locker = nullptr;
                answer(QStringLiteral("unlocked"));
            } else if (command == QLatin1String("close")) {
                indexes.reset();
                database.reset();
                answer(QStringLiteral("closed"));
            } else if (command == QLatin1String("exit")) {
                break;
            } else {
                answer(QStringLiteral("unknown command"));
            }
        } catch (const std::exception& e) {
            answer(QStringLiteral("failed ") + QString::fromLocal8Bit(e.what()));
        }
    }
    indexes.reset();
    database.reset();
    if (locker) sqlite3_close(locker);
    return 0;
}

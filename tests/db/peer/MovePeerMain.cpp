// The program's database layer in a process of its own, for the tests of a database file that is
// renamed, moved or deleted while it is open. It opens the file as the program does and keeps a
// recordset open on it (as the program's windows do), then reads one command per line from its
// standard input and answers each with one line:
//   write <n>      commits n Templates rows, each in a transaction of its own (the odd attempts
//                  through a transaction, the even ones by a single statement): "stored <rows stored
//                  so far>",
//                  or "failed <rows stored so far> <description>" at the first that fails
//   open <path>    opens a database (db::Database::Open) while the first stays open and keeps it;
//                  the writes go through this handle from now on: "opened <its path>" or "failed
//                  <description>"
//   begin          opens a transaction on the handle the writes go through: "begun"
//   insert <n>     adds n Templates rows in it: "inserted"
//   commit         commits it: "stored <rows stored so far>" or "failed <rows stored so far> <description>"
//   release        closes the recordset and every handle but the first: "released"
//   notices        what the file name observer was told: "notices <kind>:<previous>><current>;...", a
//                  deleted file's with "|saved=<copy>" or "|problem=<why no copy>"
//   look           looks at the file's name (as the main window does before it closes): "looked"
//   close          closes every handle, the connection closes (without a look of the caller's, as
//                  Open Database closes the database it had): "closed <notices as above>"
//   bind <a> <b>   (in a mount namespace of its own) binds the file a over b, opens a, then b:
//                  "opened", "refused <description>", or "skip <why>" when it cannot mount
// The file is the first argument. Killed, it leaves what it held as a crashed program does.
#include <sys/mount.h>

#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "db/Database.h"
#include "db/Recordset.h"
#include "db/Transaction.h"

namespace {

QString Kind(db::Database::FileNameChange::Kind kind) {
    switch (kind) {
        case db::Database::FileNameChange::Kind::Moved:
            return QStringLiteral("moved");
        case db::Database::FileNameChange::Kind::Unnamed:
            return QStringLiteral("unnamed");
        default:
            return QStringLiteral("deleted");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: db_move_peer <database> | db_move_peer bind <a> <b>\n";
        return 2;
    }
    const auto answer = [](const QString& line) { std::cout << line.toStdString() << std::endl; };
    if (std::strcmp(argv[1], "bind") == 0 && argc == 4) {
        if (::mount(argv[2], argv[3], nullptr, MS_BIND, nullptr) != 0) {
            answer(QStringLiteral("skip ") + QString::fromLocal8Bit(std::strerror(errno)));
            return 0;
        }
        try {
            db::Database first = db::Database::Open(QString::fromLocal8Bit(argv[2]));
            db::Database second = db::Database::Open(QString::fromLocal8Bit(argv[3]));
            answer(QStringLiteral("opened"));
        } catch (const std::exception& e) {
            answer(QStringLiteral("refused ") + QString::fromLocal8Bit(e.what()));
        }
        return 0;
    }

    QStringList notices;
    db::Database::SetFileNameObserver([&notices](const db::Database::FileNameChange& change) {
        QString notice =
            Kind(change.kind) + QLatin1Char(':') + change.previousPath + QLatin1Char('>') + change.currentPath;
        if (!change.savedPath.isEmpty()) notice += QStringLiteral("|saved=") + change.savedPath;
        if (!change.problem.isEmpty()) notice += QStringLiteral("|problem=") + change.problem;
        notices << notice;
    });
    db::Database database = db::Database::Open(QString::fromLocal8Bit(argv[1]));
    auto recordset = std::make_unique<db::Recordset>(database, QStringLiteral("select * from Templates"));
    std::optional<db::Database> other;
    std::optional<db::Transaction> held;
    long long inserted = 0;
    long long stored = 0;
    long long attempts = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString command = QString::fromStdString(line).trimmed();
        const QString argument = command.section(QLatin1Char(' '), 1);
        if (command.startsWith(QLatin1String("write "))) {
            const int n = argument.toInt();
            QString failure;
            for (int i = 0; i < n && failure.isEmpty(); ++i) {
                const QString text = QStringLiteral("row %1").arg(stored + 1);
                db::Database& target = other ? *other : database;
                try {
                    if (++attempts % 2 == 1) {
                        db::Transaction tx(target);
                        target.Execute(QStringLiteral("insert into Templates (Message) values (?)"), {text});
                        tx.Commit();
                    } else {
                        target.Execute(QStringLiteral("insert into Templates (Message) values (?)"), {text});
                    }
                    ++stored;
                } catch (const std::exception& e) {
                    failure = QString::fromLocal8Bit(e.what());
                }
            }
            answer(failure.isEmpty() ? QStringLiteral("stored %1").arg(stored)
                                     : QStringLiteral("failed %1 %2").arg(stored).arg(failure));
        } else if (command == QLatin1String("begin")) {
            try {
                held.emplace(other ? *other : database);
                answer(QStringLiteral("begun"));
            } catch (const std::exception& e) {
                answer(QStringLiteral("failed %1 %2").arg(stored).arg(QString::fromLocal8Bit(e.what())));
            }
        } else if (command.startsWith(QLatin1String("insert "))) {
            db::Database& target = other ? *other : database;
            for (int i = 0; i < argument.toInt(); ++i)
                target.Execute(QStringLiteral("insert into Templates (Message) values (?)"),
                               {QStringLiteral("held row %1").arg(++inserted)});
            answer(QStringLiteral("inserted"));
        } else if (command == QLatin1String("commit")) {
            try {
                held->Commit();
                stored += inserted;
                answer(QStringLiteral("stored %1").arg(stored));
            } catch (const std::exception& e) {
                answer(QStringLiteral("failed %1 %2").arg(stored).arg(QString::fromLocal8Bit(e.what())));
            }
            held.reset();
            inserted = 0;
        } else if (command.startsWith(QLatin1String("open "))) {
            try {
                other = db::Database::Open(argument);
                answer(QStringLiteral("opened ") + other->Path());
            } catch (const std::exception& e) {
                answer(QStringLiteral("failed ") + QString::fromLocal8Bit(e.what()));
            }
        } else if (command == QLatin1String("release")) {
            recordset.reset();
            other.reset();
            answer(QStringLiteral("released"));
        } else if (command == QLatin1String("notices")) {
            answer(QStringLiteral("notices ") + notices.join(QLatin1Char(';')));
        } else if (command == QLatin1String("look")) {
            try {
                database.CheckFileName();
            } catch (const std::exception&) {
            }
            answer(QStringLiteral("looked"));
        } else if (command == QLatin1String("close")) {
            recordset.reset();
            other.reset();
            database.Close();
            answer(QStringLiteral("closed ") + notices.join(QLatin1Char(';')));
            return 0;
        } else {
            answer(QStringLiteral("unknown"));
        }
    }
    return 0;
}

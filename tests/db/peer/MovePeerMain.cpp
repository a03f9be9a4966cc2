// The program's database layer in a process of its own, for the tests of a database file that is
// renamed, moved or deleted while it is open. It opens the file as the program does and keeps a
// recordset open on it (as the program's windows do), then runs an event loop, as the program
// does (the layer's idle checkpoint runs from it), and reads one command per line from its
// standard input, answering each with one line:
//   write <n>      commits n Templates rows, each in a transaction of its own (the odd attempts
//                  through a transaction, the even ones by a single statement): "stored <rows stored
//                  so far>",
//                  or "failed <rows stored so far> <description>" at the first that fails
//   fill <n>       commits n rows of a kilobyte each in one transaction: "stored <rows stored so far>"
//   send           commits rows one at a time as a Send commits a batch (durable in the background,
//                  waited for) until a commit fails: "failed <rows stored so far> <description>"
//   steps <kinds>  commits a batch of 40 rows of 300 bytes in a transaction of its own for each
//                  letter: d durable in the background and waited for (as a Send commits a batch),
//                  n as any other commit; without letting the event loop run: after each it answers
//                  "stored <rows stored so far>" (after an n once the file alone holds the rows) and
//                  takes the next line before it goes on
//   sending        commits a batch of 40 rows as a Send does (durable in the background, waited for)
//                  and keeps its commit, as a Send keeps it while the batch goes to the gateway: the
//                  event loop runs meanwhile, until "sent": "stored <rows stored so far>"
//   sent           the kept commit ends: "sent"
//   settle         lets the event loop run until the file alone holds every row and the log is
//                  empty (the layer's idle checkpoint has run): "settled"
//   idle <ms>      lets the event loop run that long (the idle checkpoint tries meanwhile): "idled"
//   busy           "busy", then takes the next line without letting the event loop run (a program
//                  busy with a long run), and answers it "going"
//   open <path>    opens a database (db::Database::Open) while the first stays open and keeps it;
//                  the writes go through this handle from now on: "opened <its path>" or "failed
//                  <description>"
//   begin          opens a transaction on the handle the writes go through: "begun"
//   insert <n>     adds n Templates rows in it: "inserted"
//   commit         commits it: "stored <rows stored so far>" or "failed <rows stored so far> <description>"
//   release        closes the recordset and every handle but the first: "released"
//   notices        what the file name observer was told: "notices <kind>:<previous>><current>;...", a
//                  moved file that lacks rows with "|incomplete", and with "|saved=<copy>" or
//                  "|problem=<why no copy>" where a copy was (to be) made
//   look           looks at the file's name (as the main window does before it closes): "looked"
//   close          closes every handle, the connection closes (without a look of the caller's, as
//                  Open Database closes the database it had): "closed <notices as above>"
//   bind <a> <b>   (in a mount namespace of its own) binds the file a over b, opens a, then b:
//                  "opened", "refused <description>", or "skip <why>" when it cannot mount
// The file is the first argument. Killed, it leaves what it held as a crashed program does.
#include <sys/mount.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "db/Connection.h"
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

// The lines of the standard input, read as they come (the event loop runs meanwhile).
class Input {
public:
    // The next line without the line end; false at the end of the input.
    bool Next(std::string* line) {
        for (;;) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                *line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return true;
            }
            if (ended_) return false;
            Read();
        }
    }
    bool HasLine() const { return buffer_.find('\n') != std::string::npos; }
    // Reads what is there (blocks until something is).
    void Read() {
        char chunk[4096];
        ssize_t n = 0;
        do {
            n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            ended_ = true;
        } else {
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    bool Ended() const { return ended_; }

private:
    std::string buffer_;
    bool ended_ = false;
};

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

    QCoreApplication app(argc, argv);
    QStringList notices;
    db::Database::SetFileNameObserver([&notices](const db::Database::FileNameChange& change) {
        QString notice =
            Kind(change.kind) + QLatin1Char(':') + change.previousPath + QLatin1Char('>') + change.currentPath;
        if (!change.complete) notice += QStringLiteral("|incomplete");
        if (!change.savedPath.isEmpty()) notice += QStringLiteral("|saved=") + change.savedPath;
        if (!change.problem.isEmpty()) notice += QStringLiteral("|problem=") + change.problem;
        notices << notice;
    });
    db::Database database = db::Database::Open(QString::fromLocal8Bit(argv[1]));
    auto recordset = std::make_unique<db::Recordset>(database, QStringLiteral("select * from Templates"));
    std::optional<db::Database> other;
    std::optional<db::Transaction> held;
    std::optional<db::DurableCommit> inFlight;
    long long inserted = 0;
    long long stored = 0;
    long long attempts = 0;
    Input input;
    // One command; false when the program ends.
    const auto run = [&](const std::string& line) {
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
        } else if (command.startsWith(QLatin1String("fill "))) {
            db::Database& target = other ? *other : database;
            try {
                db::Transaction tx(target);
                for (int i = 0; i < argument.toInt(); ++i)
                    target.Execute(QStringLiteral("insert into Templates (Message) values (?)"),
                                   {QStringLiteral("filled row %1 ").arg(i + 1) + QString(1024, QLatin1Char('f'))});
                tx.Commit();
                stored += argument.toInt();
                answer(QStringLiteral("stored %1").arg(stored));
            } catch (const std::exception& e) {
                answer(QStringLiteral("failed %1 %2").arg(stored).arg(QString::fromLocal8Bit(e.what())));
            }
        } else if (command == QLatin1String("send")) {
            db::Database& target = other ? *other : database;
            for (;;) {
                try {
                    db::Transaction tx(target, db::Durability::FullInBackground);
                    target.Execute(QStringLiteral("insert into Templates (Message) values (?)"),
                                   {QStringLiteral("sent row %1 ").arg(stored + 1) + QString(200, QLatin1Char('x'))});
                    tx.Commit();
                    ++stored;
                } catch (const std::exception& e) {
                    answer(QStringLiteral("failed %1 %2").arg(stored).arg(QString::fromLocal8Bit(e.what())));
                    break;
                }
            }
        } else if (command.startsWith(QLatin1String("steps "))) {
            db::Database& target = other ? *other : database;
            for (const QChar kind : argument) {
                const bool durable = kind == QLatin1Char('d');
                try {
                    db::Transaction tx(target, durable ? db::Durability::FullInBackground : db::Durability::Normal);
                    for (int i = 0; i < 40; ++i)
                        target.Execute(QStringLiteral("insert into Templates (Message) values (?)"),
                                       {QStringLiteral("batch row %1 ").arg(stored + i + 1) + QString(300, 'b')});
                    tx.CommitInBackground().Wait();
                    stored += 40;
                } catch (const std::exception& e) {
                    answer(QStringLiteral("failed %1 %2").arg(stored).arg(QString::fromLocal8Bit(e.what())));
                    break;
                }
                // The rows go into the file off this thread a moment after such a commit (the bound
                // only ends a test of a layer that never does it).
                for (int waits = 0; !durable && !target.SharedConnection()->FileWhole() && waits < 60000; ++waits)
                    QThread::msleep(1);
                answer(QStringLiteral("stored %1").arg(stored));
                std::string next;
                input.Next(&next);
            }
        } else if (command == QLatin1String("sending")) {
            db::Database& target = other ? *other : database;
            try {
                db::Transaction tx(target, db::Durability::FullInBackground);
                for (int i = 0; i < 40; ++i)
                    target.Execute(QStringLiteral("insert into Templates (Message) values (?)"),
                                   {QStringLiteral("sent row %1 ").arg(stored + i + 1) + QString(300, 's')});
                inFlight.emplace(tx.CommitInBackground());
                inFlight->Wait();
                stored += 40;
                answer(QStringLiteral("stored %1").arg(stored));
            } catch (const std::exception& e) {
                answer(QStringLiteral("failed %1 %2").arg(stored).arg(QString::fromLocal8Bit(e.what())));
            }
        } else if (command == QLatin1String("sent")) {
            inFlight.reset();
            answer(QStringLiteral("sent"));
        } else if (command == QLatin1String("settle")) {
            // The file whole, and the idle program's log emptied (a file put in its place later
            // finds nothing of it).
            const QString log = database.Path() + QStringLiteral("-wal");
            while (database.IsOpen() && database.SharedConnection()->Handle() &&
                   (!database.SharedConnection()->FileWhole() || QFileInfo(log).size() > 0))
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            answer(QStringLiteral("settled"));
        } else if (command.startsWith(QLatin1String("idle "))) {
            QEventLoop loop;
            QTimer::singleShot(command.mid(5).toInt(), &loop, &QEventLoop::quit);
            loop.exec();
            answer(QStringLiteral("idled"));
        } else if (command == QLatin1String("busy")) {
            answer(QStringLiteral("busy"));
            std::string next;
            input.Next(&next);
            answer(QStringLiteral("going"));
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
            inFlight.reset();
            recordset.reset();
            other.reset();
            database.Close();
            answer(QStringLiteral("closed ") + notices.join(QLatin1Char(';')));
            return false;
        } else {
            answer(QStringLiteral("unknown"));
        }
        return true;
    };
    // Commands as they come; between them the event loop runs.
    QSocketNotifier readable(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, [&] {
        readable.setEnabled(false);
        input.Read();  // what is there (the notifier said so)
        std::string line;
        while (input.HasLine()) {
            input.Next(&line);
            if (!run(line)) {
                QCoreApplication::exit(0);
                return;
            }
        }
        if (input.Ended()) {
            QCoreApplication::exit(0);
            return;
        }
        readable.setEnabled(true);
    });
    return QCoreApplication::exec();
}

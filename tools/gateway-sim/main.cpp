// gateway-sim: runs the simulated gateway on loopback for trying the client by hand.
#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "AccountsFile.h"
#include "GatewaySimulator.h"
#include "os/Folders.h"

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}

QByteArray Printable(const QByteArray& text, int max) {
    QByteArray out;
    for (char c : text.left(max)) {
        if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (static_cast<unsigned char>(c) < 32)
            out += '.';
        else
            out += c;
    }
    if (text.size() > max) out += "...";
    return out;
}

void LogTransaction(const gatewaysim::TransactionRecord& r) {
    static std::mutex mutex;
    const QByteArray line = r.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1() + " #" +
                            QByteArray::number(r.id) + " port " + QByteArray::number(r.port) + " user '" +
                            Printable(r.userKey, 50) + "' login " + gatewaysim::LoginVerdictName(r.loginVerdict) +
                            " method " + (r.method.isEmpty() ? QByteArray("-") : r.method) + " recipients " +
                            QByteArray::number(r.recipients) + " reply '" +
                            Printable(r.reply.isEmpty() ? r.loginReply : r.reply, 80) + "'" +
                            (r.note.isEmpty() ? QByteArray() : " note '" + Printable(r.note, 80) + "'") + " " +
                            QByteArray::number(r.durationMs) + " ms\n";
    std::lock_guard lock(mutex);
    std::fputs(line.constData(), stdout);
    std::fflush(stdout);
}

// What the program ends with when another simulator serves the hosts folder.
constexpr int kFolderServedElsewhere = 3;
// How often a simulator that waits for the hosts folder looks whether it is free.
constexpr int kFolderWaitMs = 100;

// The hosts folder's lock, held for as long as the program runs (flock on the folder itself; it
// goes with the process however it ends): one simulator serves a folder, so that a second one
// neither points the hosts files at itself nor writes a state file the first one keeps.
class FolderLock {
public:
    // Throws when the folder cannot be opened.
    explicit FolderLock(const QString& dir) {
        fd_ = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) throw std::runtime_error("cannot open the folder " + dir.toStdString());
        dir_ = dir;
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // True once this process holds the lock, false while another one does; throws when the folder
    // cannot be locked at all. The descriptor stays open until the process ends.
    bool TryTake() {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EWOULDBLOCK) return false;
        throw std::runtime_error("cannot lock the folder " + dir_.toStdString());
    }

private:
    int fd_ = -1;
    QString dir_;
};

}  // namespace

int main(int argc, char** argv) {
    // A request's buffers (up to tens of megabytes) are mapped of their own and go back to the
    // system as soon as they are let go, on whichever thread: glibc would otherwise raise this
    // threshold to the largest block freed and keep such blocks in its heaps for good.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("gateway-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated SMS gateway on loopback, for trying the client."));
    parser.addHelpOption();
    QCommandLineOption hostsDir(
        QStringLiteral("hosts-dir"),
        QStringLiteral("Folder for smshosts01.txt to smshosts05.txt (default: the program folder)."),
        QStringLiteral("DIR"));
    QCommandLineOption accounts(QStringLiteral("accounts"), QStringLiteral("Accounts file to load."),
                                QStringLiteral("FILE"));
    QCommandLineOption user(QStringLiteral("user"), QStringLiteral("User key of an account to add."),
                            QStringLiteral("KEY"));
    QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Password of the --user account."),
                                QStringLiteral("PW"));
    QCommandLineOption listeners(QStringLiteral("listeners"), QStringLiteral("Number of listeners (default 1)."),
                                 QStringLiteral("N"), QStringLiteral("1"));
    QCommandLineOption port(QStringLiteral("port"),
                            QStringLiteral("First port (1024 to 32767); default: free ports of that range."),
                            QStringLiteral("P"));
    QCommandLineOption state(QStringLiteral("state"),
                             QStringLiteral("State file: accounts, balances, authorizations and messages are read from "
                                            "it at the start; every change goes to FILE.changes beside it as it is "
                                            "made, and the whole state to the file now and then."),
                             QStringLiteral("FILE"));
    QCommandLineOption waitForFolder(
        QStringLiteral("wait-for-folder"),
        QStringLiteral("When another gateway simulator serves the hosts folder, wait until it ends and serve the "
                       "folder then (without it: end at once with code 3)."));
    parser.addOptions({hostsDir, accounts, user, password, listeners, port, state, waitForFolder});
    parser.process(app);

    QTextStream err(stderr);
    // Ctrl+C and SIGTERM stop the program normally from its first listener on (and while it waits
    // for the folder): the handlers are in place before anything serves or the banner says so. A
    // signal that comes before the event loop runs waits in the pipe and ends the loop as soon as
    // it starts.
    if (::pipe(signalPipe) != 0) {
        err << "gateway-sim: cannot create the signal pipe\n";
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });

    // The arguments are checked before anything waits or serves.
    std::vector<gatewaysim::Account> added;
    int count = 0;
    quint16 first = 0;
    QString dir;
    try {
        if (parser.isSet(accounts)) added = gatewaysim::ReadAccountsFile(parser.value(accounts));
        if (parser.isSet(user) != parser.isSet(password)) {
            err << "gateway-sim: --user and --password go together\n";
            return 2;
        }
        if (parser.isSet(user)) {
            gatewaysim::Account account;
            account.userKey = parser.value(user).toUtf8();
            account.password = parser.value(password).toUtf8();
            if (account.userKey.isEmpty() || account.password.isEmpty()) {
                err << "gateway-sim: user key and password must not be empty\n";
                return 2;
            }
            added.push_back(account);
        }
        bool ok = false;
        count = parser.value(listeners).toInt(&ok);
        if (!ok || count < 1 || count > 100) {
            err << "gateway-sim: --listeners takes 1 to 100\n";
            return 2;
        }
        if (parser.isSet(port)) {
            const int p = parser.value(port).toInt(&ok);
            if (!ok || p < gatewaysim::GatewaySimulator::kFirstPort ||
                p + count - 1 > gatewaysim::GatewaySimulator::kLastPort) {
                err << "gateway-sim: --port takes 1024 to 32767 (for all listeners)\n";
                return 2;
            }
            first = static_cast<quint16>(p);
        }
        dir = parser.isSet(hostsDir) ? parser.value(hostsDir) : os::ProgramFolder();
        if (!QDir().mkpath(dir)) {
            err << "gateway-sim: cannot create " << dir << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        err << "gateway-sim: " << e.what() << "\n";
        return 1;
    }

    gatewaysim::GatewaySimulator sim;
    // Serves the folder once this process holds its lock: the state, the accounts, the listeners,
    // the hosts files and the banner. Returns the exit code when it cannot (0 when it serves).
    auto serve = [&]() -> int {
        try {
            // Accounts named on the command line replace the stored accounts of the same user key.
            if (parser.isSet(state)) sim.Model().KeepStateIn(parser.value(state));
            for (const gatewaysim::Account& account : added) sim.Model().AddAccount(account);
            if (sim.Model().Accounts().empty()) {
                gatewaysim::Account demo;
                demo.userKey = "demo";
                demo.password = "demo";
                demo.balance = 1000;
                sim.Model().AddAccount(demo);
            }

            // A long run keeps no transaction data: each record goes once its line is logged.
            sim.KeepTransactionData(false);
            sim.SetObserver(LogTransaction);
            const std::vector<quint16> ports = sim.Start(count, first);

            for (int i = 1; i <= 5; ++i) {
                gatewaysim::GatewaySimulator::WriteHostsFile(
                    QDir(dir).filePath(QStringLiteral("smshosts%1.txt").arg(i, 2, 10, QLatin1Char('0'))), ports);
            }

            QTextStream out(stdout);
            out << "gateway-sim listening on";
            for (quint16 p : ports) out << " 127.0.0.1:" << p;
            out << "\nhosts files smshosts01.txt to smshosts05.txt written to " << QDir(dir).absolutePath() << "\n";
            out << "accounts:\n";
            for (const auto& account : sim.Model().Accounts()) {
                out << "  user " << QString::fromUtf8(account.userKey) << "  password "
                    << QString::fromUtf8(account.password) << "  balance "
                    << QString::number(account.balance, 'f', QLocale::FloatingPointShortest)
                    << (account.barred ? "  barred" : "") << (account.restricted ? "  restricted" : "")
                    << (account.originatorRestrictions ? "  originator-restrictions" : "") << "\n";
            }
            if (parser.isSet(state)) {
                out << "state kept in " << QFileInfo(parser.value(state)).absoluteFilePath() << " ("
                    << sim.Model().MessageCount() << " stored messages)\n";
            }
            out << "press Ctrl+C to stop\n";
            out.flush();
        } catch (const std::exception& e) {
            err << "gateway-sim: " << e.what() << "\n";
            return 1;
        }
        return 0;
    };

    std::unique_ptr<FolderLock> lock;
    try {
        lock = std::make_unique<FolderLock>(dir);
        if (lock->TryTake()) {
            if (const int rc = serve(); rc != 0) return rc;
        } else if (!parser.isSet(waitForFolder)) {
            err << "gateway-sim: another gateway simulator serves " << QDir(dir).absolutePath()
                << "; its hosts files and state stay as they are\n";
            return kFolderServedElsewhere;
        } else {
            // The hosts files and the state stay the other one's until it ends; then this one
            // takes the folder over.
            QTextStream(stdout) << "another gateway simulator serves " << QDir(dir).absolutePath()
                                << "; waiting for it to end" << Qt::endl;
            auto* wait = new QTimer(&app);
            QObject::connect(wait, &QTimer::timeout, &app, [&, wait] {
                try {
                    if (!lock->TryTake()) return;
                } catch (const std::exception& e) {
                    err << "gateway-sim: " << e.what() << "\n";
                    app.exit(1);
                    return;
                }
                wait->stop();
                if (const int rc = serve(); rc != 0) app.exit(rc);
            });
            wait->start(kFolderWaitMs);
        }
    } catch (const std::exception& e) {
        err << "gateway-sim: " << e.what() << "\n";
        return 1;
    }

    const int rc = app.exec();
    sim.Stop();
    return rc;
}

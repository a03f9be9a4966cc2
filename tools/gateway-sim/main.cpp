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
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <stdexcept>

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

// Takes the hosts folder's lock for as long as the program runs (flock on the folder itself;
// it goes with the process however it ends): one simulator serves a folder, so that a second
// one neither points the hosts files at itself nor writes a state file the first one keeps.
// False when another process holds it; throws when the folder cannot be locked at all.
bool ServeFolder(const QString& dir) {
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open the folder " + dir.toStdString());
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;  // the descriptor stays open until the end
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return false;
    throw std::runtime_error("cannot lock the folder " + dir.toStdString());
}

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
    parser.addOptions({hostsDir, accounts, user, password, listeners, port, state});
    parser.process(app);

    QTextStream err(stderr);
    // Ctrl+C and SIGTERM stop the program normally from its first listener on: the handlers are in
    // place before anything serves or the banner says so. A signal that comes before the event loop
    // runs waits in the pipe and ends the loop as soon as it starts.
    if (::pipe(signalPipe) != 0) {
        err << "gateway-sim: cannot create the signal pipe\n";
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });

    gatewaysim::GatewaySimulator sim;
    try {
        const QString dir = parser.isSet(hostsDir) ? parser.value(hostsDir) : os::ProgramFolder();
        if (!QDir().mkpath(dir)) {
            err << "gateway-sim: cannot create " << dir << "\n";
            return 1;
        }
        if (!ServeFolder(dir)) {
            err << "gateway-sim: another gateway simulator serves " << QDir(dir).absolutePath()
                << "; its hosts files and state stay as they are\n";
            return kFolderServedElsewhere;
        }
        // Accounts named on the command line replace the stored accounts of the same user key.
        if (parser.isSet(state)) sim.Model().KeepStateIn(parser.value(state));
        if (parser.isSet(accounts)) {
            for (const auto& account : gatewaysim::ReadAccountsFile(parser.value(accounts)))
                sim.Model().AddAccount(account);
        }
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
            sim.Model().AddAccount(account);
        }
        if (sim.Model().Accounts().empty()) {
            gatewaysim::Account demo;
            demo.userKey = "demo";
            demo.password = "demo";
            demo.balance = 1000;
            sim.Model().AddAccount(demo);
        }

        bool ok = false;
        const int count = parser.value(listeners).toInt(&ok);
        if (!ok || count < 1 || count > 100) {
            err << "gateway-sim: --listeners takes 1 to 100\n";
            return 2;
        }
        quint16 first = 0;
        if (parser.isSet(port)) {
            const int p = parser.value(port).toInt(&ok);
            if (!ok || p < gatewaysim::GatewaySimulator::kFirstPort ||
                p + count - 1 > gatewaysim::GatewaySimulator::kLastPort) {
                err << "gateway-sim: --port takes 1024 to 32767 (for all listeners)\n";
                return 2;
            }
            first = static_cast<quint16>(p);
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

    const int rc = app.exec();
    sim.Stop();
    return rc;
}

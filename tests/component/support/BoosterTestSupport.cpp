#include "BoosterTestSupport.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTimer>
#include <cctype>
#include <memory>
#include <mutex>
#include <vector>

#include "../../files/HeaderFlood.h"
#include "Lzss3.h"
#include "telvio112/GatewayConstants.h"

namespace boostertest {

using telvio112::RequestItem;

int16_t RecordingBooster::RunGatewaySession(const QByteArray& request, const QString& userKey, const QString& password,
                                            const QString& method, int16_t timeOut, QString& connectErrorText,
                                            QString& hostsFile) {
    // Recorded before the hook runs, so the call is in the list even when onSession throws or
    // calls back into the object.
    calls.push_back({request, userKey, password, method, timeOut, hostsFile});
    if (onSession) onSession(connectErrorText);
    // Read after the hook, which can therefore still change the code for this very call.
    return resultCode;
}

void GiveCredentials(telvio112::Booster& booster) {
    booster.SetUserKey(QStringLiteral("user-key"));
    booster.SetPassword(QStringLiteral("secret"));
}

bool IsCompressed(const QByteArray& request) {
    return request.startsWith(QByteArray(telvio112::constants::kMarkerLzss3.data(),
                                         static_cast<qsizetype>(telvio112::constants::kMarkerLzss3.size())));
}

std::vector<RequestItem> DecodeRequest(const QByteArray& request) {
    QByteArray text = request;
    if (IsCompressed(text)) {
        text = text.mid(static_cast<qsizetype>(telvio112::constants::kMarkerLzss3.size()));
        telvio112::Lzss3Decompress(text);
    }
    std::vector<RequestItem> items;
    qsizetype pos = 0;
    while (pos < text.size()) {
        // The length counts the two-character code as well as the value: a length of 7 means 2
        // code characters and 5 of value, and the next item starts 11 bytes further on.
        const qsizetype length = static_cast<qsizetype>(telvio112::DecodeLength4(text.mid(pos, 4)));
        // Checked before the item is cut out, because mid() would silently return a shorter piece
        // for a truncated request. A length below 2 has no room for the code.
        if (pos + 4 + length > text.size() || length < 2) {
            ADD_FAILURE() << "request items do not parse at offset " << pos;
            return items;
        }
        items.push_back({text.mid(pos + 4, 2), text.mid(pos + 6, length - 2)});
        pos += 4 + length;
    }
    return items;
}

std::vector<QByteArray> ValuesOf(const std::vector<RequestItem>& items, const char* code) {
    std::vector<QByteArray> values;
    for (const RequestItem& item : items) {
        if (item.Code == code) values.push_back(item.Value);
    }
    return values;
}

std::vector<QByteArray> CodesOf(const std::vector<RequestItem>& items) {
    std::vector<QByteArray> codes;
    for (const RequestItem& item : items) codes.push_back(item.Code);
    return codes;
}

bool ListenInHostsFileRange(QTcpServer& server) {
    // The process id spreads the starting points, so that test processes running side by side
    // rarely try the same ports first. For id 10, 79190 % 31000 is 17190 and the search starts at
    // 18214.
    const quint16 start = static_cast<quint16>(1024 + (QCoreApplication::applicationPid() * 7919) % 31000);
    for (int i = 0; i < 31744; ++i) {
        // Wraps within the 31744 ports of the range: after 32767 comes 1024, so each port is tried
        // once.
        const quint16 port = static_cast<quint16>(1024 + (start - 1024 + i) % 31744);
        if (server.listen(QHostAddress::LocalHost, port)) return true;
    }
    return false;
}

quint16 ClosedPortInHostsFileRange() {
    static std::mutex heldMutex;
    static std::vector<int> held;
    // The extra 4099 starts this search away from that of ListenInHostsFileRange: at 22313 instead
    // of 18214 for process id 10.
    const quint16 start = static_cast<quint16>(1024 + (QCoreApplication::applicationPid() * 7919 + 4099) % 31000);
    for (int i = 0; i < 31744; ++i) {
        const quint16 port = static_cast<quint16>(1024 + (start - 1024 + i) % 31744);
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            std::lock_guard lock(heldMutex);
            // The descriptor is kept and not closed, since closing it would free the port for
            // others. The list is shared by all threads, hence the lock.
            held.push_back(fd);
            return port;
        }
        ::close(fd);
    }
    return 0;
}

void EnsureApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    // QCoreApplication keeps references to argc and argv, so these must live as long as the
    // application object; locals on the stack would dangle.
    static int argc = 1;
    static char name[] = "booster-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

ComponentFolder::ComponentFolder() {
    // Kept apart from the value, because qgetenv returns an empty array both for an unset variable
    // and for an empty one. The variable belongs to the whole process, so nested folders must be
    // destroyed in reverse order to restore it properly.
    hadPrevious_ = qEnvironmentVariableIsSet("TELVIO112_HOME");
    previous_ = qgetenv("TELVIO112_HOME");
    qputenv("TELVIO112_HOME", dir_.path().toLocal8Bit());
}

ComponentFolder::~ComponentFolder() {
    if (hadPrevious_) {
        qputenv("TELVIO112_HOME", previous_);
    } else {
        qunsetenv("TELVIO112_HOME");
    }
}

QString ComponentFolder::Write(const QString& name, const QByteArray& bytes) const {
    const QString path = QDir::isAbsolutePath(name) ? name : dir_.path() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) ADD_FAILURE() << "cannot write " << path.toStdString();
    file.write(bytes);
    return path;
}

HttpServer::HttpServer() {
    EnsureApplication();
    if (!server_.listen(QHostAddress::LocalHost, 0)) ADD_FAILURE() << "cannot listen on loopback";
    QObject::connect(&server_, &QTcpServer::newConnection, [this]() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket]() { Answer(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString HttpServer::Url(const QString& path, const QString& scheme) const {
    // The path goes in last, so that percent signs in it, as in "/a%20b", are not taken for place
    // markers by a later arg().
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(server_.serverPort()).arg(path);
}

void HttpServer::Answer(QTcpSocket* socket) {
    // A request may arrive in several pieces, so the bytes so far are kept on the socket itself
    // until the blank line that ends the headers has come.
    QByteArray pending = socket->property("pending").toByteArray() + socket->readAll();
    socket->setProperty("pending", pending);
    if (!pending.isEmpty() && !std::isupper(static_cast<unsigned char>(pending[0]))) {
        socket->abort();  // not HTTP (a TLS handshake, say)
        return;
    }
    const qsizetype headerEnd = pending.indexOf("\r\n\r\n");
    if (headerEnd < 0) return;
    const QList<QByteArray> requestLine = pending.left(pending.indexOf("\r\n")).split(' ');
    socket->setProperty("pending", QByteArray());
    ++requestCount_;
    const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
    const auto found = responses_.constFind(path);
    Response response = found != responses_.constEnd() ? *found : Response{404, QByteArray("not found"), false};
    // The request is already counted here, and the connection stays open until the client gives
    // up.
    if (response.hang) return;
    if (response.endlessHeaders) {
        socket->write("HTTP/1.1 200 OK\r\n");
        // As a child of the socket the timer is deleted with it, so it cannot write to a socket
        // that is gone.
        auto* timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket,
                         [socket]() { socket->write("X-Filler: " + QByteArray(10, 'f') + "\r\n"); });
        timer->start(2);
        return;
    }
    if (response.headerFlood) {
        testfiles::FloodWithHeaderLines(socket, response.headerBytesSent);
        return;
    }
    const QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + (response.status == 200 ? " OK" : " Error") +
        "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(response.body.size()) +
        "\r\nConnection: close\r\n\r\n";
    if (response.trickleMs <= 0) {
        socket->write(head + response.body);
        // Closes only after the bytes still waiting have been written.
        socket->disconnectFromHost();
        return;
    }
    socket->write(head);
    // A byte now and then: the transfer never stands still for long, and ends only much later.
    auto* timer = new QTimer(socket);
    // The position and a copy of the body live in the timer's handler, as this function returns
    // long before the transfer ends. With 3 bytes and 100 ms, bytes leave at about 100, 200 and
    // 300 ms, and the tick at 400 ms closes the connection.
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body = response.body]() {
        if (*sent >= body.size()) {
            timer->stop();
            socket->disconnectFromHost();
            return;
        }
        socket->write(body.mid((*sent)++, 1));
    });
    timer->start(response.trickleMs);
}

}  // namespace boostertest

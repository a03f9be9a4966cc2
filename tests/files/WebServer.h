#pragma once
// The tests' own web servers on loopback, plain or HTTPS, each answering a request target with the
// reply it was given, well-formed or hostile; the same server, given absolute targets, is a proxy
// (and tunnels what it is asked to CONNECT to a port of loopback).
// And the table of replies every user of the web reader is tried with: the reader itself, the
// client's downloads and the component's payload download each map a case's expected end to what
// they make of it.
//
//   testweb::Table table(4000);           // its servers, SSL_CERT_FILE naming their authority
//   for (const testweb::Case& c : table.cases) { ... c.url, c.expect ... }
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTimer>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HeaderFlood.h"
#include "TestCertificates.h"

namespace testweb {

struct Reply {
    enum class Kind {
        Bytes,           // the bytes as they stand, then the connection closed (or kept: keepOpen)
        Hang,            // the request taken, never an answer
        TrickleHeaders,  // a status line, then a short header line every 2 ms, without end
        FloodHeaders,    // a status line, then header lines as fast as the client takes them
        Endless,         // the bytes, then filler as fast as the client takes it, without end
        EndlessChunks,   // the bytes, then chunks of 64 KiB as fast as the client takes them
        TrickleBody,     // the bytes, then a filler byte every 5 ms, without end
    };
    Kind kind = Kind::Bytes;
    QByteArray bytes;
    bool keepOpen = false;
    char filler = '\0';
};

// An environment variable set (or unset, with a null value) for a test's time.
class Environment {
public:
    Environment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = std::string(old);
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~Environment() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// No proxy from the machine's environment: the tests' servers are reached directly.
struct NoProxy {
    Environment variables[8] = {{"http_proxy", nullptr},  {"HTTP_PROXY", nullptr}, {"https_proxy", nullptr},
                                {"HTTPS_PROXY", nullptr}, {"all_proxy", nullptr},  {"ALL_PROXY", nullptr},
                                {"no_proxy", nullptr},    {"NO_PROXY", nullptr}};
};

class WebServer {
public:
    enum class Tls { None, Signed, Stranger };

    explicit WebServer(Tls tls = Tls::None) : tls_(tls), listener_(this) { listener_.listen(QHostAddress::LocalHost); }

    void Serve(const QByteArray& target, Reply reply) { replies_[target] = std::move(reply); }
    quint16 Port() const { return listener_.serverPort(); }
    QString Url(const QByteArray& path) const {
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(tls_ == Tls::None ? QStringLiteral("http") : QStringLiteral("https"))
            .arg(Port())
            .arg(QString::fromLatin1(path));
    }

    QList<QByteArray> requests;  // each request's line and headers, as they came
    QList<QByteArray> targets;   // each request's target
    qint64 sent = 0;             // header and filler bytes of the replies without end

private:
    class Listener : public QTcpServer {
    public:
        explicit Listener(WebServer* owner) : owner_(owner) {}

    protected:
        void incomingConnection(qintptr descriptor) override { owner_->Accept(descriptor); }

    private:
        WebServer* owner_;
    };

    void Accept(qintptr descriptor) {
        QTcpSocket* socket = tls_ == Tls::None ? new QTcpSocket(&listener_) : new QSslSocket(&listener_);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            pending_.erase(socket);  // a socket made later may have the same address
            socket->deleteLater();
        });
        if (tls_ != Tls::None) {
            auto* ssl = static_cast<QSslSocket*>(socket);
            const bool signed_ = tls_ == Tls::Signed;
            ssl->setLocalCertificate(QSslCertificate(signed_ ? kServerCertificatePem : kStrangerCertificatePem));
            ssl->setPrivateKey(QSslKey(QByteArray(signed_ ? kServerKeyPem : kStrangerKeyPem), QSsl::Ec));
            ssl->setPeerVerifyMode(QSslSocket::VerifyNone);
            ssl->startServerEncryption();
        }
    }

    void Read(QTcpSocket* socket) {
        QByteArray& buffer = pending_[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = buffer.left(end + 4);
        buffer.remove(0, end + 4);
        requests << head;
        const QByteArray target = head.split(' ').value(1);
        targets << target;
        if (head.startsWith("CONNECT ")) {
            Tunnel(socket, target);
            return;
        }
        const auto it = replies_.find(target);
        const Reply reply =
            it != replies_.end() ? it->second : Reply{Reply::Kind::Bytes, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"};
        Answer(socket, reply);
    }

    // A proxy's tunnel to host:port on loopback: the bytes either way, unchanged.
    void Tunnel(QTcpSocket* socket, const QByteArray& target) {
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        auto* upstream = new QTcpSocket(socket);
        QObject::connect(upstream, &QTcpSocket::connected, socket,
                         [socket] { socket->write("HTTP/1.1 200 Connection established\r\n\r\n"); });
        QObject::connect(socket, &QTcpSocket::readyRead, upstream, [socket, upstream] { upstream->write(socket->readAll()); });
        QObject::connect(upstream, &QTcpSocket::readyRead, socket, [socket, upstream] { socket->write(upstream->readAll()); });
        QObject::connect(upstream, &QTcpSocket::disconnected, socket, [socket] { socket->disconnectFromHost(); });
        upstream->connectToHost(QHostAddress::LocalHost, target.split(':').value(1).toUShort());
    }

    void Answer(QTcpSocket* socket, const Reply& reply) {
        using Kind = Reply::Kind;
        switch (reply.kind) {
            case Kind::Bytes:
                socket->write(reply.bytes);
                if (!reply.keepOpen) socket->disconnectFromHost();
                return;
            case Kind::Hang:
                return;
            case Kind::TrickleHeaders: {
                socket->write("HTTP/1.1 200 OK\r\n");
                auto* timer = new QTimer(socket);
                QObject::connect(timer, &QTimer::timeout, socket, [this, socket] {
                    const QByteArray line = "X-Filler: " + QByteArray(10, 'f') + "\r\n";
                    socket->write(line);
                    sent += line.size();
                });
                timer->start(2);
                return;
            }
            case Kind::FloodHeaders:
                testfiles::FloodWithHeaderLines(socket, &sent);
                return;
            case Kind::Endless:
            case Kind::EndlessChunks: {
                socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 64 * 1024);
                socket->write(reply.bytes);
                const QByteArray piece = reply.kind == Kind::Endless
                                             ? QByteArray(64 * 1024, reply.filler)
                                             : "10000\r\n" + QByteArray(0x10000, reply.filler) + "\r\n";
                const auto more = [this, socket, piece] {
                    if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 0) return;
                    socket->write(piece);
                    sent += piece.size();
                };
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
                more();
                return;
            }
            case Kind::TrickleBody: {
                socket->write(reply.bytes);
                auto* timer = new QTimer(socket);
                QObject::connect(timer, &QTimer::timeout, socket, [this, socket, filler = reply.filler] {
                    socket->write(QByteArray(1, filler));
                    ++sent;
                });
                timer->start(5);
                return;
            }
        }
    }

    Tls tls_;
    std::map<QByteArray, Reply> replies_;
    std::map<QTcpSocket*, QByteArray> pending_;
    // Last: its connections (which use the members above as they close) go first.
    Listener listener_;
};

// How a case ends, as the reader sees it; each user maps it to what it makes of it.
enum class Expect {
    Body,            // the body, whole (the status says which)
    TooLong,         // longer than the bound: the first bound bytes were read
    HeadersTooLong,  // the headers passed their bound of bytes
    TimedOut,        // the headers' time (or the whole time) ran out
    Broken,          // a reply that breaks HTTP, or a refused redirection
    NoReply,         // no reply at all: nothing, a refused connection, a bad certificate
    HttpError,       // an HTTP error status, whatever the length of its page
};

struct Case {
    std::string name;
    QString url;
    Expect expect;
    QByteArray body;   // Body: the body; TooLong: the first bound bytes
    int status = 200;  // Body, HttpError
    // The times to run it with (the whole transfer, the headers).
    int timeOutMs = 20000;
    int headerTimeOutMs = 20000;
};

// The servers and the cases of the table for a user that can take bound body bytes. While it
// lives, SSL_CERT_FILE names the authority of the HTTPS server and no proxy is used.
class Table {
public:
    explicit Table(qint64 bound) : bound_(bound) {
        authority_.open();
        authority_.write(kAuthorityPem);
        authority_.flush();
        trust_.emplace("SSL_CERT_FILE", authority_.fileName().toLocal8Bit().constData());
        Build();
    }

    WebServer plain;
    WebServer secure{WebServer::Tls::Signed};
    WebServer stranger{WebServer::Tls::Stranger};
    std::vector<Case> cases;

private:
    // A case on the plain server.
    void Add(const char* name, const QByteArray& reply, Expect expect, const QByteArray& body = {}, int status = 200,
             bool keepOpen = false) {
        Add(name, plain, Reply{Reply::Kind::Bytes, reply, keepOpen}, expect, body, status);
    }
    void Add(const std::string& name, WebServer& server, const Reply& reply, Expect expect, const QByteArray& body = {},
             int status = 200) {
        const QByteArray path = "/" + QByteArray::number(static_cast<qulonglong>(cases.size()));
        server.Serve(path, reply);
        cases.push_back({name, server.Url(path), expect, body, status});
    }

    void Build() {
        using Kind = Reply::Kind;
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
        const QByteArray bound = QByteArray::number(bound_);
        const QByteArray longer = QByteArray::number(bound_ + 1);

        // Valid replies, each framed as HTTP allows.
        Add("a length", ok + "Content-Length: 5\r\n\r\nhello and more", Expect::Body, "hello");
        Add("a length, the connection kept", ok + "Content-Length: 5\r\n\r\nhello", Expect::Body, "hello", 200, true);
        Add("a length given twice alike", ok + "Content-Length: 5, 5\r\n\r\nhello", Expect::Body, "hello", 200, true);
        Add("a length header twice alike", ok + "Content-Length: 5\r\nContent-Length: 5\r\n\r\nhello", Expect::Body,
            "hello", 200, true);
        Add("a body up to the close", "HTTP/1.0 200 OK\r\n\r\nall of it", Expect::Body, "all of it");
        Add("a body up to the close of HTTP/1.1", ok + "Connection: close\r\n\r\nall of it", Expect::Body, "all of it");
        Add("chunks", chunked + "5\r\nhello\r\n1;ext=1\r\n!\r\n0\r\n\r\n", Expect::Body, "hello!", 200, true);
        Add("a chunk extension of 2,000 bytes", chunked + "5;ext=" + QByteArray(2000, 'e') + "\r\nhello\r\n0\r\n\r\n",
            Expect::Body, "hello", 200, true);
        Add("trailers", chunked + "5\r\nhello\r\n0\r\nX-Checksum: 1\r\nX-Other: 2\r\n\r\n", Expect::Body, "hello", 200,
            true);
        Add("no content", "HTTP/1.1 204 No Content\r\n\r\n", Expect::Body, "", 204, true);
        Add("not modified", "HTTP/1.1 304 Not Modified\r\nContent-Length: 100\r\n\r\n", Expect::Body, "", 304, true);
        Add("an interim reply first", "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nok", Expect::Body,
            "ok");
        Add("bare line ends", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", Expect::Body, "ok");
        // A folded line continues the header before it: no length of its own.
        Add("a folded header", ok + "Content-Length: 5\r\nX-Note: a\r\n Content-Length: 3\r\n\r\nhello", Expect::Body,
            "hello");
        Add("exactly the bound", ok + "Content-Length: " + bound + "\r\n\r\n" + QByteArray(bound_, 'b'), Expect::Body,
            QByteArray(bound_, 'b'));
        Add("an error page", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone", Expect::HttpError, "gone", 404);
        // The status is told before the length.
        Add("an error page longer than the bound",
            "HTTP/1.1 404 Not Found\r\nContent-Length: " + QByteArray::number(bound_ + 100) + "\r\n\r\n" +
                QByteArray(bound_ + 100, 'x'),
            Expect::HttpError, {}, 404);
        Add("an error page longer than the bound, up to the close",
            "HTTP/1.1 500 Server Error\r\n\r\n" + QByteArray(bound_ + 100, 'x'), Expect::HttpError, {}, 500);

        // Replies that are no valid body.
        Add("an unknown transfer coding", ok + "Transfer-Encoding: notchunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
            Expect::Broken);
        Add("two lengths that differ", ok + "Content-Length: 5\r\nContent-Length: 3\r\n\r\nhello", Expect::Broken, {}, 200,
            true);
        Add("a length list that differs", ok + "Content-Length: 5, 3\r\n\r\nhello", Expect::Broken, {}, 200, true);
        Add("closed before the length", ok + "Content-Length: 50\r\n\r\nshort", Expect::Broken);
        Add("a damaged chunk", chunked + "zz\r\nhello\r\n", Expect::Broken);
        Add("a chunk size that overflows", chunked + "ffffffffffffffffff\r\nhello\r\n0\r\n\r\n", Expect::Broken);
        Add("a chunk size past 63 bits", chunked + "8000000000000000\r\nhello\r\n0\r\n\r\n", Expect::Broken);
        Add("not HTTP", "SSH-2.0-OpenSSH\r\n", Expect::Broken, {}, 0);
        Add("nothing", "", Expect::NoReply, {}, 0);

        // Longer than the bound, declared or not, and without end.
        Add("a declared length past the bound", ok + "Content-Length: " + longer + "\r\n\r\n" + QByteArray(bound_ + 1, 'b'),
            Expect::TooLong, QByteArray(bound_, 'b'));
        Add("a huge chunk", chunked + "7fffffffffffffff\r\n", plain, Expect::TooLong, QByteArray(bound_, 'z'));
        Add("an endless body", plain, {Kind::Endless, ok + "\r\n", false, 'z'}, Expect::TooLong, QByteArray(bound_, 'z'));
        Add("an endless declared body", plain,
            {Kind::Endless, ok + "Content-Length: 100000000000\r\n\r\n", false, 'z'}, Expect::TooLong,
            QByteArray(bound_, 'z'));
        Add("endless chunks", plain, {Kind::EndlessChunks, chunked, false, 'z'}, Expect::TooLong, QByteArray(bound_, 'z'));

        // Headers past their bounds.
        Add("a header line longer than the headers' bound", ok + "X-Long: " + QByteArray(70 * 1024, 'h') + "\r\n\r\n",
            Expect::HeadersTooLong);
        Add("a flood of header lines", plain, {Kind::FloodHeaders, {}}, Expect::HeadersTooLong);
        Add("a header line without end", plain, {Kind::Endless, ok + "X-Long: ", false, 'h'}, Expect::HeadersTooLong);

        // Times: the headers' own (nothing, or header lines that trickle), the whole one.
        Add("no answer", plain, {Kind::Hang, {}}, Expect::TimedOut);
        cases.back().headerTimeOutMs = 300;
        Add("header lines that trickle", plain, {Kind::TrickleHeaders, {}}, Expect::TimedOut);
        cases.back().headerTimeOutMs = 300;
        Add("a secure handshake without an answer", plain, {Kind::Hang, {}}, Expect::TimedOut);
        cases.back().url.replace(QStringLiteral("http:"), QStringLiteral("https:"));
        cases.back().headerTimeOutMs = 300;
        Add("a body that trickles", plain, {Kind::TrickleBody, ok + "Content-Length: 1000\r\n\r\n", false, 'z'},
            Expect::TimedOut);
        cases.back().timeOutMs = 500;

        // Redirections: followed within their number, to the web only, never from HTTPS to HTTP.
        secure.Serve("/secret", {Kind::Bytes, ok + "Content-Length: 6\r\n\r\nsecret"});
        plain.Serve("/plain", {Kind::Bytes, ok + "Content-Length: 5\r\n\r\nplain"});
        Add("a redirection", "HTTP/1.1 302 Found\r\nLocation: /plain\r\nContent-Length: 1000000\r\n\r\nmoved", Expect::Body,
            "plain");
        Add("a redirection to HTTPS", "HTTP/1.1 301 Moved\r\nLocation: " + secure.Url("/secret").toLatin1() + "\r\n\r\n",
            Expect::Body, "secret");
        Add("HTTPS", secure, {Kind::Bytes, ok + "Content-Length: 6\r\n\r\nsecure"}, Expect::Body, "secure");
        Add("a redirection within HTTPS", secure, {Kind::Bytes, "HTTP/1.1 307 Moved\r\nLocation: /secret\r\n\r\n"},
            Expect::Body, "secret");
        Add("a redirection from HTTPS to HTTP", secure,
            {Kind::Bytes, "HTTP/1.1 302 Found\r\nLocation: " + plain.Url("/plain").toLatin1() + "\r\n\r\n"},
            Expect::Broken);
        const QString loop = plain.Url("/" + QByteArray::number(static_cast<qulonglong>(cases.size())));
        Add("a redirection loop", "HTTP/1.1 301 Moved\r\nLocation: " + loop.toLatin1() + "\r\n\r\n", Expect::Broken);
        Add("a redirection to FTP", "HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\n\r\n", Expect::Broken);
        Add("a bad certificate", stranger, {Kind::Bytes, ok + "Content-Length: 2\r\n\r\nno"}, Expect::NoReply, {}, 0);
    }

    void Add(const char* name, const QByteArray& head, WebServer& server, Expect expect, const QByteArray& body) {
        Add(name, server, Reply{Reply::Kind::Endless, head, false, 'z'}, expect, body);
    }

    qint64 bound_;
    NoProxy noProxy_;
    QTemporaryFile authority_;
    std::optional<Environment> trust_;
};

}  // namespace testweb

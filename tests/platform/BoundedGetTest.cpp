#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <map>

#include "http/BoundedGet.h"
#include "../files/HeaderFlood.h"

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "platform_http_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A server on loopback that answers each path with the raw bytes given (status line, headers and
// body as they stand), then closes the connection; "/flood" gets a status line and header lines
// without end, as fast as the client takes them.
class RawServer {
public:
    RawServer() {
        App();
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString Url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path); }

    std::map<QByteArray, QByteArray> replies;
    QList<QByteArray> requests;  // the request texts, in order
    qint64 floodSent = 0;

private:
    void Read(QTcpSocket* socket) {
        QByteArray& buffer = pending_[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n")) return;
        requests << buffer;
        const QByteArray path = buffer.split(' ').value(1);
        pending_.erase(socket);
        if (path == "/flood") {
            testfiles::FloodWithHeaderLines(socket, &floodSent);
            return;
        }
        const auto it = replies.find(path);
        socket->write(it != replies.end() ? it->second : QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> pending_;
};

http::GetResult Get(const QString& url, qint64 bodyBytes = 1000, bool refuseDeclared = true) {
    http::GetBounds bounds;
    bounds.bodyBytes = bodyBytes;
    bounds.refuseDeclaredLength = refuseDeclared;
    bounds.timeOutMs = 20000;
    bounds.headerTimeOutMs = 20000;
    bounds.headerBytes = 4096;
    http::BoundedGet get;
    return get.Run(QUrl(url), bounds);
}

TEST(BoundedGet, RepliesByTheirFramingWithinTheirBounds) {
    RawServer server;
    struct Case {
        const char* name;
        QByteArray reply;
        http::GetOutcome outcome;
        int status;
        QByteArray body;
    };
    const QByteArray big(1500, 'b');
    const Case cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello and more", http::GetOutcome::Done, 200, "hello"},
        {"up to the close", "HTTP/1.0 200 OK\r\n\r\nall of it", http::GetOutcome::Done, 200, "all of it"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n1;ext=1\r\n!\r\n0\r\nX-Trailer: t\r\n\r\n",
         http::GetOutcome::Done, 200, "hello!"},
        {"an error page", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone", http::GetOutcome::Done, 404, "gone"},
        {"interim reply first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
         http::GetOutcome::Done, 200, "ok"},
        {"bare line ends", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", http::GetOutcome::Done, 200, "ok"},
        {"declared too long", "HTTP/1.1 200 OK\r\nContent-Length: 1500\r\n\r\n" + big, http::GetOutcome::TooLong, 200, ""},
        {"too long up to the close", "HTTP/1.1 200 OK\r\n\r\n" + big, http::GetOutcome::TooLong, 200, big.left(1000)},
        {"chunks too long", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5dc\r\n" + big + "\r\n0\r\n\r\n",
         http::GetOutcome::TooLong, 200, big.left(1000)},
        {"headers too long", "HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(5000, 'h') + "\r\n\r\n",
         http::GetOutcome::HeadersTooLong, 200, ""},
        {"closed before the length", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nshort", http::GetOutcome::Failed, 200,
         "short"},
        {"damaged chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n", http::GetOutcome::Failed, 200,
         ""},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n", http::GetOutcome::Failed, 0, ""},
        {"nothing", "", http::GetOutcome::CannotConnect, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.replies["/r"] = c.reply;
        const http::GetResult result = Get(server.Url(QStringLiteral("/r")));
        EXPECT_EQ(result.outcome, c.outcome) << result.reason.toStdString();
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.body, c.body);
    }
    // The request: one GET with the host, asking for no compression, the connection closed after.
    ASSERT_FALSE(server.requests.isEmpty());
    const QByteArray request = server.requests.first();
    EXPECT_TRUE(request.startsWith("GET /r HTTP/1.1\r\n")) << request.toStdString();
    EXPECT_TRUE(request.contains("\r\nHost: 127.0.0.1:")) << request.toStdString();
    EXPECT_TRUE(request.contains("\r\nAccept-Encoding: identity\r\n")) << request.toStdString();
    EXPECT_TRUE(request.contains("\r\nConnection: close\r\n")) << request.toStdString();
}

TEST(BoundedGet, ADeclaredLengthPastTheBoundIsReadUpToItWhenAsked) {
    RawServer server;
    server.replies["/big"] = "HTTP/1.1 200 OK\r\nContent-Length: 1500\r\n\r\n" + QByteArray(1500, 'b');
    const http::GetResult result = Get(server.Url(QStringLiteral("/big")), 1000, false);
    EXPECT_EQ(result.outcome, http::GetOutcome::TooLong);
    EXPECT_EQ(result.body, QByteArray(1000, 'b'));
}

TEST(BoundedGet, RedirectionsAreFollowedWithinTheirNumberAndOnlyToTheWeb) {
    RawServer server;
    server.replies["/a"] = "HTTP/1.1 302 Found\r\nLocation: /b?x=1\r\nContent-Length: 1000000\r\n\r\nmoved";
    server.replies["/b?x=1"] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    http::GetResult result = Get(server.Url(QStringLiteral("/a")));
    EXPECT_EQ(result.outcome, http::GetOutcome::Done);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "ok");
    EXPECT_TRUE(server.requests.last().startsWith("GET /b?x=1 HTTP/1.1\r\n"));

    server.replies["/loop"] = "HTTP/1.1 301 Moved\r\nLocation: /loop\r\n\r\n";
    server.requests.clear();
    result = Get(server.Url(QStringLiteral("/loop")));
    EXPECT_EQ(result.outcome, http::GetOutcome::Failed);
    EXPECT_EQ(result.reason, QStringLiteral("refused redirection"));
    EXPECT_EQ(server.requests.size(), 11);  // the first request and ten redirections

    server.replies["/elsewhere"] = "HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\n\r\n";
    result = Get(server.Url(QStringLiteral("/elsewhere")));
    EXPECT_EQ(result.outcome, http::GetOutcome::Failed);
    EXPECT_EQ(result.reason, QStringLiteral("refused redirection"));
}

TEST(BoundedGet, AFloodOfHeadersEndsAtTheirBoundAndAnEndlessOneByItsTime) {
    RawServer server;
    QElapsedTimer clock;
    clock.start();
    http::GetResult result = Get(server.Url(QStringLiteral("/flood")));
    EXPECT_EQ(result.outcome, http::GetOutcome::HeadersTooLong);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_LT(server.floodSent, 8LL * 1024 * 1024);

    // A server that answers nothing: the headers' time ends the request.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    http::GetBounds bounds;
    bounds.bodyBytes = 10;
    bounds.timeOutMs = 20000;
    bounds.headerTimeOutMs = 200;
    http::BoundedGet get;
    clock.restart();
    result = get.Run(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort())), bounds);
    EXPECT_EQ(result.outcome, http::GetOutcome::TimedOut);
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST(BoundedGet, CancelEndsARequestUnderWay) {
    App();
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    http::GetBounds bounds;
    bounds.bodyBytes = 10;
    http::BoundedGet get;
    QTimer::singleShot(50, [&get] { get.Cancel(); });
    const http::GetResult result = get.Run(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort())), bounds);
    EXPECT_EQ(result.outcome, http::GetOutcome::Cancelled);
}

TEST(BoundedGet, AnAddressThatLeadsNowhereCannotConnect) {
    App();
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const struct {
        QString url;
        QString reason;
    } cases[] = {
        {QStringLiteral("http://127.0.0.1:%1/").arg(port), QStringLiteral("connection refused")},
        {QStringLiteral("http:///nohost"), QStringLiteral("malformed address")},
        {QStringLiteral("gopher://127.0.0.1/"), QStringLiteral("malformed address")},
    };
    for (const auto& c : cases) {
        const http::GetResult result = Get(c.url);
        EXPECT_EQ(result.outcome, http::GetOutcome::CannotConnect) << c.url.toStdString();
        EXPECT_EQ(result.reason, c.reason) << c.url.toStdString();
    }
}

}  // namespace

/*
 * Runs http::BoundedGet against servers on the loopback address and compares the outcome, status,
 * body and the requests the servers recorded. Get performs one request under the test's bounds,
 * and OutcomeOf turns an expectation of the shared case table into the outcome the client should
 * report. Servers and client run in the same process, so App must have made the application object
 * before any of them is used.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>

#include "../files/WebServer.h"
#include "http/BoundedGet.h"

namespace {

// Made on the first call and shared by the later tests, as Qt allows one application object at a
// time. argc and argv are static because QCoreApplication keeps referring to them for as long as
// it lives.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "platform_http_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The table is built with the same number Get passes as the body limit, so its cases that fill or
// pass the bound do so for the client too.
constexpr qint64 kBound = 4000;

// A new BoundedGet serves each call, so no state of one request reaches the next.
http::GetResult Get(const QString& url, int timeOutMs = 20000, int headerTimeOutMs = 20000, bool refuseDeclared = false) {
    http::GetBounds bounds;
    bounds.bodyBytes = kBound;
    bounds.refuseDeclaredLength = refuseDeclared;
    bounds.timeOutMs = timeOutMs;
    bounds.headerTimeOutMs = headerTimeOutMs;
    bounds.userAgent = "SMSVantor test";
    http::BoundedGet get;
    return get.Run(QUrl(url), bounds);
}

// An HTTP error status still counts as Done, because the transfer itself completed; the status
// tells the error. The switch has no default, so a compiler can warn when Expect gains a value.
http::GetOutcome OutcomeOf(testweb::Expect expect) {
    using testweb::Expect;
    switch (expect) {
        case Expect::Body:
            return http::GetOutcome::Done;
        case Expect::TooLong:
            return http::GetOutcome::TooLong;
        case Expect::HeadersTooLong:
            return http::GetOutcome::HeadersTooLong;
        case Expect::TimedOut:
            return http::GetOutcome::TimedOut;
        case Expect::Broken:
            return http::GetOutcome::Failed;
        case Expect::NoReply:
            return http::GetOutcome::CannotConnect;
        case Expect::HttpError:
            return http::GetOutcome::Done;
    }
    return http::GetOutcome::Failed;
}

TEST(BoundedGet, EveryReplyOfTheTableEndsAsHttpAndItsBoundsSay) {
    App();
    testweb::Table table(kBound);
    for (const testweb::Case& c : table.cases) {
        SCOPED_TRACE(c.name);
        // The server's count runs on across the cases, so the difference taken below belongs to
        // this case.
        const qint64 sentBefore = table.plain.sent;
        QElapsedTimer clock;
        clock.start();
        const http::GetResult result = Get(c.url, c.timeOutMs, c.headerTimeOutMs);
        EXPECT_LT(clock.elapsed(), 15000) << "ended by its time, not by a bound";
        // An empty body in the table marks the long error page: it must end as TooLong, while a
        // page with a body must end as Done and match it.
        if (c.expect == testweb::Expect::HttpError) {
            // A short error page comes whole; a long one ends at the bound, as other bodies do,
            // and is told by its status.
            EXPECT_EQ(result.outcome, c.body.isEmpty() ? http::GetOutcome::TooLong : http::GetOutcome::Done);
            if (!c.body.isEmpty()) {
                EXPECT_EQ(result.body, c.body);
            }
        } else {
            EXPECT_EQ(result.outcome, OutcomeOf(c.expect)) << result.reason.toStdString();
        }
        // A case with status 0 must report 0 as well. For the other failures the status is left
        // unchecked.
        if (c.expect == testweb::Expect::Body || c.expect == testweb::Expect::HttpError || c.status == 0) {
            EXPECT_EQ(result.status, c.status);
        }
        if (c.expect == testweb::Expect::Body || c.expect == testweb::Expect::TooLong) {
            EXPECT_EQ(result.body, c.body);
        }
        // What a server without end got out before the reader let go: far from what it would send.
        EXPECT_LT(table.plain.sent - sentBefore, 8LL * 1024 * 1024);
    }
}

TEST(BoundedGet, TheRequestAsksForNoCompression) {
    App();
    testweb::Table table(kBound);
    const testweb::Case& first = table.cases.front();
    // Fatal, because the lines below read the request this transfer left behind.
    ASSERT_EQ(Get(first.url).outcome, http::GetOutcome::Done);
    ASSERT_FALSE(table.plain.requests.isEmpty());
    const QByteArray request = table.plain.requests.first();
    EXPECT_TRUE(request.startsWith("GET /0 HTTP/1.1\r\n")) << request.toStdString();
    EXPECT_TRUE(request.contains("\r\nHost: 127.0.0.1:")) << request.toStdString();
    EXPECT_TRUE(request.contains("\r\nUser-Agent: SMSVantor test\r\n")) << request.toStdString();
    // With identity the server is asked to send the body unencoded, so the bytes the bound counts
    // are the bytes of the content.
    EXPECT_TRUE(request.contains("\r\nAccept-Encoding: identity\r\n")) << request.toStdString();
}

TEST(BoundedGet, ADeclaredLengthPastTheBoundEndsTheTransferBeforeItsBodyWhenAsked) {
    App();
    testweb::Table table(kBound);
    for (const testweb::Case& c : table.cases) {
        // The names must match the table's spelling, since every other case is skipped.
        if (c.name != "a declared length past the bound" && c.name != "an endless declared body") continue;
        SCOPED_TRACE(c.name);
        const http::GetResult result = Get(c.url, c.timeOutMs, c.headerTimeOutMs, true);
        // The refusal rests on the Content-Length header, so the body stays empty where a plain
        // bounded read would hand over its beginning.
        EXPECT_EQ(result.outcome, http::GetOutcome::TooLong);
        EXPECT_TRUE(result.body.isEmpty());
    }
}

TEST(BoundedGet, RedirectionsAreFollowedWithinTheirNumberAndNeverFromHttpsToHttp) {
    App();
    testweb::Table table(kBound);
    // Looks a case's address up by name; an unknown name is a failure of the test and gives an
    // empty address.
    const auto find = [&](const std::string& name) {
        for (const testweb::Case& c : table.cases)
            if (c.name == name) return c.url;
        ADD_FAILURE() << name;
        return QString();
    };
    // A loop: the first request and ten redirections, then no more.
    table.plain.targets.clear();
    http::GetResult result = Get(find("a redirection loop"));
    EXPECT_EQ(result.outcome, http::GetOutcome::Failed);
    EXPECT_EQ(result.reason, QStringLiteral("refused redirection"));
    EXPECT_EQ(table.plain.targets.size(), 11);

    // From HTTPS to HTTP: the plain address is never asked.
    table.plain.targets.clear();
    result = Get(find("a redirection from HTTPS to HTTP"));
    EXPECT_EQ(result.outcome, http::GetOutcome::Failed);
    EXPECT_EQ(result.reason, QStringLiteral("refused redirection"));
    EXPECT_TRUE(table.plain.targets.isEmpty());
    // This list was not cleared before, but the loop above ran on the plain server, so the one
    // entry is the request that was answered with the redirection.
    EXPECT_EQ(table.secure.targets.size(), 1);

    // From HTTP to HTTPS and on within HTTPS: taken.
    table.secure.targets.clear();
    result = Get(find("a redirection to HTTPS"));
    EXPECT_EQ(result.body, "secret");
    EXPECT_EQ(table.secure.targets, QList<QByteArray>{"/secret"});
}

TEST(BoundedGet, CancelEndsARequestUnderWay) {
    App();
    // Listens but never answers, so without Cancel the request would wait for its time to run out.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    http::GetBounds bounds;
    bounds.bodyBytes = 10;
    http::BoundedGet get;
    // Cancel from an event while the request waits: once the server has the connection.
    QObject::connect(&silent, &QTcpServer::newConnection, [&get] { get.Cancel(); });
    const http::GetResult result = get.Run(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort())), bounds);
    EXPECT_EQ(result.outcome, http::GetOutcome::Cancelled);
}

TEST(BoundedGet, AnAddressThatLeadsNowhereCannotConnect) {
    App();
    // Keeps a proxy set on the machine from answering in place of the closed port.
    testweb::NoProxy noProxy;
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // The system picked a free port; it must be read before close, after which serverPort gives 0.
    // Nothing listens there any more, so a connection is refused.
    const quint16 port = closed.serverPort();
    closed.close();
    // All three end as CannotConnect and the reason tells them apart: the first reaches the
    // network and is refused, the others fail on the address itself, for want of a host or for a
    // scheme that is not HTTP.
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

TEST(BoundedGet, TheUsersProxyIsAskedForWhatItDoesNotExclude) {
    App();
    testweb::NoProxy noProxy;
    testweb::WebServer proxy;
    testweb::WebServer direct;
    // A client asks an HTTP proxy with the full address in the request line, so the proxy serves
    // that and not the bare path. The 9 of Content-Length is the length of "via proxy".
    proxy.Serve("http://logos.invalid/a.txt", {testweb::Reply::Kind::Bytes, "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nvia proxy"});
    direct.Serve("/b.txt", {testweb::Reply::Kind::Bytes, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\ndirect"});
    const QByteArray address = QStringLiteral("http://127.0.0.1:%1").arg(proxy.Port()).toLatin1();
    testweb::Environment variable("http_proxy", address.constData());
    // A host name no one resolves: only the proxy can answer it.
    http::GetResult result = Get(QStringLiteral("http://logos.invalid/a.txt"));
    EXPECT_EQ(result.outcome, http::GetOutcome::Done) << result.reason.toStdString();
    EXPECT_EQ(result.body, "via proxy");
    ASSERT_EQ(proxy.requests.size(), 1);
    EXPECT_TRUE(proxy.requests.first().startsWith("GET http://logos.invalid/a.txt HTTP/1.1\r\n"));

    // What no_proxy names goes direct.
    testweb::Environment excluded("no_proxy", "127.0.0.1");
    result = Get(direct.Url("/b.txt"));
    EXPECT_EQ(result.body, "direct");
    // Still the one request from before: the second did not pass through the proxy.
    EXPECT_EQ(proxy.requests.size(), 1);
    EXPECT_EQ(direct.requests.size(), 1);
}

TEST(BoundedGet, HttpsGoesThroughTheTunnelOfTheUsersProxy) {
    App();
    testweb::Table table(kBound);  // its authority trusted, no proxy of the machine's
    testweb::WebServer proxy;
    table.secure.Serve("/gone", {testweb::Reply::Kind::Bytes, "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"});
    // The proxy itself is spoken to in plain HTTP; the TLS session with the server runs inside the
    // tunnel it opens.
    const QByteArray address = QStringLiteral("http://127.0.0.1:%1").arg(proxy.Port()).toLatin1();
    testweb::Environment variable("https_proxy", address.constData());
    http::GetResult result = Get(table.secure.Url("/secret"));
    EXPECT_EQ(result.outcome, http::GetOutcome::Done) << result.reason.toStdString();
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "secret");
    // The proxy's answer to the tunnel is not the server's: its status is.
    result = Get(table.secure.Url("/gone"));
    EXPECT_EQ(result.status, 404);
    EXPECT_EQ(result.body, "gone");
    // A CONNECT request names host and port, not a path. It appears twice because the two calls of
    // Get open a tunnel each, and the paths are seen by the secure server alone.
    const QByteArray tunnel = "127.0.0.1:" + QByteArray::number(table.secure.Port());
    EXPECT_EQ(proxy.targets, (QList<QByteArray>{tunnel, tunnel}));
    EXPECT_EQ(table.secure.targets, (QList<QByteArray>{"/secret", "/gone"}));
}

}  // namespace

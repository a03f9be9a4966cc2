/*
 * Checks how payload bytes are obtained: from hex text, from a local file, and by HTTP download.
 * The sources treat trouble differently: hex text never fails here, an unreadable file gives an
 * empty result, and a failed download throws vb::VbError with kDownloadFailedError. File and
 * download both cut long content at kPayloadReadLimit without an error. Downloads run against
 * local test servers that can stall, trickle or flood, and separate limits on the whole download,
 * the header time and the header bytes are told apart by message and elapsed time.
 */
#include <gtest/gtest.h>

#include "FilePermissions.h"

#include <unistd.h>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>

#include "../files/WebServer.h"
#include "PayloadSources.h"
#include "support/BoosterTestSupport.h"
#include "vb/VbError.h"

using namespace telvio112;
using boostertest::ComponentFolder;
using boostertest::HttpServer;

namespace {

// As 7 is odd, each full block of 256 bytes holds every value once, and i / 256 shifts the next
// block by one: it starts with 1 instead of 0. A lost or doubled block therefore shows up in a
// comparison; the pattern repeats only after 65536 bytes.
QByteArray AllByteValues(qsizetype size) {
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

}  // namespace

TEST(HexPayload, HexByteToDezTakesTheLastTwoTrimmedDigits) {
    struct Case {
        QByteArray text;
        int expected;
    };
    // A character that is no hex digit counts as 0, so "G1" gives 1 and "zz" gives 0. Of "123"
    // only "23" is used: 2 * 16 + 3 = 35.
    const Case cases[] = {{" a ", 10}, {"7", 7},  {"123", 35}, {"", 0},   {"ff", 255}, {"FF", 255},
                          {"0A", 10},  {"G1", 1}, {"zz", 0},   {"  ", 0}, {"A", 10},   {"1 ", 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(HexByteToDez(c.text), c.expected) << c.text.toStdString();
    }
}

TEST(HexPayload, HexStringToBinaryPairsFromTheStart) {
    struct Case {
        QByteArray hex;
        QByteArray expected;
    };
    // With an odd number of characters the first one stands alone, as if a 0 came before it: "414"
    // gives 04 14. Expected values with a zero byte need their explicit length, as a plain C
    // string would end there.
    const Case cases[] = {
        {"414", QByteArray("\x04\x14", 2)},
        {"ff00", QByteArray("\xff\x00", 2)},
        {"G1", QByteArray("\x01", 1)},
        {"", QByteArray()},
        {"0", QByteArray("\x00", 1)},
        {"41 42", QByteArray("\x04\x01\x42", 3)},  // a blank shifts the pairing: 04 1_ 42
        {"48656C6c6F", QByteArray("Hello")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexStringToBinary(c.hex), c.expected) << c.hex.toStdString();
    }
}

// The check looks at neither the rest of the address nor leading blanks. Something like
// "httpgarbage" thus counts as a web location and fails only in the download.
TEST(HttpLocation, OnlyTheFirstFourLettersDecide) {
    EXPECT_TRUE(IsHttpLocation(QStringLiteral("HTTP://host/a.bmp")));
    EXPECT_TRUE(IsHttpLocation(QStringLiteral("https://host/a.bmp")));
    EXPECT_TRUE(IsHttpLocation(QStringLiteral("hTtPx")));
    EXPECT_FALSE(IsHttpLocation(QStringLiteral(" http://host/a.bmp")));
    EXPECT_FALSE(IsHttpLocation(QStringLiteral("ftp://host/a.bmp")));
    EXPECT_FALSE(IsHttpLocation(QStringLiteral("htt")));
}

TEST(BinaryFile, ReadsTheBytesUnchangedOrNothing) {
    ComponentFolder folder;
    const QByteArray bytes = AllByteValues(5000);
    EXPECT_EQ(ReadBinaryFile(folder.Write(QStringLiteral("logo.bmp"), bytes)), bytes);
    // An empty file, a missing one, a folder and an empty path give the same empty result, so a
    // caller can't tell them apart by it.
    EXPECT_TRUE(ReadBinaryFile(folder.Write(QStringLiteral("empty.bmp"), QByteArray())).isEmpty());
    EXPECT_TRUE(ReadBinaryFile(folder.Path() + QStringLiteral("/missing.bmp")).isEmpty());
    EXPECT_TRUE(ReadBinaryFile(folder.Path()).isEmpty());  // a folder
    EXPECT_TRUE(ReadBinaryFile(QString()).isEmpty());

    const QString locked = folder.Write(QStringLiteral("locked.bmp"), bytes);
    QFile::setPermissions(locked, QFileDevice::Permissions());
    // A privileged user can read a file whatever its mode, so the check is made only where
    // permissions take effect.
    if (testperm::FilePermissionsApply()) {
        EXPECT_TRUE(ReadBinaryFile(locked).isEmpty());
    }
}

TEST(BinaryFile, StopsReadingPastTheLongestPayloadThatMatters) {
    ComponentFolder folder;
    const QByteArray big = AllByteValues(kPayloadReadLimit + 100000);
    const QByteArray read = ReadBinaryFile(folder.Write(QStringLiteral("big.bmp"), big));
    // The cut raises no error; a result of exactly this size may be the start of something longer.
    EXPECT_EQ(read.size(), kPayloadReadLimit);
    EXPECT_EQ(read, big.left(kPayloadReadLimit));
}

// GoogleTest builds a new fixture for each test, so every test starts with its own server and no
// paths left from another.
class Download : public ::testing::Test {
protected:
    HttpServer server;
};

TEST_F(Download, BytesArriveUnchanged) {
    const QByteArray body = AllByteValues(100000);
    server.Serve(QStringLiteral("/ring.ott"), {200, body});
    server.Serve(QStringLiteral("/empty.ott"), {200, QByteArray()});
    EXPECT_EQ(DownloadFileOverHttp(server.Url(QStringLiteral("/ring.ott"))), body);
    EXPECT_EQ(DownloadFileOverHttp(server.Url(QStringLiteral("/ring.ott"), QStringLiteral("HTTP"))), body);
    // An empty body with status 200 is a successful download, which is why failures have to throw
    // instead of returning nothing.
    EXPECT_TRUE(DownloadFileOverHttp(server.Url(QStringLiteral("/empty.ott"))).isEmpty());
}

TEST_F(Download, StopsPastTheLongestPayloadThatMatters) {
    // Three times the limit, so a download that read to the end would return too much and fail the
    // size check.
    const QByteArray body = AllByteValues(kPayloadReadLimit * 3);
    server.Serve(QStringLiteral("/huge.txt"), {200, body});
    const QByteArray got = DownloadFileOverHttp(server.Url(QStringLiteral("/huge.txt")));
    EXPECT_EQ(got.size(), kPayloadReadLimit);
    EXPECT_EQ(got, body.left(kPayloadReadLimit));
}

TEST_F(Download, HeadersWithoutEndFailAtTheTimeOfTheHeaders) {
    // Header lines that trickle without end: they have a time of their own, much shorter than the
    // download's.
    server.Serve(QStringLiteral("/headers.bmp"), {200, QByteArray(), false, 0, true});
    QElapsedTimer timer;
    timer.start();
    try {
        // The whole download may take 60 seconds but the headers only 300 ms. The message is
        // "time-out" for either limit, so the elapsed time has to show which one ended it.
        DownloadFileOverHttp(server.Url(QStringLiteral("/headers.bmp")), 60000, 300);
        ADD_FAILURE() << "no failure";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), kDownloadFailedError);
        EXPECT_EQ(e.Description().toStdString(), "Download of the binary file failed: time-out");
    }
    EXPECT_LT(timer.elapsed(), 30000);  // ended by the headers' time, not the download's
}

TEST_F(Download, AFloodOfHeadersEndsAtTheirBoundAtOnce) {
    // Header lines as fast as the component takes them: the download ends once they pass their
    // bound of bytes, long before any time would end it, and the host gets little out.
    qint64 sent = 0;
    HttpServer::Response flood;
    flood.headerFlood = true;
    flood.headerBytesSent = &sent;
    server.Serve(QStringLiteral("/flood.bmp"), flood);
    QElapsedTimer timer;
    timer.start();
    try {
        // Both times are a minute, so an end within ten seconds can only come from the bound on
        // header bytes.
        DownloadFileOverHttp(server.Url(QStringLiteral("/flood.bmp")), 60000, 60000);
        ADD_FAILURE() << "no failure";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), kDownloadFailedError);
        EXPECT_EQ(e.Description().toStdString(),
                  "Download of the binary file failed: the reply's headers are longer than 65536 bytes");
    }
    EXPECT_LT(timer.elapsed(), 10000);
    // The bound is far above 65536 because the system's socket buffers take in bytes that the
    // client never reads.
    EXPECT_LT(sent, 8LL * 1024 * 1024);
}

TEST_F(Download, FailuresAreRunTimeErrors) {
    const quint16 unusedPort = boostertest::ClosedPortInHostsFileRange();
    // Port 0 would not stand for a refused connection, so the test stops here without a usable
    // port.
    ASSERT_NE(unusedPort, 0);
    server.Serve(QStringLiteral("/slow.bmp"), {200, QByteArray(), true});
    // 200 bytes over four seconds: never quiet for long, so only a bound of the whole download ends it.
    server.Serve(QStringLiteral("/trickle.bmp"), {200, AllByteValues(200), false, 20});

    struct Case {
        QString url;
        int timeOutMs;
    };
    // The first five cases fail by themselves and keep the normal time limit. The last two need a
    // short one: at 20 ms a byte the trickle would take 200 * 20 = 4000 ms, and 300 ms ends it
    // after roughly 15 bytes.
    const Case cases[] = {
        {server.Url(QStringLiteral("/missing.bmp")), kDownloadTimeOutMs},  // 404
        {QStringLiteral("http://127.0.0.1:%1/a.bmp").arg(unusedPort), kDownloadTimeOutMs},
        {QStringLiteral("httpgarbage"), kDownloadTimeOutMs},
        {QStringLiteral("http://"), kDownloadTimeOutMs},
        {server.Url(QStringLiteral("/a.bmp"), QStringLiteral("https")), kDownloadTimeOutMs},  // no TLS there
        {server.Url(QStringLiteral("/slow.bmp")), 300},
        {server.Url(QStringLiteral("/trickle.bmp")), 300},
    };
    for (const Case& c : cases) {
        try {
            DownloadFileOverHttp(c.url, c.timeOutMs);
            ADD_FAILURE() << "no failure for " << c.url.toStdString();
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number(), kDownloadFailedError) << c.url.toStdString();
            // Only the common start is compared, as the rest of the text depends on the cause.
            EXPECT_TRUE(e.Description().startsWith(QStringLiteral("Download of the binary file failed")));
        }
    }
}

// Every reply of the web reader's table, as the payload download sees it: the body (or its first
// bytes past the longest payload, which validation refuses), or a failed download, an HTTP error
// told by its status whatever the length of its page.
TEST(DownloadTable, EveryReplyIsItsPayloadOrAFailedDownload) {
    boostertest::EnsureApplication();
    testweb::Table table(kPayloadReadLimit);
    for (const testweb::Case& c : table.cases) {
        SCOPED_TRACE(c.name);
        // Stays empty when nothing is thrown, so the switch below can check success and failure by
        // the same variable.
        QString failure;
        QByteArray payload;
        try {
            payload = DownloadFileOverHttp(c.url, c.timeOutMs, c.headerTimeOutMs);
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number(), kDownloadFailedError);
            failure = e.Description();
        }
        const QString failed = QStringLiteral("Download of the binary file failed: ");
        switch (c.expect) {
            case testweb::Expect::Body:
            // Both cases compare with c.body, since an overlong reply is cut and not reported as a
            // failure.
            case testweb::Expect::TooLong:
                EXPECT_EQ(failure, QString());
                EXPECT_EQ(payload, c.body);
                break;
            case testweb::Expect::HttpError:
                EXPECT_EQ(failure, failed + QStringLiteral("HTTP status %1").arg(c.status));
                break;
            case testweb::Expect::HeadersTooLong:
                EXPECT_EQ(failure, failed + QStringLiteral("the reply's headers are longer than 65536 bytes"));
                break;
            case testweb::Expect::TimedOut:
                EXPECT_EQ(failure, failed + QStringLiteral("time-out"));
                break;
            case testweb::Expect::Broken:
            case testweb::Expect::NoReply:
                // For broken or absent replies the wording after the prefix is left open.
                EXPECT_TRUE(failure.startsWith(failed)) << failure.toStdString();
                break;
        }
    }
}

TEST(DownloadTable, GoesThroughTheProxyTheUserNames) {
    boostertest::EnsureApplication();
    testweb::NoProxy noProxy;
    testweb::WebServer proxy;
    const QByteArray payload = AllByteValues(5000);
    // The name .invalid is reserved and never resolves, so the payload can arrive only through the
    // proxy. The chunk size is hexadecimal and must match the payload: 1388 is 4096 + 768 + 128 +
    // 8 = 5000. The chunk of size 0 ends the body.
    proxy.Serve("http://payload.invalid/ring.ott",
                {testweb::Reply::Kind::Bytes, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1388\r\n" + payload +
                                                  "\r\n0\r\n\r\n"});
    // Kept in a variable declared before the environment entry, so the pointer handed over below
    // stays valid as long as that entry exists.
    const QByteArray address = QStringLiteral("http://127.0.0.1:%1").arg(proxy.Port()).toLatin1();
    testweb::Environment variable("http_proxy", address.constData());
    EXPECT_EQ(DownloadFileOverHttp(QStringLiteral("http://payload.invalid/ring.ott")), payload);
    ASSERT_EQ(proxy.requests.size(), 1);
    // A client sends a proxy the full address in the request line, where a server contacted
    // directly would get just the path.
    EXPECT_TRUE(proxy.requests.first().startsWith("GET http://payload.invalid/ring.ott HTTP/1.1\r\n"));
}

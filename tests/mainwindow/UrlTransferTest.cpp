// The main window's web reader (the logo list and the logos): every reply of the web reader's
// table, as the window's downloads see it, and the user's proxy.
#include <gtest/gtest.h>

#include "../files/WebServer.h"
#include "MainWindowTestSupport.h"
#include "mainwindow/UrlTransfer.h"
#include "vb/VbError.h"

using client::UrlTransfer;

namespace {

// What the window's download makes of a case: the body, or the error number it raises.
int ErrorOf(testweb::Expect expect) {
    using testweb::Expect;
    switch (expect) {
        case Expect::Body:
        case Expect::HttpError:
            return 0;
        case Expect::TooLong:
        case Expect::HeadersTooLong:
            return UrlTransfer::kReplyTooLong;
        case Expect::TimedOut:
            return UrlTransfer::kRequestTimedOut;
        case Expect::Broken:
        case Expect::NoReply:
            return UrlTransfer::kCannotConnect;
    }
    return -1;
}

TEST(UrlTransfer, EveryReplyOfTheTableIsItsBodyOrItsError) {
    mwtest::EnsureApplication();
    constexpr qint64 kLogoBytes = 4000;
    testweb::Table table(kLogoBytes);
    UrlTransfer transfer;
    for (const testweb::Case& c : table.cases) {
        SCOPED_TRACE(c.name);
        transfer.SetTimeOut(c.timeOutMs);
        transfer.SetHeaderTimeOut(c.headerTimeOutMs);
        int error = 0;
        QByteArray body;
        try {
            body = transfer.OpenURLBytes(c.url, kLogoBytes);
        } catch (const vb::VbError& e) {
            error = e.Number();
        }
        EXPECT_EQ(error, ErrorOf(c.expect));
        // An error page is returned as any reply, however long it is (as far as it was read).
        if (c.expect == testweb::Expect::Body || (c.expect == testweb::Expect::HttpError && !c.body.isEmpty())) {
            EXPECT_EQ(body, c.body);
        }
        EXPECT_LE(body.size(), kLogoBytes);
        EXPECT_FALSE(transfer.Running());
    }
}

TEST(UrlTransfer, GoesThroughTheProxyTheUserNames) {
    mwtest::EnsureApplication();
    testweb::NoProxy noProxy;
    testweb::WebServer proxy;
    proxy.Serve("http://logos.invalid/img/RandomLogos/Logos.txt",
                {testweb::Reply::Kind::Bytes, "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nLogos:12"});
    const QByteArray address = QStringLiteral("http://127.0.0.1:%1/").arg(proxy.Port()).toLatin1();
    testweb::Environment variable("http_proxy", address.constData());
    UrlTransfer transfer;
    EXPECT_EQ(transfer.OpenURLText(QStringLiteral("http://logos.invalid/img/RandomLogos/Logos.txt"), 8192),
              QStringLiteral("Logos:12"));
    ASSERT_EQ(proxy.requests.size(), 1);
    EXPECT_TRUE(proxy.requests.first().startsWith("GET http://logos.invalid/img/RandomLogos/Logos.txt HTTP/1.1\r\n"));
    EXPECT_TRUE(proxy.requests.first().contains("\r\nUser-Agent: Mozilla/5.0\r\n"));
}

}  // namespace

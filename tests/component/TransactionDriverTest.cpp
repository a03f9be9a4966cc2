/*
 * Checks the path of a transaction from a Send or inquiry call to the gateway session. The driver
 * completes the credentials from account files, fetches the payload from hex text, direct data, a
 * file or a download, builds and validates the request, compresses it and hands it to the session,
 * whose result becomes the error code. A refused request ends with its code and a failed download
 * with an exception, both before the session is used. Most tests record the session calls; the
 * last ones run a real session against a silent local server or a scripted TCP library.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include "AccountFile.h"
#include "GatewaySession.h"
#include "PayloadSources.h"
#include "support/BoosterTestSupport.h"
#include "support/SessionFakeClock.h"
#include "support/SessionFakeTcp.h"
#include "telvio112/BoosterFactory.h"
#include "vb/VbError.h"

using namespace telvio112;
using boostertest::CodesOf;
using boostertest::ComponentFolder;
using boostertest::DecodeRequest;
using boostertest::GiveCredentials;
using boostertest::HttpServer;
using boostertest::IsCompressed;
using boostertest::RecordingBooster;
using boostertest::ValuesOf;

namespace {

using Items = std::vector<RequestItem>;
using Values = std::vector<QByteArray>;

// Starts with credentials and one recipient, so that a plain text message passes validation and a
// test only has to set what it is about.
class TransactionDriver : public ::testing::Test {
protected:
    ComponentFolder folder;  // no default account file unless a test writes one
    RecordingBooster booster;

    void SetUp() override {
        GiveCredentials(booster);
        booster.AddRecipient(QStringLiteral("00491701234"), QString());
    }
    // Returns the one recorded session call. It uses EXPECT because an ASSERT can only stand in a
    // function returning void; so after a failure it adds an empty call, which keeps back() valid
    // while the wrong count is already reported.
    const boostertest::SessionCall& OnlyCall() {
        EXPECT_EQ(booster.calls.size(), 1u);
        if (booster.calls.empty()) booster.calls.push_back({});
        return booster.calls.back();
    }
    // Undoes compression and item encoding, so tests compare codes and values rather than bytes.
    Items SentItems() { return DecodeRequest(OnlyCall().request); }
};

// Ties a method code to the member that must send it. A plain function pointer is enough because
// the lambdas capture nothing.
struct Member {
    const char* code;
    void (*call)(Booster&);
};

const Member kMembers[] = {
    {"01", [](Booster& b) { b.Credits(); }},
    {"02", [](Booster& b) { b.SendTextSMS(); }},
    {"03", [](Booster& b) { b.SendLogo(); }},
    {"04", [](Booster& b) { b.SendPictureMessage(); }},
    {"05", [](Booster& b) { b.SendRingtone(); }},
    {"06", [](Booster& b) { b.SendBinaryData(); }},
    {"07", [](Booster& b) { b.SendRandomLogo(); }},
    {"08", [](Booster& b) { b.InquireDeliveryNotifications(); }},
    {"10", [](Booster& b) { b.SendVCard(); }},
    {"12", [](Booster& b) { b.SendGroupLogo(); }},
    {"13", [](Booster& b) { b.SendMessageWaitingIndication(); }},
    {"14", [](Booster& b) { b.SendPing(); }},
    {"15", [](Booster& b) { b.SendStealthPing(); }},
    {"17", [](Booster& b) { b.SendWAPPushSMS(); }},
    {"18", [](Booster& b) { b.SendOriginatorUnlockCode(); }},
    {"19", [](Booster& b) { b.UnlockOriginator(); }},
    {"20", [](Booster& b) { b.CheckOriginatorAuthorization(); }},
};

}  // namespace

TEST_F(TransactionDriver, EveryMemberSendsItsMethodCompressedUnlessAWapPushCarriesAPayload) {
    // The payload is needed for the logo, picture, ringtone and group logo methods, which fail
    // with 21 without one. It also makes the WAP push take its uncompressed form.
    booster.SetBinaryFileDataHex(QStringLiteral("00FF10"));
    for (const Member& m : kMembers) {
        // Without clearing, the count and the call at index 0 would belong to the previous member.
        booster.calls.clear();
        booster.resultCode = 1;
        m.call(booster);
        ASSERT_EQ(booster.calls.size(), 1u) << m.code;
        const auto& call = booster.calls[0];
        EXPECT_EQ(call.method, QString::fromLatin1(m.code));
        // Wrapped in a QByteArray so that the text is compared and not the address of the literal.
        EXPECT_EQ(IsCompressed(call.request), QByteArray(m.code) != "17") << m.code;
        const Items items = DecodeRequest(call.request);
        EXPECT_EQ(ValuesOf(items, "04"), Values{m.code});
        EXPECT_EQ(ValuesOf(items, "12"), Values{QByteArray("\x00\xff\x10", 3)}) << m.code;
        EXPECT_EQ(booster.ErrorCode(), 1);
    }
    // Same object and method, now without a payload: this shows that it is the payload, not method
    // 17 alone, that turns compression off.
    booster.calls.clear();
    booster.SetBinaryFileDataHex(QString());
    booster.SendWAPPushSMS();
    EXPECT_TRUE(IsCompressed(OnlyCall().request)) << "a WAP push without payload is compressed";
}

// Sets each property to a value of its own, so that two mixed-up setters would show. The message
// waiting call is used because its method is the one that also writes items 33 to 41.
TEST_F(TransactionDriver, EveryValueReachesTheSession) {
    booster.SetUserKey(QStringLiteral(u"k\u00e4y"));
    booster.SetPassword(QStringLiteral("pw"));
    booster.SetOriginator(QStringLiteral(u"M\u00fcller\u20ac"));
    booster.AddRecipientEx(QStringLiteral("0044"), QStringLiteral("ref2"), QStringLiteral("own"),
                           QStringLiteral("01022027120000"));
    booster.AddTransRefNumberForNotificationInquiry(QStringLiteral("T9"));
    booster.SetMessageData(QStringLiteral("Hello\r\nWorld"));
    // The literal keeps its leading zero character because QStringLiteral takes the length from
    // the array, not from the first zero.
    booster.SetBinaryFileData(QStringLiteral(u"\u0000\u00ff"));
    booster.SetFlashingSMS(true);
    booster.SetBlinkingSMS(true);
    booster.SetMCC(262);
    booster.SetMNC(-1);
    booster.SetXSer(QStringLiteral("NotificationRecipient"));
    booster.SetURLBufferedMessageNotification(QStringLiteral("http://b"));
    booster.SetURLDeliveryNotification(QStringLiteral("http://d"));
    booster.SetURLNonDeliveryNotification(QStringLiteral("http://n"));
    booster.SetDeferredDeliveryTime(QStringLiteral("24122026180000"));
    booster.SetTimeZone(QStringLiteral("UTC"));
    booster.SetReplaceMessage(5);
    booster.NotificationInquirySettings()->SetFormat(6);
    booster.NotificationInquirySettings()->SetSeparator(QStringLiteral(";"));
    booster.VCard()->SetName(QStringLiteral("Anna"));
    booster.VCard()->SetPhoneNumber(QStringLiteral("0049"));
    auto mwi = booster.MessageWaitingIndicationSettings();
    mwi->SetVoiceIndication(true);
    mwi->SetEmailIndication(true);
    mwi->SetCountVoiceMessages(255);
    mwi->SetCountOtherMessages(2);
    mwi->SetStoreMessage(true);
    booster.SetLifeTime(1440);
    booster.SetIP(QStringLiteral("10.0.0.1"));
    booster.SetOriginatorUnlockCode(QStringLiteral("4711"));
    booster.WAPPushSettings()->SetURL(QStringLiteral("http://wap"));
    booster.WAPPushSettings()->SetDescription(QStringLiteral("news"));
    booster.SetAffiliateID(-7);
    booster.SetHosts(QStringLiteral("/srv/hosts.txt"));
    booster.SetTimeOut(33);

    booster.SendMessageWaitingIndication();
    const auto& call = OnlyCall();
    // Credentials, timeout and hosts file go to the session as separate arguments and are not part
    // of the request.
    EXPECT_EQ(call.userKey, QStringLiteral(u"k\u00e4y"));
    EXPECT_EQ(call.password, QStringLiteral("pw"));
    EXPECT_EQ(call.timeOut, 33);
    EXPECT_EQ(call.hostsFile, QStringLiteral("/srv/hosts.txt"));
    const Items items = DecodeRequest(call.request);
    // Items 09, 50 and 51 appear once, after the second 08, because the first recipient has no
    // reference, text or time of its own.
    const Values expectedCodes = {"01", "43", "02", "04", "07", "08", "08", "09", "50", "51", "22",
                                  "11", "12", "10", "21", "18", "19", "20", "13", "14", "14", "15",
                                  "16", "17", "42", "23", "24", "25", "26", "27", "52", "33", "34",
                                  "35", "36", "37", "38", "39", "40", "41", "46", "47", "44", "45"};
    EXPECT_EQ(CodesOf(items), expectedCodes);
    EXPECT_EQ(ValuesOf(items, "43"), Values{"-7"});
    // Text is sent as Windows-1252: the u with umlaut is FC and the euro sign is 80. The escape
    // ends before the l because l is not a hexadecimal digit; a letter from a to f there would be
    // swallowed.
    EXPECT_EQ(ValuesOf(items, "07"), Values{"M\xfcller\x80"});
    EXPECT_EQ(ValuesOf(items, "08"), (Values{"00491701234", "0044"}));
    EXPECT_EQ(ValuesOf(items, "22"), Values{"T9"});
    EXPECT_EQ(ValuesOf(items, "11"), Values{"Hello\r\nWorld"});
    EXPECT_EQ(ValuesOf(items, "12"), Values{QByteArray("\x00\xff", 2)});
    EXPECT_EQ(ValuesOf(items, "18"), Values{"262"});
    EXPECT_EQ(ValuesOf(items, "19"), Values{"-1"});
    EXPECT_EQ(ValuesOf(items, "20"), Values{"NotificationRecipient"});
    // The delivery URL fills both items with code 14.
    EXPECT_EQ(ValuesOf(items, "14"), (Values{"http://d", "http://d"}));
    EXPECT_EQ(ValuesOf(items, "16"), Values{"24122026180000"});
    EXPECT_EQ(ValuesOf(items, "17"), Values{"UTC"});
    EXPECT_EQ(ValuesOf(items, "42"), Values{"5"});
    EXPECT_EQ(ValuesOf(items, "24"), Values{"6"});
    EXPECT_EQ(ValuesOf(items, "25"), Values{";"});
    EXPECT_EQ(ValuesOf(items, "26"), Values{"Anna"});
    EXPECT_EQ(ValuesOf(items, "27"), Values{"0049"});
    EXPECT_EQ(ValuesOf(items, "52"), Values{"1440"});
    EXPECT_EQ(ValuesOf(items, "33"), Values{"TRUE"});
    EXPECT_EQ(ValuesOf(items, "34"), Values{"FALSE"});
    EXPECT_EQ(ValuesOf(items, "37"), Values{"255"});
    EXPECT_EQ(ValuesOf(items, "40"), Values{"2"});
    EXPECT_EQ(ValuesOf(items, "41"), Values{"TRUE"});
    EXPECT_EQ(ValuesOf(items, "46"), Values{"10.0.0.1"});
    EXPECT_EQ(ValuesOf(items, "47"), Values{"4711"});
    EXPECT_EQ(ValuesOf(items, "44"), Values{"http://wap"});
    EXPECT_EQ(ValuesOf(items, "45"), Values{"news"});
    // The second value is the user key as it would look after encoding, since a comparison with
    // its UTF-8 form could never match.
    for (const QByteArray& secret : {QByteArray("pw"), QByteArray("k\xe4y")}) {
        for (const RequestItem& item : items) EXPECT_NE(item.Value, secret) << "credentials never enter the request";
    }
}

// The caller's file, if one is set, is read first, and its non-empty values replace those given.
// Only if the key or the password is still empty is the default file read, and then its values
// replace what is there, too. So key "k" without a password and a default of dk and dp ends as dk
// and dp, not as k and dp. The values found are stored in the object, where UserKey and Password
// show them.
TEST_F(TransactionDriver, AccountFilePrecedence) {
    struct Case {
        const char* name;
        QString userKey, password;
        QByteArray callerFile;   // empty: no PasswordFileLocation
        QByteArray defaultFile;  // empty: no telvio.lic
        QString expectedKey, expectedPassword;
        int expectedCode;
    };
    // An unreadable or absent file is no error in itself; the call then fails with 8 or 9 for the
    // value that is still empty. The last case has a usable key and password at the top, but the
    // filler pushes the file past the read limit, so none of it is used.
    const Case cases[] = {
        {"caller's values, no file read", "k", "p", "", "USER=dk\nPASS=dp", "k", "p", 1},
        {"caller's file replaces both", "k", "p", "USER=fk\nPASS=fp", "USER=dk\nPASS=dp", "fk", "fp", 1},
        {"caller's file with only a password", "k", "", "PASS=fp", "USER=dk\nPASS=dp", "k", "fp", 1},
        {"key missing after the caller's file: default gives both", "", "", "USER=fk", "USER=dk\nPASS=dp", "dk", "dp",
         1},
        {"empty values change nothing", "k", "", "USER=\nPASS=", "PASS=dp", "k", "dp", 1},
        {"default replaces a given key when the password is missing", "k", "", "", "USER=dk\nPASS=dp", "dk", "dp", 1},
        {"default with only a key", "", "p", "", "USER=dk", "dk", "p", 1},
        {"nothing anywhere", "", "", "", "", "", "", 8},
        {"missing caller's file, no default", "k", "", "missing", "", "k", "", 9},
        {"an over-long default file is no account file", "", "", "",
         "USER=dk\nPASS=dp\n" + QByteArray(kAccountFileReadLimit, '#'), "", "", 8},
    };
    for (const Case& c : cases) {
        // A new object for each case, because account values stay in the object and would count as
        // given ones in the next case.
        RecordingBooster b;
        b.AddRecipient(QStringLiteral("0049"), QString());
        b.SetUserKey(c.userKey);
        b.SetPassword(c.password);
        // The folder is shared by the cases, so a default file left by the previous one has to go
        // first.
        QFile::remove(folder.Path() + QStringLiteral("/telvio.lic"));
        if (!c.defaultFile.isEmpty()) folder.Write(QStringLiteral("telvio.lic"), c.defaultFile);
        // The word "missing" is a marker for this loop and is not written to any file.
        if (c.callerFile == "missing") {
            b.SetPasswordFileLocation(folder.Path() + QStringLiteral("/none.lic"));
        } else if (!c.callerFile.isEmpty()) {
            b.SetPasswordFileLocation(folder.Write(QStringLiteral("caller.lic"), c.callerFile));
        }
        b.SendTextSMS();
        EXPECT_EQ(b.ErrorCode(), c.expectedCode) << c.name;
        EXPECT_EQ(b.UserKey(), c.expectedKey) << c.name;
        EXPECT_EQ(b.Password(), c.expectedPassword) << c.name;
        EXPECT_EQ(b.calls.size(), c.expectedCode == 1 ? 1u : 0u) << c.name;
        if (!b.calls.empty()) {
            EXPECT_EQ(b.calls[0].userKey, c.expectedKey) << c.name;
            EXPECT_EQ(b.calls[0].password, c.expectedPassword) << c.name;
        }
    }
}

// The default file is read because the password is empty, and it replaces the given key as well.
// The values are stored before validation refuses the originator of 101 characters, and the
// refusal does not take them back.
TEST_F(TransactionDriver, AccountValuesStayWhenValidationFails) {
    folder.Write(QStringLiteral("telvio.lic"), "USER=dk\r\nPASS=dp\r\n");
    booster.SetPassword(QString());
    booster.SetOriginator(QString(101, QChar('o')));
    booster.SendTextSMS();
    EXPECT_EQ(booster.ErrorCode(), 10);
    EXPECT_TRUE(booster.calls.empty());
    EXPECT_EQ(booster.UserKey(), QStringLiteral("dk"));
    EXPECT_EQ(booster.Password(), QStringLiteral("dp"));
}

TEST_F(TransactionDriver, PayloadSources) {
    HttpServer server;
    const QByteArray fileBytes("BM\x00\x01\xfe\xff", 6);
    const QByteArray webBytes("\x89PNG\x00\x80", 6);
    server.Serve(QStringLiteral("/logo.bmp"), {200, webBytes});
    const QString file = folder.Write(QStringLiteral("logo.bmp"), fileBytes);

    struct Case {
        const char* name;
        QString location;
        QString data;
        QString hex;
        int expectedCode;
        QByteArray expectedPayload;
        bool downloads;
    };
    // The hex text "414" has an odd number of digits and is padded on the left, giving 04 14. The
    // direct data turns its euro sign into the single byte 80.
    const Case cases[] = {
        {"a file", file, "ignored", "41", 1, fileBytes, false},
        {"http", server.Url(QStringLiteral("/logo.bmp")), "", "", 1, webBytes, true},
        {"HTTP in capitals", server.Url(QStringLiteral("/logo.bmp"), QStringLiteral("HTTP")), "", "", 1, webBytes,
         true},
        {"a leading blank makes it a file path", QStringLiteral(" ") + server.Url(QStringLiteral("/logo.bmp")), "", "",
         4, QByteArray(), false},
        {"ftp is a file path", QStringLiteral("ftp://127.0.0.1/logo.bmp"), "", "", 4, QByteArray(), false},
        {"a missing file", folder.Path() + QStringLiteral("/none.bmp"), "", "", 4, QByteArray(), false},
        {"direct data", "", QStringLiteral(u"\u0000A\u20ac"), "", 1,
         QByteArray("\x00"
                    "A\x80",
                    3),
         false},
        {"hex wins over direct data", "", "direct", "414", 1, QByteArray("\x04\x14", 2), false},
        {"no payload", "", "", "", 1, QByteArray(), false},
        // https goes to the download too: the loopback server speaks no TLS, so the call fails
        // (a file path would have ended with code 4 instead).
        {"https", server.Url(QStringLiteral("/logo.bmp"), QStringLiteral("https")), "", "", -1, QByteArray(), false},
    };
    for (const Case& c : cases) {
        RecordingBooster b;
        GiveCredentials(b);
        b.AddRecipient(QStringLiteral("0049"), QString());
        b.SetBinaryFileLocation(c.location);
        b.SetBinaryFileData(c.data);
        b.SetBinaryFileDataHex(c.hex);
        // The server and its counter are shared by the cases, so the difference is what shows
        // whether this one downloaded.
        const int requestsBefore = server.RequestCount();
        // A negative code in the table means that the call throws, which leaves no error code to
        // compare.
        if (c.expectedCode < 0) {
            EXPECT_THROW(b.SendBinaryData(), vb::VbError) << c.name;
            EXPECT_TRUE(b.calls.empty()) << c.name;
            continue;
        }
        b.SendBinaryData();
        EXPECT_EQ(b.ErrorCode(), c.expectedCode) << c.name;
        EXPECT_EQ(server.RequestCount() - requestsBefore, c.downloads ? 1 : 0) << c.name;
        if (c.expectedCode != 1) {
            EXPECT_TRUE(b.calls.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(b.calls.size(), 1u) << c.name;
        const Items items = DecodeRequest(b.calls[0].request);
        // Without a payload the item is left out rather than written empty.
        EXPECT_EQ(ValuesOf(items, "12"), c.expectedPayload.isEmpty() ? Values{} : Values{c.expectedPayload}) << c.name;
        // Item 48 carries the location as it was set, even when the bytes themselves were fetched
        // and sent in item 12.
        EXPECT_EQ(ValuesOf(items, "48"), c.location.isEmpty() ? Values{} : Values{c.location.toLatin1()}) << c.name;
    }
}

// Covers a refused path, a failed TLS handshake and an oversized error page. Each has to throw, so
// that the caller can tell a failed download from a file that is missing, which gives 4.
TEST_F(TransactionDriver, AFailedDownloadFailsTheCallBeforeAnyGatewayTraffic) {
    HttpServer server;
    // An error page longer than any payload fails as the HTTP error it is, not as a payload
    // that validation refuses.
    server.Serve(QStringLiteral("/long-error.bmp"), {404, QByteArray(kPayloadReadLimit + 10, 'x')});
    booster.SetBinaryFileLocation(server.Url(QStringLiteral("/missing.bmp")));
    // If the session ran after all, the code would become 1, so the final check for 0 can tell the
    // difference.
    booster.resultCode = 1;
    for (const QString& location :
         {server.Url(QStringLiteral("/missing.bmp")), server.Url(QStringLiteral("/x.bmp"), QStringLiteral("https")),
          server.Url(QStringLiteral("/long-error.bmp"))}) {
        booster.SetBinaryFileLocation(location);
        EXPECT_THROW(booster.SendLogo(), vb::VbError) << location.toStdString();
    }
    EXPECT_TRUE(booster.calls.empty());
    EXPECT_EQ(booster.ErrorCode(), 0) << "the code stays as it was";
}

// Follows one object through changing faults, so each step also shows that the code of the step
// before is replaced.
TEST_F(TransactionDriver, ValidationRunsFirstAndItsCodesWin) {
    // A refused request never reaches compression or the session.
    booster.SetBinaryFileData(QString(5'000'000, QChar('x')));
    // The same 5,000,000 characters exceed the 4000 bytes of this method and the 300000 of the WAP
    // push, which report it with 12 and 27.
    booster.SendBinaryData();
    EXPECT_EQ(booster.ErrorCode(), 12);
    booster.SendWAPPushSMS();
    EXPECT_EQ(booster.ErrorCode(), 27);

    // A long payload file is refused although only its first part is read.
    booster.SetBinaryFileData(QString());
    // The read limit has to stay above 300000. Otherwise the part that was read would look like a
    // payload of allowed length and be sent cut off.
    booster.SetBinaryFileLocation(folder.Write(QStringLiteral("big.txt"), QByteArray(kPayloadReadLimit + 5, 'b')));
    booster.SendWAPPushSMS();
    EXPECT_EQ(booster.ErrorCode(), 27);
    // Exactly the largest allowed payload: it must arrive whole and uncompressed.
    booster.SetBinaryFileLocation(folder.Write(QStringLiteral("limit.txt"), QByteArray(300000, 'b')));
    booster.SendWAPPushSMS();
    EXPECT_EQ(booster.ErrorCode(), 1);
    ASSERT_EQ(booster.calls.size(), 1u);
    EXPECT_FALSE(IsCompressed(booster.calls[0].request));
    EXPECT_EQ(ValuesOf(DecodeRequest(booster.calls[0].request), "12")[0].size(), 300000);

    // Forgets the one successful call, so that the last check can demand that none of the
    // following requests got through.
    booster.calls.clear();
    booster.SetBinaryFileLocation(QString());
    booster.SetUserKey(QString());
    booster.SendLogo();  // 8 wins over the missing payload
    EXPECT_EQ(booster.ErrorCode(), 8);
    GiveCredentials(booster);
    booster.SendLogo();
    EXPECT_EQ(booster.ErrorCode(), 21);
    // The same missing .gif gives 4 for the logo, which needs the file, and 13 for the text
    // message, which does not need it but still checks the file type.
    booster.SetBinaryFileLocation(folder.Path() + QStringLiteral("/gone.gif"));
    booster.SendLogo();
    EXPECT_EQ(booster.ErrorCode(), 4);
    booster.SendTextSMS();
    EXPECT_EQ(booster.ErrorCode(), 13);
    EXPECT_TRUE(booster.calls.empty());
}

// Runs the real session against a listening port, so a connection opened too early would be seen,
// not just a recorded call.
TEST(TransactionDriverWithSession, AFailedDownloadOpensNoGatewayConnection) {
    ComponentFolder folder;
    HttpServer web;
    QTcpServer gateway;  // accepts and never answers
    // The port has to be one that a hosts file may name; otherwise the entry could be rejected and
    // the count would stay 0 for the wrong reason.
    ASSERT_TRUE(boostertest::ListenInHostsFileRange(gateway));
    int connections = 0;
    QObject::connect(&gateway, &QTcpServer::newConnection, [&]() {
        // One signal may stand for several waiting connections, so the queue is emptied. Each
        // socket becomes a child of the server and is deleted with it; until then it stays open
        // and silent.
        while (QTcpSocket* s = gateway.nextPendingConnection()) {
            ++connections;
            s->setParent(&gateway);
        }
    });
    const QString hosts =
        folder.Write(QStringLiteral("hosts.txt"), "127.0.0.1:" + QByteArray::number(gateway.serverPort()));

    const auto booster = CreateBooster();
    GiveCredentials(*booster);
    booster->SetHosts(hosts);
    // The second half waits for this timeout to run out, so it is kept small.
    booster->SetTimeOut(1);
    booster->AddRecipient(QStringLiteral("0049"), QString());
    booster->SetBinaryFileLocation(web.Url(QStringLiteral("/missing.bmp")));
    EXPECT_THROW(booster->SendLogo(), vb::VbError);
    // Connections are reported through the event loop. Without this call the count could be 0
    // merely because the signal had not been delivered yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(connections, 0);
    EXPECT_EQ(booster->ErrorCode(), 0);

    // The same object does reach the gateway once the payload is there (which then times out).
    web.Serve(QStringLiteral("/logo.bmp"), {200, QByteArray("BM")});
    // The counterpart that gives the first half its meaning: with the same hosts file and object a
    // connection does arrive, and the silent server leads to code 6.
    booster->SetBinaryFileLocation(web.Url(QStringLiteral("/logo.bmp")));
    booster->SendLogo();
    QCoreApplication::processEvents();
    EXPECT_EQ(connections, 1);
    EXPECT_EQ(booster->ErrorCode(), 6);
}

namespace {

namespace fake = telvio112::testing;

// A Booster whose session runs over the scripted TCP library.
class ScriptedBooster : public Booster {
public:
    // The environment is taken by value and moved on into the session, which the Booster then
    // owns.
    explicit ScriptedBooster(SessionEnvironment environment)
        : Booster(std::make_unique<GatewaySession>(std::move(environment))) {}
};

}  // namespace

// The address is asked from the same TCP library that the session uses and is sent as item 23. An
// empty answer must not stop the transaction.
TEST(TransactionDriverWithSession, HardwareAddressComesFromTheSessionsLibrary) {
    ComponentFolder folder;
    for (const std::string address : {"02-00-00-00-00-01", ""}) {
        // The fakes are declared before the booster and so are destroyed after it, as its session
        // works with them until the end.
        fake::SessionFakeTcp tcp;
        fake::SessionFakeClock clock;
        fake::SessionScriptedGateway gateway;
        gateway.Attach(tcp);
        tcp.physicalAddress = address;
        ScriptedBooster booster(fake::MakeSessionEnvironment(tcp, clock, ComponentConfig::Defaults()));
        GiveCredentials(booster);
        booster.AddRecipient(QStringLiteral("0049"), QString());
        booster.SendTextSMS();
        // Has to hold before the rest is looked at: without a completed call there is no request
        // at the scripted gateway to decode.
        ASSERT_EQ(booster.ErrorCode(), 1);
        // Asked once, before the session connects; a failed call leaves item 23 empty.
        EXPECT_EQ(tcp.Count("physicalAddress"), 1);
        // The address is part of the request, and the request is built before the session starts
        // to connect.
        EXPECT_LT(tcp.IndexOf("physicalAddress"), tcp.IndexOf("connect"));
        EXPECT_EQ(ValuesOf(DecodeRequest(gateway.request), "23"), Values{QByteArray::fromStdString(address)});
    }
}

// The component against the simulated gateway on loopback: every Booster member, the request
// items the gateway receives, every failure the gateway can cause, failover, time limits, a
// corrupt checksum, and replies in pieces and in each compressed form.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cstdlib>
#include <functional>

#include "GatewaySimulator.h"
#include "telvio112/Booster.h"
#include "vb/VbError.h"

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
// GoogleTest finds PrintTo by argument-dependent lookup, and the Qt types are normally in the
// global namespace, so these overloads stand there too and not in the unnamed namespace below.
void PrintTo(const QByteArray& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

using namespace gatewaysim;
using telvio112::Booster;

namespace {

// The component's folder (error.log, configuration) for the whole run.
class ComponentHome : public ::testing::Environment {
public:
    // GoogleTest calls this once, before the first test, so the variable is set before a test
    // makes a Booster. The folder exported here and the one kept in path must be the same, because
    // ErrorLogLines counts what the component writes there.
    void SetUp() override {
        dir_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir_->isValid());
        ::setenv("TELVIO112_HOME", dir_->path().toLocal8Bit().constData(), 1);
        path = dir_->path();
    }
    static inline QString path;

private:
    // Held by pointer so that the folder is made in SetUp and not while static objects are built.
    // QTemporaryDir removes the folder when it is destroyed.
    std::unique_ptr<QTemporaryDir> dir_;
};
// The environment has to be registered before the tests start, so this is done while the namespace
// constant is initialised. GoogleTest owns the object from then on and deletes it itself.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new ComponentHome);

using Items = std::vector<RequestItem>;

// The values of a request, as the component's serialiser should write them.
struct Expected {
    // The defaults below are what a Booster with no properties set sends: "0" for the numbers and
    // empty text for the rest. A test therefore fills in what it changed, and an item that appears
    // unasked still breaks the comparison.
    QByteArray method;
    QByteArray affiliate = "0";
    QByteArray originator;
    struct R {
        QByteArray number, reference, message, deferred;
    };
    std::vector<R> recipients;
    std::vector<QByteArray> inquiry;
    QByteArray message;
    QByteArray binary;
    bool flash = false, blink = false;
    QByteArray mcc = "0", mnc = "0", xser, urlBuffered, urlDelivery, urlNonDelivery, deferred, timeZone;
    QByteArray replace = "0";
    QByteArray physicalAddress;
    QByteArray format = "0", separator, vcardName, vcardPhone, lifeTime = "0";
    // The nine values go out under the item codes 33 to 41 in this order, so index 0 is item 33
    // and index 5 is item 38. ExpectedItems uses them for method "13" alone.
    QByteArray mwi[9] = {"FALSE", "FALSE", "FALSE", "FALSE", "0", "0", "0", "0", "FALSE"};
    QByteArray ip, unlockCode, wapUrl, wapDescription, location;
};

// The items in the order the request layout prescribes.
Items ExpectedItems(const Expected& e) {
    // The result is compared as a whole vector, so order, repetition and absence of items all
    // count. Some items are written even when their value is empty, such as 07, 11 and 23, while
    // others are left out then; each condition below records which kind an item is.
    Items items = {{"01", "61849177"}, {"43", e.affiliate}, {"02", "1.4"}, {"04", e.method}, {"07", e.originator}};
    // The items of one recipient stay together: 08 opens the group, and 09, 50 and 51 follow when
    // they have a value. A recipient with number and reference alone gives 08 and 09.
    for (const auto& r : e.recipients) {
        items.push_back({"08", r.number});
        if (!r.reference.isEmpty()) items.push_back({"09", r.reference});
        if (!r.message.isEmpty()) items.push_back({"50", r.message});
        if (!r.deferred.isEmpty()) items.push_back({"51", r.deferred});
    }
    for (const auto& ref : e.inquiry) items.push_back({"22", ref});
    items.push_back({"11", e.message});
    if (!e.binary.isEmpty()) items.push_back({"12", e.binary});
    if (e.flash) items.push_back({"10", "TRUE"});
    if (e.blink) items.push_back({"21", "TRUE"});
    // These nine go out with or without a value. Code 14 is expected twice in a row with the same
    // value, so a request that carries it once does not compare equal.
    items.insert(items.end(), {{"18", e.mcc},
                               {"19", e.mnc},
                               {"20", e.xser},
                               {"13", e.urlBuffered},
                               {"14", e.urlDelivery},
                               {"14", e.urlDelivery},
                               {"15", e.urlNonDelivery},
                               {"16", e.deferred},
                               {"17", e.timeZone}});
    // Item 42 is left out for the default "0", whereas 24 and 52 are written with that same value.
    if (e.replace != "0") items.push_back({"42", e.replace});
    items.push_back({"23", e.physicalAddress});
    items.push_back({"24", e.format});
    if (!e.separator.isEmpty()) items.push_back({"25", e.separator});
    if (!e.vcardName.isEmpty()) items.push_back({"26", e.vcardName});
    if (!e.vcardPhone.isEmpty()) items.push_back({"27", e.vcardPhone});
    items.push_back({"52", e.lifeTime});
    if (e.method == "13") {
        const char* codes[9] = {"33", "34", "35", "36", "37", "38", "39", "40", "41"};
        for (int i = 0; i < 9; ++i) items.push_back({codes[i], e.mwi[i]});
    }
    if (!e.ip.isEmpty()) items.push_back({"46", e.ip});
    if (!e.unlockCode.isEmpty()) items.push_back({"47", e.unlockCode});
    if (!e.wapUrl.isEmpty()) items.push_back({"44", e.wapUrl});
    if (!e.wapDescription.isEmpty()) items.push_back({"45", e.wapDescription});
    if (!e.location.isEmpty()) items.push_back({"48", e.location});
    return items;
}

// Returns the first match, so with several recipients code 08 gives the first number. An absent
// item and an item with an empty value both come back as an empty array; where that difference
// matters, compare the whole list.
QByteArray ItemValue(const Items& items, const char* code) {
    for (const auto& item : items) {
        if (item.code == code) return item.value;
    }
    return {};
}

// Values are cut to 40 bytes, which keeps the failure message readable when a request carries a
// payload of thousands of bytes.
std::string Describe(const Items& items) {
    std::string out;
    for (const auto& item : items) out += item.code.toStdString() + "=" + item.value.left(40).toStdString() + " ";
    return out;
}

// Counts line ends, so an entry counts once its "\r\n" is written. A file that cannot be opened
// counts as 0, which is the normal state before the component has logged anything.
int ErrorLogLines() {
    QFile file(QDir(ComponentHome::path).filePath("error.log"));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return static_cast<int>(file.readAll().count("\r\n"));
}

// GoogleTest builds a new fixture for each test, so a test starts with its own gateway, no earlier
// transactions and an account "user" holding 100 credits. Several tests work out balances from
// that 100. The error log, in contrast, is shared by the whole run.
class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The gateway must be listening before the hosts file is written, because the file needs
        // the port that Start returns.
        port = sim.Start(1).front();
        sim.Model().AddAccount({"user", "secret", 100, false, false, false});
        hosts = dir.filePath("smshosts01.txt");
        GatewaySimulator::WriteHostsFile(hosts, {port});
    }

    // Each call gives an object without recipients or settings from earlier sends, ready to log in
    // as "user". Tests that need another account, host list or time limit override these values
    // afterwards.
    std::unique_ptr<Booster> MakeBooster() {
        auto b = std::make_unique<Booster>();
        b->SetHosts(hosts);
        b->SetUserKey("user");
        b->SetPassword("secret");
        b->SetTimeOut(60);  // seconds: a loaded machine never ends a call that should succeed
        return b;
    }

    // The items of the latest transaction, once it is done.
    TransactionRecord Last() {
        // The number of records is read at the moment of the call and then waited for, so call
        // this after the component's call has returned. The check is an EXPECT because an ASSERT
        // cannot be used in a function that returns a value.
        EXPECT_TRUE(sim.WaitForRecords(sim.Records().size()));
        return sim.LastRecord();
    }

    QTemporaryDir dir;
    QString hosts;
    GatewaySimulator sim;
    quint16 port = 0;
};

}  // namespace

TEST_F(EndToEnd, CreditsReadsTheBalanceWithTheDefaultRequest) {
    sim.Model().SetBalance("user", 12.5);
    auto b = MakeBooster();
    EXPECT_DOUBLE_EQ(b->Credits(), 12.5);
    EXPECT_EQ(b->ErrorCode(), 1);
    EXPECT_EQ(b->ErrorDescription(), "Ok");

    const TransactionRecord r = Last();
    EXPECT_EQ(r.userKey, "user");
    EXPECT_EQ(r.loginVerdict, LoginVerdict::Accepted);
    EXPECT_TRUE(r.requestCompressed);
    ASSERT_TRUE(r.itemsParsed);
    Expected e;
    e.method = "01";
    // Item 23 is copied from the request itself, so the comparison below checks its place in the
    // list and not its value. The check for a zero byte further down is the one that looks at the
    // value.
    e.physicalAddress = ItemValue(r.items, "23");
    EXPECT_EQ(r.items, ExpectedItems(e)) << Describe(r.items);
    EXPECT_FALSE(e.physicalAddress.contains('\0'));
    // Frames: user key, login response of 512 bytes, the request.
    ASSERT_EQ(r.received.size(), 3u);
    EXPECT_EQ(r.received[0].tag, "USERKEY ");
    EXPECT_EQ(r.received[0].payload, "user");
    EXPECT_EQ(r.received[1].tag, "RANDOM  ");
    EXPECT_EQ(r.received[1].payload.size(), 512);
    EXPECT_EQ(r.received[2].tag, "SMSDATA ");
    for (const auto& f : r.received) EXPECT_TRUE(f.checksumOk);
}

TEST_F(EndToEnd, EverySendMemberSucceedsAndChargesPerMessage) {
    struct Case {
        // The method code serves twice: as the trace that names a failing case and as the expected
        // value of item 04.
        const char* method;
        std::function<void(Booster&)> call;
        bool binary;
    };
    const std::vector<Case> cases = {
        {"02", [](Booster& b) { b.SendTextSMS(); }, false},
        {"03", [](Booster& b) { b.SendLogo(); }, true},
        {"04", [](Booster& b) { b.SendPictureMessage(); }, true},
        {"05", [](Booster& b) { b.SendRingtone(); }, true},
        {"06", [](Booster& b) { b.SendBinaryData(); }, true},
        {"07", [](Booster& b) { b.SendRandomLogo(); }, false},
        {"10", [](Booster& b) { b.SendVCard(); }, false},
        {"12", [](Booster& b) { b.SendGroupLogo(); }, true},
        {"13", [](Booster& b) { b.SendMessageWaitingIndication(); }, false},
        {"14", [](Booster& b) { b.SendPing(); }, false},
        {"15", [](Booster& b) { b.SendStealthPing(); }, false},
        {"17", [](Booster& b) { b.SendWAPPushSMS(); }, false},
    };
    // All cases charge the same account, so the expected balance is carried from one to the next.
    // Two recipients cost 2 credits per send, and 6 for method "04": after "02", "03" and "04" it
    // is 96, 94 and 100 - 2 - 2 - 6 = 90 in turn.
    double balance = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        auto b = MakeBooster();
        b->SetOriginator("Sender");
        b->SetMessageData("Hello");
        b->AddRecipient("+491701", "ref-a");
        b->AddRecipient("+491702", "ref-b");
        // The payload contains control bytes, which shows that binary data passes unchanged
        // through the conversion from QString and the compression of the request.
        if (c.binary) b->SetBinaryFileData(QStringLiteral("BIN\x01\x02"));
        c.call(*b);
        EXPECT_EQ(b->ErrorCode(), 1) << b->ErrorDescription().toStdString();
        balance -= QByteArray(c.method) == "04" ? 2 * 3 : 2;  // a picture message costs three credits
        EXPECT_EQ(sim.Model().Balance("user"), balance);

        const TransactionRecord r = Last();
        EXPECT_EQ(r.method, c.method);
        EXPECT_TRUE(r.requestCompressed);
        Expected e;
        // For method "13" this also makes ExpectedItems add the items 33 to 41 with their
        // defaults, although the case sets no indication.
        e.method = c.method;
        e.originator = "Sender";
        e.recipients = {{"+491701", "ref-a", {}, {}}, {"+491702", "ref-b", {}, {}}};
        e.message = "Hello";
        if (c.binary) e.binary = "BIN\x01\x02";
        e.physicalAddress = ItemValue(r.items, "23");
        EXPECT_EQ(r.items, ExpectedItems(e)) << Describe(r.items);
    }
}

TEST_F(EndToEnd, EveryPropertyReachesItsItem) {
    auto b = MakeBooster();
    b->SetAffiliateID(-7);
    b->SetOriginator("Shop");
    b->AddRecipientEx("+491701", "r1", QStringLiteral("own text"), "24122026180000");
    // The empty reference matters: this recipient must produce item 08 alone, with no empty 09
    // after it.
    b->AddRecipient("+491702", "");
    b->SetMessageData(QStringLiteral("Grüße €"));
    b->SetFlashingSMS(true);
    b->SetBlinkingSMS(true);
    b->SetMCC(262);
    b->SetMNC(-1);
    b->SetXSer("X1");
    b->SetURLBufferedMessageNotification("http://b");
    b->SetURLDeliveryNotification("http://d");
    b->SetURLNonDeliveryNotification("http://n");
    b->SetDeferredDeliveryTime("24122026170000");
    b->SetTimeZone("UTC");
    b->SetReplaceMessage(5);
    b->NotificationInquirySettings()->SetFormat(6);
    b->NotificationInquirySettings()->SetSeparator(";");
    // The name is set and the phone number is not, so 26 must appear without 27.
    b->VCard()->SetName("Ann");
    b->SetLifeTime(1440);
    // Set before a send with method "02", which must leave these two settings out. They are kept
    // in the object and show up in the second send, with method "13".
    b->MessageWaitingIndicationSettings()->SetVoiceIndication(true);
    b->MessageWaitingIndicationSettings()->SetCountFaxMessages(255);
    b->SetIP("10.0.0.1");
    b->SetOriginatorUnlockCode("4711");
    b->WAPPushSettings()->SetURL("http://w");
    b->WAPPushSettings()->SetDescription("wap");
    b->SetBinaryFileLocation("/nonexistent/logo.bmp");  // a missing file: no payload, location still sent
    b->SendTextSMS();
    EXPECT_EQ(b->ErrorCode(), 1) << b->ErrorDescription().toStdString();

    TransactionRecord r = Last();
    Expected e;
    e.method = "02";
    e.affiliate = "-7";
    e.originator = "Shop";
    e.recipients = {{"+491701", "r1", "own text", "24122026180000"}, {"+491702", {}, {}, {}}};
    // The literal is split because a hex escape takes in as many hex digits as follow: written
    // together, the "e" would become part of \xDF.
    e.message =
        "Gr\xFC\xDF"
        "e \x80";  // Windows-1252
    e.flash = e.blink = true;
    e.mcc = "262";
    e.mnc = "-1";
    e.xser = "X1";
    e.urlBuffered = "http://b";
    e.urlDelivery = "http://d";
    e.urlNonDelivery = "http://n";
    e.deferred = "24122026170000";
    e.timeZone = "UTC";
    e.replace = "5";
    e.physicalAddress = ItemValue(r.items, "23");
    e.format = "6";
    e.separator = ";";
    e.vcardName = "Ann";
    e.lifeTime = "1440";
    e.ip = "10.0.0.1";
    e.unlockCode = "4711";
    e.wapUrl = "http://w";
    e.wapDescription = "wap";
    e.location = "/nonexistent/logo.bmp";
    EXPECT_EQ(r.items, ExpectedItems(e)) << Describe(r.items);

    // The message-waiting items go out with method "13" only.
    b->SetBinaryFileLocation("");
    // The same object sends again, and the expected items change in the method, the location and
    // the indications alone. This shows that recipients and all other properties survive a send.
    b->SendMessageWaitingIndication();
    EXPECT_EQ(b->ErrorCode(), 1);
    r = Last();
    e.method = "13";
    e.location.clear();
    e.mwi[0] = "TRUE";
    e.mwi[5] = "255";
    EXPECT_EQ(r.items, ExpectedItems(e)) << Describe(r.items);
}

// The payload is what turns compression off here: method "17" without one is sent compressed, as
// the table of send members checks.
TEST_F(EndToEnd, WapPushWithAPayloadTravelsUncompressed) {
    auto b = MakeBooster();
    b->AddRecipient("+491701", "w");
    b->SetBinaryFileData(QString(5000, QChar(u'p')));
    b->SendWAPPushSMS();
    EXPECT_EQ(b->ErrorCode(), 1);
    const TransactionRecord r = Last();
    EXPECT_FALSE(r.requestCompressed);
    EXPECT_EQ(ItemValue(r.items, "12"), QByteArray(5000, 'p'));
    // A request frame over 1000 bytes reaches the gateway whole, written in pieces.
    EXPECT_GT(r.received[2].payload.size(), 5000);
}

TEST_F(EndToEnd, NotificationInquiryReturnsTheLinesOfFormatSix) {
    QDateTime now(QDate(2026, 12, 15), QTime(9, 0, 0), QTimeZone::utc());
    // The clock captures now by reference, so moving the variable moves the gateway's time without
    // any waiting.
    sim.Model().SetClock([&now] { return now; });
    // The rule applies to numbers that begin with +4915, so to "b" and not to "a". Its 2, 30,
    // "007" and 3 can be found again in the line of "b" below.
    sim.Model().SetDeliveryRules({{"+4915", 2, 30, "007", -1, "000", 3}});
    auto send = MakeBooster();
    send->AddRecipient("+491701", "a");
    send->AddRecipient("+491501", "b");
    send->SendTextSMS();
    ASSERT_EQ(send->ErrorCode(), 1);
    // The results fall at 09:00:01 for "a" and 09:00:30 for "b". At 09:01:00 both lie in the past,
    // so the inquiry can report them as final.
    now = now.addSecs(60);

    auto inquiry = MakeBooster();
    inquiry->NotificationInquirySettings()->SetFormat(6);
    inquiry->SetTimeZone("UTC");
    inquiry->AddTransRefNumberForNotificationInquiry("a");
    inquiry->AddTransRefNumberForNotificationInquiry("b");
    const QString text = inquiry->InquireDeliveryNotifications();
    EXPECT_EQ(inquiry->ErrorCode(), 1);
    // The lines come in the order of the inquired references. "\r\n" separates them and does not
    // follow the last one, which is why later tests count one separator less than lines.
    EXPECT_EQ(text,
              "a\t0\t15122026090000\t15122026090001\t000\t\t\t1\t1\r\n"
              "b\t2\t15122026090000\t15122026090030\t007\t\t\t3\t1");
    const TransactionRecord r = Last();
    Expected e;
    e.method = "08";
    e.inquiry = {"a", "b"};
    e.timeZone = "UTC";
    e.format = "6";
    e.physicalAddress = ItemValue(r.items, "23");
    EXPECT_EQ(r.items, ExpectedItems(e)) << Describe(r.items);
}

TEST_F(EndToEnd, DeactivationRepliesCarryTheCount) {
    auto send = MakeBooster();
    send->AddRecipient("+491701", "p1");
    send->AddRecipient("+491702", "p2");
    send->AddRecipient("+491702", "p3");
    // The clock of the simulator is not replaced in this test, so the time is taken from the real
    // one. Two days ahead keeps the three messages pending, and a pending message is what the
    // formats 101 and 102 can deactivate.
    send->SetDeferredDeliveryTime(QDateTime::currentDateTimeUtc().addDays(2).toString("ddMMyyyyHHmmss"));
    send->SetTimeZone("UTC");
    send->SendTextSMS();
    ASSERT_EQ(send->ErrorCode(), 1);

    auto byReference = MakeBooster();
    byReference->NotificationInquirySettings()->SetFormat(102);
    byReference->AddTransRefNumberForNotificationInquiry("p1");
    byReference->AddTransRefNumberForNotificationInquiry("unknown");
    // Two references are asked for and one exists, so the count is 1: an unknown reference adds
    // nothing and is no error.
    EXPECT_EQ(byReference->InquireDeliveryNotifications(), "1");
    EXPECT_EQ(byReference->ErrorCode(), 1);

    auto byNumber = MakeBooster();
    byNumber->NotificationInquirySettings()->SetFormat(101);
    byNumber->AddTransRefNumberForNotificationInquiry("+491702");
    // "p2" and "p3" both went to +491702, so one number deactivates two messages. Asking again
    // gives 0 because the first call has changed the state in the gateway.
    EXPECT_EQ(byNumber->InquireDeliveryNotifications(), "2");
    EXPECT_EQ(byNumber->InquireDeliveryNotifications(), "0");  // nothing pending any more

    auto status = MakeBooster();
    status->NotificationInquirySettings()->SetFormat(6);
    status->AddTransRefNumberForNotificationInquiry("p3");
    // "p3" was deactivated through its number above, and an ordinary status inquiry now reports it
    // with state 3.
    EXPECT_TRUE(status->InquireDeliveryNotifications().startsWith("p3\t3\t"));
}

TEST_F(EndToEnd, OriginatorAuthorizationCodes) {
    // Each step uses a new Booster, so whatever links one step to the next is kept by the gateway.
    // The order of the calls below is therefore part of the test.
    auto step = [&](const std::function<void(Booster&)>& call, const QString& xser = {}, const QString& code = {}) {
        auto b = MakeBooster();
        b->SetOriginator("+4917011");
        b->SetXSer(xser);
        b->SetOriginatorUnlockCode(code);
        call(*b);
        return b->ErrorCode();
    };
    auto check = [](Booster& b) { b.CheckOriginatorAuthorization(); };
    auto request = [](Booster& b) { b.SendOriginatorUnlockCode(); };
    auto unlock = [](Booster& b) { b.UnlockOriginator(); };

    EXPECT_EQ(step(check), 28);
    // Adds the same account again with its last flag set. From here the check answers 30 (not
    // authorised) where it gave 28 (no restrictions) before.
    sim.Model().AddAccount({"user", "secret", 100, false, false, true});
    EXPECT_EQ(step(check), 30);
    EXPECT_EQ(step(request), 1);
    EXPECT_EQ(sim.LastRecord().method, "18");
    EXPECT_EQ(step(check), 29);
    const QString code = QString::fromLatin1(sim.Model().UnlockCode("user", "+4917011", false));
    ASSERT_FALSE(code.isEmpty());
    // A wrong code gives 30 and does not use up the pending one, since the right code is still
    // accepted in the next step. Entering that code once more after success gives 31.
    EXPECT_EQ(step(unlock, {}, code + "9"), 30);
    EXPECT_EQ(step(unlock, {}, code), 1);
    EXPECT_EQ(ItemValue(sim.LastRecord().items, "47"), code.toLatin1());
    EXPECT_EQ(step(check), 1);
    EXPECT_EQ(step(unlock, {}, code), 31);
    EXPECT_EQ(step(check, "NotificationRecipient"), 30);  // a list of its own
}

TEST_F(EndToEnd, EveryFailureTheGatewayCanCause) {
    // The three accounts differ from "user" in one respect each: a balance of 0 leads to code 5,
    // the first flag to 25 and the second to 26.
    sim.Model().AddAccount({"poor", "pw", 0, false, false, false});
    sim.Model().AddAccount({"barred", "pw", 100, true, false, false});
    sim.Model().AddAccount({"limited", "pw", 100, false, true, false});
    struct Case {
        const char* name;
        QString user, password;
        // Besides setting properties, this function must make the call itself, because the loop
        // does nothing between it and the check of the error code.
        std::function<void(Booster&)> setup;
        int code;
    };
    auto text = [](Booster& b) { b.SendTextSMS(); };
    const std::vector<Case> cases = {
        {"wrong password", "user", "wrong", text, 3},
        {"unknown user", "nobody", "secret", text, 3},
        {"no credits", "poor", "pw", text, 5},
        {"binary data missing", "user", "secret", [](Booster& b) { b.SendBinaryData(); }, 12},
        {"bad deferred time", "user", "secret",
         [](Booster& b) {
             // Read as ddMMyyyyHHmmss this is day 32, month 13 and hour 25, so no reading of it
             // gives a valid time.
             b.SetDeferredDeliveryTime("32132026250000");
             b.SendTextSMS();
         },
         22},
        {"barred", "barred", "pw", text, 25},
        {"restricted", "limited", "pw", text, 26},
        {"text too long", "user", "secret",
         [](Booster& b) {
             b.SetMessageData(QString(1378, QChar(u'x')));
             b.SendTextSMS();
         },
         27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = MakeBooster();
        b->SetUserKey(c.user);
        b->SetPassword(c.password);
        b->AddRecipient("+491701", "f");
        c.setup(*b);
        EXPECT_EQ(b->ErrorCode(), c.code) << b->ErrorDescription().toStdString();
    }
    auto barred = MakeBooster();
    barred->SetUserKey("barred");
    barred->SetPassword("pw");
    barred->Credits();
    EXPECT_TRUE(
        barred->ErrorDescription().startsWith("Userbarring active, unable to process transaction, please contact "));
    EXPECT_EQ(sim.Model().Balance("user"), 100);  // nothing was charged

    // A request that does not parse: the transmission error.
    auto raw = MakeBooster();
    // Both are variables because the call takes them by reference. The text "kept" shows that the
    // error description is left alone when the connection itself succeeded.
    QString connectError = "kept", hostsFile = hosts;
    // This call goes below the send members and passes the request bytes directly, since those
    // members write well-formed items and could not produce this text.
    EXPECT_EQ(raw->SendDataWithWinsockControlNew("not a request", "user", "secret", "02", 10, connectError, hostsFile),
              7);
    EXPECT_EQ(connectError, "kept");
    EXPECT_EQ(Last().reply, "Transmission Error Try again");
}

TEST_F(EndToEnd, ChosenRepliesMapToTheirCodes) {
    // The first reply also contains the text of an error, so the success at its start must win.
    // The lower-case reply and the empty one match nothing and fall back to 7, the transmission
    // error.
    const std::vector<std::pair<QByteArray, int>> replies = {{"Feedback OK but also MSG too long", 1},
                                                             {"feedback ok", 7},
                                                             {"", 7},
                                                             {"OriginatorNotAuthorized", 30},
                                                             {"NoOriginatorRestrictions", 28},
                                                             {"Not Authorized", 26},
                                                             {"OriginatorAlreadyAuthorized", 31},
                                                             {"OriginatorAuthorizationPending", 29}};
    for (const auto& [reply, code] : replies) {
        Behaviour behaviour;
        behaviour.finalReplyText = reply;
        sim.SetBehaviour(behaviour);
        auto b = MakeBooster();
        b->AddRecipient("+491701", "c");
        b->SendTextSMS();
        EXPECT_EQ(b->ErrorCode(), code) << reply.constData();
    }
    // A failed credits reply leaves the balance 0; a failed login leaves it as it was.
    Behaviour fail;
    fail.finalReplyText = "Not enough Credits available";
    sim.SetBehaviour(fail);
    auto b = MakeBooster();
    // One Booster makes these three calls on purpose. The failed reply gives 0, the normal one
    // 100, and the refused login must then still return that 100, so the caller has to look at the
    // error code to tell an old balance from a new one.
    EXPECT_EQ(b->Credits(), 0);
    EXPECT_EQ(b->ErrorCode(), 5);
    sim.SetBehaviour({});
    EXPECT_EQ(b->Credits(), 100);
    Behaviour login;
    login.loginReplyText = "Autorisation failed";
    sim.SetBehaviour(login);
    EXPECT_EQ(b->Credits(), 100);
    EXPECT_EQ(b->ErrorCode(), 3);
    EXPECT_EQ(Last().received.size(), 2u);  // no request after a refused login
}

TEST_F(EndToEnd, FailoverOverClosedPorts) {
    const QString path = dir.filePath("failover.txt");
    // One open port stands between two closed ones. If all orders are equally likely, the open one
    // comes first with a chance of 1 in 3, so five rounds that never meet a closed port have a
    // chance of 1 in 243.
    GatewaySimulator::WriteHostsFile(path,
                                     {GatewaySimulator::FindClosedPort(), port, GatewaySimulator::FindClosedPort()});
    for (int i = 0; i < 5; ++i) {  // the hosts are tried in a new random order each time
        auto b = MakeBooster();
        b->SetHosts(path);
        EXPECT_EQ(b->Credits(), 100);
        EXPECT_EQ(b->ErrorCode(), 1);
    }
    // An attempt on a closed port leaves no transaction, so five calls give five records however
    // many hosts were tried.
    EXPECT_EQ(sim.Records().size(), 5u);

    const QString none = dir.filePath("none.txt");
    GatewaySimulator::WriteHostsFile(none, {GatewaySimulator::FindClosedPort(), GatewaySimulator::FindClosedPort()});
    auto b = MakeBooster();
    b->SetHosts(none);
    b->Credits();
    EXPECT_EQ(b->ErrorCode(), 2);
    EXPECT_EQ(b->ErrorDescription(), "Connect failed / ");
}

TEST_F(EndToEnd, TimeLimitOfOneSecond) {
    for (Step step : {Step::Challenge, Step::LoginReply, Step::FinalReply}) {
        Behaviour behaviour;
        behaviour.noAnswerAt = step;
        sim.SetBehaviour(behaviour);
        auto b = MakeBooster();
        b->SetTimeOut(1);
        QElapsedTimer timer;
        timer.start();
        b->Credits();
        EXPECT_EQ(b->ErrorCode(), 6) << int(step);
        EXPECT_EQ(b->ErrorDescription(), "Timeout Error");
        // The lower bound shows that the component did wait and did not give up early. It is 900
        // and not 1000 milliseconds, which leaves room for two clocks that do not agree exactly.
        EXPECT_GE(timer.elapsed(), 900);
        EXPECT_LT(timer.elapsed(), 30000);  // its own limit of one second ended it
    }
    // A slow gateway within the limit is waited for.
    Behaviour slow;
    // Three delays of 200 add up to 600 milliseconds, against the 60 seconds that MakeBooster
    // sets.
    slow.delayMs = {200, 200, 200};
    sim.SetBehaviour(slow);
    auto b = MakeBooster();
    EXPECT_EQ(b->Credits(), 100);
    EXPECT_EQ(b->ErrorCode(), 1);
}

TEST_F(EndToEnd, CorruptChecksumIsLoggedOnceAndTheReplyUsed) {
    Behaviour behaviour;
    behaviour.corruptChecksumAt = Step::FinalReply;
    sim.SetBehaviour(behaviour);
    // The log is shared by all tests of the run, so the entry is counted as a difference and not
    // as an absolute number.
    const int before = ErrorLogLines();
    auto b = MakeBooster();
    EXPECT_EQ(b->Credits(), 100);
    EXPECT_EQ(b->ErrorCode(), 1);
    EXPECT_EQ(ErrorLogLines(), before + 1);
    QFile file(QDir(ComponentHome::path).filePath("error.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    // The file ends with "\n", so the last part of the split is empty and the newest entry is the
    // one before it. Splitting at "\n" leaves the "\r" at its end.
    EXPECT_TRUE(lines[lines.size() - 2].endsWith("   Feedback OK Credits=100\r"))
        << lines[lines.size() - 2].constData();
}

TEST_F(EndToEnd, RepliesInPiecesAndInEveryCompressedForm) {
    // A long inquiry reply: 150 lines, enough for the 511-entry LZW dictionary to start over.
    sim.Model().SetBalance("user", 1000);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The time is captured by value and stands still. The reply would otherwise depend on when it
    // was asked for, and the rounds below could not all be compared with one text.
    sim.Model().SetClock([now] { return now; });
    auto send = MakeBooster();
    for (int i = 0; i < 150; ++i) send->AddRecipient("+49170" + QString::number(1000 + i), "ref" + QString::number(i));
    send->SendTextSMS();
    ASSERT_EQ(send->ErrorCode(), 1);
    auto plain = MakeBooster();
    plain->NotificationInquirySettings()->SetFormat(6);
    for (int i = 0; i < 150; ++i) plain->AddTransRefNumberForNotificationInquiry("ref" + QString::number(i));
    // This reply, fetched before any compression is chosen, is the reference for all rounds. 150
    // lines have 149 separators between them.
    const QString expected = plain->InquireDeliveryNotifications();
    ASSERT_EQ(expected.count("\r\n"), 149);

    // Four forms, three exponents and two ways of cutting make 24 rounds. Each one asks for a
    // short reply and a long one, as an error in decoding may show in one of them alone.
    for (ReplyCompression compression :
         {ReplyCompression::None, ReplyCompression::Lzss3, ReplyCompression::Lzw, ReplyCompression::LzwAroundLzss3}) {
        for (int exponent : {9, 12, 16}) {
            for (int pieces : {1, 4}) {
                SCOPED_TRACE(testing::Message() << int(compression) << " exp " << exponent << " pieces " << pieces);
                Behaviour behaviour;
                behaviour.compression = compression;
                behaviour.lzwExponent = exponent;
                behaviour.replyPieces = pieces;
                // The pause lets the pieces arrive apart from each other, so the component has to
                // keep a part of a frame and wait for the rest.
                behaviour.pieceDelayMs = 15;
                sim.SetBehaviour(behaviour);
                auto credits = MakeBooster();
                EXPECT_EQ(credits->Credits(), 1000 - 150);
                EXPECT_EQ(credits->ErrorCode(), 1);
                auto b = MakeBooster();
                b->NotificationInquirySettings()->SetFormat(6);
                for (int i = 0; i < 150; ++i) b->AddTransRefNumberForNotificationInquiry("ref" + QString::number(i));
                EXPECT_EQ(b->InquireDeliveryNotifications(), expected);
                EXPECT_EQ(b->ErrorCode(), 1);
                // Checks the test itself: the last frame sent was really written in that many
                // pieces.
                EXPECT_EQ(Last().sent.back().writes.size(), static_cast<std::size_t>(pieces));
            }
        }
    }
}

TEST_F(EndToEnd, AReferenceEveryRecipientSharesIsInquiredWhole) {
    // A host gives all recipients of a send one reference: the inquiry of it gets a line for each
    // message, plain and in each compressed form, decoded to the bytes the gateway encoded.
    sim.Model().SetBalance("user", 10000);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    sim.Model().SetClock([now] { return now; });
    for (const auto& [reference, count] : {std::pair{QString("shared"), 3000}, std::pair{QString("other"), 2500}}) {
        auto send = MakeBooster();
        for (int i = 0; i < count; ++i) send->AddRecipient("+49170" + QString::number(100000 + i), reference);
        send->SendTextSMS();
        ASSERT_EQ(send->ErrorCode(), 1);
    }
    auto inquiry = MakeBooster();
    inquiry->NotificationInquirySettings()->SetFormat(6);
    inquiry->AddTransRefNumberForNotificationInquiry("shared");
    // One reference in the request, 3000 lines in the reply: the size of a reply cannot be derived
    // from the number of references asked for.
    const QString text = inquiry->InquireDeliveryNotifications();
    EXPECT_EQ(inquiry->ErrorCode(), 1);
    EXPECT_EQ(text.count("\r\n"), 3000 - 1);
    EXPECT_TRUE(text.startsWith("shared\t")) << text.left(40).toStdString();

    for (ReplyCompression compression : {ReplyCompression::Lzw, ReplyCompression::LzwAroundLzss3}) {
        for (int exponent : {9, 16}) {
            SCOPED_TRACE(testing::Message() << int(compression) << " exp " << exponent);
            Behaviour behaviour;
            behaviour.compression = compression;
            behaviour.lzwExponent = exponent;
            sim.SetBehaviour(behaviour);
            auto b = MakeBooster();
            b->NotificationInquirySettings()->SetFormat(6);
            b->AddTransRefNumberForNotificationInquiry("other");
            const QString lines = b->InquireDeliveryNotifications();
            EXPECT_EQ(b->ErrorCode(), 1);
            const TransactionRecord r = Last();
            ASSERT_TRUE(r.reply.startsWith("Feedback OK="));
            EXPECT_EQ(r.reply.count("\r\n"), 2500 - 1);
            // The prefix "Feedback OK=" has 12 characters. What follows it in the reply the
            // gateway recorded must be the text the component hands out, byte for byte.
            EXPECT_EQ(lines.toLatin1(), r.reply.mid(12));
        }
    }
}

TEST_F(EndToEnd, AFrameLongerThanItsStepCanUseIsRefusedAtOnce) {
    // A megabyte where a short text is due (a challenge, a reply to a balance query), and more
    // than one reference can get where a line per message of a reference is due (a reference may
    // name every recipient of a request, 32767 lines of a few hundred bytes at most), plain or
    // inflating to it. Nothing of it is handed on; a frame is refused by its header, before the
    // peer has sent it.
    const QByteArray megabyte(1024 * 1024, 'x');
    const QByteArray moreThanAReferenceGets(16 * 1024 * 1024, 'x');
    struct Case {
        const char* name;
        Behaviour behaviour;
        bool inquiry;
        // A run-time error is stored with a minus sign, which keeps it apart from the codes that
        // ErrorCode returns.
        int code;  // -9: the decompression's run-time error 9
    };
    std::vector<Case> cases;
    Behaviour challenge;
    challenge.challengeLength = megabyte.size();
    cases.push_back({"a challenge", challenge, false, 7});
    Behaviour balance;
    // The beginning is a valid balance reply, so it is the length and not the text that has to
    // cause the refusal.
    balance.finalReplyText = "Feedback OK Credits=1" + megabyte;
    cases.push_back({"a balance reply", balance, false, 7});
    Behaviour lines;
    lines.finalReplyText = "Feedback OK=" + moreThanAReferenceGets;
    cases.push_back({"an inquiry reply", lines, true, 7});
    Behaviour inflating = lines;
    // A run of equal bytes compresses well, so the frame that travels is much shorter than its
    // contents. The limit then takes effect during decompression, which ends in a run-time error
    // and not in code 7.
    inflating.compression = ReplyCompression::Lzss3;
    cases.push_back({"an inquiry reply inflating to it", inflating, true, -9});
    Behaviour lzw = lines;
    lzw.compression = ReplyCompression::Lzw;
    cases.push_back({"an LZW inquiry reply inflating to it", lzw, true, -9});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.SetBehaviour(c.behaviour);
        // Starts the case without a log, so that the check for exactly one line below needs no
        // earlier count.
        QFile::remove(QDir(ComponentHome::path).filePath("error.log"));
        auto b = MakeBooster();
        // Stays as it is when the inquiry throws, so the check after the call works for both
        // outcomes.
        QString text = "untouched";
        int code = 0;
        try {
            if (c.inquiry) {
                b->AddTransRefNumberForNotificationInquiry("ref-1");
                text = b->InquireDeliveryNotifications();
            } else {
                b->Credits();
            }
            code = b->ErrorCode();
        } catch (const vb::VbError& e) {
            code = -e.Number();
            EXPECT_TRUE(e.Description().contains("more than the reply limit")) << e.Description().toStdString();
        }
        EXPECT_EQ(code, c.code);
        // The thread's notification text stays as an earlier inquiry left it.
        EXPECT_FALSE(text.contains(QString::fromLatin1(megabyte.left(1000)))) << text.size();
        if (c.code == 7) {
            EXPECT_EQ(ErrorLogLines(), 1);
        }
    }
    // What a request can use still arrives whole: the reply of an inquiry of 150 references is in
    // RepliesInPiecesAndInEveryCompressedForm, that of a balance query here.
    sim.SetBehaviour(Behaviour{});
    EXPECT_EQ(MakeBooster()->Credits(), 100);
}

TEST_F(EndToEnd, ShortChallengeFailsTheCall) {
    Behaviour behaviour;
    // The frame itself is well formed and merely too short for the login. That ends in run-time
    // error 5, thrown to the caller, and not in an error code; a call that returns normally is
    // caught by ADD_FAILURE.
    behaviour.challengeLength = 100;
    sim.SetBehaviour(behaviour);
    auto b = MakeBooster();
    try {
        b->Credits();
        ADD_FAILURE() << "a challenge of 100 bytes was accepted";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 5);
    }
}

TEST_F(EndToEnd, ClosedConnectionEndsTheCallAtOnceAsATimeOut) {
    // The gateway closes instead of answering, at each step or as soon as it accepts: the call
    // ends as soon as that is seen, long before its time limit.
    for (int at = 0; at < 4; ++at) {
        Behaviour behaviour;
        if (at < 3) {
            // 0 to 2 are taken as the three steps at which the gateway would answer, and 3 stands
            // for closing before anything was exchanged.
            behaviour.closeAt = static_cast<Step>(at);
        } else {
            behaviour.closeOnAccept = true;
        }
        sim.SetBehaviour(behaviour);
        auto b = MakeBooster();
        b->SetTimeOut(60);
        QElapsedTimer timer;
        timer.start();
        b->Credits();
        // The code and the text are those of a real time-out, so the elapsed time below is what
        // tells the two apart.
        EXPECT_EQ(b->ErrorCode(), 6) << at;
        EXPECT_EQ(b->ErrorDescription(), "Timeout Error");
        EXPECT_LT(timer.elapsed(), 30000) << at;  // half its limit: not ended by it
    }
}

TEST_F(EndToEnd, TheHostHoldsTheRequestUntilItsHookReturns) {
    // The hook runs once per session, after the login and before any byte of the request: the
    // gateway has seen the user key and the login response, not the request.
    auto b = MakeBooster();
    b->SetOriginator("Sender");
    b->SetMessageData("Hello");
    b->AddRecipient("+491701", "ref-a");
    std::vector<size_t> framesSeen;
    // The hook looks at the gateway's own records while the session waits in it. Returning true
    // lets the request go.
    b->SetBeforeRequestHook([&] {
        const std::vector<TransactionRecord> records = sim.Records();
        framesSeen.push_back(records.empty() ? 0 : records.back().received.size());
        return true;
    });
    b->SendTextSMS();
    EXPECT_EQ(b->ErrorCode(), 1);
    // Compares the number of calls and the frame count in one go: a second call would add an
    // element, and a request already sent would make it 3.
    EXPECT_EQ(framesSeen, std::vector<size_t>{2});
    EXPECT_EQ(Last().received.size(), 3u);

    // A session refused at the login does not call it.
    b->SetPassword("wrong");
    b->SendTextSMS();
    EXPECT_NE(b->ErrorCode(), 1);
    EXPECT_EQ(framesSeen.size(), 1u);

    // A hook that throws keeps the request back: the connection closes, the error reaches the
    // caller as it was thrown, nothing is charged, and the object stays usable.
    struct HostError : vb::VbError {
        HostError() : vb::VbError(3000, "the journal is not on the disk") {}
    };
    b->SetPassword("secret");
    // The return type must be spelled out, because a body that only throws would be deduced as
    // void and would not fit a hook that returns bool.
    b->SetBeforeRequestHook([]() -> bool { throw HostError(); });
    // Read at this point because the first send of this test has already charged a credit.
    const double balance = sim.Model().Balance("user");
    try {
        b->SendTextSMS();
        ADD_FAILURE() << "the request went out";
    } catch (const HostError& e) {
        EXPECT_EQ(e.Description(), "the journal is not on the disk");
    }
    const TransactionRecord refused = Last();
    EXPECT_EQ(refused.loginVerdict, LoginVerdict::Accepted);
    EXPECT_EQ(refused.received.size(), 2u);
    EXPECT_TRUE(refused.closed);
    EXPECT_EQ(sim.Model().Balance("user"), balance);

    // An empty function removes the hook. The send that follows has one recipient, so it costs one
    // credit.
    b->SetBeforeRequestHook({});
    b->SendTextSMS();
    EXPECT_EQ(b->ErrorCode(), 1);
    EXPECT_EQ(sim.Model().Balance("user"), balance - 1);
}

TEST_F(EndToEnd, AHookThatNeverLetsTheRequestGoEndsTheTransactionAtItsTimeLimit) {
    // A host whose own work never ends (a journal sync on a hung disk): the wait counts against the
    // time limit like every other step and ends the transaction as a time-out, nothing sent.
    auto b = MakeBooster();
    b->SetOriginator("Sender");
    b->SetMessageData("Hello");
    b->AddRecipient("+491701", "ref-a");
    b->SetTimeOut(1);
    int asked = 0;
    b->SetBeforeRequestHook([&] {
        // Returning false means "not yet" and not "cancel": the session keeps waiting, and the
        // time limit is what ends it.
        ++asked;
        return false;
    });
    const double balance = sim.Model().Balance("user");
    QElapsedTimer timer;
    timer.start();
    b->SendTextSMS();
    EXPECT_EQ(b->ErrorCode(), 6);
    EXPECT_EQ(b->ErrorDescription(), "Timeout Error");
    EXPECT_LT(timer.elapsed(), 30000);  // ended by its time limit of one second, not by the test's
    EXPECT_GE(asked, 1);                // (asked again on every poll turn: GatewaySessionTest, on its own clock)
    const TransactionRecord held = Last();
    EXPECT_EQ(held.loginVerdict, LoginVerdict::Accepted);
    // The user key and the login response arrived and the request did not, which is why the
    // balance is unchanged although the login was accepted.
    EXPECT_EQ(held.received.size(), 2u);
    EXPECT_EQ(sim.Model().Balance("user"), balance);
}

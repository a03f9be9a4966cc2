// The simulated gateway's accounts, messages, authorizations and replies.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "../files/SmallFileSystem.h"
#include "GatewayModel.h"
#include "RequestLimits.h"
#include "SimTestInputs.h"
#include "StateFile.h"

using namespace gatewaysim;

namespace {

struct RequestBuilder {
    std::vector<RequestItem> items;
    explicit RequestBuilder(const QByteArray& method) {
        items = {{"01", "61849177"}, {"43", "0"}, {"02", "1.4"}, {"04", method}, {"07", "Sender"}};
    }
    RequestBuilder& Add(const QByteArray& code, const QByteArray& value) {
        items.push_back({code, value});
        return *this;
    }
    RequestBuilder& Recipient(const QByteArray& number, const QByteArray& reference = {}) {
        Add("08", number);
        if (!reference.isEmpty()) Add("09", reference);
        return *this;
    }
};

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        model.AddAccount({"user", "secret", 10, false, false, false});
        model.SetClock([this] { return now; });
    }
    QByteArray Handle(const RequestBuilder& request, QByteArray* note = nullptr) {
        return model.HandleRequest("user", request.items, note);
    }
    QList<QByteArray> InquiryLines(const QList<QByteArray>& references, int format = 6) {
        RequestBuilder inquiry("08");
        for (const auto& r : references) inquiry.Add("22", r);
        inquiry.Add("24", QByteArray::number(format));
        const QByteArray reply = Handle(inquiry);
        EXPECT_TRUE(reply.startsWith("Feedback OK=")) << reply.constData();
        const QByteArray body = reply.mid(12);
        return body.isEmpty() ? QList<QByteArray>() : body.split('\n');
    }

    GatewayModel model;
    QDateTime now = QDateTime(QDate(2026, 12, 15), QTime(10, 0, 0), QTimeZone::utc());
};

}  // namespace

TEST_F(ModelTest, CreditsReplyCarriesTheBalance) {
    EXPECT_EQ(Handle(RequestBuilder("01")), "Feedback OK Credits=10");
    model.SetBalance("user", 12.5);
    EXPECT_EQ(Handle(RequestBuilder("01")), "Feedback OK Credits=12.5");
}

TEST_F(ModelTest, SendChargesOneCreditPerMessageAndStoresThem) {
    EXPECT_EQ(Handle(RequestBuilder("02").Recipient("+491701", "r1").Recipient("+491702").Add("11", "Hi")),
              "Feedback OK");
    EXPECT_EQ(model.Balance("user"), 8);
    const auto messages = model.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].reference, "r1");
    EXPECT_EQ(messages[1].recipient, "+491702");
    EXPECT_EQ(messages[1].text, "Hi");

    // Eight credits left: nine messages are refused and nothing is charged.
    RequestBuilder nine("02");
    for (int i = 0; i < 9; ++i) nine.Recipient("+49170" + QByteArray::number(i));
    EXPECT_EQ(Handle(nine), "Not enough Credits available");
    EXPECT_EQ(model.Balance("user"), 8);
    EXPECT_EQ(model.Messages().size(), 2u);
}

// The price list the client shows: a picture message costs three credits, every other message
// one; each stored message keeps what it cost (the inquiry's last field) and the notification
// addresses of its request, byte for byte.
TEST_F(ModelTest, EachMessageCostsWhatTheClientsPriceListSaysAndKeepsItsNotificationAddresses) {
    model.SetBalance("user", 100);
    const QByteArray url = "http://n.invalid/x?P2=us%26er&SCTS=<SCTS>&TRN=<TRN>&\x80";
    const struct {
        const char* method;
        QByteArray payload;
        double cost;
    } cases[] = {{"02", {}, 1},     {"04", "\x01\x02", 3}, {"05", "\x01", 1},
                 {"03", "\x01", 1}, {"10", {}, 1},         {"17", {}, 1}};
    double balance = 100;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        const QByteArray a = "m" + QByteArray::number(++n) + "a", b = "m" + QByteArray::number(n) + "b";
        RequestBuilder send(c.method);
        send.Recipient("+491701", a).Recipient("+491702", b).Add("11", "Hi").Add("14", url).Add("14", url);
        send.Add("15", url + "nd");
        if (!c.payload.isEmpty()) send.Add("12", c.payload);
        ASSERT_EQ(Handle(send), "Feedback OK");
        balance -= 2 * c.cost;
        EXPECT_EQ(model.Balance("user"), balance);
        const StoredMessage stored = model.Messages().back();
        EXPECT_EQ(stored.credits, c.cost);
        EXPECT_EQ(stored.urlDelivered, url);
        EXPECT_EQ(stored.urlNotDelivered, url + "nd");
        EXPECT_TRUE(stored.urlBuffered.isEmpty());
        now = now.addSecs(5);
        const QList<QByteArray> lines = InquiryLines({a, b});
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines[1].endsWith("\t" + QByteArray::number(c.cost))) << lines[1].constData();
    }
    // Three pictures cost nine credits: with eight left nothing is sent or charged.
    model.SetBalance("user", 8);
    EXPECT_EQ(Handle(RequestBuilder("04").Recipient("1").Recipient("2").Recipient("3").Add("12", "\x01")),
              "Not enough Credits available");
    EXPECT_EQ(model.Balance("user"), 8);
}

TEST_F(ModelTest, RefusalsOfASend) {
    struct Case {
        RequestBuilder request;
        QByteArray reply;
    };
    const std::vector<Case> cases = {
        {RequestBuilder("02"), "Transmission Error Try again"},  // no recipient
        {RequestBuilder("02").Recipient("1").Add("16", "31022026120000"), "Invalid DeferredDeliveryTime"},
        {RequestBuilder("02").Recipient("1").Add("51", "1502202612"), "Invalid DeferredDeliveryTime"},
        {RequestBuilder("02").Recipient("1").Add("16", "15122026120000").Add("17", "Nowhere/Else"),
         "Invalid DeferredDeliveryTime"},
        {RequestBuilder("03").Recipient("1"), "Invalid Binarydata"},
        {RequestBuilder("06").Recipient("1"), "Invalid Binarydata"},  // neither message data nor payload
        {RequestBuilder("06").Recipient("1").Recipient("2").Add("50", "0041"), "Invalid Binarydata"},
        {RequestBuilder("02").Recipient("1").Add("11", QByteArray(1378, 'x')), "MSG too long"},
        {RequestBuilder("02").Recipient("1").Add("50", QByteArray(1378, 'x')), "MSG too long"},
        {RequestBuilder("09").Recipient("1"), "Transmission Error Try again"},    // no such method
        {RequestBuilder("02").Add("09", "ref"), "Transmission Error Try again"},  // reference without recipient
        {RequestBuilder("02").Recipient("1").Add("03", "x"), "Transmission Error Try again"},  // unknown item
        {RequestBuilder("02").Recipient("1").Add("18", "x"), "Transmission Error Try again"},  // not a number
    };
    for (const Case& c : cases) {
        QByteArray note;
        EXPECT_EQ(Handle(c.request, &note), c.reply) << note.constData();
    }
    EXPECT_EQ(Handle(RequestBuilder("02").Recipient("1").Add("11", QByteArray(1377, 'x'))), "Feedback OK");
    // Binary data (and Unicode text) goes out as hexadecimal message data without a payload.
    EXPECT_EQ(Handle(RequestBuilder("06").Recipient("1").Add("11", "00C40061").Add("20", "020108")), "Feedback OK");
    EXPECT_EQ(Handle(RequestBuilder("06").Recipient("1").Add("50", "0041")), "Feedback OK");
    EXPECT_EQ(Handle(RequestBuilder("06").Recipient("1").Add("12", "\x01\x02")), "Feedback OK");

    RequestBuilder wrongClient("01");
    wrongClient.items[0].value = "61849178";
    EXPECT_EQ(Handle(wrongClient), "Transmission Error Try again");
    RequestBuilder wrongVersion("01");
    wrongVersion.items[2].value = "1.5";
    EXPECT_EQ(Handle(wrongVersion), "Transmission Error Try again");

    model.AddAccount({"user", "secret", 10, false, true, false});
    EXPECT_EQ(Handle(RequestBuilder("02").Recipient("1")), "Not Authorized");
    EXPECT_EQ(Handle(RequestBuilder("01")), "Feedback OK Credits=10");
}

TEST_F(ModelTest, InquiryReportsDeliveryInNineTabFields) {
    model.SetDeliveryRules({{"+4915", 2, 60, "005", 10, "012", 7}});
    Handle(RequestBuilder("02").Recipient("+491701", "a").Recipient("+491501", "b"));
    EXPECT_EQ(InquiryLines({"a", "b", "unknown"}),
              (QList<QByteArray>{"a\t1\t15122026100000\t\t\t\t\t1\t1\r", "b\t1\t15122026100000\t\t\t\t\t7\t1"}));
    now = now.addSecs(60);
    EXPECT_EQ(InquiryLines({"a", "b"}),
              (QList<QByteArray>{"a\t0\t15122026100000\t15122026100001\t000\t\t\t1\t1\r",
                                 "b\t2\t15122026100000\t15122026100100\t005\t15122026100010\t012\t7\t1"}));
    EXPECT_EQ(InquiryLines({}), QList<QByteArray>());

    RequestBuilder custom("08");
    custom.Add("22", "a").Add("24", "6").Add("25", ";");
    EXPECT_EQ(Handle(custom), "Feedback OK=a;0;15122026100000;15122026100001;000;;;1;1");
}

// An inquiry finds each reference's messages of the asking account, in the order they came, also
// after the stored messages were cleared or read from a state file.
TEST_F(ModelTest, AnInquiryFindsEachReferencesMessagesOfItsAccountInOrder) {
    model.AddAccount({"other", "pw", 10, false, false, false});
    ASSERT_EQ(Handle(RequestBuilder("02").Recipient("+491", "r").Recipient("+492", "x")), "Feedback OK");
    ASSERT_EQ(model.HandleRequest("other", RequestBuilder("02").Recipient("+493", "r").items, nullptr), "Feedback OK");
    ASSERT_EQ(Handle(RequestBuilder("04").Recipient("+494", "r").Add("12", "\x01")), "Feedback OK");  // 3 credits
    EXPECT_EQ(InquiryLines({"x", "r", "none"}),
              (QList<QByteArray>{"x\t1\t15122026100000\t\t\t\t\t1\t1\r", "r\t1\t15122026100000\t\t\t\t\t1\t1\r",
                                 "r\t1\t15122026100000\t\t\t\t\t1\t3"}));
    model.ClearMessages();
    EXPECT_EQ(InquiryLines({"r", "x"}), QList<QByteArray>());

    QTemporaryDir dir;
    ASSERT_TRUE(simtest::WriteStateOfMessages(dir.filePath("state.json"), 1000, 5));
    GatewayModel stored;
    stored.KeepStateIn(dir.filePath("state.json"));
    RequestBuilder inquiry("08");
    inquiry.Add("22", simtest::StoredReference(999)).Add("22", simtest::StoredReference(0)).Add("24", "6");
    const QList<QByteArray> lines = stored.HandleRequest("demo", inquiry.items, nullptr).mid(12).split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(simtest::StoredReference(999) + "\t0\t")) << lines[0].constData();
    EXPECT_TRUE(lines[1].startsWith(simtest::StoredReference(0) + "\t0\t")) << lines[1].constData();
}

// A reference named again adds no lines, and a reply longer than any client takes is refused
// with a failure text: here lines made long by a long separator (the request may choose one).
TEST_F(ModelTest, AnInquiryAnswersEachReferenceOnceAndWithinTheReplyBound) {
    model.SetBalance("user", 1000);
    ASSERT_EQ(Handle(RequestBuilder("02").Recipient("+491", "r").Recipient("+492", "q").Recipient("+493", "r")),
              "Feedback OK");
    const QByteArray r = "r\t1\t15122026100000\t\t\t\t\t1\t1";
    const QByteArray q = "q\t1\t15122026100000\t\t\t\t\t1\t1";
    EXPECT_EQ(InquiryLines({"r", "q", "r", "r", "q"}), (QList<QByteArray>{r + "\r", r + "\r", q}));
    // Named more often than an inquiry may name different references: still one reference.
    RequestBuilder often("08");
    for (qsizetype i = 0; i <= kMaxInquiryReferences; ++i) often.Add("22", "r");
    often.Add("24", "6");
    EXPECT_EQ(Handle(often), "Feedback OK=" + r + "\r\n" + r);

    // Eight separators of 200,000 bytes a line: 41 lines are within the bound, 42 beyond it.
    const QByteArray separator(200000, ';');
    RequestBuilder send("02");
    for (int i = 0; i < 42; ++i) send.Recipient("+4917" + QByteArray::number(i), i < 41 ? "within" : "beyond");
    ASSERT_EQ(Handle(send), "Feedback OK");
    auto inquiry = [&](const QList<QByteArray>& references) {
        RequestBuilder request("08");
        for (const QByteArray& reference : references) request.Add("22", reference);
        request.Add("24", "6").Add("25", separator);
        return request;
    };
    QByteArray note;
    const QByteArray within = Handle(inquiry({"within", "within"}), &note);
    EXPECT_TRUE(within.startsWith("Feedback OK=within;;")) << within.left(40).constData();
    EXPECT_EQ(within.count("\r\n"), 40);
    EXPECT_LE(within.size(), kMaxReplyTextLength);
    EXPECT_EQ(Handle(inquiry({"within", "beyond"}), &note), "MSG too long");
    EXPECT_EQ(note, "inquiry reply longer than " + QByteArray::number(kMaxReplyTextLength) + " bytes");
}

// A request holds at most as many recipients, or references to ask about, as a client puts into
// one (what the request bound is made for); one with more is refused with the transmission error
// and changes nothing. The items are counted while the text is read, so a text of tiny items
// within the bound never becomes millions of them.
TEST_F(ModelTest, ARequestHoldsAtMostWhatAClientPutsIntoOne) {
    model.SetBalance("user", 1e6);
    for (const qsizetype count : {kMaxRecipients, kMaxRecipients + 1}) {
        SCOPED_TRACE(count);
        const bool within = count == kMaxRecipients;
        RequestBuilder send("02");
        RequestBuilder inquiry("08");
        send.Add("11", "Hi");
        inquiry.Add("24", "6");
        for (qsizetype i = 0; i < count; ++i) {
            send.Recipient("+4917" + QByteArray::number(1000000 + i), "ref" + QByteArray::number(count + i));
            inquiry.Add("22", "none" + QByteArray::number(i));
        }
        const std::size_t stored = model.MessageCount();
        QByteArray note;
        EXPECT_EQ(Handle(send, &note), within ? "Feedback OK" : "Transmission Error Try again");
        EXPECT_EQ(model.MessageCount(), stored + (within ? kMaxRecipients : 0));
        if (!within) {
            EXPECT_EQ(note, "more than 32767 recipients");
        }
        EXPECT_EQ(Handle(inquiry, &note), within ? "Feedback OK=" : "Transmission Error Try again");
        if (!within) {
            EXPECT_EQ(note, "more than 32767 inquiry references");
        }
    }
    EXPECT_EQ(model.Balance("user"), 1e6 - kMaxRecipients);

    QByteArray items;
    const QByteArray item = SerializeRequestItems({{"11", ""}});
    for (qsizetype i = 0; i < kMaxRequestItems; ++i) items += item;
    EXPECT_TRUE(ParseRequestItems(items));
    QByteArray note;
    EXPECT_FALSE(ParseRequestItems(items + item, &note));
    EXPECT_EQ(note, "request of more than " + QByteArray::number(kMaxRequestItems) + " items");
}

TEST_F(ModelTest, DeferredMessagesArePendingAndCanBeDeactivated) {
    // 11:00 Berlin is 10:00 UTC; the message waits until 12:00 UTC.
    Handle(RequestBuilder("02")
               .Recipient("+491", "p1")
               .Recipient("+492", "p2")
               .Recipient("+491", "p3")
               .Add("16", "15122026130000")
               .Add("17", "Europe/Berlin"));
    Handle(RequestBuilder("02").Recipient("+493", "now"));
    EXPECT_EQ(InquiryLines({"p1"}), QList<QByteArray>({"p1\t-1\t\t\t\t\t\t1\t1"}));

    EXPECT_EQ(InquiryLines({"p2", "now"}, 102), QList<QByteArray>({"1"}));  // "now" is not pending
    EXPECT_EQ(InquiryLines({"+491", "+493"}, 101), QList<QByteArray>({"2"}));
    EXPECT_EQ(InquiryLines({"+491"}, 101), QList<QByteArray>({"0"}));
    EXPECT_EQ(InquiryLines({"p3"}), QList<QByteArray>({"p3\t3\t\t15122026100000\t\t\t\t1\t1"}));

    // Once its time has come a message is no longer pending.
    Handle(RequestBuilder("02").Recipient("+494", "p4").Add("51", "15122026100500"));
    now = now.addSecs(301);
    EXPECT_EQ(InquiryLines({"p4"}, 102), QList<QByteArray>({"0"}));
    EXPECT_EQ(InquiryLines({"p4"}), QList<QByteArray>({"p4\t0\t15122026100500\t15122026100501\t000\t\t\t1\t1"}));
}

TEST_F(ModelTest, OriginatorAuthorizationSteps) {
    auto step = [&](const QByteArray& method, const QByteArray& number, const QByteArray& xser = {},
                    const QByteArray& code = {}) {
        RequestBuilder request(method);
        request.items[4].value = number;
        request.Add("20", xser);
        if (!code.isEmpty()) request.Add("47", code);
        return Handle(request);
    };
    EXPECT_EQ(step("20", "+4917"), "NoOriginatorRestrictions");
    EXPECT_EQ(step("18", "+4917"), "NoOriginatorRestrictions");

    model.AddAccount({"user", "secret", 10, false, false, true});
    EXPECT_EQ(step("20", "+4917"), "OriginatorNotAuthorized");
    EXPECT_EQ(step("19", "+4917", {}, "123456"), "OriginatorNotAuthorized");
    // The SMS with the unlock code costs one credit; the note (the program's log line) names it.
    model.SetBalance("user", 0.5);
    EXPECT_EQ(step("18", "+4917"), "Not enough Credits available");
    EXPECT_TRUE(model.UnlockCode("user", "+4917", false).isEmpty());
    model.SetBalance("user", 10);
    QByteArray note;
    RequestBuilder unlock("18");
    unlock.items[4].value = "+4917";
    EXPECT_EQ(Handle(unlock, &note), "Feedback OK");
    EXPECT_EQ(model.Balance("user"), 9);
    const QByteArray code = model.UnlockCode("user", "+4917", false);
    EXPECT_EQ(code.size(), 6);
    EXPECT_EQ(note, "unlock code " + code + " for +4917");
    EXPECT_EQ(step("20", "+4917"), "OriginatorAuthorizationPending");
    EXPECT_EQ(step("19", "+4917", {}, code + "0"), "OriginatorNotAuthorized");
    EXPECT_EQ(step("19", "+4917", {}, code), "Feedback OK");
    EXPECT_EQ(step("20", "+4917"), "Feedback OK");
    EXPECT_EQ(step("18", "+4917"), "OriginatorAlreadyAuthorized");
    EXPECT_EQ(step("19", "+4917", {}, code), "OriginatorAlreadyAuthorized");

    // Notification numbers are a list of their own.
    EXPECT_EQ(step("20", "+4917", "NotificationRecipient"), "OriginatorNotAuthorized");
    model.SetAuthState("user", "+4917", true, AuthState::Pending);
    EXPECT_EQ(step("20", "+4917", "NotificationRecipient"), "OriginatorAuthorizationPending");
}

TEST_F(ModelTest, StateFileCarriesAccountsAuthorizationsAndMessagesToTheNextRun) {
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    model.KeepStateIn(path);  // no file yet: the model keeps what it has and writes it
    model.AddAccount({"r\xe9gine", "pw\x01", 5, true, true, true});  // bytes of any value survive
    model.SetAuthState("user", "+4917", false, AuthState::Authorized);
    model.SetDeliveryRules({{"+4915", 2, 60, "005", 10, "012", 7}});
    Handle(RequestBuilder("02")
               .Recipient("+491701", "a")
               .Recipient("+491501", "b")
               .Add("11",
                    "Gr\xfc\xdf"
                    "e")
               .Add("13", "http://n.invalid/?\xe9"));
    Handle(RequestBuilder("02").Recipient("+491", "p1").Recipient("+492", "p2").Add("16", "15122026120000"));
    EXPECT_EQ(InquiryLines({"p2"}, 102), QList<QByteArray>({"1"}));
    now = now.addSecs(120);
    const QList<QByteArray> lines = InquiryLines({"a", "b", "p1", "p2"});

    // A second model on the same file, with no rules of its own, answers the same once the first
    // one has written what it holds.
    model.FlushState();
    GatewayModel next;
    next.SetClock([this] { return now; });
    next.KeepStateIn(path);
    EXPECT_EQ(next.Balance("user"), 6);
    EXPECT_EQ(next.GetAuthState("user", "+4917", false), AuthState::Authorized);
    ASSERT_TRUE(next.FindAccount("r\xe9gine"));
    EXPECT_EQ(next.FindAccount("r\xe9gine")->password, "pw\x01");
    EXPECT_TRUE(next.FindAccount("r\xe9gine")->barred && next.FindAccount("r\xe9gine")->originatorRestrictions);
    ASSERT_EQ(next.Messages().size(), 4u);
    EXPECT_EQ(next.Messages()[0].text,
              "Gr\xfc\xdf"
              "e");
    EXPECT_EQ(next.Messages()[1].urlBuffered, "http://n.invalid/?\xe9");
    RequestBuilder inquiry("08");
    for (const QByteArray r : {"a", "b", "p1", "p2"}) inquiry.Add("22", r);
    inquiry.Add("24", "6");
    EXPECT_EQ(next.HandleRequest("user", inquiry.items, nullptr), "Feedback OK=" + lines.join('\n'));

    // A file that is not a state file is refused, not overwritten.
    QFile broken(dir.filePath("broken.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{ not json");
    broken.close();
    GatewayModel other;
    EXPECT_THROW(other.KeepStateIn(broken.fileName()), std::runtime_error);
    ASSERT_TRUE(broken.open(QIODevice::ReadOnly));
    EXPECT_EQ(broken.readAll(), "{ not json");
}

// A damaged value is refused like any other damage, and the file stays as it was.
TEST(StateFile, RefusesDamagedNumbers) {
    struct Case {
        const char* what;
        QByteArray text;
    } cases[] = {
        {"balance that is a word",
         R"({"format": 1, "accounts": [{"userKey": "demo", "password": "demo", "balance": "lots"}]})"},
        {"balance that is null",
         R"({"format": 1, "accounts": [{"userKey": "demo", "password": "demo", "balance": null}]})"},
        {"credits that are a list",
         R"({"format": 1, "accounts": [], "messages": [{"userKey": "demo", "reference": "r", "credits": [1]}]})"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath("state.json");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
        file.close();
        GatewayModel model;
        try {
            model.KeepStateIn(path);
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QByteArray(e.what()).contains("is not a state file")) << e.what();
        }
        EXPECT_TRUE(model.Accounts().empty());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.text);
        file.close();
    }
    // The same file with a number there loads.
    const QString path = dir.filePath("good.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"format": 1, "accounts": [{"userKey": "demo", "password": "demo", "balance": 7.5}]})");
    file.close();
    GatewayModel model;
    model.KeepStateIn(path);
    EXPECT_EQ(model.Balance("demo"), 7.5);
}

TEST(GatewayTimestamps, FormatAndParse) {
    const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc());
    EXPECT_EQ(GatewayModel::FormatTimestamp(t), "04032026050607");
    EXPECT_EQ(GatewayModel::ParseDeferredTime("04032026050607", "UTC"), t);
    EXPECT_EQ(GatewayModel::ParseDeferredTime("04032026050607", ""), t);
    EXPECT_EQ(GatewayModel::ParseDeferredTime("04032026060607", "Europe/Berlin"), t);
    EXPECT_FALSE(GatewayModel::ParseDeferredTime("0403202605060", "UTC").isValid());
    EXPECT_FALSE(GatewayModel::ParseDeferredTime("32032026050607", "UTC").isValid());
    EXPECT_FALSE(GatewayModel::ParseDeferredTime("0403202605060x", "UTC").isValid());
}

namespace {

using testfs::Content;
using testfs::Put;

// A send of count recipients, their references "<prefix><n>" from first on.
std::vector<RequestItem> SendItems(const QByteArray& prefix, int first, int count, const QByteArray& deferred = {}) {
    RequestBuilder request("02");
    request.Add("11", "Hi");
    if (!deferred.isEmpty()) request.Add("16", deferred);
    for (int i = first; i < first + count; ++i)
        request.Recipient("+49170" + QByteArray::number(1000000 + i), prefix + QByteArray::number(i));
    return request.items;
}

void ExpectSameState(const ModelState& read, const ModelState& held) {
    ASSERT_EQ(read.accounts.size(), held.accounts.size());
    for (std::size_t i = 0; i < held.accounts.size(); ++i) {
        EXPECT_EQ(read.accounts[i].userKey, held.accounts[i].userKey);
        EXPECT_EQ(read.accounts[i].balance, held.accounts[i].balance);
    }
    // Numbers in any order (the change file keeps them in the order they changed).
    auto sorted = [](std::vector<NumberAuthorization> numbers) {
        std::sort(numbers.begin(), numbers.end(), [](const NumberAuthorization& a, const NumberAuthorization& b) {
            return std::tie(a.userKey, a.number, a.notification) < std::tie(b.userKey, b.number, b.notification);
        });
        return numbers;
    };
    const std::vector<NumberAuthorization> readNumbers = sorted(read.numbers), heldNumbers = sorted(held.numbers);
    ASSERT_EQ(readNumbers.size(), heldNumbers.size());
    for (std::size_t i = 0; i < heldNumbers.size(); ++i) {
        EXPECT_EQ(readNumbers[i].number, heldNumbers[i].number);
        EXPECT_EQ(readNumbers[i].state, heldNumbers[i].state);
        EXPECT_EQ(readNumbers[i].unlockCode, heldNumbers[i].unlockCode);
    }
    ASSERT_EQ(read.messages.size(), held.messages.size());
    for (std::size_t i = 0; i < held.messages.size(); ++i) {
        const StoredMessage& a = read.messages[i];
        const StoredMessage& b = held.messages[i];
        EXPECT_TRUE(a.reference == b.reference && a.text == b.text && a.received == b.received &&
                    a.deferred == b.deferred && a.deactivated == b.deactivated && a.deactivatedAt == b.deactivatedAt &&
                    a.outcome == b.outcome)
            << "message " << i << " " << a.reference.constData();
    }
}

}  // namespace

// The state file is written once; the changes after it go to its change file, which a later
// model reads after it. A last line cut off (a process killed while it wrote it) is left out, and
// the next model goes on after it with a whole line.
TEST(StateFile, ChangesFollowTheStateFileAndACutLastLineIsLeftOut) {
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    const QString changes = ChangesFileOf(path);
    ModelState held;
    qint64 written = 0;
    {
        GatewayModel model;
        model.AddAccount({"demo", "demo", 1000, false, false, true});
        model.KeepStateIn(path);
        written = QFileInfo(path).size();
        for (int batch = 0; batch < 5; ++batch) model.HandleRequest("demo", SendItems("r", batch * 10, 10), nullptr);
        model.HandleRequest("demo", SendItems("later", 0, 3, "15122099120000"), nullptr);
        RequestBuilder deactivate("08");
        deactivate.Add("22", "later1").Add("24", "102");
        EXPECT_EQ(model.HandleRequest("demo", deactivate.items, nullptr), "Feedback OK=1");
        model.SetAuthState("demo", "+4917", false, AuthState::Authorized);
        ASSERT_TRUE(model.FlushState());
        held = model.State();
    }
    EXPECT_EQ(QFileInfo(path).size(), written) << "the state file is not written again for a change";
    ExpectSameState(ReadStateFile(path), held);

    const QByteArray whole = Content(changes);
    Put(changes, whole + R"({"seq":99,"time":"2026-12-)");
    const StoredState cut = ReadState(path);
    EXPECT_TRUE(cut.changesCutAtEnd);
    ExpectSameState(cut.state, held);
    {
        GatewayModel next;
        next.KeepStateIn(path);
        EXPECT_EQ(next.MessageCount(), held.messages.size());
        EXPECT_EQ(next.HandleRequest("demo", SendItems("next", 0, 2), nullptr), "Feedback OK");
        ASSERT_TRUE(next.FlushState());
        held = next.State();
    }
    const StoredState after = ReadState(path);
    EXPECT_FALSE(after.changesCutAtEnd);
    ExpectSameState(after.state, held);
    EXPECT_EQ(held.messages.size(), 55u);
}

// A state file as an earlier build wrote it (one indented document, every field) loads, and is
// written again in this build's layout (a message a line) in the background.
TEST(StateFile, AnEarlierBuildsStateFileLoads) {
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    Put(path, R"({
    "accounts": [
        {
            "balance": 997,
            "barred": false,
            "originatorRestrictions": true,
            "password": "demo",
            "restricted": false,
            "userKey": "demo"
        }
    ],
    "format": 1,
    "messages": [
        {
            "credits": 3,
            "deactivated": true,
            "deactivatedAt": "2026-12-15T10:00:00.000Z",
            "deferred": "2026-12-16T10:00:00.000Z",
            "method": "04",
            "outcome": {
                "bufferedAfterSeconds": -1,
                "bufferedReasonCode": "000",
                "delaySeconds": 1,
                "homeOperatorKey": 1,
                "reasonCode": "000",
                "recipientPrefix": "",
                "status": 0
            },
            "received": "2026-12-15T09:00:00.000Z",
            "recipient": "+491701234",
            "reference": "15122026090000_1",
            "text": "",
            "urlBuffered": "",
            "urlDelivered": "http://n.invalid/d",
            "urlNotDelivered": "",
            "userKey": "demo"
        }
    ],
    "numbers": [
        {
            "notification": false,
            "number": "+4917",
            "state": "pending",
            "unlockCode": "123456",
            "userKey": "demo"
        }
    ]
}
)");
    ModelState held;
    {
        GatewayModel model;
        model.KeepStateIn(path);
        held = model.State();
        // The writer rewrites it soon (a minute at most).
        for (int tries = 0; tries < 1200 && !ReadState(path).stateFileByLines; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(held.messages.size(), 1u);
    const StoredMessage& m = held.messages[0];
    EXPECT_EQ(m.reference, "15122026090000_1");
    EXPECT_TRUE(m.deactivated);
    EXPECT_EQ(m.deferred, QDateTime(QDate(2026, 12, 16), QTime(10, 0), QTimeZone::utc()));
    EXPECT_EQ(m.urlDelivered, "http://n.invalid/d");
    EXPECT_EQ(m.credits, 3);
    EXPECT_EQ(m.outcome, DeliveryRule{});
    ASSERT_EQ(held.numbers.size(), 1u);
    EXPECT_EQ(held.numbers[0].unlockCode, "123456");
    EXPECT_EQ(held.accounts.at(0).balance, 997);
    const StoredState again = ReadState(path);
    EXPECT_TRUE(again.stateFileByLines);
    ExpectSameState(again.state, held);
}

// A change file with a damaged line before its last, or a change missing between two, stops the
// start with a message naming the line, and both files stay as they were.
TEST(StateFile, ADamagedOrMissingChangeStopsTheStartAndLeavesTheFiles) {
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    const QString changes = ChangesFileOf(path);
    {
        GatewayModel model;
        model.AddAccount({"demo", "demo", 1000, false, false, false});
        model.KeepStateIn(path);
        for (int batch = 0; batch < 4; ++batch) model.HandleRequest("demo", SendItems("r", batch * 3, 3), nullptr);
    }
    const QByteArray state = Content(path);
    const QList<QByteArray> lines = Content(changes).split('\n');
    ASSERT_EQ(lines.size(), 5);  // four changes and the empty rest after the last line feed
    struct Case {
        const char* what;
        QByteArray changes;
        const char* message;
    } cases[] = {
        {"a line that is not JSON", lines[0] + "\n" + lines[1].left(30) + "\n" + lines[2] + "\n" + lines[3] + "\n",
         "damaged at line 2: not a change"},
        {"a change missing", lines[0] + "\n" + lines[2] + "\n" + lines[3] + "\n",
         "damaged at line 2: change 2 is missing"},
        {"a balance that is a word",
         lines[0] + "\n" +
             QString::fromLatin1(lines[1])
                 .replace(QRegularExpression(R"("balance":[0-9.e+]+)"), R"("balance":"x")")
                 .toLatin1() +
             "\n" + lines[2] + "\n",
         R"(line 2 is not a state file of the gateway simulator: a "balance" is not a number)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(changes, c.changes);
        GatewayModel model;
        try {
            model.KeepStateIn(path);
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QByteArray(e.what()).contains(c.message)) << e.what();
            EXPECT_TRUE(QByteArray(e.what()).contains(changes.toUtf8())) << e.what();
        }
        EXPECT_EQ(Content(path), state);
        EXPECT_EQ(Content(changes), c.changes);
    }
}

// Writing the whole state starts the change file again, keeping the changes made while it was
// written; a change file that a process ending at the wrong moment did not start again still reads
// (the changes the state file holds are left out). A state file deleted leaves its change file to
// nothing: the next start begins afresh.
TEST(StateFile, WrittenWholeItStartsItsChangesAgainKeepingThoseMadeMeanwhile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    const QString changes = ChangesFileOf(path);
    GatewayModel model;
    model.AddAccount({"demo", "demo", 1e6, false, false, false});
    model.KeepStateIn(path);
    for (int batch = 0; batch < 10; ++batch) model.HandleRequest("demo", SendItems("a", batch * 10, 10), nullptr);
    ASSERT_TRUE(model.FlushState());
    const QByteArray before = Content(changes);
    ASSERT_TRUE(model.CompactState());
    EXPECT_EQ(Content(changes), QByteArray());
    ExpectSameState(ReadStateFile(path), model.State());
    Put(changes, before);
    ExpectSameState(ReadStateFile(path), model.State());

    // Changes made while the whole state is written (after it was taken) stay, in the change
    // file that follows.
    int batch = 10;
    model.SetBeforeStateWrite([&] {
        for (int i = 0; i < 3; ++i, ++batch) model.HandleRequest("demo", SendItems("a", batch * 10, 10), nullptr);
        EXPECT_TRUE(model.FlushState());
    });
    ASSERT_TRUE(model.CompactState());
    model.SetBeforeStateWrite(nullptr);
    EXPECT_EQ(Content(changes).count('\n'), 3);
    model.HandleRequest("demo", SendItems("a", batch * 10, 10), nullptr);
    ASSERT_TRUE(model.FlushState());
    ExpectSameState(ReadStateFile(path), model.State());
    EXPECT_EQ(model.MessageCount(), 140u);

    ASSERT_TRUE(QFile::remove(path));
    GatewayModel fresh;
    fresh.KeepStateIn(path);
    EXPECT_EQ(fresh.MessageCount(), 0u);
    EXPECT_EQ(Content(changes), QByteArray());
}

// On a nearly full disk the gateway keeps nothing it cannot write: a request that would change
// the state (a send, a deactivation by reference or by number, an unlock code, an unlock) is
// refused with the transmission error and changes nothing, a request that only reads is answered
// as ever, and once there is room again every request goes on. At every moment the state files
// hold exactly what was answered with success (nothing waits in memory for a kill to lose). The
// state file written whole keeps the earlier one and leaves no temporary file.
TEST(StateFile, OnAFullDiskWhatCannotBeKeptIsRefusedAndReadingGoesOn) {
    testfs::RunAlone(QStringLiteral("StateFile.DISABLED_OnAFullDiskInside"));
}

namespace {
QStringList warnings;
void CollectWarning(QtMsgType, const QMessageLogContext&, const QString& text) {
    warnings << text;
}
}  // namespace

TEST(StateFile, DISABLED_OnAFullDiskInside) {
    const QString folder = testfs::Folder();
    ASSERT_FALSE(folder.isEmpty());
    const QString path = folder + "/state.json";
    GatewayModel model;
    model.AddAccount({"demo", "demo", 1e6, false, false, true});
    model.KeepStateIn(path);
    auto handle = [&](const std::vector<RequestItem>& items) { return model.HandleRequest("demo", items, nullptr); };
    auto deactivate = [](int format, const QByteArray& key) {
        return RequestBuilder("08").Add("22", key).Add("24", QByteArray::number(format)).items;
    };
    auto authorize = [](const QByteArray& method, const QByteArray& number, const QByteArray& code = {}) {
        RequestBuilder request(method);
        request.items[4].value = number;
        if (!code.isEmpty()) request.Add("47", code);
        return request.items;
    };
    // Deferred messages to deactivate, and numbers waiting for their unlock.
    const QByteArray later = "01012099120000";
    for (int batch = 0; batch < 10; ++batch) ASSERT_EQ(handle(SendItems("a", batch * 10, 10, later)), "Feedback OK");
    for (int i = 0; i < 100; ++i) ASSERT_EQ(handle(authorize("18", "+4917" + QByteArray::number(i))), "Feedback OK");
    ASSERT_TRUE(model.FlushState());
    ExpectSameState(ReadStateFile(path), model.State());

    testfs::FillLeaving(folder, 0);
    const QtMessageHandler earlier = qInstallMessageHandler(CollectWarning);
    struct Change {
        const char* what;
        std::function<std::vector<RequestItem>(int)> request;  // the i-th request of its kind (i < 50)
        QByteArray reply;
    };
    const Change changes[] = {
        {"a send", [&](int i) { return SendItems("b" + QByteArray::number(i) + "_", 0, 20); }, "Feedback OK"},
        {"a deactivation by reference", [&](int i) { return deactivate(102, "a" + QByteArray::number(i)); },
         "Feedback OK=1"},
        {"a deactivation by number", [&](int i) { return deactivate(101, "+49170" + QByteArray::number(1000050 + i)); },
         "Feedback OK=1"},
        {"an unlock code", [&](int i) { return authorize("18", "+4918" + QByteArray::number(i)); }, "Feedback OK"},
        {"an unlock",
         [&](int i) {
             const QByteArray number = "+4917" + QByteArray::number(i);
             return authorize("19", number, model.UnlockCode("demo", number, false));
         },
         "Feedback OK"},
    };
    // Each kind goes on while the last page of the change file has room, and is refused after.
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        bool refused = false;
        for (int i = 0; i < 49 && !refused; ++i) {
            QByteArray note;
            const ModelState before = model.State();
            const QByteArray reply = model.HandleRequest("demo", change.request(i), &note);
            refused = reply == "Transmission Error Try again";
            if (refused) {
                EXPECT_EQ(note, "refused: the change file cannot be written");
                ExpectSameState(model.State(), before);
            } else {
                ASSERT_EQ(reply, change.reply) << note.constData();
            }
            ExpectSameState(ReadStateFile(path), model.State());
        }
        EXPECT_TRUE(refused);
    }
    // What only reads is answered.
    const double balance = model.Balance("demo");
    EXPECT_EQ(handle(RequestBuilder("01").items), "Feedback OK Credits=" + QByteArray::number(balance, 'f', 0));
    EXPECT_EQ(handle(RequestBuilder("08").Add("22", "a99").Add("24", "6").items),
              "Feedback OK=a99\t-1\t\t\t\t\t\t1\t1");
    EXPECT_EQ(handle(authorize("20", "+491799")), "OriginatorAuthorizationPending");
    EXPECT_FALSE(model.CompactState());
    ExpectSameState(ReadStateFile(path), model.State());
    EXPECT_EQ(testfs::Entries(folder), (QStringList{"state.json", "state.json.changes"}));
    qInstallMessageHandler(earlier);
    const QString said = warnings.join('\n');
    EXPECT_TRUE(said.contains("cannot write the changes to " + path + ".changes") && said.contains("No space left"))
        << said.toStdString();
    EXPECT_TRUE(said.contains("Cannot write '" + path + "'")) << said.toStdString();

    // With room again every kind goes on.
    ASSERT_TRUE(QFile::remove(folder + "/.filler"));
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        EXPECT_EQ(model.HandleRequest("demo", change.request(49), nullptr), change.reply);
    }
    ExpectSameState(ReadStateFile(path), model.State());
    EXPECT_TRUE(model.CompactState());
    ExpectSameState(ReadStateFile(path), model.State());
    EXPECT_EQ(testfs::Entries(folder), (QStringList{"state.json", "state.json.changes"}));
}

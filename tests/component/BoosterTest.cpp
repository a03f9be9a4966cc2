/*
 * Checks the Booster as its host sees it: properties, lists, result codes with their texts,
 * thread-wide results and the factory. Most tests use a RecordingBooster in place of the network:
 * it stores each request in calls, runs onSession, where a test can set results, throw or call
 * back in, and ends with resultCode. The requests are then decoded into numbered items and
 * compared. Without credentials a transaction ends with code 8 before any session, so tests give
 * them first or pass them as arguments. The last test uses the real session on a closed port.
 */
#include <gtest/gtest.h>

#include <QTcpServer>
#include <thread>

#include "ReplyInterpretation.h"
#include "support/BoosterTestSupport.h"
#include "telvio112/BoosterFactory.h"
#include "vb/VbError.h"

using namespace telvio112;
using boostertest::CodesOf;
using boostertest::ComponentFolder;
using boostertest::DecodeRequest;
using boostertest::GiveCredentials;
using boostertest::RecordingBooster;
using boostertest::ValuesOf;

namespace {

// The component folder of every test holds no default account file.
class BoosterTest : public ::testing::Test {
protected:
    // As a fixture member it is there before the first Booster of a test and goes after the last.
    ComponentFolder folder;
};

}  // namespace

TEST_F(BoosterTest, InitialState) {
    Booster booster;
    EXPECT_EQ(booster.ErrorCode(), 0);
    EXPECT_EQ(booster.ErrorDescription(), QString());
    EXPECT_EQ(booster.TimeOut(), 120);
    EXPECT_EQ(booster.ReplaceMessage(), 0);
    EXPECT_EQ(booster.AffiliateID(), 0);
    EXPECT_EQ(booster.MCC(), 0);
    EXPECT_EQ(booster.MNC(), 0);
    EXPECT_EQ(booster.LifeTime(), 0);
    EXPECT_FALSE(booster.FlashingSMS());
    EXPECT_FALSE(booster.BlinkingSMS());
    for (const QString& text :
         {booster.UserKey(), booster.Password(), booster.PasswordFileLocation(), booster.Originator(),
          booster.MessageData(), booster.BinaryFileLocation(), booster.BinaryFileData(), booster.BinaryFileDataHex(),
          booster.XSer(), booster.Hosts(), booster.URLBufferedMessageNotification(), booster.URLDeliveryNotification(),
          booster.URLNonDeliveryNotification(), booster.DeferredDeliveryTime(), booster.TimeZone(), booster.IP(),
          booster.OriginatorUnlockCode()}) {
        EXPECT_TRUE(text.isEmpty());
    }
    ASSERT_TRUE(booster.VCard() && booster.NotificationInquirySettings() &&
                booster.MessageWaitingIndicationSettings() && booster.WAPPushSettings());
    EXPECT_EQ(booster.NotificationInquirySettings()->Format(), 0);
    EXPECT_FALSE(booster.MessageWaitingIndicationSettings()->StoreMessage());
    EXPECT_NE(Booster().VCard(), booster.VCard());  // every object has its own

    // Both lists start empty: an inquiry sends no recipient and no reference.
    RecordingBooster recording;
    // Without credentials the inquiry would end with code 8 and there would be no request to look
    // into.
    GiveCredentials(recording);
    recording.InquireDeliveryNotifications();
    ASSERT_EQ(recording.calls.size(), 1u);
    const auto items = DecodeRequest(recording.calls[0].request);
    EXPECT_TRUE(ValuesOf(items, "08").empty());
    EXPECT_TRUE(ValuesOf(items, "22").empty());
}

// The setters store values unchecked: blanks, a negative MCC or time-out and a leading NUL
// character all come back as given.
TEST_F(BoosterTest, GettersReturnWhatWasStored) {
    Booster booster;
    const QString odd = QStringLiteral(u"  x\u20ac\u00fc\t ");
    booster.SetUserKey(odd);
    booster.SetOriginator(odd);
    booster.SetBinaryFileData(QString(QChar(0)) + odd);
    booster.SetMCC(-5);
    booster.SetTimeOut(-1);
    // The smallest 32-bit value, written as a difference because 2147483648 does not fit an int
    // literal.
    booster.SetAffiliateID(-2147483647 - 1);
    EXPECT_EQ(booster.UserKey(), odd);
    EXPECT_EQ(booster.Originator(), odd);
    EXPECT_EQ(booster.BinaryFileData(), QString(QChar(0)) + odd);
    EXPECT_EQ(booster.MCC(), -5);
    EXPECT_EQ(booster.TimeOut(), -1);
    EXPECT_EQ(booster.AffiliateID(), -2147483647 - 1);
}

// Once set, the value stays within 1 to 7: 0 and -32768 read back as 1, 8 and 32767 as 7. The 0 of
// InitialState is therefore only seen before the first set.
TEST_F(BoosterTest, ReplaceMessageIsClamped) {
    const std::pair<int16_t, int16_t> cases[] = {{0, 1}, {8, 7}, {-5, 1},    {3, 3},
                                                 {1, 1}, {7, 7}, {32767, 7}, {-32768, 1}};
    Booster booster;
    for (const auto& [set, read] : cases) {
        booster.SetReplaceMessage(set);
        EXPECT_EQ(booster.ReplaceMessage(), read) << set;
    }
}

// Codes 2, 25 and 26 are left out of the table because their texts have a variable part; they
// follow below. A code without a text, such as 32 or -1, gives an empty description.
TEST_F(BoosterTest, ErrorDescriptionOfEveryCode) {
    const std::pair<int16_t, const char*> texts[] = {
        {0, ""},
        {1, "Ok"},
        {3, "Authorization failed"},
        {4, "Binaryfile not found"},
        {5, "Not enough Credits available"},
        {6, "Timeout Error"},
        {7, "Transmissionerror try again"},
        {8, "Invalid UserKey"},
        {9, "Invalid Password"},
        {10, "Invalid Originator"},
        {11, "Invalid MessageData"},
        {12, "Invalid BinaryData"},
        {13, "Invalid BinaryFile"},
        {14, "Invalid MCC"},
        {15, "Invalid MNC"},
        {16, "Invalid xSer"},
        {17, "Invalid URLBufferedMessageNotification"},
        {18, "Invalid URLDeliveryNotification"},
        {19, "Invalid URLNonDeliveryNotification"},
        {20, "Missing Recipient"},
        {21, "Missing BinaryData"},
        {22, "Invalid DeferredDeliveryTime"},
        {23, "Missing TransactionReferenceNumber"},
        {24, "Service temporary not available"},
        {27, "Message too long"},
        {28, "No Originator Restrictions"},
        {29, "Originator Authorization Pending"},
        {30, "Originator not Authorized"},
        {31, "Originator already Authorized"},
        {32, ""},
        {-1, ""},
        {32767, ""},
    };
    RecordingBooster booster;
    GiveCredentials(booster);
    for (const auto& [code, text] : texts) {
        booster.resultCode = code;
        // Credits needs no recipient, so with credentials it reaches the session and takes over
        // whatever resultCode holds.
        booster.Credits();
        EXPECT_EQ(booster.ErrorCode(), code);
        EXPECT_EQ(booster.ErrorDescription(), QString::fromLatin1(text)) << code;
    }
    for (int16_t code : {25, 26}) {
        booster.resultCode = code;
        booster.Credits();
        const QString text = booster.ErrorDescription();
        EXPECT_TRUE(text.startsWith(
            code == 25 ? QStringLiteral("Userbarring active, unable to process transaction, please contact ")
                       : QStringLiteral("Not authorized for this operation, please contact ")))
            << text.toStdString();
        EXPECT_FALSE(text.endsWith(QStringLiteral("contact "))) << "the web address follows";
    }
    // The description of code 26 was already read in the loop above, so this also shows that a
    // service address used once is not kept: the file written now takes effect.
    folder.Write(QStringLiteral("telvio112.conf"), "# service\r\nserviceWebAddress = www.example.test\r\n");
    booster.resultCode = 26;
    booster.Credits();
    EXPECT_EQ(booster.ErrorDescription(),
              QStringLiteral("Not authorized for this operation, please contact www.example.test"));

    // Code 2 carries the text that the session left.
    booster.resultCode = 2;
    // With no text from the session the description still has its prefix and separator, and ends
    // in a blank.
    booster.onSession = [](QString& connectErrorText) { connectErrorText.clear(); };
    booster.Credits();
    EXPECT_EQ(booster.ErrorDescription(), QStringLiteral("Connect failed / "));
    booster.onSession = [](QString& connectErrorText) { connectErrorText = QStringLiteral("no route"); };
    booster.Credits();
    EXPECT_EQ(booster.ErrorDescription(), QStringLiteral("Connect failed / no route"));
}

// Neither a successful nor a failed transaction empties the lists, so a host that wants a fresh
// list must call DeleteAllRecipients itself.
TEST_F(BoosterTest, ListsAreKeptAcrossTransactions) {
    RecordingBooster booster;
    GiveCredentials(booster);
    // The same number twice makes two recipients. The empty reference adds no item 09, so three
    // recipients give only two references, "ref" and "r2".
    booster.AddRecipient(QStringLiteral("00491701"), QString());
    booster.AddRecipient(QStringLiteral("00491701"), QStringLiteral("ref"));
    booster.AddRecipientEx(QStringLiteral("00491702"), QStringLiteral("r2"), QStringLiteral("own text"),
                           QStringLiteral("24122026180000"));
    booster.SendTextSMS();
    // The second send fails with 7 but must carry the same lists as the first.
    booster.resultCode = 7;
    booster.SendTextSMS();
    ASSERT_EQ(booster.calls.size(), 2u);
    for (const auto& call : booster.calls) {
        const auto items = DecodeRequest(call.request);
        EXPECT_EQ(ValuesOf(items, "08"), (std::vector<QByteArray>{"00491701", "00491701", "00491702"}));
        EXPECT_EQ(ValuesOf(items, "09"), (std::vector<QByteArray>{"ref", "r2"}));
        EXPECT_EQ(ValuesOf(items, "50"), (std::vector<QByteArray>{"own text"}));
        EXPECT_EQ(ValuesOf(items, "51"), (std::vector<QByteArray>{"24122026180000"}));
    }
    EXPECT_EQ(booster.ErrorCode(), 7);

    booster.DeleteAllRecipients();
    booster.SendTextSMS();
    // The missing recipient is noticed before the session, so the count of calls stays at 2 and
    // the inquiries below become calls 2 and 3.
    EXPECT_EQ(booster.ErrorCode(), 20);
    EXPECT_EQ(booster.calls.size(), 2u) << "nothing sent without recipients";
    booster.DeleteAllRecipients();  // an empty list stays empty

    booster.AddTransRefNumberForNotificationInquiry(QStringLiteral("T1"));
    booster.InquireDeliveryNotifications();
    booster.AddTransRefNumberForNotificationInquiry(QStringLiteral("T2"));
    booster.DeleteAllRecipients();  // leaves the inquiry references alone
    booster.InquireDeliveryNotifications();
    ASSERT_EQ(booster.calls.size(), 4u);
    // References add up over inquiries: T1 alone first, then T1 and T2.
    EXPECT_EQ(ValuesOf(DecodeRequest(booster.calls[2].request), "22"), (std::vector<QByteArray>{"T1"}));
    EXPECT_EQ(ValuesOf(DecodeRequest(booster.calls[3].request), "22"), (std::vector<QByteArray>{"T1", "T2"}));
}

TEST_F(BoosterTest, DeleteAllRecipientsEmptiesAListOfAnyLength) {
    RecordingBooster booster;
    GiveCredentials(booster);
    // 40000 is above 32767, the largest 16-bit signed number, so a counter of that width would not
    // get through the list.
    for (int i = 0; i < 40000; ++i) booster.AddRecipient(QString::number(i), QString());
    booster.DeleteAllRecipients();
    booster.SendTextSMS();
    EXPECT_EQ(booster.ErrorCode(), 20);
}

// The balance and the notification text belong to the thread, not to the object. A host that uses
// two objects on one thread reads the last reply of either.
TEST_F(BoosterTest, ResultsArePerThreadAndSharedByObjectsOfTheThread) {
    RecordingBooster first;
    GiveCredentials(first);
    first.onSession = [](QString&) {
        CreditBalance() = 12.5;
        // The reply is kept as bytes and decoded as Windows-1252 when returned: FC becomes U+00FC.
        NotificationText() = QByteArray("ref\t1\r\nr\xfc");
    };
    EXPECT_EQ(first.Credits(), 12.5);
    EXPECT_EQ(first.InquireDeliveryNotifications(), QStringLiteral(u"ref\t1\r\nr\u00fc"));

    // A transaction that ends before the gateway leaves both values; the other object reads them.
    Booster second;
    // This object has no credentials, so its calls end with code 8 and return what the first
    // object's session left on the thread.
    EXPECT_EQ(second.Credits(), 12.5);
    EXPECT_EQ(second.ErrorCode(), 8);
    EXPECT_EQ(second.InquireDeliveryNotifications(), QStringLiteral(u"ref\t1\r\nr\u00fc"));

    // The starting values differ from the expected ones, so a thread that wrote nothing would be
    // noticed.
    double otherBalance = -1;
    QString otherText = QStringLiteral("unset");
    int otherCode = 0;
    // The thread only fills the locals; they are compared after join, when it can no longer write
    // to them.
    std::thread other([&]() {
        Booster onOtherThread;
        otherBalance = onOtherThread.Credits();
        otherText = onOtherThread.InquireDeliveryNotifications();
        otherCode = onOtherThread.ErrorCode();
        RecordingBooster writer;
        GiveCredentials(writer);
        // Sets 99 on that thread only; the last check of this test still finds 12.5 here.
        writer.onSession = [](QString&) { CreditBalance() = 99; };
        writer.Credits();
    });
    other.join();
    EXPECT_EQ(otherBalance, 0.0);
    EXPECT_TRUE(otherText.isEmpty());
    EXPECT_EQ(otherCode, 8);
    EXPECT_EQ(second.Credits(), 12.5) << "the other thread's reply does not reach this one";
}

// An exception out of the session reaches the caller as a VbError, and ErrorCode keeps the result
// of the last finished transaction, here 5.
TEST_F(BoosterTest, AFailedCallThrowsAndKeepsErrorCode) {
    RecordingBooster booster;
    GiveCredentials(booster);
    booster.resultCode = 5;
    booster.AddRecipient(QStringLiteral("0049"), QString());
    booster.SendTextSMS();
    ASSERT_EQ(booster.ErrorCode(), 5);

    booster.onSession = [](QString&) { throw vb::VbError(9, QStringLiteral("Subscript out of range")); };
    try {
        booster.SendTextSMS();
        // Reached only when the call did not throw.
        ADD_FAILURE() << "no failure";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 9);
        EXPECT_EQ(e.Description(), QStringLiteral("Subscript out of range"));
    }
    EXPECT_EQ(booster.ErrorCode(), 5);

    // Another exception type is translated: std::bad_alloc arrives as VbError 7.
    booster.onSession = [](QString&) { throw std::bad_alloc(); };
    try {
        booster.Credits();
        ADD_FAILURE() << "no failure";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 7);
    }
    EXPECT_EQ(booster.ErrorCode(), 5);

    // The object works again afterwards.
    booster.onSession = nullptr;
    // The throw must also have ended the running state, or this send would be refused with
    // kTransactionRunningError.
    booster.resultCode = 1;
    booster.SendTextSMS();
    EXPECT_EQ(booster.ErrorCode(), 1);
}

// onSession runs in the middle of a transaction, so calls made in it are nested ones. The guard is
// per object: the same object refuses, another one on the same thread runs through.
TEST_F(BoosterTest, ASecondTransactionOnTheSameObjectIsRefused) {
    RecordingBooster booster;
    GiveCredentials(booster);
    booster.AddRecipient(QStringLiteral("0049"), QString());
    RecordingBooster other;
    GiveCredentials(other);
    other.resultCode = 3;
    int refused = 0;
    booster.onSession = [&](QString&) {
        // What a host's event handler might do while the transaction yields.
        auto expectRefused = [&](const std::function<void()>& call) {
            // Only a thrown VbError counts, so a nested call that went through leaves refused
            // below 3.
            try {
                call();
            } catch (const vb::VbError& e) {
                EXPECT_EQ(e.Number(), kTransactionRunningError);
                ++refused;
            }
        };
        expectRefused([&] { booster.SendTextSMS(); });
        expectRefused([&] { booster.Credits(); });
        expectRefused([&] {
            QString text, hosts;
            booster.SendDataWithWinsockControlNew(QStringLiteral("x"), QStringLiteral("k"), QStringLiteral("p"),
                                                  QStringLiteral("02"), 5, text, hosts);
        });
        booster.AddRecipient(QStringLiteral("0044"), QString());  // properties and lists may change
        // Ends with its own code 3 and must not touch the code of the outer transaction, checked
        // below as 1.
        other.CheckOriginatorAuthorization();                     // another object may run one
    };
    booster.SendTextSMS();
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(booster.ErrorCode(), 1);
    EXPECT_EQ(other.ErrorCode(), 3);
    // The refused calls left no request of their own.
    ASSERT_EQ(booster.calls.size(), 1u);
    EXPECT_EQ(ValuesOf(DecodeRequest(booster.calls[0].request), "08").size(), 1u)
        << "the running request was built before the change";

    // Without the callback the next send runs undisturbed, and now includes the recipient added
    // during the first one.
    booster.onSession = nullptr;
    booster.SendTextSMS();
    EXPECT_EQ(ValuesOf(DecodeRequest(booster.calls[1].request), "08").size(), 2u);
}

// The call takes key, password and time-out as arguments and leaves them in the properties, so
// GiveCredentials is not needed here.
TEST_F(BoosterTest, SendDataWithWinsockControlNewStoresItsArguments) {
    RecordingBooster booster;
    booster.resultCode = 2;
    booster.onSession = [](QString& connectErrorText) { connectErrorText.clear(); };
    QString errorText = QStringLiteral("before");
    QString hosts = QStringLiteral("/tmp/hosts.txt");
    // Five characters become five bytes: 00, 01, 41, 80 for the euro sign, and FF. The NUL in
    // front shows that the length is taken from the string, not from a terminator.
    const QString request = QStringLiteral(u"\u0000\u0001A\u20ac\u00ff");
    EXPECT_EQ(booster.SendDataWithWinsockControlNew(request, QStringLiteral("key"), QStringLiteral("pw"),
                                                    QStringLiteral("01"), 30, errorText, hosts),
              2);
    EXPECT_EQ(booster.ErrorCode(), 2);
    EXPECT_TRUE(errorText.isEmpty());
    EXPECT_EQ(hosts, QStringLiteral("/tmp/hosts.txt"));
    EXPECT_EQ(booster.UserKey(), QStringLiteral("key"));
    EXPECT_EQ(booster.Password(), QStringLiteral("pw"));
    EXPECT_EQ(booster.TimeOut(), 30);
    ASSERT_EQ(booster.calls.size(), 1u);
    // The literal is split because \x01A would be read as one hex escape, and the length 5 is
    // given because the first byte is a NUL.
    EXPECT_EQ(booster.calls[0].request, QByteArray("\x00\x01"
                                                   "A\x80\xff",
                                                   5))
        << "one Windows-1252 byte per character";
    EXPECT_EQ(booster.calls[0].method, QStringLiteral("01"));
    EXPECT_EQ(booster.calls[0].timeOut, 30);
}

// Settings are held through shared pointers, so a host can change an object after handing it over
// and the next request shows the change.
TEST_F(BoosterTest, SettingsObjectsAreSharedAndNeverNothing) {
    RecordingBooster a;
    RecordingBooster b;
    GiveCredentials(a);
    GiveCredentials(b);
    auto push = std::make_shared<cWAPPushSettings>();
    a.SetWAPPushSettings(push);
    b.SetWAPPushSettings(push);
    // Set through b, but read from the request of a, as both hold the same object.
    b.WAPPushSettings()->SetDescription(QStringLiteral("news"));
    a.CheckOriginatorAuthorization();
    EXPECT_EQ(ValuesOf(DecodeRequest(a.calls[0].request), "45"), (std::vector<QByteArray>{"news"}));
    EXPECT_EQ(a.WAPPushSettings(), push);

    const auto vCard = a.VCard();
    vCard->SetName(QStringLiteral("Anna"));
    // Nothing in place of an object is refused with error 91, and the card set before stays in
    // use: its name is still in the next request as item 26.
    try {
        a.SetVCard(nullptr);
        ADD_FAILURE() << "nothing accepted";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 91);
    }
    EXPECT_THROW(a.SetNotificationInquirySettings(nullptr), vb::VbError);
    EXPECT_THROW(a.SetMessageWaitingIndicationSettings(nullptr), vb::VbError);
    EXPECT_THROW(a.SetWAPPushSettings(nullptr), vb::VbError);
    EXPECT_EQ(a.VCard(), vCard);
    a.CheckOriginatorAuthorization();
    EXPECT_EQ(a.ErrorCode(), 1);
    EXPECT_EQ(ValuesOf(DecodeRequest(a.calls[1].request), "26"), (std::vector<QByteArray>{"Anna"}));

    // A settings object the host still holds outlives the Booster.
    std::shared_ptr<cMWISettings> kept;
    {
        Booster gone;
        // The pointer shares ownership, so the settings stay valid after the Booster is destroyed
        // at the end of the block.
        kept = gone.MessageWaitingIndicationSettings();
        kept->SetCountFaxMessages(3);
    }
    EXPECT_EQ(kept->CountFaxMessages(), 3);
}

TEST_F(BoosterTest, FactoryCreatesByProgrammaticIdentifierAndCanBeSwapped) {
    auto real = CreateBooster(QStringLiteral("TELVIO112.Booster"));
    ASSERT_TRUE(real);
    // Shows that the real class is created while no creator has been set.
    EXPECT_EQ(dynamic_cast<RecordingBooster*>(real.get()), nullptr);
    // The identifier is matched in any letter case, and may be left out.
    EXPECT_TRUE(CreateBooster(QStringLiteral("telvio112.booster")));
    EXPECT_TRUE(CreateBooster());
    try {
        CreateBooster(QStringLiteral("TELVIO112.cVCard2"));
        ADD_FAILURE() << "unknown identifier accepted";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 429);
    }

    auto fake = std::make_shared<RecordingBooster>();
    // The previous creator comes back, here an empty one, which stands for the built-in creation.
    const BoosterCreator previous = SetBoosterCreator([fake]() { return fake; });
    EXPECT_FALSE(previous);
    auto created = CreateBooster(QStringLiteral("TELVIO112.Booster"));
    EXPECT_EQ(created, fake);
    GiveCredentials(*created);
    created->Credits();
    EXPECT_EQ(fake->calls.size(), 1u);
    // The creator is shared by later calls of CreateBooster, so it must be reset here or the tests
    // that follow would get the fake.
    SetBoosterCreator(nullptr);
    EXPECT_NE(CreateBooster(), fake);
}

// The one test through the real session: a hosts file with a single address where nothing listens
// leads to code 2.
TEST_F(BoosterTest, NoReachableHostThroughTheRealSession) {
    const quint16 closed = boostertest::ClosedPortInHostsFileRange();  // nothing listens there
    // A port of 0 would mean that no closed port was found, and the rest would prove nothing.
    ASSERT_NE(closed, 0);
    const QByteArray port = QByteArray::number(closed);
    const QString hosts = folder.Write(QStringLiteral("hosts.txt"), "127.0.0.1:" + port + "\r\n");

    const auto booster = CreateBooster();
    GiveCredentials(*booster);
    booster->SetHosts(hosts);
    // With credentials and a recipient the call gets past codes 8 and 20 and as far as connecting.
    booster->AddRecipient(QStringLiteral("0049"), QString());
    booster->SendTextSMS();
    EXPECT_EQ(booster->ErrorCode(), 2);
    EXPECT_EQ(booster->ErrorDescription(), QStringLiteral("Connect failed / "));
    EXPECT_EQ(booster->Hosts(), hosts);

    // Starts as "before" to show that the call clears it even when connecting fails.
    QString errorText = QStringLiteral("before");
    QString hostsFile = hosts;
    EXPECT_EQ(
        booster->SendDataWithWinsockControlNew(QStringLiteral("request"), QStringLiteral("k2"), QStringLiteral("p2"),
                                               QStringLiteral("01"), 7, errorText, hostsFile),
        2);
    EXPECT_TRUE(errorText.isEmpty());
    EXPECT_EQ(hostsFile, hosts);
    // The arguments are stored although the transaction failed.
    EXPECT_EQ(booster->UserKey(), QStringLiteral("k2"));
    EXPECT_EQ(booster->Password(), QStringLiteral("p2"));
    EXPECT_EQ(booster->TimeOut(), 7);
}

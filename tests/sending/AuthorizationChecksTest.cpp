// The two checks the Send command runs before it writes or submits anything, against the
// simulated gateway on loopback, and the message that tells the outcome of one authorization step.
#include "sending/AuthorizationChecks.h"

#include <gtest/gtest.h>

#include <QDir>

#include "FakeJobWindow.h"
#include "FakeSubmissionWindow.h"
#include "GatewaySimulator.h"
#include "ParsedRequest.h"
#include "TestFolders.h"
#include "foundation/ClientState.h"
#include "foundation/CodeTables.h"
#include "foundation/LanguageTexts.h"
#include "ui/Hourglass.h"
#include "ui/ScriptedPromptService.h"

using namespace client;
using gatewaysim::AuthState;
using gatewaysim::GatewaySimulator;

namespace {

// Registration runs during static initialization, before main, so the folders exist before a test
// starts. Googletest takes ownership of the environment object and deletes it, so the pointer must
// not be deleted here.
const auto* const kFolders = ::testing::AddGlobalTestEnvironment(new Folders);

constexpr const char* kTitle = "SMS Vantor 1.41";

// Each test gets a new simulator, client state and pair of fake windows, so authorization states
// set in one test do not reach the next. The hosts file lies on disk and outlives the fixture,
// which is why SetUp writes it anew.
class Authorization : public ::testing::Test {
protected:
    void SetUp() override {
        // The simulator must be started first, because the hosts file written below needs the port
        // it listens on.
        port = sim.Start(1).front();
        // The last flag makes the account a restricted one, where the state stored for a number
        // decides. With the flag off, a number passes without having been unlocked.
        sim.Model().AddAccount({"user", "secret", 100, false, false, true});
        WriteHosts({port});
        state.ApplicationTitle = kTitle;
        state.Language = kLanguageEnglish;
        // Configuration 1 selects smshosts01.txt, the file WriteHosts fills. If only one of the
        // two is changed, the checks no longer reach the simulator.
        state.IPConfiguration = 1;
        window.userkey = "user";
        window.password = "secret";
        window.selectedOption = 0;
        inputs.originator = "0041791234567";
        inputs.notificationNumber = "0041797654321";
        // This together with the selected option, the number and one event set to 1 makes the
        // notification check query the gateway. Tests switch single conditions off from here.
        inputs.useNotifications = 1;
        inputs.delivered = 1;
    }
    // A test may call this again to redirect later checks, for example to a port where nothing
    // listens.
    static void WriteHosts(const std::vector<quint16>& ports) {
        GatewaySimulator::WriteHostsFile(QDir(Folders::programFolder).filePath("smshosts01.txt"), ports);
    }
    // The third argument keeps sender numbers (false) apart from notification recipients (true).
    // Both helpers read the number from inputs at the time of the call, so change the number first
    // and set its state afterwards.
    void SetOriginator(AuthState s) { sim.Model().SetAuthState("user", inputs.originator.toLatin1(), false, s); }
    void SetRecipient(AuthState s) { sim.Model().SetAuthState("user", inputs.notificationNumber.toLatin1(), true, s); }
    // Waits for at least one record and then reads the newest one, so call it after the check
    // whose request is wanted. If the items cannot be interpreted, the note explains why and an
    // empty request is returned, which lets the caller's comparisons fail instead of reading an
    // empty optional.
    gatewaysim::ParsedRequest LastRequest() {
        EXPECT_TRUE(sim.WaitForRecords(1));
        QByteArray note;
        const auto parsed = gatewaysim::InterpretRequestItems(sim.LastRecord().items, &note);
        EXPECT_TRUE(parsed.has_value()) << note.toStdString();
        return parsed.value_or(gatewaysim::ParsedRequest{});
    }

    GatewaySimulator sim;
    quint16 port = 0;
    ClientState state;
    sendingtest::FakeJobWindow window;
    sendingtest::FakeSubmissionWindow inputs;
    // Problems the scripted service reports through this callback become test failures carrying
    // its message.
    ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
};

// Common beginning of the question, followed in the full text by the offer to continue. It
// contains the number from SetUp, so both must change together, and it is matched letter for
// letter.
const QString kOriginatorQuestion = QStringLiteral(
    "A problem has occured. The specified Originator '0041791234567' has not been unlocked. You may unlock "
    "Originators by selecting the menu 'Account / Originators...'.");
const QString kRecipientQuestion = QStringLiteral(
    "A problem has occured. The specified Recipient Numbers for using the Delivery Notifications per SMS have not "
    "been unlocked.");

}  // namespace

TEST_F(Authorization, UsableSenderNumbersPassWithoutAQuestion) {
    // Authorized, and an account without restrictions.
    SetOriginator(AuthState::Authorized);
    EXPECT_TRUE(CheckOriginatorBeforeSending(state, window, inputs));
    const auto request = LastRequest();
    EXPECT_EQ(request.method, "20");
    EXPECT_EQ(request.originator, "0041791234567");
    // Sender and recipient checks both send method 20 with the number in the originator field. An
    // empty xSer marks the number as a sender; a recipient check puts "NotificationRecipient"
    // there.
    EXPECT_TRUE(request.xSer.isEmpty());
    EXPECT_FALSE(ui::HourglassShown());

    sim.Model().AddAccount({"user", "secret", 100, false, false, false});
    // No state was ever stored for this name, so it can pass only because the account was added
    // again with the restriction flag off.
    inputs.originator = "Party";
    EXPECT_TRUE(CheckOriginatorBeforeSending(state, window, inputs));
    EXPECT_TRUE(prompts.Shown().empty());
}

TEST_F(Authorization, ARefusedSenderNumberAsksWhetherToGoOn) {
    struct Case {
        AuthState auth;
        ui::MsgBoxResult answer;
        bool result;
    };
    // Locked and pending numbers lead to the same question, and the answer alone decides the
    // result: OK lets the sending continue, Cancel stops it.
    for (const Case& c : {Case{AuthState::Locked, ui::MsgBoxResult::OK, true},
                          Case{AuthState::Pending, ui::MsgBoxResult::Cancel, false}}) {
        SetOriginator(c.auth);
        // The answer must be scripted before the check runs, since the check shows the box and
        // waits for its result within the same call.
        prompts.ExpectMessageBox(
            {.textContains = kOriginatorQuestion + " You have the option to continue now with your sending, however, "
                                                   "your Originator then will be modified.\r\nDo you want to continue "
                                                   "without recovery of this problem?",
             .buttons = ui::MsgBoxButtons::OKCancel,
             .icon = ui::MsgBoxIcon::Exclamation,
             .defaultButton = ui::MsgBoxDefault::Button2,
             .caption = QString(kTitle)},
            c.answer);
        EXPECT_EQ(CheckOriginatorBeforeSending(state, window, inputs), c.result);
        // Verified in each round, so a box that did not appear is reported for the state that
        // caused it.
        prompts.VerifyAllShown();
    }
    // Enter takes the default button, Cancel.
    prompts.ExpectMessageBox({.textContains = kOriginatorQuestion});
    // The number is still Pending from the last round of the loop, so the question comes up a
    // third time.
    EXPECT_FALSE(CheckOriginatorBeforeSending(state, window, inputs));
}

TEST_F(Authorization, AGatewayErrorStopsTheSenderCheckButNotTheNotificationCheck) {
    // Nothing listens on this port, so both checks fail to get an answer, and they treat that
    // differently. The sender check shows the error and returns false; the notification check
    // returns true and lets the sending go on.
    WriteHosts({GatewaySimulator::FindClosedPort()});
    prompts.ExpectMessageBox({.textContains = "An Error has occured:\r\n" + GetGatewayErrorText(kLanguageEnglish, 2),
                              .buttons = ui::MsgBoxButtons::OKOnly,
                              .icon = ui::MsgBoxIcon::Exclamation,
                              .caption = QString(kTitle)});
    EXPECT_FALSE(CheckOriginatorBeforeSending(state, window, inputs));
    prompts.VerifyAllShown();

    EXPECT_TRUE(IsNotificationRecipientAuthorized(state, window, inputs.notificationNumber));
    EXPECT_TRUE(ConfirmNotificationRecipientsBeforeSending(state, window, inputs));
    EXPECT_FALSE(ui::HourglassShown());
}

TEST_F(Authorization, NotificationNumberIsCheckedOnlyWhenNotificationsWillGoToIt) {
    // Locked on purpose: if one of the rows below did reach the gateway, the refusal would bring
    // up a question and show that the number was checked.
    SetRecipient(AuthState::Locked);
    struct Case {
        const char* what;
        int option, use, delivered, buffered, notDelivered;
        QString number;
    };
    // Each row breaks one condition and leaves the others fulfilled. In the "no event" row, for
    // instance, type, box and number are all in order, but delivered, buffered and notDelivered
    // are 0. A grayed box (2) does not count as switched on.
    for (const Case& c : {Case{"no SMS type", -1, 1, 1, 1, 1, "0041797654321"},
                          Case{"notifications off", 0, 0, 1, 1, 1, "0041797654321"},
                          Case{"use box grayed", 0, 2, 1, 1, 1, "0041797654321"}, Case{"no number", 0, 1, 1, 1, 1, ""},
                          Case{"no event", 0, 1, 0, 0, 0, "0041797654321"}}) {
        window.selectedOption = c.option;
        inputs.useNotifications = c.use;
        inputs.delivered = c.delivered;
        inputs.buffered = c.buffered;
        inputs.notDelivered = c.notDelivered;
        inputs.notificationNumber = c.number;
        EXPECT_TRUE(ConfirmNotificationRecipientsBeforeSending(state, window, inputs)) << c.what;
    }
    // The true results alone would prove little, because a gateway error also yields true. Only
    // the empty record list shows that no query was sent.
    EXPECT_TRUE(sim.Records().empty());
    EXPECT_TRUE(prompts.Shown().empty());
}

TEST_F(Authorization, ARefusedNotificationNumberAsksWhetherToGoOn) {
    window.selectedOption = 8;  // every type alike
    // One event is enough to require the check, and it need not be the delivered one.
    inputs.delivered = 0;
    inputs.notDelivered = 1;
    inputs.notificationNumber = " 0041797654321";  // sent as typed
    // The state is stored under the number with its leading blank. If the check trimmed the
    // number, the gateway would look up an entry that was never set, and the Authorized case at
    // the end would be refused.
    sim.Model().SetAuthState("user", " 0041797654321", true, AuthState::Pending);
    prompts.ExpectMessageBox(
        {.textContains = kRecipientQuestion + " You have the option to continue now with your sending, however, no "
                                              "Notifications will not be sent.\r\nDo you want to continue without "
                                              "recovery of this problem?",
         .buttons = ui::MsgBoxButtons::OKCancel,
         .icon = ui::MsgBoxIcon::Exclamation,
         .defaultButton = ui::MsgBoxDefault::Button2,
         .caption = QString(kTitle)},
        ui::MsgBoxResult::Cancel);
    EXPECT_FALSE(ConfirmNotificationRecipientsBeforeSending(state, window, inputs));
    prompts.VerifyAllShown();
    const auto request = LastRequest();
    EXPECT_EQ(request.method, "20");
    EXPECT_EQ(request.originator, " 0041797654321");
    EXPECT_EQ(request.xSer, "NotificationRecipient");

    // The earlier Cancel is not remembered: the same number is queried and asked about again, and
    // OK now lets the sending continue.
    prompts.ExpectMessageBox({.textContains = kRecipientQuestion}, ui::MsgBoxResult::OK);
    EXPECT_TRUE(ConfirmNotificationRecipientsBeforeSending(state, window, inputs));
    prompts.VerifyAllShown();

    // Unlocked, it passes; a number the gateway never saw is locked.
    sim.Model().SetAuthState("user", " 0041797654321", true, AuthState::Authorized);
    EXPECT_TRUE(ConfirmNotificationRecipientsBeforeSending(state, window, inputs));
    EXPECT_FALSE(IsNotificationRecipientAuthorized(state, window, "0041790000000"));
}

// Needs no gateway, because the message follows from the action, the kind of number and the result
// code passed in.
TEST(AuthorizationResult, EachStepAndCodeHasItsMessage) {
    ClientState state;
    state.ApplicationTitle = kTitle;
    state.Language = kLanguageEnglish;
    const QString n = "0041791234567";
    const auto info = ui::MsgBoxIcon::Information;
    const auto warn = ui::MsgBoxIcon::Exclamation;
    // Judging by the texts, action 1 tests a number, 2 requests an unlock code and 3 submits one.
    // The originator flag selects the wording for senders or for recipients, and code 1 means
    // success.
    struct Case {
        int16_t action;
        bool originator;
        int16_t code;
        QString text;
        ui::MsgBoxIcon icon;
    };
    // Code 30 is the one whose meaning changes with the action: after 1 and 2 the number cannot be
    // used, after 3 the entered code was wrong. Codes 1, 28, 29 and 31 show the information icon.
    // Codes without a text of their own, such as 2 and 5, fall back to the gateway error text
    // under a general heading.
    const std::vector<Case> cases = {
        {1, true, 1, "The Originator '" + n + "' can be used.", info},
        {1, false, 1, "The Recipient Number '" + n + "' can be used.", info},
        {2, true, 1,
         "The Unlockcode has been sent to '" + n +
             "' . To unlock your Originator, please enter the received Unlockcode and your Originator after "
             "reception of the SMS.",
         info},
        {2, false, 1,
         "The Unlockcode has been sent to '" + n +
             "' . To unlock the Recipient Number, please enter the received Unlockcode after reception of the SMS.",
         info},
        {3, true, 1, "The specified Originator has been unlocked successfully and may be used from now.", info},
        {3, false, 1, "The specified Recipient Number has been unlocked successfully and may be used from now.", info},
        {2, true, 28,
         "Your account has been authorized to use any originator, there are no restrictions. It's therefore not "
         "necessary to unlock specific Originators.",
         info},
        {3, false, 28,
         "Your account has been authorized to use any Number for the reception of Delivery Notifications, there are "
         "no restrictions. It's therefore not necessary to unlock specific Recipient Numbers.",
         info},
        {1, true, 29,
         "The authorization for the Originator '" + n +
             "' is pending at the moment. Please enter the Unlockcode, which you have received on your mobilephone to "
             "use this Originator.",
         info},
        {2, false, 29,
         "The authorization for the Recipient Number '" + n +
             "' is pending at the moment. Please enter the Unlockcode, which you have received on your mobilephone to "
             "use this Originator.",
         info},
        {1, true, 30,
         "The Originator '" + n +
             "' can not be used at the moment. Please request an Unlockcode to your mobilephone to unlock this "
             "Originator.",
         warn},
        {2, false, 30,
         "The Recipient Number '" + n +
             "' can not be used at the moment. Please request an Unlockcode to your mobilephone to unlock this "
             "Recipient Number.",
         warn},
        {3, true, 30, "You have entered a wrong Unlockcode. Please enter your correct Unlockcode and try again.", warn},
        {1, true, 31,
         "The specified Originator already has been unlocked. It's not necessary to unlock this Originator again.",
         info},
        {2, false, 31,
         "The specified Recipient already has been unlocked. It's not necessary to unlock this Recipient again.", info},
        {3, true, 5, "An Error has occured:\r\nNot enough Credits available", warn},
        {1, false, 2, "An Error has occured:\r\n" + GetGatewayErrorText(kLanguageEnglish, 2), warn},
    };
    ui::ScriptedPromptService prompts([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
    for (const Case& c : cases) {
        // Only buttons, icon and caption are scripted. The text is compared below for equality,
        // which a containment match would not guarantee.
        prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKOnly, .icon = c.icon, .caption = QString(kTitle)});
        ShowAuthorizationResult(state, c.action, n, c.originator, c.code);
        prompts.VerifyAllShown();
        EXPECT_EQ(prompts.Shown().back().messageBox.text, c.text) << c.action << " " << c.originator << " " << c.code;
    }

    // German texts are the same numbers plus 5000.
    state.Language = kLanguageGerman;
    prompts.ExpectMessageBox();
    ShowAuthorizationResult(state, 3, n, true, 1);
    // Action 3 for a sender with code 1 is text 801. The lookup takes that base number and applies
    // the language itself.
    EXPECT_EQ(prompts.Shown().back().messageBox.text, GetLanguageText(kLanguageGerman, 801));
}

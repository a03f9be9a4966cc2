// The hidden test controls of the main window against the simulated gateway on loopback: the
// deactivation of pending messages to the test numbers, the credit test, and the buttons of the
// test tab that open the phone book search and the originator check.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include "GatewaySimulator.h"
#include "MainWindowTestSupport.h"
#include "ParsedRequest.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmPhonebookSearch.h"
#include "mainwindow/frmSMSVantor.h"
#include "sending/frmOriginatorCheck.h"
#include "telvio112/Booster.h"
#include "ui/Hourglass.h"
#include "ui/ScriptedPromptService.h"

using namespace client;
using gatewaysim::GatewaySimulator;

namespace {

// Runs the main window against a simulated gateway in the same process, so a click in the window
// can be checked at both ends. SetUp starts the simulator, adds an account, writes a hosts file
// with the simulator's port and only then loads the window. The tests queue messages through a
// separate Booster, work the window's controls, and compare the scripted message boxes with the
// simulator's records and message list. Members are destroyed in reverse order, so the window goes
// before the state, simulator, folder and prompts declared ahead of it.
class TestControls : public ::testing::Test {
protected:
    void SetUp() override {
        mwtest::EnsureApplication();
        port = sim.Start(1).front();
        // The name and password must match those typed into the window below and those
        // SendPendingMessage uses.
        sim.Model().AddAccount({"user", "secret", 100, false, false, false});
        GatewaySimulator::WriteHostsFile(QDir(folder.Path()).filePath("smshosts02.txt"), {port});
        folder.PutSetting("IPConfiguration", "2");
        window = LoadMainWindow(state, QString());
        ASSERT_TRUE(window);
        window->txtUserkey->setText("user");
        window->txtPassword->setText("secret");
    }

    // A message to the number that waits an hour at the gateway.
    void SendPendingMessage(const QString& number) {
        // Uses its own Booster instead of the window, so the message is queued without touching
        // the window's state.
        telvio112::Booster booster;
        booster.SetHosts(QDir(folder.Path()).filePath("smshosts02.txt"));
        booster.SetUserKey("user");
        booster.SetPassword("secret");
        booster.SetOriginator("Test");
        booster.AddRecipient(number, "ref");
        booster.SetMessageData("later");
        // The delivery time is UTC, 3600 seconds ahead, so the message is still pending when the
        // test deactivates it.
        booster.SetDeferredDeliveryTime(QDateTime::currentDateTimeUtc().addSecs(3600).toString("ddMMyyyyHHmmss"));
        booster.SendTextSMS();
        // A failed assertion here leaves only this helper; the calling test records the failure
        // and runs on.
        ASSERT_EQ(booster.ErrorCode(), 1);
    }

    // Parses the newest request the simulator recorded. If parsing fails, the test is marked
    // failed with the parser's note and an empty request is returned, so callers should check
    // sizes before reading elements.
    gatewaysim::ParsedRequest LastRequest() {
        QByteArray note;
        const auto parsed = gatewaysim::InterpretRequestItems(sim.LastRecord().items, &note);
        EXPECT_TRUE(parsed.has_value()) << note.toStdString();
        return parsed.value_or(gatewaysim::ParsedRequest{});
    }

    // Any message the prompt service reports through this callback fails the running test.
    ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
    mwtest::ProgramFolder folder;
    GatewaySimulator sim;
    quint16 port = 0;
    ClientState state;
    std::unique_ptr<frmSMSVantor> window;
};

}  // namespace

TEST_F(TestControls, Command1DeactivatesPendingMessagesToTheTestNumbers) {
    SendPendingMessage("00447700900003");
    // This number lies outside the ten test numbers, so its message must survive; that is why the
    // box counts 1 record and not 2.
    SendPendingMessage("0049170000001");
    prompts.ExpectMessageBox({.textContains = QString("Records deaktiviert"), .buttons = ui::MsgBoxButtons::OKOnly});
    window->Command1->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(prompts.Shown().back().messageBox.text, "1 Records deaktiviert!!!");
    EXPECT_FALSE(ui::HourglassShown());

    const gatewaysim::ParsedRequest request = LastRequest();
    EXPECT_EQ(request.notificationFormat, 101);
    // Stops the test on a wrong count, since front() and back() need a non-empty list.
    ASSERT_EQ(request.inquiryReferences.size(), 10u);
    EXPECT_EQ(request.inquiryReferences.front(), "00447700900001");
    EXPECT_EQ(request.inquiryReferences.back(), "00447700900010");
    const auto messages = sim.Model().Messages();
    ASSERT_EQ(messages.size(), 2u);
    // Checks both directions: the flag must be set for the test number and clear for the other
    // one.
    for (const auto& m : messages) EXPECT_EQ(m.deactivated, m.recipient == "00447700900003");
}

TEST_F(TestControls, Command1ShowsTheGatewaysError) {
    window->txtPassword->setText("wrong");
    prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKOnly, .caption = state.ApplicationTitle});
    window->Command1->click();
    prompts.VerifyAllShown();
    const QString text = prompts.Shown().back().messageBox.text;
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains("deaktiviert"));
    EXPECT_FALSE(ui::HourglassShown());
}

TEST_F(TestControls, CreditTestQueriesTheBalanceQuietly) {
    const QString caption = window->windowTitle();
    window->mnuCreditTest->trigger();
    // LastRecord is read only once a request has arrived; without one the test ends here.
    ASSERT_TRUE(sim.WaitForRecords(1));
    EXPECT_EQ(sim.LastRecord().method, "01");
    EXPECT_EQ(sim.LastRecord().userKey, "user");
    EXPECT_EQ(window->windowTitle(), caption);  // the value is neither shown nor kept
    EXPECT_FALSE(ui::HourglassShown());
}

TEST_F(TestControls, TestTabButtonsOpenTheirDialogsForTheNumber) {
    EXPECT_FALSE(window->cmdTestCommand2[1]->isEnabled());
    window->txtTest1[1]->setText("0041791234567");
    EXPECT_TRUE(window->cmdTestCommand2[1]->isEnabled());

    QString shown;
    // The hook runs while a button's click is being handled, so the name is ready right after
    // click(). It captures the local string by reference and must be removed before the test ends.
    ui::SetModalHook([&](QWidget* form) {
        shown = form->objectName();
        if (auto* check = qobject_cast<frmOriginatorCheck*>(form)) {
            EXPECT_FALSE(check->mbUnlockOriginator);
            EXPECT_EQ(check->txtStep1Originator->text(), "0041791234567");
        } else if (auto* search = qobject_cast<frmPhonebookSearch*>(form)) {
            // Compares pointers: the search must be tied to this very text box, not merely hold
            // the same number.
            EXPECT_EQ(search->mctlPhoneNumberParent.data(), window->txtTest1[1]);
            EXPECT_EQ(search->txtPhonebookSearch->text(), "0041791234567");
        } else {
            ADD_FAILURE() << "unexpected window " << shown.toStdString();
        }
    });
    window->cmdTestCommand2[1]->click();
    EXPECT_EQ(shown, "frmOriginatorCheck");
    window->cmdTestCommand1[1]->click();
    EXPECT_EQ(shown, "frmPhonebookSearch");
    ui::SetModalHook({});

    window->txtTest1[1]->clear();
    EXPECT_FALSE(window->cmdTestCommand2[1]->isEnabled());
}

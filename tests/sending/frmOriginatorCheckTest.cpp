// The originator check dialog on the offscreen platform: its load in both modes, the three
// number boxes kept equal, and the three steps against the simulated gateway on loopback.
#include "sending/frmOriginatorCheck.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "FakeJobWindow.h"
#include "GatewaySimulator.h"
#include "ParsedRequest.h"
#include "TestFolders.h"
#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"
#include "foundation/TabOrder.h"
#include "telvio112/Yield.h"
#include "ui/FormRegistry.h"
#include "ui/Hourglass.h"
#include "ui/ScriptedPromptService.h"

using namespace client;
using gatewaysim::AuthState;
using gatewaysim::GatewaySimulator;

namespace {

// Drives the real dialog through its widgets and compares three things: the message the user sees,
// the request the simulated gateway recorded and the state its model ends in. The fixture starts a
// simulator, gives it one account, points the hosts file at its port and scripts the message
// boxes. Step clicks a button and returns the message text; LastRequest then decodes what that
// same click sent. A message has to be expected before the action that shows it, and records are
// cleared at each Step, so LastRequest belongs right after the Step it checks. Hooks let tests act
// inside a modal dialog or a running step.
const auto* const kFolders = ::testing::AddGlobalTestEnvironment(new Folders);

// SetUp puts this into the client state and Step expects it as the caption, so a dialog with a
// title of its own would fail.
constexpr const char* kTitle = "SMS Vantor 1.41";

// Widgets need a QApplication before they are constructed, and a process may hold just one. The
// first test creates it; it then stays for the later ones and is not deleted.
void EnsureApplication() {
    if (QApplication::instance()) return;
    // QApplication keeps a reference to argc and the pointer to argv for its whole life, so both
    // have to outlive this function.
    static int argc = 1;
    static char name[] = "frmOriginatorCheckTest";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Key presses take the path of a user's typing: they insert at the cursor and emit textEdited,
// which setText does not. The key code is 0 because the text carried by the event is what the box
// inserts.
void Type(QWidget* box, const QString& text) {
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        // sendEvent delivers at once and takes no ownership, so an event on the stack will do.
        QApplication::sendEvent(box, &press);
    }
}

// gtest builds a new fixture for each test, so a number unlocked in one test is locked again in
// the next, and the message script starts empty.
class OriginatorCheck : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        // The port is known only after the start, so the hosts file has to be written later than
        // this.
        port = sim.Start(1).front();
        // Name and password are the same as in the window below; the notification test changes the
        // window's password to provoke a gateway error.
        sim.Model().AddAccount({"user", "secret", 100, false, false, true});
        GatewaySimulator::WriteHostsFile(QDir(Folders::programFolder).filePath("smshosts01.txt"), {port});
        state.ApplicationTitle = kTitle;
        state.Language = kLanguageEnglish;
        state.IPConfiguration = 1;
        window.userkey = "user";
        window.password = "secret";
    }

    // The dialog in sender mode, its notice answered.
    std::unique_ptr<frmOriginatorCheck> SenderDialog(const QString& number) {
        // The constructor itself shows the notice, so the expectation has to stand before the
        // dialog is made. One sentence is enough here; the full wording is checked in the first
        // test.
        prompts.ExpectMessageBox({.textContains = GetLanguageText(kLanguageEnglish, 774)});
        auto dialog = std::make_unique<frmOriginatorCheck>(state, window, true);
        prompts.VerifyAllShown();
        // One box is filled; the dialog copies the number to the other two, from which steps 2 and
        // 3 can be run as well.
        dialog->txtStep1Originator->setText(number);
        return dialog;
    }
    // Runs a step and returns the text of the message it showed.
    QString Step(QPushButton* button, ui::MsgBoxIcon icon) {
        // Requests of earlier steps go first, so that LastRequest cannot mistake one of them for
        // this step's.
        sim.ClearRecords();
        // The text is left out of the expectation and returned instead, so the caller compares it
        // in full and a mismatch prints both strings.
        prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKOnly, .icon = icon, .caption = QString(kTitle)});
        // The click returns only when the step has ended, which is why the message can be verified
        // directly afterwards.
        button->click();
        prompts.VerifyAllShown();
        // The wait cursor has to be gone after a failed step as well as after a good one.
        EXPECT_FALSE(ui::HourglassShown());
        // With no message shown, back() on the empty list would be undefined; the empty text makes
        // the caller's comparison fail instead.
        return prompts.Shown().empty() ? QString() : prompts.Shown().back().messageBox.text;
    }
    // Uses EXPECT rather than ASSERT because ASSERT needs a function that returns void. Unreadable
    // items yield a default request, so the caller's comparisons fail without touching an empty
    // optional.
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
    // What the script objects to becomes a failure of the running test; ADD_FAILURE does not leave
    // the function, so the test goes on.
    ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
};

}  // namespace

TEST_F(OriginatorCheck, SenderModeShowsTheNoticeFirstAndTakesTheNumberIntoAllBoxes) {
    // The notice is put together from six texts: three joined by blanks, an empty line, two more
    // joined by a blank, and the last on its own line.
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 774) + " " + GetLanguageText(1, 775) + " " +
                                              GetLanguageText(1, 776) + "\r\n\r\n" + GetLanguageText(1, 777) + " " +
                                              GetLanguageText(1, 778) + "\r\n" + GetLanguageText(1, 779),
                              .buttons = ui::MsgBoxButtons::OKOnly,
                              .icon = ui::MsgBoxIcon::Information,
                              .caption = QString(kTitle)});
    frmOriginatorCheck dialog(state, window, true);
    prompts.VerifyAllShown();
    EXPECT_TRUE(ui::IsFormLoaded(&dialog));
    EXPECT_TRUE(dialog.mbUnlockOriginator);
    dialog.txtStep1Originator->setText("Party");
    for (QLineEdit* box : {dialog.txtStep1Originator, dialog.txtStep2Originator, dialog.txtStep3Originator})
        EXPECT_EQ(box->text(), "Party");
    EXPECT_EQ(dialog.windowTitle(), "Originators");
    EXPECT_EQ(dialog.fraStep1->title(), "Step 1: Check numeric Originator (Optional)");
    EXPECT_EQ(dialog.cmdStep3UnlockOriginator->text(), "Unlock Originator");
    EXPECT_EQ(dialog.lblStep3UnlockCode->text(), "Unlockcode");
    EXPECT_EQ(dialog.cmdClose->text(), "Close");
    // Only the beginning is compared; the trailing blank shows that more text follows on the third
    // line.
    EXPECT_TRUE(dialog.lblInstructions->text().startsWith(GetLanguageText(1, 767) + "\r\n" + GetLanguageText(1, 768) +
                                                          "\r\n" + GetLanguageText(1, 769) + " "));

    // A language change puts the texts in that language and empties the boxes.
    dialog.txtStep3UnlockCode->setText("123");
    dialog.AdjustLanguageSettings(kLanguageGerman);
    EXPECT_EQ(dialog.windowTitle(), GetLanguageText(kLanguageGerman, 752));
    for (QLineEdit* box :
         {dialog.txtStep1Originator, dialog.txtStep2Originator, dialog.txtStep3Originator, dialog.txtStep3UnlockCode})
        EXPECT_TRUE(box->text().isEmpty());
    EXPECT_EQ(ListedTabOrder(dialog).first(), dialog.txtStep1Originator);
}

// No message is expected here, so a notice shown in this mode would be noticed.
TEST_F(OriginatorCheck, NotificationModeHasNoNoticeAndItsOwnTexts) {
    frmOriginatorCheck dialog(state, window, false);
    EXPECT_TRUE(prompts.Shown().empty());
    EXPECT_EQ(dialog.windowTitle(), "Recipients of Notifications per SMS");
    EXPECT_EQ(dialog.cmdStep1CheckOriginator->text(), "Check Recipient");
    EXPECT_EQ(dialog.lblStep2Originator->text(), "Recipient");
    EXPECT_EQ(dialog.lblInstructions->text(),
              GetLanguageText(1, 945) + "\r\n" + GetLanguageText(1, 946) + "\r\n" + GetLanguageText(1, 947));
}

TEST_F(OriginatorCheck, TypingInAnyNumberBoxChangesTheOtherTwo) {
    frmOriginatorCheck dialog(state, window, false);
    dialog.show();
    dialog.txtStep3Originator->setFocus();
    Type(dialog.txtStep3Originator, "0041");
    EXPECT_EQ(dialog.txtStep1Originator->text(), "0041");
    EXPECT_EQ(dialog.txtStep2Originator->text(), "0041");
    // Typing in the middle keeps the cursor where the user types.
    dialog.txtStep3Originator->setCursorPosition(2);
    Type(dialog.txtStep3Originator, "9");
    EXPECT_EQ(dialog.txtStep3Originator->text(), "00941");
    // The 9 goes in at position 2, which turns "0041" into "00941" and leaves the cursor at 3. Had
    // the dialog written the text back into the box being typed in, setText would have moved the
    // cursor to the end, 5.
    EXPECT_EQ(dialog.txtStep3Originator->cursorPosition(), 3);
    EXPECT_EQ(dialog.txtStep1Originator->text(), "00941");
    // A change made by the program, here from the middle box, has to reach its neighbours too,
    // even when the new text is empty.
    dialog.txtStep2Originator->clear();
    EXPECT_TRUE(dialog.txtStep1Originator->text().isEmpty());
    EXPECT_TRUE(dialog.txtStep3Originator->text().isEmpty());
}

// One number passes through the gateway's states in order: locked, pending once a code is
// requested, authorized once the right code is entered. Step 1 is repeated in each state because
// its answer is what tells them apart, so the order of the calls matters.
TEST_F(OriginatorCheck, SenderNumberIsCheckedRequestedAndUnlockedStepByStep) {
    const QString n = "0041791234567";
    auto dialog = SenderDialog(n);

    EXPECT_EQ(Step(dialog->cmdStep1CheckOriginator, ui::MsgBoxIcon::Exclamation),
              "The Originator '" + n + "' " + GetLanguageText(1, 787));
    auto request = LastRequest();
    EXPECT_EQ(request.method, "20");
    EXPECT_EQ(request.originator, n.toLatin1());
    EXPECT_TRUE(request.xSer.isEmpty());

    EXPECT_EQ(Step(dialog->cmdStep2RequestUnlockCode, ui::MsgBoxIcon::Information),
              "The Unlockcode has been sent to '" + n + "' " + GetLanguageText(1, 804));
    request = LastRequest();
    EXPECT_EQ(request.method, "18");
    EXPECT_EQ(request.originator, n.toLatin1());
    EXPECT_EQ(request.affiliateId, "39");
    // The mark goes out unreplaced; the client does not know the code, which the gateway puts in.
    EXPECT_EQ(request.messageData,
              "This is your Unlockcode: <UnlockCode>\r\nPlease enter this Code and your mobilenumber, to use your "
              "mobilenumber as Originator.");
    EXPECT_TRUE(request.xSer.isEmpty());

    EXPECT_EQ(Step(dialog->cmdStep1CheckOriginator, ui::MsgBoxIcon::Information),
              "The authorization for the Originator '" + n + "' " + GetLanguageText(1, 791));

    // A wrong code, then the code the gateway sent.
    const QByteArray code = sim.Model().UnlockCode("user", n.toLatin1(), false);
    ASSERT_FALSE(code.isEmpty());
    dialog->txtStep3UnlockCode->setText("000");
    EXPECT_EQ(Step(dialog->cmdStep3UnlockOriginator, ui::MsgBoxIcon::Exclamation),
              "You have entered a wrong Unlockcode. Please enter your correct Unlockcode and try again.");
    // The client does not judge the code itself: the wrong one is sent and the gateway refuses it.
    // The right code still works after that.
    EXPECT_EQ(LastRequest().unlockCode, "000");
    dialog->txtStep3UnlockCode->setText(QString::fromLatin1(code));
    EXPECT_EQ(Step(dialog->cmdStep3UnlockOriginator, ui::MsgBoxIcon::Information), GetLanguageText(1, 801));
    request = LastRequest();
    EXPECT_EQ(request.method, "19");
    EXPECT_EQ(request.unlockCode, code);
    EXPECT_EQ(sim.Model().GetAuthState("user", n.toLatin1(), false), AuthState::Authorized);

    EXPECT_EQ(Step(dialog->cmdStep1CheckOriginator, ui::MsgBoxIcon::Information),
              "The Originator '" + n + "' can be used.");
    // For a number already authorized, step 2 gives another text than the one that reports a code
    // as sent.
    EXPECT_EQ(Step(dialog->cmdStep2RequestUnlockCode, ui::MsgBoxIcon::Information), GetLanguageText(1, 806));
    // The number stays a sender number: the notification entry of the same number is untouched.
    EXPECT_EQ(sim.Model().GetAuthState("user", n.toLatin1(), true), AuthState::Locked);
}

// The same methods serve both modes; what sets a notification number apart is the xSer item and,
// for step 2, a different SMS text. Without that item the gateway would treat the number as a
// sender.
TEST_F(OriginatorCheck, NotificationNumberStepsGoOutAsNotificationRecipient) {
    const QString n = "0041797654321";
    frmOriginatorCheck dialog(state, window, false);
    dialog.txtStep1Originator->setText(n);
    EXPECT_EQ(Step(dialog.cmdStep2RequestUnlockCode, ui::MsgBoxIcon::Information),
              "The Unlockcode has been sent to '" + n + "' " + GetLanguageText(1, 971));
    const auto request = LastRequest();
    EXPECT_EQ(request.method, "18");
    EXPECT_EQ(request.xSer, "NotificationRecipient");
    EXPECT_EQ(request.messageData, "This is your Unlockcode: <UnlockCode>\r\nPlease enter this Code now.");
    EXPECT_EQ(sim.Model().GetAuthState("user", n.toLatin1(), true), AuthState::Pending);

    dialog.txtStep3UnlockCode->setText(QString::fromLatin1(sim.Model().UnlockCode("user", n.toLatin1(), true)));
    EXPECT_EQ(Step(dialog.cmdStep3UnlockOriginator, ui::MsgBoxIcon::Information), GetLanguageText(1, 968));
    EXPECT_EQ(LastRequest().xSer, "NotificationRecipient");
    EXPECT_EQ(Step(dialog.cmdStep1CheckOriginator, ui::MsgBoxIcon::Information),
              "The Recipient Number '" + n + "' can be used.");

    // Each step reads the account boxes when it runs; a gateway error is told with its text.
    window.password = "wrong";
    EXPECT_TRUE(
        Step(dialog.cmdStep1CheckOriginator, ui::MsgBoxIcon::Exclamation).startsWith("An Error has occured:\r\n"));
}

TEST_F(OriginatorCheck, ShowOriginatorCheckOpensTheDialogModallyOverItsOwner) {
    QWidget owner;
    QString seen;
    QWidget* seenOwner = nullptr;
    // The hook plays the user while the dialog is open. It has to close the dialog, and it copies
    // what the test needs while the form still exists.
    ui::SetModalHook([&](QWidget* form) {
        auto* dialog = qobject_cast<frmOriginatorCheck*>(form);
        // ASSERT leaves only the lambda here, not the test.
        ASSERT_NE(dialog, nullptr);
        seen = dialog->txtStep2Originator->text();
        seenOwner = ui::ModalOwner(form);
        dialog->cmdClose->click();
    });
    ShowOriginatorCheck(state, window, false, "0041797654321", &owner);
    // The hook refers to locals of this test, so it has to go before they do.
    ui::SetModalHook({});
    EXPECT_EQ(seen, "0041797654321");
    EXPECT_EQ(seenOwner, &owner);
}

TEST_F(OriginatorCheck, ClosingDuringAStepWaitsUntilItHasEnded) {
    frmOriginatorCheck dialog(state, window, false);
    dialog.txtStep1Originator->setText("0041797654321");
    dialog.show();
    bool acted = false;
    telvio112::SetYieldHook([&] {
        // The hook may be called many times during one exchange, and also when no step runs; it
        // acts once.
        if (acted || !dialog.StepRunning()) return;
        // Set before anything is clicked, so that a yield from inside these calls does not start
        // the block again.
        acted = true;
        // The steps and their boxes (whose popup menus would hold the exchange) are greyed out.
        for (QWidget* control : std::initializer_list<QWidget*>{
                 dialog.txtStep1Originator, dialog.txtStep3UnlockCode, dialog.cmdStep1CheckOriginator,
                 dialog.cmdStep2RequestUnlockCode, dialog.cmdStep3UnlockOriginator})
            EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
        EXPECT_TRUE(dialog.cmdClose->isEnabled());
        // Called directly because click() does nothing on a disabled button; this tests the
        // handler's own guard.
        dialog.cmdStep2RequestUnlockCode_Click();  // no second step meanwhile
        // The request to close is remembered, not carried out: the dialog stays visible until the
        // step has shown its message.
        dialog.cmdClose->click();
        EXPECT_TRUE(dialog.isVisible());
    });
    prompts.ExpectMessageBox({.textContains = "The Recipient Number '0041797654321' "});
    dialog.cmdStep1CheckOriginator->click();
    telvio112::SetYieldHook({});
    prompts.VerifyAllShown();
    // Without this the test would pass even if the hook had never found a step running.
    EXPECT_TRUE(acted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.txtStep1Originator->isEnabled() && dialog.cmdStep1CheckOriginator->isEnabled());
    EXPECT_TRUE(sim.WaitForRecords(1));
    // Exactly one request: the second step tried from the hook sent nothing.
    EXPECT_EQ(sim.Records().size(), 1u);
}

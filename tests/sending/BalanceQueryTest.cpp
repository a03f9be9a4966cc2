// The host list path of IPConfiguration, and the balance query against the simulated gateway on
// loopback: the caption and message box in both languages, and failures that leave the caption.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "FakeJobWindow.h"
#include "GatewaySimulator.h"
#include "foundation/ClientState.h"
#include "foundation/CodeTables.h"
#include "foundation/LanguageTexts.h"
#include "sending/BalanceQuery.h"
#include "telvio112/BoosterFactory.h"
#include "ui/Hourglass.h"
#include "ui/ScriptedPromptService.h"
#include "vb/VbError.h"

#include "TestFolders.h"

using namespace client;
using gatewaysim::GatewaySimulator;

namespace {

const auto* const kFolders = ::testing::AddGlobalTestEnvironment(new Folders);

constexpr const char* kTitle = "SMS Vantor 1.41";

// The account has its restriction flag off, so only the login and the host decide whether a query
// succeeds.
class Balance : public ::testing::Test {
protected:
    void SetUp() override {
        port = sim.Start(1).front();
        sim.Model().AddAccount({"user", "secret", 100, false, false, false});
        // Must be the file that IPConfiguration 2 selects, otherwise the query would not find the
        // simulator.
        GatewaySimulator::WriteHostsFile(QDir(Folders::programFolder).filePath("smshosts02.txt"), {port});
        state.ApplicationTitle = kTitle;
        state.Language = kLanguageEnglish;
        state.IPConfiguration = 2;
        window.userkey = "user";
        window.password = "secret";
        // A marker text: if it is still there after a failed query, the caption was not touched.
        window.caption = "before";
    }

    GatewaySimulator sim;
    quint16 port = 0;
    ClientState state;
    sendingtest::FakeJobWindow window;
    ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
};

}  // namespace

TEST(HostsFilePath, FollowsIPConfiguration) {
    ClientState state;
    // Runs past both ends of the valid range. For 3 the path ends in /smshosts03.txt, while -1, 0,
    // 6 and 7 give an empty path.
    for (int16_t n = -1; n <= 7; ++n) {
        state.IPConfiguration = n;
        const QString expected = n >= 1 && n <= 5 ? Folders::programFolder + QString("/smshosts0%1.txt").arg(n) : "";
        EXPECT_EQ(GetHostsFilePath(state), expected) << n;
    }
}

TEST_F(Balance, ShownInTheCaptionAndOnRequestInABox) {
    struct Case {
        int16_t language;
        double balance;
        bool showMessage;
        QString caption;
        QString message;  // empty: no box
    };
    // The rows also fix the number format: the decimal separator stays a point in German, a zero
    // balance is shown as 0, and 1e20 appears in exponent form as 1E+20.
    const Case cases[] = {
        {kLanguageEnglish, 1234.5, true, QString(kTitle) + " - Current Balance 1234.5 Credits",
         "Your current balance is 1234.5 Credits."},
        {kLanguageEnglish, 1234.5, false, QString(kTitle) + " - Current Balance 1234.5 Credits", ""},
        {kLanguageGerman, 0.25, true, QString(kTitle) + QString::fromUtf8(" - Verfügbares Guthaben 0.25 Credits"),
         QString::fromUtf8("Ihr momentanes Guthaben beträgt 0.25 Credits.")},
        {kLanguageEnglish, 0, false, QString(kTitle) + " - Current Balance 0 Credits", ""},
        {kLanguageEnglish, 1e20, false, QString(kTitle) + " - Current Balance 1E+20 Credits", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        sim.Model().SetBalance("user", c.balance);
        state.Language = c.language;
        // A box is scripted only where one is due; the rows with an empty message must change the
        // caption silently.
        if (!c.message.isEmpty()) {
            prompts.ExpectMessageBox({.textContains = c.message,
                                      .buttons = ui::MsgBoxButtons::OKOnly,
                                      .icon = ui::MsgBoxIcon::Information,
                                      .caption = QString(kTitle)});
        }
        EXPECT_TRUE(ShowCurrentBalance(state, window, c.showMessage));
        // The caption is built anew from the application title. The second row would show the
        // balance twice if it were appended to the existing caption.
        EXPECT_EQ(window.caption, c.caption);
        EXPECT_FALSE(ui::HourglassShown());
        prompts.VerifyAllShown();
        if (!c.message.isEmpty()) {
            EXPECT_EQ(prompts.Shown().back().messageBox.text, c.message);
        }
    }
    // One query per row, also for the rows without a box, so the caption always comes from a fresh
    // answer.
    ASSERT_TRUE(sim.WaitForRecords(std::size(cases)));
    EXPECT_EQ(sim.LastRecord().userKey, "user");
}

TEST_F(Balance, AFailedQueryKeepsTheCaptionAndShowsTheError) {
    struct Case {
        const char* name;
        QString password;
        bool closedHost;
    };
    // The closed host must stay the last row, because its hosts file is not restored and a later
    // row would find no gateway either.
    const Case cases[] = {
        {"login refused", "wrong", false},
        {"no host answers", "secret", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.password = c.password;
        if (c.closedHost) {
            GatewaySimulator::WriteHostsFile(QDir(Folders::programFolder).filePath("smshosts02.txt"),
                                             {GatewaySimulator::FindClosedPort()});
        }
        prompts.ExpectMessageBox({.textContains = GetLanguageText(kLanguageEnglish, 207) + "\r\n",
                                  .buttons = ui::MsgBoxButtons::OKOnly,
                                  .icon = ui::MsgBoxIcon::Exclamation,
                                  .caption = QString(kTitle)});
        EXPECT_FALSE(ShowCurrentBalance(state, window, true));
        EXPECT_EQ(window.caption, "before");
        EXPECT_FALSE(ui::HourglassShown());
        prompts.VerifyAllShown();
        const QString text = prompts.Shown().back().messageBox.text;
        // Everything after the first line break; the 2 skips the carriage return and line feed
        // themselves.
        const QString detail = text.mid(text.indexOf("\r\n") + 2);
        EXPECT_FALSE(detail.isEmpty());
        bool isGatewayText = false;
        // Accepts whichever gateway text from 2 to 31 fits, since the exact code is not the point
        // here. What matters is that the detail is one of the known texts and not something else.
        for (int code = 2; code <= 31; ++code) isGatewayText |= detail == GetGatewayErrorText(kLanguageEnglish, code);
        EXPECT_TRUE(isGatewayText) << text.toStdString();
    }
}

TEST_F(Balance, AFailureRaisedByTheComponentKeepsTheCaption) {
    // Creating the component fails before a request can be sent. The raised error must end up in a
    // message box with its description and must not leave ShowCurrentBalance as an exception.
    const auto previous = telvio112::SetBoosterCreator([]() -> std::shared_ptr<telvio112::Booster> {
        throw vb::VbError(429, "ActiveX component can't create object");
    });
    prompts.ExpectMessageBox({.textContains = QString("An Error has occured:\r\nActiveX component can't create object"),
                              .icon = ui::MsgBoxIcon::Exclamation,
                              .caption = QString(kTitle)});
    EXPECT_FALSE(ShowCurrentBalance(state, window, true));
    // The creator is shared by the whole test program, so it is put back at once. The check above
    // uses EXPECT and not ASSERT, so a failure there cannot skip this line.
    telvio112::SetBoosterCreator(previous);
    EXPECT_EQ(window.caption, "before");
    EXPECT_FALSE(ui::HourglassShown());
}

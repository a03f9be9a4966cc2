// The delivery notification inquiry of the send journal against the simulated gateway on
// loopback: the question, the batches of 100 on fresh gateway objects, the progress caption,
// the stored replies, the balance afterwards, and a batch the gateway refuses.
#include <QDir>
#include <QPushButton>

#include "GatewaySimulator.h"
#include "ParsedRequest.h"
#include "SendLogFixture.h"
#include "foundation/LanguageTexts.h"
#include "telvio112/Booster.h"
#include "telvio112/BoosterFactory.h"
#include "telvio112/Yield.h"
#include "ui/Hourglass.h"

using namespace client;
using namespace sendlogtest;
using gatewaysim::GatewaySimulator;

namespace {

class NotificationInquiry : public SendLogTestBase {
protected:
    void SetUp() override {
        SendLogTestBase::SetUp();
        port = sim.Start(1).front();
        sim.Model().AddAccount({"user", "secret", 1000, false, false, false});
        sim.Model().SetDeliveryRules({{"", 0, 0, "000", -1, "000", 262}});
        GatewaySimulator::WriteHostsFile(QDir(folder.Path()).filePath("smshosts01.txt"), {port});
        folder.PutSetting("IPConfiguration", "1");
        folder.PutSetting("Userkey", "user");
        folder.PutSetting("Password", "secret");
        Db().Execute("INSERT INTO Internal1 (lNumber1, sText1, sText2) VALUES (262, 'Telekom', 'Germany')");
        previousCreator = telvio112::SetBoosterCreator([this] {
            ++created;
            return std::make_shared<telvio112::Booster>();
        });
    }
    void TearDown() override {
        telvio112::SetBoosterCreator(previousCreator);
        SendLogTestBase::TearDown();
    }

    // Hands the journal's rows from..to to the gateway as text messages.
    void SubmitRows(int from, int to) {
        telvio112::Booster b;
        b.SetHosts(QDir(folder.Path()).filePath("smshosts01.txt"));
        b.SetUserKey("user");
        b.SetPassword("secret");
        b.SetOriginator("Sender");
        b.SetMessageData("Hello");
        for (int i = from; i <= to; ++i)
            b.AddRecipient(Field(i, "sRecipient").toString(), Field(i, "sTransactionReferenceNumber").toString());
        b.SendTextSMS();
        ASSERT_EQ(b.ErrorCode(), 1) << b.ErrorDescription().toStdString();
        sim.ClearRecords();
    }
    // The inquiries the gateway saw since the last ClearRecords, and the requests of each.
    std::vector<gatewaysim::ParsedRequest> Requests(const char* method) {
        std::vector<gatewaysim::ParsedRequest> found;
        for (const auto& record : sim.Records()) {
            QByteArray note;
            const auto parsed = gatewaysim::InterpretRequestItems(record.items, &note);
            if (parsed && parsed->method == method) found.push_back(*parsed);
        }
        return found;
    }

    GatewaySimulator sim;
    quint16 port = 0;
    int created = 0;
    telvio112::BoosterCreator previousCreator;
};

}  // namespace

TEST_F(NotificationInquiry, AskedRowsGetTheGatewaysNotificationsAndTheBalanceFollows) {
    AddRows(3);
    SubmitRows(1, 3);
    auto log = OpenSendLog();
    Select(*log->grdSendLog, 3, 2);

    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 46),
                              .buttons = ui::MsgBoxButtons::OKCancel,
                              .icon = ui::MsgBoxIcon::Question,
                              .caption = state.ApplicationTitle},
                             ui::MsgBoxResult::Cancel);
    log->cmdInquireDeliveryNotification->click();
    EXPECT_TRUE(sim.Records().empty());

    prompts.ExpectMessageBox({}, ui::MsgBoxResult::OK);
    log->cmdInquireDeliveryNotification->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(state.SendLogLastCommand, sendlogcmd::Inquire);
    EXPECT_FALSE(ui::HourglassShown());

    const auto inquiries = Requests("08");
    ASSERT_EQ(inquiries.size(), 1u);
    EXPECT_EQ(inquiries[0].notificationFormat, 6);
    EXPECT_EQ(inquiries[0].timeZone, "UTC");
    EXPECT_EQ(inquiries[0].inquiryReferences, (std::vector<QByteArray>{"REF_2", "REF_3"}));
    EXPECT_EQ(Requests("01").size(), 1u);  // the balance query

    EXPECT_EQ(Field(1, "sDeliveryStatus").toString(), "???");
    for (int id : {2, 3}) {
        EXPECT_EQ(Field(id, "sDeliveryStatus").toString(), "0");
        EXPECT_EQ(Field(id, "sDeliveryStatusText").toString(), GetLanguageText(1, 204));
        EXPECT_FALSE(Field(id, "dNotificationDate").isNull());
        EXPECT_EQ(Field(id, "sMemo1").toString(), "Germany, Telekom");
        EXPECT_EQ(Field(id, "sMemo2").toString(), "HomeOperatorkey=262\r\nCredits=1");
    }
    // The grid shows the stored values and keeps its selection.
    EXPECT_EQ(log->grdSendLog->TextMatrix(2, 13), "0");
    EXPECT_EQ(log->grdSendLog->Row(), 3);
    EXPECT_EQ(log->grdSendLog->RowSel(), 2);
    EXPECT_TRUE(Main().windowTitle().contains(GetLanguageText(1, 186) + " 997 "));
}

TEST_F(NotificationInquiry, BatchesOfAHundredEachOnAFreshObjectWithProgress) {
    AddRows(101);
    SubmitRows(1, 101);
    auto log = OpenSendLog();
    Db().Execute("DELETE FROM SendJournal WHERE lID = 50");  // still in the grid: counts, adds nothing
    Select(*log->grdSendLog, 1, 101);
    QStringList captions;
    QObject::connect(log.get(), &QWidget::windowTitleChanged, [&](const QString& t) { captions << t; });
    created = 0;
    log->mnuInquireDeliveryNotification->trigger();  // the popup item asks nothing

    const auto inquiries = Requests("08");
    ASSERT_EQ(inquiries.size(), 2u);
    EXPECT_EQ(inquiries[0].inquiryReferences.size(), 99u);
    EXPECT_EQ(inquiries[1].inquiryReferences, std::vector<QByteArray>{"REF_101"});
    EXPECT_EQ(created, 2);  // one gateway object per batch
    ASSERT_GE(captions.size(), 3);
    EXPECT_EQ(captions[0], "Processing Job... Task 100 of 101 completed.");
    EXPECT_EQ(captions[1], "Processing Job... Task 101 of 101 completed.");
    EXPECT_EQ(log->windowTitle(), "Sendlog / Delivery Notifications / 100 Records");
    EXPECT_EQ(Db().Scalar("select count(*) from SendJournal where sDeliveryStatus = '0'").toInt(), 100);
}

TEST_F(NotificationInquiry, ARefusedBatchStopsTheRunAndKeepsWhatWasStored) {
    AddRows(150);
    SubmitRows(1, 150);
    auto log = OpenSendLog();
    Select(*log->grdSendLog, 1, 150);
    // After the first transaction the account is barred: the second login is refused.
    sim.SetObserver([this](const gatewaysim::TransactionRecord&) {
        sim.Model().AddAccount({"user", "secret", 1000, true, false, false});
    });
    const QString before = Main().windowTitle();
    prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKOnly, .caption = state.ApplicationTitle});
    log->InquireDeliveryNotification(false);
    prompts.VerifyAllShown();
    sim.SetObserver({});
    EXPECT_EQ(Requests("08").size(), 1u);
    EXPECT_TRUE(Requests("01").empty());  // no balance after a failure
    EXPECT_EQ(Main().windowTitle(), before);
    EXPECT_EQ(Db().Scalar("select count(*) from SendJournal where sDeliveryStatus = '0'").toInt(), 100);
    EXPECT_EQ(log->grdSendLog->TextMatrix(1, 13), "???");  // not refreshed
    EXPECT_FALSE(ui::HourglassShown());
}

TEST_F(NotificationInquiry, NothingSelectedAsksNothingAndSendsNothing) {
    AddRows(2);
    auto log = OpenSendLog();
    log->grdSendLog->SetRow(0);
    log->cmdInquireDeliveryNotification->click();
    EXPECT_EQ(state.SendLogLastCommand, sendlogcmd::Inquire);
    EXPECT_TRUE(sim.Records().empty());
}

TEST_F(NotificationInquiry, WhileItRunsNoSecondRunStartsAndClosingWaitsForItsEnd) {
    AddRows(2);
    SubmitRows(1, 2);
    auto log = OpenSendLog();
    Select(*log->grdSendLog, 1, 2);
    bool once = false;
    telvio112::SetYieldHook([&] {
        if (once) return;
        once = true;
        log->InquireDeliveryNotification(false);  // refused while the first one runs
        log->reject();                            // waits for the run's end
        EXPECT_TRUE(log->GatewayRunActive());
    });
    log->InquireDeliveryNotification(false);
    telvio112::SetYieldHook({});
    EXPECT_TRUE(once);
    EXPECT_EQ(Requests("08").size(), 1u);
    EXPECT_EQ(Db().Scalar("select count(*) from SendJournal where sDeliveryStatus = '0'").toInt(), 2);
    EXPECT_FALSE(log->GatewayRunActive());
    EXPECT_EQ(log->result(), QDialog::Rejected);
    EXPECT_FALSE(state.SendLogFilter.JobIDFilterActive);
}

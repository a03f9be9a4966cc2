// The delivery notification inquiry of the send journal against the simulated gateway on
// loopback: the question, the batches of 100 on fresh gateway objects, the progress caption,
// the stored replies, the balance afterwards, a batch the gateway refuses, and a run that holds
// the rows it was started on whatever is done to the windows meanwhile.
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>
#include <variant>
#include <vector>

#include "GatewayFixture.h"
#include "GatewaySimulator.h"
#include "OtherConnection.h"
#include "ParsedRequest.h"
#include "db/Recordset.h"
#include "foundation/GridHelpers.h"
#include "foundation/LanguageTexts.h"
#include "journals/frmJoblog.h"
#include "telvio112/Booster.h"
#include "telvio112/BoosterFactory.h"
#include "telvio112/Yield.h"
#include "ui/Hourglass.h"

using namespace client;
using namespace sendlogtest;
using gatewaysim::GatewaySimulator;

namespace {

class NotificationInquiry : public GatewayTestBase {
protected:
    void SetUp() override {
        GatewayTestBase::SetUp();
        sim.Model().SetDeliveryRules({{"", 0, 0, "000", -1, "000", 262}});
        Db().Execute("INSERT INTO Internal1 (lNumber1, sText1, sText2) VALUES (262, 'Telekom', 'Germany')");
        previousCreator = telvio112::SetBoosterCreator([this] {
            ++created;
            return std::make_shared<telvio112::Booster>();
        });
    }
    void TearDown() override {
        telvio112::SetBoosterCreator(previousCreator);
        GatewayTestBase::TearDown();
    }

    // Hands the journal's rows from..to to the gateway as text messages.
    void SubmitRows(int from, int to) {
        telvio112::Booster b;
        PrepareSubmission(b);
        for (int i = from; i <= to; ++i)
            b.AddRecipient(Field(i, "sRecipient").toString(), Field(i, "sTransactionReferenceNumber").toString());
        b.SendTextSMS();
        ASSERT_EQ(b.ErrorCode(), 1) << b.ErrorDescription().toStdString();
        sim.ClearRecords();
    }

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
    ASSERT_EQ(log->grdSendLog->TextMatrix(50, 0), "50");     // shown, then deleted by another program:
    Db().Execute("DELETE FROM SendJournal WHERE lID = 50");  // still in the grid, it counts and adds nothing
    Select(*log->grdSendLog, 1, 101);
    QStringList captions;
    QObject::connect(log.get(), &QWidget::windowTitleChanged, [&](const QString& t) { captions << t; });
    created = 0;
    log->mnuInquireDeliveryNotification->trigger();  // the popup item asks nothing

    const auto inquiries = Requests("08");
    ASSERT_EQ(inquiries.size(), 2u);
    EXPECT_EQ(inquiries[0].inquiryReferences.size(), 99u);
    EXPECT_EQ(inquiries[1].inquiryReferences, std::vector<QByteArray>{"REF_101"});
    EXPECT_EQ(created, 3);  // one gateway object per batch, and one for the balance
    ASSERT_GE(captions.size(), 3);
    EXPECT_EQ(captions[0], "Processing Job... Task 100 of 101 completed.");
    EXPECT_EQ(captions[1], "Processing Job... Task 101 of 101 completed.");
    EXPECT_EQ(log->windowTitle(), "Sendlog / Delivery Notifications / 100 Records");
    EXPECT_EQ(Db().Scalar("select count(*) from SendJournal where sDeliveryStatus = '0'").toInt(), 100);
    // The refreshed grid has one row fewer than the selection saved before the run: the selection
    // comes back as far as the grid reaches, and the run completes with the balance.
    EXPECT_EQ(log->grdSendLog->Row(), 1);
    EXPECT_EQ(log->grdSendLog->RowSel(), 100);
    EXPECT_EQ(Requests("01").size(), 1u);
}

TEST_F(NotificationInquiry, ARefusedBatchStopsTheRunAndKeepsWhatWasStored) {
    NoticeConnectionEndsLate();
    AddRows(150);
    SubmitRows(1, 150);
    auto log = OpenSendLog();
    Select(*log->grdSendLog, 1, 150);
    // The account is barred during the first inquiry: the second login is refused.
    BarTheAccountDuringTheNextRequest();
    const QString before = Main().windowTitle();
    prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKOnly, .caption = state.ApplicationTitle});
    log->InquireDeliveryNotification(false);
    prompts.VerifyAllShown();
    EXPECT_EQ(Requests("08").size(), 1u);
    EXPECT_TRUE(Requests("01").empty());  // no balance after a failure
    EXPECT_EQ(Main().windowTitle(), before);
    EXPECT_EQ(Db().Scalar("select count(*) from SendJournal where sDeliveryStatus = '0'").toInt(), 100);
    EXPECT_EQ(log->grdSendLog->TextMatrix(1, 13), "???");  // not refreshed
    // The first batch's progress gives way to the window's own caption: nothing runs any more.
    EXPECT_EQ(log->windowTitle(), "Sendlog / Delivery Notifications / 150 Records");
    EXPECT_FALSE(ui::HourglassShown());
    EXPECT_TRUE(log->cmdDeleteRows->isEnabled() && log->mnuFilter->isEnabled());  // given back
}

TEST_F(NotificationInquiry, AnInquiryThatRaisesIsReportedAndGivesTheCommandsBack) {
    AddRows(2);
    auto log = OpenSendLog();
    Select(*log->grdSendLog, 1, 2);
    Db().Execute("ALTER TABLE SendJournal RENAME TO SendJournalGone");
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 207) + "\r\n",
                              .buttons = ui::MsgBoxButtons::OKOnly,
                              .icon = ui::MsgBoxIcon::Exclamation,
                              .caption = state.ApplicationTitle});
    log->InquireDeliveryNotification(false);
    prompts.VerifyAllShown();
    Db().Execute("ALTER TABLE SendJournalGone RENAME TO SendJournal");
    EXPECT_TRUE(sim.Records().empty());
    EXPECT_FALSE(state.Runs.Active());
    EXPECT_FALSE(log->GatewayRunActive());
    EXPECT_FALSE(ui::HourglassShown());
    for (QPushButton* b : {log->cmdInquireDeliveryNotification, log->cmdDeleteRows, log->cmdFilter})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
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

TEST_F(NotificationInquiry, ARunningInquiryAsksForTheRowsItBeganWithWhateverIsDoneToTheWindows) {
    // Each action is tried from the component's yield hook during the first of three batches of a
    // 250-row inquiry started from a send journal opened over the job log: the controls for it
    // must be greyed out, and what is done behind the lock's back must not change what the run
    // asks for or where its results go, nor open a dialog or a popup menu inside the exchange
    // (the scripted prompts refuse any box or menu not expected).
    constexpr int kRows = 250;
    AddRows(kRows);
    Db().Execute("INSERT INTO Jobs (lID) VALUES (1)");
    SubmitRows(1, kRows);
    Main();

    using Control = mwtest::RunControl;
    std::unique_ptr<frmJoblog> jobLog;
    std::unique_ptr<frmSendLog> log;
    struct Action {
        const char* what;
        std::function<std::vector<Control>()> controls;
        std::function<void()> bypass;
        bool accountChanged = false;  // the balance after the run is then asked with another account
    };
    const std::vector<Action> actions = {
        {"delete all rows",
         [&] {
             return std::vector<Control>{log->cmdDeleteRows, log->mnuDeleteRows};
         },
         [&] {
             SelectAllGridCells(*log->grdSendLog);
             log->DeleteSelectedRows();
         }},
        {"change the filter",
         [&] {
             return std::vector<Control>{log->cmdFilter, log->mnuFilter};
         },
         [&] {
             log->ShowFilter();
             state.SendLogFilter.NameFilterActive = true;
             state.SendLogFilter.NameFilterValue = "Name 7";
             log->FormLoadWithoutSubClassing();
         }},
        {"visible fields and the selection",
         [&] {
             return std::vector<Control>{log->cmdDBAttributeSettings, log->mnuDBAttributeSettings};
         },
         [&] {
             log->ShowDBAttributeSettings();
             state.SendLogFieldEnabled[5] = false;
             log->FormLoadWithoutSubClassing();
             Select(*log->grdSendLog, 3, 1);
         }},
        {"another run",
         [&] {
             return std::vector<Control>{log->cmdInquireDeliveryNotification, log->mnuInquireDeliveryNotification,
                                         log->mnuMenu03, log->mnuMenu02};
         },
         [&] {
             log->InquireDeliveryNotification(false);
             log->ShowDeactivation();
             log->MarkSelectedNumbersAsInvalidWithinPhonebook();
         }},
        {"details and the popup menu",
         [&] {
             return std::vector<Control>{log->cmdDetails, log->mnuDetails};
         },
         [&] {
             log->cmdDetails->click();
             log->ShowDetails();
             emit log->grdSendLog->DblClick();
             ui::GridKeyEvent enter{Qt::Key_Return, Qt::NoModifier};
             emit log->grdSendLog->KeyDown(enter);
             log->ShowPopupMenu();
             emit log->grdSendLog->MouseDown(Qt::RightButton, Qt::NoModifier, 100, 400);
         }},
        {"copying and selecting all, which stay", [&] { return std::vector<Control>{}; },
         [&] {
             ui::GridKeyEvent copy{Qt::Key_C, Qt::ControlModifier};
             emit log->grdSendLog->KeyDown(copy);
             EXPECT_EQ(QGuiApplication::clipboard()->text().count("\r\n"), kRows);  // the title and every row
             log->mnuCopy->trigger();
             SelectAllGridCells(*log->grdSendLog);
         }},
        {"the job log behind",
         [&] {
             return std::vector<Control>{jobLog->cmdDeleteRows,
                                         jobLog->mnuDeleteRows,
                                         jobLog->cmdDetails,
                                         jobLog->mnuDetails,
                                         jobLog->cmdEdit,
                                         jobLog->mnuEdit,
                                         jobLog->cmdExport,
                                         jobLog->mnuExport,
                                         jobLog->cmdFilter,
                                         jobLog->mnuFilter,
                                         jobLog->cmdDBAttributeSettings,
                                         jobLog->mnuDBAttributeSettings};
         },
         [&] {
             jobLog->DeleteSelectedJobs();
             jobLog->ShowDetails();
             jobLog->EditJob();
             jobLog->ExportJobs();
             jobLog->ShowFilter();
             jobLog->ShowDBAttributeSettings();
             jobLog->ShowPopupMenu(100, 400);
             ui::GridKeyEvent f2{Qt::Key_F2, Qt::NoModifier};
             emit jobLog->grdJobLog->KeyDown(f2);
         }},
        {"the main window behind",
         [&] {
             return std::vector<Control>{Main().mnuInfoItems[1], Main().txtTemplateMessage, Main().cmdTemplateAddnew,
                                         Main().cmdTemplateSave, Main().cmdTemplateDelete};
         },
         [&] {
             Main().mnuInfoItems[1]->trigger();
             Main().ShowRecipientsPopupMenu();
             Main().ShowPhonebookPopupMenu();
             Main().cmdTemplateDelete_Click();
         }},
        {"the account",
         [&] {
             return std::vector<Control>{Main().txtUserkey, Main().txtPassword, Main().mnuGeneralSettings};
         },
         [&] {
             Main().txtUserkey->setText("other");
             Main().txtPassword->setText("wrong");
         },
         true},
    };

    bool dialogOpened = false;
    ui::SetModalHook([&](QWidget*) { dialogOpened = true; });
    for (const Action& action : actions) {
        SCOPED_TRACE(action.what);
        Db().Execute("UPDATE SendJournal SET sDeliveryStatus = '?\?\?'");
        state.SendLogFilter = {};
        for (bool& field : state.SendLogFieldEnabled) field = true;
        Main().txtUserkey->setText("user");
        Main().txtPassword->setText("secret");
        sim.ClearRecords();
        jobLog = std::make_unique<frmJoblog>(state, Main());
        Select(*jobLog->grdJobLog, 1, 1);
        log = OpenSendLog();
        Select(*log->grdSendLog, 1, kRows);
        std::vector<bool> before;
        for (const Control& c : action.controls()) before.push_back(mwtest::IsEnabled(c));

        bool acted = false;
        telvio112::SetYieldHook([&] {
            if (acted || !log->GatewayRunActive()) return;
            acted = true;
            for (const Control& c : action.controls()) EXPECT_FALSE(mwtest::IsEnabled(c));
            // Copying and scrolling stay.
            EXPECT_TRUE(log->mnuCopy->isEnabled());
            EXPECT_TRUE(log->grdSendLog->isEnabled());
            action.bypass();
        });
        if (action.accountChanged) prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 207)});
        log->InquireDeliveryNotification(false);
        telvio112::SetYieldHook({});
        prompts.VerifyAllShown();
        EXPECT_TRUE(acted);
        EXPECT_FALSE(dialogOpened);
        EXPECT_FALSE(state.Runs.Active());

        // The gateway was asked for exactly the rows selected at the start, in three batches.
        const auto inquiries = Requests("08");
        ASSERT_EQ(inquiries.size(), 3u);
        std::vector<QByteArray> asked;
        for (const auto& inquiry : inquiries) {
            EXPECT_EQ(inquiry.notificationFormat, 6);
            asked.insert(asked.end(), inquiry.inquiryReferences.begin(), inquiry.inquiryReferences.end());
        }
        EXPECT_EQ(inquiries[0].inquiryReferences.size(), 100u);
        EXPECT_EQ(inquiries[2].inquiryReferences.size(), 50u);
        std::vector<QByteArray> expected;
        for (int i = 1; i <= kRows; ++i) expected.push_back(QByteArray("REF_") + QByteArray::number(i));
        EXPECT_EQ(asked, expected);
        // The balance follows, with the account of the main window as it is now.
        EXPECT_EQ(Requests("01").size(), action.accountChanged ? 0u : 1u);
        // Every answer landed on its row, and every row is still there.
        EXPECT_EQ(Db().Scalar("select count(*) from SendJournal where sDeliveryStatus = '0'").toInt(), kRows);
        EXPECT_EQ(Db().Scalar("select count(*) from Jobs").toInt(), 1);
        // The controls have their states back.
        std::vector<bool> after;
        for (const Control& c : action.controls()) after.push_back(mwtest::IsEnabled(c));
        EXPECT_EQ(after, before);
        log.reset();
        jobLog.reset();
    }
}

TEST_F(NotificationInquiry, AnInquiryOfManyPagesStoresEveryAnswerAndKeepsTheSelectionOnItsRows) {
    // 600 messages of job 1 (more than two pages of the recordsets that store the replies)
    // followed by 100 of job 2; all of job 1 selected, from the bottom up. Each message has its
    // own outcome at the gateway (its status and its operator), so an answer stored on another
    // row shows; the rows of lID 150 to 154 were deleted before. During the first batch another
    // program deletes 50 of the selected rows, adds 5 rows of job 1 whose keys lie inside the
    // selected range (150 to 154, in the gap), and moves 10 selected rows to job 3. Every answer
    // lands on its own row (with the job filter, none on the rows that left the job), and the
    // selection afterwards covers every selected row that is left, on both sides of the added
    // rows, and neither the added rows nor the rows of job 2 that moved up.
    constexpr int kRows = 600;
    const auto status = [](int id) { return id % 3; };  // delivered, buffered, not delivered
    const auto operatorKey = [](int id) { return 1000 + id; };
    std::vector<gatewaysim::DeliveryRule> rules;
    for (int id = 1; id <= kRows; ++id) {
        rules.push_back({QByteArray("004917") + QByteArray::number(id).rightJustified(6, '0'), status(id), 0, "000", -1,
                         "000", operatorKey(id)});
    }
    sim.Model().SetDeliveryRules(rules);
    const auto addJournal = [&] {
        AddRows(kRows);
        db::Database d = Db();
        db::Transaction tx(d);
        for (int i = 1; i <= 100; ++i)
            AddRow({.jobId = 2, .recipient = QString("0049171%1").arg(i), .reference = QString("JOB2_%1").arg(i)});
        tx.Commit();
    };
    addJournal();
    SubmitRows(1, kRows);
    Main();
    const auto deleted = [](int id) { return id <= 25 || (id >= 300 && id <= 324); };
    const auto added = [](int id) { return id >= 150 && id <= 154; };
    const auto moved = [](int id) { return id >= 400 && id <= 409; };
    struct Case {
        const char* what;
        bool jobFilter;  // opened from the job log's Details: the replies search job 1's rows
    } cases[] = {{"every job shown", false}, {"job 1 shown", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Db().Execute("DELETE FROM SendJournal WHERE lID BETWEEN 150 AND 154");
        Db().Execute("UPDATE SendJournal SET sDeliveryStatus = '?\?\?'");
        sim.ClearRecords();
        state.SendLogFilter = {};
        state.SendLogFilter.JobIDFilterActive = c.jobFilter;
        state.SendLogFilter.JobIDFilterValue = 1;
        auto log = OpenSendLog();
        ui::FlexGrid& grid = *log->grdSendLog;
        ASSERT_EQ(grid.Rows(), 1 + kRows - 5 + (c.jobFilter ? 0 : 100));
        Select(grid, kRows - 5, 1);
        mwtest::OtherConnection other(folder.DatabasePath());
        bool changed = false;
        telvio112::SetYieldHook([&] {
            if (changed || !log->GatewayRunActive()) return;
            changed = true;
            other.Execute("DELETE FROM SendJournal WHERE lID BETWEEN 1 AND 25 OR lID BETWEEN 300 AND 324");
            for (int id = 150; id <= 154; ++id) {
                other.Execute(QString("INSERT INTO SendJournal (lID, lJobID, sRecipient, sTransactionReferenceNumber, "
                                      "sDeliveryStatus) VALUES (%1, 1, '0049179%1', 'ADDED_%1', '?\?\?')")
                                  .arg(id));
            }
            other.Execute("UPDATE SendJournal SET lJobID = 3 WHERE lID BETWEEN 400 AND 409");
        });
        log->InquireDeliveryNotification(false);
        telvio112::SetYieldHook({});
        ASSERT_TRUE(changed);

        // Six batches asked for every selected row; every row left got its own answer.
        const auto inquiries = Requests("08");
        ASSERT_EQ(inquiries.size(), 6u);
        size_t asked = 0;
        for (const auto& inquiry : inquiries) asked += inquiry.inquiryReferences.size();
        EXPECT_EQ(asked, static_cast<size_t>(kRows - 5));
        {
            db::Recordset rows(Db(), "SELECT lID, lJobID, sDeliveryStatus, sMemo2 FROM SendJournal ORDER BY lID");
            int seen = 0;
            for (; !rows.Eof(); rows.MoveNext()) {
                const int id = rows.Value(0).toInt();
                const QString stored = rows.Value(2).toString();
                SCOPED_TRACE(id);
                if (id > kRows || added(id)) {
                    EXPECT_EQ(stored, "???");  // job 2 and the added rows were not asked for
                    continue;
                }
                ++seen;
                EXPECT_FALSE(deleted(id));
                if (c.jobFilter && moved(id)) {
                    EXPECT_EQ(rows.Value(1).toInt(), 3);
                    EXPECT_EQ(stored, "???");  // it left the job the answers are stored in
                    continue;
                }
                EXPECT_EQ(stored, QString::number(status(id)));
                EXPECT_EQ(rows.Value(3).toString(), QString("HomeOperatorkey=%1\r\nCredits=1").arg(operatorKey(id)));
            }
            EXPECT_EQ(seen, kRows - 55);
        }

        // The selection: from the row of lID 600 (where it began) up to row 1 (lID 26), in
        // blocks around the rows of lID 150 to 154 (grid rows 125 to 129); with the job filter
        // the rows that left the job are no longer shown.
        const int lastSelected = 129 + 145 + 276 - (c.jobFilter ? 10 : 0);
        ASSERT_EQ(grid.Rows(), lastSelected + 1 + (c.jobFilter ? 0 : 100));
        EXPECT_EQ(grid.Row(), lastSelected);
        EXPECT_EQ(grid.TextMatrix(grid.Row(), 0), "600");
        EXPECT_EQ(grid.RowSel(), 1);
        EXPECT_EQ(grid.TextMatrix(grid.RowSel(), 0), "26");
        EXPECT_EQ(grid.SelectedRowBlocks(), (std::vector<ui::FlexGrid::RowBlock>{{1, 124}, {130, lastSelected}}));
        const std::vector<int32_t> selectedKeys = GridRowKeys(grid, SelectedGridRows(grid));
        std::vector<int32_t> survivors;
        for (int32_t id = 1; id <= kRows; ++id)
            if (!deleted(id) && !added(id) && !(c.jobFilter && moved(id))) survivors.push_back(id);
        EXPECT_EQ(selectedKeys, survivors);
        // A Delete now offers the selected rows that are left, and neither the added rows nor
        // anything of job 2.
        prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 45)}, ui::MsgBoxResult::OK);
        log->DeleteSelectedRows();
        prompts.VerifyAllShown();
        EXPECT_EQ(Db().Scalar("select group_concat(lID) from SendJournal where lJobID = 1").toString(),
                  "150,151,152,153,154");
        EXPECT_EQ(Db().Scalar("select count(*) from SendJournal where lJobID = 2").toInt(), 100);
        EXPECT_EQ(Db().Scalar("select count(*) from SendJournal where lJobID = 3").toInt(), c.jobFilter ? 10 : 0);
        log.reset();
        // The next round starts from the same rows.
        Db().Execute("DELETE FROM SendJournal");
        Db().Execute("DELETE FROM sqlite_sequence WHERE name = 'SendJournal'");
        addJournal();
    }
}

// The Send and Preview commands of the main window on a fixture database, against the simulated
// gateway on loopback: the questions in their order, the job and journal rows, the messages in
// batches with their references and send times, failures, and closing during a send.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

#include "../files/NotRegularFiles.h"
#include "../files/SmallFileSystem.h"
#include "DbFixtures.h"
#include "GatewaySimulator.h"
#include "MainWindowTestSupport.h"
#include "ParsedRequest.h"
#include "SyncWatch.h"
#include "db/Recordset.h"
#include "db/Transaction.h"
#include "foundation/DateTimeConversion.h"
#include "foundation/FileReading.h"
#include "foundation/LanguageTexts.h"
#include "foundation/LineListView.h"
#include "journals/frmSMSJobPreview.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "sending/SendJournal.h"
#include "sending/SendLock.h"
#include "sending/SubmitSMSBatch.h"
#include "telvio112/Yield.h"
#include "ui/FlexGrid.h"
#include "ui/FormRegistry.h"
#include "ui/ScriptedPromptService.h"
#include "vb/OleDate.h"
#include "vb/VbError.h"

using namespace client;
using gatewaysim::AuthState;
using gatewaysim::GatewaySimulator;

namespace {

constexpr const char* kTitle = "SMS Vantor 1.41";

double D(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return vb::ToOleDate(vb::CivilDateTime{y, mo, d, h, mi, s});
}

QString T(int n) {
    return GetLanguageText(kLanguageEnglish, n);
}

// The second of a reference "ddMMyyyyhhmmss_n", in seconds since 1970.
qint64 ReferenceSecond(const QByteArray& reference) {
    const QString t = QString::fromLatin1(reference.left(14));
    return QDateTime(QDate(t.mid(4, 4).toInt(), t.mid(2, 2).toInt(), t.left(2).toInt()),
                     QTime(t.mid(8, 2).toInt(), t.mid(10, 2).toInt(), t.mid(12, 2).toInt()), QTimeZone::utc())
        .toSecsSinceEpoch();
}

class SendCommand : public ::testing::Test {
protected:
    void SetUp() override {
        mwtest::EnsureApplication();
        port = sim.Start(1).front();
        sim.Model().AddAccount({"user", "secret", 1000, false, false, false});
        GatewaySimulator::WriteHostsFile(folder.Path() + "/smshosts01.txt", {port});
        folder.PutSetting("Userkey", "user");
        folder.PutSetting("Password", "secret");
        folder.PutSetting("Originator", "0041791234567");
        folder.PutSetting("IPConfiguration", "1");
    }
    void TearDown() override {
        telvio112::SetYieldHook({});
        ui::SetModalHook({});
    }
    void Load() {
        window = LoadMainWindow(state, QString());
        ASSERT_TRUE(window);
        window->SetSendClock([this] { return utcNow ? *utcNow : ConvertLocalTimeToUTC(now, true); });
        QObject::connect(window.get(), &QWidget::windowTitleChanged,
                         [this](const QString& caption) { captions << caption; });
        window->txtSMS->setPlainText("Hello <Name>");
    }
    void AddRecipients(int count) {
        for (int i = 1; i <= count; ++i)
            AddRecipient(QString("Name %1").arg(i), QString("0049170%1").arg(i, 5, 10, QChar('0')));
    }
    void AddRecipient(const QString& name, const QString& number) {
        ui::FlexGrid& grid = *window->grdRecipients;
        grid.AddItem(QString());
        grid.SetTextMatrix(grid.Rows() - 1, 0, name);
        grid.SetTextMatrix(grid.Rows() - 1, 1, number);
    }
    qint64 Count(const QString& sql) { return state.CurrentDatabase.Scalar(sql).toLongLong(); }
    // The send requests the gateway received, in order.
    std::vector<gatewaysim::ParsedRequest> SendRequests() {
        std::vector<gatewaysim::ParsedRequest> sends;
        for (const auto& record : sim.Records()) {
            QByteArray note;
            const auto parsed = gatewaysim::InterpretRequestItems(record.items, &note);
            if (parsed && parsed->method != "20" && parsed->method != "01") sends.push_back(*parsed);
        }
        return sends;
    }
    void ExpectConfirmation(ui::MsgBoxResult answer, const QString& typeName = "Text SMS") {
        prompts.ExpectMessageBox({.textContains = T(210) + typeName + T(211),
                                  .buttons = ui::MsgBoxButtons::OKCancel,
                                  .icon = ui::MsgBoxIcon::Information,
                                  .defaultButton = ui::MsgBoxDefault::Button1,
                                  .caption = QString(kTitle)},
                                 answer);
    }
    // A warning with only an OK button, as a Send that stops shows it.
    void ExpectWarning(const QString& text) {
        prompts.ExpectMessageBox({.textContains = text,
                                  .buttons = ui::MsgBoxButtons::OKOnly,
                                  .icon = ui::MsgBoxIcon::Exclamation,
                                  .caption = QString(kTitle)});
    }
    void ExpectSuccess() {
        prompts.ExpectMessageBox({.textContains = T(180),
                                  .buttons = ui::MsgBoxButtons::OKOnly,
                                  .icon = ui::MsgBoxIcon::Information,
                                  .caption = QString(kTitle)});
    }
    static QString Progress(int done, int total) {
        return QString("Processing Job... Task %1 of %2 completed.").arg(done).arg(total);
    }
    static QString Stopped(int done, int total) {
        return QString("Job stopped: %1 of %2 messages have been transmitted.").arg(done).arg(total);
    }

    ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
    mwtest::ProgramFolder folder;
    GatewaySimulator sim;
    quint16 port = 0;
    ClientState state;
    std::unique_ptr<frmSMSVantor> window;
    double now = D(2030, 1, 15, 10, 20, 30);  // the clock in local time, unless utcNow is set
    std::optional<double> utcNow;
    QStringList captions;
};

}  // namespace

TEST_F(SendCommand, WithoutRecipientsOnlyTheNoticeShows) {
    Load();
    prompts.ExpectMessageBox({.textContains = T(489),
                              .buttons = ui::MsgBoxButtons::OKOnly,
                              .icon = ui::MsgBoxIcon::Information,
                              .caption = QString(kTitle)});
    window->cmdSend->click();
    prompts.VerifyAllShown();
    EXPECT_TRUE(sim.Records().empty());
    EXPECT_EQ(Count("select count(*) from Jobs"), 0);
}

TEST_F(SendCommand, CancelInAnyQuestionWritesAndSendsNothing) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::vector<ui::MessageBoxExpectation> questions;  // the last one is cancelled
    };
    const ui::MessageBoxExpectation confirmation{.textContains = T(210)};
    const std::vector<Case> cases = {
        {"duplicates",
         [&] { AddRecipient("Again", "+49 170 00001"); },
         {{.textContains = T(491) + " 1 " + T(492) + "\r\n" + T(493),
           .buttons = ui::MsgBoxButtons::OKCancel,
           .icon = ui::MsgBoxIcon::Exclamation,
           .defaultButton = ui::MsgBoxDefault::Button2}}},
        {"past send time",
         [&] {
             state.DeferredDeliverySettings.UseDeferredDeliveryTime = true;
             state.DeferredDeliverySettings.SingleSMS = true;
             state.DeferredDeliverySettings.SingleSMSDeliveryTime = FormatDateText(now - 1.0 / 86400);
         },
         {{.textContains = T(494) + "\r\n" + T(495),
           .buttons = ui::MsgBoxButtons::OKCancel,
           .icon = ui::MsgBoxIcon::Exclamation,
           .defaultButton = ui::MsgBoxDefault::Button2}}},
        {"sender number locked",
         [&] {
             sim.Model().AddAccount({"user", "secret", 1000, false, false, true});
         },
         {{.textContains = T(813) + " '0041791234567' " + T(814)}}},
        {"notification number locked",
         [&] {
             sim.Model().AddAccount({"user", "secret", 1000, false, false, true});
             sim.Model().SetAuthState("user", "0041791234567", false, AuthState::Authorized);
             window->chkUseOTADeliveryNotifications->setChecked(true);
             window->txtRecipientDeliveryNotification->setText("0041797654321");
             window->chkDeliveryNotificationBuffered->setChecked(true);
         },
         {{.textContains = T(980) + " " + T(981)}}},
        {"notification warning",
         [&] {
             window->chkUseOTADeliveryNotifications->setChecked(true);
             window->chkDeliveryNotificationShowWarning->setChecked(true);
         },
         {{.textContains = T(924),
           .buttons = ui::MsgBoxButtons::OKCancel,
           .icon = ui::MsgBoxIcon::Information,
           .defaultButton = ui::MsgBoxDefault::Button2}}},
        {"confirmation", [] {}, {confirmation}},
    };
    for (const Case& c : cases) {
        state = ClientState{};
        captions.clear();
        sim.Model().AddAccount({"user", "secret", 1000, false, false, false});
        Load();
        AddRecipients(2);
        c.arrange();
        for (size_t q = 0; q + 1 < c.questions.size(); ++q)
            prompts.ExpectMessageBox(c.questions[q], ui::MsgBoxResult::OK);
        prompts.ExpectMessageBox(c.questions.back(), ui::MsgBoxResult::Cancel);
        window->cmdSend->click();
        prompts.VerifyAllShown();
        EXPECT_EQ(Count("select count(*) from Jobs"), 0) << c.what;
        EXPECT_EQ(Count("select count(*) from SendJournal"), 0) << c.what;
        EXPECT_TRUE(SendRequests().empty()) << c.what;
        EXPECT_TRUE(sim.Model().Messages().empty()) << c.what;
        window.reset();
    }
}

TEST_F(SendCommand, HundredAndOneMessagesGoOutInTwoBatchesWithProgress) {
    Load();
    AddRecipients(101);
    window->chkUseOTADeliveryNotifications->setChecked(true);  // automatic deactivation is on
    ExpectConfirmation(ui::MsgBoxResult::OK);
    ExpectSuccess();
    window->cmdSend->click();
    prompts.VerifyAllShown();

    const auto sends = SendRequests();
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[0].recipients.size(), 100u);
    EXPECT_EQ(sends[1].recipients.size(), 1u);
    // The reference: the clock's moment in UTC, "_" and the running number over all batches.
    EXPECT_EQ(sends[0].recipients[0].reference, "15012030092030_1");
    EXPECT_EQ(sends[1].recipients[0].reference, "15012030092030_101");
    EXPECT_EQ(sends[1].recipients[0].number, "004917000101");
    EXPECT_EQ(sends[0].recipients[4].messageData, "Hello Name 5");
    EXPECT_TRUE(sends[0].deferredTime.isEmpty());

    const qint64 jobId = Count("select max(lID) from Jobs");
    EXPECT_EQ(Count("select count(*) from Jobs"), 1);
    EXPECT_EQ(Count("select FNumberOfMessages from Jobs"), 101);
    EXPECT_EQ(
        Count(
            QString("select count(*) from SendJournal where lJobID = %1 and dDeferredDeliveryTime is null").arg(jobId)),
        101);
    ASSERT_GE(captions.size(), 3);
    EXPECT_EQ(captions.mid(captions.size() - 3), QStringList({Progress(100, 101), Progress(101, 101),
                                                              QString(kTitle) + " - Current Balance 899 Credits"}));
    EXPECT_FALSE(window->chkUseOTADeliveryNotifications->isChecked());
    EXPECT_FALSE(window->SendRunning());
}

TEST_F(SendCommand, ReferencesFollowTheUtcClockThroughTheHourTheClocksGoBack) {
    // 27 October 2030 in Berlin: 02:30 local time comes twice, at 00:30 and at 01:30 UTC.
    Load();
    AddRecipients(1);
    for (double utc : {D(2030, 10, 27, 0, 30, 0), D(2030, 10, 27, 1, 30, 0), D(2030, 10, 27, 1, 59, 59)}) {
        utcNow = utc;
        ExpectConfirmation(ui::MsgBoxResult::OK);
        ExpectSuccess();
        window->cmdSend->click();
        prompts.VerifyAllShown();
    }
    const auto sends = SendRequests();
    ASSERT_EQ(sends.size(), 3u);
    EXPECT_EQ(sends[0].recipients[0].reference, "27102030003000_1");
    EXPECT_EQ(sends[1].recipients[0].reference, "27102030013000_1");
    EXPECT_EQ(sends[2].recipients[0].reference, "27102030015959_1");
    EXPECT_EQ(Count("select count(distinct sTransactionReferenceNumber) from SendJournal"), 3);
}

TEST_F(SendCommand, AFailedBatchEndsTheJobAtOnce) {
    sim.Model().SetBalance("user", 100);  // enough for the first batch only
    Load();
    AddRecipients(101);
    window->chkUseOTADeliveryNotifications->setChecked(true);
    ExpectConfirmation(ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.textContains = "An Error has occured:\r\n",
                              .buttons = ui::MsgBoxButtons::OKOnly,
                              .icon = ui::MsgBoxIcon::Exclamation});
    window->cmdSend->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(sim.Model().Messages().size(), 100u);
    // The job row and the journal rows of both batches stay; the caption says the job stopped
    // and how far it came.
    EXPECT_EQ(Count("select count(*) from Jobs"), 1);
    EXPECT_EQ(Count("select count(*) from SendJournal"), 101);
    EXPECT_EQ(captions.mid(captions.size() - 2), QStringList({Progress(100, 101), Stopped(100, 101)}));
    EXPECT_TRUE(window->chkUseOTADeliveryNotifications->isChecked());
}

TEST_F(SendCommand, EachBatchLeavesOnlyWhenItsJournalRowsAreOnTheDisk) {
    // The syncs of the journal's log made off the window's thread (those that make a batch's rows
    // durable, and those after the job's other commits) are slowed down, and the first one after
    // the first batch has left (the second batch's) fails.
    dbtest::SyncWatch& watch = dbtest::SyncWatch::Install();  // before the database is opened
    watch.Reset();
    folder.PutSetting("Stepsize", "2");
    const std::thread::id windowThread = std::this_thread::get_id();
    struct Case {
        const char* what;
        bool secondFails;
    };
    for (const Case& c : {Case{"slow disk", false}, Case{"failing disk", true}}) {
        SCOPED_TRACE(c.what);
        sim.ClearRecords();
        watch.Reset();
        std::vector<size_t> requestsAtSync;  // batches the gateway had received when each sync ended
        bool failed = false;
        const dbtest::SyncWatch::ResetOnExit resetWatch(watch);  // before the action's locals go
        watch.SetAction([&](bool log, int) {
            if (!log || std::this_thread::get_id() == windowThread || dbtest::SyncWatch::InCheckpoint())
                return SQLITE_OK;
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            size_t requests = 0;
            for (const auto& record : sim.Records()) requests += record.method == "02" ? 1 : 0;
            // A sync that comes after another with the same batches out adds nothing to the order.
            if (requestsAtSync.empty() || requestsAtSync.back() != requests) requestsAtSync.push_back(requests);
            if (!c.secondFails || failed || requests != 1) return SQLITE_OK;
            failed = true;
            return SQLITE_IOERR_FSYNC;
        });
        Load();
        AddRecipients(5);  // batches of 2, 2 and 1
        ExpectConfirmation(ui::MsgBoxResult::OK);
        if (c.secondFails) {
            prompts.ExpectMessageBox(
                {.textContains = T(207) + "\r\nThe committed rows could not be written to the disk",
                 .buttons = ui::MsgBoxButtons::OKOnly,
                 .icon = ui::MsgBoxIcon::Exclamation});
        } else {
            ExpectSuccess();
        }
        window->cmdSend->click();
        prompts.VerifyAllShown();

        const auto sends = SendRequests();
        if (c.secondFails) {
            // The second batch never left; its rows stay unanswered and the job ends there.
            EXPECT_EQ(requestsAtSync, (std::vector<size_t>{0, 1}));
            ASSERT_EQ(sends.size(), 1u);
            EXPECT_EQ(Count("select count(*) from SendJournal"), 4);
            EXPECT_EQ(sim.Records().back().received.size(), 2u);  // user key and login, no request
            EXPECT_EQ(window->windowTitle(), Stopped(2, 5));
        } else {
            EXPECT_EQ(requestsAtSync, (std::vector<size_t>{0, 1, 2}));
            EXPECT_EQ(sends.size(), 3u);
            EXPECT_EQ(Count("select count(*) from SendJournal"), 5);
        }
        window.reset();
        state = ClientState{};
        folder.Open().Execute("delete from SendJournal");
    }
    watch.Reset();
}

TEST_F(SendCommand, PeriodicSeriesAreNumberedRecipientByRecipientAndSplitOverBatches) {
    folder.PutSetting("Stepsize", "5");
    Load();
    AddRecipient("Anna", "0041790000001");
    AddRecipient("Bert", "0041790000002");
    AddRecipient("Carl", "0041790000003");
    window->txtSMS->setPlainText("Hi <Name>");
    DeferredDeliverySettingsRecord& d = state.DeferredDeliverySettings;
    d.UseDeferredDeliveryTime = true;
    d.SingleSMS = false;
    d.PeriodicSMS = true;
    d.PeriodicSMSStartingDate = FormatDateText(D(2031, 1, 31, 10, 0, 0));
    d.NumberOfMessages = "3.5";  // rounds half to even: 4
    d.WaitingTime = "1";
    d.WaitingPeriod = 5;  // months
    ExpectConfirmation(ui::MsgBoxResult::OK);
    ExpectSuccess();
    window->cmdSend->click();
    prompts.VerifyAllShown();

    const auto sends = SendRequests();
    ASSERT_EQ(sends.size(), 3u);
    EXPECT_EQ(sends[0].recipients.size(), 5u);
    EXPECT_EQ(sends[1].recipients.size(), 5u);
    EXPECT_EQ(sends[2].recipients.size(), 2u);
    // Bert's series (messages 5 to 8) starts in the first batch and ends in the second.
    EXPECT_EQ(sends[0].recipients[4].number, "0041790000002");
    EXPECT_EQ(sends[1].recipients[2].number, "0041790000002");
    EXPECT_EQ(sends[1].recipients[3].number, "0041790000003");

    const double series[4] = {D(2031, 1, 31, 10), D(2031, 2, 28, 10), D(2031, 3, 28, 10), D(2031, 4, 28, 10)};
    const char* names[3] = {"Anna", "Bert", "Carl"};
    db::Recordset rs(state.CurrentDatabase, "select * from SendJournal order by lID");
    int k = 0;
    for (; !rs.Eof(); rs.MoveNext(), ++k) {
        ASSERT_LT(k, 12);
        EXPECT_NEAR(rs.Value("dDeferredDeliveryTime").toDouble(), series[k % 4], 1e-6) << k;
        EXPECT_EQ(rs.Value("sMessage").toString(), QString("Hi ") + names[k / 4]) << k;
        EXPECT_TRUE(rs.Value("sTransactionReferenceNumber").toString().endsWith(QString("_%1").arg(k + 1))) << k;
    }
    EXPECT_EQ(k, 12);
    // Each message carries its own text and time to the gateway.
    EXPECT_EQ(sends[2].recipients[1].messageData, "Hi Carl");
    EXPECT_EQ(sends[2].recipients[1].deferredTime, FormatGatewayTimestamp(series[3]).toLatin1());
    EXPECT_EQ(captions.mid(captions.size() - 4, 3), QStringList({Progress(5, 12), Progress(10, 12), Progress(12, 12)}));
}

TEST_F(SendCommand, ADeferredJobOfAnotherTypeSendsOneTimeAndNoTexts) {
    Load();
    AddRecipients(2);
    window->optSMSType[5]->setChecked(true);  // vCard
    window->txtVCardName->setText("Anna");
    window->txtVCardPhoneNumber->setText("0041791234567");
    DeferredDeliverySettingsRecord& d = state.DeferredDeliverySettings;
    d.UseDeferredDeliveryTime = true;
    d.SingleSMS = true;
    d.SingleSMSDeliveryTime = FormatDateText(now - 1);  // in the past: the user goes on
    prompts.ExpectMessageBox({.textContains = T(494)}, ui::MsgBoxResult::OK);
    ExpectConfirmation(ui::MsgBoxResult::OK, "VCard");
    ExpectSuccess();
    window->cmdSend->click();
    prompts.VerifyAllShown();

    const auto sends = SendRequests();
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].deferredTime, FormatGatewayTimestamp(now - 1).toLatin1());
    for (const auto& r : sends[0].recipients) {
        EXPECT_TRUE(r.messageData.isEmpty());
        EXPECT_TRUE(r.deferredTime.isEmpty());
    }
    EXPECT_EQ(Count("select count(*) from SendJournal where sMessage = '<VCard>'"), 2);
    EXPECT_EQ(Count("select count(distinct dDeferredDeliveryTime) from SendJournal"), 1);
}

TEST_F(SendCommand, WithoutJournalNoRowsAreWritten) {
    folder.PutSetting("SaveMessagesInSendJournal", "FALSE");
    Load();
    AddRecipients(1);
    ExpectConfirmation(ui::MsgBoxResult::OK);
    ExpectSuccess();
    window->cmdSend->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(sim.Model().Messages().size(), 1u);
    EXPECT_EQ(Count("select count(*) from Jobs"), 0);
    EXPECT_EQ(Count("select count(*) from SendJournal"), 0);
}

TEST_F(SendCommand, ASecondSendWaitsAndClosingWaitsUntilTheSendHasEnded) {
    Load();
    window->show();
    AddRecipients(1);
    bool acted = false;
    telvio112::SetYieldHook([&] {
        if (acted || !window->SendRunning()) return;
        acted = true;
        window->cmdSend->click();  // does not start
        window->close();           // waits
        EXPECT_TRUE(window->isVisible());
    });
    ExpectConfirmation(ui::MsgBoxResult::OK);
    ExpectSuccess();
    window->cmdSend->click();
    prompts.VerifyAllShown();
    telvio112::SetYieldHook({});
    EXPECT_TRUE(acted);
    EXPECT_EQ(SendRequests().size(), 1u);
    QApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(state.CurrentDatabase.IsOpen());
}

// The database moved to another drive in the middle of a Send (copied while the program waits
// for the gateway, then its name removed, as mv does across file systems): the batch after it is
// neither stored nor sent, the job stops, and the user is told once, after the run, where the copy
// of what the program held is. That copy holds every row stored, and the gateway got exactly the
// messages whose rows were stored; the moved file, copied while the program was writing, is sound
// but may lack the last of them.
TEST_F(SendCommand, ADatabaseMovedToAnotherDriveDuringASendStopsItAndIsToldOnce) {
    folder.PutSetting("Stepsize", "2");
    Load();
    AddRecipients(7);  // batches of 2, 2, 2 and 1
    const QString database = QFileInfo(folder.DatabasePath()).canonicalFilePath();
    QTemporaryDir drive;
    const QString moved = drive.filePath("SMSVantor.db");
    size_t sentWhenMoved = 0;
    telvio112::SetYieldHook([&] {
        // Inside the component's wait: no write of the program is under way.
        if (sentWhenMoved || !window->SendRunning() || SendRequests().empty()) return;
        sentWhenMoved = SendRequests().size();
        ASSERT_TRUE(QFile::copy(database, moved));
        ASSERT_EQ(::unlink(QFile::encodeName(database).constData()), 0);
    });
    ExpectConfirmation(ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.textContains = "was deleted or moved to another drive while the program had it open, "
                                              "and nothing more can be stored in it",
                              .buttons = ui::MsgBoxButtons::YesNo},
                             ui::MsgBoxResult::No);
    window->cmdSend->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.PendingCount() == 0; }, 20000));
    telvio112::SetYieldHook({});
    ASSERT_GT(sentWhenMoved, 0u);

    const int sent = static_cast<int>(sim.Model().Messages().size());
    EXPECT_EQ(sent, 2 * static_cast<int>(sentWhenMoved));
    EXPECT_EQ(window->windowTitle(), Stopped(sent, 7));
    const QString notice = prompts.Shown().back().text;
    const QFileInfo old(database);
    const QStringList copies = old.dir().entryList({old.completeBaseName() + ".saved-*.db"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    const QString saved = old.dir().filePath(copies.front());
    EXPECT_TRUE(notice.contains(saved)) << notice.toStdString();
    window.reset();
    state = ClientState{};
    for (const QString& file : {moved, saved}) {
        SCOPED_TRACE(file.toStdString());
        db::Database d = db::Database::OpenReadOnly(file);
        EXPECT_EQ(d.Scalar("pragma integrity_check").toString(), "ok");
        if (file == moved) {
            EXPECT_LE(d.Scalar("select count(*) from SendJournal").toInt(), sent);
            continue;
        }
        EXPECT_EQ(d.Scalar("select count(*) from SendJournal").toInt(), sent);
        EXPECT_EQ(d.Scalar("select count(*) from Jobs").toInt(), 1);
    }
}

// The database moved to a slow drive during a Send, as mv to a USB stick does: a copy in pieces
// of 64 KiB, one after each request that reaches the gateway, while the program goes on
// committing and checkpointing (the moved file may mix pages of before and after), then the name
// removed. The Send stops at its next batch; the one notice names the program's copy as the
// database to go on with, and that copy holds exactly the messages the gateway has.
TEST_F(SendCommand, ASlowMoveToAnotherDriveDuringASendPointsToTheCopyThatHoldsWhatTheGatewayHas) {
    testfs::RunAlone(QStringLiteral("SendCommand.DISABLED_SlowMoveOnTheOtherDrive"), 64 * 1024 * 1024);
}

TEST_F(SendCommand, DISABLED_SlowMoveOnTheOtherDrive) {
    folder.PutSetting("Stepsize", "1");
    {
        // A journal of earlier jobs: the file has pieces enough for the commits to change
        // pages the copy has taken already.
        db::Database d = folder.Open();
        db::Transaction tx(d);
        for (int i = 1; i <= 3000; ++i)
            d.Execute("insert into SendJournal (lJobID, sRecipient, sTransactionReferenceNumber) values (0, ?, ?)",
                      {QString("0049171%1").arg(i, 5, 10, QChar('0')), QString("EARLIER_%1").arg(i)});
        tx.Commit();
    }
    Load();
    const QString database = QFileInfo(folder.DatabasePath()).canonicalFilePath();
    const QString moved = testfs::Folder() + "/SMSVantor.db";
    // Enough batches for the copy and more: one piece of the file after each request.
    const int recipients = static_cast<int>(QFileInfo(database).size() / 65536) + 8;
    AddRecipients(recipients);
    QProcess copier;
    copier.start("sh", {"-c",
                        "i=0; while read -r _; do "
                        "  if [ $((i * 65536)) -ge $(stat -c %s \"$0\") ]; then rm -- \"$0\"; echo moved; exit 0; fi; "
                        "  dd if=\"$0\" of=\"$1\" bs=65536 skip=$i seek=$i count=1 conv=notrunc status=none; "
                        "  i=$((i + 1)); echo piece; "
                        "done",
                        database, moved});
    ASSERT_TRUE(copier.waitForStarted());
    size_t requestsSeen = 0;
    bool gone = false;
    telvio112::SetYieldHook([&] {
        // A piece for each request that has reached the gateway, while the Send goes on.
        const size_t requests = SendRequests().size();
        if (gone || !window->SendRunning() || requests == requestsSeen) return;
        requestsSeen = requests;
        copier.write("next\n");
        ASSERT_TRUE(copier.waitForReadyRead(10000));
        gone = copier.readAll().contains("moved");
    });
    ExpectConfirmation(ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox(
        {.textContains = "That copy is the database to go on with", .buttons = ui::MsgBoxButtons::YesNo},
        ui::MsgBoxResult::No);
    window->cmdSend->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.PendingCount() == 0; }, 20000));
    telvio112::SetYieldHook({});
    copier.closeWriteChannel();
    copier.waitForFinished();
    ASSERT_TRUE(gone);
    prompts.VerifyAllShown();

    const QFileInfo old(database);
    const QStringList copies = old.dir().entryList({old.completeBaseName() + ".saved-*.db"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    const QString saved = old.dir().filePath(copies.front());
    EXPECT_TRUE(prompts.Shown().back().text.contains(saved)) << prompts.Shown().back().text.toStdString();
    window.reset();
    state = ClientState{};
    // What the gateway has, reference by reference, and what plain SQLite finds in the copy.
    QSet<QByteArray> atGateway;
    for (const auto& request : SendRequests())
        for (const auto& r : request.recipients) atGateway.insert(r.reference);
    ASSERT_FALSE(atGateway.isEmpty());
    EXPECT_LT(atGateway.size(), recipients);  // the Send stopped
    EXPECT_EQ(static_cast<qsizetype>(sim.Model().Messages().size()), atGateway.size());
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(saved).constData(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    QSet<QByteArray> inCopy;
    QByteArray check;
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(handle, "select sTransactionReferenceNumber from SendJournal where lJobID <> 0", -1,
                                 &st, nullptr),
              SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) inCopy.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    ASSERT_EQ(sqlite3_prepare_v2(handle, "pragma integrity_check", -1, &st, nullptr), SQLITE_OK);
    if (sqlite3_step(st) == SQLITE_ROW) check = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(handle);
    EXPECT_EQ(check, "ok");
    EXPECT_EQ(inCopy, atGateway);
}

TEST_F(SendCommand, PreviewListsEveryRecipientsPersonalText) {
    Load();
    window->optSMSType[5]->setChecked(true);  // the preview takes the text SMS whatever is selected
    QStringList lines;
    ui::SetModalHook([&](QWidget* form) {
        auto* preview = qobject_cast<frmSMSJobPreview*>(form);
        ASSERT_NE(preview, nullptr);
        for (int i = 0; i < preview->lstPreview->Count(); ++i) lines << preview->lstPreview->LineText(i);
    });
    prompts.ExpectMessageBox({.textContains = T(653), .icon = ui::MsgBoxIcon::Information});
    window->cmdPreviewSMSJob->click();
    prompts.VerifyAllShown();
    EXPECT_TRUE(lines.isEmpty());

    AddRecipient("Anna", "0041790000001");
    AddRecipient(QString(160, 'x'), "0041790000002");
    window->cmdPreviewSMSJob->click();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "SMS: 1 / Characters: 10 / Hello Anna");
    EXPECT_EQ(lines[1], "SMS: 2 / Characters: 166 / Hello " + QString(160, 'x'));
    EXPECT_EQ(prompts.Shown().size(), 1u);
}

TEST_F(SendCommand, ARunningJobSendsWhatWasConfirmedWhateverIsDoneToTheWindow) {
    // Each action is tried from the component's yield hook during the first of five batches: the
    // window's controls for it must be greyed out, and the change made to the window or the
    // state behind the lock's back must not reach the job.
    using Control = mwtest::RunControl;
    struct Action {
        const char* what;
        std::function<std::vector<Control>()> controls;
        std::function<void()> bypass;
    };
    const QString other = folder.MakeDatabase("Other.db");
    bool settingsOpened = false;
    const std::vector<Action> actions = {
        {"clear list",
         [&] {
             return std::vector<Control>{window->cmdClearList, window->mnuClearList02};
         },
         [&] {
             window->cmdClearList_Click();
             window->grdRecipients->SetRows(1);
         }},
        {"remove a row",
         [&] {
             return std::vector<Control>{window->cmdRemove, window->mnuRemoveFromRecipientList02, window->txtRecipient,
                                         window->cmdAddToRecipientList};
         },
         [&] {
             window->grdRecipients->SetRow(1);
             window->RemoveSelectedRecipients();
             window->grdRecipients->RemoveItem(1);
             window->AppendRecipientRow("Late", "0049170099999");
         }},
        {"change the SMS type",
         [&] {
             return std::vector<Control>{window->optSMSType[5], window->cmdSend};
         },
         [&] { window->optSMSType[5]->setChecked(true); }},
        {"edit the text",
         [&] {
             return std::vector<Control>{window->txtSMS, window->chkFlashingSMS, window->cmdTemplateCopy};
         },
         [&] { window->txtSMS->setPlainText("Changed <Name>"); }},
        {"change the schedule", [&] { return std::vector<Control>{window->cmdDeferredDeliveryTime}; },
         [&] {
             DeferredDeliverySettingsRecord& d = state.DeferredDeliverySettings;
             d.UseDeferredDeliveryTime = true;
             d.SingleSMS = true;
             d.SingleSMSDeliveryTime = FormatDateText(now + 1);
         }},
        {"Open Database",
         [&] {
             return std::vector<Control>{window->mnuOpenDatabase, window->mnuImportTextfiles, window->mnuSendlog};
         },
         [&] { EXPECT_FALSE(window->OpenDatabaseFile(other)); }},
        {"General Settings",
         [&] {
             return std::vector<Control>{window->mnuGeneralSettings, window->mnuLanguage[2], window->mnuOriginators,
                                         window->txtUserkey, window->txtOriginator};
         },
         [&] {
             window->mnuGeneralSettings->trigger();
             state.SaveMessagesInSendJournal = false;
             window->txtOriginator->setText("Other");
         }},
        {"phone book and notifications",
         [&] {
             return std::vector<Control>{window->cmdAddNew,
                                         window->cmdDelete,
                                         window->cmdAddRecipientsFromPhonebook,
                                         window->txtFilter,
                                         window->chkUseOTADeliveryNotifications,
                                         window->txtPathLogo,
                                         window->chkRandomLogo,
                                         window->cmdRandomLogoRefresh};
         },
         [&] { window->chkUseOTADeliveryNotifications->setChecked(true); }},
        {"a second send", [&] { return std::vector<Control>{window->cmdSend}; }, [&] { window->cmdSend_Click(); }},
        // No message box, dialog or popup menu opens inside the exchange (the scripted prompts
        // refuse any that is not expected).
        {"the version box, the templates and the popup menus",
         [&] {
             return std::vector<Control>{window->mnuInfoItems[1], window->txtTemplateMessage, window->cmdTemplateAddnew,
                                         window->cmdTemplateSave, window->cmdTemplateDelete};
         },
         [&] {
             window->mnuInfoItems[1]->trigger();
             window->cmdTemplateDelete_Click();
             window->cmdTemplateAddnew_Click();
             window->ShowRecipientsPopupMenu();
             emit window->grdPhonebook->MouseDown(Qt::RightButton, Qt::NoModifier, 100, 400);
         }},
    };

    folder.PutSetting("Stepsize", "1");
    for (const Action& action : actions) {
        SCOPED_TRACE(action.what);
        state = ClientState{};
        sim.ClearRecords();
        {
            db::Database file = folder.Open();
            file.Execute("delete from SendJournal");
            file.Execute("delete from Jobs");
        }
        Load();
        window->SetGeneralSettingsOpener([&](frmSMSVantor&) { settingsOpened = true; });
        AddRecipients(5);
        std::vector<bool> before;
        for (const Control& c : action.controls()) before.push_back(mwtest::IsEnabled(c));
        bool acted = false;
        telvio112::SetYieldHook([&] {
            // The first batch is on its way once its journal row is committed.
            if (acted || !window->SendRunning() || Count("select count(*) from SendJournal") == 0) return;
            acted = true;
            for (const Control& c : action.controls()) EXPECT_FALSE(mwtest::IsEnabled(c));
            // Scrolling and the tabs stay live.
            EXPECT_TRUE(window->grdRecipients->isEnabled());
            EXPECT_TRUE(window->lstCurrentJob->isEnabled());
            EXPECT_TRUE(window->TabMain->tabBar()->isEnabled());
            action.bypass();
        });
        ExpectConfirmation(ui::MsgBoxResult::OK);
        ExpectSuccess();
        window->cmdSend->click();
        prompts.VerifyAllShown();
        telvio112::SetYieldHook({});
        EXPECT_TRUE(acted);
        EXPECT_FALSE(settingsOpened);
        EXPECT_FALSE(state.Runs.Active());

        // The gateway received the confirmed job: five text messages, one per batch, in order.
        const auto sends = SendRequests();
        ASSERT_EQ(sends.size(), 5u);
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(sends[i].recipients.size(), 1u);
            EXPECT_EQ(sends[i].method, sends[0].method);
            EXPECT_EQ(sends[i].originator, "0041791234567");
            EXPECT_TRUE(sends[i].deferredTime.isEmpty());
            const auto& r = sends[i].recipients[0];
            EXPECT_EQ(r.number, QString("0049170%1").arg(i + 1, 5, 10, QChar('0')).toLatin1()) << i;
            EXPECT_EQ(r.messageData, QString("Hello Name %1").arg(i + 1).toLatin1()) << i;
            EXPECT_TRUE(r.deferredTime.isEmpty());
        }
        EXPECT_EQ(state.DatabasePath, folder.DatabasePath());
        // Its journal: the job row as confirmed and one row per message, all of this job.
        db::Recordset job(state.CurrentDatabase, "select * from Jobs");
        ASSERT_FALSE(job.Eof());
        EXPECT_EQ(job.Value("FSMSType").toString(), "Text SMS");
        EXPECT_EQ(job.Value("FSendingType").toString(), "Immediately");
        EXPECT_EQ(job.Value("FNumberOfRecipients").toLongLong(), 5);
        db::Recordset rs(state.CurrentDatabase, "select * from SendJournal order by lID");
        int k = 0;
        for (; !rs.Eof(); rs.MoveNext(), ++k) {
            ASSERT_LT(k, 5);
            EXPECT_EQ(rs.Value("sRecipient").toString(), QString("0049170%1").arg(k + 1, 5, 10, QChar('0')));
            EXPECT_EQ(rs.Value("sMessage").toString(), QString("Hello Name %1").arg(k + 1));
            EXPECT_EQ(rs.Value("lJobID").toLongLong(), job.Value("lID").toLongLong());
            EXPECT_TRUE(rs.Value("dDeferredDeliveryTime").isNull());
        }
        EXPECT_EQ(k, 5);
        // The controls have their states back.
        std::vector<bool> after;
        for (const Control& c : action.controls()) after.push_back(mwtest::IsEnabled(c));
        EXPECT_EQ(after, before);
        window.reset();
    }
}

TEST_F(SendCommand, TheLockEndsWithARunThatRaised) {
    // A schedule whose time is no date makes the Send raise after the run began.
    Load();
    AddRecipients(2);
    DeferredDeliverySettingsRecord& d = state.DeferredDeliverySettings;
    d.UseDeferredDeliveryTime = true;
    d.SingleSMS = true;
    d.SingleSMSDeliveryTime = "no date";
    bool lockedMeanwhile = false;
    const int listener = state.Runs.AddListener([&](bool active) {
        if (active) lockedMeanwhile = !window->cmdClearList->isEnabled() && !window->mnuOpenDatabase->isEnabled();
    });
    ExpectWarning(T(207) + "\r\nType mismatch");
    window->cmdSend->click();
    prompts.VerifyAllShown();
    state.Runs.RemoveListener(listener);
    EXPECT_TRUE(lockedMeanwhile);
    EXPECT_FALSE(state.Runs.Active());
    EXPECT_FALSE(window->SendRunning());
    for (QWidget* w : {static_cast<QWidget*>(window->cmdClearList), static_cast<QWidget*>(window->txtSMS),
                       static_cast<QWidget*>(window->optSMSType[0]), static_cast<QWidget*>(window->cmdSend)})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(window->mnuOpenDatabase->isEnabled());
    EXPECT_TRUE(SendRequests().empty());

    // The next run starts.
    d.UseDeferredDeliveryTime = false;
    ExpectConfirmation(ui::MsgBoxResult::OK);
    ExpectSuccess();
    window->cmdSend->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(SendRequests().size(), 1u);
}

TEST_F(SendCommand, JobsNeverShareASecondOfTheirReferencesAlsoAfterARestart) {
    // The Send's clock stands still: every job starts in the same second.
    utcNow = D(2030, 1, 15, 9, 20, 30);
    Load();
    AddRecipients(2);
    for (int job = 0; job < 3; ++job) {
        if (job == 2) {
            // Another program instance on the same database.
            window.reset();
            state = ClientState{};
            Load();
            AddRecipients(2);
        }
        ExpectConfirmation(ui::MsgBoxResult::OK);
        ExpectSuccess();
        window->cmdSend->click();
        prompts.VerifyAllShown();
    }
    const auto sends = SendRequests();
    ASSERT_EQ(sends.size(), 3u);
    const std::vector<std::vector<QByteArray>> expected{{"15012030092030_1", "15012030092030_2"},
                                                        {"15012030092031_1", "15012030092031_2"},
                                                        {"15012030092032_1", "15012030092032_2"}};
    for (size_t j = 0; j < sends.size(); ++j) {
        ASSERT_EQ(sends[j].recipients.size(), 2u);
        for (size_t m = 0; m < 2; ++m) EXPECT_EQ(sends[j].recipients[m].reference, expected[j][m]) << j << m;
    }
    EXPECT_EQ(Count("select count(distinct sTransactionReferenceNumber) from SendJournal"), 6);
    // In the database: the last second used, in seconds since 1970.
    EXPECT_EQ(Count("select SettingValue from Settings where SettingType = 'LastTransactionReferenceSecond'"),
              QDateTime(QDate(2030, 1, 15), QTime(9, 20, 32), QTimeZone::utc()).toSecsSinceEpoch());

    // A clock that has passed the recorded seconds is used as it is.
    utcNow = D(2030, 1, 15, 9, 21, 0);
    ExpectConfirmation(ui::MsgBoxResult::OK);
    ExpectSuccess();
    window->cmdSend->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(SendRequests().back().recipients[0].reference, "15012030092100_1");
}

TEST_F(SendCommand, NoJobReusesASecondThatAnEarlierJobsReferencesCarried) {
    // Each job spans seconds (its clock advances with every reference), and the job after it
    // finds the clock set back to where the first job began: the seconds come from what the
    // database records, journalled or not, in the same instance or after a restart.
    folder.PutSetting("Stepsize", "2");
    const double start = D(2030, 1, 15, 9, 20, 30);
    int ticks = 0;
    bool advancing = true;
    const auto prepare = [&] {
        window->SetSendClock([&] { return start + (advancing ? ticks++ : 0) / 86400.0; });
        AddRecipients(5);  // batches of 2, 2 and 1
    };
    Load();
    prepare();
    struct Case {
        const char* what;
        bool journal;
        bool restart;
    };
    const Case cases[] = {{"journalled", true, false},
                          {"not journalled", false, false},
                          {"journalled, after a restart", true, true},
                          {"not journalled, after a restart", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.restart) {
            window.reset();
            state = ClientState{};
            Load();
            prepare();
        }
        state.SaveMessagesInSendJournal = c.journal;
        for (const bool advance : {true, false}) {
            advancing = advance;
            ExpectConfirmation(ui::MsgBoxResult::OK);
            ExpectSuccess();
            window->cmdSend->click();
            prompts.VerifyAllShown();
        }
    }
    // Every job's seconds lie after all seconds of the jobs before it.
    const auto second = ReferenceSecond;
    const auto sends = SendRequests();
    ASSERT_EQ(sends.size(), 8u * 3u);
    qint64 newest = 0;
    QSet<QByteArray> references;
    for (size_t j = 0; j < sends.size(); ++j) {
        const bool firstBatchOfAJob = j % 3 == 0;
        for (const auto& r : sends[j].recipients) {
            if (firstBatchOfAJob && &r == &sends[j].recipients.front()) {
                EXPECT_GT(second(r.reference), newest) << "batch " << j << " " << r.reference.toStdString();
            }
            newest = std::max(newest, second(r.reference));
            references.insert(r.reference);
        }
    }
    EXPECT_EQ(references.size(), 8 * 5);
    EXPECT_GT(newest, second("15012030092035"));  // the first job alone spanned seconds
    EXPECT_EQ(Count("select SettingValue from Settings where SettingType = 'LastTransactionReferenceSecond'"), newest);
    EXPECT_EQ(Count("select count(*) from SendJournal"), 4 * 5);
}

TEST_F(SendCommand, AClockSetBackDuringAJobNeverGivesItsLaterReferencesEarlierSeconds) {
    // The clock advances a second with each reading, and is set back five seconds after the
    // sixth: the job's references after that keep to the newest second it has used.
    folder.PutSetting("Stepsize", "3");
    Load();
    const double start = D(2030, 1, 15, 9, 20, 30);
    int readings = 0;
    window->SetSendClock([&] {
        const int n = readings++;
        return start + (n < 6 ? n : n - 5) / 86400.0;
    });
    AddRecipients(8);  // batches of 3, 3 and 2
    ExpectConfirmation(ui::MsgBoxResult::OK);
    ExpectSuccess();
    window->cmdSend->click();
    prompts.VerifyAllShown();
    ASSERT_GT(readings, 7);  // the clock went back while the job ran
    std::vector<QByteArray> references;
    for (const auto& send : SendRequests())
        for (const auto& r : send.recipients) references.push_back(r.reference);
    ASSERT_EQ(references.size(), 8u);
    qint64 newest = 0;
    for (size_t k = 0; k < references.size(); ++k) {
        EXPECT_TRUE(references[k].endsWith("_" + QByteArray::number(static_cast<int>(k) + 1)));
        EXPECT_GE(ReferenceSecond(references[k]), newest) << references[k].toStdString();
        newest = std::max(newest, ReferenceSecond(references[k]));
    }
    EXPECT_EQ(Count("select SettingValue from Settings where SettingType = 'LastTransactionReferenceSecond'"), newest);
}

TEST_F(SendCommand, AFileOfAnEarlierBuildContinuesAfterItsJournalsNewestReference) {
    // Journal rows of an earlier build, in no order of time, and no second recorded.
    {
        db::Database file = folder.Open();
        db::Transaction tx(file);
        for (int i = 0; i < 600; ++i) {
            const int minute = (i * 37) % 60;
            file.Execute("insert into SendJournal (sTransactionReferenceNumber) values (?)",
                         {QString("150120300") + QString::number(8 + i % 2) +
                          QString("%1").arg(minute, 2, 10, QChar('0')) + "00_" + QString::number(i)});
        }
        tx.Commit();
    }
    utcNow = D(2030, 1, 15, 8, 0, 0);  // a clock behind the journal
    Load();
    AddRecipients(2);
    ExpectConfirmation(ui::MsgBoxResult::OK);
    ExpectSuccess();
    window->cmdSend->click();
    prompts.VerifyAllShown();
    ASSERT_EQ(SendRequests().size(), 1u);
    // The newest reference is of 09:59:00 UTC (the odd rows' latest minute).
    EXPECT_EQ(SendRequests()[0].recipients[0].reference, "15012030095901_1");
}

TEST_F(SendCommand, AJobRefusedAtItsFirstBatchDoesNotLeaveTheCaptionOfAnEarlierJob) {
    folder.PutSetting("Stepsize", "2");
    sim.Model().SetBalance("user", 2);  // the first batch of the first job, nothing more
    Load();
    const auto sendRefused = [&](int recipients) {
        window->grdRecipients->SetRows(1);
        AddRecipients(recipients);
        ExpectConfirmation(ui::MsgBoxResult::OK);
        prompts.ExpectMessageBox({.textContains = "An Error has occured:\r\n",
                                  .buttons = ui::MsgBoxButtons::OKOnly,
                                  .icon = ui::MsgBoxIcon::Exclamation});
        window->cmdSend->click();
        prompts.VerifyAllShown();
    };
    sendRefused(5);
    EXPECT_EQ(window->windowTitle(), Stopped(2, 5));
    // Refused at its first batch, with no progress of its own shown: it says how far it came.
    sendRefused(1);
    EXPECT_EQ(window->windowTitle(), Stopped(0, 1));
    // A caption that something else set since stays.
    window->mnuLanguage[1]->trigger();
    const QString title = window->windowTitle();
    ASSERT_EQ(title, QString(kTitle));
    sendRefused(1);
    EXPECT_EQ(window->windowTitle(), title);
}

TEST_F(SendCommand, ASendWhileAnotherHoldsTheDatabaseSendsNothing) {
    Load();
    AddRecipients(3);
    const auto expectRefused = [&](const QString& text) {
        ExpectConfirmation(ui::MsgBoxResult::OK);
        ExpectWarning(text);
        window->cmdSend->click();
        prompts.VerifyAllShown();
        EXPECT_TRUE(SendRequests().empty());
        EXPECT_EQ(Count("select count(*) from Jobs"), 0);
        EXPECT_EQ(Count("select count(*) from SendJournal"), 0);
        EXPECT_FALSE(state.Runs.Active());
        EXPECT_TRUE(window->cmdSend->isEnabled());
    };

    {
        SCOPED_TRACE("another program sending");
        // Another instance of the program holds the database file's lock, reaching the file by a
        // name of its own. It says when it holds the lock, and lets it go when its input ends.
        const QString otherName = folder.Path() + "/other-name.db";
        ASSERT_TRUE(QFile::link(folder.DatabasePath(), otherName));
        QProcess holder;
        holder.start(QStringLiteral(SEND_LOCK_PEER), {otherName});
        ASSERT_TRUE(holder.waitForStarted(60000));
        ASSERT_TRUE(holder.waitForReadyRead(60000));
        ASSERT_EQ(QString::fromLocal8Bit(holder.readLine()).trimmed(), "Held");
        ASSERT_EQ(SendLock::TryAcquire(state.CurrentDatabase).Outcome(), SendLock::Result::Busy);
        const QString busy = T(1041);
        expectRefused(busy.left(busy.indexOf("<")) + folder.DatabasePath());
        // The lock goes with the process that held it: once it has ended, the file is free.
        holder.closeWriteChannel();
        ASSERT_TRUE(holder.waitForFinished(60000));
        EXPECT_EQ(SendLock::TryAcquire(state.CurrentDatabase).Outcome(), SendLock::Result::Held);
    }
    {
        SCOPED_TRACE("a second name of the file");
        const QString link = folder.Path() + "/second-name.db";
        ASSERT_EQ(::link(QFile::encodeName(folder.DatabasePath()).constData(), QFile::encodeName(link).constData()), 0);
        const QString failed = T(1042);
        expectRefused(failed.left(failed.indexOf("<")) + folder.DatabasePath() + failed.mid(failed.indexOf(">") + 1) +
                      "\r\nThe database file has 2 names (hard links)");
        ASSERT_TRUE(QFile::remove(link));
    }
    {
        SCOPED_TRACE("a database that cannot tell the last second of its references");
        db::Database other = folder.Open();
        other.Execute("alter table Settings rename to KeptSettings");
        other.Execute(
            "create view Settings as select 'LastTransactionReferenceSecond' as SettingType, "
            "abs(-9223372036854775807 - 1) as SettingValue");
        const QString failed = T(1042);
        expectRefused(failed.left(failed.indexOf("<")) + folder.DatabasePath() + failed.mid(failed.indexOf(">") + 1) +
                      "\r\ninteger overflow");
        other.Execute("drop view Settings");
        other.Execute("alter table KeptSettings rename to Settings");
    }
    // Once its messages are handed over the job lets the database go: when it reports success
    // (before the balance query) the lock is free.
    class LockAtSuccess : public ui::PromptService {
    public:
        LockAtSuccess(ui::PromptService& prompts, db::Database database)
            : prompts_(prompts), database_(std::move(database)), previous_(ui::InstallPromptService(this)) {}
        ~LockAtSuccess() override { ui::InstallPromptService(previous_); }
        ui::MsgBoxResult ShowMessageBox(const ui::MessageBoxRequest& request) override {
            if (request.text.contains(T(180)))
                free = SendLock::TryAcquire(database_).Outcome() == SendLock::Result::Held;
            return prompts_.ShowMessageBox(request);
        }
        std::optional<QString> ShowFileDialog(const ui::FileDialogRequest& request) override {
            return prompts_.ShowFileDialog(request);
        }
        std::optional<ui::FontChoice> ShowFontDialog(const ui::FontDialogRequest& request) override {
            return prompts_.ShowFontDialog(request);
        }
        QAction* ShowPopupMenu(const ui::PopupMenuRequest& request) override { return prompts_.ShowPopupMenu(request); }
        std::optional<bool> free;

    private:
        ui::PromptService& prompts_;
        db::Database database_;
        ui::PromptService* previous_;
    } atSuccess(prompts, state.CurrentDatabase);
    ExpectConfirmation(ui::MsgBoxResult::OK);
    ExpectSuccess();
    window->cmdSend->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(SendRequests().size(), 1u);
    EXPECT_EQ(atSuccess.free, true);
}

TEST_F(SendCommand, AJobWhoseFileIsTheOpenDatabaseWritesAndSendsNothing) {
    // The component would read the file by hand, and its close would drop the database's locks.
    Load();
    AddRecipients(2);
    window->optSMSType[3]->setChecked(true);  // ringtone
    window->txtPathRingtone->setText(folder.DatabasePath() + "-shm");
    ExpectConfirmation(ui::MsgBoxResult::OK, "Ringtone");
    ExpectWarning(T(207) + "\r\nThe file '" + folder.DatabasePath() + "-shm' is the open database");
    window->cmdSend->click();
    prompts.VerifyAllShown();
    EXPECT_TRUE(SendRequests().empty());
    EXPECT_EQ(Count("select count(*) from Jobs"), 0);
    EXPECT_EQ(Count("select count(*) from SendJournal"), 0);
    EXPECT_GE(dbtest::PosixLocksHeld(folder.DatabasePath() + "-shm"), 1);
    EXPECT_EQ(SendLock::TryAcquire(state.CurrentDatabase).Outcome(), SendLock::Result::Held);
}

TEST_F(SendCommand, AJobWhoseFileOrHostsFileIsNoRegularFileWritesAndSendsNothing) {
    Load();
    AddRecipients(2);
    window->optSMSType[3]->setChecked(true);  // ringtone
    const QString ringtone = folder.Path() + "/tune.ott";
    const QString hosts = folder.Path() + "/smshosts01.txt";
    struct File {
        const char* name;
        QString path;
        qint64 bound;  // 0: a file of any length is taken (the component refuses a long payload)
    };
    for (const File& file : {File{"ringtone", ringtone, 0}, File{"hosts file", hosts, kHostsFileBytes}}) {
        for (const testfiles::Case& c : testfiles::Cases()) {
            if (c.kind == testfiles::Kind::OverLarge && file.bound == 0) continue;
            SCOPED_TRACE(std::string(file.name) + ", " + c.name);
            QFile::copy(hosts, hosts + ".kept");
            {
                QFile f(ringtone);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("tune");
            }
            window->txtPathRingtone->setText(ringtone);
            testfiles::Make(c.kind, file.path, file.bound + 1);
            testfiles::Watchdog watchdog(file.path);
            // The hosts file is refused before the gateway checks the sender; the ringtone once
            // the job is confirmed.
            if (file.path == ringtone) ExpectConfirmation(ui::MsgBoxResult::OK, "Ringtone");
            ExpectWarning(T(207) + "\r\nThe file " + file.path + " was not read: it " +
                          (c.kind == testfiles::Kind::OverLarge ? QString("is larger than %1 bytes").arg(file.bound)
                                                                : QString("is not a regular file")));
            window->cmdSend->click();
            prompts.VerifyAllShown();
            EXPECT_FALSE(watchdog.Fired()) << "the Send waited on the pipe";
            EXPECT_TRUE(SendRequests().empty());
            EXPECT_EQ(Count("select count(*) from Jobs"), 0);
            EXPECT_EQ(Count("select count(*) from SendJournal"), 0);
            testfiles::Remove(file.path);
            if (file.path == hosts) {
                ASSERT_TRUE(QFile::rename(hosts + ".kept", hosts));
            }
            QFile::remove(hosts + ".kept");
        }
    }
    // The installation's file naming the notification receiver: refused likewise.
    const QString conf = folder.Path() + "/SMSVantor.conf";
    for (const testfiles::Case& c : testfiles::Cases()) {
        SCOPED_TRACE(std::string("configuration, ") + c.name);
        testfiles::Make(c.kind, conf, kConfigFileBytes + 1);
        testfiles::Watchdog watchdog(conf);
        try {
            NotificationReceiverBaseAddress(kLanguageEnglish);
            ADD_FAILURE() << "an address";
        } catch (const vb::VbError& e) {
            EXPECT_TRUE(e.Description().startsWith("The file " + conf + " was not read"))
                << e.Description().toStdString();
        }
        EXPECT_FALSE(watchdog.Fired()) << "the configuration's reader waited on the pipe";
        testfiles::Remove(conf);
    }
    EXPECT_EQ(NotificationReceiverBaseAddress(kLanguageEnglish), "http://www.telvio112.invalid/notification");
}

TEST_F(SendCommand, ANumberTheJournalCannotHoldWholeStopsTheJobBeforeAnythingIsWritten) {
    Load();
    const QString tooLong = "0049 170 1234567 8901";  // 21 characters
    ASSERT_EQ(tooLong.size(), 21);
    AddRecipient("Anna", "0049170111");
    AddRecipient("Ben", QString(20, '1'));  // exactly what the journal holds
    AddRecipient("Carl", tooLong);
    // The row and the number named.
    QString named = T(1040);
    named.replace(named.indexOf("<"), 5, "3");
    named.replace(named.indexOf("<"), 5, tooLong);
    ExpectWarning(named);
    window->cmdSend->click();
    prompts.VerifyAllShown();
    EXPECT_TRUE(SendRequests().empty());
    EXPECT_EQ(Count("select count(*) from Jobs"), 0);
    EXPECT_FALSE(state.Runs.Active());

    // Without the journal nothing is stored, and the number goes out as it is.
    state.SaveMessagesInSendJournal = false;
    ExpectConfirmation(ui::MsgBoxResult::OK);
    ExpectSuccess();
    window->cmdSend->click();
    prompts.VerifyAllShown();
    const auto sends = SendRequests();
    ASSERT_EQ(sends.size(), 1u);
    ASSERT_EQ(sends[0].recipients.size(), 3u);
    EXPECT_EQ(sends[0].recipients[2].number, tooLong.toLatin1());
}

// A recipient row without a number (empty or blank) is no recipient: the Send names the rows and
// sends nothing, with or without the journal; the gateway never gets a message to no one. The
// rows are counted, the first ten named.
TEST_F(SendCommand, ARowWithoutANumberIsNeverSent) {
    Load();
    const auto without = [](const QString& count, const QString& rows) {
        return FillTextMarks(T(1201), {count, rows});
    };
    AddRecipient("Anna", "0049170111");
    AddRecipient("Gone", "");
    AddRecipient("", "  ");
    AddRecipient("Dora", "0049170444");
    for (const bool journal : {true, false}) {
        SCOPED_TRACE(journal ? "journal" : "no journal");
        state.SaveMessagesInSendJournal = journal;
        ExpectWarning(without("2", "2, 3"));
        window->cmdSend->click();
        prompts.VerifyAllShown();
        EXPECT_TRUE(sim.Records().empty());
        EXPECT_EQ(Count("select count(*) from Jobs"), 0);
        EXPECT_FALSE(state.Runs.Active());
    }
    for (int i = 0; i < 11; ++i) AddRecipient(QString("Empty %1").arg(i), QString());
    ExpectWarning(without("13", "2, 3, 5, 6, 7, 8, 9, 10, 11, 12, ..."));
    window->cmdSend->click();
    prompts.VerifyAllShown();
    EXPECT_TRUE(sim.Records().empty());

    // The rows given a number or removed, the job goes out whole.
    window->grdRecipients->SetRows(2);
    AddRecipient("Ben", "0049170222");
    ExpectConfirmation(ui::MsgBoxResult::OK);
    ExpectSuccess();
    window->cmdSend->click();
    prompts.VerifyAllShown();
    const auto sends = SendRequests();
    ASSERT_EQ(sends.size(), 1u);
    ASSERT_EQ(sends[0].recipients.size(), 2u);
    EXPECT_EQ(sends[0].recipients[1].number, QByteArray("0049170222"));
}

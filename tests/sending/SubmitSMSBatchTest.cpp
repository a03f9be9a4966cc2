// Batch submission against the simulated gateway on loopback: the journal rows committed before
// the batch goes out, the request items of each SMS type, the delivery-notification addresses,
// failed batches, and the text helpers of the road (placeholders, UCS-2 hex, URL encoding).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <optional>

#include "DbFixtures.h"
#include "FakeJobWindow.h"
#include "FakeSubmissionWindow.h"
#include "GatewaySimulator.h"
#include "ParsedRequest.h"
#include "db/Recordset.h"
#include "foundation/ClientState.h"
#include "foundation/DateTimeConversion.h"
#include "sending/JobSnapshot.h"
#include "sending/SendJournal.h"
#include "sending/SubmitSMSBatch.h"
#include "telvio112/Booster.h"
#include "telvio112/BoosterFactory.h"
#include "telvio112/Yield.h"
#include "ui/Hourglass.h"
#include "ui/ScriptedPromptService.h"
#include "vb/OleDate.h"
#include "vb/VbError.h"

#include "TestFolders.h"

using namespace client;
using gatewaysim::GatewaySimulator;

namespace {

// Drives SubmitSMSBatch from the window's inputs to the request that a simulated gateway receives,
// and checks the journal rows, the request items and the component's properties on the way. The
// fixture starts the simulator, points the hosts file in the test program folder at its port, and
// fills the state and the fake windows. A test changes those inputs, takes a job snapshot from
// them and submits recipients with it, so inputs have to be set before Job() is called. Expected
// message boxes are scripted before the call and verified after it. The last tests call the text
// helpers directly, without a gateway.
const auto* const kFolders = ::testing::AddGlobalTestEnvironment(new Folders);

// Set as the application title and expected again as the caption of the error messages.
constexpr const char* kTitle = "SMS Vantor 1.41";

using sendingtest::FakeSubmissionWindow;

double D(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return vb::ToOleDate(vb::CivilDateTime{y, mo, d, h, mi, s});
}

// The non-empty values of the request's items of one code (the component sends the address
// items always, empty when not set).
std::vector<QByteArray> ItemValues(const gatewaysim::TransactionRecord& record, const char* code) {
    std::vector<QByteArray> values;
    // Order and duplicates are kept, so a test can see that an item was sent twice.
    for (const auto& item : record.items)
        if (item.code == code && !item.value.isEmpty()) values.push_back(item.value);
    return values;
}

// Reads the items with the simulator's own interpreter. A request it cannot read fails the test
// with the interpreter's note, and an empty request is returned so that the caller can go on.
gatewaysim::ParsedRequest Parsed(const gatewaysim::TransactionRecord& record) {
    QByteArray note;
    const auto parsed = gatewaysim::InterpretRequestItems(record.items, &note);
    EXPECT_TRUE(parsed.has_value()) << note.toStdString();
    return parsed.value_or(gatewaysim::ParsedRequest{});
}

class Submit : public ::testing::Test {
protected:
    void SetUp() override {
        // The port is known only once the simulator has started, so the hosts file is written
        // after that.
        port = sim.Start(1).front();
        // The same user key and password are put into the window below; a test that changes them
        // has to add an account of its own.
        sim.Model().AddAccount({"user", "secret", 100, false, false, false});
        GatewaySimulator::WriteHostsFile(QDir(Folders::programFolder).filePath("smshosts01.txt"), {port});
        state.ApplicationTitle = kTitle;
        state.Language = kLanguageEnglish;
        state.IPConfiguration = 1;
        state.SaveMessagesInSendJournal = true;
        state.CurrentDatabase = tmp.Open();
        state.SendJournalRecordset =
            std::make_shared<db::Recordset>(state.CurrentDatabase, "select * from SendJournal");
        window.userkey = "user";
        window.password = "secret";
        window.selectedOption = 0;
        inputs.sms = "Hello there";
        // The creator keeps a second reference to the component it hands out, so a test can read
        // the properties after the submission has let go of its own.
        previousCreator = telvio112::SetBoosterCreator([this] {
            created = std::make_shared<telvio112::Booster>();
            return created;
        });
    }
    // Both hooks live outside the fixture and hold references into it or into a test's local
    // variables, so they are taken back before those are gone.
    void TearDown() override {
        telvio112::SetBoosterCreator(previousCreator);
        telvio112::SetYieldHook({});
    }

    // Row 2, for example, gets the number 0049170112, "Name 2", the reference 15032026130509_2 and
    // "Text 2". The delivery time is the same for all rows, and the phone book name stays empty.
    std::vector<Recipient> Recipients(int count, const QString& deferred = "") {
        std::vector<Recipient> list;
        for (int i = 1; i <= count; ++i) {
            list.push_back({QString("004917011%1").arg(i), QString("Name %1").arg(i),
                            QString("15032026130509_%1").arg(i), QString("Text %1").arg(i), deferred, QString()});
        }
        return list;
    }
    // The condition goes into the SQL as it stands; the default 1 is true for each row.
    qint64 Rows(const QString& where = "1") {
        return state.CurrentDatabase.Scalar("select count(*) from SendJournal where " + where).toLongLong();
    }
    // The job as a Send would take it from the window and the state now.
    JobSnapshot Job() { return TakeJobSnapshot(state, window, inputs, 100); }
    // Expects the error message of a failed batch with this second line.
    void ExpectError(const QString& detail) {
        // The text is matched in part, so an empty detail accepts whatever follows the first line.
        prompts.ExpectMessageBox({.textContains = QString("An Error has occured:\r\n") + detail,
                                  .buttons = ui::MsgBoxButtons::OKOnly,
                                  .icon = ui::MsgBoxIcon::Exclamation,
                                  .caption = QString(kTitle)});
    }

    GatewaySimulator sim;
    quint16 port = 0;
    // Stands before the state, so the database file outlives the state's connection and recordset.
    dbtest::TempDatabase tmp;
    ClientState state;
    sendingtest::FakeJobWindow window;
    FakeSubmissionWindow inputs;
    // The component of the latest submission; each new one replaces it.
    std::shared_ptr<telvio112::Booster> created;
    telvio112::BoosterCreator previousCreator;
    // A complaint of the prompt service, such as one about a message box nobody expected, becomes
    // a test failure.
    ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
};

}  // namespace

TEST_F(Submit, TextBatchCommitsItsJournalRowsBeforeItGoesOut) {
    // While the transaction waits for the gateway, another connection must already see the rows.
    qint64 seenDuringTransaction = -1;
    telvio112::SetYieldHook([&] {
        // The hook can run many times during one wait. Only the first look counts, being the
        // earliest moment at which the rows must be there.
        if (seenDuringTransaction >= 0) return;
        db::Database other = db::Database::Open(tmp.Path());
        seenDuringTransaction = other.Scalar("select count(*) from SendJournal").toLongLong();
    });
    auto behaviour = sim.GetBehaviour();
    // The delay keeps the client waiting for its answer, which gives the yield hook time to run.
    behaviour.delayMs = {0, 0, 100};
    sim.SetBehaviour(behaviour);

    ASSERT_TRUE(SubmitSMSBatch(state, window, Job(), Recipients(3), false, false, 7));
    prompts.VerifyAllShown();
    // Still -1 if the hook never ran, and 0 if the rows had not been committed by then.
    EXPECT_EQ(seenDuringTransaction, 3);
    EXPECT_FALSE(state.SubmissionBooster);
    EXPECT_FALSE(ui::HourglassShown());

    // The backslashes keep the question marks and the quote after them from being read as a
    // trigraph.
    EXPECT_EQ(Rows("lJobID = 7 and sMessage = 'Hello there' and sDeliveryStatus = '?\?\?'"), 3);
    EXPECT_EQ(Rows("sTransactionReferenceNumber = '15032026130509_2' and sName = 'Name 2'"), 1);

    // The record is waited for before it is read, since the simulator keeps it independently of
    // the client's return.
    ASSERT_TRUE(sim.WaitForRecords(1));
    const auto record = sim.LastRecord();
    const auto request = Parsed(record);
    EXPECT_EQ(request.method, "02");
    EXPECT_EQ(request.originator, "Sender");
    EXPECT_EQ(request.messageData, "Hello there");
    EXPECT_EQ(request.affiliateId, "39");
    EXPECT_TRUE(request.deferredTime.isEmpty());
    EXPECT_TRUE(request.timeZone.isEmpty());
    ASSERT_EQ(request.recipients.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(request.recipients[i].number, QString("004917011%1").arg(i + 1).toLatin1());
        EXPECT_EQ(request.recipients[i].reference, QString("15032026130509_%1").arg(i + 1).toLatin1());
        // The recipients do carry texts of their own, but with the first flag off the batch text
        // goes out once for all.
        EXPECT_TRUE(request.recipients[i].messageData.isEmpty());
    }
    EXPECT_TRUE(ItemValues(record, "13").empty() && ItemValues(record, "14").empty() &&
                ItemValues(record, "15").empty());
    // One reference is left, the fixture's own.
    EXPECT_EQ(created.use_count(), 1);  // released by the submission
}

TEST_F(Submit, AFailedBatchKeepsItsUnansweredRowsAndReportsTheError) {
    // Replaces the simulator's port with one where nobody listens, so the connection fails after
    // the rows have been committed.
    GatewaySimulator::WriteHostsFile(QDir(Folders::programFolder).filePath("smshosts01.txt"),
                                     {GatewaySimulator::FindClosedPort()});
    ExpectError("Connect failed");
    EXPECT_FALSE(SubmitSMSBatch(state, window, Job(), Recipients(2), false, false, 3));
    prompts.VerifyAllShown();
    // The rows were committed before the connection was tried, so the failure does not take them
    // back; they stay unanswered.
    EXPECT_EQ(Rows("lJobID = 3 and sDeliveryStatus = '?\?\?' and sReasonCode = '?\?\?'"), 2);
    EXPECT_FALSE(state.SubmissionBooster);
    EXPECT_FALSE(ui::HourglassShown());
}

TEST_F(Submit, AJournalRowThatCannotBeWrittenSendsNothing) {
    auto recipients = Recipients(2);
    // The first recipient is valid and comes before the bad one, so its row shows whether the
    // whole batch is rolled back.
    recipients[1].sDeferredDeliveryTime = "next week";  // no date
    prompts.ExpectMessageBox({.textContains = QString("An Error has occured:\r\n"), .caption = QString(kTitle)});
    EXPECT_FALSE(SubmitSMSBatch(state, window, Job(), recipients, false, false, 1));
    prompts.VerifyAllShown();
    EXPECT_EQ(Rows(), 0);  // the batch's rows go together
    EXPECT_TRUE(sim.Records().empty());
    EXPECT_FALSE(state.SubmissionBooster);
    EXPECT_FALSE(ui::HourglassShown());
}

TEST_F(Submit, ABatchInsideAnOpenTransactionIsRefused) {
    // Its rows would reach the disk only with the caller's commit, after the batch went out.
    state.CurrentDatabase.BeginTrans();
    ExpectError("The messages were not sent");
    EXPECT_FALSE(SubmitSMSBatch(state, window, Job(), Recipients(2), false, false, 1));
    prompts.VerifyAllShown();
    // The refusal leaves the caller's transaction open at the same depth; ending it remains the
    // caller's task.
    EXPECT_EQ(state.CurrentDatabase.TransactionDepth(), 1);
    state.CurrentDatabase.CommitTrans();
    // Counted after the commit, so a row left behind in the caller's transaction would show up
    // here.
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(sim.Records().empty());
    EXPECT_FALSE(state.SubmissionBooster);
}

TEST_F(Submit, AnUnnamedRecipientKeepsThePhonebookNameOfTheConfirmation) {
    inputs.grid = {{"", "0049170111", "", "", ""}, {"", "0049170222", "", "", ""}, {"Carl", "0049170333", "", "", ""}};
    // One more than the recipients: 4 stands for the rows 1 to 3.
    window.recipientRows = 4;
    // Carla is there to show that a name typed into the row wins over the phone book's.
    window.phonebook = {{"0049170111", "Anna"}, {"0049170333", "Carla"}};
    const JobSnapshot job = Job();
    EXPECT_EQ(window.lookedUp, (QStringList{"0049170111", "0049170222"}));  // only the unnamed rows
    EXPECT_EQ(window.batchLookups, 1);                                      // all in one
    // The phone book changes while the job runs; the job's rows keep what it held (the Send
    // command hands each row's name on with its message).
    window.phonebook = {{"0049170111", "Anne"}, {"0049170222", "Bert"}};
    std::vector<Recipient> batch;
    // Rows are counted from 1. The phone book name travels beside the row's own empty name, so the
    // submission has no need to look it up again.
    for (int r = 1; r <= 3; ++r)
        batch.push_back({job.Row(r).number, job.Row(r).name, QString("15032026130509_%1").arg(r), QString(), QString(),
                         job.Row(r).phonebookName});
    ASSERT_TRUE(SubmitSMSBatch(state, window, job, batch, false, false, 1));
    EXPECT_EQ(Rows("sRecipient = '0049170111' and sName = 'Anna'"), 1);
    // Bert was added after the snapshot, so this row stays unnamed; coalesce treats null and an
    // empty text alike.
    EXPECT_EQ(Rows("sRecipient = '0049170222' and coalesce(sName, '') = ''"), 1);
    EXPECT_EQ(Rows("sRecipient = '0049170333' and sName = 'Carl'"), 1);
}

TEST_F(Submit, WithoutJournalNoRowsAreWritten) {
    state.SaveMessagesInSendJournal = false;
    // Switching the journal off does not stop the sending; the batch still succeeds.
    EXPECT_TRUE(SubmitSMSBatch(state, window, Job(), Recipients(2), false, false, 0));
    EXPECT_EQ(Rows(), 0);
}

TEST_F(Submit, PersonalTextsAndDeliveryTimesTravelAsTheFlagsSay) {
    const QString when = FormatDateText(D(2030, 7, 15, 14, 5, 9));  // 12:05:09 UTC
    // A set flag moves its value from the batch to each recipient, and the batch's own field is
    // then empty. The time zone goes with the batch whenever there is a delivery time, wherever
    // that time is put.
    struct Case {
        bool perText, perTime;
        QString deferred;
        QByteArray batchText, batchTime, timeZone, recipientText, recipientTime;
    };
    const Case cases[] = {
        {false, false, "", "Hello there", "", "", "", ""},
        {false, false, when, "Hello there", "15072030120509", "UTC", "", ""},
        {true, false, "", "", "", "", "Text 1", ""},
        {true, false, when, "", "15072030120509", "UTC", "Text 1", ""},
        {false, true, when, "Hello there", "", "UTC", "", "15072030120509"},
        {true, true, when, "", "", "UTC", "Text 1", "15072030120509"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.perText << c.perTime << c.deferred.toStdString());
        // Without this the wait below would be satisfied by the record of the case before.
        sim.ClearRecords();
        ASSERT_TRUE(SubmitSMSBatch(state, window, Job(), Recipients(2, c.deferred), c.perText, c.perTime, 1));
        ASSERT_TRUE(sim.WaitForRecords(1));
        const auto request = Parsed(sim.LastRecord());
        EXPECT_EQ(request.messageData, c.batchText);
        EXPECT_EQ(request.deferredTime, c.batchTime);
        EXPECT_EQ(request.timeZone, c.timeZone);
        ASSERT_EQ(request.recipients.size(), 2u);
        EXPECT_EQ(request.recipients[0].messageData, c.recipientText);
        EXPECT_EQ(request.recipients[0].deferredTime, c.recipientTime);
    }
    // Personal texts are the journal's messages.
    EXPECT_EQ(Rows("sMessage = 'Text 2'"), 3);
}

TEST_F(Submit, NotificationAddressGoesToTheTickedEventsOnly) {
    // The key and the password hold characters with a meaning in an address, so the expected URL
    // shows them encoded: & as %26, + as %2B and the blank as %20.
    sim.Model().AddAccount({"us&er", "p+ss w", 100, false, false, false});
    window.userkey = "us&er";
    window.password = "p+ss w";
    inputs.notificationNumber = "+41 79";
    inputs.useNotifications = 1;
    inputs.delivered = 1;
    inputs.notDelivered = 1;
    ASSERT_TRUE(SubmitSMSBatch(state, window, Job(), Recipients(1), false, false, 1));
    ASSERT_TRUE(sim.WaitForRecords(1));
    // The values are encoded one by one, while the names in angle brackets go out unencoded.
    const QByteArray url =
        "http://www.telvio112.invalid/notification?P1=2&P2=us%26er&P3=p%2Bss%20w"
        "&SCTS=<SCTS>&DSCTS=<DSCTS>&RSN=<RSN>&DST=<DST>&RCPNT=<RCPNT>&P4=%2B41%2079&P5=1&TRN=<TRN>";
    auto record = sim.LastRecord();
    EXPECT_TRUE(ItemValues(record, "13").empty());
    ASSERT_FALSE(ItemValues(record, "14").empty());
    EXPECT_EQ(ItemValues(record, "14"), (std::vector<QByteArray>{url, url}));  // the gateway wants it twice
    EXPECT_EQ(ItemValues(record, "15"), std::vector<QByteArray>{url});
    // The gateway keeps the address with the message as the client built it.
    ASSERT_EQ(sim.Model().Messages().size(), 1u);
    // Tells the addresses apart by event: the two ticked ones hold the URL, the one for buffering
    // is empty.
    const gatewaysim::StoredMessage stored = sim.Model().Messages().back();
    EXPECT_EQ(stored.urlDelivered, url);
    EXPECT_EQ(stored.urlNotDelivered, url);
    EXPECT_TRUE(stored.urlBuffered.isEmpty());

    // Per SMS on but no event ticked, or the use box clear: no address at all.
    for (auto [use, delivered] : {std::pair{1, 0}, std::pair{0, 1}}) {
        sim.ClearRecords();
        inputs.useNotifications = use;
        inputs.delivered = delivered;
        inputs.notDelivered = 0;
        ASSERT_TRUE(SubmitSMSBatch(state, window, Job(), Recipients(1), false, false, 1));
        ASSERT_TRUE(sim.WaitForRecords(1));
        record = sim.LastRecord();
        EXPECT_TRUE(ItemValues(record, "13").empty() && ItemValues(record, "14").empty() &&
                    ItemValues(record, "15").empty());
    }
}

TEST_F(Submit, UnicodeAndBinaryDataGoOutAsHex) {
    // Unicode: 75 characters, only the first 70 go out; flashing sets the XSer.
    window.selectedOption = 6;
    // Ä is code 00C4 and each a is 0061, so the 70 characters that go out make 280 hex digits: one
    // group for Ä and 69 for the a's.
    inputs.unicode = QString::fromUtf8("Ä") + QString(74, QChar('a'));
    inputs.flashingUnicode = 2;  // grayed counts as not clear
    EXPECT_TRUE(SubmitSMSBatch(state, window, Job(), Recipients(1), false, false, 1));
    ASSERT_TRUE(sim.WaitForRecords(1));
    auto request = Parsed(sim.LastRecord());
    EXPECT_EQ(request.method, "06");
    EXPECT_EQ(request.messageData, "00C4" + QByteArray(69, 'x').replace("x", "0061"));
    EXPECT_EQ(request.xSer, "020118");
    // The journal gets a fixed description of the type instead of the Unicode text.
    EXPECT_EQ(Rows("sMessage = '<Arabic, Asiatic, Greek... (Unicode Text SMS)>'"), 1);

    sim.ClearRecords();
    window.selectedOption = 8;
    // The line break is dropped and the hex digits of the data and the XSer are sent in upper
    // case.
    inputs.messageData = "0a0b\r\n0c0d";
    inputs.xSer = "0201ab";
    EXPECT_TRUE(SubmitSMSBatch(state, window, Job(), Recipients(1), false, false, 1));
    ASSERT_TRUE(sim.WaitForRecords(1));
    request = Parsed(sim.LastRecord());
    EXPECT_EQ(request.method, "06");
    EXPECT_EQ(request.messageData, "0A0B0C0D");
    EXPECT_EQ(request.xSer, "0201AB");
}

TEST_F(Submit, EachTypeSetsItsProperties) {
    // The code is the number at the start of the text, here 228; a text without one, like the x
    // below, gives 0.
    inputs.mcc = "228 Swisscom";
    inputs.mnc = "x";
    inputs.pathLogo = "/nowhere/logo.bmp";
    inputs.pathRingtone = "/nowhere/tone.txt";
    inputs.pictureText = "Look";
    inputs.pathPicture = "/nowhere/pic.bmp";
    inputs.vCardName = "Anna";
    inputs.vCardPhone = "0041791234567";
    inputs.vCardBlinking = 1;
    inputs.wapDescription = "Beach";
    inputs.wapPath = "/nowhere/wap.jpg";
    inputs.flashing = 1;
    inputs.replace = 1;
    // Used only once a random logo is asked for: index 7 becomes the file 0007.bmp in the program
    // folder.
    state.SelectedRandomLogoIndex = 7;

    // Text SMS.
    ASSERT_TRUE(SubmitSMSBatch(state, window, Job(), Recipients(1), false, false, 1));
    EXPECT_TRUE(created->FlashingSMS());
    // The blinking box belongs to the vCard type, so it has no effect on a text SMS although it is
    // ticked.
    EXPECT_FALSE(created->BlinkingSMS());
    EXPECT_EQ(created->ReplaceMessage(), 5);
    EXPECT_EQ(created->AffiliateID(), 39);

    // The file types fail here (no files), but their properties are set before the send.
    const auto runFailing = [&](int option) {
        window.selectedOption = option;
        prompts.ExpectMessageBox({.textContains = QString("An Error has occured:\r\n")});
        EXPECT_FALSE(SubmitSMSBatch(state, window, Job(), Recipients(1), false, false, 1)) << option;
        prompts.VerifyAllShown();
    };
    runFailing(1);
    EXPECT_EQ(created->MCC(), 228);
    EXPECT_EQ(created->MNC(), 0);
    EXPECT_EQ(created->BinaryFileLocation(), "/nowhere/logo.bmp");
    // With the box ticked the numbered bitmap takes the place of the logo path typed in.
    inputs.randomLogo = 1;
    runFailing(2);
    EXPECT_EQ(created->BinaryFileLocation(), QDir(Folders::programFolder).filePath("0007.bmp"));
    runFailing(3);
    EXPECT_EQ(created->BinaryFileLocation(), "/nowhere/tone.txt");
    runFailing(4);
    EXPECT_EQ(created->MessageData(), "Look");
    EXPECT_EQ(created->BinaryFileLocation(), "/nowhere/pic.bmp");
    // The row is there although the send failed, because the journal is committed first; it holds
    // the type's label and the picture's text.
    EXPECT_EQ(Rows("sMessage = '<Picturemessage>: Look'"), 1);
    runFailing(7);
    EXPECT_EQ(created->WAPPushSettings()->Description(), "Beach");
    EXPECT_EQ(created->BinaryFileLocation(), "/nowhere/wap.jpg");

    // The vCard needs no file, so this batch succeeds, and now the blinking box does count.
    window.selectedOption = 5;
    ASSERT_TRUE(SubmitSMSBatch(state, window, Job(), Recipients(1), false, false, 1));
    EXPECT_EQ(created->VCard()->Name(), "Anna");
    EXPECT_EQ(created->VCard()->PhoneNumber(), "0041791234567");
    EXPECT_TRUE(created->BlinkingSMS());
}

TEST_F(Submit, ABinaryFileThatIsTheOpenDatabaseIsNeverRead) {
    // Reading the file by hand (and closing it) would drop the database's locks: the batch is
    // refused before anything is written or sent, for every type with a file and every file of
    // the database.
    state.CurrentDatabase.Execute("insert into Templates (Message) values ('a')");
    // A link with a harmless name: comparing path texts would miss it, so the check has to follow
    // it to the file.
    ASSERT_TRUE(QFile::link(tmp.Path(), tmp.Folder() + "/picture.bmp"));
    // The member pointer names the input that the type in question reads its file from.
    struct Case {
        int option;
        QString FakeSubmissionWindow::*path;
        QString file;
    };
    const Case cases[] = {{1, &FakeSubmissionWindow::pathLogo, tmp.Path()},
                          {3, &FakeSubmissionWindow::pathRingtone, tmp.Path() + "-wal"},
                          {4, &FakeSubmissionWindow::pathPicture, tmp.Folder() + "/picture.bmp"},
                          {7, &FakeSubmissionWindow::wapPath, tmp.Path() + "-shm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        window.selectedOption = c.option;
        inputs.*c.path = c.file;
        ExpectError("The file '" + c.file + "' is the open database");
        EXPECT_FALSE(SubmitSMSBatch(state, window, Job(), Recipients(2), false, false, 1, 1900000000));
        prompts.VerifyAllShown();
        // On POSIX systems closing any descriptor of a file drops all locks the process has on it,
        // so a lock still held shows that the file was not opened and closed on the way.
        EXPECT_GE(dbtest::PosixLocksHeld(tmp.Path()), 1);
    }
    EXPECT_TRUE(sim.Records().empty());
    EXPECT_EQ(Rows(), 0);
    // The refusal also comes before anything is stored in the settings.
    EXPECT_EQ(state.CurrentDatabase.Scalar("select count(*) from Settings").toInt(), 0);
    // Another program's commit and close leave the log: this process never lost its locks.
    EXPECT_EQ(dbtest::CommitFromAnotherProcess(tmp.Path(), "theirs"), 2);
    // The last connection to close normally removes the log; that it stays shows the other process
    // still saw this one's locks.
    EXPECT_TRUE(QFile::exists(tmp.Path() + "-wal"));
}

TEST_F(Submit, NoTypeSelectedSendsNothing) {
    window.selectedOption = -1;
    // The empty detail would match any error text, so the exact text is compared below.
    ExpectError("");
    EXPECT_FALSE(SubmitSMSBatch(state, window, Job(), Recipients(1), false, false, 1));
    prompts.VerifyAllShown();
    EXPECT_EQ(prompts.Shown().back().messageBox.text, "An Error has occured:\r\n");
    EXPECT_TRUE(sim.Records().empty());
    EXPECT_FALSE(state.SubmissionBooster);
}

TEST(SubmissionTexts, URLEncodeKeepsOnlyLettersDigitsDotAndDash) {
    EXPECT_EQ(URLEncode(""), "");
    EXPECT_EQ(URLEncode("aZ09.-"), "aZ09.-");
    // The underscore is encoded too, as %5F, and a blank becomes %20, not a plus sign.
    EXPECT_EQ(URLEncode("+41 79_x"), "%2B41%2079%5Fx");
    EXPECT_EQ(URLEncode(QString::fromUtf8("ä€")), "%E4%80");  // Windows-1252 codes
    EXPECT_EQ(URLEncode(QString::fromUtf8("→")), "%3F");      // no byte: "?"
}

TEST(SubmissionTexts, Hex4AndUCS2) {
    EXPECT_EQ(GetHex4(0), "0000");
    EXPECT_EQ(GetHex4(0xAB), "00AB");
    // Only the low 16 bits count: 0x12345 loses its leading 1, and -1 has all of them set.
    EXPECT_EQ(GetHex4(0x12345), "2345");
    EXPECT_EQ(GetHex4(-1), "FFFF");
    EXPECT_EQ(ConvertTextToUCS2Hex(""), "");
    EXPECT_EQ(ConvertTextToUCS2Hex(QString::fromUtf8("A€")), "004120AC");
    EXPECT_EQ(ConvertTextToUCS2Hex(QString::fromUtf8("😀")), "D83DDE00");  // two surrogate units
    // Four digits for each of 70 characters make 280; a 71st character is cut off and changes
    // nothing.
    EXPECT_EQ(ConvertTextToUCS2Hex(QString(70, QChar('b'))).size(), 280);
    EXPECT_EQ(ConvertTextToUCS2Hex(QString(71, QChar('b'))), ConvertTextToUCS2Hex(QString(70, QChar('b'))));
}

TEST(SubmissionTexts, ReplacePlaceholdersFillsTheRowsCells) {
    ClientState state;
    // The captions are kept for each language, and their index counts from 1, so the first entry
    // stays empty.
    for (int language : {1, 2}) {
        state.PhonebookVariableFieldName[language] = {QString(), "City", "Title", "Dog"};
    }
    FakeSubmissionWindow grid;
    // The columns are name, number and then the three variable fields in the order of the
    // captions. The second row holds texts that look like placeholders or captions, to show what
    // the order of replacement does.
    grid.grid = {{"Anna", "0041791", "Bern", "Dr.", "Rex"}, {"<Phonenumber>", "0049", "Name", "", ""}};
    sendingtest::FakeJobWindow window;
    window.recipientRows = 3;
    const JobSnapshot job = TakeJobSnapshot(state, window, grid, 100);
    struct Case {
        QString text;
        int row;
        QString expected;
        bool placeholders;
    };
    // Fixed words and custom captions lead to the same cells: <City> and <Vorname> both give Bern,
    // the first variable field. Case matters, so <name> stays. In row 2 <Name> first becomes
    // <Phonenumber>, which the later step for the number turns into 0049.
    const Case cases[] = {
        {"Hi <Name> (<Handynummer>)", 1, "Hi Anna (0041791)", true},
        {"<City>/<Vorname>/<Salutation>/<Greeting>/<Grussformel>/<Dog>", 1, "Bern/Bern/Dr./Rex/Rex/Rex", true},
        {"<name> stays", 1, "<name> stays", false},
        // A later placeholder matches inside an earlier replacement, an earlier one never does.
        {"<Name>", 2, "0049", true},
        {"<City>", 2, "Name", true},
    };
    for (const Case& c : cases) {
        // Starts with the opposite of the expected value, so the call has to set the flag in both
        // directions.
        bool has = !c.placeholders;
        EXPECT_EQ(ReplacePlaceholders(state, job.Row(c.row), c.text, has), c.expected) << c.text.toStdString();
        EXPECT_EQ(has, c.placeholders) << c.text.toStdString();
    }
    // A custom caption "Name" is seen only after "<Name>" has become the name.
    state.PhonebookVariableFieldName[1][1] = "Name";
    bool has = false;
    // If the custom captions came first, the result would be Bern, the cell of the first variable
    // field.
    EXPECT_EQ(ReplacePlaceholders(state, job.Row(1), "<Name>", has), "Anna");
    // A row outside the job is a programming error, never an empty number.
    for (int row : {0, 3, -1}) {
        try {
            job.Row(row);
            ADD_FAILURE() << row;
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number(), vb::err::SubscriptOutOfRange);
        }
    }
}

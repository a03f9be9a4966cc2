// Deactivating pending messages from the send journal's selection against the simulated gateway:
// the range between the selected rows, the preview of both modes, the batches and formats, the
// total reported, the question, refusals and failures, and a run that holds its items whatever is
// done to the windows meanwhile.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <functional>
#include <optional>
#include <variant>

#include "EmptyLineSelections.h"
#include "GatewayFixture.h"
#include "GatewaySimulator.h"
#include "OtherConnection.h"
#include "ParsedRequest.h"
#include "foundation/DateTimeConversion.h"
#include "foundation/GridHelpers.h"
#include "foundation/LanguageTexts.h"
#include "journals/frmDeactivatePendingSMS.h"
#include "journals/frmDetails.h"
#include "telvio112/Booster.h"
#include "telvio112/Yield.h"

using namespace client;
using namespace sendlogtest;
using gatewaysim::GatewaySimulator;

namespace {

// Fixture for deactivations that start from a selection in the send journal. A test fills the
// journal, usually submits the same rows so that the simulator holds them as pending, opens the
// journal, selects rows and runs the dialog on them. The helpers then read what the gateway was
// asked and which messages it still holds as pending.
class Deactivation : public GatewayTestBase {
protected:
    // Rows of the journal handed to the gateway for delivery in 2030 (pending until then).
    void SubmitPending(const std::vector<qlonglong>& ids) {
        // Recipient and reference are read back from the journal by lID, so the messages at the
        // gateway match the rows the dialog will work on. They go out as one submission.
        telvio112::Booster b;
        PrepareSubmission(b);
        for (qlonglong id : ids)
            b.AddRecipientEx(Field(id, "sRecipient").toString(), Field(id, "sTransactionReferenceNumber").toString(),
                             QString(), "01012030120000");
        b.SendTextSMS();
        ASSERT_EQ(b.ErrorCode(), 1) << b.ErrorDescription().toStdString();
        // Forgets the submission itself, so that whatever the simulator records from here on comes
        // from the command under test.
        sim.ClearRecords();
    }
    // The deactivation and the delivery inquiry both arrive as this type of request. Tests of the
    // deactivation tell its modes apart by the notification format: 102 by reference, 101 by
    // number.
    std::vector<gatewaysim::ParsedRequest> Inquiries() { return Requests("08"); }
    static QStringList Lines(const QListWidget& list) {
        QStringList lines;
        for (int i = 0; i < list.count(); ++i) lines << list.item(i)->text();
        return lines;
    }
    // Counts at the simulator, not from the dialog's report, so a wrong total in a message box
    // cannot hide a message that was missed or taken by mistake.
    int PendingAtGateway() {
        int pending = 0;
        for (const auto& m : sim.Model().Messages()) pending += m.deactivated ? 0 : 1;
        return pending;
    }
};

// sendEvent delivers the key press directly and returns once it is handled, so the widget needs no
// focus and the caller can look at the clipboard straight away.
void PressKeyOn(QWidget& target, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&target, &press);
}

}  // namespace

// Two rows the user sees next to each other, with a row between them that the journal's filter
// hides: the deactivation takes the two and never the hidden one (it cannot be undone).
TEST_F(Deactivation, ByReferenceTakesTheSelectedRowsAndNoneTheFilterHides) {
    // Only Anna's row has a deferred time. Her preview line must end with the date, while Carl's
    // ends after the number.
    const double deferred = D(2030, 1, 1, 13, 0, 0);
    AddRow({.jobId = 1,
            .name = QString("Anna"),
            .recipient = QString("0049170111"),
            .reference = QString("R_1"),
            .deferred = deferred});
    AddRow({.jobId = 2, .name = QString(""), .recipient = QString("0049170222"), .reference = QString("R_2")});
    AddRow({.jobId = 1, .name = QString("Carl"), .recipient = QString("0049170333"), .reference = QString("R_3")});
    SubmitPending({1, 2, 3});
    Main();
    state.SendLogFilter.JobIDFilterActive = true;  // row 2 is hidden by the job filter
    state.SendLogFilter.JobIDFilterValue = 1;
    auto log = OpenSendLog();
    // The header and the two rows of job 1. Grid row 2 is therefore lID 3, and the hidden lID 2
    // lies between the two selected keys.
    ASSERT_EQ(log->grdSendLog->Rows(), 3);
    Select(*log->grdSendLog, 2, 1);  // from the bottom up

    frmDeactivatePendingSMS dialog(state, *log);
    EXPECT_EQ(dialog.windowTitle(), GetLanguageText(1, 849));
    EXPECT_TRUE(dialog.optDeactivateSMSBasedOnTransactionReferenceNumbers->isChecked());
    const QString m = GetLanguageText(1, 855);
    EXPECT_EQ(Lines(*dialog.lstDeactivationPreview),
              (QStringList{m + " Anna, 0049170111, " + FormatDisplayDate(deferred), m + " Carl, 0049170333"}));

    // The first click is answered with Cancel: no request may leave, and the result stays 0, so
    // the same dialog can be confirmed again below.
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 860),
                              .buttons = ui::MsgBoxButtons::OKCancel,
                              .icon = ui::MsgBoxIcon::Question},
                             ui::MsgBoxResult::Cancel);
    dialog.cmdOk->click();
    EXPECT_TRUE(sim.Records().empty());
    EXPECT_EQ(dialog.result(), 0);

    prompts.ExpectMessageBox({}, ui::MsgBoxResult::OK);
    // The blanks around the number are part of the match, so a total such as 12 or 20 would not
    // pass for 2.
    prompts.ExpectMessageBox(
        {.textContains = "  2  ", .icon = ui::MsgBoxIcon::Information, .caption = state.ApplicationTitle});
    dialog.cmdOk->click();
    prompts.VerifyAllShown();
    const auto inquiries = Inquiries();
    ASSERT_EQ(inquiries.size(), 1u);
    EXPECT_EQ(inquiries[0].notificationFormat, 102);
    // Ascending order although the selection was made from the bottom up. R_2 would appear here if
    // the rows were taken as a plain range from the lowest to the highest lID.
    EXPECT_EQ(inquiries[0].inquiryReferences, (std::vector<QByteArray>{"R_1", "R_3"}));
    EXPECT_EQ(PendingAtGateway(), 1);
    for (const auto& message : sim.Model().Messages())
        EXPECT_EQ(message.deactivated, message.reference != "R_2") << message.reference.constData();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Nothing is written to the journal.
    EXPECT_EQ(Field(1, "sDeliveryStatus").toString(), "???");
}

TEST_F(Deactivation, ByNumberGroupsTheStoredNumbersAndSendsThemNormalized) {
    AddRow({.name = QString("Anna"), .recipient = QString("+49170111"), .reference = QString("R_1")});
    AddRow({.name = QString("Anna"), .recipient = QString("0049170111"), .reference = QString("R_2")});
    AddRow({.name = QString("Bert"), .recipient = QString("0049170111"), .reference = QString("R_3")});
    AddRow({.name = QString(), .recipient = QString("0049170222"), .reference = QString("R_4")});
    // Only rows 2 and 4 are pending at the gateway, so the reported total is 2 although three
    // items are sent.
    SubmitPending({2, 4});
    auto log = OpenSendLog();
    Select(*log->grdSendLog, 1, 4);
    frmDeactivatePendingSMS dialog(state, *log);
    dialog.optDeactivateSMSBasedOnMobileNumbers->setChecked(true);
    const QString m = GetLanguageText(1, 856);
    // Preview lines are formed from name and stored number together. Anna has two lines for her
    // two spellings, and Anna and Bert each have one for 0049170111.
    EXPECT_EQ(Lines(*dialog.lstDeactivationPreview), (QStringList{m + " Anna, +49170111", m + " Anna, 0049170111",
                                                                  m + " Bert, 0049170111", m + " 0049170222"}));

    prompts.ExpectMessageBox({}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.textContains = "  2  "});
    dialog.cmdOk->click();
    prompts.VerifyAllShown();
    const auto inquiries = Inquiries();
    ASSERT_EQ(inquiries.size(), 1u);
    EXPECT_EQ(inquiries[0].notificationFormat, 101);
    // One item per stored spelling: the two spellings of one number give the same item twice.
    EXPECT_EQ(inquiries[0].inquiryReferences, (std::vector<QByteArray>{"0049170111", "0049170111", "0049170222"}));
}

TEST_F(Deactivation, BatchesOfFiftyNumbersWithProgressAndNothingToDeactivate) {
    // The counter is padded to two digits, giving 0049170001 to 0049170051: 51 different numbers,
    // one more than a batch holds. None of them is submitted, so the gateway finds nothing to
    // deactivate.
    for (int i = 1; i <= 51; ++i)
        AddRow(
            {.recipient = QString("00491700%1").arg(i, 2, 10, QLatin1Char('0')), .reference = QString("R_%1").arg(i)});
    auto log = OpenSendLog();
    Select(*log->grdSendLog, 1, 51);
    frmDeactivatePendingSMS dialog(state, *log);
    dialog.optDeactivateSMSBasedOnMobileNumbers->setChecked(true);
    QStringList captions;
    // Connected only after the dialog has been built, so the list holds nothing but the captions
    // set during the run, one for each batch.
    QObject::connect(&dialog, &QWidget::windowTitleChanged, [&](const QString& t) { captions << t; });
    prompts.ExpectMessageBox({}, ui::MsgBoxResult::OK);
    // A total of zero is reported with two texts and the exclamation icon, in place of the
    // information box that states a number.
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 862) + "\r\n" + GetLanguageText(1, 863),
                              .icon = ui::MsgBoxIcon::Exclamation});
    dialog.cmdOk->click();
    prompts.VerifyAllShown();
    const auto inquiries = Inquiries();
    ASSERT_EQ(inquiries.size(), 2u);
    // 51 numbers make one full batch of 50 and a second one with the single number left over.
    // Batches of references are larger: the tests below see 100 in each.
    EXPECT_EQ(inquiries[0].inquiryReferences.size(), 50u);
    EXPECT_EQ(inquiries[1].inquiryReferences.size(), 1u);
    EXPECT_EQ(captions, (QStringList{"Processing Job... Task 50 of 51 completed.",
                                     "Processing Job... Task 51 of 51 completed."}));
}

TEST_F(Deactivation, ARefusedSecondBatchShowsTheErrorAndNoTotal) {
    NoticeConnectionEndsLate();
    // 101 references are one full batch of 100 and a second batch with one reference. That makes
    // the second request the one that meets the barred account.
    AddRows(101);
    std::vector<qlonglong> ids;
    for (int i = 1; i <= 101; ++i) ids.push_back(i);
    SubmitPending(ids);
    auto log = OpenSendLog();
    Select(*log->grdSendLog, 1, 101);
    frmDeactivatePendingSMS dialog(state, *log);
    BarTheAccountDuringTheNextRequest();
    prompts.ExpectMessageBox({}, ui::MsgBoxResult::OK);
    // The error box has no icon and takes the place of the total. No third box is scripted, so a
    // total shown after the error would not match the script.
    prompts.ExpectMessageBox(
        {.buttons = ui::MsgBoxButtons::OKOnly, .icon = ui::MsgBoxIcon::None, .caption = state.ApplicationTitle});
    dialog.cmdOk->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(Inquiries().size(), 1u);
    EXPECT_EQ(PendingAtGateway(), 1);  // the first hundred stay deactivated
    // The dialog still closes as accepted, since part of the work has been done at the gateway and
    // cannot be taken back.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(Deactivation, AnEmptyRangeAsksTheGatewayNothing) {
    AddRows(3);
    auto log = OpenSendLog();
    Select(*log->grdSendLog, 1, 3);
    // The rows go after they were selected and before the dialog is built, so the grid still has a
    // selection but the database has nothing behind it. The question is asked all the same, and
    // the answer OK leads to the message for nothing deactivated.
    Db().Execute("DELETE FROM SendJournal");
    frmDeactivatePendingSMS dialog(state, *log);
    prompts.ExpectMessageBox({}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 862)});
    dialog.cmdOk->click();
    prompts.VerifyAllShown();
    EXPECT_TRUE(sim.Records().empty());
}

TEST_F(Deactivation, ARunningDeactivationHandsOnTheItemsItBeganWithWhateverIsDoneMeanwhile) {
    // Each action is tried from the component's yield hook during the first of three batches of a
    // 250-reference deactivation: the controls for it must be greyed out, nothing done to the
    // dialog, the send journal, the journal's rows or the main window changes what the gateway
    // receives, and no dialog or popup menu opens inside the exchange.
    constexpr int kRows = 250;
    AddRows(kRows);
    std::vector<qlonglong> ids;
    for (int i = 1; i <= kRows; ++i) ids.push_back(i);
    Main();

    using Control = mwtest::RunControl;
    // Declared outside the loop because the lambdas below capture them by reference. Every round
    // puts new objects in, and the same lambdas then work on those.
    std::unique_ptr<frmSendLog> log;
    std::unique_ptr<frmDeactivatePendingSMS> dialog;
    // One way of disturbing the run. The controls are returned by a function because the widgets
    // do not exist until a round has opened its windows. The bypass calls the methods directly, as
    // if the greyed controls had not stopped the user.
    struct Action {
        const char* what;
        std::function<std::vector<Control>()> controls;
        std::function<void()> bypass;
    };
    const std::vector<Action> actions = {
        {"delete the rows",
         [&] {
             return std::vector<Control>{log->cmdDeleteRows, log->mnuDeleteRows};
         },
         [&] {
             // First the journal's own command is tried on the whole grid, then the rows are
             // removed underneath it. The references still have to go out in full, so the run
             // cannot be reading them from the journal batch by batch.
             SelectAllGridCells(*log->grdSendLog);
             log->DeleteSelectedRows();
             Db().Execute("DELETE FROM SendJournal WHERE lID > 10");  // another program
         }},
        {"the dialog's mode and buttons",
         [&] {
             return std::vector<Control>{dialog->optDeactivateSMSBasedOnMobileNumbers,
                                         dialog->optDeactivateSMSBasedOnTransactionReferenceNumbers, dialog->cmdOk,
                                         dialog->cmdCancel};
         },
         [&] {
             dialog->optDeactivateSMSBasedOnMobileNumbers->setChecked(true);
             dialog->cmdOk->click();
             dialog->reject();  // waits for the run's end
             EXPECT_TRUE(dialog->isVisible());
         }},
        {"the send journal's filter and selection",
         [&] {
             return std::vector<Control>{log->cmdFilter, log->mnuFilter, log->cmdInquireDeliveryNotification};
         },
         [&] {
             log->ShowFilter();
             log->InquireDeliveryNotification(false);
             // Sets a filter that would leave few of the rows and reloads the journal, so the grid
             // and its selection no longer show the range the run was started with.
             state.SendLogFilter.NameFilterActive = true;
             state.SendLogFilter.NameFilterValue = "Name 7";
             log->FormLoadWithoutSubClassing();
         }},
        {"details and the popup menu of the send journal",
         [&] {
             return std::vector<Control>{log->cmdDetails, log->mnuDetails};
         },
         [&] {
             log->ShowDetails();
             emit log->grdSendLog->DblClick();
             log->ShowPopupMenu();
         }},
        {"the account",
         [&] {
             return std::vector<Control>{Main().txtUserkey, Main().txtPassword};
         },
         [&] {
             // Batches two and three still have to be accepted by the gateway, so the run must go
             // on with the account it began with and not read these fields again.
             Main().txtUserkey->setText("other");
             Main().txtPassword->setText("wrong");
         }},
    };

    bool dialogOpened = false;
    // No dialog may open during the exchange, so the hook only notes that one was asked for. The
    // flag is checked after every round.
    ui::SetModalHook([&](QWidget*) { dialogOpened = true; });
    for (const Action& action : actions) {
        SCOPED_TRACE(action.what);
        Db().Execute("DELETE FROM SendJournal");
        // Resets SQLite's counter for automatic keys. Without it the second round would start at
        // lID 251, and the ids 1 to 250 and the references expected below would no longer fit.
        Db().Execute("DELETE FROM sqlite_sequence WHERE name = 'SendJournal'");
        AddRows(kRows);
        sim.Model().ClearMessages();
        sim.Model().AddAccount({"user", "secret", 1000, false, false, false});  // credits for each round
        SubmitPending(ids);
        // Undoes what an earlier round's bypass left behind: the name filter would hide rows, and
        // the changed account would have the submission refused.
        state.SendLogFilter = {};
        Main().txtUserkey->setText("user");
        Main().txtPassword->setText("secret");
        log = OpenSendLog();
        Select(*log->grdSendLog, 1, kRows);
        dialog = std::make_unique<frmDeactivatePendingSMS>(state, *log);
        dialog->show();
        // The state before the run is recorded rather than taken to be enabled, because some
        // controls may be greyed out for other reasons. After the run each has to be back in its
        // own earlier state.
        std::vector<bool> before;
        for (const Control& c : action.controls()) before.push_back(mwtest::IsEnabled(c));

        bool acted = false;
        telvio112::SetYieldHook([&] {
            // The hook runs at every yield, also outside the gateway run, so it waits for an
            // active run and acts once. The flag is set before the bypass, because the bypass may
            // itself cause a yield and come back in here.
            if (acted || !log->GatewayRunActive()) return;
            acted = true;
            for (const Control& c : action.controls()) EXPECT_FALSE(mwtest::IsEnabled(c));
            action.bypass();
        });
        prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 860)}, ui::MsgBoxResult::OK);
        prompts.ExpectMessageBox({.textContains = "  250  ", .icon = ui::MsgBoxIcon::Information});
        dialog->cmdOk->click();
        // The hook refers to locals of this round, so it goes before they do. The requests that
        // follow then run without it.
        telvio112::SetYieldHook({});
        prompts.VerifyAllShown();
        EXPECT_TRUE(acted);
        EXPECT_FALSE(dialogOpened);
        EXPECT_FALSE(state.Runs.Active());
        EXPECT_EQ(dialog->result(), QDialog::Accepted);

        // The references of the range as it was when the run began, in three batches.
        const auto inquiries = Inquiries();
        // 250 references in batches of 100: 100, 100 and 50.
        ASSERT_EQ(inquiries.size(), 3u);
        std::vector<QByteArray> handed;
        for (const auto& inquiry : inquiries) {
            EXPECT_EQ(inquiry.notificationFormat, 102);
            handed.insert(handed.end(), inquiry.inquiryReferences.begin(), inquiry.inquiryReferences.end());
        }
        EXPECT_EQ(inquiries[2].inquiryReferences.size(), 50u);
        std::vector<QByteArray> expected;
        for (int i = 1; i <= kRows; ++i) expected.push_back(QByteArray("REF_") + QByteArray::number(i));
        // Compares order as well as content. A reference sent twice, left out or taken from a
        // later state of the journal shows up here.
        EXPECT_EQ(handed, expected);
        EXPECT_EQ(PendingAtGateway(), 0);
        std::vector<bool> after;
        for (const Control& c : action.controls()) after.push_back(mwtest::IsEnabled(c));
        EXPECT_EQ(after, before);
        // The dialog was built on the journal window and refers to it, so it has to be destroyed
        // first.
        dialog.reset();
        log.reset();
    }
}

TEST_F(Deactivation, ARangeOfManyPagesHandsOnEveryReferenceWhileAnotherProgramDeletesAndAdds) {
    // 600 journal rows (more than two pages of the range query), rows 300 to 600 selected; during
    // the first batch another program deletes rows of the range and adds rows with keys inside
    // it, which carry the references of pending messages outside it (rows 1 to 10): the run
    // hands on what the range held when it began, and nothing of the added rows.
    constexpr int kRows = 600;
    AddRows(kRows);
    std::vector<qlonglong> ids;
    for (int i = 1; i <= kRows; ++i) ids.push_back(i);
    SubmitPending(ids);
    auto log = OpenSendLog();
    // Selected upwards again. The preview and the batches must still run from 300 to 600.
    Select(*log->grdSendLog, 600, 300);
    frmDeactivatePendingSMS dialog(state, *log);
    const QStringList preview = Lines(*dialog.lstDeactivationPreview);
    // Both ends belong to the range: 600 - 300 + 1 = 301 lines.
    ASSERT_EQ(preview.size(), 301);
    EXPECT_TRUE(preview.first().endsWith(", 004917000300"));
    EXPECT_TRUE(preview.last().endsWith(", 004917000600"));
    // A connection of its own to the same database file, so the changes reach the journal as those
    // of a separate program would.
    mwtest::OtherConnection other(folder.DatabasePath());
    bool deleted = false;
    telvio112::SetYieldHook([&] {
        if (deleted || !log->GatewayRunActive()) return;
        deleted = true;
        // Clears keys 350 to 599, which makes room for the insert that follows.
        other.Execute("DELETE FROM SendJournal WHERE lID BETWEEN 350 AND 599");
        // lID + 399 turns rows 1 to 10 into keys 400 to 409, in the middle of the selected range.
        // A run that read the range again would send REF_1 to REF_10 and deactivate messages
        // nobody selected. The backslashes in the status text keep the question marks and the
        // quote from being read as a trigraph.
        other.Execute(
            "INSERT INTO SendJournal (lID, lJobID, sRecipient, sTransactionReferenceNumber, sDeliveryStatus) "
            "SELECT lID + 399, 1, sRecipient, sTransactionReferenceNumber, '?\?\?' FROM SendJournal "
            "WHERE lID BETWEEN 1 AND 10");
    });
    prompts.ExpectMessageBox({}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.textContains = "  301  ", .icon = ui::MsgBoxIcon::Information});
    dialog.cmdOk->click();
    telvio112::SetYieldHook({});
    prompts.VerifyAllShown();
    EXPECT_TRUE(deleted);
    const auto inquiries = Inquiries();
    // 301 references make three batches of 100 and a fourth with one.
    ASSERT_EQ(inquiries.size(), 4u);
    std::vector<QByteArray> handed;
    for (const auto& inquiry : inquiries) {
        EXPECT_EQ(inquiry.notificationFormat, 102);
        handed.insert(handed.end(), inquiry.inquiryReferences.begin(), inquiry.inquiryReferences.end());
    }
    std::vector<QByteArray> expected;
    for (int i = 300; i <= 600; ++i) expected.push_back(QByteArray("REF_") + QByteArray::number(i));
    EXPECT_EQ(handed, expected);
    // 600 submitted less the 301 selected leaves 299 pending, which are rows 1 to 299.
    EXPECT_EQ(PendingAtGateway(), 299);
    for (const auto& m : sim.Model().Messages()) {
        // Drops the four characters of "REF_", so REF_300 becomes 300 and can be compared with the
        // start of the range.
        const int n = m.reference.mid(4).toInt();
        EXPECT_EQ(m.deactivated, n >= 300) << m.reference.constData();
    }
    // Shows that the other program's delete and insert both took effect. Without this the test
    // could pass although nothing had changed during the run.
    EXPECT_EQ(Db().Scalar("select count(*) from SendJournal where lID between 400 and 409").toInt(), 10);
}

// Every command of the send journal on a selection that an inquiry put back in two blocks (another
// program added a row between the selected ones meanwhile) takes the rows of the blocks and not
// the row between them: the deactivation's preview and run, Delete, the marking of numbers, Copy
// and a second inquiry.
TEST_F(Deactivation, EveryCommandOnASelectionInTwoBlocksTakesExactlyItsRows) {
    // lID 8 is missing on purpose: it is the row that appears between the selected ones. A command
    // that works from the lowest to the highest key would take it too.
    const std::vector<int> selected{3, 4, 5, 6, 7, 9, 10, 11, 12};
    // Pads to six digits, so id 3 gives 004917000003, the form AddRows uses for its recipients.
    const auto number = [](int id) { return QString("004917%1").arg(id, 6, 10, QLatin1Char('0')); };
    const auto references = [](const std::vector<int>& ids) {
        std::vector<QByteArray> refs;
        for (int id : ids) refs.push_back("REF_" + QByteArray::number(id));
        return refs;
    };
    const auto ids = [this](const QString& sql) {
        std::vector<int> found;
        for (db::Recordset rs(Db(), sql); !rs.Eof(); rs.MoveNext()) found.push_back(rs.Value(0).toInt());
        return found;
    };
    const QString name = GetLanguageText(1, 855);
    const QString all = GetLanguageText(1, 856);
    QStringList byReference, byNumber;
    for (int id : selected) {
        byReference << QString("%1 Name %2, %3").arg(name).arg(id).arg(number(id));
        byNumber << QString("%1 Name %2, %3").arg(all).arg(id).arg(number(id));
    }
    Main();
    // Each command is run on a journal prepared afresh, and then checked through the simulator,
    // the database or the clipboard. A check does nothing where the run already compares
    // everything itself.
    const struct {
        const char* what;
        std::function<void(frmSendLog&)> run;
        std::function<void()> check;
    } commands[] = {
        {"the deactivation's preview by reference",
         [&](frmSendLog& log) {
             frmDeactivatePendingSMS dialog(state, log);
             EXPECT_EQ(Lines(*dialog.lstDeactivationPreview), byReference);
             dialog.optDeactivateSMSBasedOnMobileNumbers->setChecked(true);
             EXPECT_EQ(Lines(*dialog.lstDeactivationPreview), byNumber);
         },
         [] {}},
        {"the deactivation by reference",
         [&](frmSendLog& log) {
             frmDeactivatePendingSMS dialog(state, log);
             prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 860)}, ui::MsgBoxResult::OK);
             // In this test the rows are never submitted, so the gateway has nothing to deactivate
             // and this text is the right answer. What counts is which items were sent, and the
             // check looks at those.
             prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 862)});
             dialog.cmdOk->click();
         },
         [&] {
             const auto inquiries = Inquiries();
             ASSERT_EQ(inquiries.size(), 1u);
             EXPECT_EQ(inquiries[0].notificationFormat, 102);
             EXPECT_EQ(inquiries[0].inquiryReferences, references(selected));
         }},
        {"the deactivation by number",
         [&](frmSendLog& log) {
             frmDeactivatePendingSMS dialog(state, log);
             dialog.optDeactivateSMSBasedOnMobileNumbers->setChecked(true);
             prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 860)}, ui::MsgBoxResult::OK);
             prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 862)});
             dialog.cmdOk->click();
         },
         [&] {
             const auto inquiries = Inquiries();
             ASSERT_EQ(inquiries.size(), 1u);
             std::vector<QByteArray> numbers;
             for (int id : selected) numbers.push_back(number(id).toLatin1());
             EXPECT_EQ(inquiries[0].inquiryReferences, numbers);
         }},
        {"Delete",
         [&](frmSendLog& log) {
             prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 45)}, ui::MsgBoxResult::OK);
             log.DeleteSelectedRows();
         },
         [&] {
             // Row 8 has to survive although 3 to 7 and 9 to 12 around it are deleted.
             EXPECT_EQ(ids("SELECT lID FROM SendJournal ORDER BY lID"),
                       (std::vector<int>{1, 2, 8, 13, 14, 15, 16, 17, 18, 19, 20}));
         }},
        {"the marking of numbers",
         [&](frmSendLog& log) {
             prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 887)}, ui::MsgBoxResult::OK);
             // Nine numbers marked, one for each selected row. Number 8 is in the phone book as
             // well, so marking it by mistake would make ten.
             prompts.ExpectMessageBox({.textContains = " 9 "});
             log.MarkSelectedNumbersAsInvalidWithinPhonebook();
         },
         [&] { EXPECT_EQ(ids("SELECT ID FROM Phonebook WHERE bInvalidNumber <> 0 ORDER BY ID"), selected); }},
        {"Copy",
         [&](frmSendLog& log) {
             QGuiApplication::clipboard()->setText("before");
             PressKeyOn(*log.grdSendLog, Qt::Key_C, Qt::ControlModifier);
         },
         [&] {
             QStringList lines = QGuiApplication::clipboard()->text().split("\r\n");
             ASSERT_FALSE(lines.isEmpty());
             // The first line holds the column heading. The selection covers column 0 alone, so
             // each remaining line is just an lID and can be converted whole.
             lines.removeFirst();
             std::vector<int> copied;
             for (const QString& line : lines) copied.push_back(line.toInt());
             EXPECT_EQ(copied, selected);
         }},
        {"a second inquiry", [&](frmSendLog& log) { log.InquireDeliveryNotification(false); },
         [&] {
             const auto inquiries = Inquiries();
             ASSERT_EQ(inquiries.size(), 1u);
             EXPECT_EQ(inquiries[0].inquiryReferences, references(selected));
         }},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.what);
        // Rows 1 to 20 but 8; the phone book holds every number, the row 8 added later too.
        Db().Execute("DELETE FROM SendJournal");
        Db().Execute("DELETE FROM Phonebook");
        // Starts the automatic keys at 1 again for each command, since the selection, the
        // references and the phone book all rely on lIDs 1 to 20.
        Db().Execute("DELETE FROM sqlite_sequence");
        AddRows(20);
        Db().Execute("DELETE FROM SendJournal WHERE lID = 8");
        for (int id = 1; id <= 20; ++id)
            Db().Execute("INSERT INTO Phonebook (ID, sName, sNumber, bInvalidNumber) VALUES (?, ?, ?, 0)",
                         {id, QString("Name %1").arg(id), number(id)});
        auto log = OpenSendLog();
        ui::FlexGrid& grid = *log->grdSendLog;
        // While lID 8 is missing, the grid rows after 7 are one behind their keys: row 8 shows lID
        // 9 and row 11 shows lID 12.
        Select(grid, 3, 11, 0);  // lIDs 3 to 12
        mwtest::OtherConnection other(folder.DatabasePath());
        telvio112::SetYieldHook([&] {
            // The hook runs at every yield of the inquiry. OR IGNORE lets the first call add the
            // row and turns the later ones, which meet the existing key, into no-ops.
            other.Execute(
                "INSERT OR IGNORE INTO SendJournal (lID, lJobID, sName, sRecipient, sTransactionReferenceNumber, "
                "sDeliveryStatus) VALUES (8, 1, 'Name 8', '004917000008', 'REF_8', '?\?\?')");
        });
        log->InquireDeliveryNotification(false);
        telvio112::SetYieldHook({});
        // After the inquiry row 8 shows lID 8, so keys and grid rows agree again. The old
        // selection has to come back as 3 to 7 and 9 to 12, with the new row left out. Everything
        // the command does next rests on this state.
        ASSERT_EQ(grid.SelectedRowBlocks(), (std::vector<ui::FlexGrid::RowBlock>{{3, 7}, {9, 12}}));
        ASSERT_EQ(grid.TextMatrix(8, 0), "8");
        // Drops the first inquiry, which asked for the same references. Otherwise the checks below
        // would find two requests, or take the first for the command's own.
        sim.ClearRecords();
        command.run(*log);
        prompts.VerifyAllShown();
        command.check();
    }
}

// Every command of the send journal on a selection that begins, ends or lies beside empty lines
// (journal rows another program deleted before the grid read them) takes exactly the rows that
// show a record: counted afterwards by plain SQLite and at the simulator. An empty line is no lID
// (never 0, never the end of a range): a selection of empty lines alone is no selection.
TEST_F(Deactivation, EveryCommandOnASelectionBesideEmptyLinesTakesExactlyItsRecords) {
    using mwtest::EmptyLineSelection;
    const auto number = [](int id) { return QString("004917%1").arg(id, 6, 10, QLatin1Char('0')); };
    const auto ids = [this](const QString& sql) {
        std::vector<int> found;
        for (db::Recordset rs(Db(), sql); !rs.Eof(); rs.MoveNext()) found.push_back(rs.Value(0).toInt());
        return found;
    };
    // Read from the simulator's messages and sorted, so the result can be compared with the keys
    // whatever order the messages are held in.
    const auto deactivated = [this] {
        std::vector<int> found;
        for (const auto& m : sim.Model().Messages())
            if (m.deactivated) found.push_back(m.reference.mid(4).toInt());
        std::sort(found.begin(), found.end());
        return found;
    };
    // Kept in the order sent, across the batches, so the comparison with the keys covers the
    // sequence too.
    const auto asked = [this] {
        std::vector<int> found;
        for (const auto& inquiry : Requests("08"))
            for (const QByteArray& reference : inquiry.inquiryReferences) found.push_back(reference.mid(4).toInt());
        return found;
    };
    // Runs the dialog for both modes. With empty lines alone selected no box is scripted, not even
    // the question, and the result must stay 0. Otherwise one message per key is expected, in
    // either mode, because each of the 600 rows has a number of its own.
    const auto deactivation = [&](frmSendLog& log, const EmptyLineSelection& s, bool byNumber) {
        frmDeactivatePendingSMS dialog(state, log);
        if (byNumber) dialog.optDeactivateSMSBasedOnMobileNumbers->setChecked(true);
        if (!s.keys.empty()) {
            prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 860)}, ui::MsgBoxResult::OK);
            prompts.ExpectMessageBox({.textContains = QString("  %1  ").arg(s.keys.size())});
        }
        dialog.cmdOk->click();
        EXPECT_EQ(dialog.result(), s.keys.empty() ? 0 : int(QDialog::Accepted));
    };
    Main();
    const struct {
        const char* what;
        // Only commands that need an answer from the gateway pay for submitting the whole journal.
        // The others work on the database or the grid.
        bool atGateway;  // the journal's messages are pending at the gateway
        std::function<void(frmSendLog&, const EmptyLineSelection&)> run;
        std::function<void(const EmptyLineSelection&)> check;
    } commands[] = {
        {"the deactivation's preview", false,
         [&](frmSendLog& log, const EmptyLineSelection& s) {
             // With no keys both lists stay empty, so the preview must be empty as well and not
             // show a line for a missing record.
             QStringList byReference, byNumber;
             for (int id : s.keys) {
                 byReference << QString("%1 Name %2, %3").arg(GetLanguageText(1, 855)).arg(id).arg(number(id));
                 byNumber << QString("%1 Name %2, %3").arg(GetLanguageText(1, 856)).arg(id).arg(number(id));
             }
             frmDeactivatePendingSMS dialog(state, log);
             EXPECT_EQ(Lines(*dialog.lstDeactivationPreview), byReference);
             dialog.optDeactivateSMSBasedOnMobileNumbers->setChecked(true);
             EXPECT_EQ(Lines(*dialog.lstDeactivationPreview), byNumber);
         },
         [](const EmptyLineSelection&) {}},
        {"the deactivation by reference", true,
         [&](frmSendLog& log, const EmptyLineSelection& s) { deactivation(log, s, false); },
         [&](const EmptyLineSelection& s) { EXPECT_EQ(deactivated(), s.keys); }},
        {"the deactivation by number", true,
         [&](frmSendLog& log, const EmptyLineSelection& s) { deactivation(log, s, true); },
         [&](const EmptyLineSelection& s) { EXPECT_EQ(deactivated(), s.keys); }},
        {"an inquiry", true,
         [&](frmSendLog& log, const EmptyLineSelection&) { log.InquireDeliveryNotification(false); },
         [&](const EmptyLineSelection& s) {
             EXPECT_EQ(asked(), s.keys);
             // The rows are written with another status, so the ones holding -1 are those the
             // inquiry has updated. This checks the journal as well as the request.
             EXPECT_EQ(ids("SELECT lID FROM SendJournal WHERE sDeliveryStatus = '-1' ORDER BY lID"), s.keys);
             EXPECT_EQ(Requests("01").size(), s.keys.empty() ? 0u : 1u);  // the balance after a run
         }},
        {"Delete", false,
         [&](frmSendLog& log, const EmptyLineSelection& s) {
             if (!s.keys.empty())
                 prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 45)}, ui::MsgBoxResult::OK);
             log.DeleteSelectedRows();
         },
         [&](const EmptyLineSelection& s) {
             // The rows left reflect two deletions, the one by the other program before the
             // selection and the one by this command.
             EXPECT_EQ(ids("SELECT lID FROM SendJournal ORDER BY lID"), mwtest::KeysLeftAfter(s.keys));
         }},
        {"the marking of numbers", false,
         [&](frmSendLog& log, const EmptyLineSelection& s) {
             // No question is scripted for a selection without records, so the command has to
             // return before it asks anything.
             if (!s.keys.empty()) {
                 prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 887)}, ui::MsgBoxResult::OK);
                 prompts.ExpectMessageBox({.textContains = QString(" %1 ").arg(s.keys.size())});
             }
             log.MarkSelectedNumbersAsInvalidWithinPhonebook();
         },
         [&](const EmptyLineSelection& s) {
             EXPECT_EQ(ids("SELECT ID FROM Phonebook WHERE bInvalidNumber <> 0 ORDER BY ID"), s.keys);
         }},
        {"Copy", false,
         [&](frmSendLog& log, const EmptyLineSelection&) {
             // A known text in the clipboard shows whether Copy wrote anything. With no record
             // selected it has to be left as it is.
             QGuiApplication::clipboard()->setText("before");
             PressKeyOn(*log.grdSendLog, Qt::Key_C, Qt::ControlModifier);
         },
         [&](const EmptyLineSelection& s) {
             const QStringList lines = QGuiApplication::clipboard()->text().split("\r\n");
             if (s.keys.empty()) {
                 EXPECT_EQ(lines, QStringList{"before"});  // nothing to copy
                 return;
             }
             std::vector<int> copied;
             // This selection covers two columns, so a line is tab-separated and only its first
             // field is the lID. mid(1) skips the heading line.
             for (const QString& line : lines.mid(1)) copied.push_back(line.section('\t', 0, 0).toInt());
             EXPECT_EQ(copied, s.keys);
         }},
        {"Details", false,
         [&](frmSendLog& log, const EmptyLineSelection&) {
             QString shown;
             // The recipient is read while the details window is open, because the window may be
             // gone once ShowDetails returns. If the hook is never called, shown stays empty.
             ui::SetModalHook([&](QWidget* w) {
                 auto* details = qobject_cast<frmDetails*>(w);
                 ASSERT_TRUE(details);
                 shown = details->lblDetailsRecipient->text();
             });
             log.ShowDetails();
             ui::SetModalHook({});
             // Details belong to the row where the selection ends, not to the first one selected.
             // If that is an empty line no key comes back, and no recipient may have been shown.
             const std::optional<int> end = mwtest::KeyShownAt(log.grdSendLog->RowSel());
             EXPECT_EQ(shown, end ? number(*end) : QString());  // an empty line opens nothing
         },
         [](const EmptyLineSelection&) {}},
    };
    // Every command meets every selection on data built anew, since a command may delete rows,
    // mark numbers or deactivate messages that the next round needs.
    for (const auto& command : commands) {
        for (const EmptyLineSelection& selection : mwtest::EmptyLineSelections()) {
            SCOPED_TRACE(std::string(command.what) + ", " + selection.what);
            // Rows 1 to 600, their numbers in the phone book; then another program deletes rows
            // the grid has not read.
            {
                // Both tables are refilled in one transaction, which spares SQLite a separate
                // commit for each statement.
                db::Database d = Db();
                db::Transaction tx(d);
                d.Execute("DELETE FROM SendJournal");
                d.Execute("DELETE FROM Phonebook");
                // The recursive query counts from 1 up to the bound value and writes each lID
                // itself, so the counter for automatic keys needs no reset here. For i = 7 it
                // gives Name 7, 004917000007 and REF_7.
                d.Execute(
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) INSERT INTO "
                    "SendJournal (lID, lJobID, sName, sRecipient, sTransactionReferenceNumber, sMessage, "
                    "sDeliveryStatus) SELECT i, 1, 'Name ' || i, printf('004917%06d', i), 'REF_' || i, 'Hello', "
                    "'?\?\?' FROM n",
                    {mwtest::kEmptyLineRecords});
                // Copies key, name and number from the journal, so a phone book ID equals the lID
                // of its row and marked entries can be compared directly with the selected keys.
                d.Execute(
                    "INSERT INTO Phonebook (ID, sName, sNumber, bInvalidNumber) SELECT lID, sName, sRecipient, 0 "
                    "FROM SendJournal");
                tx.Commit();
            }
            sim.Model().ClearMessages();
            // Set again in every round, since each submission of the whole journal uses up
            // credits.
            sim.Model().SetBalance("user", 100000);
            if (command.atGateway) {
                telvio112::Booster b;
                PrepareSubmission(b);
                for (db::Recordset rs(Db(), "SELECT sRecipient, sTransactionReferenceNumber FROM SendJournal");
                     !rs.Eof(); rs.MoveNext())
                    b.AddRecipientEx(rs.Value(0).toString(), rs.Value(1).toString(), QString(), "01012030120000");
                b.SendTextSMS();
                ASSERT_EQ(b.ErrorCode(), 1) << b.ErrorDescription().toStdString();
            }
            // Clears the submission from the records; the inquiries and balance requests counted
            // later are then the command's own.
            sim.ClearRecords();
            auto log = OpenSendLog();
            ui::FlexGrid& grid = *log->grdSendLog;
            // Has to come after the journal was opened: the grid has counted these rows but not
            // read them, so they turn into empty lines. Deleted earlier, they would not be in the
            // grid at all. The temporary connection closes at the end of the statement.
            mwtest::OtherConnection(folder.DatabasePath())
                .Execute(QString("DELETE FROM SendJournal WHERE lID ") + mwtest::kUnreadRecordsDeleted);
            mwtest::ExpectEmptyLines(grid);
            // A fatal assertion inside a helper leaves only that helper. Without this check the
            // test would go on with a grid that has no empty lines where they are needed.
            if (HasFatalFailure()) return;
            // Columns 0 to 1 are selected, which is why Copy yields two fields per line.
            mwtest::Select(grid, selection, 0, 1);
            command.run(*log, selection);
            prompts.VerifyAllShown();
            command.check(selection);
        }
    }
}

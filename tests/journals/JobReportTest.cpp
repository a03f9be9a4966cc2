/*
 * Checks the text report of jobs at two levels. One fixture calls ExportJobToFile on a memory
 * buffer with a fixed creation time and compares the text, down to tabs and blank lines. The other
 * drives the job log window with scripted file dialogs and message boxes, then reads the file left
 * on disk. Both add rows to a database in a temporary program folder, which the exporter reaches
 * through ClientState. In the window tests the prompts have to be scripted before the export
 * starts, and the rows before the grid reads them.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <functional>

#include "JobLogFixture.h"
#include "foundation/DateTimeConversion.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "journals/JobReportExport.h"
#include "journals/frmJoblog.h"
#include "ui/FlexGrid.h"

using namespace client;
using namespace joblogtest;

namespace {

// Day numbers whose fraction is the time of day: .5 is noon, .25 is 06:00, .75 is 18:00. These
// fractions are exact in binary, so they survive storing and reading unchanged.
constexpr double kNow = 46000.5;       // a fixed creation time
constexpr double kJobDate = 45999.25;  // 06:00
constexpr double kStart = 46001.0;     // midnight: the date alone
constexpr double kEnd = 46003.75;

class JobReport : public ::testing::Test {
protected:
    // The exporter takes its database from state, so it reads the rows that a test adds through
    // database.
    void SetUp() override {
        mwtest::EnsureApplication();
        database = folder.Open();
        state.CurrentDatabase = database;
    }
    // Returns the text even when the export fails, so a test can check how far the report got. The
    // creation time is always kNow, which keeps the title predictable.
    QString Export(int16_t language, qint64 id, bool first, bool* ok = nullptr) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        const bool result = ExportJobToFile(state, store, language, buffer, static_cast<int32_t>(id), first, kNow);
        if (ok) *ok = result;
        return QString::fromUtf8(buffer.data());
    }
    // Expected dates go through the display formatter, so the tests pin where a date stands and
    // not how it is spelled.
    static QString D(double v) { return FormatDisplayDate(v); }

    // Has to stay above store: members are initialised in this order, and store opens its database
    // from folder. In reverse, folder is destroyed last.
    mwtest::ProgramFolder folder;
    ClientState state;
    db::Database database;
    SettingsStore store{folder.Open()};
};

// 16 column names with 15 tabs between them, in the English wording.
const QString kHeader =
    "Name\tRecipient\tTransactionReferenceNumber\tMessage\tDeferred Delivery Time\tSubmissionDate\tNotificationDate\t"
    "Delivery Status\tDelivery Status Text\tReasoncode\tReason Text\tNotification Date Buffered\tReasonCode Buffered\t"
    "ReasonText Buffered\tMemo1\tMemo2";

}  // namespace

TEST_F(JobReport, FirstJobBlockWithItsMessages) {
    // A stored text replaces the label of that remark field: the report shows "Campaign" for field
    // 02, while the other fields keep their default labels.
    store.PutText("JobRemarksField02", "Campaign");
    const qint64 id = AddJob(database, {{"JobRemarksField01", "Sale"},
                                        {"JobRemarksField02", "Spring"},
                                        {"JobRemarksMemo", "first\r\nsecond"},
                                        {"FSendingType", "Immediately"},
                                        {"FSMSType", "Text SMS"},
                                        {"FJobDate", kJobDate},
                                        {"FNumberOfMessages", 2},
                                        {"FNumberOfRecipients", 2}});
    // Messages come by submission date, then by number; CR LF pairs become blanks.
    AddMessage(database, id,
               {{"sName", "Bob"},
                {"sRecipient", "0049172"},
                {"sMessage", "late"},
                {"dSubmissionDate", kJobDate + 0.1},
                {"sDeliveryStatus", "0"},
                {"sMemo1", "x"}});
    // Added after Bob but submitted 0.1 day earlier, so Anna's line comes first. Her message holds
    // a CR LF pair, a lone LF and a tab; only the pair turns into a blank, giving "Hi there", LF,
    // "you", tab, "all".
    AddMessage(database, id,
               {{"sName", "Anna"},
                {"sRecipient", "0049171"},
                {"sTransactionReferenceNumber", "T_1"},
                {"sMessage", "Hi\r\nthere\nyou\tall"},
                {"dSubmissionDate", kJobDate},
                {"dDeferredDeliveryTime", kStart},
                {"sDeliveryStatus", "???"}});
    const QString title = "SMS Jobfile, created: " + D(kNow);
    // The dashes under the title are as many as its characters. The remarks memo keeps its CR LF,
    // unlike a message text, and an immediate job has no schedule lines after its sending type. A
    // message line has 14 fields and ends with the buffered reason text, so Bob's memo "x" does
    // not appear.
    const QString expected =
        title + "\r\n" + QString(title.size(), '-') + "\r\n\r\n" + "Job ID: \t " + QString::number(id) + "\r\n" +
        "Purpose: \tSale\r\nCampaign: \tSpring\r\nCost center: \t\r\nClient: \t\r\n"
        "Clearing: \t\r\nUser: \t\r\n"
        "Remarks: \tfirst\r\nsecond\r\n\r\n"
        "Jobdate: \t" +
        D(kJobDate) + "\r\n" +
        "Number of Recipients: \t2\r\nNumber of Messages: \t2\r\n"
        "SMS Type: \tText SMS\r\nSending Type: \tImmediately\r\n\r\n"
        "Details\r\n-------\r\n\r\n" +
        kHeader + "\r\n" + "Anna\t0049171\tT_1\tHi there\nyou\tall\t" + D(kStart) + "\t" + D(kJobDate) +
        "\t\t???\t\t\t\t\t\t\r\n" + "Bob\t0049172\t\tlate\t\t" + D(kJobDate + 0.1) + "\t\t0\t\t\t\t\t\t\r\n";
    // Starts as the opposite of the expected result, so the check below fails if Export does not
    // set it.
    bool ok = false;
    EXPECT_EQ(Export(kLanguageEnglish, id, true, &ok), expected);
    EXPECT_TRUE(ok);
}

// Covers the two things that vary between job blocks: the opening of a block that is not the
// first, and the schedule lines that depend on the sending type.
TEST_F(JobReport, LaterJobsAndScheduleLines) {
    const qint64 immediate = AddJob(database, {{"FSendingType", "Immediately"}, {"FJobDate", kJobDate}});
    const qint64 deferred = AddJob(database, {{"FSendingType", "One time"}, {"FStartingDate", kStart}});
    const qint64 periodic = AddJob(
        database,
        {{"FSendingType", "Periodic"}, {"FStartingDate", kStart}, {"FEndingDate", kEnd}, {"FWaitingTime", "2 Weeks"}});
    struct Case {
        qint64 id;
        QString scheduleLines;
    } cases[] = {
        {immediate, ""},
        {deferred, "Deferred Delivery Time: \t" + D(kStart) + "\r\n"},
        {periodic, "Starting Date: \t" + D(kStart) + "\r\nEnding Date: \t" + D(kEnd) +
                       "\r\nWaiting time between messages: \t2 Weeks\r\n"},
    };
    for (const Case& c : cases) {
        const QString text = Export(kLanguageEnglish, c.id, false);
        // With first false, a line of 300 dashes stands in place of the title and its underline.
        EXPECT_TRUE(text.startsWith(QString(300, '-') + "\r\n\r\nJob ID: \t " + QString::number(c.id) + "\r\n"));
        const QString tail = "Sending Type: \t";
        const qsizetype at = text.indexOf(tail);
        ASSERT_GE(at, 0);
        // The value after the label differs per job, so the comparison starts behind the end of
        // that line; 2 is the length of CR LF.
        const qsizetype lineEnd = text.indexOf("\r\n", at) + 2;
        // A job without messages ends with the table header.
        EXPECT_EQ(text.mid(lineEnd), c.scheduleLines + "\r\nDetails\r\n-------\r\n\r\n" + kHeader + "\r\n") << c.id;
    }
}

TEST_F(JobReport, GermanTextsAndAMissingJob) {
    const qint64 id = AddJob(database, {{"FSMSType", "Text SMS"}});
    const QString text = Export(kLanguageGerman, id, true);
    EXPECT_TRUE(text.startsWith("SMS Jobfile, erstellt: "));
    // The job has no remarks, yet the label is still written, followed by an empty value.
    EXPECT_TRUE(text.contains(GetLanguageText(2, 531) + ": \t\r\n"));
    EXPECT_TRUE(text.contains(GetLanguageText(2, 600) + "\t" + GetLanguageText(2, 601) + "\t"));
    // A job that is gone: the report stops after the opening lines.
    bool ok = true;
    // Only one job was added, so id + 100 does not exist.
    const QString missing = Export(kLanguageEnglish, id + 100, false, &ok);
    EXPECT_FALSE(ok);
    // The separator is written before the job is read, so a failed export leaves partial output
    // behind. Whoever calls it must look at the result before keeping the text.
    EXPECT_EQ(missing, QString(300, '-') + "\r\n\r\n");
}

namespace {

class JobReportCommand : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        first = AddJob(database, {{"JobRemarksField01", "one"}});
        second = AddJob(database, {{"JobRemarksField01", "two"}});
        AddMessage(database, second, {{"sRecipient", "0049170"}});
        path = folder.Path() + "/report.txt";
        log = std::make_unique<frmJoblog>(state, *window);
        // The selection runs from row 2 up to row 1, so the report's top to bottom order cannot
        // come from the direction of selecting.
        log->grdJobLog->SetRow(2);
        log->grdJobLog->SetRowSel(1);
    }
    void WriteExisting() {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old report");
    }
    // The marker keeps a file that does not exist apart from an empty one.
    QString FileText() {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return "<none>";
        return QString::fromUtf8(f.readAll());
    }
    qint64 first = 0, second = 0;
    QString path;
    std::unique_ptr<frmJoblog> log;
};

}  // namespace

TEST_F(JobReportCommand, WritesTheSelectedJobsTopToBottom) {
    prompts.ExpectSaveFile(path, QString("Textfiles (*.txt)|*.txt|All (*.*)|*.*"));
    prompts.ExpectMessageBox({.textContains = "exported successfully",
                              .icon = ui::MsgBoxIcon::Information,
                              .caption = state.ApplicationTitle});
    log->cmdExport->click();
    EXPECT_EQ(state.JobLogLastCommand, joblogcmd::Export);
    const QString text = FileText();
    EXPECT_TRUE(text.startsWith("SMS Jobfile, created: "));
    const qsizetype one = text.indexOf("Purpose: \tone\r\n");
    const qsizetype two = text.indexOf("Purpose: \ttwo\r\n");
    EXPECT_GT(one, 0);
    EXPECT_GT(two, one);
    // Two jobs give one separator, since the first block opens with the title. Overlapping matches
    // count too, so a line of 301 dashes would give 2.
    EXPECT_EQ(text.count(QString(300, '-')), 1);
    // The message has only a recipient, the second of 14 fields, so 12 tabs follow it.
    EXPECT_TRUE(text.endsWith("\t\t\t\t\t\t\t\t\t\t\t\t\r\n")) << text.right(40).toStdString();
    EXPECT_FALSE(text.contains(QChar(0xFEFF)));
}

TEST_F(JobReportCommand, CancelledDialogOrQuestionLeavesTheFile) {
    // An empty path stands for a cancelled dialog. No message box is scripted here, as none should
    // follow.
    prompts.ExpectSaveFile("");
    log->ExportJobs();
    EXPECT_EQ(FileText(), "<none>");
    WriteExisting();
    prompts.ExpectSaveFile(path);
    // The default is the second button, Cancel, so pressing Enter on the question keeps the file.
    prompts.ExpectMessageBox({.textContains = "already exists",
                              .buttons = ui::MsgBoxButtons::OKCancel,
                              .icon = ui::MsgBoxIcon::Exclamation,
                              .defaultButton = ui::MsgBoxDefault::Button2},
                             ui::MsgBoxResult::Cancel);
    log->ExportJobs();
    EXPECT_EQ(FileText(), "old report");
    // OK replaces it.
    prompts.ExpectSaveFile(path);
    prompts.ExpectMessageBox({.textContains = "already exists"}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.textContains = "exported successfully"});
    log->ExportJobs();
    EXPECT_TRUE(FileText().startsWith("SMS Jobfile"));
}

// A job that cannot be read (another program deleted it after the grid showed it, or its rows do
// not read) fails the report: the earlier file keeps its name, nothing of the new one is left,
// and the message names the job and why, in the window's language.
TEST_F(JobReportCommand, AJobThatCannotBeReadKeepsTheEarlierReportAndSaysWhich) {
    // Both jobs shown.
    ASSERT_EQ(log->grdJobLog->TextMatrix(1, 0).toLongLong(), first);
    // Reading the cells makes the grid hold both ids before anything is deleted. The first job
    // therefore stays in the selection after its row is gone.
    ASSERT_EQ(log->grdJobLog->TextMatrix(2, 0).toLongLong(), second);
    struct Case {
        const char* name;
        int16_t language;
        std::function<void()> breakJob;
        QString why;
    };
    // The order matters, as the cases share one database: the second undoes the view of the first
    // and deletes the job, and the third relies on that deletion and changes only the language.
    const Case cases[] = {
        {"a job whose messages do not read", 1,
         [&] {
             database.Execute("alter table SendJournal rename to SendJournalAway");
             // The view has the table's name but only a column x, so the job itself still reads
             // while the query for its messages fails.
             database.Execute("create view SendJournal as select 1 as x");
         },
         "no such column"},
        {"a job deleted meanwhile", 1,
         [&] {
             database.Execute("drop view SendJournal");
             database.Execute("alter table SendJournalAway rename to SendJournal");
             database.Execute("delete from Jobs where lID = ?", {first});
         },
         GetLanguageText(1, 1164)},
        {"a job deleted meanwhile, in German", 2, [] {}, GetLanguageText(2, 1164)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteExisting();
        c.breakJob();
        state.Language = c.language;
        prompts.ExpectSaveFile(path);
        // The question about replacing the file is answered OK, so only the failed job can be what
        // saves the old report.
        prompts.ExpectMessageBox({.textContains = GetLanguageText(c.language, 598)}, ui::MsgBoxResult::OK);
        // The part of text 1163 before its mark is followed by the job's id. It is the first job,
        // because the selection is read from the top.
        prompts.ExpectMessageBox({.textContains = GetLanguageText(c.language, 549) + "\r\n" +
                                                  GetLanguageText(c.language, 1163).section(kTextMark, 0, 0) +
                                                  QString::number(first),
                                  .icon = ui::MsgBoxIcon::Critical});
        log->ExportJobs();
        prompts.VerifyAllShown();
        const QString told = prompts.Shown().back().messageBox.text;
        EXPECT_TRUE(told.contains(c.why)) << told.toStdString();
        EXPECT_TRUE(told.contains(path)) << told.toStdString();
        EXPECT_EQ(FileText(), "old report");
        // The pattern and the Hidden flag would also catch a leftover temporary file whose name
        // contains "report".
        EXPECT_EQ(QDir(folder.Path()).entryList({"*report*"}, QDir::Files | QDir::Hidden), QStringList{"report.txt"});
        state.Language = 1;
    }
}

// A job another program deleted before the grid showed it is an empty line: no job of the
// selection; the report holds the others.
TEST_F(JobReportCommand, AnEmptyLineOfAJobDeletedElsewhereIsLeftOut) {
    // The deletion comes before the first read of the cells, so the grid finds no row to show and
    // the line stays empty.
    database.Execute("delete from Jobs where lID = ?", {first});
    ASSERT_TRUE(log->grdJobLog->TextMatrix(1, 0).isEmpty());
    prompts.ExpectSaveFile(path);
    prompts.ExpectMessageBox({.textContains = "exported successfully", .icon = ui::MsgBoxIcon::Information});
    log->ExportJobs();
    const QString text = FileText();
    EXPECT_TRUE(text.startsWith("SMS Jobfile"));  // the first job of the report has the header
    EXPECT_FALSE(text.contains("Purpose: \tone"));
    EXPECT_TRUE(text.contains("Job ID: \t " + QString::number(second)));
    EXPECT_FALSE(text.contains(QString(300, '-'))) << "one job, no second block";
}

TEST_F(JobReportCommand, AFileThatCannotBeWrittenKeepsTheOldOneAndSaysSo) {
    WriteExisting();
    const QString blocked = folder.Path() + "/missing-folder/report.txt";
    prompts.ExpectSaveFile(blocked);
    // No question about replacing comes first, since nothing exists at this path.
    prompts.ExpectMessageBox({.textContains = "error has occured during exporting the data.\r\nThe file " + blocked +
                                              " could not be written whole",
                              .icon = ui::MsgBoxIcon::Critical});
    log->ExportJobs();
    EXPECT_FALSE(QFile::exists(blocked));
    EXPECT_EQ(FileText(), "old report");
}

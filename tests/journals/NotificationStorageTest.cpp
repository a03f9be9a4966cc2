// Storing a delivery notification reply in the send journal: the columns each line writes, the
// lines that change nothing, the job filter, and lines that fail part-way through a reply.
#include <gtest/gtest.h>

#include "DbFixtures.h"
#include "MainWindowTestSupport.h"
#include "db/Database.h"
#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"
#include "journals/NotificationStorage.h"
#include "sending/SendJournal.h"
#include "ui/ScriptedPromptService.h"
#include "vb/OleDate.h"

using namespace client;

namespace {

// Builds the OLE date number the journal's date columns hold, so the tests insert and compare
// dates in one unit. Omitted time parts mean midnight.
double D(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return vb::ToOleDate(vb::CivilDateTime{y, mo, d, h, mi, s});
}

// Each test runs on its own temporary database. The storing code reaches the database, the
// language and the job filter through `state`, so a test sets its conditions there before it
// stores a reply.
class NotificationStorage : public ::testing::Test {
protected:
    void SetUp() override {
        mwtest::EnsureApplication();
        state.ApplicationTitle = "SMS Vantor 1.41";
        state.Language = kLanguageEnglish;
        state.CurrentDatabase = tmp.Open();
        // The operator that the default key of `Line` refers to. `sMemo1` puts `sText2` before
        // `sText1`.
        db().Execute("INSERT INTO Internal1 (lNumber1, sText1, sText2) VALUES (262, 'Telekom', 'Germany')");
    }
    db::Database db() { return state.CurrentDatabase; }
    // Adds an unanswered row and returns its key. The submission date is filled in on purpose: a
    // reply that overwrites or clears it then leaves a visible change.
    qlonglong Add(const QString& reference, int job = 1) {
        // The question marks are escaped because two of them before an apostrophe form a trigraph,
        // which a compiler that honours trigraphs would turn into another character.
        db().Execute(
            "INSERT INTO SendJournal (lJobID, sTransactionReferenceNumber, sDeliveryStatus, dSubmissionDate) "
            "VALUES (?, ?, '?\?\?', ?)",
            {job, reference, D(2026, 1, 1)});
        return db().LastInsertKey();
    }
    // A placeholder can bind a value but not a column name, so the name is pasted into the
    // statement and only the key is bound.
    QVariant Field(qlonglong id, const char* column) {
        return db().Scalar(QString("SELECT %1 FROM SendJournal WHERE lID = ?").arg(column), {id});
    }
    // The parameters stand in the order of the reply's nine tab-separated fields. Empty ones keep
    // their tabs, so a line with nothing but a reference and a status still has nine fields.
    static QString Line(const QString& ref, const QString& status, const QString& submitted, const QString& notified,
                        const QString& reason, const QString& buffered = "", const QString& bufferedReason = "",
                        const QString& key = "262", const QString& credits = "1") {
        return QStringList{ref, status, submitted, notified, reason, buffered, bufferedReason, key, credits}.join('\t');
    }

    // Declared before `state` so that it is destroyed after it: the database handle held there
    // goes before the temporary database does.
    dbtest::TempDatabase tmp;
    ClientState state;
    ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
};

}  // namespace

TEST_F(NotificationStorage, EachLineWritesTheElevenColumnsOfItsRow) {
    const qlonglong delivered = Add("R_1");
    const qlonglong failed = Add("R_2");
    const qlonglong buffered = Add("R_3");
    // Times are day, month, year, hour, minute, second without separators: 15032026120325 is 15
    // March 2026, 12:03:25, expected below as 13:03:25 local time. A date in summer time would
    // shift by two hours instead.
    const QString reply = Line("R_1", "0", "15032026120000", "15032026120325", "000") + "\r\n" +
                          Line("R_2", "2", "", "15032026130000", "000", "15032026121000", "107", "999", "0.5") +
                          "\r\n" + Line("R_3", "1", "15032026120000", "", "", "15032026121000", "107", "12x", "2");
    EXPECT_EQ(StoreNotificationReply(state, reply, nullptr), 3);

    // Gateway times are UTC; the journal holds local time (TZ=Europe/Berlin: UTC+1 in March).
    EXPECT_DOUBLE_EQ(Field(delivered, "dSubmissionDate").toDouble(), D(2026, 3, 15, 13, 0, 0));
    EXPECT_DOUBLE_EQ(Field(delivered, "dNotificationDate").toDouble(), D(2026, 3, 15, 13, 3, 25));
    EXPECT_EQ(Field(delivered, "sDeliveryStatus").toString(), "0");
    EXPECT_EQ(Field(delivered, "sDeliveryStatusText").toString(), GetLanguageText(1, 204));
    EXPECT_EQ(Field(delivered, "sReasonCode").toString(), "000");
    EXPECT_EQ(Field(delivered, "sReasonText").toString(), "");  // delivered: no reason text
    EXPECT_TRUE(Field(delivered, "dNotificationDateBuffered").isNull());
    EXPECT_EQ(Field(delivered, "sReasonTextBuffered").toString(), "");
    EXPECT_EQ(Field(delivered, "sMemo1").toString(), "Germany, Telekom");
    EXPECT_EQ(Field(delivered, "sMemo2").toString(), "HomeOperatorkey=262\r\nCredits=1");

    EXPECT_TRUE(Field(failed, "dSubmissionDate").isNull());  // an empty time clears the stored one
    // The reason code is 000 as in the delivered line, yet here it gets a text: the status decides
    // whether a reason text is stored, not the code alone.
    EXPECT_EQ(Field(failed, "sReasonText").toString(), GetLanguageText(1, 261));
    EXPECT_EQ(Field(failed, "sReasonTextBuffered").toString(), GetLanguageText(1, 279));
    EXPECT_EQ(Field(failed, "sMemo1").toString(), ", ");  // no operator with that key
    EXPECT_EQ(Field(failed, "sMemo2").toString(), "HomeOperatorkey=999\r\nCredits=0.5");

    // The status texts follow the status: 0 gives text 204, 1 gives 205 and 2 gives 206.
    EXPECT_EQ(Field(buffered, "sDeliveryStatusText").toString(), GetLanguageText(1, 205));
    EXPECT_TRUE(Field(buffered, "dNotificationDate").isNull());
    EXPECT_EQ(Field(buffered, "sReasonText").toString(), "");  // empty code, empty text
    // Of the key "12x" the leading digits count and the rest is dropped, without failing the line.
    EXPECT_EQ(Field(buffered, "sMemo2").toString(), "HomeOperatorkey=12\r\nCredits=2");
}

TEST_F(NotificationStorage, LinesThatMatchNoRowChangeNothing) {
    // Two rows share a reference; the one added first takes the answer and the other stays
    // unanswered.
    const qlonglong first = Add("DUP");
    const qlonglong second = Add("DUP");
    const qlonglong otherJob = Add("JOB2", 2);
    const QString reply = QStringList{Line("DUP", "0", "", "", ""), "???\t0\t\t\t\t\t\t1\t1",
                                      Line("MISSING", "0", "", "", ""), Line("JOB2", "0", "", "", "")}
                              .join("\r\n");
    state.SendLogFilter.JobIDFilterActive = true;  // only the rows of job 1 are searched
    state.SendLogFilter.JobIDFilterValue = 1;
    // Only the first line finds a row, so the result counts stored rows, not lines read. A line
    // without a match does not end the reply.
    EXPECT_EQ(StoreNotificationReply(state, reply, nullptr), 1);
    EXPECT_EQ(Field(first, "sDeliveryStatus").toString(), "0");
    EXPECT_EQ(Field(second, "sDeliveryStatus").toString(), "???");
    EXPECT_EQ(Field(otherJob, "sDeliveryStatus").toString(), "???");
    EXPECT_EQ(db().Scalar("select count(*) from SendJournal where sDeliveryStatus = '?\?\?'").toInt(), 2);
}

// Nothing is rolled back and nothing after the bad line is read. An empty line counts as bad too,
// and the key 40000 fails because a signed 16-bit number ends at 32767.
TEST_F(NotificationStorage, AFailingLineEndsTheReplyAndKeepsTheLinesBeforeIt) {
    struct Case {
        const char* what;
        QString badLine;
    } cases[] = {
        {"eight fields", QStringList{"R_2", "0", "", "", "", "", "", "1"}.join('\t')},
        {"empty line", ""},
        {"credits no number", Line("R_2", "0", "", "", "", "", "", "1", "abc")},
        {"key beyond 16 bits", Line("R_2", "0", "", "", "", "", "", "40000", "1")},
    };
    for (const Case& c : cases) {
        // The references are used again in each round; a leftover R_1 would be found first and
        // take the answer.
        db().Execute("DELETE FROM SendJournal");
        const qlonglong before = Add("R_1");
        const qlonglong bad = Add("R_2");
        const qlonglong after = Add("R_3");
        prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKOnly});
        const QString reply = Line("R_1", "0", "", "", "") + "\r\n" + c.badLine + "\r\n" + Line("R_3", "0", "", "", "");
        EXPECT_EQ(StoreNotificationReply(state, reply, nullptr), 1) << c.what;
        prompts.VerifyAllShown();
        EXPECT_EQ(Field(before, "sDeliveryStatus").toString(), "0") << c.what;
        // The bad lines with a valid status leave it unwritten too: a line is stored whole or not
        // at all.
        EXPECT_EQ(Field(bad, "sDeliveryStatus").toString(), "???") << c.what;
        EXPECT_EQ(Field(after, "sDeliveryStatus").toString(), "???") << c.what;
    }
}

TEST_F(NotificationStorage, TextsAreThoseOfTheLanguageAtStoringTime) {
    const qlonglong id = Add("R_1");
    // Changed after the row was added, so the texts must come from the language set when the reply
    // is stored.
    state.Language = kLanguageGerman;
    StoreNotificationReply(state, Line("R_1", "2", "", "", "107"), nullptr);
    EXPECT_EQ(Field(id, "sDeliveryStatusText").toString(), GetLanguageText(2, 206));
    EXPECT_EQ(Field(id, "sReasonText").toString(), GetLanguageText(2, 279));
    // The labels in `sMemo2` are fixed and do not follow the language.
    EXPECT_TRUE(Field(id, "sMemo2").toString().startsWith("HomeOperatorkey=262\r\nCredits="));
}

// The database is new, so row i gets key i and reference R_i. The chosen rows lie around multiples
// of 256 in both rounds: 256, 257, 512 and 513 with the filter off, while with it on the 100 rows
// of job 2 drop out and 356, 357 and 613 become the 256th, 257th and 513th.
TEST_F(NotificationStorage, EveryLineFindsItsRowOnAnyPageOfTheJournal) {
    // 600 rows of job 1 after 100 of job 2: more than two pages of the journal the reply is
    // stored through, opened afresh for the reply; with the job filter on and off.
    db().Execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 700) "
        "INSERT INTO SendJournal (lJobID, sTransactionReferenceNumber, sDeliveryStatus) "
        "SELECT CASE WHEN i <= 100 THEN 2 ELSE 1 END, 'R_' || i, '?\?\?' FROM n");
    // Each line has its own status and operator key, so an answer stored on another row shows.
    const int lines[] = {101, 256, 257, 300, 356, 357, 512, 513, 613, 700};
    // Neighbours differ in both values: row 256 gets status 1 and key 1256, row 257 status 2 and
    // key 1257.
    const auto status = [](int i) { return QString::number(i % 3); };
    const auto key = [](int i) { return QString::number(1000 + i); };
    QStringList reply;
    for (int i : lines) reply << Line(QString("R_%1").arg(i), status(i), "", "", "000", "", "", key(i));
    for (bool jobFilter : {false, true}) {
        SCOPED_TRACE(jobFilter ? "job 1 shown" : "every job shown");
        // Without this reset the second round would pass on the answers left by the first.
        db().Execute("UPDATE SendJournal SET sDeliveryStatus = '?\?\?', sMemo2 = NULL");
        state.SendLogFilter.JobIDFilterActive = jobFilter;
        state.SendLogFilter.JobIDFilterValue = 1;
        EXPECT_EQ(StoreNotificationReply(state, reply.join("\r\n"), nullptr), 10);
        for (int i : lines) {
            EXPECT_EQ(Field(i, "sDeliveryStatus").toString(), status(i)) << i;
            EXPECT_EQ(Field(i, "sMemo2").toString(), "HomeOperatorkey=" + key(i) + "\r\nCredits=1") << i;
        }
        // 700 rows less the 10 answered; an answer written to an extra row would lower the count.
        EXPECT_EQ(db().Scalar("select count(*) from SendJournal where sDeliveryStatus = '?\?\?'").toInt(), 690);
    }
}

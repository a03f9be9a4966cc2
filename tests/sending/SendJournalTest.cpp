// The first state of a send journal row and the gateway's UTC timestamps (in Europe/Berlin).
#include <gtest/gtest.h>

#include <QString>
#include <memory>

#include "DbFixtures.h"
#include "FakeJobWindow.h"
#include "db/Recordset.h"
#include "foundation/ClientState.h"
#include "foundation/DateTimeConversion.h"
#include "sending/SendJournal.h"
#include "vb/OleDate.h"
#include "vb/VbError.h"

using namespace client;

namespace {

// Checks how local OLE dates turn into the gateway's 14-digit UTC text and back, and what a new
// send journal row holds. D and Show translate between calendar fields and the double that the
// conversions work on, so the expectations can be read as dates. The offsets are those of Berlin,
// so the timestamp tests depend on the process running in that time zone. The fixture opens a
// temporary database, hands its journal recordset to the client state and offers a phone book with
// one entry; AddSendJournalRecord then writes through that state, and the tests read the table
// again.
double D(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return vb::ToOleDate(vb::CivilDateTime{y, mo, d, h, mi, s});
}

// Dates are compared as this text because an OLE date keeps the time as a fraction of a day; whole
// seconds hide rounding in the last bits.
std::string Show(double t) {
    const vb::CivilDateTime c = vb::FromOleDate(t);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second)
        .toStdString();
}

}  // namespace

TEST(GatewayTimestamp, FormatsLocalTimeAsTrueUTC) {
    // The expected texts hold Berlin's offsets, so under another zone, or with TZ unset, the test
    // stops here instead of failing case by case.
    ASSERT_STREQ(getenv("TZ"), "Europe/Berlin");
    // The expected text runs day, month, year, hour, minute, second: 15 March 2006 14:05:09 less
    // one hour gives 15032006130509.
    struct Case {
        double local;
        const char* expected;
    } cases[] = {
        {D(2006, 3, 15, 14, 5, 9), "15032006130509"},   // standard time, UTC+1
        {D(2006, 7, 15, 14, 5, 9), "15072006120509"},   // daylight saving time, UTC+2
        {D(2007, 1, 1, 0, 30, 0), "31122006233000"},    // back over the year end
        {D(2006, 3, 26, 1, 30, 0), "26032006003000"},   // before the clocks go forward
        {D(2006, 3, 26, 3, 30, 0), "26032006013000"},   // after
        {D(2006, 10, 29, 1, 30, 0), "28102006233000"},  // the night the clocks go back, still summer
        {D(2006, 10, 29, 3, 30, 0), "29102006023000"}, {D(2006, 12, 31, 23, 59, 59), "31122006225959"},
    };
    for (const Case& c : cases) {
        // The overload for text and the one for a double must agree, so each case goes through
        // both.
        EXPECT_EQ(FormatGatewayTimestamp(FormatDateText(c.local)), c.expected) << Show(c.local);
        EXPECT_EQ(FormatGatewayTimestamp(c.local), c.expected) << Show(c.local);
    }
    // Text that is empty or no date gives an empty timestamp, not an error.
    EXPECT_EQ(FormatGatewayTimestamp(QString("")), "");
    EXPECT_EQ(FormatGatewayTimestamp(QString("tomorrow")), "");
}

TEST(GatewayTimestamp, ParsesUTCIntoLocalTimeWithCarries) {
    // Fields out of range carry over instead of being refused, and they do so before the zone is
    // applied: day 00 of March 2006 at 12:00 is 28 February 12:00 UTC, which is 13:00 in Berlin.
    struct Case {
        const char* timestamp;
        std::string expected;
    } cases[] = {
        {"15072006120509", "2006-07-15 14:05:09"},         // summer: UTC+2
        {"15032006130509", "2006-03-15 14:05:09"},         // winter: UTC+1
        {"31122006233000", "2007-01-01 00:30:00"},         // into the new year
        {"15072006120509_000001", "2006-07-15 14:05:09"},  // only the first 14 characters count
        {"01132006000000", "2007-01-01 01:00:00"},         // month 13
        {"31122006240000", "2007-01-01 01:00:00"},         // hour 24
        {"32122006000000", "2007-01-01 01:00:00"},         // day 32
        {"00032006120000", "2006-02-28 13:00:00"},         // day 0
        {"01012006006000", "2006-01-01 02:00:00"},         // minute 60
        {"ab072006120509", "2006-06-30 14:05:09"},         // a field without digits counts 0
        {"26032006010000", "2006-03-26 03:00:00"},         // the moment the clocks go forward
        {"29102006003000", "2006-10-29 02:30:00"},         // the first 02:30 of the night clocks go back
        {"29102006013000", "2006-10-29 02:30:00"},         // and the second
    };
    // The last two cases are an hour apart in UTC yet show the same local 02:30, so a parsed time
    // in that hour no longer tells which one it was.
    for (const Case& c : cases) EXPECT_EQ(Show(ParseGatewayTimestamp(c.timestamp)), c.expected) << c.timestamp;
    EXPECT_EQ(ParseGatewayTimestamp("1507200612050"), 0.0);  // 13 characters: the zero date
    EXPECT_EQ(ParseGatewayTimestamp(""), 0.0);
    // Hour 24 on 31 December 9999 carries into the year 10000 even before the hour for Berlin is
    // added.
    EXPECT_THROW(ParseGatewayTimestamp("31129999240000"), vb::VbError);  // beyond the year 9999
    // 23:30 UTC on the last day is past the year 9999 in Berlin time (UTC+1); 22:30 is not.
    try {
        ParseGatewayTimestamp("31129999233000");
        ADD_FAILURE() << "no error";
    } catch (const vb::VbError& e) {
        // The error number is checked as well, which EXPECT_THROW cannot do.
        EXPECT_EQ(e.Number(), vb::err::InvalidProcedureCall);
    }
    EXPECT_EQ(Show(ParseGatewayTimestamp("31129999223000")), "9999-12-31 23:30:00");
}

TEST(GatewayTimestamp, FormatAndParseAreInverse) {
    // The values touch both clock changes but stay out of the skipped and the repeated hour from
    // 02:00 to 03:00, where local time has no single UTC counterpart. 01:59:59 and 03:00:00 on 26
    // March are neighbouring seconds, 00:59:59 and 01:00:00 in UTC.
    for (const double local : {D(2006, 3, 26, 1, 59, 59), D(2006, 3, 26, 3, 0, 0), D(2006, 7, 1, 12, 0, 0),
                               D(2006, 10, 29, 3, 0, 0), D(2006, 12, 31, 23, 59, 59), D(2024, 2, 29, 8, 15, 0)}) {
        EXPECT_EQ(Show(ParseGatewayTimestamp(FormatGatewayTimestamp(local))), Show(local));
    }
}

namespace {

class SendJournal : public ::testing::Test {
protected:
    void SetUp() override {
        state.CurrentDatabase = tmp.Open();
        // The recordset is built on the open database, so the database has to be assigned first.
        state.SendJournalRecordset =
            std::make_shared<db::Recordset>(state.CurrentDatabase, "select * from SendJournal");
        window.phonebook["0049170111"] = "Anna";
    }

    qint64 Rows() { return state.CurrentDatabase.Scalar("select count(*) from SendJournal").toLongLong(); }

    // Declared before the state, so it is destroyed after the state has given up its database and
    // recordset.
    dbtest::TempDatabase tmp;
    ClientState state;
    sendingtest::FakeJobWindow window;
};

}  // namespace

TEST_F(SendJournal, RowStartsUnansweredWithCutTexts) {
    struct Case {
        const char* name;
        QString number, rowName, reference, message, deliveryTime;
        int32_t jobId;
        QString storedName, storedNumber, storedReference;
        QVariant deferred;
        bool lookedUp;
    };
    const QString longMessage = QString(2000, QChar('m'));
    const Case cases[] = {
        {"named, deferred", "0049170222", "Bob", "15032006130509_1", "Hello", FormatDateText(D(2006, 3, 15, 14, 5, 9)),
         7, "Bob", "0049170222", "15032006130509_1", D(2006, 3, 15, 14, 5, 9), false},
        {"long texts are cut", QString(25, QChar('1')), QString(200, QChar('n')), QString(30, QChar('r')), longMessage,
         "", 0, QString(150, QChar('n')), QString(20, QChar('1')), QString(25, QChar('r')), QVariant(), false},
        {"empty name from the phone book", "0049170111", "", "ref", "", "", 3, "Anna", "0049170111", "ref", QVariant(),
         true},
        {"empty name, number unknown", "0049170999", "", "ref", "", "", 3, "", "0049170999", "ref", QVariant(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the check at the end sees only this row's phone book lookup.
        window.lookedUp.clear();
        AddSendJournalRecord(state, window, c.number, c.rowName, c.reference, c.message, c.deliveryTime, c.jobId);
        // The row is read back from the table by the key of the record just added, so the checks
        // see what was stored and not the recordset's buffer.
        db::Recordset rs(state.CurrentDatabase, "select * from SendJournal where lID = ?",
                         {state.SendJournalRecordset->LastModified()});
        ASSERT_FALSE(rs.Eof());
        // The limits show in the second case: a name of 200 characters is stored with 150, a
        // number of 25 with 20 and a reference of 30 with 25, while the message keeps its 2000.
        EXPECT_EQ(rs.Value("sName").toString(), c.storedName);
        EXPECT_EQ(rs.Value("sRecipient").toString(), c.storedNumber);
        EXPECT_EQ(rs.Value("sTransactionReferenceNumber").toString(), c.storedReference);
        EXPECT_EQ(rs.Value("sMessage").toString(), c.message);
        // An empty delivery time is stored as null, not as the zero date.
        EXPECT_EQ(rs.Value("dDeferredDeliveryTime").isNull(), c.deferred.isNull());
        if (!c.deferred.isNull()) {
            EXPECT_EQ(Show(rs.Value("dDeferredDeliveryTime").toDouble()), Show(c.deferred.toDouble()));
        }
        // Three question marks stand in every status and reason field until there is an answer;
        // the dates and memos stay null.
        for (const char* f : {"sDeliveryStatus", "sDeliveryStatusText", "sReasonCode", "sReasonText",
                              "sReasonCodeBuffered", "sReasonTextBuffered"})
            EXPECT_EQ(rs.Value(f).toString(), "???") << f;
        for (const char* f : {"dSubmissionDate", "dNotificationDate", "dNotificationDateBuffered", "sMemo1", "sMemo2"})
            EXPECT_TRUE(rs.Value(f).isNull()) << f;
        EXPECT_EQ(rs.Value("lJobID").toLongLong(), c.jobId);
        EXPECT_EQ(!window.lookedUp.isEmpty(), c.lookedUp);
    }
    EXPECT_EQ(Rows(), 4);
}

TEST_F(SendJournal, ADeliveryTimeThatIsNoDateWritesNoRow) {
    try {
        AddSendJournalRecord(state, window, "0049170222", "Bob", "ref", "Hello", "next week", 1);
        ADD_FAILURE() << "no error";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), vb::err::TypeMismatch);
    }
    // The conversion error must leave no half-filled row behind, neither now nor with the next
    // record.
    EXPECT_EQ(Rows(), 0);
    // The journal's recordset goes on working.
    AddSendJournalRecord(state, window, "0049170222", "Bob", "ref", "Hello", "", 1);
    EXPECT_EQ(Rows(), 1);
}

TEST_F(SendJournal, ADatabaseFailureReachesTheCaller) {
    // Two ways to fail, a missing recordset and a table dropped beneath an open one, both reach
    // the caller as VbError.
    state.SendJournalRecordset.reset();
    EXPECT_THROW(AddSendJournalRecord(state, window, "1", "n", "r", "m", "", 0), vb::VbError);
    state.SendJournalRecordset = std::make_shared<db::Recordset>(state.CurrentDatabase, "select * from SendJournal");
    state.CurrentDatabase.Execute("drop table SendJournal");
    EXPECT_THROW(AddSendJournalRecord(state, window, "1", "n", "r", "m", "", 0), vb::VbError);
}

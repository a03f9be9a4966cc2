// The SMS type catalogue, remark captions, the job values and row, and filling remark combos
// from earlier jobs.
#include <gtest/gtest.h>

#include <QDateTime>
#include <functional>
#include <optional>

#include "DbFixtures.h"
#include "FakeJobWindow.h"
#include "FakeSubmissionWindow.h"
#include "db/Database.h"
#include "db/Recordset.h"
#include "foundation/ClientState.h"
#include "foundation/DateTimeConversion.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "sending/JobSnapshot.h"
#include "sending/JobValues.h"
#include "vb/OleDate.h"
#include "vb/VbError.h"

using namespace client;

// Type numbers count from 1 while the option array counts from 0. A number without a name, such as
// 10, gives an empty text instead of failing.
TEST(JobValues, SMSTypeNamesAndSelection) {
    EXPECT_EQ(GetSMSTypeName(1, 1), "Text SMS");
    EXPECT_EQ(GetSMSTypeName(7, 2), QString::fromUtf8("Arabisch, Asiatisch, Griechisch... (Unicode Text SMS)"));
    EXPECT_EQ(GetSMSTypeName(1001, 1), "Use Port 80 on server (recommended)");
    EXPECT_EQ(GetSMSTypeName(10, 1), "");
    bool none[9] = {};
    EXPECT_EQ(GetSelectedSMSType(none), 0);
    EXPECT_EQ(GetSelectedSMSTypeName(none, 1), "");
    // Options at index 2 and 4 are both set; the lower one wins and gives type 2 + 1 = 3.
    bool some[9] = {false, false, true, false, true};
    EXPECT_EQ(GetSelectedSMSType(some), 3);
    EXPECT_EQ(GetSelectedSMSTypeName(some, 1), "Grouplogo");
}

// With nothing stored, the caption is the built-in text of the language. A stored text comes back
// as it stands, even the word "default", which is not treated as a request for the built-in one.
TEST(JobValues, RemarkFieldCaptionFollowsLanguageOnlyForDefault) {
    dbtest::TempDatabase tmp;
    SettingsStore store(tmp.Open());
    EXPECT_EQ(GetJobRemarksFieldCaption(store, 2, 3), "Kostenstelle");
    store.PutText("JobRemarksField03", "default");
    EXPECT_EQ(GetJobRemarksFieldCaption(store, 2, 3), "default");
    store.PutText("JobRemarksField03", "Projekt");
    EXPECT_EQ(GetJobRemarksFieldCaption(store, 1, 3), "Projekt");
}

namespace {

// Gives the date as a day number with the time as its fraction; parts left out mean midnight.
double D(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return vb::ToOleDate(vb::CivilDateTime{y, mo, d, h, mi, s});
}

// Keeps a NULL column apart from a real date, and compares dates as text to the second rather than
// as doubles.
std::string Show(const QVariant& v) {
    if (v.isNull()) return "NULL";
    const vb::CivilDateTime c = vb::FromOleDate(v.toDouble());
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second)
        .toStdString();
}

// The temporary database is declared before the state, so the state and the connection it holds
// are destroyed first.
class JobLog : public ::testing::Test {
protected:
    // Also called directly by the failure test after a reset, so it must be able to run more than
    // once on the same temporary database. It sets up a single message; tests for periodic jobs
    // switch the flags themselves.
    void SetUp() override {
        state.CurrentDatabase = tmp.Open();
        state.Language = kLanguageEnglish;
        auto& s = state.DeferredDeliverySettings;
        s.SingleSMS = true;
        s.NumberOfMessages = "1";
        s.WaitingTime = "1";
        s.WaitingPeriod = 2;
        // The settings hold dates as text, so they are written with the program's own formatter.
        s.SingleSMSDeliveryTime = s.PeriodicSMSStartingDate = s.PeriodicSMSEndingDate = FormatDateText(D(2006, 1, 1));
    }

    // Adds an earlier job with these remark texts (index 1..6; null for a NULL column).
    void AddJob(const std::array<QVariant, 7>& fields) {
        QVariantList values;
        // Index 0 is skipped, which keeps the array index equal to the number in the column name.
        for (int n = 1; n <= 6; ++n) values << fields[n];
        state.CurrentDatabase.Execute(
            "insert into Jobs (JobRemarksField01, JobRemarksField02, JobRemarksField03, JobRemarksField04, "
            "JobRemarksField05, JobRemarksField06) values (?, ?, ?, ?, ?, ?)",
            values);
    }

    dbtest::TempDatabase tmp;
    ClientState state;
    sendingtest::FakeJobWindow window;
    sendingtest::FakeSubmissionWindow inputs;
};

}  // namespace

// Saves one job per sending type through a snapshot and reads the row back by the returned id.
TEST_F(JobLog, RowHoldsTheJobValuesForEachSendingType) {
    struct Case {
        const char* name;
        bool deferred, single, periodic;
        QString start;  // schedule starting / delivery time
        const char* messages;
        const char* waitingTime;
        int16_t waitingPeriod;
        int recipients;
        const char* sendingType;
        std::string startingDate, endingDate;
        const char* waitingText;
        int totalMessages;
    };
    // The ending date is the start plus one interval fewer than the messages: 4 messages 2 weeks
    // apart end 3 x 2 weeks = 42 days after 1 March, on 12 April. Total messages are messages
    // times recipients, 4 x 5 = 20, for a periodic job; otherwise the message count is ignored and
    // each recipient counts once. The last case crosses midnight and the year: 23:58 plus 2 x 5
    // minutes is 00:08.
    const Case cases[] = {
        {"immediate", false, true, false, FormatDateText(D(2006, 3, 1, 8)), "4", "2", 4, 3, "Immediately", "NULL",
         "NULL", "", 3},
        {"periodic", true, false, true, FormatDateText(D(2006, 3, 1, 8)), "4", "2", 4, 5, "Periodic",
         "2006-03-01 08:00:00", "2006-04-12 08:00:00", "2 Weeks", 20},
        {"single", true, true, false, FormatDateText(D(2006, 3, 1, 8, 30, 15)), "4", "2", 4, 2,
         "One time, Deferred Delivery", "2006-03-01 08:30:15", "NULL", "", 2},
        {"periodic minutes", true, false, true, FormatDateText(D(2006, 12, 31, 23, 58)), "3", "5", 1, 1, "Periodic",
         "2006-12-31 23:58:00", "2007-01-01 00:08:00", "5 Minutes", 3},
    };
    window.selectedOption = 0;
    window.memo = "line one\r\nline two";
    for (int n = 1; n <= 6; ++n) window.remarks[n] = QString("remark %1").arg(n);
    // Longer than the column takes: the row is expected to keep the first 80 of the 100
    // characters.
    window.remarks[3] = QString(100, QChar('x'));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& s = state.DeferredDeliverySettings;
        s.UseDeferredDeliveryTime = c.deferred;
        s.SingleSMS = c.single;
        s.PeriodicSMS = c.periodic;
        // Both starting settings get the same text, as each case uses at most one. The periodic
        // ending setting keeps its value from SetUp, which shows that the saved ending date is
        // calculated and not copied.
        s.SingleSMSDeliveryTime = s.PeriodicSMSStartingDate = c.start;
        s.NumberOfMessages = c.messages;
        s.WaitingTime = c.waitingTime;
        s.WaitingPeriod = c.waitingPeriod;
        // The grid's row count includes the header, so 3 recipients need 4 rows.
        window.recipientRows = c.recipients + 1;

        const double before = GetCurrentJobDate();
        const int32_t id = SaveJobIntoJobLog(state, TakeJobSnapshot(state, window, inputs, 100), kLanguageEnglish);
        ASSERT_GT(id, 0);
        db::Recordset rs(state.CurrentDatabase, "select * from Jobs where lID = ?", {id});
        ASSERT_FALSE(rs.Eof());
        EXPECT_EQ(rs.Value("JobRemarksField01").toString(), "remark 1");
        EXPECT_EQ(rs.Value("JobRemarksField03").toString(), QString(80, QChar('x')));
        EXPECT_EQ(rs.Value("JobRemarksField06").toString(), "remark 6");
        EXPECT_EQ(rs.Value("JobRemarksMemo").toString(), "line one\r\nline two");
        EXPECT_EQ(rs.Value("FSendingType").toString(), c.sendingType);
        EXPECT_EQ(rs.Value("FSMSType").toString(), "Text SMS");
        // The job date is taken during the save, so it must lie between two clock readings. Dates
        // count in days, which makes 1/86400 one second of tolerance on either side.
        EXPECT_GE(rs.Value("FJobDate").toDouble(), before - 1.0 / 86400);
        EXPECT_LE(rs.Value("FJobDate").toDouble(), GetCurrentJobDate() + 1.0 / 86400);
        EXPECT_EQ(Show(rs.Value("FStartingDate")), c.startingDate);
        EXPECT_EQ(Show(rs.Value("FEndingDate")), c.endingDate);
        EXPECT_EQ(rs.Value("FWaitingTime").toString(), c.waitingText);
        EXPECT_EQ(rs.Value("FNumberOfMessages").toLongLong(), c.totalMessages);
        EXPECT_EQ(rs.Value("FNumberOfRecipients").toLongLong(), c.recipients);
    }
}

// The texts are fixed in the row when it is saved: the lookup takes no language, yet the two rows
// answer in different ones. Option index 6 is type 7, the Unicode text.
TEST_F(JobLog, TextsAreInTheLanguageGivenAndIdsRise) {
    window.selectedOption = 6;
    auto& s = state.DeferredDeliverySettings;
    s.UseDeferredDeliveryTime = true;
    s.SingleSMS = false;
    s.PeriodicSMS = true;
    s.WaitingTime = "2";
    s.WaitingPeriod = 4;
    const int32_t first = SaveJobIntoJobLog(state, TakeJobSnapshot(state, window, inputs, 100), kLanguageGerman);
    const int32_t second = SaveJobIntoJobLog(state, TakeJobSnapshot(state, window, inputs, 100), kLanguageEnglish);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(GetJobSMSTypeByID(state, first),
              QString::fromUtf8("Arabisch, Asiatisch, Griechisch... (Unicode Text SMS)"));
    EXPECT_EQ(GetJobSMSTypeByID(state, second), "Arabic, Asiatic, Greek... (Unicode Text SMS)");
    EXPECT_EQ(state.CurrentDatabase.Scalar("select FWaitingTime from Jobs where lID = ?", {first}).toString(),
              "2 " + GetLanguageText(kLanguageGerman, 191));
    // An id without a row gives an empty text, not an error.
    EXPECT_EQ(GetJobSMSTypeByID(state, second + 100), "");
}

// The save reports failure through its return value of 0, and a failed save must leave the table
// empty.
TEST_F(JobLog, FailureWritesNoRowAndGivesZero) {
    // A schedule date that is no date, a count beyond the whole numbers, a closed database.
    const std::function<void()> faults[] = {
        [&] {
            state.DeferredDeliverySettings.UseDeferredDeliveryTime = true;
            state.DeferredDeliverySettings.SingleSMSDeliveryTime = "tomorrow";
        },
        [&] {
            auto& s = state.DeferredDeliverySettings;
            s.UseDeferredDeliveryTime = true;
            s.SingleSMS = false;
            // The count matters only for a periodic job, so the flags have to be switched for the
            // oversized number to be reached.
            s.PeriodicSMS = true;
            s.NumberOfMessages = "99999999999";
        },
        [&] { state.CurrentDatabase = db::Database(); },
    };
    for (const auto& fault : faults) {
        // A second connection, opened before the fault, so the rows can still be counted when the
        // fault replaces the state's own database.
        db::Database file = tmp.Open();
        // Clears the previous fault; SetUp then restores the connection and the default schedule.
        state.Reset();
        SetUp();
        fault();
        EXPECT_EQ(SaveJobIntoJobLog(state, TakeJobSnapshot(state, window, inputs, 100), kLanguageEnglish), 0);
        EXPECT_EQ(file.Scalar("select count(*) from Jobs").toLongLong(), 0);
        EXPECT_EQ(GetJobSMSTypeByID(state, 1), "");
    }
}

TEST_F(JobLog, WaitingTimeTextsAndSendingTypeTexts) {
    auto& s = state.DeferredDeliverySettings;
    s.UseDeferredDeliveryTime = true;
    s.SingleSMS = false;
    s.PeriodicSMS = true;
    s.WaitingTime = "5";
    const char* units[] = {"Seconds", "Minutes", "Hours", "Days", "Weeks", "Months"};
    // The period is an index into the units, from 0 for seconds to 5 for months.
    for (int16_t p = 0; p <= 5; ++p) {
        s.WaitingPeriod = p;
        EXPECT_EQ(GetJobWaitingTimeText(state, kLanguageEnglish), QString("5 ") + units[p]);
    }
    // One past the last unit gives an empty unit text.
    s.WaitingPeriod = 6;
    EXPECT_EQ(GetWaitingTimeUnitText(state, kLanguageEnglish), "");
    EXPECT_EQ(GetSendingTypeText(state, kLanguageEnglish), "Periodic");
    s.PeriodicSMS = false;
    EXPECT_EQ(GetSendingTypeText(state, kLanguageEnglish), "");  // deferred, but neither kind
    // Without a periodic job the waiting text is empty as a whole, although the waiting time still
    // holds 5.
    EXPECT_EQ(GetJobWaitingTimeText(state, kLanguageEnglish), "");
    s.UseDeferredDeliveryTime = false;
    EXPECT_EQ(GetSendingTypeText(state, kLanguageGerman), GetLanguageText(kLanguageGerman, 579));
    // These missing values are what the row test sees as NULL dates for an immediate job.
    EXPECT_FALSE(GetJobStartingDate(state).has_value());
    EXPECT_FALSE(GetPeriodicEndingDate(state).has_value());
}

// A combo is filled when it is empty, is not the one just changed, and the earlier jobs matching
// the filled combos agree on one value for it.
TEST_F(JobLog, AutoFillFillsOnlyWhatEarlierJobsDetermine) {
    const QVariant null;
    struct Case {
        const char* name;
        std::vector<std::array<QVariant, 7>> jobs;
        std::array<QString, 7> before;  // the combos after the user's change
        int index;                      // the combo the user changed
        std::array<QString, 7> after;
    };
    // Index 0 is unused in each array. In the first case cost centre A goes with both X and Y, so
    // combo 4 stays empty; with the single job of the second case it becomes X. In the fourth case
    // A would again determine X, but combo 4 is the one the user just emptied, and refilling it
    // would make it impossible to clear.
    const Case cases[] = {
        {"two clients for the cost centre",
         {{null, null, null, "A", "X", null, null}, {null, null, null, "A", "Y", null, null}},
         {"", "", "", "A", "", "", ""},
         3,
         {"", "", "", "A", "", "", ""}},
        {"one earlier job fills every other field",
         {{null, "P", "O", "A", "X", null, "U"}},
         {"", "", "", "A", "", "", ""},
         3,
         {"", "P", "O", "A", "X", "", "U"}},
        {"compared without regard to case",
         {{null, null, null, "A", "X", null, null}},
         {"", "", "", "a", "", "", ""},
         3,
         {"", "", "", "a", "X", "", ""}},
        {"the combo just cleared stays empty",
         {{null, null, null, "A", "X", null, null}},
         {"", "", "", "A", "", "", ""},
         4,
         {"", "", "", "A", "", "", ""}},
        {"a filled combo keeps its text",
         {{null, null, null, "A", "X", null, null}},
         {"", "", "", "A", "Z", "", ""},
         3,
         {"", "", "", "A", "Z", "", ""}},
        {"no earlier job matches",
         {{null, null, null, "A", "X", null, null}},
         {"", "", "", "B", "", "", ""},
         3,
         {"", "", "", "B", "", "", ""}},
        {"nothing filled: nothing asked",
         {{null, null, null, "A", "X", null, null}},
         {"", "", "", "", "", "", ""},
         3,
         {"", "", "", "", "", "", ""}},
        {"an apostrophe is part of the text",
         {{null, "O'Brien", "Dublin", null, null, null, null}, {null, "OBrien", "Cork", null, null, null, null}},
         {"", "O'Brien", "", "", "", "", ""},
         1,
         {"", "O'Brien", "Dublin", "", "", "", ""}},
        {"query syntax in a text matches nothing",
         {{null, "A", "X", null, null, null, null}},
         {"", "' or '1'='1", "", "", "", "", ""},
         1,
         {"", "' or '1'='1", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Jobs left from the previous case would make a unique value ambiguous.
        state.CurrentDatabase.Execute("delete from Jobs");
        for (const auto& job : c.jobs) AddJob(job);
        // Assigned directly instead of through the setter, so it counts as the state before the
        // fill.
        window.remarks = c.before;
        AutoFillJobRemarks(state, c.index, window);
        for (int n = 1; n <= 6; ++n) EXPECT_EQ(window.remarks[n], c.after[n]) << "combo " << n;
    }
}

TEST_F(JobLog, AutoFillFromAChangeHandlerSettles) {
    // Setting a combo raises its change handler, which fills again from the new text.
    AddJob({QVariant(), "P", "O", "A", QVariant(), QVariant(), QVariant()});
    // Shares P and O with the first job but has X in field 4. Were the nested fill for P to
    // compare that text alone, both jobs would match and X could slip in; with A still compared,
    // just the first job does.
    AddJob({QVariant(), "P", "O", "B", "X", QVariant(), QVariant()});
    // Makes the fill re-enter itself: setting combo 1 starts another fill before the outer one has
    // finished.
    window.onRemarkChanged = [&](int n) { AutoFillJobRemarks(state, n, window); };
    window.remarks[3] = "A";
    AutoFillJobRemarks(state, 3, window);
    EXPECT_EQ(window.remarks[1], "P");
    EXPECT_EQ(window.remarks[2], "O");
    EXPECT_EQ(window.remarks[4], "");  // the matching job left the field empty
    // One set each for combos 1 and 2. More would mean that nested fills write combos that are
    // already filled.
    EXPECT_EQ(window.remarkSets, 2);
}

// Unlike the save, which returns 0, the fill lets the database error reach its caller.
TEST_F(JobLog, AutoFillReportsADatabaseFailure) {
    // With every combo empty there would be nothing to look up.
    window.remarks[1] = "A";
    state.CurrentDatabase = db::Database();
    EXPECT_THROW(AutoFillJobRemarks(state, 1, window), vb::VbError);
}

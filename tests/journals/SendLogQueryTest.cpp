// The send journal statement: columns from the visible fields, conditions from the filter with
// bound values, and what the statement selects on a real journal.
#include <gtest/gtest.h>

#include "DbFixtures.h"
#include "db/Recordset.h"
#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"
#include "journals/SendLogQuery.h"

using namespace client;

namespace {

// Field numbers run from 1 to 18 and index the array directly. The exact column lists expected
// below rely on a new ClientState having its fields switched off, so that just the listed ones are
// visible.
ClientState StateWithFields(std::initializer_list<int> visible) {
    ClientState s;
    for (int n : visible) s.SendLogFieldEnabled[n] = true;
    return s;
}

}  // namespace

TEST(SendLogQuery, ColumnsFollowTheVisibleFieldsInNumberOrder) {
    // The fields are given out of order on purpose: 14, 3, 4 must come out as 3, 4, 14. Field 1 is
    // not listed, yet lID is selected and leads the field list, since the window needs the key of
    // a row even when its ID column is hidden.
    ClientState s = StateWithFields({14, 3, 4});
    s.SendLogFilter.NameFilterActive = true;
    s.SendLogFilter.NameFilterValue = "Team A";
    const SendJournalQuery q = BuildSendJournalQuery(s, kLanguageEnglish);
    EXPECT_EQ(q.sql,
              "SELECT lID as ID, sName, sRecipient, sDeliveryStatus FROM SendJournal WHERE (sName = ?)  ORDER BY lID");
    EXPECT_EQ(q.params, QVariantList{"Team A"});
    EXPECT_EQ(q.titles, (QStringList{"ID", "Name", "Recipient", "Delivery Status"}));
    EXPECT_EQ(q.fields, (std::vector<int>{1, 3, 4, 14}));

    // Field 1 adds no second ID column. The two blanks before ORDER BY remain without a condition,
    // because a filled clause ends in a blank of its own and the ORDER BY part begins with one.
    const SendJournalQuery none = BuildSendJournalQuery(StateWithFields({1}), kLanguageEnglish);
    EXPECT_EQ(none.sql, "SELECT lID as ID FROM SendJournal  ORDER BY lID");
    EXPECT_TRUE(none.whereClause.isEmpty());

    ClientState all = StateWithFields({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
    const SendJournalQuery q18 = BuildSendJournalQuery(all, kLanguageGerman);
    ASSERT_EQ(q18.titles.size(), 18);
    // With all fields on, the title at index n belongs to field n + 1, so index 1 is field 2 and
    // index 17 is field 18.
    EXPECT_EQ(q18.titles[1], GetLanguageText(kLanguageGerman, 615));
    EXPECT_EQ(q18.titles[17], GetLanguageText(kLanguageGerman, 997));
}

TEST(SendLogQuery, FilterConditionsAndTheirValues) {
    struct Case {
        const char* what;
        void (*set)(SendLogFilterSettings&);
        QString where;
        QVariantList params;
    };
    const Case cases[] = {
        {"job alone",
         [](SendLogFilterSettings& f) { f.JobIDFilterActive = true, f.JobIDFilterValue = 12; },
         "WHERE (lJobID = ?) ",
         {qlonglong(12)}},
        {"status unknown",
         [](SendLogFilterSettings& f) { f.DeliveryStatusFilterActive = true, f.DeliveryStatusFilterValue = -5000; },
         "WHERE (sDeliveryStatus = ?) ",
         {"???"}},
        {"status -1",
         [](SendLogFilterSettings& f) { f.DeliveryStatusFilterActive = true, f.DeliveryStatusFilterValue = -1; },
         "WHERE (sDeliveryStatus = ?) ",
         {"-1"}},
        {"reason 7",
         [](SendLogFilterSettings& f) { f.ReasonCodeFilterActive = true, f.ReasonCodeFilterValue = 7; },
         "WHERE (sReasonCode = ? or sReasonCodeBuffered = ?) ",
         {"007", "007"}},
        {"reason 0",
         [](SendLogFilterSettings& f) { f.ReasonCodeFilterActive = true, f.ReasonCodeFilterValue = 0; },
         "WHERE ((sReasonCode = ? or sReasonCodeBuffered = ?) and (sDeliveryStatus = '1' or sDeliveryStatus = '2')) ",
         {"000", "000"}},
        {"all in order",
         [](SendLogFilterSettings& f) {
             // The clause has a fixed order of name, recipient, status, reason and job, whatever
             // order the filters are set in. Placeholders are matched by position, so the values
             // must follow the same order: five conditions take six values here.
             f.NameFilterActive = f.RecipientFilterActive = f.DeliveryStatusFilterActive = true;
             f.ReasonCodeFilterActive = f.JobIDFilterActive = true;
             // The apostrophe must reach the parameter list unchanged; put into the SQL text
             // itself, it would end the literal early.
             f.NameFilterValue = "Club's list";
             f.RecipientFilterValue = "0049";
             f.DeliveryStatusFilterValue = 2;
             f.ReasonCodeFilterValue = 120;
             f.JobIDFilterValue = 3;
         },
         "WHERE (sName = ?) and (sRecipient = ?) and (sDeliveryStatus = ?) and (sReasonCode = ? or "
         "sReasonCodeBuffered = ?) and (lJobID = ?) ",
         {"Club's list", "0049", "2", "120", "120", qlonglong(3)}},
    };
    for (const Case& c : cases) {
        ClientState s = StateWithFields({3});
        c.set(s.SendLogFilter);
        const SendJournalQuery q = BuildSendJournalQuery(s, kLanguageEnglish);
        EXPECT_EQ(q.whereClause, c.where) << c.what;
        EXPECT_EQ(q.params, c.params) << c.what;
        EXPECT_TRUE(q.sql.endsWith(c.where + " ORDER BY lID")) << c.what;
    }
}

TEST(SendLogQuery, SelectsTheFilteredRowsOfARealJournal) {
    dbtest::TempDatabase tmp;
    db::Database d = tmp.Open();
    // A new journal numbers its rows from 1 in the order added, and the ids expected below rely on
    // that. An empty QVariant is stored as Null.
    auto add = [&](const char* name, const char* status, const QVariant& reason, const QVariant& buffered, int job) {
        d.Execute(
            "INSERT INTO SendJournal (sName, sDeliveryStatus, sReasonCode, sReasonCodeBuffered, lJobID) "
            "VALUES (?,?,?,?,?)",
            {name, status, reason, buffered, job});
    };
    add("Club's list", "2", "007", QVariant(), 1);  // 1
    add("club's LIST", "1", QVariant(), "000", 1);  // 2 names compare without case
    // Holds code 000 but status 0, so the filter for reason 0 must leave it out, while row 2
    // passes with status 1 and a buffered 000.
    add("Other", "0", "000", QVariant(), 2);        // 3
    add("Other", "???", "???", "???", 2);           // 4
    add("Other", "2", QVariant(), "007", 2);        // 5

    auto ids = [&](void (*set)(SendLogFilterSettings&)) {
        ClientState s = StateWithFields({3});
        set(s.SendLogFilter);
        // Just the name field is visible, but the key can still be read as ID because the
        // statement includes it regardless.
        const SendJournalQuery q = BuildSendJournalQuery(s, kLanguageEnglish);
        std::vector<qlonglong> found;
        for (db::Recordset rs(d, q.sql, q.params); !rs.Eof(); rs.MoveNext())
            found.push_back(rs.Value("ID").toLongLong());
        return found;
    };
    using V = std::vector<qlonglong>;
    EXPECT_EQ(ids([](SendLogFilterSettings& f) { f.NameFilterActive = true, f.NameFilterValue = "Club's list"; }),
              (V{1, 2}));
    // Row 1 matches through sReasonCode and row 5 through sReasonCodeBuffered, so dropping either
    // comparison would lose a row.
    EXPECT_EQ(ids([](SendLogFilterSettings& f) { f.ReasonCodeFilterActive = true, f.ReasonCodeFilterValue = 7; }),
              (V{1, 5}));
    // Code 000 counts only for buffered or failed messages.
    EXPECT_EQ(ids([](SendLogFilterSettings& f) { f.ReasonCodeFilterActive = true, f.ReasonCodeFilterValue = 0; }),
              (V{2}));
    EXPECT_EQ(ids([](SendLogFilterSettings& f) { f.ReasonCodeFilterActive = true, f.ReasonCodeFilterValue = -5000; }),
              (V{4}));
    // Conditions are joined by "and": status 2 fits rows 1 and 5, job 2 fits rows 3 to 5, and row
    // 5 alone meets both.
    EXPECT_EQ(ids([](SendLogFilterSettings& f) {
                  f.DeliveryStatusFilterActive = true, f.DeliveryStatusFilterValue = 2;
                  f.JobIDFilterActive = true, f.JobIDFilterValue = 2;
              }),
              (V{5}));
}

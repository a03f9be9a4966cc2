/*
 * Takes one data control from unbound through bound, refreshed and failed-refresh states to
 * closed, while a second handle on the same temporary database checks what each side sees.
 */
#include <gtest/gtest.h>

#include "DbFixtures.h"
#include "db/DataControl.h"
#include "db/DbError.h"

TEST(DataControl, RefreshBindsAndSignals) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    cur.Execute("insert into Templates (Message) values ('one'), ('two')");
    db::DataControl dtaTemplates;
    EXPECT_FALSE(dtaTemplates.HasRecordset());
    // Before the first refresh, asking for the recordset throws ObjectClosed instead of handing
    // back an empty one.
    try {
        dtaTemplates.Recordset();
        FAIL();
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.Number(), db::err::ObjectClosed);
    }
    // Counts successful refreshes only: it reaches 1, then 2, and must still be 2 after the two
    // failures below.
    int refreshed = 0;
    QObject::connect(&dtaTemplates, &db::DataControl::Refreshed, [&] { ++refreshed; });
    dtaTemplates.SetDatabaseName(tmp.Path());
    // The 1 is bound to the placeholder, so both inserted rows match and the count is 2.
    dtaTemplates.SetRecordSource("select * from Templates where ID >= ? order by ID", {1});
    dtaTemplates.Refresh();
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(dtaTemplates.Recordset().RecordCount(), 2);
    EXPECT_EQ(dtaTemplates.Database().Handle(), cur.Handle());  // the shared connection

    // Writes through the control's recordset are seen by the handle at once, and a refresh shows
    // rows written elsewhere.
    dtaTemplates.Recordset().AddNew();
    dtaTemplates.Recordset().SetValue("Message", "three");
    dtaTemplates.Recordset().Update();
    EXPECT_EQ(cur.Scalar("select count(*) from Templates").toInt(), 3);
    cur.Execute("insert into Templates (Message) values ('four')");
    dtaTemplates.Refresh();
    EXPECT_EQ(refreshed, 2);
    EXPECT_EQ(dtaTemplates.Recordset().RecordCount(), 4);

    // A refresh that fails keeps what the control had.
    dtaTemplates.SetDatabaseName(tmp.Folder() + "/missing.db");
    EXPECT_THROW(dtaTemplates.Refresh(), db::DbError);
    // The good path goes back first, so that this second failure comes from the missing table and
    // not from the file.
    dtaTemplates.SetDatabaseName(tmp.Path());
    dtaTemplates.SetRecordSource("select * from NoSuchTable");
    EXPECT_THROW(dtaTemplates.Refresh(), db::DbError);
    EXPECT_EQ(refreshed, 2);
    EXPECT_EQ(dtaTemplates.Recordset().RecordCount(), 4);
    // Closing drops the four-row recordset that both failed refreshes had left in place.
    dtaTemplates.Close();
    EXPECT_FALSE(dtaTemplates.HasRecordset());
}

/*
 * Checks the database that db::Database creates, upgrades and reads through db::Recordset: columns
 * and indexes, stored values, key numbering and text widths. Each test opens a temporary database
 * of its own, so no rows or keys carry over between tests. Most tests write through one route, SQL
 * or a recordset, and then read the value back with a fresh query, so that they see what was
 * stored and not what the writing object still holds. Two helpers turn SQLite's own catalogue into
 * string lists that can be compared whole.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "DbFixtures.h"
#include "db/Database.h"
#include "db/Recordset.h"

namespace {

QStringList Columns(db::Database& cur, const QString& table) {
    db::Recordset rs(cur, "select name from pragma_table_info(?) order by cid", {table});
    QStringList names;
    for (; !rs.Eof(); rs.MoveNext()) names << rs.Value(0).toString();
    return names;
}

}  // namespace

TEST(Schema, TablesHaveTheirColumnsInOrder) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    const std::vector<std::pair<QString, QStringList>> expected = {
        {"Settings", {"SettingType", "SettingValue"}},
        {"Jobs",
         {"lID", "JobRemarksField01", "JobRemarksField02", "JobRemarksField03", "JobRemarksField04",
          "JobRemarksField05", "JobRemarksField06", "JobRemarksMemo", "FSendingType", "FSMSType", "FJobDate",
          "FStartingDate", "FEndingDate", "FWaitingTime", "FNumberOfMessages", "FNumberOfRecipients"}},
        {"SendJournal",
         {"lID", "lJobID", "sName", "sRecipient", "sTransactionReferenceNumber", "sMessage", "dDeferredDeliveryTime",
          "dSubmissionDate", "dNotificationDate", "sDeliveryStatus", "sDeliveryStatusText", "sReasonCode",
          "sReasonText", "dNotificationDateBuffered", "sReasonCodeBuffered", "sReasonTextBuffered", "sMemo1",
          "sMemo2"}},
        {"Phonebook", {"ID", "sName", "sNumber", "Variable1", "Variable2", "Variable3", "bInvalidNumber"}},
        {"Templates", {"ID", "Message"}},
        {"Networks", {"ID", "Country", "Operator", "MCC", "MNC"}},
        {"Internal1", {"lNumber1", "sText1", "sText2", "sText3", "sText4"}},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every table that differs,
    // each by name.
    for (const auto& [table, columns] : expected) EXPECT_EQ(Columns(cur, table), columns) << table.toStdString();
    // "select *" gives the same order, which the grids rely on.
    db::Recordset all(cur, "select * from SendJournal");
    // Stops here if the count is off, because the positions below assume this layout. They count
    // from 0: lID is 0, sName is 2, sMessage is 5 and dDeferredDeliveryTime is 6.
    ASSERT_EQ(all.FieldCount(), 18);
    EXPECT_EQ(all.FieldName(4), "sTransactionReferenceNumber");
    EXPECT_EQ(all.FieldType(6), db::FieldKind::Date);
    EXPECT_EQ(all.FieldType(2), db::FieldKind::Text);
    EXPECT_EQ(all.FieldSize(2), 150);
    EXPECT_EQ(all.FieldType(5), db::FieldKind::Memo);
    EXPECT_EQ(all.FieldType(1), db::FieldKind::Long);
    // The indexes the journal queries use.
    EXPECT_EQ(cur.Scalar("select count(*) from sqlite_master where type = 'index' and name in "
                         "('SendJournal_lJobID', 'SendJournal_sTransactionReferenceNumber', 'Phonebook_sNumber')")
                  .toInt(),
              3);
}

// The program's indexes as a file has them: name, table and column of each.
static QStringList IndexesOf(db::Database& cur) {
    // SQLite keeps a null sql for the indexes it makes itself for UNIQUE or PRIMARY KEY
    // constraints, so that condition leaves only those made by a CREATE INDEX. The join gives one
    // row per indexed column, so an index over two columns would appear twice.
    db::Recordset rs(cur,
                     "select m.name, m.tbl_name, i.name from sqlite_master m, pragma_index_info(m.name) i "
                     "where m.type = 'index' and m.sql is not null order by m.name");
    QStringList out;
    for (; !rs.Eof(); rs.MoveNext())
        out << rs.Value(0).toString() + " " + rs.Value(1).toString() + "(" + rs.Value(2).toString() + ")";
    return out;
}

TEST(Schema, AFileOfAnEarlierBuildGetsTheIndexesWhenOpenedAndNoOtherFileDoes) {
    QStringList expected;
    for (const db::Database::IndexDefinition& index : db::Database::ProgramIndexes())
        expected << index.name + " " + index.table + "(" + index.column + ")";
    // IndexesOf orders by name while this sorts whole entries. Both agree because the space after
    // the name sorts before letters, digits and underscores.
    expected.sort();
    dbtest::TempDatabase made;
    {
        // The schema creates the same ones.
        db::Database cur = made.Open();
        EXPECT_EQ(IndexesOf(cur), expected);
    }
    // A file without them: opened read-only (as the import reads files) it stays without, opened
    // as the program's database it gets them all.
    dbtest::TempDatabase earlier;
    {
        // Opening creates the indexes, so they can be dropped only afterwards. The block then ends
        // this connection, and the later opens start from a file that lacks them.
        db::Database cur = earlier.Open();
        for (const db::Database::IndexDefinition& index : db::Database::ProgramIndexes())
            cur.Execute("drop index " + index.name);
    }
    {
        db::Database reading = db::Database::OpenReadOnly(earlier.Path());
        EXPECT_TRUE(IndexesOf(reading).isEmpty());
    }
    db::Database cur = earlier.Open();
    EXPECT_EQ(IndexesOf(cur), expected);
    // A file of another layout opened without the table check gets nothing.
    const QString old = dbtest::CreateEarlierLayoutDatabase(earlier.Folder() + "/old.db");
    db::Database oldLayout = db::Database::Open(old, db::Database::TableCheck::None);
    EXPECT_TRUE(IndexesOf(oldLayout).isEmpty());
}

TEST(Schema, EmptyTextsAndUnsetDatesAreStoredAsGiven) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    db::Recordset jobs(cur, "select * from Jobs order by lID");
    jobs.AddNew();
    jobs.SetValue("FSendingType", "Immediately");
    jobs.SetValue("FWaitingTime", "");
    // An empty QVariant is stored as null, unlike the empty string set just above, which has to
    // stay a text.
    jobs.SetValue("FStartingDate", QVariant());
    // The half is exact in binary, so the value can be compared for equality after the round trip.
    jobs.SetValue("FJobDate", 46000.5);
    jobs.SetValue("FNumberOfMessages", 0);
    jobs.Update();
    db::Recordset sj(cur, "select * from SendJournal");
    sj.AddNew();
    sj.SetValue("sName", "");
    sj.SetValue("sRecipient", "0049170123");
    sj.Update();

    db::Recordset job(cur, "select * from Jobs where lID = ?", {jobs.LastModified()});
    ASSERT_FALSE(job.Eof());
    // The type is checked as well because a null would also convert to "" and pass the next line
    // alone. The same goes for the zero in FNumberOfMessages, hence its isNull check.
    EXPECT_EQ(job.Value("FWaitingTime").typeId(), QMetaType::QString);
    EXPECT_EQ(job.Value("FWaitingTime").toString(), "");
    EXPECT_TRUE(job.Value("FStartingDate").isNull());
    // FEndingDate and JobRemarksMemo were never set, so a column left out ends up null just like
    // one set to an empty QVariant.
    EXPECT_TRUE(job.Value("FEndingDate").isNull());
    EXPECT_EQ(job.Value("FJobDate").toDouble(), 46000.5);
    EXPECT_EQ(job.Value("FNumberOfMessages").toLongLong(), 0);
    EXPECT_FALSE(job.Value("FNumberOfMessages").isNull());
    EXPECT_TRUE(job.Value("JobRemarksMemo").isNull());
    EXPECT_EQ(cur.Scalar("select count(*) from SendJournal where sName = ''").toInt(), 1);
    EXPECT_EQ(cur.Scalar("select count(*) from SendJournal where sName is null").toInt(), 0);
}

TEST(Schema, SettingKeyFoundWithoutRegardToCase) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    cur.Execute("insert into Settings (SettingType, SettingValue) values (?, ?)",
                {"SingleSMSUseUserDefinedLifeTime", "TRUE"});
    // The key is looked up in other case by two routes, plain SQL here and FindFirst below, since
    // each does its own comparison.
    EXPECT_EQ(cur.Scalar("select SettingValue from Settings where SettingType = ?", {"SINGLESMSUSEUSERDEFINEDLIFETIME"})
                  .toString(),
              "TRUE");
    db::Recordset settings(cur, "select * from Settings");
    settings.FindFirst({{"SettingType", db::Op::Eq, "SINGLESMSUSEUSERDEFINEDLIFETIME"}});
    ASSERT_FALSE(settings.NoMatch());
    // The match ignores case but the stored spelling comes back unchanged. The field name is given
    // in lower case on purpose.
    EXPECT_EQ(settings.Value("settingtype").toString(), "SingleSMSUseUserDefinedLifeTime");
    // Table and column names are case-blind too ("Sendjournal", "sReasoncode").
    EXPECT_EQ(cur.Scalar("select count(sReasoncode) from Sendjournal").toInt(), 0);
}

TEST(Schema, AutoNumberNeverReusesADeletedHighestKey) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    for (const QString table : {"Jobs", "SendJournal", "Phonebook", "Templates"}) {
        db::Recordset rs(cur, "select * from " + table);
        int64_t last = 0;
        for (int i = 0; i < 3; ++i) {
            // No field is set, so this also requires that a row of each table can be stored with
            // nothing but its defaults.
            rs.AddNew();
            rs.Update();
            last = rs.LastModified();
        }
        EXPECT_EQ(last, 3) << table.toStdString();
        rs.MoveLast();
        rs.Delete();
        // Keys 1 and 2 are left. Numbering by highest key plus one would hand out 3 again, whereas
        // the expected 4 shows that the used number is remembered.
        rs.AddNew();
        rs.Update();
        EXPECT_EQ(rs.LastModified(), 4) << table.toStdString();
    }
}

TEST(Schema, InvalidNumberDefaultsToNo) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    // Leaves the flag out in SQL; the AddNew below leaves it out through the recordset. Both
    // routes must end in false and not null, or the count of 2 further down would miss a row.
    cur.Execute("insert into Phonebook (sName, sNumber) values (?, ?)", {"A", "0049"});
    db::Recordset rs(cur, "select * from Phonebook");
    EXPECT_EQ(rs.FieldType(rs.FieldIndex("bInvalidNumber")), db::FieldKind::Boolean);
    EXPECT_EQ(rs.Value("bInvalidNumber"), QVariant(false));
    rs.AddNew();
    rs.SetValue("sName", "B");
    rs.Update();
    rs.MoveLast();
    EXPECT_EQ(rs.Value("bInvalidNumber"), QVariant(false));
    // The marking query of the send journal ("... and bInvalidNumber = false").
    EXPECT_EQ(cur.Scalar("select count(*) from Phonebook where bInvalidNumber = false").toInt(), 2);
    rs.Edit();
    rs.SetValue("bInvalidNumber", true);
    rs.Update();
    // In SQLite true is the integer 1, so a flag stored as -1 would match neither this query nor
    // the one for false.
    EXPECT_EQ(cur.Scalar("select count(*) from Phonebook where bInvalidNumber = true").toInt(), 1);
    EXPECT_EQ(cur.Scalar("select bInvalidNumber from Phonebook where sName = 'B'").toInt(), 1);
}

TEST(Schema, WritersCutTextsToTheColumnWidths) {
    dbtest::TempDatabase tmp;
    db::Database cur = tmp.Open();
    db::Recordset rs(cur, "select * from SendJournal");
    rs.AddNew();
    rs.SetValue("sName", QString(200, 'n'));
    rs.SetValue("sRecipient", QString(30, '1'));
    rs.SetValue("sTransactionReferenceNumber", QString(40, '2'));
    rs.SetValue("sDeliveryStatus", "????");
    rs.SetValue("sMessage", QString(5000, 'm'));
    // A cut never splits a character outside the basic plane.
    rs.SetValue("sReasonText", QString(49, 'r') + QString::fromUtf8("\xF0\x9F\x98\x80"));
    rs.Update();
    // Read through a second recordset, so the sizes are those in the table. Lengths are in UTF-16
    // units: 200 become 150, 30 become 20 and 40 become 25, while the memo field sMessage keeps
    // all 5000.
    db::Recordset back(cur, "select * from SendJournal where lID = ?", {rs.LastModified()});
    EXPECT_EQ(back.Value("sName").toString().size(), 150);
    EXPECT_EQ(back.Value("sRecipient").toString().size(), 20);
    EXPECT_EQ(back.Value("sTransactionReferenceNumber").toString().size(), 25);
    EXPECT_EQ(back.Value("sDeliveryStatus").toString(), "???");
    EXPECT_EQ(back.Value("sMessage").toString().size(), 5000);
    // The emoji takes two units, making the text 51 long. A cut at 50 would leave half of the
    // pair, so the whole character goes and 49 remain.
    EXPECT_EQ(back.Value("sReasonText").toString(), QString(49, 'r'));
}

/*
 * Runs the import functions against real SQLite files and checks what they store, show and return.
 * Tests build a source file in the earlier or the current layout, fill it with SQL, call an import
 * with the shared context, and then read the current database back. The context's callbacks append
 * to lists in the fixture, so the order of status lines and completion calls can be checked as
 * well as the stored rows. Around these stand tests of bounds on reading, of stopping, of files
 * that move or vanish, and of locks held by another opening. Hooks and observers set outside the
 * fixture refer to locals of a test and are taken back before that test ends.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <thread>

#include "AfterEachCommit.h"
#include "DbFixtures.h"
#include "IndexPeer.h"
#include "MainWindowTestSupport.h"
#include "db/Recordset.h"
#include "import/LegacyDatabaseImport.h"
#include "os/DataProtection.h"
#include "sending/SendLock.h"
#include "telvio112/Yield.h"

using namespace client;

namespace {

// A current database to import into, files to import from, and a context that records what the
// imports show and do.
class LegacyImport : public ::testing::Test {
protected:
    // The callbacks capture the fixture and read its fields when they are called, not when they
    // are set. A change of language made by settingsImported therefore shows in status texts
    // produced later in the same import.
    void SetUp() override {
        mwtest::EnsureApplication();
        current = target.Open();
        context.currentDatabase = current;
        context.language = [this] { return language; };
        context.showStatus = [this](const QString& text) { status << text; };
        context.phonebookImported = [this] { done << "phonebook"; };
        context.templatesImported = [this] { done << "templates"; };
        context.settingsImported = [this] {
            done << "settings";
            language = 2;  // as if the imported settings switched the language
        };
    }

    // The file lies in the fixture's temporary folder. Two calls with the default name give the
    // same path, so a test that needs several files of this layout must pass a name for each.
    QString EarlierFile(const QString& name = "old.db") {
        return dbtest::CreateEarlierLayoutDatabase(dir.path() + "/" + name);
    }
    // Makes a file in the schema of the current program, which serves as the source for the
    // Version1Dot2 imports. Tests may then drop and remake its tables to get a partial layout.
    QString CurrentLayoutFile(const QString& name = "v12.db") {
        const QString path = dir.path() + "/" + name;
        dbtest::CreateSchemaDatabase(path);
        return path;
    }
    // Opens with TableCheck::None because the tests use it on files of the earlier layout and on
    // files whose tables they drop or remake. Used as a temporary, the returned object ends with
    // the statement, before the import that follows starts to read.
    static db::Database OpenAny(const QString& path) {
        return db::Database::Open(path, db::Database::TableCheck::None);
    }
    // Reads from the current database, not from the source file. Texts that hold quotes go in
    // through params and are bound, not spliced into the SQL.
    QVariant Cell(const QString& sql, const QVariantList& params = {}) { return current.Scalar(sql, params); }
    // The table name is joined into the SQL as it stands, so pass a plain literal name.
    qlonglong Count(const QString& table) { return Cell("select count(*) from " + table).toLongLong(); }

    // Members are destroyed in reverse order of declaration: the context and the current database
    // go first, the folder with the source files last. Keep the folder ahead of whatever may still
    // use files in it.
    QTemporaryDir dir;
    dbtest::TempDatabase target;
    db::Database current;
    // The current language as the context reports it. It starts at 1, for which the expected texts
    // are English; settingsImported sets it to 2, for which they are German.
    int16_t language = 1;
    QStringList status;
    QStringList done;
    // Declared last because its callbacks use the fields above. Tests replace single members, such
    // as reading, showStatus or protection, before they call an import.
    LegacyImportContext context;
};

// A table that exists but is empty must differ from one that cannot be read: Sendjournal gives
// true with 0, while a failed check gives false and leaves the count at -1. The name is matched
// without regard to case, as the two spellings of Templates show.
TEST_F(LegacyImport, CheckDatabaseCountsKnownTablesOnly) {
    const QString old = EarlierFile();
    OpenAny(old).Execute("insert into Templates (Message) values ('a'), ('b')");
    const QString text = dir.path() + "/text.db";
    {
        // The inner block closes the file, which writes its buffered bytes to disk before the
        // check reads it.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no database at all, only some words in a file that is long enough to be read");
    }
    const QString empty = dir.path() + "/empty.db";
    // Opening for writing creates a file of zero bytes. SQLite takes such a file for a database
    // without tables, so this is a different case from the text file, which is no database.
    QFile(empty).open(QIODevice::WriteOnly);
    struct Case {
        QString path;
        QString table;
        bool found;
        int32_t count;
    } cases[] = {
        {old, "Templates", true, 2},
        {old, "templates", true, 2},
        {old, "Sendjournal", true, 0},
        {old, "Jobs", false, -1},
        {old, "Networks", false, -1},                          // not a table the import reads
        {old, "Templates; delete from Templates", false, -1},  // never reaches the SQL text
        {dir.path() + "/missing.db", "Templates", false, -1},
        {text, "Templates", false, -1},
        {empty, "Templates", false, -1},
    };
    for (const Case& c : cases) {
        // Set back to -1 in each round, so that a count written by a failed check, or left over
        // from the round before, would show.
        int32_t records = -1;
        EXPECT_EQ(CheckDatabase(c.path, c.table, records), c.found) << c.table.toStdString();
        EXPECT_EQ(records, c.count) << c.table.toStdString();
    }
    // The name with the delete statement in it was one of the cases, so both rows still being
    // there shows that it did not run. The next line shows that checking a missing path does not
    // create a file there, as a plain SQLite open could.
    EXPECT_EQ(OpenAny(old).Scalar("select count(*) from Templates").toInt(), 2);
    EXPECT_FALSE(QFile::exists(dir.path() + "/missing.db"));
}

// Gives one large and one tiny table the same limits. Work and time must refuse the 20,000 rows
// yet let the single template through, while a stop request ends the reading of both. The import
// functions are then run with the same limits and must agree with the probe.
TEST_F(LegacyImport, ReadsGiveUpPastTheirBoundsOfWorkAndTimeAndEndWhenStopped) {
    const QString old = EarlierFile();
    OpenAny(old).Execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
        "INSERT INTO Phonebook (Name, Number) SELECT 'Name ' || i, '0049' || i FROM n");
    OpenAny(old).Execute("insert into Templates (Message) values ('t')");
    using Result = LegacyTableProbe::Result;
    // Each reading changes one member and keeps the defaults of the others, so a refusal can be
    // traced to that one limit.
    EarlierReading work, time, stopped;
    work.stepWork = 10'000;  // counting 20,000 rows takes some 60,000 steps; one template a few dozen
    // With no time allowed at all the one-row table is still expected to be counted. The limit has
    // to end long reads, not reject short ones.
    time.stepTime = std::chrono::milliseconds(0);
    stopped.stopRequested = [] { return true; };
    const struct Case {
        const char* what;
        EarlierReading reading;
        Result phonebook, templates;
    } cases[] = {
        {"work", work, Result::TooLong, Result::Counted},
        {"time", time, Result::TooLong, Result::Counted},
        {"stopped", stopped, Result::Stopped, Result::Stopped},
        {"the bounds a file of its size has", {}, Result::Counted, Result::Counted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The probes are taken by position: index 0 belongs to Phonebook and index 1 to Templates,
        // in the order the names are passed.
        const std::vector<LegacyTableProbe> probes = ProbeLegacyTables(old, {"Phonebook", "Templates"}, c.reading);
        EXPECT_EQ(probes[0].result, c.phonebook);
        EXPECT_EQ(probes[1].result, c.templates);
        if (c.phonebook == Result::TooLong) {
            EXPECT_EQ(LegacyProbeRefusalText(1, old, probes[0]),
                      "Reading Phonebook in the file " + old +
                          " took longer than a table of a database of an earlier version can take. It was not read "
                          "further, and its data cannot be imported.");
        }
        // The import of a table it cannot count, or of any when stopped, fails and stores nothing.
        context.reading = c.reading;
        // Emptied in each round, so the count below is that of this round's import: 20000 when the
        // table could be counted, otherwise 0.
        current.Execute("delete from Phonebook");
        EXPECT_EQ(ImportPhonebookOldVersions(old, context), c.phonebook == Result::Counted);
        EXPECT_EQ(Count("Phonebook"), c.phonebook == Result::Counted ? 20000 : 0);
    }
}

TEST_F(LegacyImport, ACopyOfAFileWithALogBesideItEndsWhenStopped) {
    // A file with a journal beside it is read from a copy, made piece by piece.
    const QString old = EarlierFile();
    // 3 << 20 is 3,145,728 characters, one byte each in UTF-8. The file is thereby at least 3 MiB,
    // large enough that the copy is still under way when the stop is asked for.
    OpenAny(old).Execute("insert into Templates (Message) values (?)", {QString(3 << 20, 't')});
    // The journal stays empty; that it exists under the database's name plus -journal is what
    // matters here.
    QFile journal(old + "-journal");
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.close();
    bool stop = false;
    int yields = 0;
    telvio112::SetYieldHook([&] {
        ++yields;
        stop = true;  // Close, pressed while the first piece is copied
    });
    // The hook's last run lies a whole interval back, so that the copy's first yield runs it.
    std::this_thread::sleep_for(telvio112::kYieldInterval);
    EarlierReading reading;
    // Reads the flag by reference, so the change the hook makes during the copy is seen at the
    // next question.
    reading.stopRequested = [&] { return stop; };
    const std::vector<LegacyTableProbe> probes = ProbeLegacyTables(old, {"Templates"}, reading);
    // The hook refers to locals of this test, so it must be taken away before they go out of
    // scope, and before the unstopped reading below, which would run it again.
    telvio112::SetYieldHook({});
    // One run means the copy ended after the yield that raised the flag and did not go on to the
    // remaining pieces until another yield was due.
    EXPECT_EQ(yields, 1);
    EXPECT_EQ(probes[0].result, LegacyTableProbe::Result::Stopped);
    // Unstopped, the copy is read whole.
    int32_t records = 0;
    EXPECT_TRUE(CheckDatabase(old, "Templates", records));
    EXPECT_EQ(records, 1);
}

// Tests the limit on the size of a single value from both sides: kEarlierValueBytes is accepted,
// one byte more fails the import. The filler is an ASCII letter, so characters and bytes are the
// same number.
TEST_F(LegacyImport, ValuesAreReadWithinTheirBound) {
    const struct Case {
        const char* what;
        const char* table;
        const char* insert;
        qsizetype bytes;
        // A plain function pointer is enough, since the two imports used here share one signature
        // and the cases capture nothing.
        bool (*import)(const QString&, const LegacyImportContext&);
        bool imported;
    } cases[] = {
        {"a template of 1 MiB", "Templates", "insert into Templates (Message) values (?)", kEarlierValueBytes,
         &ImportTemplates, true},
        {"a template of 1 MiB and a byte", "Templates", "insert into Templates (Message) values (?)",
         kEarlierValueBytes + 1, &ImportTemplates, false},
        // Taken whole before it is cut: a name of 150 characters is what a value of 3 MiB cannot be.
        {"a name of 3 MiB", "Phonebook", "insert into Phonebook (Name) values (?)", 3 * kEarlierValueBytes,
         &ImportPhonebookOldVersions, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Size and table go into the file name, which gives every case a path of its own in the
        // shared folder.
        const QString old = dir.path() + "/" + QString::number(c.bytes) + c.table + ".db";
        dbtest::CreateEarlierLayoutDatabase(old);
        OpenAny(old).Execute(c.insert, {QString(c.bytes, 'v')});
        current.Execute(QString("delete from ") + c.table);
        EXPECT_EQ(c.import(old, context), c.imported);
        EXPECT_EQ(Cell(QString("select count(*) from ") + c.table).toInt(), c.imported ? 1 : 0);
        // Reached by the first template case alone, which is why the query can name Message and
        // Templates outright.
        if (c.imported) {
            EXPECT_EQ(Cell("select length(Message) from Templates").toLongLong(), c.bytes);
        }
    }
}

// The source file is renamed in the first round and removed in the second, while its rows are
// being read. Both rows must still arrive, since a file that is already open stays readable on
// POSIX systems after its name is gone.
TEST_F(LegacyImport, AFileMovedOrDeletedWhileItIsReadIsReadOnAndLeftAsItIs) {
    int notices = 0;
    // Counts the notices of changed file names. The observer is set on the class, not on one
    // connection, so it would also report the import's own opening of the source file.
    db::Database::SetFileNameObserver([&](const db::Database::FileNameChange&) { ++notices; });
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "moved");
        // Each round gets its own folder, so that the listing below shows nothing but this round's
        // file and whatever was made beside it.
        const QString place = dir.path() + (deleted ? "/deleted" : "/moved");
        ASSERT_TRUE(QDir().mkpath(place));
        const QString old = dbtest::CreateEarlierLayoutDatabase(place + "/old.db");
        OpenAny(old).Execute("insert into Templates (Message) values ('a'), ('b')");
        QByteArray bytes;
        {
            QFile f(old);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // The bytes are kept from before the import, to compare with the moved file
            // afterwards.
            bytes = f.readAll();
        }
        current.Execute("delete from Templates");
        // Moved or deleted as the first row is stored.
        context.showStatus = [&](const QString&) {
            // The file is gone from this path after the first call, so the call for the second row
            // does nothing. An ASSERT inside the lambda leaves the lambda and not the test; it
            // still marks the test as failed.
            if (QFile::exists(old)) {
                ASSERT_TRUE(deleted ? QFile::remove(old) : QFile::rename(old, old + ".moved"));
            }
        };
        EXPECT_TRUE(ImportTemplates(old, context));
        EXPECT_EQ(Count("Templates"), 2);
        // Nothing made beside it, nothing changed of it (a moved file is not opened again by its
        // new name, where a connection of its own would write), and no notice.
        EXPECT_EQ(QDir(place).entryList(QDir::Files), deleted ? QStringList() : QStringList{"old.db.moved"});
        if (!deleted) {
            QFile f(old + ".moved");
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), bytes);
        }
    }
    // The observer refers to the local counter and must be removed before the counter goes out of
    // scope.
    db::Database::SetFileNameObserver({});
    EXPECT_EQ(notices, 0);
}

// The earlier file's keys 7 and 9 are dropped: the row already present has key 1, so the new ones
// become 2 and 3. The number of 30 digits is cut to 20, and a Null name is stored as an empty
// text, not as Null.
TEST_F(LegacyImport, EarlierPhonebookIsCutAndAppendedWithNewKeys) {
    current.Execute("insert into Phonebook (sName, sNumber) values ('Present', '1')");
    const QString old = EarlierFile();
    OpenAny(old).Execute("insert into Phonebook (ID, Name, Number) values (7, 'Anna', ?), (9, NULL, '0049')",
                         {QString(30, '5')});
    ASSERT_TRUE(ImportPhonebookOldVersions(old, context));
    // Leaves out the row that was there before the import, whose key is 1.
    db::Recordset rs(current, "select * from Phonebook where ID > 1 order by ID");
    ASSERT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(rs.Value("ID").toLongLong(), 2);  // the current table's own keys
    EXPECT_EQ(rs.Value("sName").toString(), "Anna");
    EXPECT_EQ(rs.Value("sNumber").toString(), QString(20, '5'));
    EXPECT_TRUE(rs.Value("Variable1").isNull());
    EXPECT_EQ(rs.Value("bInvalidNumber").toBool(), false);
    rs.MoveNext();
    EXPECT_FALSE(rs.Value("sName").isNull());
    EXPECT_EQ(rs.Value("sName").toString(), "");
    EXPECT_EQ(status, QStringList({"Status: 1 of 2 Records imported (Phonebook)",
                                   "Status: 2 of 2 Records imported (Phonebook)"}));
    EXPECT_EQ(done, QStringList{"phonebook"});

    // A second run appends the same rows again.
    ASSERT_TRUE(ImportPhonebookOldVersions(old, context));
    // One row from the start and two from each of the two runs make 5. The import does not look
    // for rows that are already there.
    EXPECT_EQ(Count("Phonebook"), 5);
}

// Columns are matched by name. Those that one side lacks, such as Extra and Unknown in the file or
// sNumber in the current table, are passed over without failing the import.
TEST_F(LegacyImport, MissingColumnsAreSkipped) {
    // A phone book without Number imports the names alone.
    const QString path = CurrentLayoutFile("partial.db");
    {
        // The connection is closed at the end of this block, so the changed tables are complete in
        // the file before the import opens it.
        db::Database d = OpenAny(path);
        d.Execute("drop table Phonebook");
        d.Execute("create table Phonebook (ID INTEGER PRIMARY KEY, sName TEXT, Variable2 TEXT, Extra TEXT)");
        d.Execute("insert into Phonebook values (1, 'Ben', 'Hi', 'x')");
        d.Execute("drop table Jobs");
        d.Execute("create table Jobs (lID INTEGER PRIMARY KEY, FSMSType TEXT, Unknown TEXT)");
        d.Execute("insert into Jobs values (4, 'Text SMS', 'u')");
    }
    ASSERT_TRUE(ImportPhonebookVersion1Dot2(path, context));
    // ifnull tells a missing value from an empty one. A column the file does not have stays Null
    // here, whereas a Null in an existing Name column becomes an empty text.
    EXPECT_EQ(Cell("select sName || '|' || ifnull(sNumber, 'null') || '|' || Variable2 from Phonebook").toString(),
              "Ben|null|Hi");
    // Jobs copies the columns both sides have.
    ASSERT_TRUE(ImportSendLogVersion1Dot2(path, context));
    EXPECT_EQ(Cell("select FSMSType from Jobs").toString(), "Text SMS");
}

TEST_F(LegacyImport, EarlierSendlogKeepsStatusAndDatesWithoutJob) {
    const QString old = EarlierFile();
    // The placeholders are filled in order by Name (150 characters), Recipient (30) and
    // TransactionReferenceNumber (40). The backslashes keep the question marks before a quote from
    // being read as the trigraph for a caret; the stored text is three plain question marks.
    OpenAny(old).Execute(
        "insert into SendJournal (Name, Recipient, TransactionReferenceNumber, Message, DeferredDeliveryTime, "
        "SubmissionDate, NotificationDate, DeliveryStatus, DeliveryStatusText, ReasonCode, ReasonText, "
        "NotificationDateBuffered, ReasonCodeBuffered, ReasonTextBuffered) values "
        "(?, ?, ?, 'Hello', NULL, 45000.5, 45000.75, '0', 'Delivered', '000', 'ok', 45000.6, '108', 'buf'),"
        "('Second', '0049', 'T2', NULL, 45001.25, NULL, NULL, '\?\?\?', '\?\?\?', '\?\?\?', '\?\?\?', NULL, '\?\?\?', "
        "'\?\?\?')",
        {QString(150, 'N'), QString(30, '1'), QString(40, 'T')});
    ASSERT_TRUE(ImportSendlogOldVersions(old, context));
    db::Recordset rs(current, "select * from SendJournal order by lID");
    ASSERT_EQ(rs.RecordCount(), 2);
    // The earlier layout has no jobs, so its send log rows stay without one.
    EXPECT_TRUE(rs.Value("lJobID").isNull());
    // The texts the import cuts are cut; a name as long as its column stays whole.
    EXPECT_EQ(rs.Value("sName").toString(), QString(150, 'N'));
    // Cut from 30 to 20 characters, and the reference below from 40 to 25. Other texts are not cut
    // but fail the import when too long, as ValuesTooLongForTheirColumnStopTheImport shows.
    EXPECT_EQ(rs.Value("sRecipient").toString(), QString(20, '1'));
    EXPECT_EQ(rs.Value("sTransactionReferenceNumber").toString(), QString(25, 'T'));
    EXPECT_TRUE(rs.Value("dDeferredDeliveryTime").isNull());
    EXPECT_DOUBLE_EQ(rs.Value("dSubmissionDate").toDouble(), 45000.5);
    EXPECT_DOUBLE_EQ(rs.Value("dNotificationDateBuffered").toDouble(), 45000.6);
    EXPECT_EQ(rs.Value("sDeliveryStatus").toString(), "0");
    EXPECT_EQ(rs.Value("sReasonCodeBuffered").toString(), "108");
    EXPECT_TRUE(rs.Value("sMemo1").isNull());
    rs.MoveNext();
    EXPECT_EQ(rs.Value("sMessage").toString(), "");  // text copy: Null becomes empty
    EXPECT_DOUBLE_EQ(rs.Value("dDeferredDeliveryTime").toDouble(), 45001.25);
    EXPECT_EQ(status.last(), "Status: 2 of 2 Records imported (Sendlog)");
}

// Jobs get new keys, and their rows must follow. One job is already present, so file jobs 10 to 14
// become 2 to 6, and rows that pointed to 10 now point to 2. Keeping the old numbers would tie the
// rows to wrong jobs or to none.
TEST_F(LegacyImport, JobsComeWithTheirSendlogRowsUnderNewKeys) {
    current.Execute("insert into Jobs (FSMSType) values ('present')");
    current.Execute("insert into SendJournal (lJobID, sName) values (1, 'present')");
    const QString file = CurrentLayoutFile();
    {
        db::Database d = OpenAny(file);
        d.Execute(
            "insert into Jobs (lID, JobRemarksField01, JobRemarksField06, JobRemarksMemo, FSendingType, FSMSType, "
            "FJobDate, FStartingDate, FWaitingTime, FNumberOfMessages, FNumberOfRecipients) values "
            "(10, 'Purpose', 'User', 'memo', 'Immediately', 'Text SMS', 45000.5, NULL, '', 3, 3),"
            "(11, NULL, NULL, NULL, 'Periodic', 'Ringtone', 45001, 45002, '2 Hours', 1, 1),"
            "(12, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
            "(13, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
            "(14, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
        // Job 10 has three rows, job 11 one, and jobs 12 to 14 none. The last row names job 99,
        // which is not in the file.
        d.Execute(
            "insert into SendJournal (lID, lJobID, sName, sRecipient, sTransactionReferenceNumber, sMessage, "
            "dDeferredDeliveryTime, dSubmissionDate, sDeliveryStatus, sReasonCode, sMemo1, sMemo2) values "
            "(1, 10, 'A', '0049170', '20240101120000_1', 'Hi', NULL, 45000.6, '0', '000', 'op', 'Credits=1'),"
            "(2, 10, 'B', '0049171', '20240101120000_2', 'Hi', 45000.7, NULL, '\?\?\?', '\?\?\?', NULL, NULL),"
            "(3, 10, NULL, '0049172', '20240101120000_3', 'Hi', NULL, NULL, '\?\?\?', '\?\?\?', NULL, NULL),"
            "(4, 11, 'C', '0049173', 'R', '<Ringtone>', NULL, NULL, '1', '108', NULL, NULL),"
            "(5, 99, 'orphan', '0049174', 'O', 'x', NULL, NULL, '2', '001', NULL, NULL)");
    }
    ASSERT_TRUE(ImportSendLogVersion1Dot2(file, context));

    // Key 1 belongs to the job that was there before; the five imported ones follow it.
    db::Recordset jobs(current, "select * from Jobs where lID > 1 order by lID");
    ASSERT_EQ(jobs.RecordCount(), 5);
    EXPECT_EQ(jobs.Value("lID").toLongLong(), 2);
    EXPECT_EQ(jobs.Value("JobRemarksField06").toString(), "User");
    EXPECT_EQ(jobs.Value("FSMSType").toString(), "Text SMS");
    EXPECT_TRUE(jobs.Value("FStartingDate").isNull());
    EXPECT_EQ(jobs.Value("FNumberOfRecipients").toLongLong(), 3);
    jobs.MoveNext();
    EXPECT_DOUBLE_EQ(jobs.Value("FStartingDate").toDouble(), 45002);
    EXPECT_EQ(jobs.Value("FWaitingTime").toString(), "2 Hours");

    // Three rows for the first job, one for the second, none for the row of no job.
    EXPECT_EQ(Cell("select count(*) from SendJournal where lJobID = 2").toInt(), 3);
    EXPECT_EQ(Cell("select count(*) from SendJournal where lJobID = 3").toInt(), 1);
    EXPECT_EQ(Cell("select count(*) from SendJournal where sName = 'orphan'").toInt(), 0);
    // The row already present, three of job 10 and one of job 11 make 5; the orphan is left out.
    EXPECT_EQ(Count("SendJournal"), 5);
    db::Recordset rows(current, "select * from SendJournal where lJobID = 2 order by lID");
    EXPECT_EQ(rows.Value("sTransactionReferenceNumber").toString(), "20240101120000_1");
    EXPECT_TRUE(rows.Value("dDeferredDeliveryTime").isNull());
    EXPECT_DOUBLE_EQ(rows.Value("dSubmissionDate").toDouble(), 45000.6);
    EXPECT_EQ(rows.Value("sMemo2").toString(), "Credits=1");
    rows.MoveNext();
    EXPECT_DOUBLE_EQ(rows.Value("dDeferredDeliveryTime").toDouble(), 45000.7);
    EXPECT_EQ(rows.Value("sMemo1").toString(), "");
    rows.MoveNext();
    EXPECT_EQ(rows.Value("sName").toString(), "");

    // The total counts every job and every row of the file; the counter stops at what was handled.
    ASSERT_FALSE(status.isEmpty());
    // Five jobs and five rows make the total of 10. The orphan is counted in the total but not
    // handled, so the last line stops at 9.
    EXPECT_EQ(status.first(), "Status: 1 of 10 Records imported (Sendlog)");
    EXPECT_EQ(status.last(), "Status: 9 of 10 Records imported (Sendlog)");
}

// References brought from another database count among those used: the last second the current
// database records rises to the newest of them (never falls), so that no later job repeats one.
TEST_F(LegacyImport, ImportedReferencesRaiseTheLastSecondUsed) {
    const int64_t recorded = 1700000000;  // 2023-11-14 22:13:20 UTC
    current.Execute("insert into Settings (SettingType, SettingValue) values ('LastTransactionReferenceSecond', ?)",
                    {QString::number(recorded)});
    // 15 June 2030 12:00:00 UTC and 1 March 2031 08:30:05 UTC, references as the program makes them.
    const int64_t june2030 = 1907755200, march2031 = 1930120205;
    const QString earlier = EarlierFile();
    // A reference is day, month, year, hour, minute and second, then an underscore and a number.
    // 15062030120000_1 is thus the newest here; the one of 2020 is older than the recorded second,
    // and the text that is no reference must be passed over.
    OpenAny(earlier).Execute(
        "insert into SendJournal (Name, TransactionReferenceNumber) values ('a', '15062030120000_1'), "
        "('b', 'not a reference'), ('c', '01012020000000_2')");
    ASSERT_TRUE(ImportSendlogOldVersions(earlier, context));
    EXPECT_EQ(SendLock::RecordedLastUsedSecond(current), june2030);
    const QString layout12 = CurrentLayoutFile();
    {
        db::Database d = OpenAny(layout12);
        // The job is needed: rows whose job is not in the file are not imported, and their
        // references would not show whether the second rises.
        d.Execute("insert into Jobs (lID) values (1)");
        // The older reference comes last, so taking the last row's second in place of the newest
        // would be noticed.
        d.Execute(
            "insert into SendJournal (lJobID, sTransactionReferenceNumber) values (1, '01032031083005_7'), "
            "(1, '31122029235959_1')");
    }
    ASSERT_TRUE(ImportSendLogVersion1Dot2(layout12, context));
    EXPECT_EQ(SendLock::RecordedLastUsedSecond(current), march2031);
    // An import of older references leaves it.
    ASSERT_TRUE(ImportSendlogOldVersions(earlier, context));
    EXPECT_EQ(SendLock::RecordedLastUsedSecond(current), march2031);
    // Raising the second must rewrite the existing setting, not add another one under the same
    // key.
    EXPECT_EQ(Cell("select count(*) from Settings where SettingType = 'LastTransactionReferenceSecond'").toInt(), 1);
}

// Source and target are the same file, so the import appends to the tables it is reading. Rows it
// has just added must not be read as further source rows: 100 of each become 200 and no more.
TEST_F(LegacyImport, TheOpenDatabaseItselfIsImportedOnce) {
    for (int i = 0; i < 100; ++i) {
        current.Execute("insert into Jobs (FSMSType) values ('t')");
        // Relies on the fresh Jobs table numbering its rows from 1, so that row i + 1 exists when
        // it is referred to.
        current.Execute("insert into SendJournal (lJobID) values (?)", {i + 1});
        current.Execute("insert into Phonebook (sName) values ('p')");
    }
    ASSERT_TRUE(ImportSendLogVersion1Dot2(target.Path(), context));
    ASSERT_TRUE(ImportPhonebookVersion1Dot2(target.Path(), context));
    EXPECT_EQ(Count("Jobs"), 200);
    EXPECT_EQ(Count("SendJournal"), 200);
    EXPECT_EQ(Count("Phonebook"), 200);
}

// File keys 5, 6 and 8 give way to keys of the current table, starting at 1. A Null message stays
// Null, unlike a Null name in the earlier phone book.
TEST_F(LegacyImport, TemplatesAreAppended) {
    const QString old = EarlierFile();
    OpenAny(old).Execute("insert into Templates (ID, Message) values (5, 'First'), (6, NULL), (8, 'Third')");
    ASSERT_TRUE(ImportTemplates(old, context));
    db::Recordset rs(current, "select * from Templates order by ID");
    ASSERT_EQ(rs.RecordCount(), 3);
    EXPECT_EQ(rs.Value("ID").toLongLong(), 1);
    EXPECT_EQ(rs.Value("Message").toString(), "First");
    rs.MoveNext();
    EXPECT_TRUE(rs.Value("Message").isNull());
    EXPECT_EQ(status.last(), "Status: 3 of 3 Records imported (Templates)");
    EXPECT_EQ(done, QStringList{"templates"});
}

// Keys are compared without regard to case, so LANGUAGE overwrites Language. Keep is not in the
// file and stays as it was. The two new keys bring the count from 2 to 4, and the one with an
// apostrophe must come through unchanged.
TEST_F(LegacyImport, SettingsAreAddedOrOverwrittenByKey) {
    current.Execute("insert into Settings (SettingType, SettingValue) values ('Language', '1'), ('Keep', 'k')");
    const QString old = EarlierFile();
    OpenAny(old).Execute(
        "insert into Settings (SettingType, SettingValue) values ('LANGUAGE', '2'), ('New''Key', 'o''k'), "
        "('Stepsize', '50')");
    ASSERT_TRUE(ImportSettings(old, context));
    const auto value = [this](const QString& key) {
        return Cell("select SettingValue from Settings where SettingType = ?", {key}).toString();
    };
    EXPECT_EQ(value("Language"), "2");
    // The binary collation counts exact spellings alone, which shows that the stored key keeps its
    // own spelling when its value is overwritten.
    EXPECT_EQ(Cell("select count(*) from Settings where SettingType = 'Language' collate binary").toInt(), 1);
    EXPECT_EQ(value("New'Key"), "o'k");
    EXPECT_EQ(value("Stepsize"), "50");
    EXPECT_EQ(value("Keep"), "k");
    EXPECT_EQ(Count("Settings"), 4);
    EXPECT_EQ(done, QStringList{"settings"});
    // The last line comes after the reload, in the language it made current.
    EXPECT_EQ(status.last(), "Status: 3 von 3 Datensätze importiert (Einstellungen)");

    // A second run writes the same values again and adds nothing.
    ASSERT_TRUE(ImportSettings(old, context));
    EXPECT_EQ(Count("Settings"), 4);
    EXPECT_EQ(value("New'Key"), "o'k");
}

TEST_F(LegacyImport, SettingsFindTheirKeysOnEveryPageOfTheCurrentTable) {
    // 600 settings already stored (more than two pages of the recordset the import searches):
    // keys found on the first page, past it and on the last one are overwritten, not added again.
    current.Execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
        "INSERT INTO Settings (SettingType, SettingValue) SELECT printf('Key%03d', i), 'old' FROM n");
    const QString old = EarlierFile();
    OpenAny(old).Execute(
        "insert into Settings (SettingType, SettingValue) values ('KEY001', 'a'), ('key256', 'b'), ('Key257', 'c'), "
        "('Key513', 'd'), ('Key600', 'e'), ('Another', 'f')");
    ASSERT_TRUE(ImportSettings(old, context));
    // The 600 stored settings and Another make 601. Five of the old ones were overwritten, which
    // leaves 595 with the value old.
    EXPECT_EQ(Count("Settings"), 601);
    // Ordered by rowid, the overwritten settings come in their stored order and the added one
    // last, so the joined values spell the six letters in sequence.
    EXPECT_EQ(Cell("select group_concat(SettingValue, '') from (select SettingValue from Settings where "
                   "SettingType in ('Key001', 'Key256', 'Key257', 'Key513', 'Key600', 'Another') order by rowid)")
                  .toString(),
              "abcdef");
    EXPECT_EQ(Cell("select count(*) from Settings where SettingValue = 'old'").toInt(), 595);
}

TEST_F(LegacyImport, TablesOfManyPagesComeWhole) {
    // 600 rows of each table (more than two pages of the recordsets the imports read and write).
    const QString earlier = EarlierFile();
    OpenAny(earlier).Execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
        "INSERT INTO Phonebook (Name, Number) SELECT 'Name ' || i, '0049' || i FROM n");
    OpenAny(earlier).Execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
        "INSERT INTO SendJournal (Name, TransactionReferenceNumber, DeliveryStatus) SELECT 'Name ' || i, 'R_' || i, "
        "'0' FROM n");
    OpenAny(earlier).Execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
        "INSERT INTO Templates (Message) SELECT 'Template ' || i FROM n");
    const QString layout12 = CurrentLayoutFile();
    // The keys run from 1001 to 1600, far from those a fresh table gives out, so a row that kept
    // its old job number would find no partner in the join below.
    OpenAny(layout12).Execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
        "INSERT INTO Jobs (lID, FSMSType) SELECT 1000 + i, 'Job ' || i FROM n");
    OpenAny(layout12).Execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
        "INSERT INTO SendJournal (lJobID, sTransactionReferenceNumber) SELECT 1000 + i, 'J_' || i FROM n");
    ASSERT_TRUE(ImportPhonebookOldVersions(earlier, context));
    ASSERT_TRUE(ImportSendlogOldVersions(earlier, context));
    ASSERT_TRUE(ImportTemplates(earlier, context));
    ASSERT_TRUE(ImportSendLogVersion1Dot2(layout12, context));
    // Counting distinct values shows a page that was skipped or read twice, which a plain row
    // count could miss if both happened.
    EXPECT_EQ(Cell("select count(distinct sName) from Phonebook").toInt(), 600);
    EXPECT_EQ(Cell("select count(distinct Message) from Templates").toInt(), 600);
    EXPECT_EQ(Cell("select count(distinct sTransactionReferenceNumber) from SendJournal where lJobID is null").toInt(),
              600);
    EXPECT_EQ(Count("Jobs"), 600);
    // Every job's message under the job's new key.
    EXPECT_EQ(Cell("select count(*) from SendJournal s join Jobs j on s.lJobID = j.lID "
                   "where 'J_' || substr(j.FSMSType, 5) = s.sTransactionReferenceNumber")
                  .toInt(),
              600);
}

// Without SettingType there is nothing to store a value under. The import still goes through both
// rows, returns true and calls settingsImported, so a caller cannot take true as proof that
// settings were stored.
TEST_F(LegacyImport, SettingsWithoutKeyColumnWriteNothingButStillReload) {
    const QString path = dir.path() + "/nokey.db";
    {
        dbtest::CreateSchemaDatabase(path);
        db::Database d = OpenAny(path);
        d.Execute("drop table Settings");
        d.Execute("create table Settings (Name TEXT, SettingValue TEXT)");
        d.Execute("insert into Settings values ('a', '1'), ('b', '2')");
    }
    ASSERT_TRUE(ImportSettings(path, context));
    EXPECT_EQ(Count("Settings"), 0);
    // One line for each of the two rows, and the closing one after the reload.
    EXPECT_EQ(status.size(), 3);
    EXPECT_EQ(done, QStringList{"settings"});
}

// The overlong values are one character past what fits: 151 for sName, 21 for sRecipient, 81 for
// the job remark and 51 for the settings key. A good row or job stands before each, to show that
// it survives.
TEST_F(LegacyImport, ValuesTooLongForTheirColumnStopTheImport) {
    // Values copied whole that do not fit their current column end the import with false; the
    // rows saved before stay, nothing is cut.
    const QString name151(151, 'N');
    const struct Case {
        const char* what;
        // The file is made by a function, not in the table of cases, so it is built when its case
        // runs. The lambdas use the fixture and the long name, hence std::function and not a
        // function pointer.
        std::function<QString()> file;
        std::function<bool(const QString&)> import;
        const char* kept;  // what the current database holds afterwards
        const char* keptSql;
    } cases[] = {
        {"older send log, Name longer than sName",
         [&] {
             const QString f = EarlierFile("name.db");
             OpenAny(f).Execute("insert into SendJournal (ID, Name) values (1, 'first'), (2, ?), (3, 'third')",
                                {name151});
             return f;
         },
         [&](const QString& f) { return ImportSendlogOldVersions(f, context); }, "first",
         "select group_concat(sName) from SendJournal"},
        {"older send log, ReasonCode longer than sReasonCode",
         [&] {
             const QString f = EarlierFile("reason.db");
             OpenAny(f).Execute(
                 "insert into SendJournal (ID, Name, ReasonCode) values (1, 'a', '000'), (2, 'b', '1000')");
             return f;
         },
         [&](const QString& f) { return ImportSendlogOldVersions(f, context); }, "a",
         "select group_concat(sName) from SendJournal"},
        {"current send log, sRecipient longer than its column",
         [&] {
             const QString f = CurrentLayoutFile("recipient.db");
             db::Database d = OpenAny(f);
             d.Execute("insert into Jobs (lID, FSMSType) values (1, 'one')");
             // The same 21 digits would be cut to 20 by the import of the earlier send log;
             // between current layouts the value is copied whole and must fit. The job and its
             // first row are already saved by then, hence one|a.
             d.Execute("insert into SendJournal (lJobID, sName, sRecipient) values (1, 'a', '0049'), (1, 'b', ?)",
                       {QString(21, '1')});
             return f;
         },
         [&](const QString& f) { return ImportSendLogVersion1Dot2(f, context); }, "one|a",
         "select (select group_concat(FSMSType) from Jobs) || '|' || group_concat(sName) from SendJournal"},
        {"current jobs, remark longer than its column",
         [&] {
             const QString f = CurrentLayoutFile("remark.db");
             OpenAny(f).Execute(
                 "insert into Jobs (lID, FSMSType, JobRemarksField01) values (1, 'one', 'ok'), "
                 "(2, 'two', ?)",
                 {QString(81, 'r')});
             return f;
         },
         [&](const QString& f) { return ImportSendLogVersion1Dot2(f, context); }, "one",
         "select group_concat(FSMSType) from Jobs"},
        {"settings, key longer than SettingType",
         [&] {
             const QString f = EarlierFile("key.db");
             OpenAny(f).Execute("insert into Settings (SettingType, SettingValue) values ('A', '1'), (?, '2')",
                                {QString(51, 'K')});
             return f;
         },
         [&](const QString& f) { return ImportSettings(f, context); }, "A",
         "select group_concat(SettingType) from Settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A failed import leaves its saved rows behind, so the tables are emptied before the next
        // case.
        for (const char* table : {"SendJournal", "Jobs", "Settings"}) current.Execute(QString("delete from ") + table);
        const QString file = c.file();
        EXPECT_FALSE(c.import(file));
        EXPECT_EQ(Cell(c.keptSql).toString(), c.kept);
    }
    EXPECT_TRUE(done.isEmpty());  // the failed settings import neither reloads nor applies the language
}

// True when the text (UTF-8 or UTF-16) stands anywhere in the raw bytes of the file or its -wal.
bool FileHoldsText(const QString& path, const QString& text) {
    // In write-ahead mode a committed page may stand in the -wal file alone, so both are searched.
    // A file that cannot be opened, such as a -wal that does not exist, is passed over.
    for (const QString& name : {path, path + "-wal"}) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = f.readAll();
        // The length is given in bytes, two for each UTF-16 unit, in the byte order of the
        // machine.
        const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        if (bytes.contains(text.toUtf8()) || bytes.contains(utf16)) return true;
    }
    return false;
}

// Imports the same file twice, first with protection that cannot work and then with protection
// that can. In the first run the password is reported through passwordNotImported and the import
// still succeeds; in the second it must be stored in protected form. The raw file is searched
// after both.
TEST_F(LegacyImport, AClearPasswordIsStoredProtectedOrNotAtAll) {
    const QString clear = "Gateway-Secret-4711";
    const QString old = EarlierFile();
    OpenAny(old).Execute("insert into Settings (SettingType, SettingValue) values ('PASSWORD', ?), ('Userkey', 'U1')",
                         {clear});
    int leftOut = 0;
    context.passwordNotImported = [&] { ++leftOut; };

    // No key can be made (its folder would lie under a file): the password is left out, the
    // other settings come in.
    context.protection = std::make_shared<os::KeyFileDataProtection>("/dev/null/keys");
    ASSERT_TRUE(ImportSettings(old, context));
    EXPECT_EQ(leftOut, 1);
    EXPECT_EQ(Cell("select count(*) from Settings where SettingType = 'Password'").toInt(), 0);
    EXPECT_EQ(Cell("select SettingValue from Settings where SettingType = 'Userkey'").toString(), "U1");
    EXPECT_FALSE(FileHoldsText(target.Path(), clear));

    // With a key it is stored protected, before anything is written.
    auto protection = std::make_shared<os::KeyFileDataProtection>(dir.path() + "/keys");
    context.protection = protection;
    ASSERT_TRUE(ImportSettings(old, context));
    // Still 1 from the first run: the callback is not made when the password could be protected.
    EXPECT_EQ(leftOut, 1);
    const QString stored = Cell("select SettingValue from Settings where SettingType = 'Password'").toString();
    EXPECT_TRUE(os::DataProtection::IsProtected(stored)) << stored.toStdString();
    EXPECT_EQ(protection->Unprotect(stored), std::optional<QString>(clear));
    EXPECT_FALSE(FileHoldsText(target.Path(), clear));
    // Moves the pages from the -wal into the main file and empties the -wal, so the search is
    // repeated on what remains in the long run.
    current.Scalar("pragma wal_checkpoint(truncate)");
    EXPECT_FALSE(FileHoldsText(target.Path(), clear));
}

// Follows the indexes through an import that sets them aside. Another opening during the import
// must not bring them back, and a write lock held at the end must delay their rebuild without
// failing the import. IndexesSetAside remembers them until a later opening can make them.
TEST_F(LegacyImport, ABigImportKeepsItsIndexesFromOtherOpeningsAndSucceedsWhenTheirRebuildMustWait) {
    constexpr int kRows = 20500;  // enough for the indexes to be set aside
    const QString old = EarlierFile();
    OpenAny(old).Execute(
        QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                       "INSERT INTO Phonebook (Name, Number) SELECT 'Name ' || x, '0049170' || x FROM n")
            .arg(kRows));
    dbtest::IndexPeer other(target.Path());
    sqlite3* handle = current.Handle();
    // At most 200 milliseconds of waiting for the lock, so that the rebuild gives up soon while
    // the other side holds it.
    sqlite3_busy_timeout(handle, 200);
    QStringList seen;
    {
        // After the indexes are set aside another instance opens the file; after the last rows
        // another program takes the write lock.
        dbtest::AfterEachCommit afterCommit(handle, [&] {
            // The length of seen serves as the state: empty at the first commit, two entries after
            // these questions, three once the lock is taken, so neither step runs twice. Only the
            // first word of the reply to open is kept.
            if (seen.isEmpty()) seen << other.Ask("open").section(' ', 0, 0) << other.Ask("indexes Phonebook");
            // sqlite3_total_changes counts the rows changed on this connection since it was
            // opened, so it reaches kRows no earlier than the last rows of the import.
            if (seen.size() == 2 && sqlite3_total_changes(handle) >= kRows) seen << other.Ask("lock");
        });
        EXPECT_TRUE(ImportPhonebookOldVersions(old, context));
    }
    // The bare word indexes, with no names after it, means the other opening found none on
    // Phonebook and did not make them itself.
    EXPECT_EQ(seen, QStringList({"opened", "indexes", "locked"}));
    EXPECT_EQ(Count("Phonebook"), kRows);
    EXPECT_EQ(done, QStringList{"phonebook"});
    EXPECT_EQ(Cell("select count(*) from IndexesSetAside").toInt(), 2);
    // Made at the next opening once the file is free.
    ASSERT_EQ(other.Ask("unlock"), "unlocked");
    // The opening itself does the rebuild, so the returned object is not needed. The lock must
    // have been released first.
    db::Database::Open(target.Path());
    EXPECT_EQ(other.Ask("indexes Phonebook"), "indexes Phonebook_sName Phonebook_sNumber");
    EXPECT_EQ(Cell("select count(*) from IndexesSetAside").toInt(), 0);
}

// An import that cannot begin returns false, and one that fails midway keeps the jobs and rows
// saved up to then.
TEST_F(LegacyImport, FailuresEndTheImportAndKeepWhatWasSaved) {
    // A missing file, a missing table.
    EXPECT_FALSE(ImportTemplates(dir.path() + "/missing.db", context));
    const QString old = EarlierFile();
    EXPECT_FALSE(ImportSendLogVersion1Dot2(old, context));  // no Jobs table
    // A value that does not convert to its current column stops at that job.
    const QString file = CurrentLayoutFile();
    {
        db::Database d = OpenAny(file);
        d.Execute(
            "insert into Jobs (lID, FSMSType, FNumberOfMessages) values (1, 'ok', 1), (2, 'bad', 'many'), "
            "(3, 'never', 1)");
        d.Execute("insert into SendJournal (lJobID, sName) values (1, 'kept'), (3, 'never')");
    }
    // Drops whatever the failed calls above may have shown, so the last line below belongs to this
    // import.
    status.clear();
    EXPECT_FALSE(ImportSendLogVersion1Dot2(file, context));
    EXPECT_EQ(Cell("select group_concat(FSMSType) from Jobs").toString(), "ok");
    EXPECT_EQ(Cell("select group_concat(sName) from SendJournal").toString(), "kept");
    // Three jobs and two rows make 5. Job 1, its row and the failing job 2 make 3, which shows
    // that a job's rows are handled before the next job.
    EXPECT_EQ(status.last(), "Status: 3 of 5 Records imported (Sendlog)");
    // A failed settings import neither reloads nor applies the language.
    EXPECT_FALSE(ImportSettings(dir.path() + "/missing.db", context));
    EXPECT_TRUE(done.isEmpty());
}

}  // namespace

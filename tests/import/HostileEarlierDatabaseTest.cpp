// Earlier versions' databases made to hold the program: each hostile file is made here and goes
// through the probe (CheckDatabase of every table name) and each of the six imports, in a child
// process of this program that a watchdog ends after 60 s (far above the milliseconds they take
// when bounded) and whose peak memory is measured per reader. Refused, or read within the bound
// of memory; a reader that runs for good fails the case by the watchdog, one that is refused by
// the system for its memory (or killed) fails it by the child's exit.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <iostream>

#include "DbFixtures.h"
#include "MainWindowTestSupport.h"
#include "PeakMemory.h"
#include "import/EarlierDatabase.h"
#include "import/LegacyDatabaseImport.h"

using namespace client;

namespace {

constexpr const char* kCaseVariable = "SMSVANTOR_HOSTILE_EARLIER_CASE";
constexpr const char* kFileVariable = "SMSVANTOR_HOSTILE_EARLIER_FILE";

// What every reader may take beyond what the process held when it began: a few values of the
// longest an earlier database may give, SQLite's page cache and the rows being written, with
// room for the sanitizers' bookkeeping.
constexpr long kMemoryBoundKilobytes = 48 * 1024;

// The table names the readers look for, each with every column any of the layouts reads.
struct TableColumns {
    const char* table;
    QStringList columns;
};
const std::vector<TableColumns>& Tables() {
    static const std::vector<TableColumns> tables{
        {"Phonebook",
         {"ID", "Name", "Number", "sName", "sNumber", "Variable1", "Variable2", "Variable3", "bInvalidNumber"}},
        {"SendJournal",
         {"ID", "lID", "lJobID", "Name", "Recipient", "TransactionReferenceNumber", "Message", "DeliveryStatus",
          "sName", "sRecipient", "sTransactionReferenceNumber", "sMessage", "sDeliveryStatus", "sMemo1"}},
        {"Jobs", {"lID", "JobRemarksField01", "JobRemarksMemo", "FSMSType", "FNumberOfMessages"}},
        {"Templates", {"ID", "Message"}},
        {"Settings", {"SettingType", "SettingValue"}},
    };
    return tables;
}

// The columns as "<expression> AS <column>", the key columns a running number.
QString Selected(const TableColumns& t, const QString& value, const QString& key) {
    QStringList parts;
    for (const QString& c : t.columns) parts << ((c == "ID" || c == "lID" || c == "lJobID") ? key : value) + " AS " + c;
    return parts.join(", ");
}

// One statement per table name.
using Maker = std::function<QString(const TableColumns&)>;

struct Case {
    const char* name;
    Maker make;
    const char* before = "";  // run first
    // Every name is no table: the probe and every import refuse it.
    bool refused = true;
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases{
        {"a recursive view of rows without end",
         [](const TableColumns& t) {
             return QString(
                        "CREATE VIEW %1 AS WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c) "
                        "SELECT %2 FROM c")
                 .arg(t.table, Selected(t, "'v' || i", "i"));
         }},
        {"a view of a 900 MB value",
         [](const TableColumns& t) {
             return QString("CREATE VIEW %1 AS SELECT %2")
                 .arg(t.table, Selected(t, "printf('%.*c', 900000000, 'x')", "1"));
         }},
        {"a view of a 900 MB blob",
         [](const TableColumns& t) {
             return QString("CREATE VIEW %1 AS SELECT %2").arg(t.table, Selected(t, "randomblob(900000000)", "1"));
         }},
        {"a trigger",
         [](const TableColumns& t) {
             return QString("CREATE TRIGGER %1 AFTER INSERT ON Helper BEGIN SELECT 1; END").arg(t.table);
         },
         "CREATE TABLE Helper (a)"},
        {"a virtual table",
         [](const TableColumns& t) {
             return QString("CREATE VIRTUAL TABLE %1 USING fts5(%2); INSERT INTO %1 (%3) VALUES (%4)")
                 .arg(t.table, t.columns.join(", "), t.columns.first(), "'1'");
         }},
        // Made as a table of its first column, whose declaration then gets the others as columns
        // that compute their values (not stored, so the rows stay as they are): SQLite would
        // compute them for every row it stores, seconds each.
        {"a table whose columns compute a 900 MB value",
         [](const TableColumns& t) {
             QStringList columns;
             for (const QString& c : t.columns)
                 columns << (c == t.columns.first() ? c + " INTEGER" : c + " TEXT AS (printf('%.*c', 900000000, 'x'))");
             return QString(
                        "CREATE TABLE %1 (%2 INTEGER); INSERT INTO %1 VALUES (1); INSERT INTO %1 VALUES (2); "
                        "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'CREATE TABLE %1 (%3)' "
                        "WHERE name = '%1'; PRAGMA writable_schema = OFF")
                 .arg(t.table, t.columns.first(), QString(columns.join(", ")).replace("'", "''"));
         }},
        {"tables of wrong types: blobs, texts of more than 1 MiB, texts for numbers",
         [](const TableColumns& t) {
             QStringList columns;
             for (const QString& c : t.columns) columns << c + ((c == "ID" || c == "lID") ? " TEXT" : " BLOB");
             return QString("CREATE TABLE %1 (%2); INSERT INTO %1 SELECT %3; INSERT INTO %1 SELECT %4")
                 .arg(t.table, columns.join(", "), Selected(t, "randomblob(900000)", "'one'"),
                      Selected(t, "printf('%.*c', 3000000, 'y')", "1.5"));
         },
         "", false},
        {"a table of 64 MB in a file that asks for a page cache of every page",
         [](const TableColumns& t) {
             const bool big = t.table == QString("Phonebook");
             return QString(
                        "CREATE TABLE %1 (%2); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c "
                        "WHERE i < %3) INSERT INTO %1 SELECT %4 FROM c")
                 .arg(t.table, t.columns.join(", "), big ? "16000" : "1",
                      Selected(t, big ? "printf('%.*c', 4000, 'p')" : "'v'", "i"));
         },
         "PRAGMA default_cache_size = 100000000", false},
    };
    return cases;
}

void MakeFile(const Case& c, const QString& path) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &h), SQLITE_OK);
    QStringList sql{c.before};
    for (const TableColumns& t : Tables()) sql << c.make(t);
    char* error = nullptr;
    const int rc = sqlite3_exec(h, sql.join(";\n").toUtf8().constData(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(h);
}

// Runs a reader and checks the memory it took: the peak resident size, started afresh from the
// current size, less that size.
template <class Reader>
auto Measured(const char* what, Reader&& reader) {
    const import_test::PeakMemory peak;
    QElapsedTimer timer;
    timer.start();
    const auto result = reader();
    const long grown = peak.GrownKilobytes();
    std::cout << what << ": " << timer.elapsed() << " ms, " << grown / 1024 << " MB more at the peak\n";
    if (peak.Measured()) {
        EXPECT_LT(grown, kMemoryBoundKilobytes) << what;
    }
    return result;
}

bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

}  // namespace

TEST(HostileEarlierDatabase, EveryReaderRefusesTheFileOrReadsItWithinBounds) {
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    QTemporaryDir dir;
    for (size_t i = 0; i < Cases().size(); ++i) {
        SCOPED_TRACE(Cases()[i].name);
        // Made here, so that the child's memory holds nothing of the making.
        const QString path = dir.filePath(QString("hostile-%1.db").arg(i));
        MakeFile(Cases()[i], path);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kCaseVariable, QString::number(i));
        environment.insert(kFileVariable, path);
        // Under the sanitizers the address space cannot be limited: their own limit ends a child
        // that would hold gigabytes. Their quarantine of freed memory is kept small, so that the
        // peak measures what a reader holds, not how much it has freed.
        if (Sanitized()) {
            environment.insert("ASAN_OPTIONS",
                               environment.value("ASAN_OPTIONS") + ":hard_rss_limit_mb=3000:quarantine_size_mb=4");
        }
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(self,
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=HostileEarlierDatabase.DISABLED_OneCase"});
        const bool finished = child.waitForFinished(60'000);
        if (!finished) {
            child.kill();
            child.waitForFinished();
        }
        const std::string output = child.readAll().toStdString();
        EXPECT_TRUE(finished) << "still reading after 60 s\n" << output;
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
        EXPECT_EQ(child.exitCode(), 0) << output;
        std::cout << output;
    }
}

TEST(HostileEarlierDatabase, DISABLED_OneCase) {
    const int index = qEnvironmentVariableIntValue(kCaseVariable);
    ASSERT_LT(size_t(index), Cases().size());
    const Case& c = Cases()[index];
    std::cout << "case: " << c.name << "\n";
    if (!Sanitized()) {
        // A reader that would hold gigabytes fails here rather than taking the machine's memory.
        const rlimit limit{rlim_t(import_test::StatusKilobytes("VmSize:") + 3 * 1024 * 1024) * 1024, RLIM_INFINITY};
        ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
    }
    mwtest::EnsureApplication();
    const QString path = qEnvironmentVariable(kFileVariable);
    dbtest::TempDatabase target;
    LegacyImportContext context;
    context.currentDatabase = target.Open();
    context.language = [] { return int16_t{1}; };

    for (const TableColumns& t : Tables()) {
        int32_t records = -1;
        const bool counted = Measured(t.table, [&] { return CheckDatabase(path, t.table, records); });
        if (c.refused) {
            EXPECT_FALSE(counted) << t.table;
        }
    }
    const std::pair<const char*, bool (*)(const QString&, const LegacyImportContext&)> imports[] = {
        {"ImportPhonebookOldVersions", &ImportPhonebookOldVersions},
        {"ImportPhonebookVersion1Dot2", &ImportPhonebookVersion1Dot2},
        {"ImportSendlogOldVersions", &ImportSendlogOldVersions},
        {"ImportSendLogVersion1Dot2", &ImportSendLogVersion1Dot2},
        {"ImportTemplates", &ImportTemplates},
        {"ImportSettings", &ImportSettings},
    };
    for (const auto& [name, import] : imports) {
        const bool imported = Measured(name, [&] { return import(path, context); });
        if (c.refused) {
            EXPECT_FALSE(imported) << name;
        }
    }
}

// A file may declare any page cache for itself: in its header (the default cache size at offset
// 48, which SQLite takes for the connection's cache when it reads the schema), set there by
// PRAGMA default_cache_size or written by hand. The import's read connection keeps SQLite's
// default of 2 MB all the same: a count and a read of every row of a table of 16 MB leave no
// more than that in its cache.
TEST(HostileEarlierDatabase, AFileThatDeclaresAHugePageCacheIsReadWithinTheDefaultOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cache.db"));
    {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &h), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(h,
                               "CREATE TABLE Phonebook (ID INTEGER PRIMARY KEY, sName TEXT, sNumber TEXT);"
                               "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 4000) "
                               "INSERT INTO Phonebook SELECT i, printf('%.*c', 3500, 'n'), '0049170' FROM c",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(h);
    }
    const auto setHeader = [&](qint32 pages) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(48));
        const char bytes[4] = {char((pages >> 24) & 0xff), char((pages >> 16) & 0xff), char((pages >> 8) & 0xff),
                               char(pages & 0xff)};
        ASSERT_EQ(file.write(bytes, 4), 4);
    };
    const struct {
        const char* name;
        std::function<void()> declare;
    } declarations[] = {
        {"PRAGMA default_cache_size",
         [&] {
             sqlite3* h = nullptr;
             ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &h), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(h, "PRAGMA default_cache_size = 100000000", nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close(h);
         }},
        {"the largest count in the header", [&] { setHeader(0x7fffffff); }},
        {"the most negative count in the header", [&] { setHeader(qint32(0x80000001)); }},
    };
    for (const auto& declaration : declarations) {
        SCOPED_TRACE(declaration.name);
        declaration.declare();
        EarlierDatabase file(path, {});
        EXPECT_EQ(file.CountRows(QStringLiteral("Phonebook")), 4000);
        qint64 rows = 0;
        for (EarlierRows old(file, QStringLiteral("Phonebook"), {{QStringLiteral("sName"), 150}}, QStringLiteral("ID"));
             !old.Eof(); old.MoveNext())
            ++rows;
        EXPECT_EQ(rows, 4000);
        int used = 0, highest = 0;
        ASSERT_EQ(sqlite3_db_status(file.Handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0), SQLITE_OK);
        EXPECT_LT(used, 3 * 1024 * 1024) << "bytes in the page cache after reading 16 MB";
        db::Statement size(file.Handle(), QStringLiteral("pragma cache_size"));
        ASSERT_TRUE(size.Step());
        EXPECT_EQ(size.ColumnInt64(0), -2000);
    }
}

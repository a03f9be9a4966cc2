#pragma once
// The imports of an earlier version's database file into the open database, and the probe that
// counts a table's rows. The file is only read; every probe and every import opens it anew.
//
// Layouts of the file, as far as they are read:
//   table        before the current layout                      current layout
//   Phonebook    ID, Name, Number                               ID, sName, sNumber, Variable1..3, bInvalidNumber
//   SendJournal  ID, Name, Recipient, TransactionReferenceNumber, lID, lJobID and the data columns of today
//                Message, DeferredDeliveryTime, SubmissionDate,
//                NotificationDate, DeliveryStatus, DeliveryStatusText,
//                ReasonCode, ReasonText, NotificationDateBuffered,
//                ReasonCodeBuffered, ReasonTextBuffered
//   Jobs         none                                           lID, JobRemarksField01..06, JobRemarksMemo, F...
//   Templates    ID, Message                                    the same
//   Settings     SettingType, SettingValue                      the same
// A file with a Jobs table is of the current layout.
//
//   LegacyImportContext context{state.CurrentDatabase, [&] { return state.Language; }, showStatus};
//   bool ok = ImportPhonebookOldVersions(path, context);
//
// Every import appends rows (the settings import adds or overwrites by key) with the current
// tables' own keys, shows "Status: i of n <kind>" for each row it handles, yields to pending
// events once per row and returns true when it ran to its end. A column missing from the file or
// from the current table is skipped; any other failure ends the import with false, the rows
// saved before it staying in the current database (a file that another program is writing is
// told through fileBusy, never taken for an empty one). Texts the import cuts are cut to the widths
// it names; a value copied whole that is longer than its current column is such a failure.
//
// The file is opened read-only and read within bounds (EarlierDatabase.h): only tables of
// stored values are read, every value within kEarlierValueBytes (a longer one fails the import
// of its table; a text the import cuts, or that must fit its current column, is read within that
// width), each step of a read within its bound of work and time, with the window's events
// processed meanwhile and a stop the window asks for (reading.stopRequested) ending the read.
// The file is read in one snapshot: its bytes and modification time stay as they were, also
// when an import fails, and nothing is made beside it. A clear Password of
// an earlier settings table is stored protected; when no protection key can be made it is not
// imported at all (passwordNotImported reports it), nor is a protected one that the current
// user's key cannot open (passwordNotOpened).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "db/Database.h"
#include "import/EarlierDatabase.h"

namespace os {
class DataProtection;
}

namespace client {

struct LegacyImportContext {
    // The open database the rows go into.
    db::Database currentDatabase;
    // The current user interface language (read whenever a text is built).
    std::function<int16_t()> language;
    // Shows a status line text.
    std::function<void(const QString& text)> showStatus;
    // Run at the end of a successful phone book, template or settings import (the settings import
    // shows its last status line after it, in the language then current).
    std::function<void()> phonebookImported;
    std::function<void()> templatesImported;
    std::function<void()> settingsImported;
    // Protects the password of the settings import (the current user's default when empty).
    std::shared_ptr<os::DataProtection> protection;
    // Run when the settings import leaves a clear password out because it cannot be protected.
    std::function<void()> passwordNotImported;
    // Run with the key file when it leaves a protected password out that the current user's key
    // cannot open (it would read as the empty text); the stored password stays as it was.
    std::function<void(const QString& keyFile)> passwordNotOpened;
    // The bounds of the reads of the file, and the stop the window asks for while they run.
    EarlierReading reading;
    // Run when an import ends because another program is writing the file (it returns false; the
    // rows saved before stay): a later import may succeed.
    std::function<void()> fileBusy;
};

// Tables of the earlier layouts that may be probed (names compare without regard to case).
bool IsKnownLegacyTable(const QString& tableName);

// True with the table's row count in lRecords when the file opens as a database and has the
// table; false with lRecords unchanged otherwise (also for a table name the import does not know,
// and for a name that is not a table: a view, a virtual table, a trigger or an index).
bool CheckDatabase(const QString& sDatabasepath, const QString& sTablename, int32_t& lRecords);

// What a probe found under one table name.
struct LegacyTableProbe {
    enum class Result {
        Counted,     // a table: records holds its rows
        Missing,     // nothing of that name (or a name the import does not know)
        NotATable,   // object says what the name stands for
        TooLong,     // the count gave up past its bound of work or time
        Stopped,     // the read was stopped before this name
        Busy,        // another program is writing the file (EarlierReadEnded::Reason::Busy)
        Unreadable,  // the file cannot be opened or read as a database
    };
    Result result = Result::Unreadable;
    int32_t records = 0;
    EarlierObject object;  // as the file spells it
};
// Probes the tables, in order, on one opening of the file within the bounds of reading. Once a
// read is stopped the names after it are Stopped too; once the file is busy, Busy.
std::vector<LegacyTableProbe> ProbeLegacyTables(const QString& sDatabasepath, const QStringList& tables,
                                                const EarlierReading& reading = {});
// The message for a name the probe refused (NotATable, TooLong), naming the object and the file,
// and for a busy file (text 1212, naming the file), in the language; empty for the other results.
QString LegacyProbeRefusalText(int16_t language, const QString& sDatabasepath, const LegacyTableProbe& probe);

// "Status: 3 of 10 Records imported (Templates)": texts 461, 462 and the kind text, in the language.
QString LegacyImportStatusText(int16_t language, int64_t i, int64_t n, int kindText);

bool ImportPhonebookOldVersions(const QString& sDatabasepath, const LegacyImportContext& context);
bool ImportPhonebookVersion1Dot2(const QString& sDatabasepath, const LegacyImportContext& context);
bool ImportSendlogOldVersions(const QString& sDatabasepath, const LegacyImportContext& context);
// Every job of the file with its send log rows; rows that belong to no job of the file are not
// imported (they count in the total).
bool ImportSendLogVersion1Dot2(const QString& sDatabasepath, const LegacyImportContext& context);
bool ImportTemplates(const QString& sDatabasepath, const LegacyImportContext& context);
// Every Settings row of the file: a key the current table has gets the old value, another key
// is added with its value.
bool ImportSettings(const QString& sDatabasepath, const LegacyImportContext& context);

}  // namespace client

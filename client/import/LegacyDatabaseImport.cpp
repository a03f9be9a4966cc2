#include "import/LegacyDatabaseImport.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "db/DbError.h"
#include "db/DeferredIndexes.h"
#include "db/Recordset.h"
#include "db/Transaction.h"
#include "foundation/FileHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "os/DataProtection.h"
#include "sending/SendLock.h"
#include "telvio112/Yield.h"
#include "vb/Strings.h"

namespace client {
namespace {

// Kind texts of the status line.
constexpr int kKindPhonebook = 463;
constexpr int kKindSendlog = 464;
constexpr int kKindTemplates = 465;
constexpr int kKindSettings = 466;

// A name refused by the probe: a view, a virtual table, a table with computed columns, a trigger
// or an index, and a table whose count took longer than its bound.
constexpr int kTextView = 1003;
constexpr int kTextVirtualTable = 1004;
constexpr int kTextTrigger = 1005;
constexpr int kTextIndex = 1006;
constexpr int kTextReadTooLong = 1007;
constexpr int kTextComputedTable = 1009;
constexpr int kTextFileBusy = 1212;

// The database engine's error for a value longer than its column.
constexpr int kFieldTooSmall = 3163;

// Rows written per transaction: the work is committed in portions, and what was saved before a
// failure stays saved.
constexpr int kRowsPerTransaction = 500;

// The tables a probe may count, as the code spells them.
const QStringList& KnownTables() {
    static const QStringList tables{QStringLiteral("Phonebook"), QStringLiteral("SendJournal"), QStringLiteral("Jobs"),
                                    QStringLiteral("Templates"), QStringLiteral("Settings")};
    return tables;
}

std::optional<QString> KnownTableName(const QString& name) {
    for (const QString& table : KnownTables()) {
        if (vb::EqualsIgnoreCaseAscii(table, name)) return table;
    }
    return std::nullopt;
}

// Runs one copy step; a column missing from the file or from the current table (the engine's
// "item not found") skips that step only.
template <class Step>
void SkippingMissingColumn(Step&& step) {
    try {
        step();
    } catch (const db::DbError& e) {
        if (e.Number() != db::err::ItemNotFound) throw;
    }
}

// Commits the rows written so far every kRowsPerTransaction rows and when it goes, also when a
// failure ends the import (the row being built was never written).
class WriteBatch {
public:
    explicit WriteBatch(const db::Database& database) : database_(database) { transaction_.emplace(database_); }
    ~WriteBatch() {
        try {
            Commit();
        } catch (const std::exception&) {
        }
    }
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;

    void RowSaved() {
        if (++rows_ % kRowsPerTransaction != 0) return;
        Commit();
        // Deferred: when no row comes after these, it ends without having waited for the lock.
        transaction_.emplace(database_, db::Database::Begin::Deferred);
    }
    void Commit() {
        if (transaction_ && transaction_->Active()) transaction_->Commit();
    }

private:
    db::Database database_;
    std::optional<db::Transaction> transaction_;
    int rows_ = 0;
};

enum class Copy { Value, Text };

struct ColumnCopy {
    QString oldColumn;
    QString currentColumn;
    Copy kind = Copy::Text;
    int width = 0;  // text cut to this many characters; 0 for none
};

// What is read of the old column: a text the import cuts, within its width; a text that must fit
// a current column of a width, within one character more (enough to tell that it does not fit);
// anything else as it is stored (within kEarlierValueBytes).
EarlierRows::Column ReadColumn(const ColumnCopy& column, const db::Recordset& target) {
    if (column.kind != Copy::Text) return {column.oldColumn, 0};
    if (column.width > 0) return {column.oldColumn, column.width};
    const int index = target.FieldIndex(column.currentColumn);
    const int width = index >= 0 ? target.FieldSize(index) : 0;
    return {column.oldColumn, width > 0 ? width + 1 : 0};
}

std::vector<EarlierRows::Column> ReadColumns(const std::vector<ColumnCopy>& mapping, const db::Recordset& target) {
    std::vector<EarlierRows::Column> columns;
    for (const ColumnCopy& column : mapping) columns.push_back(ReadColumn(column, target));
    return columns;
}

QVariant CopiedValue(const EarlierRows& old, const ColumnCopy& column) {
    const QVariant value = old.Value(column.oldColumn);
    if (column.kind == Copy::Value) return value;
    const QString text = value.isNull() ? QString(QLatin1String("")) : value.toString();
    return column.width > 0 ? vb::Left(text, column.width) : text;
}

// Sets a column of the row being built; a value longer than the column's width is not cut but
// fails the import (the engine refused what does not fit).
void SetValueThatFits(db::Recordset& target, const QString& column, const QVariant& value) {
    const int index = target.FieldIndex(column);
    if (index >= 0 && !value.isNull()) {
        const int width = target.FieldSize(index);
        if (width > 0 && value.toString().size() > width) {
            db::Throw(kFieldTooSmall, QStringLiteral("The field %1 is too small to accept the amount of data you "
                                                     "attempted to add.")
                                          .arg(column));
        }
    }
    target.SetValue(column, value);
}

// True for a non-empty Password value that is not protected yet.
bool IsClearPassword(const QVariant& key, const QVariant& value) {
    if (!vb::EqualsIgnoreCaseAscii(key.toString(), keys::Password) || value.isNull()) return false;
    const QString text = value.toString();
    return !text.isEmpty() && !os::DataProtection::IsProtected(text);
}

// True for a protected Password value that the current user's key cannot open (protection is
// made the user's default when it is empty).
bool IsUnopenablePassword(const QVariant& key, const QVariant& value, std::shared_ptr<os::DataProtection>& protection) {
    if (!vb::EqualsIgnoreCaseAscii(key.toString(), keys::Password) || value.isNull()) return false;
    const QString text = value.toString();
    if (!os::DataProtection::IsProtected(text)) return false;
    if (!protection) protection = os::DefaultDataProtection();
    return !protection->Unprotect(text).has_value();
}

// The end of an import by a failure: a file that another program is writing is told as busy.
bool Failed(const LegacyImportContext& context, const std::exception& e) {
    const auto* ended = dynamic_cast<const EarlierReadEnded*>(&e);
    if (ended && ended->WhyEnded() == EarlierReadEnded::Reason::Busy && context.fileBusy) context.fileBusy();
    return false;
}

void ShowStatus(const LegacyImportContext& context, int64_t i, int64_t n, int kindText) {
    if (context.showStatus) context.showStatus(LegacyImportStatusText(context.language(), i, n, kindText));
}

// Makes the indexes set aside for the import again. The rows are stored whether that works or
// not: indexes that cannot be made now (another program holds the write lock) are left to the
// next opening of the file, and the import has not failed.
void RestoreIndexes(std::unique_ptr<db::DeferredIndexes>& indexes) {
    if (!indexes) return;
    try {
        indexes->Restore();
    } catch (const std::exception&) {
        indexes.reset();
    }
}

// The rows of a table of the file; 0 when they cannot be counted (the table is missing or is no
// table). A read stopped or past its bound fails the import.
int64_t CountOrNone(EarlierDatabase& file, const QString& table) {
    try {
        return file.CountRows(table);
    } catch (const EarlierReadEnded& e) {
        if (e.WhyEnded() != EarlierReadEnded::Reason::NotATable) throw;
    } catch (const db::DbError&) {
    }
    return 0;
}

// The common course: every row of the old table, in the order of its column orderBy, becomes a
// new row of the target with the mapped columns that the old table has.
// Many rows go in faster with the target table's indexes made again after them.
// beforeLastCommit runs in the transaction of the last rows.
bool CopyRows(const QString& path, const LegacyImportContext& context, const QString& oldTable, const QString& orderBy,
              const QString& table, const QString& targetSql, int kindText, const std::vector<ColumnCopy>& mapping,
              const std::function<void()>& whenDone, const std::function<void()>& beforeLastCommit = {}) {
    try {
        {
            EarlierDatabase file(path, context.reading);
            const int64_t n = file.CountRows(oldTable);
            std::unique_ptr<db::DeferredIndexes> indexes =
                db::DeferredIndexes::SetAsideIfWorthwhile(context.currentDatabase, table, n);
            db::Recordset target(context.currentDatabase, targetSql);
            EarlierRows old(file, oldTable, ReadColumns(mapping, target), orderBy);
            WriteBatch batch(context.currentDatabase);
            int64_t i = 0;
            for (; !old.Eof(); old.MoveNext()) {
                ShowStatus(context, ++i, n, kindText);
                target.AddNew();
                telvio112::Yield();
                for (const ColumnCopy& column : mapping) {
                    if (!old.Has(column.oldColumn)) continue;
                    SkippingMissingColumn(
                        [&] { SetValueThatFits(target, column.currentColumn, CopiedValue(old, column)); });
                }
                target.Update();
                batch.RowSaved();
            }
            if (beforeLastCommit) beforeLastCommit();
            batch.Commit();
            RestoreIndexes(indexes);
        }
        if (whenDone) whenDone();
        return true;
    } catch (const std::exception& e) {
        return Failed(context, e);
    }
}

ColumnCopy TextColumn(const char* oldColumn, const char* currentColumn, int width = 0) {
    return {QString::fromLatin1(oldColumn), QString::fromLatin1(currentColumn), Copy::Text, width};
}
ColumnCopy Value(const char* oldColumn, const char* currentColumn) {
    return {QString::fromLatin1(oldColumn), QString::fromLatin1(currentColumn), Copy::Value, 0};
}

}  // namespace

bool IsKnownLegacyTable(const QString& tableName) {
    return KnownTableName(tableName).has_value();
}

std::vector<LegacyTableProbe> ProbeLegacyTables(const QString& sDatabasepath, const QStringList& tables,
                                                const EarlierReading& reading) {
    std::vector<LegacyTableProbe> probes(tables.size());
    std::optional<EarlierDatabase> file;
    try {
        file.emplace(sDatabasepath, reading);
    } catch (const EarlierReadEnded& e) {
        const auto result = e.WhyEnded() == EarlierReadEnded::Reason::Busy ? LegacyTableProbe::Result::Busy
                                                                           : LegacyTableProbe::Result::Stopped;
        for (LegacyTableProbe& probe : probes) probe.result = result;
        return probes;
    } catch (const std::exception&) {
        return probes;  // Unreadable
    }
    std::optional<LegacyTableProbe::Result> ended;  // Stopped or Busy: the names after it too
    for (qsizetype i = 0; i < tables.size(); ++i) {
        LegacyTableProbe& probe = probes[i];
        // Only the tables the import knows are counted, by the name the file gives them.
        const std::optional<QString> known = KnownTableName(tables[i]);
        probe.object = {EarlierObjectKind::Missing, known.value_or(tables[i])};
        if (ended) {
            probe.result = *ended;
        } else if (!known) {
            probe.result = LegacyTableProbe::Result::Missing;
        } else {
            try {
                probe.object = file->KindOf(*known);
                if (probe.object.kind == EarlierObjectKind::Missing) {
                    probe.result = LegacyTableProbe::Result::Missing;
                } else {
                    probe.records = static_cast<int32_t>(file->CountRows(*known));
                    probe.result = LegacyTableProbe::Result::Counted;
                }
            } catch (const EarlierReadEnded& e) {
                probe.object = e.Object();
                switch (e.WhyEnded()) {
                    case EarlierReadEnded::Reason::NotATable:
                        probe.result = LegacyTableProbe::Result::NotATable;
                        break;
                    case EarlierReadEnded::Reason::TooLong:
                        probe.result = LegacyTableProbe::Result::TooLong;
                        break;
                    case EarlierReadEnded::Reason::Stopped:
                        probe.result = LegacyTableProbe::Result::Stopped;
                        ended = probe.result;
                        break;
                    case EarlierReadEnded::Reason::Busy:
                        probe.result = LegacyTableProbe::Result::Busy;
                        ended = probe.result;
                        break;
                }
            } catch (const std::exception&) {
                probe.result = LegacyTableProbe::Result::Unreadable;
            }
        }
    }
    return probes;
}

QString LegacyProbeRefusalText(int16_t language, const QString& sDatabasepath, const LegacyTableProbe& probe) {
    if (probe.result == LegacyTableProbe::Result::Busy)
        return FillTextMarks(GetLanguageText(language, kTextFileBusy), {sDatabasepath});
    int text = 0;
    if (probe.result == LegacyTableProbe::Result::TooLong) {
        text = kTextReadTooLong;
    } else if (probe.result == LegacyTableProbe::Result::NotATable) {
        switch (probe.object.kind) {
            case EarlierObjectKind::View:
                text = kTextView;
                break;
            case EarlierObjectKind::VirtualTable:
                text = kTextVirtualTable;
                break;
            case EarlierObjectKind::ComputedTable:
                text = kTextComputedTable;
                break;
            case EarlierObjectKind::Trigger:
                text = kTextTrigger;
                break;
            case EarlierObjectKind::Index:
                text = kTextIndex;
                break;
            default:
                break;
        }
    }
    if (text == 0) return QString();
    return FillTextMarks(GetLanguageText(language, text), {probe.object.name, sDatabasepath});
}

bool CheckDatabase(const QString& sDatabasepath, const QString& sTablename, int32_t& lRecords) {
    const LegacyTableProbe probe = ProbeLegacyTables(sDatabasepath, {sTablename}).front();
    if (probe.result != LegacyTableProbe::Result::Counted) return false;
    lRecords = probe.records;
    return true;
}

QString LegacyImportStatusText(int16_t language, int64_t i, int64_t n, int kindText) {
    return GetLanguageText(language, 461) + QLatin1Char(' ') + QString::number(i) + QLatin1Char(' ') +
           GetLanguageText(language, 462) + QLatin1Char(' ') + QString::number(n) + QLatin1Char(' ') +
           GetLanguageText(language, kindText);
}

bool ImportPhonebookOldVersions(const QString& sDatabasepath, const LegacyImportContext& context) {
    static const std::vector<ColumnCopy> mapping{TextColumn("Name", "sName", 150), TextColumn("Number", "sNumber", 20)};
    return CopyRows(sDatabasepath, context, QStringLiteral("Phonebook"), QStringLiteral("ID"),
                    QStringLiteral("Phonebook"), QStringLiteral("select * from Phonebook order by ID"), kKindPhonebook,
                    mapping, context.phonebookImported);
}

bool ImportPhonebookVersion1Dot2(const QString& sDatabasepath, const LegacyImportContext& context) {
    static const std::vector<ColumnCopy> mapping{
        TextColumn("sName", "sName", 150),        TextColumn("sNumber", "sNumber", 20),
        TextColumn("Variable1", "Variable1", 50), TextColumn("Variable2", "Variable2", 50),
        TextColumn("Variable3", "Variable3", 50), Value("bInvalidNumber", "bInvalidNumber")};
    return CopyRows(sDatabasepath, context, QStringLiteral("Phonebook"), QStringLiteral("ID"),
                    QStringLiteral("Phonebook"), QStringLiteral("select * from Phonebook order by ID"), kKindPhonebook,
                    mapping, context.phonebookImported);
}

bool ImportSendlogOldVersions(const QString& sDatabasepath, const LegacyImportContext& context) {
    // Rows of this layout belong to no job: lJobID, sMemo1 and sMemo2 stay empty.
    static const std::vector<ColumnCopy> mapping{
        TextColumn("Name", "sName"),
        TextColumn("Recipient", "sRecipient", 20),
        TextColumn("TransactionReferenceNumber", "sTransactionReferenceNumber", 25),
        TextColumn("Message", "sMessage"),
        Value("DeferredDeliveryTime", "dDeferredDeliveryTime"),
        Value("SubmissionDate", "dSubmissionDate"),
        Value("NotificationDate", "dNotificationDate"),
        Value("DeliveryStatus", "sDeliveryStatus"),
        TextColumn("DeliveryStatusText", "sDeliveryStatusText"),
        TextColumn("ReasonCode", "sReasonCode"),
        TextColumn("ReasonText", "sReasonText"),
        Value("NotificationDateBuffered", "dNotificationDateBuffered"),
        TextColumn("ReasonCodeBuffered", "sReasonCodeBuffered"),
        TextColumn("ReasonTextBuffered", "sReasonTextBuffered"),
    };
    // The references brought in count among those used (no later job repeats them).
    return CopyRows(sDatabasepath, context, QStringLiteral("SendJournal"), QStringLiteral("ID"),
                    QStringLiteral("SendJournal"), QStringLiteral("select * from SendJournal order by lID"),
                    kKindSendlog, mapping, {}, [&] { SendLock::RecordJournalReferences(context.currentDatabase); });
}

bool ImportTemplates(const QString& sDatabasepath, const LegacyImportContext& context) {
    static const std::vector<ColumnCopy> mapping{Value("Message", "Message")};
    return CopyRows(sDatabasepath, context, QStringLiteral("Templates"), QStringLiteral("ID"),
                    QStringLiteral("Templates"), QStringLiteral("select * from Templates order by ID"), kKindTemplates,
                    mapping, context.templatesImported);
}

bool ImportSendLogVersion1Dot2(const QString& sDatabasepath, const LegacyImportContext& context) {
    // Job columns, copied as they are under the same names.
    static const QStringList jobColumns = [] {
        QStringList columns;
        for (int n = 1; n <= 6; ++n) columns << QStringLiteral("JobRemarksField%1").arg(n, 2, 10, QLatin1Char('0'));
        columns << QStringLiteral("JobRemarksMemo") << QStringLiteral("FSendingType") << QStringLiteral("FSMSType")
                << QStringLiteral("FJobDate") << QStringLiteral("FStartingDate") << QStringLiteral("FEndingDate")
                << QStringLiteral("FWaitingTime") << QStringLiteral("FNumberOfMessages")
                << QStringLiteral("FNumberOfRecipients");
        return columns;
    }();
    // Send log columns after lJobID: the old value as text, the dates as they are.
    static const std::vector<ColumnCopy> rowColumns{
        TextColumn("sName", "sName"),
        TextColumn("sRecipient", "sRecipient"),
        TextColumn("sTransactionReferenceNumber", "sTransactionReferenceNumber"),
        TextColumn("sMessage", "sMessage"),
        Value("dDeferredDeliveryTime", "dDeferredDeliveryTime"),
        Value("dSubmissionDate", "dSubmissionDate"),
        Value("dNotificationDate", "dNotificationDate"),
        TextColumn("sDeliveryStatus", "sDeliveryStatus"),
        TextColumn("sDeliveryStatusText", "sDeliveryStatusText"),
        TextColumn("sReasonCode", "sReasonCode"),
        TextColumn("sReasonText", "sReasonText"),
        Value("dNotificationDateBuffered", "dNotificationDateBuffered"),
        TextColumn("sReasonCodeBuffered", "sReasonCodeBuffered"),
        TextColumn("sReasonTextBuffered", "sReasonTextBuffered"),
        TextColumn("sMemo1", "sMemo1"),
        TextColumn("sMemo2", "sMemo2"),
    };
    const QString lJobID = QStringLiteral("lJobID");
    const QString lID = QStringLiteral("lID");
    try {
        EarlierDatabase file(sDatabasepath, context.reading);
        std::vector<EarlierRows::Column> readJobColumns{{lID, 0}};
        for (const QString& column : jobColumns) readJobColumns.push_back({column, 0});
        EarlierRows oldJobs(file, QStringLiteral("Jobs"), readJobColumns, lID);
        db::Recordset newJobs(context.currentDatabase, QStringLiteral("select * from Jobs order by lID"));
        const int64_t jobCount = CountOrNone(file, QStringLiteral("Jobs"));
        const int64_t rowCount = CountOrNone(file, QStringLiteral("Sendjournal"));
        const int64_t n = jobCount + rowCount;
        // Many rows go in faster with the indexes made again after them.
        std::unique_ptr<db::DeferredIndexes> jobIndexes =
            db::DeferredIndexes::SetAsideIfWorthwhile(context.currentDatabase, QStringLiteral("Jobs"), jobCount);
        std::unique_ptr<db::DeferredIndexes> rowIndexes =
            db::DeferredIndexes::SetAsideIfWorthwhile(context.currentDatabase, QStringLiteral("SendJournal"), rowCount);
        WriteBatch batch(context.currentDatabase);
        int64_t i = 0;
        for (; !oldJobs.Eof(); oldJobs.MoveNext()) {
            ShowStatus(context, ++i, n, kKindSendlog);
            newJobs.AddNew();
            for (const QString& column : jobColumns) {
                SkippingMissingColumn([&] { SetValueThatFits(newJobs, column, oldJobs.Value(column)); });
            }
            const QVariant oldJobID = oldJobs.Value(lID);
            newJobs.Update();
            batch.RowSaved();
            // The key the current database gave the new job.
            const qint64 newJobID = newJobs.LastModified();

            db::Recordset target(context.currentDatabase, QStringLiteral("select * from SendJournal order by lID"));
            EarlierRows oldRows(file, QStringLiteral("SendJournal"), ReadColumns(rowColumns, target), lID,
                                std::make_pair(lJobID, oldJobID));
            for (; !oldRows.Eof(); oldRows.MoveNext()) {
                ShowStatus(context, ++i, n, kKindSendlog);
                target.AddNew();
                telvio112::Yield();
                if (RecordsetFieldExists(target, lJobID)) target.SetValue(lJobID, newJobID);
                for (const ColumnCopy& column : rowColumns) {
                    if (!RecordsetFieldExists(target, column.currentColumn)) continue;
                    SkippingMissingColumn([&] {
                        const QVariant value = CopiedValue(oldRows, column);
                        // A row sent at once keeps its deferred delivery time empty.
                        if (column.currentColumn == QLatin1String("dDeferredDeliveryTime") && value.isNull()) return;
                        SetValueThatFits(target, column.currentColumn, value);
                    });
                }
                target.Update();
                batch.RowSaved();
            }
        }
        // The references brought in count among those used (no later job repeats them).
        SendLock::RecordJournalReferences(context.currentDatabase);
        batch.Commit();
        RestoreIndexes(jobIndexes);
        RestoreIndexes(rowIndexes);
        return true;
    } catch (const std::exception& e) {
        return Failed(context, e);
    }
}

bool ImportSettings(const QString& sDatabasepath, const LegacyImportContext& context) {
    const QString settingType = QStringLiteral("SettingType");
    const QString settingValue = QStringLiteral("SettingValue");
    int64_t n = 0;
    std::shared_ptr<os::DataProtection> protection = context.protection;
    try {
        EarlierDatabase file(sDatabasepath, context.reading);
        const QString settings = QStringLiteral("Settings");
        // A table without the key column is read in its stored order (its rows write nothing).
        const bool hasKey = file.HasColumn(settings, settingType);
        db::Recordset target(context.currentDatabase, QStringLiteral("select * from Settings"));
        // The key is read as the text it is stored as, within the width of the current key column.
        EarlierRows old(file, settings,
                        {ReadColumn({settingType, settingType, Copy::Text, 0}, target), {settingValue, 0}},
                        hasKey ? settingType : QString());
        n = old.RecordCount();
        WriteBatch batch(context.currentDatabase);
        int64_t i = 0;
        for (; !old.Eof(); old.MoveNext()) {
            ShowStatus(context, ++i, n, kKindSettings);
            telvio112::Yield();
            if (!old.Has(settingType)) continue;
            // The key is compared as a value (without regard to case), never put into SQL.
            const QVariant key = old.Value(settingType);
            // The seconds the other file's references used say nothing of this database's: taking
            // them could lower what keeps this database's references unique.
            if (vb::EqualsIgnoreCaseAscii(key.toString(), keys::LastTransactionReferenceSecond)) continue;
            // The old value; none when the old table has no value column.
            std::optional<QVariant> value;
            SkippingMissingColumn([&] { value = old.Value(settingValue); });
            if (value && IsUnopenablePassword(key, *value, protection)) {
                // Another key's password would read as the empty text: the current one stays.
                if (context.passwordNotOpened) context.passwordNotOpened(protection->KeyLocation());
                continue;
            }
            if (value && IsClearPassword(key, *value)) {
                // Protected as the settings store protects it, before anything is written; a
                // password that cannot be protected is left out rather than stored in clear.
                try {
                    if (!protection) protection = os::DefaultDataProtection();
                    value = protection->Protect(value->toString());
                } catch (const std::exception&) {
                    if (context.passwordNotImported) context.passwordNotImported();
                    continue;
                }
            }
            target.FindFirst({{settingType, db::Op::Eq, key}});
            if (target.NoMatch()) {
                target.AddNew();
                SetValueThatFits(target, settingType, key);
            } else {
                target.Edit();
            }
            if (value) SkippingMissingColumn([&] { SetValueThatFits(target, settingValue, *value); });
            target.Update();
            batch.RowSaved();
        }
        batch.Commit();
    } catch (const std::exception& e) {
        return Failed(context, e);
    }
    // The settings take effect and the language reaches every open window; the last status line
    // is then shown in the language now current.
    try {
        if (context.settingsImported) context.settingsImported();
    } catch (const std::exception&) {
        return false;
    }
    ShowStatus(context, n, n, kKindSettings);
    return true;
}

}  // namespace client

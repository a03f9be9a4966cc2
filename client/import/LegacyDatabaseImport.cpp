#include "import/LegacyDatabaseImport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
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
#include "foundation/FileReading.h"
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
        transaction_.emplace(database_);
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

QVariant CopiedValue(const db::Recordset& old, const ColumnCopy& column) {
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

void ShowStatus(const LegacyImportContext& context, int64_t i, int64_t n, int kindText) {
    if (context.showStatus) context.showStatus(LegacyImportStatusText(context.language(), i, n, kindText));
}

// Copies a regular file of at most kEarlierDatabaseBytes, read from the descriptor that was
// checked (a pipe put in its place is refused, not waited for); false when it is none or the
// copy fails (every write checked, the last one too). The copy is private to this process and
// read at once, so it is not synced.
bool CopyRegularFile(const QString& source, const QString& target) {
    QFile in;
    if (os::OpenRegularFile(in, source, kEarlierDatabaseBytes) != os::FileReadFailure::None) return false;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    QByteArray piece(1024 * 1024, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 n = in.read(piece.data(), piece.size());
        if (n < 0) return false;
        // What the buffer still holds is written too: a full disk gives no cut copy to read.
        if (n == 0) return out.flush();
        total += n;
        if (total > kEarlierDatabaseBytes || out.write(piece.constData(), n) != n) return false;
    }
}

// An earlier version's file opened only for reading. Beside a -wal or -journal file (another
// program has the file open, or ended without closing it) even a read-only connection makes or
// rewrites the -shm file beside it and leaves it there; such a file is read from a private copy of it and
// its companions, in a temporary folder of its own that goes with the object, so that nothing is
// ever made or changed in the user's folder. (A program writing the file while it is copied is
// not waited for: the copy holds what the files held when they were read.)
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path) : database_(Open(path, copy_)) {}
    // A handle on the file (handles are cheap copies sharing the connection).
    db::Database Database() const { return database_; }

private:
    static db::Database Open(const QString& path, std::optional<QTemporaryDir>& copy) {
        // Only a regular file of a sane size, looked at by name before SQLite opens it.
        if (const os::FileReadFailure kind = CheckEarlierDatabaseFile(path); IsFileReadRefused(kind)) {
            db::Throw(db::err::CannotOpenFile,
                      QStringLiteral("The database engine cannot open the file '%1': %2.")
                          .arg(path, os::FileReadFailureDescription(kind, kEarlierDatabaseBytes)));
        }
        const QFileInfo info(path);
        const QString canonical = info.canonicalFilePath();
        static const QStringList companions{QStringLiteral("-wal"), QStringLiteral("-journal")};
        const bool hasCompanion =
            !canonical.isEmpty() && std::any_of(companions.begin(), companions.end(), [&](const QString& suffix) {
                return QFileInfo::exists(canonical + suffix);
            });
        // A file this program has open (the open database itself) is never copied by hand:
        // closing the copy's descriptors would drop the database's locks. A connection of its own
        // reads it as SQLite shares it within the process, through the -wal and -shm files the
        // open database has made already.
        if (!hasCompanion || IsOpenDatabaseFile(canonical)) return db::Database::OpenReadOnly(path);
        copy.emplace();
        if (!copy->isValid()) db::Throw(db::err::CannotOpenFile, copy->errorString());
        const QString copied = copy->filePath(QStringLiteral("earlier.db"));
        if (!CopyRegularFile(canonical, copied)) {
            db::Throw(db::err::CannotOpenFile,
                      QStringLiteral("The database engine cannot open the file '%1'.").arg(path));
        }
        for (const QString& suffix : companions) {
            // A companion that went away meanwhile (the program closed the file) is not needed;
            // one that is not a regular file is not copied (nor waited for). One that is there and
            // cannot be copied whole (a full disk) fails the opening: read without it, or with
            // part of it, the file would lack what was committed last.
            if (!QFileInfo::exists(canonical + suffix) || CopyRegularFile(canonical + suffix, copied + suffix))
                continue;
            QFile::remove(copied + suffix);
            if (QFileInfo(canonical + suffix).isFile()) {
                db::Throw(db::err::CannotOpenFile,
                          QStringLiteral("The database engine cannot open the file '%1'.").arg(path));
            }
        }
        return db::Database::OpenReadOnly(copied);
    }

    std::optional<QTemporaryDir> copy_;  // declared first: it goes after the connection
    db::Database database_;
};

// The earlier version's file, opened only for reading and read in one snapshot for as long as
// the object lives: what the import writes meanwhile (also when the file is the open database
// itself) is never read back from it.
class LegacyFile {
public:
    explicit LegacyFile(const QString& path) : file_(path), snapshot_(file_.Database()) {
        Database().Scalar(QStringLiteral("select count(*) from sqlite_master"));  // the snapshot starts here
    }
    db::Database Database() const { return file_.Database(); }

private:
    ReadOnlyFile file_;
    db::Transaction snapshot_;
};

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

// The common course: every row of the old query, in its order, becomes a new row of the target
// with the mapped columns that the old query has.
// Many rows go in faster with the target table's indexes made again after them.
// beforeLastCommit runs in the transaction of the last rows.
bool CopyRows(const QString& path, const LegacyImportContext& context, const QString& oldSql, const QString& table,
              const QString& targetSql, int kindText, const std::vector<ColumnCopy>& mapping,
              const std::function<void()>& whenDone, const std::function<void()>& beforeLastCommit = {}) {
    try {
        {
            const LegacyFile file(path);
            db::Recordset old(file.Database(), oldSql);
            const int64_t n = old.RecordCount();
            std::unique_ptr<db::DeferredIndexes> indexes =
                db::DeferredIndexes::SetAsideIfWorthwhile(context.currentDatabase, table, n);
            db::Recordset target(context.currentDatabase, targetSql);
            WriteBatch batch(context.currentDatabase);
            int64_t i = 0;
            for (; !old.Eof(); old.MoveNext()) {
                ShowStatus(context, ++i, n, kindText);
                target.AddNew();
                telvio112::Yield();
                for (const ColumnCopy& column : mapping) {
                    if (!RecordsetFieldExists(old, column.oldColumn)) continue;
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
    } catch (const std::exception&) {
        return false;
    }
}

ColumnCopy TextColumn(const char* oldColumn, const char* currentColumn, int width = 0) {
    return {QString::fromLatin1(oldColumn), QString::fromLatin1(currentColumn), Copy::Text, width};
}
ColumnCopy Value(const char* oldColumn, const char* currentColumn) {
    return {QString::fromLatin1(oldColumn), QString::fromLatin1(currentColumn), Copy::Value, 0};
}

}  // namespace

os::FileReadFailure CheckEarlierDatabaseFile(const QString& path) {
    return os::CheckRegularFileByName(path, kEarlierDatabaseBytes);
}

bool IsKnownLegacyTable(const QString& tableName) {
    return KnownTableName(tableName).has_value();
}

bool CheckDatabase(const QString& sDatabasepath, const QString& sTablename, int32_t& lRecords) {
    // Only the tables the import knows are counted; the name goes into the SQL text quoted, in
    // the code's own spelling.
    const std::optional<QString> table = KnownTableName(sTablename);
    if (!table) return false;
    try {
        const ReadOnlyFile file(sDatabasepath);
        const QVariant counter =
            file.Database().Scalar(QStringLiteral("select count(*) as Counter from \"%1\"").arg(*table));
        lRecords = static_cast<int32_t>(counter.toLongLong());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QString LegacyImportStatusText(int16_t language, int64_t i, int64_t n, int kindText) {
    return GetLanguageText(language, 461) + QLatin1Char(' ') + QString::number(i) + QLatin1Char(' ') +
           GetLanguageText(language, 462) + QLatin1Char(' ') + QString::number(n) + QLatin1Char(' ') +
           GetLanguageText(language, kindText);
}

bool ImportPhonebookOldVersions(const QString& sDatabasepath, const LegacyImportContext& context) {
    static const std::vector<ColumnCopy> mapping{TextColumn("Name", "sName", 150), TextColumn("Number", "sNumber", 20)};
    return CopyRows(sDatabasepath, context, QStringLiteral("select * from Phonebook order by ID"),
                    QStringLiteral("Phonebook"), QStringLiteral("select * from Phonebook order by ID"), kKindPhonebook,
                    mapping, context.phonebookImported);
}

bool ImportPhonebookVersion1Dot2(const QString& sDatabasepath, const LegacyImportContext& context) {
    static const std::vector<ColumnCopy> mapping{
        TextColumn("sName", "sName", 150),        TextColumn("sNumber", "sNumber", 20),
        TextColumn("Variable1", "Variable1", 50), TextColumn("Variable2", "Variable2", 50),
        TextColumn("Variable3", "Variable3", 50), Value("bInvalidNumber", "bInvalidNumber")};
    return CopyRows(sDatabasepath, context, QStringLiteral("select * from Phonebook order by ID"),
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
    return CopyRows(sDatabasepath, context, QStringLiteral("select * from SendJournal order by ID"),
                    QStringLiteral("SendJournal"), QStringLiteral("select * from SendJournal order by lID"),
                    kKindSendlog, mapping, {}, [&] { SendLock::RecordJournalReferences(context.currentDatabase); });
}

bool ImportTemplates(const QString& sDatabasepath, const LegacyImportContext& context) {
    static const std::vector<ColumnCopy> mapping{Value("Message", "Message")};
    return CopyRows(sDatabasepath, context, QStringLiteral("select * from Templates order by ID"),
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
        const LegacyFile file(sDatabasepath);
        db::Recordset oldJobs(file.Database(), QStringLiteral("select * from Jobs order by lID"));
        db::Recordset newJobs(context.currentDatabase, QStringLiteral("select * from Jobs order by lID"));
        int32_t jobCount = 0;
        int32_t rowCount = 0;
        CheckDatabase(sDatabasepath, QStringLiteral("Jobs"), jobCount);
        CheckDatabase(sDatabasepath, QStringLiteral("Sendjournal"), rowCount);
        const int64_t n = int64_t{jobCount} + rowCount;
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

            db::Recordset oldRows(
                file.Database(), QStringLiteral("select * from SendJournal where lJobID = ? order by lID"), {oldJobID});
            db::Recordset target(context.currentDatabase, QStringLiteral("select * from SendJournal order by lID"));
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
    } catch (const std::exception&) {
        return false;
    }
}

bool ImportSettings(const QString& sDatabasepath, const LegacyImportContext& context) {
    const QString settingType = QStringLiteral("SettingType");
    const QString settingValue = QStringLiteral("SettingValue");
    int64_t n = 0;
    std::shared_ptr<os::DataProtection> protection = context.protection;
    try {
        const LegacyFile file(sDatabasepath);
        // A table without the key column is read in its stored order (its rows write nothing).
        const bool hasKey =
            RecordsetFieldExists(db::Recordset(file.Database(), QStringLiteral("select * from Settings")), settingType);
        db::Recordset old(file.Database(), hasKey ? QStringLiteral("select * from Settings order by SettingType")
                                                  : QStringLiteral("select * from Settings"));
        db::Recordset target(context.currentDatabase, QStringLiteral("select * from Settings"));
        n = old.RecordCount();
        WriteBatch batch(context.currentDatabase);
        int64_t i = 0;
        for (; !old.Eof(); old.MoveNext()) {
            ShowStatus(context, ++i, n, kKindSettings);
            telvio112::Yield();
            if (!RecordsetFieldExists(old, settingType)) continue;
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
    } catch (const std::exception&) {
        return false;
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

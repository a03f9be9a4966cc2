#include "sending/SendLock.h"

#include <QVariant>
#include <algorithm>
#include <optional>

#include "db/Database.h"
#include "db/DatabaseFile.h"
#include "foundation/SettingsStore.h"
#include "vb/OleDate.h"
#include "vb/VbError.h"

namespace client {
namespace {

// The newest time of the journal's references ("DDMMYYYYhhmmss_n"), as "YYYYMMDDhhmmss" so that
// texts sort as times do; references of another form are passed over. One pass over the journal
// (under a second for a million rows), made only for a file that records no second yet.
const QString kNewestJournalReference = QStringLiteral(
    "select max(substr(r, 5, 4) || substr(r, 3, 2) || substr(r, 1, 2) || substr(r, 9, 6)) "
    "from (select sTransactionReferenceNumber as r from SendJournal) "
    "where r glob '[0-3][0-9][01][0-9][0-9][0-9][0-9][0-9][0-2][0-9][0-5][0-9][0-5][0-9]_*'");

// "YYYYMMDDhhmmss" (UTC) as seconds since 1970.
int64_t SecondOfSortableTime(const QString& text) {
    const auto field = [&text](int from, int length) { return text.mid(from, length).toInt(); };
    const int64_t days = vb::DaysFromCivil(field(0, 4), field(4, 2), field(6, 2)) - vb::DaysFromCivil(1970, 1, 1);
    return days * 86400 + field(8, 2) * 3600 + field(10, 2) * 60 + field(12, 2);
}

// The newest second of the journal's references; nothing when it holds none.
std::optional<int64_t> NewestJournalSecond(db::Database& handle) {
    const QVariant newest = handle.Scalar(kNewestJournalReference);
    if (newest.isNull()) return std::nullopt;
    return std::max<int64_t>(SecondOfSortableTime(newest.toString()), 0);
}

}  // namespace

SendLock SendLock::TryAcquire(const db::Database& database) {
    SendLock lock;
    if (!database.IsOpen()) {
        lock.problem_ = QStringLiteral("No database is open.");
        return lock;
    }
    const std::shared_ptr<db::DatabaseFile>& file = database.File();
    if (const unsigned long long links = file->Links(); links > 1) {
        lock.problem_ = QStringLiteral(
                            "The database file has %1 names (hard links); changes made through one name "
                            "could be lost through another. Keep one name of the file.")
                            .arg(links);
        return lock;
    }
    switch (file->TryLock(&lock.problem_)) {
        case db::DatabaseFile::LockOutcome::Held:
            break;
        case db::DatabaseFile::LockOutcome::Busy:
            lock.result_ = Result::Busy;
            return lock;
        case db::DatabaseFile::LockOutcome::Failed:
            return lock;
    }
    lock.file_ = file;
    lock.result_ = Result::Held;
    // A database that cannot tell its last second cannot give unique references: the lock is
    // not taken, and the caller says so before it writes anything.
    try {
        lock.lastUsed_ = RecordedLastUsedSecond(database);
    } catch (const vb::VbError& e) {
        lock.Release();
        lock.result_ = Result::Failed;
        lock.problem_ = e.Description();
    } catch (const std::exception& e) {
        lock.Release();
        lock.result_ = Result::Failed;
        lock.problem_ = QString::fromLocal8Bit(e.what());
    }
    return lock;
}

int64_t SendLock::RecordedLastUsedSecond(const db::Database& database) {
    db::Database handle = database;
    const QVariant stored =
        handle.Scalar(QStringLiteral("select max(cast(SettingValue as integer)) from Settings where SettingType = ?"),
                      {keys::LastTransactionReferenceSecond});
    if (!stored.isNull() && stored.toLongLong() > 0) return stored.toLongLong();
    return NewestJournalSecond(handle).value_or(0);
}

void SendLock::StoreUsedSecond(const db::Database& database, int64_t second) {
    db::Database handle = database;
    const QString value = QString::number(static_cast<qlonglong>(second));
    // A later second recorded already stays (the rows are read as their greatest value).
    const int changed =
        handle.Execute(QStringLiteral("update Settings set SettingValue = ? where SettingType = ? "
                                      "and (SettingValue is null or cast(SettingValue as integer) < ?)"),
                       {value, keys::LastTransactionReferenceSecond, static_cast<qlonglong>(second)});
    if (changed > 0) return;
    if (handle
            .Scalar(QStringLiteral("select count(*) from Settings where SettingType = ?"),
                    {keys::LastTransactionReferenceSecond})
            .toLongLong() == 0) {
        handle.Execute(QStringLiteral("insert into Settings (SettingType, SettingValue) values (?, ?)"),
                       {keys::LastTransactionReferenceSecond, value});
    }
}

void SendLock::RecordJournalReferences(const db::Database& database) {
    db::Database handle = database;
    if (const std::optional<int64_t> newest = NewestJournalSecond(handle)) StoreUsedSecond(database, *newest);
}

SendLock::SendLock(SendLock&& other) noexcept
    : result_(other.result_),
      file_(std::move(other.file_)),
      problem_(std::move(other.problem_)),
      lastUsed_(other.lastUsed_) {
    other.file_.reset();
    other.result_ = Result::Failed;
}

SendLock& SendLock::operator=(SendLock&& other) noexcept {
    if (this != &other) {
        Release();
        result_ = other.result_;
        file_ = std::move(other.file_);
        problem_ = std::move(other.problem_);
        lastUsed_ = other.lastUsed_;
        other.file_.reset();
        other.result_ = Result::Failed;
    }
    return *this;
}

SendLock::~SendLock() {
    Release();
}

void SendLock::Release() noexcept {
    // The descriptor stays open with the file's connections: only the lock goes.
    if (file_) file_->Unlock();
    file_.reset();
}

}  // namespace client

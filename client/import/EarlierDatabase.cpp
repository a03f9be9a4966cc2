#include "import/EarlierDatabase.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>

#include "db/DbError.h"
#include "db/Transaction.h"
#include "foundation/FileHelpers.h"
#include "foundation/FileReading.h"
#include "telvio112/Yield.h"

namespace client {
namespace {

// Virtual machine steps between two calls of the progress handler: often enough for the window
// and a stop, rarely enough to cost nothing that can be measured.
constexpr int kStepsPerCall = 1000;

// The work of one step by default: a fixed part for the statement's own start (the file's
// schema is read then), and a part for each byte of the file.
constexpr qint64 kStepWorkBase = 10'000'000;
constexpr qint64 kStepWorkPerFileByte = 8;

// Bytes copied at a time; the window's events run between two pieces.
constexpr qint64 kCopyPieceBytes = 1024 * 1024;

QString Quoted(const QString& identifier) {
    QString quoted = identifier;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

[[noreturn]] void ThrowCannotOpen(const QString& path, const QString& why = QString()) {
    db::Throw(db::err::CannotOpenFile, QStringLiteral("The database engine cannot open the file '%1'%2.")
                                           .arg(path, why.isEmpty() ? QString() : QStringLiteral(": ") + why));
}

// Copies a regular file of at most kEarlierDatabaseBytes, read from the descriptor that was
// checked (a pipe put in its place is refused, not waited for); false when it is none or the
// copy fails (every write checked, the last one too). The window's events run between pieces,
// and a stop asked for meanwhile ends the copy. The copy is private to this process and read at
// once, so it is not synced.
bool CopyRegularFile(const QString& source, const QString& target, const EarlierReading& reading) {
    QFile in;
    if (os::OpenRegularFile(in, source, kEarlierDatabaseBytes) != os::FileReadFailure::None) return false;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    QByteArray piece(kCopyPieceBytes, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        telvio112::Yield();
        if (reading.stopRequested && reading.stopRequested())
            throw EarlierReadEnded(EarlierReadEnded::Reason::Stopped, {EarlierObjectKind::Missing, source});
        const qint64 n = in.read(piece.data(), piece.size());
        if (n < 0) return false;
        // What the buffer still holds is written too: a full disk gives no cut copy to read.
        if (n == 0) return out.flush();
        total += n;
        if (total > kEarlierDatabaseBytes || out.write(piece.constData(), n) != n) return false;
    }
}

}  // namespace

os::FileReadFailure CheckEarlierDatabaseFile(const QString& path) {
    return os::CheckRegularFileByName(path, kEarlierDatabaseBytes);
}

EarlierReadEnded::EarlierReadEnded(Reason reason, EarlierObject object)
    : std::runtime_error(reason == Reason::NotATable ? "not a table"
                         : reason == Reason::TooLong ? "the read took longer than its bound"
                         : reason == Reason::Busy    ? "another program is writing the file"
                                                     : "the read was stopped"),
      reason_(reason),
      object_(std::move(object)) {}

// The file opened only for reading, and the transaction that keeps one snapshot of it for as
// long as it lives: what the import writes meanwhile (also when the file is the open database
// itself) is never read back from it.
class EarlierDatabase::Snapshot {
public:
    Snapshot(const QString& path, const EarlierReading& reading) : database_(Open(path, reading, copy_)) {}

    db::Database Database() const { return database_; }
    // The size of what is read: the file and its log.
    qint64 Bytes() const { return bytes_; }
    void Begin() {
        transaction_.emplace(database_);
        database_.Scalar(QStringLiteral("select count(*) from sqlite_master"));  // the snapshot starts here
    }

private:
    db::Database Open(const QString& path, const EarlierReading& reading, std::optional<QTemporaryDir>& copy) {
        // Only a regular file of a sane size, looked at by name before SQLite opens it.
        if (const os::FileReadFailure kind = CheckEarlierDatabaseFile(path); IsFileReadRefused(kind))
            ThrowCannotOpen(path, os::FileReadFailureDescription(kind, kEarlierDatabaseBytes));
        const QFileInfo info(path);
        const QString canonical = info.canonicalFilePath();
        static const QStringList companions{QStringLiteral("-wal"), QStringLiteral("-journal")};
        bytes_ = info.size();
        const bool hasCompanion =
            !canonical.isEmpty() && std::any_of(companions.begin(), companions.end(), [&](const QString& suffix) {
                return QFileInfo::exists(canonical + suffix);
            });
        // A file this program has open (the open database itself) is never copied by hand:
        // closing the copy's descriptors would drop the database's locks. A connection of its own
        // reads it as SQLite shares it within the process, through the -wal and -shm files the
        // open database has made already.
        if (!hasCompanion || IsOpenDatabaseFile(canonical)) {
            if (hasCompanion) bytes_ += QFileInfo(canonical + QStringLiteral("-wal")).size();
            try {
                return db::Database::OpenReadOnly(path);
            } catch (const db::FileInUseError&) {
                throw EarlierReadEnded(EarlierReadEnded::Reason::Busy, {EarlierObjectKind::Missing, path});
            }
        }
        // Beside a -wal or -journal file even a read-only connection makes or rewrites the -shm
        // file beside it and leaves it there: the file and its companions are read from a copy.
        // (A program writing the file while it is copied is not waited for: the copy holds what
        // the files held when they were read.) The copy may take a while: the window says so.
        if (reading.copying) reading.copying();
        copy.emplace();
        if (!copy->isValid()) db::Throw(db::err::CannotOpenFile, copy->errorString());
        const QString copied = copy->filePath(QStringLiteral("earlier.db"));
        if (!CopyRegularFile(canonical, copied, reading)) ThrowCannotOpen(path);
        for (const QString& suffix : companions) {
            // A companion that went away meanwhile (the program closed the file) is not needed;
            // one that is not a regular file is not copied (nor waited for). One that is there and
            // cannot be copied whole (a full disk) fails the opening: read without it, or with
            // part of it, the file would lack what was committed last.
            if (!QFileInfo::exists(canonical + suffix)) continue;
            if (CopyRegularFile(canonical + suffix, copied + suffix, reading)) {
                bytes_ += QFileInfo(copied + suffix).size();
                continue;
            }
            QFile::remove(copied + suffix);
            if (QFileInfo(canonical + suffix).isFile()) ThrowCannotOpen(path);
        }
        return db::Database::OpenReadOnly(copied);
    }

    qint64 bytes_ = 0;
    std::optional<QTemporaryDir> copy_;  // declared first: it goes after the connection
    db::Database database_;
    std::optional<db::Transaction> transaction_;
};

EarlierDatabase::EarlierDatabase(const QString& path, EarlierReading reading)
    : reading_(std::move(reading)), snapshot_(std::make_unique<Snapshot>(path, reading_)) {
    sqlite3* handle = Handle();
    const qint64 work =
        reading_.stepWork > 0 ? reading_.stepWork : kStepWorkBase + kStepWorkPerFileByte * snapshot_->Bytes();
    callsPerStep_ = std::max<qint64>(1, work / kStepsPerCall);
    stepTime_ = reading_.stepTime;
    sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, static_cast<int>(std::clamp<qint64>(reading_.valueBytes, 1, 1 << 30)));
    sqlite3_progress_handler(handle, kStepsPerCall, &EarlierDatabase::Progress, this);
    // A name in double quotes is a column's, never a text put in for a column the table lacks.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    const EarlierObject file{EarlierObjectKind::Missing, path};
    Bounded(file, [&] {
        snapshot_->Begin();
        return 0;
    });
}

EarlierDatabase::~EarlierDatabase() {
    sqlite3_progress_handler(Handle(), 0, nullptr, nullptr);
}

sqlite3* EarlierDatabase::Handle() const {
    return snapshot_->Database().Handle();
}

void EarlierDatabase::StartStep(const EarlierObject& object) {
    if (reading_.stopRequested && reading_.stopRequested())
        throw EarlierReadEnded(EarlierReadEnded::Reason::Stopped, object);
    calls_ = 0;
    ended_.reset();
    stepStart_ = std::chrono::steady_clock::now();
}

void EarlierDatabase::ThrowIfEnded(const EarlierObject& object) const {
    if (ended_) throw EarlierReadEnded(*ended_, object);
    // A lock that was not waited for (a log being recovered by another program) is busy too.
    const int code = sqlite3_errcode(Handle()) & 0xff;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) throw EarlierReadEnded(EarlierReadEnded::Reason::Busy, object);
}

int EarlierDatabase::Progress(void* self) {
    auto* me = static_cast<EarlierDatabase*>(self);
    const auto stopped = [me] { return me->reading_.stopRequested && me->reading_.stopRequested(); };
    if (stopped()) {
        me->ended_ = EarlierReadEnded::Reason::Stopped;
        return 1;
    }
    if (++me->calls_ > me->callsPerStep_ || std::chrono::steady_clock::now() - me->stepStart_ > me->stepTime_) {
        me->ended_ = EarlierReadEnded::Reason::TooLong;
        return 1;
    }
    // The window's events; the time they take is not the statement's.
    const auto before = std::chrono::steady_clock::now();
    try {
        telvio112::Yield();
    } catch (...) {
        // The read goes on whatever the window's events did.
    }
    me->stepStart_ += std::chrono::steady_clock::now() - before;
    if (stopped()) {
        me->ended_ = EarlierReadEnded::Reason::Stopped;
        return 1;
    }
    return 0;
}

EarlierObject EarlierDatabase::KindOf(const QString& name) {
    const EarlierObject asked{EarlierObjectKind::Missing, name};
    db::Statement query(Handle(), QStringLiteral("select type, name, rootpage, sql from sqlite_master "
                                                 "where name = ? collate nocase"));
    query.Bind(1, name);
    // A table, view or index has its name alone (they share one space of names); a trigger may
    // share it with one of them.
    EarlierObject found = asked;
    while (Bounded(asked, [&] { return query.Step(); })) {
        const QString type = query.Column(0).toString();
        const QString spelled = query.Column(1).toString();
        const bool virtualTable =
            query.Column(3).toString().simplified().startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive) ||
            query.Column(2).toLongLong() <= 0;
        if (type == QLatin1String("table")) {
            found = {virtualTable ? EarlierObjectKind::VirtualTable : EarlierObjectKind::Table, spelled};
            if (!virtualTable && HasComputedColumns(found)) found.kind = EarlierObjectKind::ComputedTable;
        } else if (type == QLatin1String("view")) {
            found = {EarlierObjectKind::View, spelled};
        } else if (type == QLatin1String("index")) {
            found = {EarlierObjectKind::Index, spelled};
        } else if (type == QLatin1String("trigger") && found.kind == EarlierObjectKind::Missing) {
            found = {EarlierObjectKind::Trigger, spelled};
        }
    }
    return found;
}

bool EarlierDatabase::HasComputedColumns(const EarlierObject& table) {
    // Generated columns are the hidden columns 2 (virtual) and 3 (stored) of a table.
    db::Statement query(Handle(), QStringLiteral("select count(*) from pragma_table_xinfo(?) where hidden in (2, 3)"));
    query.Bind(1, table.name);
    return Bounded(table, [&] { return query.Step(); }) && query.ColumnInt64(0) > 0;
}

const std::map<QString, EarlierDatabase::ColumnInfo>& EarlierDatabase::Columns(const EarlierObject& table) {
    const QString key = table.name.toLower();
    if (const auto it = columns_.find(key); it != columns_.end()) return it->second;
    std::map<QString, ColumnInfo> columns;
    db::Statement query(Handle(), QStringLiteral("select name, type from pragma_table_xinfo(?)"));
    query.Bind(1, table.name);
    while (Bounded(table, [&] { return query.Step(); })) {
        const QString name = query.Column(0).toString();
        const QByteArray type = query.Column(1).toString().toUtf8();
        columns[name.toLower()] = {name, db::KindFromDeclaredType(type.constData(), nullptr)};
    }
    return columns_[key] = std::move(columns);
}

bool EarlierDatabase::HasColumn(const QString& table, const QString& column) {
    const EarlierObject object = KindOf(table);
    if (object.kind != EarlierObjectKind::Table) throw EarlierReadEnded(EarlierReadEnded::Reason::NotATable, object);
    return Columns(object).count(column.toLower()) != 0;
}

qint64 EarlierDatabase::CountRows(const QString& table, const std::optional<std::pair<QString, QVariant>>& where) {
    const EarlierObject object = KindOf(table);
    if (object.kind != EarlierObjectKind::Table) throw EarlierReadEnded(EarlierReadEnded::Reason::NotATable, object);
    // count(1), not count(*): SQLite counts count(*) of a whole table in one step of its own that
    // never lets the window's events run; count(1) counts row by row.
    QString sql = QStringLiteral("select count(1) from ") + Quoted(object.name);
    if (where) sql += QStringLiteral(" where ") + Quoted(where->first) + QStringLiteral(" = ?");
    db::Statement query = Bounded(object, [&] { return db::Statement(Handle(), sql); });
    if (where) query.Bind(1, where->second);
    if (!Bounded(object, [&] { return query.Step(); })) return 0;
    return query.ColumnInt64(0);
}

EarlierRows::EarlierRows(EarlierDatabase& file, const QString& table, const std::vector<Column>& columns,
                         const QString& orderBy, const std::optional<std::pair<QString, QVariant>>& where)
    : file_(file), table_(file.KindOf(table)), where_(where) {
    if (table_.kind != EarlierObjectKind::Table) throw EarlierReadEnded(EarlierReadEnded::Reason::NotATable, table_);
    const auto& present = file_.Columns(table_);
    QStringList expressions;
    for (const Column& column : columns) {
        const auto it = present.find(column.name.toLower());
        if (it == present.end() || selected_.count(it->first)) continue;
        const QString name = Quoted(it->second.name);
        // A text cut to a width is cut by SQLite: the rest is never taken.
        expressions << (column.maxChars > 0
                            ? QStringLiteral("substr(cast(%1 as text), 1, %2)").arg(name).arg(column.maxChars)
                            : name);
        selected_[it->first] = {static_cast<int>(expressions.size() - 1),
                                column.maxChars > 0 ? db::FieldKind::Text : it->second.kind};
    }
    if (expressions.isEmpty()) expressions << QStringLiteral("1");
    QString sql = QStringLiteral("select ") + expressions.join(QStringLiteral(", ")) + QStringLiteral(" from ") +
                  Quoted(table_.name);
    if (where_) sql += QStringLiteral(" where ") + Quoted(where_->first) + QStringLiteral(" = ?");
    if (!orderBy.isEmpty()) sql += QStringLiteral(" order by ") + Quoted(orderBy);
    statement_ = file_.Bounded(table_, [&] { return db::Statement(file_.Handle(), sql); });
    if (where_) statement_.Bind(1, where_->second);
    Step();
}

void EarlierRows::Step() {
    eof_ = !file_.Bounded(table_, [&] { return statement_.Step(); });
}

void EarlierRows::MoveNext() {
    if (eof_) db::Throw(db::err::NoCurrentRecord, QStringLiteral("No current record."));
    Step();
}

qint64 EarlierRows::RecordCount() {
    return file_.CountRows(table_.name, where_);
}

bool EarlierRows::Has(const QString& column) const {
    return selected_.count(column.toLower()) != 0;
}

QVariant EarlierRows::Value(const QString& column) const {
    const auto it = selected_.find(column.toLower());
    if (it == selected_.end()) db::Throw(db::err::ItemNotFound, QStringLiteral("Item not found in this collection."));
    if (eof_) db::Throw(db::err::NoCurrentRecord, QStringLiteral("No current record."));
    return statement_.Column(it->second.first, it->second.second);
}

}  // namespace client

#include "db/Connection.h"

#include <sqlite3.h>
#include <sys/statvfs.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "db/Database.h"
#include "db/DatabaseFile.h"
#include "db/DbError.h"
#include "db/IndexesSetAside.h"
#include "db/JetFunctions.h"
#include "db/KeySet.h"
#include "db/LockWait.h"
#include "db/LogPin.h"
#include "db/OrphanedLog.h"
#include "db/Statement.h"
#include "db/StatementYield.h"
#include "vb/Strings.h"

namespace db {

namespace {

// Recursive: an index work observer may let events run that open the file again (Acquire finds
// the connection being prepared and gives it as it is).
std::recursive_mutex registryMutex;
std::map<QString, std::weak_ptr<Connection>>& Registry() {
    static std::map<QString, std::weak_ptr<Connection>> registry;
    return registry;
}

// The connection of each open handle, for the hooks' refusals (Connection::TakeRefusal).
std::map<sqlite3*, Connection*>& Handles() {
    static std::map<sqlite3*, Connection*> handles;
    return handles;
}

std::atomic<bool> sqliteAutomaticCheckpoints{false};  // Connection::UseSqliteAutomaticCheckpoints
// The log size at which SQLite's own automatic checkpoint runs by default (wal_autocheckpoint).
constexpr int kSqliteAutomaticCheckpointFrames = 1000;

std::function<void()>& BetweenCommitLooks() {
    static std::function<void()> hook;
    return hook;
}

// The canonical form of a name that leads to a file (the name itself when it cannot be had).
QString Canonical(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

// The refusal of a file with more than one name (hard links, or a bind mount of the file).
[[noreturn]] void ThrowMoreThanOneName(const QString& path, const QString& names) {
    Throw(err::CannotOpenFile, "The database engine cannot open the file '" + path + "': it has " + names +
                                   ", and changes made through one name could be lost through another. Keep one "
                                   "name of the file (remove the other links, or copy the file) and open it again.");
}

// The refusal of a file that another program holds locked longer than the connection waits.
[[noreturn]] void ThrowInUse(const QString& path) {
    throw FileInUseError(path);
}

// Runs a statement of the connection's set-up; path names the file in a refusal.
void Exec(sqlite3* handle, const char* sql, const QString& path) {
    char* message = nullptr;
    const int rc = sqlite3_exec(handle, sql, nullptr, nullptr, &message);
    if (message) sqlite3_free(message);
    if ((rc & 0xff) == SQLITE_BUSY) ThrowInUse(path);
    if (rc != SQLITE_OK) ThrowSqlite(handle, rc, QString::fromUtf8(sql));
}

// A new SQLite handle on the file (name or URI); path is the name the caller gave, for messages.
sqlite3* OpenHandle(const QByteArray& name, int flags, const QString& path) {
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString();
        sqlite3_close_v2(handle);
        Throw(err::CannotOpenFile, "The database engine cannot open the file '" + path + "'. " + message);
    }
    Connection::RunSafely(handle);
    return handle;
}

// Time-out, result codes and SQL functions of a new connection; then the schema is read, the
// first access to the file: a file of another format fails here.
void PrepareHandle(sqlite3* handle, const QString& path) {
    WaitForLocks(handle, Connection::kBusyTimeoutMs);
    sqlite3_extended_result_codes(handle, 1);
    RegisterJetFunctions(handle);
    KeySet::Register(handle);
    try {
        Statement probe(handle, "select count(*) from sqlite_master");
        probe.Step();
    } catch (const DbError& e) {
        if (e.Number() == err::NotADatabase) {
            Throw(err::NotADatabase, "Unrecognized database format '" + path + "'.");
        }
        if ((sqlite3_errcode(handle) & 0xff) == SQLITE_BUSY) ThrowInUse(path);
        throw;
    }
    Connection::PageCacheOfItsOwn(handle);
}

// The checks before a file is opened at all: it exists, is a file and is not empty (an empty
// file would be taken for an empty database).
QFileInfo ExistingDatabaseFile(const QString& path) {
    QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) Throw(err::FileNotFound, "Could not find file '" + path + "'.");
    if (!info.isFile()) {
        Throw(err::CannotOpenFile, "The database engine cannot open the file '" + path + "'. It is not a file.");
    }
    return info;
}

// True when the file's header says it is in WAL mode (read and write versions 2). Read through
// the descriptor the process keeps of the file: opening and closing one of its own would drop
// the locks of every connection of the process on the file.
bool HeaderSaysWal(const DatabaseFile& file) {
    const QByteArray header = file.ReadHeader(20);
    return header.size() == 20 && header.startsWith("SQLite format 3") && header.at(18) == 2 && header.at(19) == 2;
}

// The connection's synchronous level (1, NORMAL, when it cannot be read).
int SynchronousLevel(sqlite3* handle) {
    sqlite3_stmt* query = nullptr;
    int level = 1;
    if (sqlite3_prepare_v2(handle, "PRAGMA synchronous", -1, &query, nullptr) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW)
        level = sqlite3_column_int(query, 0);
    sqlite3_finalize(query);
    return level;
}

// True when the file system holding the folder is mounted read-only.
bool OnReadOnlyMedium(const QString& folder) {
    struct statvfs fs {};
    return ::statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

}  // namespace

std::shared_ptr<Connection> Connection::OpenReadOnly(const QString& path) {
    const QFileInfo info = ExistingDatabaseFile(path);
    const QString canonical = info.canonicalFilePath();
    // Refuses the open database's own files first (an emptied log among them).
    std::shared_ptr<DatabaseFile> file = DatabaseFile::Of(canonical);
    if (info.size() == 0) Throw(err::NotADatabase, "Unrecognized database format '" + path + "'.");

    // A read-only connection still makes the -wal and -shm files of a file in WAL mode, and leaves
    // them behind, unless the file is opened as immutable. That is sound when no -wal or -journal
    // file lies beside it: then the file itself holds every committed page. Files on read-only
    // media are opened immutable too: nothing can change them there, and a file in WAL mode can
    // be read there no other way. Beside an existing -wal (a program has the file open, or ended
    // without closing it) the file is read through the -wal, which holds the newest pages.
    const bool sidecars = QFileInfo::exists(canonical + QStringLiteral("-wal")) ||
                          QFileInfo::exists(canonical + QStringLiteral("-journal"));
    const bool immutable = !sidecars && (HeaderSaysWal(*file) || OnReadOnlyMedium(QFileInfo(canonical).absolutePath()));
    QByteArray uri = "file:" + QUrl::toPercentEncoding(canonical, "/") + "?mode=ro";
    if (immutable) uri += "&immutable=1";

    sqlite3* handle = OpenHandle(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_EXRESCODE, path);
    std::shared_ptr<Connection> connection(new Connection(handle, canonical, std::move(file)));
    connection->readOnly_ = true;
    // No journal mode and no other setting that would write to the file.
    PrepareHandle(handle, path);
    return connection;
}

std::shared_ptr<Connection> Connection::Acquire(const QString& path, bool requireTables) {
    const QFileInfo info = ExistingDatabaseFile(path);
    const QString canonical = info.canonicalFilePath();
    // Taken before SQLite opens the file (see DatabaseFile.h); the file's identity is the one of
    // the descriptor kept.
    std::shared_ptr<DatabaseFile> file = DatabaseFile::Of(canonical);
    const unsigned long long device = file->Device(), inode = file->Inode();

    std::lock_guard lock(registryMutex);
    auto& registry = Registry();
    const auto joined = [&](const std::shared_ptr<Connection>& shared) {
        shared->CheckFileName();
        if (!shared->handle_) {
            Throw(err::CannotOpenFile, "The database engine cannot open the file '" + path +
                                           "' again by its new name. Open it with Open Database.");
        }
        if (requireTables && !shared->tablesChecked_) {
            shared->CheckTables();
            shared->tablesChecked_ = true;
            shared->AddMissingIndexes();
        } else if (requireTables && shared->indexesOwed_) {
            shared->AddMissingIndexes();
        }
        return shared;
    };
    std::vector<std::shared_ptr<Connection>> live;
    if (auto it = registry.find(canonical); it != registry.end()) {
        // A file replaced under the same name (deleted and created anew) gets a connection of its
        // own (the old one is looked at below: it may keep its log at this name).
        std::shared_ptr<Connection> shared = it->second.lock();
        if (shared && shared->device_ == device && shared->inode_ == inode) return joined(shared);
        registry.erase(it);
        if (shared) live.push_back(std::move(shared));
    }
    // The file may be open here by another name: the name it had before it was moved (it is then
    // the same database, now opened by its new name), or a second name of the file (a bind mount
    // of it) that SQLite would give a log of its own.
    for (const auto& [key, weak] : registry)
        if (auto shared = weak.lock()) live.push_back(std::move(shared));
    for (const std::shared_ptr<Connection>& other : live) {
        if (other->device_ != device || other->inode_ != inode) continue;
        if (other->file_->IsNamedBy(other->path_) && other->state_ != FileState::Unnamed) {
            ThrowMoreThanOneName(path, "two names ('" + other->path_ + "', which is open, and '" + canonical + "')");
        }
        other->Adopt(canonical);
        return joined(other);
    }
    FreeLogName(live, canonical, path);
    // What a copy of a file by this name left when its saver ended on the way (OpenReadOnly changes
    // nothing).
    DatabaseFile::RemoveLeftCopies(canonical);

    // A -wal or -shm beside a file that never had one of its own is put aside before SQLite
    // would take it for the file's log (see OrphanedLog.h).
    PutAsideLogsNotOfFile(*file);
    // An empty file would be taken for an empty database, and switching it to WAL would write to
    // it: it is not a database of ours, so it is refused before anything touches it.
    if (info.size() == 0) Throw(err::NotADatabase, "Unrecognized database format '" + path + "'.");
    // SQLite keeps the work in progress of a file beside the name it was opened by (its -wal and
    // -shm files): two names of one file would give two of them, and a commit made through one
    // name would be lost or would damage the file for a program using the other.
    if (const unsigned long long links = file->Links(); links > 1)
        ThrowMoreThanOneName(path, QString::number(links) + " names (hard links)");

    sqlite3* handle = OpenHandle(canonical.toUtf8(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE, path);
    std::shared_ptr<Connection> connection(new Connection(handle, canonical, std::move(file)));
    if (sqlite3_db_readonly(handle, "main") == 1) {
        Throw(err::CannotOpenFile, "The database engine cannot open the file '" + path +
                                       "' for writing. Check that you have permission to change it.");
    }
    PrepareHandle(handle, path);
    if (requireTables) {
        connection->CheckTables();
        connection->tablesChecked_ = true;
    }
    connection->Configure();
    registry[canonical] = connection;
    if (requireTables) connection->AddMissingIndexes();
    return connection;
}

void Connection::FreeLogName(const std::vector<std::shared_ptr<Connection>>& live, const QString& canonical,
                             const QString& path) {
    // A connection whose file lost this name may keep its log beside it still: a new file here would
    // share that log. A moved one opens its file by the new name first (its log goes there); one
    // whose file has no name left takes no writes anyway and lets its handle go.
    for (const std::shared_ptr<Connection>& other : live) {
        if (!other->handle_ || other->file_->LogName() != canonical) continue;
        other->CheckFileName();
        if (other->state_ == FileState::Deleted) other->LetHandleGo();
        if (other->handle_ && other->file_->LogName() == canonical) {
            Throw(err::CannotOpenFile, "The database engine cannot use the name '" + path +
                                           "' now: the log there still belongs to the open database '" + other->path_ +
                                           "', which had this name before it was moved. Close that database and "
                                           "try again.");
        }
    }
}

void Connection::FreeLogName(const QString& path) {
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty()) return;
    const QString canonical = folder + QLatin1Char('/') + info.fileName();
    std::lock_guard lock(registryMutex);
    std::vector<std::shared_ptr<Connection>> live;
    for (const auto& [key, weak] : Registry())
        if (auto shared = weak.lock()) live.push_back(std::move(shared));
    FreeLogName(live, canonical, path);
}

void Connection::Configure(int synchronous) {
    Exec(handle_, "PRAGMA journal_mode=WAL", path_);
    Exec(handle_, synchronous >= 2 ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL", path_);
    Exec(handle_, "PRAGMA foreign_keys=OFF", path_);
    sqlite3_commit_hook(handle_, &Connection::CommitHook, this);
    sqlite3_wal_hook(handle_, &Connection::WalHook, this);
    sqliteCheckpoints_ = sqliteAutomaticCheckpoints;
    // A read opens the log (the switch to WAL alone makes no file of it): from now on it is known
    // by its files, wherever they go.
    Exec(handle_, "SELECT count(*) FROM sqlite_master", path_);
    file_->NoteLog(handlePath_);
    // The idle checkpoint runs from the event loop of the thread the connection is used on, when
    // there is one (the program's window thread).
    if (!idle_ && !sqliteCheckpoints_ && QCoreApplication::instance() &&
        QThread::currentThread() == QCoreApplication::instance()->thread()) {
        idle_ = std::make_unique<QTimer>();
        idle_->setSingleShot(true);
        QObject::connect(idle_.get(), &QTimer::timeout, [this] { CheckpointWhenIdle(); });
    }
}

void Connection::RunSafely(sqlite3* handle) {
    sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

void Connection::PageCacheOfItsOwn(sqlite3* handle) {
    // SQLite takes a file's first page cache size from its header (default_cache_size), and keeps
    // one set here through later readings of the schema.
    const QByteArray pragma = "PRAGMA cache_size = -" + QByteArray::number(kPageCacheKiB);
    const int rc = sqlite3_exec(handle, pragma.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) ThrowSqlite(handle, rc, QString::fromLatin1(pragma));
}

Connection::Connection(sqlite3* handle, QString path, std::shared_ptr<DatabaseFile> file)
    : file_(std::move(file)),
      handle_(handle),
      path_(path),
      handlePath_(std::move(path)),
      device_(file_->Device()),
      inode_(file_->Inode()) {
    std::lock_guard lock(registryMutex);
    Handles()[handle_] = this;
}

Connection::~Connection() {
    closing_ = true;
    idle_.reset();
    // Statements that outlive the connection hold nothing of its handle (they fail at their next use).
    while (statements_) {
        statements_->Release();
        statements_->Unlink();
    }
    if (handle_) {
        // A moved file is opened by its new name first, so that SQLite's own close (which
        // checkpoints and removes the log when no other program has the file open) acts on the
        // log every program uses; a file that has no name left gets its copy.
        try {
            CheckFileName();
        } catch (...) {
        }
    }
    // The file whole before the handle goes, also while another program has it open (SQLite's own
    // close checkpoints only when no other program does); a reader's rows stay in the log there.
    if (handle_ && state_ == FileState::Named) CheckpointAll();
    // A log put aside (SaveWhatRemains) is emptied when nobody reads it any longer (its rows are in
    // the copy); SQLite's own close would remove the log beside the name the handle opened the file
    // by, which is another file's now.
    const bool aside = handle_ && logAside_;
    if (aside && !savedCopy_.isEmpty()) CheckpointAll();
    if (handle_ && (logAside_ || logTaken_)) sqlite3_db_config(handle_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    ClosePin();
    // Closed for good only without a statement left (else SQLite keeps it, and its locks, until the
    // last is finalized: the log is not looked at by hand then).
    const bool closed = handle_ && !sqlite3_next_stmt(handle_, nullptr);
    if (handle_) sqlite3_close_v2(handle_);
    // Gone once it holds nothing and no other program uses it.
    if (aside && closed && file_->LogEmpty() && !LogInUse(file_->LogName(), file_.get())) {
        file_->RemoveLog();
        file_->LetLogGo();
    }
    std::lock_guard lock(registryMutex);
    Handles().erase(handle_);
}

struct Connection::Kept {
    Statement statement;
    bool inUse = false;
};

Statement* Connection::KeptStatement(const QString& sql, bool** inUse) {
    constexpr size_t kKept = 16;
    auto it = std::find_if(kept_.begin(), kept_.end(), [&](const auto& k) { return k->statement.sql_ == sql; });
    if (it == kept_.end()) {
        auto kept = std::make_unique<Kept>(Kept{Statement(handle_, sql, true)});
        if (kept_.size() >= kKept) {
            const auto idle = std::find_if(kept_.rbegin(), kept_.rend(), [](const auto& k) { return !k->inUse; });
            if (idle != kept_.rend()) kept_.erase(std::next(idle).base());
        }
        kept_.insert(kept_.begin(), std::move(kept));
        it = kept_.begin();
    } else if ((*it)->inUse) {
        return nullptr;
    } else {
        std::rotate(kept_.begin(), it, std::next(it));
        it = kept_.begin();
    }
    *inUse = &(*it)->inUse;
    return &(*it)->statement;
}

Connection* Connection::Of(sqlite3* handle) {
    if (!handle) return nullptr;
    std::lock_guard lock(registryMutex);
    const auto it = Handles().find(handle);
    return it == Handles().end() ? nullptr : it->second;
}

void Connection::SetBusyWait(sqlite3* handle, int milliseconds) {
    WaitForLocks(handle, milliseconds);
    if (Connection* connection = Of(handle)) connection->busyWaitMs_ = milliseconds;
}

// --- The file's name -------------------------------------------------------------------------

Connection::FileState Connection::Look() {
    if (state_ == FileState::Deleted) return state_;
    const DatabaseFile::Whereabouts where = file_->Locate(path_);
    using Kind = DatabaseFile::Whereabouts::Kind;
    switch (where.kind) {
        case Kind::Named:
            break;
        case Kind::Moved:
            Rename(Canonical(where.path));
            break;
        case Kind::Unnamed:
            state_ = FileState::Unnamed;
            return state_;
        case Kind::Deleted:
            state_ = FileState::Deleted;
            return state_;
    }
    state_ = path_ == handlePath_ ? FileState::Named : FileState::Moved;
    return state_;
}

void Connection::Rename(const QString& canonical) {
    if (canonical == path_) return;
    earlierPaths_.push_back(path_);
    path_ = canonical;
    if (closing_) return;
    // Found by its new name from now on; the old name is free for another file.
    std::lock_guard lock(registryMutex);
    auto& registry = Registry();
    for (auto it = registry.begin(); it != registry.end();) {
        const std::shared_ptr<Connection> held = it->second.lock();
        it = !held || held.get() == this ? registry.erase(it) : std::next(it);
    }
    registry[path_] = weak_from_this();
}

void Connection::Adopt(const QString& canonical) {
    if (state_ == FileState::Deleted || !file_->IsNamedBy(canonical)) return;
    Rename(canonical);
    state_ = path_ == handlePath_ ? FileState::Named : FileState::Moved;
}

bool Connection::WasNamed(const QString& path) const {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    for (const QString& earlier : earlierPaths_)
        if (earlier == absolute) return true;
    return false;
}

int Connection::CheckpointAll() {
    if (!handle_ || sqlite3_get_autocommit(handle_) == 0) return SQLITE_OK;  // after the transaction's commit
    // The log is emptied only once the pages that went into the file unsynced are on the disk.
    if (pin_ && !pin_->LetGo()) return SQLITE_IOERR_FSYNC;
    // Without waiting: a reader of another program keeps what it reads in the log, and a later
    // checkpoint (the idle program's) takes it.
    return Checkpoint("main", SQLITE_CHECKPOINT_TRUNCATE);
}

void Connection::TransactionBegins() {
    if (pin_) pin_->TransactionBegins();
}

void Connection::TransactionEnded() {
    if (pin_) pin_->TransactionEnded();
}

bool Connection::PinBusy() const {
    return pin_ && pin_->Busy();
}

void Connection::ClosePin() {
    if (!pin_) return;
    // A log whose frames are in the file but not on the disk stays until they are: SQLite's close
    // would empty it without a sync of the file when it has nothing left to copy.
    if (!pin_->Close() && handle_) sqlite3_db_config(handle_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    pin_.reset();
}

bool Connection::Quiet() const {
    if (!handle_ || transactionDepth != 0 || indexWork_ || backgroundSyncs.load() != 0 ||
        sqlite3_get_autocommit(handle_) == 0 || StatementYield::Yielding(handle_) || StatementYield::Watched(handle_))
        return false;
    for (sqlite3_stmt* st = sqlite3_next_stmt(handle_, nullptr); st; st = sqlite3_next_stmt(handle_, st))
        if (sqlite3_stmt_busy(st)) return false;
    return true;
}

bool Connection::ArmIdleCheckpoint(int delayMs) {
    if (!idle_ || closing_ || QThread::currentThread() != idle_->thread()) return false;
    idle_->start(delayMs);
    return true;
}

void Connection::CheckpointWhenIdle() {
    if (!handle_ || closing_) return;
    if (!Quiet() || (pin_ && pin_->Busy())) {
        // A file that has lost its name to another (a restore, rsync) is looked for all the same: a
        // Send's log is never empty, and the other file must not be read through it, also after a
        // crash, a moment longer than this (SaveWhatRemains puts the log aside at once).
        if (!readOnly_ && Look() == FileState::Deleted) SaveWhatRemains();
        ArmIdleCheckpoint(kIdleCheckpointMs);  // something runs on the handle or its pin: after it
        return;
    }
    // Rows the file lacks are at stake: a name that changed is acted on first (their log goes with
    // the file, or a copy takes them).
    try {
        CheckFileName();
    } catch (const DbError&) {
    }
    if (!handle_ || state_ != FileState::Named) return;  // no name left (the copy holds them) or none known
    if (CheckpointAll() == SQLITE_OK) {
        idleDelayMs_ = kIdleCheckpointMs;
        return;
    }
    // Another program's reader keeps rows in the log: tried again, less often the longer it reads.
    idleDelayMs_ = std::min(idleDelayMs_ * 2, kIdleRetryMaxMs);
    ArmIdleCheckpoint(idleDelayMs_);
}

void Connection::UseSqliteAutomaticCheckpoints(bool on) {
    sqliteAutomaticCheckpoints = on;
}

void Connection::SetBetweenCommitLooksHook(std::function<void()> hook) {
    BetweenCommitLooks() = std::move(hook);
}

QString Connection::RefusalText(FileState state) const {
    switch (state) {
        case FileState::Deleted: {
            QString text = "The database file '" + path_ +
                           "' has been deleted or moved to another drive while it was open: nothing more can be "
                           "stored in it.";
            if (!savedCopy_.isEmpty()) text += " Everything stored until then is in '" + savedCopy_ + "'.";
            return text + " Open another database.";
        }
        case FileState::Unnamed:
            return "The database file '" + path_ +
                   "' has been moved while it was open, and its new name cannot be found here: nothing can be "
                   "stored until it is opened by its new name with Open Database.";
        default:
            return MovedFileRefusal(path_).Description();
    }
}

bool Connection::Tell() {
    if (state_ == FileState::Named || (state_ == toldState_ && path_ == toldPath_)) return false;
    toldState_ = state_;
    toldPath_ = path_;
    const Database::FileNameObserver observer = Database::GetFileNameObserver();
    if (!observer) return false;
    Database::FileNameChange change;
    switch (state_) {
        case FileState::Moved:
            change.kind = Database::FileNameChange::Kind::Moved;
            change.previousPath = earlierPaths_.empty() ? handlePath_ : earlierPaths_.back();
            change.currentPath = path_;
            change.complete = !movedIncomplete_;
            if (movedIncomplete_) {
                change.savedPath = savedCopy_;
                change.problem = saveProblem_;
            }
            break;
        case FileState::Unnamed:
            change.kind = Database::FileNameChange::Kind::Unnamed;
            change.previousPath = path_;
            break;
        default:
            change.kind = Database::FileNameChange::Kind::Deleted;
            change.previousPath = path_;
            change.savedPath = savedCopy_;
            change.problem = saveProblem_;
            break;
    }
    try {
        observer(change);
    } catch (...) {
        // A notice that fails changes nothing of what the connection does.
    }
    return true;
}

void Connection::CheckFileName(bool write) {
    if (!handle_ || readOnly_) return;
    const FileState state = Look();
    if (state == FileState::Named) return;
    if (state == FileState::Deleted) SaveWhatRemains();
    if (state == FileState::Moved) TakeRowsAlong();
    const bool told = Tell();
    if (state == FileState::Moved && (Reopen() || !write || FollowWithLog())) return;
    if (!write) return;
    // The notice of a move says that the program goes on with the file there: a change it could not
    // store meanwhile is a refusal of its own.
    if (state == FileState::Moved) {
        ArmIdleCheckpoint(0);  // it goes on there as soon as nothing runs on the handle
        throw MovedFileRefusal(path_);
    }
    DbError refused(err::EngineError, RefusalText(state));
    if (told) refused.SetTold();
    throw refused;
}

bool Connection::FollowWithLog() {
    switch (file_->LogBeside(path_)) {
        case DatabaseFile::LogPlace::Ours:
            return true;
        case DatabaseFile::LogPlace::None:
            return file_->MoveLog(path_, nullptr);
        default:
            return false;
    }
}

void Connection::TakeRowsAlong() {
    if (movedIncomplete_ || state_ != FileState::Moved) return;
    switch (file_->LogBeside(path_)) {
        case DatabaseFile::LogPlace::None:
            // Nobody has used the file by its new name yet (a program that had would have left its
            // log there: the connection's lock on the file keeps its close from removing it). The
            // rows go into the file (and the log beside the old name is emptied) when nothing runs
            // on the handle, else their log goes with it.
            if (!Quiet() || CheckpointAll() != SQLITE_OK) FollowWithLog();
            return;
        case DatabaseFile::LogPlace::Ours:
            return;
        case DatabaseFile::LogPlace::Other:
            // The file holds every row: only the log beside the old name is left, emptied when
            // nothing runs on the handle (it copies nothing into the file).
            if (fileWhole_) {
                if (Quiet()) CheckpointAll();
                return;
            }
            // Another program used the file there without the rows this log keeps (a reader held
            // them back from the file): they can no longer join it. The handle still reads the file
            // as it was with them (also while a statement is between its rows); a copy of that
            // takes them.
            movedIncomplete_ = true;
            savedCopy_ = file_->SaveCopy(handle_, &saveProblem_);
            return;
    }
}

bool Connection::Reopen() {
    if (state_ != FileState::Moved || !Quiet()) return false;
    // Every statement on the handle must be one of the layer's and between its runs: those are
    // prepared again on the new handle; any other would keep the old one from closing.
    int listed = 0, open = 0;
    for (const Statement* st = statements_; st; st = st->next_) listed += st->stmt_ ? 1 : 0;
    for (sqlite3_stmt* st = sqlite3_next_stmt(handle_, nullptr); st; st = sqlite3_next_stmt(handle_, st)) ++open;
    if (open != listed || !file_->IsNamedBy(path_)) return false;
    // The log beside the new name must be the one every program uses there: the handle's own
    // (moved there), or another program's when the handle's holds nothing the file lacks, or when
    // what it held the file lacks is in a copy (and the handle's log is then never checkpointed into
    // the file, which another program has used without those rows).
    TakeRowsAlong();
    if (!fileWhole_ && !movedIncomplete_ && file_->LogBeside(path_) != DatabaseFile::LogPlace::Ours) return false;
    if (movedIncomplete_) sqlite3_db_config(handle_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    const int synchronous = SynchronousLevel(handle_);
    for (Statement* st = statements_; st; st = st->next_) st->Release();
    // One handle on the file at a time: a second one in this process would share the first one's
    // index of the log but write a log of its own. The pin's go first (the new handle gets a pin of
    // its own at the new name).
    ClosePin();
    if (sqlite3_close(handle_) != SQLITE_OK) return false;
    {
        std::lock_guard lock(registryMutex);
        Handles().erase(handle_);
    }
    handle_ = nullptr;
    rowidColumns_.clear();
    file_->RemoveLeftLog();
    sqlite3* handle = nullptr;
    try {
        handle = OpenHandle(path_.toUtf8(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE, path_);
        PrepareHandle(handle, path_);
        handlePath_ = path_;
        std::swap(handle_, handle);
        Configure(synchronous);
    } catch (const DbError&) {
        if (handle) sqlite3_close_v2(handle);
        if (handle_) sqlite3_close_v2(handle_);
        handle_ = nullptr;
        return true;  // nothing runs on the old handle any longer; the next use says it cannot open
    }
    state_ = FileState::Named;
    file_->SetPath(path_);
    std::lock_guard lock(registryMutex);
    Handles()[handle_] = this;
    return true;
}

void Connection::LetHandleGo() {
    if (!Quiet()) return;
    // SQLite's close would take the other file's rows in the log into this one and remove the log.
    if (logTaken_) sqlite3_db_config(handle_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    for (Statement* st = statements_; st; st = st->next_) st->Release();
    ClosePin();
    if (sqlite3_close(handle_) != SQLITE_OK) return;
    std::lock_guard lock(registryMutex);
    Handles().erase(handle_);
    handle_ = nullptr;
    file_->LetLogGo();
}

QString Connection::UnusableText() const {
    if (state_ == FileState::Deleted) return RefusalText(state_);
    return "The database engine cannot open the file '" + path_ +
           "' again by its new name. Open it with Open Database.";
}

void Connection::SaveWhatRemains() {
    if (!handle_) return;
    PutLogAside();
    // Not in the middle of a write transaction (SQLite's backup refuses one) nor from inside a
    // statement's yield: the next look makes it.
    if (saveTried_ || sqlite3_txn_state(handle_, "main") == SQLITE_TXN_WRITE || StatementYield::Yielding(handle_))
        return;
    saveTried_ = true;
    if (logTaken_) {
        // The handle would read the other file's pages through it among its own.
        saveProblem_ = QStringLiteral(
            "another program has written to the file that now has its name before the program noticed the change, "
            "so no whole copy can be read any longer");
        return;
    }
    // What the handle reads: the file through its log, every row committed (a reader of another
    // program may have kept the last ones from the file itself).
    savedCopy_ = file_->SaveCopy(handle_, &saveProblem_);
    // Saved: the log is emptied where nobody reads it (it goes when the handle closes).
    if (!savedCopy_.isEmpty() && logAside_) CheckpointAll();
}

void Connection::PutLogAside() {
    // A database made at the old name later, or one put there in its place (a restore, rsync),
    // would take the log beside that name for its own, also after a crash, and another program's
    // reader can keep it from being emptied: it leaves the name at once, put aside as a log of no
    // database (OrphanedLog.h). The handle, its pin and that reader keep it by their descriptors.
    // A log there that is not this handle's is left alone: it is the other file's.
    if (logAside_ || logTaken_ || file_->LogLetGo() ||
        file_->LogBeside(file_->LogName()) != DatabaseFile::LogPlace::Ours)
        return;
    // Emptied by the connection and written since: another program has opened the file now at the
    // name and writes through this log (the connection commits nothing there). It is that file's log
    // now, and stays; the connection reads through it no more than it must and never checkpoints it.
    if (logEmptied_ && !file_->LogEmpty()) {
        logTaken_ = true;
        return;
    }
    const QString aside = OrphanedLogName(file_->LogName());
    if (!aside.isEmpty() && file_->MoveLog(aside, nullptr)) logAside_ = true;
}

QString Connection::TakeRefusal(sqlite3* handle, bool* told, bool* moved) {
    Connection* connection = Of(handle);
    if (!connection || connection->refusal_.isEmpty()) return {};
    if (connection->state_ == FileState::Deleted) {
        connection->SaveWhatRemains();
        connection->refusal_ = connection->RefusalText(FileState::Deleted);
    }
    // A file moved where another program has used it: what its log holds that the file lacks goes
    // into the copy before the notice says where the rows are.
    if (connection->state_ == FileState::Moved) {
        connection->TakeRowsAlong();
        // It goes on there as soon as nothing runs on the handle: the idle program's next look.
        connection->ArmIdleCheckpoint(0);
    }
    const bool toldNow = connection->Tell();
    if (told) *told = toldNow && connection->state_ != FileState::Moved;
    if (moved) *moved = connection->state_ == FileState::Moved;
    return std::exchange(connection->refusal_, QString());
}

int Connection::CommitHook(void* self) {
    // Inside the commit: only the file system is looked at. A moved file's log goes with it.
    auto* connection = static_cast<Connection*>(self);
    const FileState state = connection->Look();
    if (state == FileState::Named || (state == FileState::Moved && connection->FollowWithLog())) return 0;
    connection->refusal_ = connection->RefusalText(state);
    return 1;
}

int Connection::WalHook(void* self, sqlite3* handle, const char* database, int frames) {
    // After the commit, with the write lock released. The commit stands: its rows are in the log,
    // whatever the name does now. A name that went since the commit hook's look is acted on at the
    // next look (the next write's, the idle program's, the close's): the copy of a file that lost
    // its name takes these rows too, as the program reports them stored.
    auto* connection = static_cast<Connection*>(self);
    connection->logEmptied_ = false;
    if (connection->pin_) {
        connection->pin_->Behind();
    } else {
        connection->fileWhole_ = false;
    }
    if (const std::function<void()>& hook = BetweenCommitLooks()) hook();
    const FileState state = connection->Look();
    const bool logUsedThere = state == FileState::Named || (state == FileState::Moved && connection->FollowWithLog());
    if (state == FileState::Moved && logUsedThere) connection->Tell();
    if (connection->sqliteCheckpoints_) {
        if (logUsedThere && frames >= kSqliteAutomaticCheckpointFrames) sqlite3_wal_checkpoint(handle, database);
        return SQLITE_OK;
    }
    connection->idleDelayMs_ = kIdleCheckpointMs;
    const bool later = connection->ArmIdleCheckpoint(kIdleCheckpointMs);
    if (!logUsedThere) return SQLITE_OK;
    if (!later) {
        // No event loop: into the file and the log emptied at once (a commit synced in the
        // background after its sync: CheckpointAfterSync).
        if (!connection->checkpointInBackground) connection->CheckpointAll();
        return SQLITE_OK;
    }
    // The pin takes the commit into the file right away, off this thread. A file that moved and took
    // this log along is opened by its new name at the next look, and its rows go into it then.
    if (state != FileState::Named) return SQLITE_OK;
    if (!connection->pin_) connection->pin_ = std::make_shared<LogPin>(connection->file_, connection->fileWhole_);
    std::future<int>* durable = connection->checkpointInBackground ? &connection->durableRound : nullptr;
    if (!connection->pin_->Committed(connection->handlePath_, frames, durable) && !connection->checkpointInBackground)
        connection->Checkpoint(database, SQLITE_CHECKPOINT_PASSIVE);  // no pin to be had: with SQLite's syncs
    return SQLITE_OK;
}

int Connection::Checkpoint(const char* database, int mode) {
    int log = -1, done = -1;
    WaitForLocks(handle_, 0);
    const int rc = sqlite3_wal_checkpoint_v2(handle_, database, mode, &log, &done);
    WaitForLocks(handle_, busyWaitMs_);
    // Every frame of the log in the file (a TRUNCATE that found a reader after taking them all is
    // busy, and the file whole all the same).
    const bool whole = (rc == SQLITE_OK || (rc & 0xff) == SQLITE_BUSY) && log >= 0 && log == done;
    fileWhole_ = whole;
    if (mode == SQLITE_CHECKPOINT_TRUNCATE && rc == SQLITE_OK && log == 0) logEmptied_ = true;
    return whole ? SQLITE_OK : (rc == SQLITE_OK ? SQLITE_BUSY : rc);
}

void Connection::CheckpointAfterSync(sqlite3* handle) {
    // Looked up before the handle's mutex is taken: the registry's lock is taken before it elsewhere.
    Connection* connection = Of(handle);
    if (!connection || connection->sqliteCheckpoints_) return;
    sqlite3_mutex* mutex = sqlite3_db_mutex(handle);
    sqlite3_mutex_enter(mutex);
    // SQLite's checkpoint syncs the log, writes its pages into the file and syncs the file before the
    // log may be written over. Not into a file that has moved meanwhile (its next look decides), and
    // not in the middle of another transaction.
    if (!connection->fileWhole_ && sqlite3_get_autocommit(handle) != 0 &&
        connection->file_->IsNamedBy(connection->handlePath_))
        connection->Checkpoint("main", SQLITE_CHECKPOINT_PASSIVE);
    sqlite3_mutex_leave(mutex);
}

void Connection::CheckTables() const {
    Statement st(handle_, "select name from sqlite_master where type = 'table'");
    QStringList present;
    while (st.Step()) present << vb::UCaseAscii(st.Column(0).toString());
    for (const QString& table : Database::RequiredTables()) {
        if (!present.contains(vb::UCaseAscii(table))) {
            Throw(err::TableNotFound, "The database engine cannot find the input table or query '" + table + "' in '" +
                                          path_ +
                                          "'. Make sure it exists and that its name is spelled "
                                          "correctly.");
        }
    }
}

namespace {

struct IndexToMake {
    QString name;
    QString sql;
    bool marked = false;  // made from its mark, which goes when it is made
};

// What an opening makes: the indexes an import set aside and nobody holds any longer, and the
// program's own indexes that the file lacks, but not those a running import holds.
std::vector<IndexToMake> IndexesToMake(sqlite3* handle, const IndexesSetAside::FileKey& file) {
    QSet<QString> present;
    {
        Statement st(handle, "select name from sqlite_master where type = 'index'");
        while (st.Step()) present.insert(vb::UCaseAscii(st.Column(0).toString()));
    }
    std::vector<IndexToMake> work;
    QSet<QString> setAside;
    for (const IndexesSetAside::Mark& mark : IndexesSetAside::Read(handle)) {
        setAside.insert(vb::UCaseAscii(mark.index));
        if (!IndexesSetAside::Held(mark, file))
            work.push_back({mark.index, IndexesSetAside::StatementIfNotExists(mark.sql), true});
    }
    for (const Database::IndexDefinition& index : Database::ProgramIndexes()) {
        const QString key = vb::UCaseAscii(index.name);
        if (present.contains(key) || setAside.contains(key)) continue;
        work.push_back(
            {index.name,
             "CREATE INDEX IF NOT EXISTS \"" + index.name + "\" ON \"" + index.table + "\" (\"" + index.column + "\")",
             false});
    }
    return work;
}

void Notify(const Database::IndexWorkObserver& observer, const Database::IndexWork& work) {
    if (!observer) return;
    try {
        observer(work);
    } catch (...) {
        // A notice that fails leaves the work as it is.
    }
}

}  // namespace

void Connection::AddMissingIndexes() {
    // A file of this program made by an earlier build gets the indexes of the queries it runs now,
    // and an index that an import set aside and left (it crashed, or gave up making it again) is
    // made again from the statement recorded for it. An index that a running import has set aside
    // is left to that import: making it now would hold up every row the import writes. Indexes
    // only make queries faster, so the opening waits no more than a moment for another program's
    // write lock: a file that cannot take them now is used without them, and the connection tries
    // again at its next Acquire.
    if (indexWork_) return;
    if (sqlite3_get_autocommit(handle_) == 0) {
        indexesOwed_ = true;  // not inside a transaction of the caller's
        return;
    }
    indexWork_ = true;
    struct Done {
        Connection& connection;
        ~Done() { connection.indexWork_ = false; }
    } done{*this};
    const IndexesSetAside::FileKey file{device_, inode_};
    IndexesSetAside::MomentaryLockWait wait(handle_);
    std::vector<IndexToMake> work;
    try {
        work = IndexesToMake(handle_, file);
    } catch (const DbError&) {
        indexesOwed_ = true;
        return;
    }
    indexesOwed_ = false;
    if (work.empty()) return;

    const Database::IndexWorkObserver observer = Database::GetIndexWorkObserver();
    Database::IndexWork progress{path_, 0, static_cast<int>(work.size()), false, work.front().name};
    bool announced = false;  // the observer is told once the first index has the write lock
    for (size_t i = 0; i < work.size(); ++i) {
        const IndexToMake& index = work[i];
        int failure = SQLITE_OK;  // of a statement inside the section; none when it could not begin
        try {
            IndexesSetAside::WriteSection section(handle_);
            if (!announced) Notify(observer, progress);
            announced = true;
            // Told again while the index is made, so that its notice (and the windows) repaint.
            std::function<void()> repaint;
            if (observer) repaint = [&] { Notify(observer, progress); };
            StatementYield yield(handle_, std::move(repaint), Database::IndexWorkRepaintInterval());
            try {
                // Looked at again with the write lock held: another instance may have set the
                // index aside or made it meanwhile.
                for (const IndexToMake& now : IndexesToMake(handle_, file)) {
                    if (now.name.compare(index.name, Qt::CaseInsensitive) != 0) continue;
                    // A mark that holds no statement making an index only goes.
                    if (!now.sql.isEmpty()) Statement(handle_, now.sql).Run();
                    if (now.marked) IndexesSetAside::Forget(handle_, now.name);
                    break;
                }
                section.Commit();
            } catch (const DbError&) {
                failure = sqlite3_errcode(handle_) & 0xff;
                throw;
            }
        } catch (const DbError&) {
            if (failure == SQLITE_OK || failure == SQLITE_BUSY || failure == SQLITE_LOCKED) {
                indexesOwed_ = true;
                break;
            }
            // A statement that fails otherwise (the table or column has gone, in a file of another
            // layout) never makes its index: the others are made all the same, and a mark of it goes.
            if (index.marked) {
                try {
                    IndexesSetAside::WriteSection section(handle_);
                    IndexesSetAside::Forget(handle_, index.name);
                    section.Commit();
                } catch (const DbError&) {
                }
            }
        }
        ++progress.made;
        progress.index = i + 1 < work.size() ? work[i + 1].name : QString();
        Notify(observer, progress);
    }
    progress.finished = true;
    progress.index.clear();
    if (announced) Notify(observer, progress);
}

int Connection::TextWidth(const QString& table, const QString& column) {
    Statement st(handle_, "select type from pragma_table_info(?) where name = ? collate nocase");
    st.BindAll({table, column});
    int width = 0;
    if (st.Step()) {
        const QByteArray type = st.Column(0).toString().toUtf8();
        if (KindFromDeclaredType(type.constData(), &width) != FieldKind::Text) width = 0;
    }
    st.Reset();
    return width;
}

QString Connection::RowidColumn(const QString& table) {
    const QString key = vb::UCaseAscii(table);
    if (auto it = rowidColumns_.constFind(key); it != rowidColumns_.constEnd()) return *it;
    Statement st(handle_, "select name, type, pk from pragma_table_info(?)");
    st.BindAll({table});
    QString name;
    int pkColumns = 0;
    while (st.Step()) {
        if (st.Column(2).toInt() > 0) {
            ++pkColumns;
            if (st.Column(1).toString().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) {
                name = st.Column(0).toString();
            }
        }
    }
    if (pkColumns != 1) name.clear();
    rowidColumns_.insert(key, name);
    return name;
}

}  // namespace db

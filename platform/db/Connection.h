#pragma once
// The one SQLite connection of an open database file, shared by every Database handle,
// Recordset and DataControl on that file (a registry keyed by the file's canonical path, and
// searched by the file's identity, so that a second name of an open file never gets a second
// connection).
//
// The file and its log are one. SQLite keeps a file's work in progress in a log beside the name it
// opened the file by (its -wal and -shm files; the -shm holds the locks that keep the programs on
// the file apart), and another program opens the file by the name it has now, with the log beside
// that name. The connection therefore keeps to these rules:
// - Between the program's write transactions the file alone holds every committed row, so that a
//   copy of the bare file (a file manager, a backup tool, a move to another drive) is whole and
//   current. Right after each commit the connection's pin (LogPin.h) takes the commit into the
//   file, off the committing thread and without a sync on its path: a commit made durable in the
//   background (a Send's batch: Transaction.h) is in the file before its DurableCommit's Wait()
//   returns; any other commit once its log is on the disk, a sync after it (a checkpoint that put
//   the rows into the file before their log is synced could leave a file that a power cut damages,
//   and a sync on the committing thread is what the pin keeps off it), or, where the program has
//   begun its next transaction before that, once that one has ended (TransactionBegins(),
//   TransactionEnded(): a run of transactions syncs no log for each commit). Once the program is idle
//   (kIdleCheckpointMs after the last commit, from the event loop) the file is synced, the pin let go
//   and the log emptied (a TRUNCATE checkpoint). Where another program's reader keeps rows in the
//   log, the checkpoint is tried again while the program is idle until the file is whole. Without
//   an event loop (a tool, a test without an application object) each commit is checkpointed and
//   the log emptied at once, with SQLite's syncs (a background one after its sync).
// - It never commits through a log that a program opening the file by its current name would not
//   use. It looks whether its name still leads to its file before each write transaction
//   (Database::BeginTrans), at each commit (a commit hook and the log hook), when another name is
//   opened, when it closes, and while idle with rows the file lacks. Once the file has moved
//   (renamed, moved within the file system, a second link made and the first removed in the same
//   folder):
//   - outside a transaction it opens the file again by its new name at once (Reopen): every
//     statement, recordset and data control on it carries on, on the new handle. Rows the file
//     lacks go with it: the log moves beside the new name first; where another program has made a
//     log of its own there already (it used the file without those rows), they cannot join the
//     file any more: a copy of what the connection holds takes them (DatabaseFile::SaveCopy), the
//     connection's log is never checkpointed into the moved file, and the change told says so;
//   - inside one (or while a statement is in the middle of its rows) its log moves beside the new
//     name first, so that the commit goes through the log every program then uses; where another
//     program has made a log of its own there already, the commit is refused (rolled back), and the
//     connection goes on at the new name as soon as it can.
//   - moved to a name not known here: every write is refused until the file is opened by its new
//     name (Database::Open finds it by its identity).
//   A commit stands once SQLite has made it: a name that went between the commit hook's look and
//   the log hook's is dealt with at the next look, and the copy of a file that lost its name holds
//   that commit too (what the program reported stored, no more and no less).
// - The file deleted, moved to another drive (a copy, then the name removed) or replaced (another
//   file renamed over its name: a restore, rsync): its log leaves the old name first, put aside as a
//   log of no database (OrphanedLog.h; the handle, its pin and another program's reader keep it by
//   their descriptors), so that no file put at that name is ever read through it, also after a
//   crash; then what the connection holds (the file through its log, every row it reported stored)
//   goes into a copy beside the old name (DatabaseFile::SaveCopy), and every later write is refused.
//   The handle closes without SQLite's own checkpoint (which would remove the log by the old name),
//   and the log put aside goes once it is empty and nobody uses it. The idle program looks for this
//   also while something runs on the handle (a Send's batch is out: its log is never empty).
// - A log that a live connection uses is never put aside or deleted (OrphanedLog.h).
// The observer (Database::SetFileNameObserver) is told once of each change.
#include <QHash>
#include <QString>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <vector>

class QTimer;
struct sqlite3;

namespace db {

class DatabaseFile;
class LogPin;
class Statement;

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // The open connection of the file, or a new one. Throws DbError (see Database::Open).
    static std::shared_ptr<Connection> Acquire(const QString& path, bool requireTables);
    // A new connection of its own that only reads the file; never shared and never put in the
    // registry. Throws DbError (see Database::OpenReadOnly).
    static std::shared_ptr<Connection> OpenReadOnly(const QString& path);

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Null when the file could not be opened again by its new name, or has no name left and a new
    // file at its old name was opened here (see above); UnusableText() says which.
    sqlite3* Handle() const { return handle_; }
    QString UnusableText() const;
    // The name the file has now, as far as it is known (canonical).
    const QString& Path() const { return path_; }
    // True when the path (made absolute) is a name the file had before it was moved.
    bool WasNamed(const QString& path) const;
    // Looks whether the name still leads to the file and acts as said above; before a write
    // transaction, and for a caller about to close or to show the name. Throws DbError when write
    // is true and the file can take no write now (deleted, moved to a name not known here, or
    // moved and in use by another program there while the handle cannot be opened again yet).
    void CheckFileName(bool write = false);
    // Before a new database is made at path: a connection of this process whose file had that
    // name and keeps its log beside it goes on by its file's new name (or, when the file has no
    // name left, lets its handle go). Throws DbError when one cannot yet.
    static void FreeLogName(const QString& path);
    // The connection of a handle of the layer (null for any other handle).
    static Connection* Of(sqlite3* handle);
    // How long a statement waits for another connection's lock (kBusyTimeoutMs unless a caller
    // sets a moment for a while, IndexesSetAside::MomentaryLockWait).
    static void SetBusyWait(sqlite3* handle, int milliseconds);
    // The description of a commit that a hook of this connection refused, taken once (for the
    // error of the statement that made the commit); empty when none. told: whether the file name
    // observer was told of the change just now, and its notice tells the refusal too (not so for a
    // file that moved and goes on at its new place); moved: the refusal is that of a moved file
    // (MovedFileRefusal).
    static QString TakeRefusal(sqlite3* handle, bool* told, bool* moved = nullptr);
    // Background syncs of commits that have not ended (the handle must not be closed under them).
    std::atomic<int> backgroundSyncs{0};
    // A commit whose sync is taken off the committing thread (Durability::FullInBackground) leaves
    // its checkpoint to that sync too: CommitTrans() with this set does not checkpoint. Where the
    // pin takes the commit into the file, its log hook sets durableRound to the round's outcome
    // (LogPin::Committed), which syncs the log; else the committing code syncs it and calls
    // CheckpointAfterSync() once the log is on the disk.
    bool checkpointInBackground = false;
    std::future<int> durableRound;
    // The checkpoint after such a commit's sync (on any thread, the handle's mutex held throughout):
    // the rows go into the file, which is synced before the log may be reused, as SQLite's
    // checkpoint does. Nothing when the file no longer has the name the handle opened it by (the
    // connection's next look deals with that).
    static void CheckpointAfterSync(sqlite3* handle);
    // True when the file alone holds every row this connection committed (its log is checkpointed).
    bool FileWhole() const { return fileWhole_; }
    // The outermost transaction of the program's (Database::BeginTrans) has begun, and has ended
    // (committed or not): a commit's round of the pin may wait for its end (LogPin.h).
    void TransactionBegins();
    void TransactionEnded();
    // For tests: a round of the pin that takes commits into the file is scheduled or runs.
    bool PinBusy() const;
    // What every handle of the layer runs with, whatever the file asks: a database the user opens is
    // outside input. Its triggers never run (the program's schema has none: a trigger in a file
    // would run with the program's own writes), its schema (views, triggers, column defaults and
    // checks, indexes) calls none of the program's functions (trusted_schema off), and the page
    // cache is the program's own size (kPageCacheKiB, whatever size the file's header asks for)
    // once the handle has read the schema (PageCacheOfItsOwn).
    static void RunSafely(sqlite3* handle);
    static void PageCacheOfItsOwn(sqlite3* handle);
    static constexpr int kPageCacheKiB = 2000;  // SQLite's default
    // For benchmarks that compare with plain SQLite: connections configured from now on leave
    // checkpoints to SQLite's own automatic ones (when the log reaches 1000 pages, as SQLite does by
    // default) instead of the rules above. Not for the program.
    static void UseSqliteAutomaticCheckpoints(bool on);
    // For tests: called in the log hook of each commit before it looks at the file's name (the
    // moment between the commit hook's look and the log hook's). Empty: none.
    static void SetBetweenCommitLooksHook(std::function<void()> hook);
    // How long after the last commit the program counts as idle and the log is emptied; and the
    // longest wait between two tries while another program's reader keeps rows in the log.
    static constexpr int kIdleCheckpointMs = 100;
    static constexpr int kIdleRetryMaxMs = 1000;
    // The file this connection has open (see DatabaseFile.h).
    const std::shared_ptr<DatabaseFile>& File() const { return file_; }

    // Name of the column that is the table's rowid (its INTEGER PRIMARY KEY), empty when it has
    // none. Cached per table name, case-blind.
    QString RowidColumn(const QString& table);

    // Declared width of a text column (TEXT(n)), 0 when it has none or does not exist.
    int TextWidth(const QString& table, const QString& column);

    int transactionDepth = 0;

    // How long a statement waits for another connection's write lock before it fails.
    static constexpr int kBusyTimeoutMs = 5000;
    // The identity of the file opened.
    unsigned long long Device() const { return device_; }
    unsigned long long Inode() const { return inode_; }
    // Index work of the file was left undone (the file was busy, or an import gave up making its
    // indexes again): the next Acquire of this connection tries again.
    void OweIndexes() { indexesOwed_ = true; }

private:
    friend class Statement;
    friend class StatementByText;
    // StatementByText's statement for a text and its mark of use, prepared and kept when the text
    // is new; nullptr while it is in use.
    Statement* KeptStatement(const QString& sql, bool** inUse);
    Connection(sqlite3* handle, QString path, std::shared_ptr<DatabaseFile> file);
    enum class FileState { Named, Moved, Unnamed, Deleted };
    // Looks at the file system only (no SQLite call on the handle): updates path_ and state_.
    FileState Look();
    // Takes a name that is known to lead to the file (the caller opened it by that name).
    void Adopt(const QString& canonical);
    void Rename(const QString& canonical);
    // Checkpoints every committed row into the file and empties the log, waiting for nobody (the
    // pin let go first); SQLite's result code (SQLITE_BUSY when a reader kept some of it in the log).
    int CheckpointAll();
    // Closes the pin's handles, before the connection's own handle closes or is replaced; where the
    // file's pages could not be synced, the handle keeps its log when it closes.
    void ClosePin();
    // A checkpoint (SQLite's mode) of every committed row into the file, waiting for nobody; notes
    // whether the file is whole. SQLITE_OK when it is, else SQLite's result code.
    int Checkpoint(const char* database, int mode);
    // The checkpoint of an idle program (from the event loop): looks at the file's name first and
    // acts on a change (CheckFileName), then checkpoints; tried again later while the file is not
    // whole. While something runs on the handle it only looks whether the file has lost its name
    // (SaveWhatRemains), and tries again later. ArmIdleCheckpoint schedules it (false: no event loop to run it).
    void CheckpointWhenIdle();
    bool ArmIdleCheckpoint(int delayMs);
    // True when nothing runs on the handle: no transaction, no statement in the middle of its rows,
    // no background sync, no index work.
    bool Quiet() const;
    // Tells the observer of a change not told yet; true when it did.
    bool Tell();
    // Opens the file again by its new name when nothing runs on the handle; false when it cannot now.
    bool Reopen();
    // For a moved file, when nothing runs on the handle: the rows the file lacks go into it, or
    // their log goes with it, or (another program has used the file by its new name with a log of
    // its own) into a copy of what the handle reads.
    void TakeRowsAlong();
    // Moves the log beside the file's new name; false when another program has a log there.
    bool FollowWithLog();
    // The copy of what the connection holds of a file that has no name left (once), its log put
    // aside first (PutLogAside).
    void SaveWhatRemains();
    void PutLogAside();
    // Closes the handle of a file that has no name left, so that its log is nobody's (the
    // statements fail at their next use).
    void LetHandleGo();
    void Configure(int synchronous = 1);
    static void FreeLogName(const std::vector<std::shared_ptr<Connection>>& live, const QString& canonical,
                            const QString& path);
    static int CommitHook(void* self);
    static int WalHook(void* self, sqlite3* handle, const char* database, int frames);
    QString RefusalText(FileState state) const;
    void CheckTables() const;
    // Adds the program's indexes that the file lacks (see Database::ProgramIndexes) and makes again
    // those an import set aside and left (IndexesSetAside.h).
    void AddMissingIndexes();

    // Declared first, so that it goes only after the handle is closed (see DatabaseFile.h).
    std::shared_ptr<DatabaseFile> file_;
    sqlite3* handle_;
    QString path_;
    QString handlePath_;  // the name the SQLite handle opened the file by (its log is beside it)
    std::vector<QString> earlierPaths_;
    FileState state_ = FileState::Named;
    FileState toldState_ = FileState::Named;
    QString toldPath_;
    QString refusal_;
    QString savedCopy_;    // the copy of what the connection held (SaveWhatRemains, Reopen), when one was made
    QString saveProblem_;  // why none was made
    bool saveTried_ = false;
    bool logAside_ = false;  // the log of a file that has no name left was put aside (PutLogAside)
    bool logEmptied_ = false;  // the connection's last act on its log was to empty it (no commit since)
    bool logTaken_ = false;    // another program writes through that log with the file now at the name
    bool movedIncomplete_ = false;       // the file moved, and another program used it there before it had every row
    std::atomic<bool> fileWhole_{true};  // the file alone holds every committed row (the log is checkpointed)
    bool sqliteCheckpoints_ = false;     // UseSqliteAutomaticCheckpoints when configured
    std::unique_ptr<QTimer> idle_;       // runs CheckpointWhenIdle from the event loop; none without one
    int idleDelayMs_ = kIdleCheckpointMs;
    std::shared_ptr<LogPin> pin_;  // made at the first commit it takes into the file (LogPin.h)
    bool closing_ = false;
    // Opened only to be read (OpenReadOnly): it takes no write, so what becomes of its name is
    // not followed (nothing is reopened, saved or told: SQLite reads on through its descriptor).
    bool readOnly_ = false;
    std::atomic<int> busyWaitMs_{kBusyTimeoutMs};
    Statement* statements_ = nullptr;  // the statements prepared on the handle (Statement.h)
    struct Kept;
    std::vector<std::unique_ptr<Kept>> kept_;  // StatementByText's statements, the last used first
    bool tablesChecked_ = false;
    bool indexesOwed_ = false;
    bool indexWork_ = false;                     // AddMissingIndexes runs (an observer's events may acquire again)
    unsigned long long device_ = 0, inode_ = 0;  // the file opened, to notice a replaced one
    QHash<QString, QString> rowidColumns_;
};

}  // namespace db

#pragma once
// The one SQLite connection of an open database file, shared by every Database handle,
// Recordset and DataControl on that file (a registry keyed by the file's canonical path, and
// searched by the file's identity, so that a second name of an open file never gets a second
// connection).
//
// The name of the open file may change under the program (renamed, moved, a second link made and
// the first removed, deleted). SQLite keeps its log beside the name it opened the file by, and
// does not checkpoint at close a file that has moved: the rows of that log would belong to no
// database, and a new file made at the old name would delete them or take them for its own. The
// connection therefore looks whether its name still leads to its file before each write
// transaction (Database::BeginTrans), at each commit (a commit hook and the log's hook), when
// another name is opened and when it closes. Once the name has gone:
// - moved (the new name is known, or opened): every committed row is checkpointed into the file at
//   once, and after every later commit, so that the old log is empty whenever a call returns; at
//   the first moment nothing is prepared on it, the connection opens the file again by its new
//   name (its log is then beside the new name) and is found by it;
// - moved to a name not known here: the same checkpoints; it goes on under the old name until the
//   file is opened by its new one;
// - deleted (no name left): every later commit is refused (rolled back) with a clear error, so no
//   write is taken for stored.
// The observer (Database::SetFileNameObserver) is told once of each change.
#include <QHash>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

struct sqlite3;

namespace db {

class DatabaseFile;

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

    // Null only when the file could not be opened again by its new name (see above).
    sqlite3* Handle() const { return handle_; }
    // The name the file has now, as far as it is known (canonical).
    const QString& Path() const { return path_; }
    // True when the path (made absolute) is a name the file had before it was moved.
    bool WasNamed(const QString& path) const;
    // Looks whether the name still leads to the file and acts as said above; before a write
    // transaction, and for a caller about to close or to show the name. Throws DbError when the
    // file has been deleted and write is true.
    void CheckFileName(bool write = false);
    // The description of a commit that a hook of this connection refused, taken once (for the
    // error of the statement that made the commit); empty when none.
    static QString TakeRefusal(sqlite3* handle);
    // Held by an object whose parts keep the SQLite handle (a recordset): the file is not opened
    // again by a new name while one is held.
    class HandleUser {
    public:
        explicit HandleUser(Connection& connection) : connection_(connection) { ++connection_.handleUsers_; }
        ~HandleUser() { --connection_.handleUsers_; }
        HandleUser(const HandleUser&) = delete;
        HandleUser& operator=(const HandleUser&) = delete;

    private:
        Connection& connection_;
    };
    // Background syncs of commits that have not ended (the handle must not be closed under them).
    std::atomic<int> backgroundSyncs{0};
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
    Connection(sqlite3* handle, QString path, std::shared_ptr<DatabaseFile> file);
    enum class FileState { Named, Moved, Unnamed, Deleted };
    // Looks at the file system only (no SQLite call on the handle): updates path_ and state_.
    FileState Look();
    // Takes a name that is known to lead to the file (the caller opened it by that name).
    void Adopt(const QString& canonical);
    void Rename(const QString& canonical);
    // Checkpoints every committed row into the file and empties the log; SQLite's result code.
    int CheckpointAll();
    void Tell();
    // Opens the file again by its new name when nothing is prepared or running on the handle.
    void TryReopen();
    void Configure();
    static int CommitHook(void* self);
    static int WalHook(void* self, sqlite3* handle, const char* database, int frames);
    QString DeletedText() const;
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
    bool closing_ = false;
    int handleUsers_ = 0;
    bool tablesChecked_ = false;
    bool indexesOwed_ = false;
    bool indexWork_ = false;                     // AddMissingIndexes runs (an observer's events may acquire again)
    unsigned long long device_ = 0, inode_ = 0;  // the file opened, to notice a replaced one
    QHash<QString, QString> rowidColumns_;
};

}  // namespace db

#pragma once
// A handle on one open database file.
//
// Usage:
//   db::Database cur = db::Database::Open("/home/u/.local/share/SMSVantor/SMSVantor.db");
//   cur.Execute("delete from SendJournal where lJobID = ?", {jobId});
//   db::Recordset rs(cur, "select * from Jobs where lID = ?", {id});
//
// Open() opens an existing file for reading and writing and never creates one: a missing file
// (err::FileNotFound), a file that is not a database (err::NotADatabase), one that cannot be
// written (err::CannotOpenFile) or one that lacks any of the seven tables Settings, Jobs,
// SendJournal, Phonebook, Templates, Networks, Internal1 (err::TableNotFound) throws db::DbError
// and leaves the file untouched. All handles on the same file (by canonical path) share one
// SQLite connection: the main window's CurrentDatabase and every DataControl bound to that file
// see each other's writes at once and share one transaction state. The connection is closed when
// the last handle and the last recordset on it are gone. The connection runs in WAL mode with the
// Jet functions registered (JetFunctions.h: LIKE with Jet wildcards, IIf, CVDate).
//
// OpenReadOnly() opens a file that must only be read (an earlier version's database): on a
// connection of its own, shared with no other handle, opened read-only without any setting that
// writes (no journal mode change). The file's bytes and modification time stay as they were, no
// -wal or -shm file is left beside it, and files on read-only media open too. Every write
// through it fails with a DbError.
//
// Every value goes into SQL as a bound parameter ("?" in the text, values in order). QVariant
// values: a null QVariant binds NULL, a QString binds text (an empty QString binds ""), bool binds
// 0/1, integers bind INTEGER, double binds REAL; anything else converts to text.
//
// A Database is a cheap value (copies share the connection). One thread only (the UI thread).
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtGlobal>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;

namespace db {

class Connection;
class DatabaseFile;

class Database {
public:
    Database() = default;  // a closed handle; every call but IsOpen() throws err::ObjectClosed

    enum class TableCheck { Required, None };
    // Opens (or joins the open connection of) an existing database file; see above. With
    // TableCheck::None the seven tables are not required (for reading files of an earlier
    // layout, which the import does).
    static Database Open(const QString& path, TableCheck check = TableCheck::Required);
    // Opens an existing database file only for reading (see above); the tables are not checked.
    // Throws db::DbError as Open does (err::FileNotFound, err::NotADatabase, err::CannotOpenFile).
    static Database OpenReadOnly(const QString& path);

    bool IsOpen() const { return connection_ != nullptr; }
    // The canonical path of the file: the name it has now when it was moved while open.
    QString Path() const;
    // Looks now whether the file still has its name, and acts when not (see Connection.h): for a
    // caller about to close the database or to show its name. Tells the observer below.
    void CheckFileName();
    // True when the path is a name the open file had before it was moved.
    bool WasNamed(const QString& path) const;
    // Runs one SQL statement (no rows expected) and returns the number of rows it changed.
    int Execute(const QString& sql, const QVariantList& params = {});
    // Runs a query and returns the first column of its first row (null QVariant without rows).
    QVariant Scalar(const QString& sql, const QVariantList& params = {});
    // Execute() stores values as they are given; Recordset writes cut texts to the column widths.
    // A writer using Execute cuts with FitText: the text cut to the declared width of the column
    // (TEXT(n)); unchanged for columns without a width.
    QString FitText(const QString& table, const QString& column, const QString& text) const;
    // rowid of the last row inserted through this connection (the AutoNumber key of that row).
    qint64 LastInsertKey() const;

    // Transactions, nestable (the outermost Commit makes the work durable). Prefer the scope
    // guard db::Transaction, which rolls back when it is left without Commit().
    // An outermost transaction begins Immediate by default: it takes the file's write lock as it
    // begins (waiting for another program's as LockWait.h says), so that it never fails half-way
    // for a lock another program took meanwhile. A Deferred one takes the locks as its statements
    // need them: for a transaction that only reads (it takes no write lock, and another program
    // may write meanwhile), or one that may end without a write (the next batch of a run of
    // batches, begun before it is known whether a row comes).
    enum class Begin { Immediate, Deferred };
    void BeginTrans(Begin begin = Begin::Immediate);
    void CommitTrans();
    void Rollback();
    int TransactionDepth() const;

    // Releases this handle (the connection stays open while other handles or recordsets use it).
    void Close();

    // The file open through this handle: the one descriptor the process keeps of it, which
    // carries the file's exclusive lock (see DatabaseFile.h).
    const std::shared_ptr<DatabaseFile>& File() const;

    // For the layer's own classes and for benchmarks comparing with raw SQLite.
    sqlite3* Handle() const;
    const std::shared_ptr<Connection>& SharedConnection() const;

    // The seven tables every database file must have, in schema order.
    static const QStringList& RequiredTables();

    // The indexes of the program's own queries (database/schema.sql creates the same ones). Open()
    // with TableCheck::Required adds those a file lacks (a file made by an earlier build), with
    // CREATE INDEX IF NOT EXISTS, and makes again the indexes an import set aside and left
    // (DeferredIndexes, IndexesSetAside.h); it leaves alone those a running import of any
    // instance holds. It waits for another program's write lock only a moment: a file that cannot
    // take them now opens without them, and the next Open() in this process tries again. Files
    // opened with TableCheck::None or read-only never get them.
    struct IndexDefinition {
        QString name;
        QString table;
        QString column;
    };
    static const std::vector<IndexDefinition>& ProgramIndexes();

    // The index work of an opening, for a notice while it runs (a million rows take a while):
    // the observer is told {path, 0, n, false, first} when the first of n indexes has the write
    // lock, {path, k, n, false, next} after the k-th, and {path, k, n, true, ""} when the work
    // ends (k < n when the file became busy); nothing when the file is busy from the start.
    // Between those calls it runs, on the opening's thread, and may open the file again. While
    // one index is being made it is told again, with the same values, about every repaint
    // interval: then it must not use the file (see StatementYield.h). None by default.
    struct IndexWork {
        QString path;
        int made = 0;
        int total = 0;
        bool finished = false;
        QString index;  // the name of the index being made, or made next; empty at the end
    };
    using IndexWorkObserver = std::function<void(const IndexWork& work)>;
    static void SetIndexWorkObserver(IndexWorkObserver observer,
                                     std::chrono::milliseconds repaintInterval = std::chrono::milliseconds(30));
    static IndexWorkObserver GetIndexWorkObserver();
    static std::chrono::milliseconds IndexWorkRepaintInterval();

    // What became of the name of an open file (see Connection.h). previousPath is the name it
    // had; currentPath the one it has now (Moved only). The observer is told once of each change,
    // from inside the database call that noticed it (a commit may be on its way, or the idle
    // program's checkpoint): it must not use the database, and a notice for the user is shown
    // later, from the event loop. None by default.
    // Moved: complete tells whether the file at its new name holds every row the program reported
    // stored (its log went with it, or the file held them all). When it does not (another program
    // used the file there with a log of its own while the program still held rows the file lacked),
    // savedPath names a copy of everything the program stored until then, or problem says why it
    // could make none; the program goes on with the file at its new name.
    // Deleted (also a move to another drive): savedPath names the copy the connection made of what
    // it held (DatabaseFile::SaveCopy), or problem says why it could make none. That copy is whole
    // and current (every row the program reported stored, nothing it refused): the database to go
    // on with. A file moved to another drive while the program was writing may lack the last
    // changes or be damaged (it was copied while they went into it).
    struct FileNameChange {
        enum class Kind { Moved, Unnamed, Deleted } kind = Kind::Moved;
        QString previousPath;
        QString currentPath;
        QString savedPath;
        QString problem;
        bool complete = true;
    };
    using FileNameObserver = std::function<void(const FileNameChange& change)>;
    static void SetFileNameObserver(FileNameObserver observer);
    static FileNameObserver GetFileNameObserver();

private:
    explicit Database(std::shared_ptr<Connection> c) : connection_(std::move(c)) {}
    Connection& Checked() const;
    std::shared_ptr<Connection> connection_;
};

}  // namespace db

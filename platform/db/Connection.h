#pragma once
// The one SQLite connection of an open database file, shared by every Database handle,
// Recordset and DataControl on that file (a registry keyed by the file's canonical path).
#include <QHash>
#include <QString>
#include <memory>

struct sqlite3;

namespace db {

class DatabaseFile;

class Connection {
public:
    // The open connection of the file, or a new one. Throws DbError (see Database::Open).
    static std::shared_ptr<Connection> Acquire(const QString& path, bool requireTables);
    // A new connection of its own that only reads the file; never shared and never put in the
    // registry. Throws DbError (see Database::OpenReadOnly).
    static std::shared_ptr<Connection> OpenReadOnly(const QString& path);

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* Handle() const { return handle_; }
    const QString& Path() const { return path_; }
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
    void CheckTables() const;
    // Adds the program's indexes that the file lacks (see Database::ProgramIndexes) and makes again
    // those an import set aside and left (IndexesSetAside.h).
    void AddMissingIndexes();

    // Declared first, so that it goes only after the handle is closed (see DatabaseFile.h).
    std::shared_ptr<DatabaseFile> file_;
    sqlite3* handle_;
    QString path_;
    bool tablesChecked_ = false;
    bool indexesOwed_ = false;
    bool indexWork_ = false;                     // AddMissingIndexes runs (an observer's events may acquire again)
    unsigned long long device_ = 0, inode_ = 0;  // the file opened, to notice a replaced one
    QHash<QString, QString> rowidColumns_;
};

}  // namespace db

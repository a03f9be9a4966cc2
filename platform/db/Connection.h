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

private:
    Connection(sqlite3* handle, QString path, std::shared_ptr<DatabaseFile> file);
    void CheckTables() const;
    // Adds the program's indexes that the file lacks (see Database::ProgramIndexes).
    void AddMissingIndexes() const;

    // Declared first, so that it goes only after the handle is closed (see DatabaseFile.h).
    std::shared_ptr<DatabaseFile> file_;
    sqlite3* handle_;
    QString path_;
    bool tablesChecked_ = false;
    unsigned long long device_ = 0, inode_ = 0;  // the file opened, to notice a replaced one
    QHash<QString, QString> rowidColumns_;
};

}  // namespace db

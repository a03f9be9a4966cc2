#pragma once
// Errors of the database layer.
//
// Every failure of Database, Recordset, DataControl, Transaction and the SQL functions is thrown
// as db::DbError, which derives from vb::VbError (and so from std::runtime_error): callers that
// show "error number, a blank and the description" read Number() and Description(); callers that
// only need to know that it failed catch vb::VbError or std::exception. The numbers are the ones
// the original database engine used for the same conditions, so that messages keep their meaning:
//
//   try { auto db = db::Database::Open(path); }
//   catch (const db::DbError& e) { ShowMessage(QString::number(e.Number()) + " " + e.Description()); }
#include <QString>

#include "vb/VbError.h"

namespace db {

namespace err {
inline constexpr int InvalidPattern = 93;        // a LIKE pattern that is malformed ("[" unclosed)
inline constexpr int EngineError = 3000;         // any other failure reported by SQLite (I/O, busy, ...)
inline constexpr int UpdateWithoutEdit = 3020;   // Update / SetValue without AddNew or Edit
inline constexpr int NoCurrentRecord = 3021;     // at BOF/EOF, or moving past either end
inline constexpr int FileNotFound = 3024;        // Database::Open on a missing file
inline constexpr int FileInUse = 3045;           // Database::Open while another program keeps the file locked
inline constexpr int NotUpdatable = 3027;        // AddNew/Edit/Delete on a read-only recordset
inline constexpr int CannotOpenFile = 3051;      // the file cannot be opened for reading and writing
inline constexpr int TooFewParameters = 3061;    // bound parameter count does not match the SQL text
inline constexpr int SyntaxError = 3075;         // SQL text that does not prepare
inline constexpr int TableNotFound = 3078;       // a file without one of the seven tables
inline constexpr int RecordDeleted = 3167;       // reading or editing the row just deleted
inline constexpr int ItemNotFound = 3265;        // a field name that the recordset does not have
inline constexpr int NotADatabase = 3343;        // a file that is not an SQLite database
inline constexpr int ObjectClosed = 3420;        // use of a closed recordset or database handle
inline constexpr int DataTypeConversion = 3421;  // a value that does not convert to the column's type
}  // namespace err

// The description is what a user may be shown: the engine's own text, never the SQL statement.
// The statement that failed, when there is one, is kept apart for the program's own use.
class DbError : public vb::VbError {
public:
    DbError(int number, const QString& description, QString statement = QString())
        : vb::VbError(number, description), statement_(std::move(statement)) {}
    const QString& Statement() const noexcept { return statement_; }
    // A write refused because the file lost its name, noticed by the call that threw: the file
    // name observer (Database::SetFileNameObserver) was told of it at that moment, and tells the
    // user; a caller need not report it again.
    bool Told() const noexcept { return told_; }
    void SetTold() noexcept { told_ = true; }

private:
    QString statement_;
    bool told_ = false;
};

// A file that another program keeps locked longer than the connection waits (err::FileInUse): the
// description is the layer's own; the path lets a caller word it in the user's language.
class FileInUseError : public DbError {
public:
    explicit FileInUseError(const QString& path)
        : DbError(err::FileInUse, "The database file '" + path +
                                      "' is in use by another program, which keeps it locked: it cannot be opened "
                                      "now. Close that program or wait until it has finished, then open the database "
                                      "again."),
          path_(path) {}
    const QString& Path() const noexcept { return path_; }

private:
    QString path_;
};

// A statement that waited as long as the connection waits (LockWait.h) for a lock that another
// program kept on the file: nothing of it was done (a transaction that could not begin has not
// begun). The description is the layer's own; the path and the wait let a caller word it in the
// user's language.
class LockedByAnotherProgram : public DbError {
public:
    LockedByAnotherProgram(const QString& path, int waitedMs, QString statement = QString())
        : DbError(err::EngineError,
                  "The database file '" + path + "' is in use by another program, which kept it locked for more than " +
                      QString::number(waitedMs / 1000.0) + " seconds: nothing was stored. Close that program or "
                      "wait until it has finished, then try again.",
                  std::move(statement)),
          path_(path),
          waitedMs_(waitedMs) {}
    const QString& Path() const noexcept { return path_; }
    int WaitedMs() const noexcept { return waitedMs_; }

private:
    QString path_;
    int waitedMs_ = 0;
};

// A change refused because the file was moved to path while it was open, where another program
// uses it, and the connection cannot yet go on with it there: the change was not stored (the
// notice of the move does not say so), and may be made again. The description is the layer's own;
// the path lets a caller word it in the user's language.
class MovedFileRefusal : public DbError {
public:
    explicit MovedFileRefusal(const QString& path, QString statement = QString())
        : DbError(err::EngineError,
                  "The database file has been moved to '" + path +
                      "' while it was open, and another program uses it there: the change was not stored. Try again.",
                  std::move(statement)),
          path_(path) {}
    const QString& Path() const noexcept { return path_; }

private:
    QString path_;
};

[[noreturn]] inline void Throw(int number, const QString& description, const QString& statement = QString()) {
    throw DbError(number, description, statement);
}

}  // namespace db

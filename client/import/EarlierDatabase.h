#pragma once
// An earlier version's database file, opened only for reading and read within bounds. The file
// is the user's choice and may hold anything SQLite opens, so what the import asks of it is
// bounded by what the import can use and by how long a read may take, and the window stays live
// meanwhile.
//
//   EarlierReading reading;                          // the bounds, and a stop the window may ask for
//   EarlierDatabase file(path, reading);             // opened read-only, read in one snapshot
//   if (file.KindOf("Phonebook").kind != EarlierObjectKind::Table) ...   // not read: refused
//   EarlierRows rows(file, "Phonebook", {{"Name", 150}, {"Number", 20}}, "ID");
//   for (; !rows.Eof(); rows.MoveNext())
//       if (rows.Has("Name")) use(rows.Value("Name"));
//
// The bounds:
//  - Only tables of stored values are read. A view, a virtual table, a table with columns that
//    compute their values, a trigger or an index under the name of a table the import reads is
//    never read (a view may compute anything, and for good; a computed column nearly so): KindOf
//    tells what the name stands for, and counting or reading it throws EarlierReadEnded
//    (NotATable).
//  - No value SQLite makes on the file's connection, stored, computed or sorted, is longer than
//    valueBytes: a longer one fails its statement before it is made (SQLite's length limit). A
//    column asked for with a width of characters is cut to it by SQLite. The page cache is
//    SQLite's default (2 MB), whatever size the file declares for it.
//  - One step of a statement (a row, or the count of a table) gives up past its bound of work
//    (steps of SQLite's virtual machine; by default 10,000,000 plus 8 for every byte of the file,
//    more than a count, a scan or a sort of any table of the file takes, for a table takes some
//    bytes of the file per row and a few steps per row) or of time (stepTime; the time the window's
//    events take is not counted). It throws EarlierReadEnded (TooLong).
//  - Meanwhile the window's pending events are processed (telvio112::Yield, every few
//    milliseconds), and a stop that they ask for (the user closes the window) ends the read at
//    once: EarlierReadEnded (Stopped).
//  - Another program that holds the file locked longer than the database layer waits (5 s,
//    db::Connection::kBusyTimeoutMs) ends the read with EarlierReadEnded (Busy): the file is busy,
//    not unreadable, and a read later may succeed.
// Every other failure throws db::DbError. A file moved or deleted while it is read is read on
// (SQLite holds it open; nothing follows its name). The file's bytes and modification time stay
// as they were, and nothing is made beside it: a file with a -wal or -journal beside it (a program has it
// open, or ended without closing it) is read from a private copy of the files, made in a
// temporary folder that goes with the object (the copy lets the window's events run too, and is
// stopped as a read is; reading.copying is told as it begins).
#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "db/Database.h"
#include "db/DbError.h"
#include "db/Statement.h"
#include "os/FileSystem.h"

namespace client {

// The longest value read from an earlier version's database: far beyond any name, number,
// message, template or setting the program stores.
inline constexpr qint64 kEarlierValueBytes = 1 << 20;

struct EarlierReading {
    qint64 valueBytes = kEarlierValueBytes;
    // Virtual machine steps one step of a statement may take; 0 for the default above.
    qint64 stepWork = 0;
    std::chrono::milliseconds stepTime{60'000};
    // Asked while the file is read: true ends the read at once.
    std::function<bool()> stopRequested;
    // Told as the private copy of a file with a log beside it begins (it may take a while).
    std::function<void()> copying;
};

// Whether the file may be opened as an earlier version's database: a regular file of at most
// kEarlierDatabaseBytes, looked at by name only (SQLite opens it). A file that is not is never
// opened; the imports of it fail.
os::FileReadFailure CheckEarlierDatabaseFile(const QString& path);

// ComputedTable: a table some of whose columns compute their values (generated columns), which
// is read no more than a view is.
enum class EarlierObjectKind { Missing, Table, View, VirtualTable, ComputedTable, Trigger, Index };

// What a name stands for in the file, and how the file spells it.
struct EarlierObject {
    EarlierObjectKind kind = EarlierObjectKind::Missing;
    QString name;
};

// Why a read ended before its end.
class EarlierReadEnded : public std::runtime_error {
public:
    // Busy: another program held the file locked longer than the layer waits.
    enum class Reason { NotATable, TooLong, Stopped, Busy };
    EarlierReadEnded(Reason reason, EarlierObject object);
    Reason WhyEnded() const { return reason_; }
    // The object read (NotATable: what the name stands for).
    const EarlierObject& Object() const { return object_; }

private:
    Reason reason_;
    EarlierObject object_;
};

class EarlierDatabase {
public:
    // Opens the file read-only (see above); throws db::DbError when it cannot (missing, not a
    // database, a folder, a pipe or a file larger than kEarlierDatabaseBytes) and EarlierReadEnded
    // when the copy of a file with a log beside it is stopped.
    EarlierDatabase(const QString& path, EarlierReading reading);
    ~EarlierDatabase();
    EarlierDatabase(const EarlierDatabase&) = delete;
    EarlierDatabase& operator=(const EarlierDatabase&) = delete;

    // What the name stands for (names compare without regard to case): a table wins over a trigger of
    // the same name.
    EarlierObject KindOf(const QString& name);
    // The rows of a table (with the condition column = value when one is given); throws
    // EarlierReadEnded for a name that is not a table.
    qint64 CountRows(const QString& table, const std::optional<std::pair<QString, QVariant>>& where = {});

    // Whether a table has the column (names compare without regard to case); throws
    // EarlierReadEnded for a name that is not a table.
    bool HasColumn(const QString& table, const QString& column);

    // The columns of a table: each name, in lower case, with the name as the file spells it and the kind its
    // declared type gives.
    struct ColumnInfo {
        QString name;
        db::FieldKind kind = db::FieldKind::Other;
    };
    const std::map<QString, ColumnInfo>& Columns(const EarlierObject& table);

    // Runs one call into SQLite (a prepare or a step) within the bounds of a step (above); a stop
    // asked for before it ends the read without it.
    template <class Call>
    auto Bounded(const EarlierObject& object, Call&& call) -> decltype(call()) {
        StartStep(object);
        try {
            return call();
        } catch (const db::DbError&) {
            ThrowIfEnded(object);
            throw;
        }
    }

    sqlite3* Handle() const;

private:
    class Snapshot;
    void StartStep(const EarlierObject& object);
    bool HasComputedColumns(const EarlierObject& table);
    void ThrowIfEnded(const EarlierObject& object) const;
    static int Progress(void* self);

    EarlierReading reading_;
    std::unique_ptr<Snapshot> snapshot_;
    qint64 callsPerStep_ = 0;
    qint64 calls_ = 0;
    std::chrono::steady_clock::duration stepTime_{};
    std::chrono::steady_clock::time_point stepStart_{};
    std::optional<EarlierReadEnded::Reason> ended_;
    std::map<QString, std::map<QString, ColumnInfo>> columns_;
};

// The rows of one table, in an order, one row read at a time (each step within the file's
// bounds): the columns asked for that the table has, each with the kind of its declared type, or
// as text cut to maxChars characters when that is not 0.
class EarlierRows {
public:
    struct Column {
        QString name;
        int maxChars = 0;
    };
    // orderBy: a column of the table, or empty for the stored order. Throws EarlierReadEnded for a
    // name that is not a table, db::DbError when the table lacks the column to order by.
    EarlierRows(EarlierDatabase& file, const QString& table, const std::vector<Column>& columns, const QString& orderBy,
                const std::optional<std::pair<QString, QVariant>>& where = {});

    bool Eof() const { return eof_; }
    void MoveNext();
    // The rows of the query, counted without reading them.
    qint64 RecordCount();
    // True when the table has the column (and it was asked for).
    bool Has(const QString& column) const;
    // The value of a column of the current row; db::DbError (err::ItemNotFound) for a column
    // that the table lacks, as a recordset has it.
    QVariant Value(const QString& column) const;

private:
    void Step();

    EarlierDatabase& file_;
    EarlierObject table_;
    std::optional<std::pair<QString, QVariant>> where_;
    std::map<QString, std::pair<int, db::FieldKind>> selected_;  // lower-case name: index and kind
    db::Statement statement_;
    bool eof_ = true;
};

}  // namespace client

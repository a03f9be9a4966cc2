#pragma once
// A DAO-style recordset over one SQL query.
//
// Usage:
//   db::Recordset rs(cur, "select * from Jobs where FSMSType = ? order by lID", {typeName});
//   for (; !rs.Eof(); rs.MoveNext()) total += rs.Value("FNumberOfMessages").toLongLong();
//
//   rs.AddNew();                               // a new row, columns unset (NULL / defaults)
//   rs.SetValue("JobRemarksField01", remark);  // texts are cut to the column's width
//   rs.Update();                               // written; rs.LastModified() is its lID
//   rs.MoveLast();                             // the added row is the last row of the recordset
//
//   rs.FindFirst({{"SettingType", db::Op::Eq, key}});   // values are compared, never put into SQL
//   if (!rs.NoMatch()) { rs.Edit(); rs.SetValue("SettingValue", v); rs.Update(); }
//
// (EOF and BOF are C macros, so the members are Eof() and Bof().)
//
// Kinds of recordsets, chosen from the SQL text when it is opened:
//  - Updatable: a plain SELECT of columns of one table (no DISTINCT, GROUP BY, joins, LIMIT, or
//    computed columns). It holds row keys, not rows, and the current row is read by its key when
//    the cursor lands on it. No statement stays open between calls, so writes commit normally.
//    How the keys are held depends on the order (RowPositions.h):
//     - the table's key (no ORDER BY, or "ORDER BY <key> [ASC]"): read through the query in pages
//       of kKeyPageSize positions; opening reads the first page only, and the rows are counted
//       (SELECT count(*), by the table's smallest index where SQLite can) when first needed.
//       "select * from SendJournal" over a million rows opens, appends a row and jumps to its last
//       row in milliseconds;
//     - "ORDER BY <column> [ASC|DESC]" on a column with an index: read in pages from the index.
//       With a WHERE clause the condition is evaluated once, when the recordset is opened (its
//       rows are counted then); more than a few thousand of its rows are read from the index in
//       pages, fewer are sorted at once. Rows of one value come in key order;
//     - any other order (several terms, expressions, a column without an index): every key is
//       read when opened, from one scan of the table sorted by SQLite.
//  - Read-only (everything else, e.g. aggregates, IIf(...) columns): rows are read when opened.
//    AddNew, Edit and Delete throw err::NotUpdatable.
// A page is read from the nearest page read before or after it, or from either end of the order,
// between the rows that bound it, so that a page read later never repeats a row read before.
// Rows added through the recordset appear at its end (after the rows the query returned); rows
// edited stay where they were even if they no longer match the WHERE clause or move in the order;
// deleted rows are skipped. Rows that others delete are skipped too (their positions stay, empty);
// rows others add after the largest key at opening are not seen until Requery(). A row read once
// keeps its position wherever an edit (here or by another writer) moves it in the order, and the
// rows not read yet are counted and placed without it, so every row that nobody moved stays in
// the counted positions, in order. A row of the query that another writer moves or adds where the
// positions are already taken is shown after the others, so that a sweep from first to last gives
// every row once.
// Finds look at the positions from their start in their direction (FindFirst and FindNext
// forwards, FindLast and FindPrevious backwards) and take the first row that meets every
// criterion, whatever has been read so far. A criterion on the row key, or a text compared with
// Eq that at most a few hundred rows of the table hold, goes straight to those rows (by the
// column's index where it has one): finding one reference among a million journal rows, or one
// number in a phone book ordered by name, does not read the others.
//
// Field values (by name, without regard to case, or by index): NULL is a null QVariant, distinct
// from "" and 0. Text columns give QString, integer columns qlonglong, Boolean columns bool,
// date columns double (the OLE date: days since 1899-12-30, local time), REAL double. Columns
// without a declared type (expressions) give what SQLite holds.
//
// Writing: SetValue() converts to the column's kind (text for text columns, cut to the declared
// width without splitting a surrogate pair; whole numbers for integer columns, rounding halves to
// even; 0/1 for Boolean columns, NULL storing 0; a text that is no number for a numeric column
// throws err::DataTypeConversion). Update() writes only the columns that were set.
//
// The grid models use AbsolutePosition/SetAbsolutePosition and RecordCount to fetch visible rows.
//
// Errors: see DbError.h (err::NoCurrentRecord when reading at BOF/EOF or moving past an end,
// err::ItemNotFound for an unknown field, err::UpdateWithoutEdit, err::RecordDeleted after Delete
// until the next move, err::ObjectClosed after Close).
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtGlobal>
#include <cstdint>
#include <memory>
#include <vector>

#include "db/Database.h"

namespace db {

enum class FieldKind { Text, Memo, Long, Double, Date, Boolean, Other };

// A comparison for FindFirst/FindNext. Eq on a null value matches nothing (as "= Null" did);
// use IsNull for rows whose field is NULL. Texts compare without regard to ASCII case, in the
// order the text columns sort in (COLLATE NOCASE: "_" after the letters); a text against a number
// compares as numbers when the text is one. Like uses Jet wildcards.
enum class Op { Eq, Ne, Lt, Le, Gt, Ge, Like, IsNull, IsNotNull };
struct Criterion {
    QString field;
    Op op = Op::Eq;
    QVariant value;
};
using Criteria = std::vector<Criterion>;  // all must hold

class Recordset {
public:
    // Positions per page of keys (updatable recordsets).
    static constexpr qint64 kKeyPageSize = 256;

    Recordset(const Database& database, const QString& sql, const QVariantList& params = {});
    ~Recordset();
    Recordset(Recordset&&) noexcept;
    Recordset& operator=(Recordset&&) noexcept;
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Cursor. An empty recordset has Bof() and Eof() both true; otherwise it opens on the first row.
    void MoveFirst();
    void MoveNext();
    void MovePrevious();
    void MoveLast();
    bool Eof() const;
    bool Bof() const;
    // Number of rows, less those known to be deleted (counts the rows once when needed).
    qint64 RecordCount();
    // 0-based position among the rows as opened plus those added (deleted rows keep their place);
    // -1 at BOF or EOF. SetAbsolutePosition moves there (err::NoCurrentRecord when out of range).
    qint64 AbsolutePosition() const;
    void SetAbsolutePosition(qint64 position);
    // The values of the row at a position (as AbsolutePosition counts), read without moving the
    // cursor or ending an AddNew or Edit: the grids read the rows they show this way. False when
    // the position holds no row (deleted since, or out of range).
    bool ReadRow(qint64 position, std::vector<QVariant>& values);

    // Fields.
    int FieldCount() const;
    QString FieldName(int index) const;
    int FieldIndex(const QString& name) const;  // -1 when there is no such field
    FieldKind FieldType(int index) const;
    int FieldSize(int index) const;  // declared width of a text column; 0 when unbounded/not text
    QVariant Value(const QString& name) const;
    QVariant Value(int index) const;
    // Sets a field of the row being added or edited.
    void SetValue(const QString& name, const QVariant& value);
    void SetValue(int index, const QVariant& value);

    // Editing (updatable recordsets).
    bool Updatable() const;
    void AddNew();
    void Edit();
    void Update();
    void CancelUpdate();
    // Adds one row: AddNew, the caller's values, Update. When setting a value or the write fails,
    // the new row is cancelled before the error goes on, so that a recordset kept open (a run's
    // journal, a bound data control) never holds a half-made row.
    template <typename SetValues>
    void AddRow(SetValues&& setValues) {
        AddNew();
        try {
            setValues();
            Update();
        } catch (...) {
            try {
                CancelUpdate();
            } catch (...) {
            }
            throw;
        }
    }
    void Delete();
    // Key (rowid, the AutoNumber key where the table has one) of the row last written by Update.
    qint64 LastModified() const;
    // Key of the current row (updatable recordsets).
    qint64 CurrentKey() const;

    // Searching: forwards from the first row or from the row after the current one, backwards
    // from the last row or from the row before the current one. On a match the cursor moves there
    // and NoMatch() is false; otherwise the cursor stays and NoMatch() is true (the current row
    // read again: deleted since, it gives err::RecordDeleted).
    void FindFirst(const Criteria& criteria);
    void FindLast(const Criteria& criteria);
    void FindNext(const Criteria& criteria);
    void FindPrevious(const Criteria& criteria);
    bool NoMatch() const;

    // Runs the query again (new rows of others become visible; the cursor goes to the first row).
    void Requery();
    void Close();
    bool IsOpen() const;
    QString Sql() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
    Impl& Checked() const;
};

}  // namespace db

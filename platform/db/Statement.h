#pragma once
// A prepared SQLite statement with QVariant binding, used inside the database layer.
//
//   Statement st(handle, "select SettingValue from Settings where SettingType = ?");
//   st.BindAll({key});
//   while (st.Step()) { QVariant v = st.Column(0); }
//
// Prepare errors throw DbError(err::SyntaxError); step errors are mapped by ThrowSqlite().
//
// A statement on a connection of the layer survives the connection's opening of its file again by
// a new name (Connection::Reopen): it is prepared again, from its text, on the new handle at its
// next use. Its bound values do not survive that: values are bound before each run.
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <cstdint>

#include "db/Recordset.h"

struct sqlite3;
struct sqlite3_stmt;

namespace db {

// Throws the DbError that fits an SQLite result code and the connection's message.
// The statement goes into the error apart from its description (DbError::Statement).
[[noreturn]] void ThrowSqlite(sqlite3* handle, int rc, const QString& statement);

class Connection;

class Statement {
public:
    Statement() = default;
    Statement(sqlite3* handle, const QString& sql, bool persistent = false);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // True for a statement made from SQL (also while it waits to be prepared again).
    bool IsPrepared() const { return stmt_ != nullptr || connection_ != nullptr; }
    sqlite3_stmt* Get() { return Ready(); }
    int ParameterCount();
    int ParameterIndex(const char* name);

    void Bind(int index, const QVariant& value);  // 1-based
    void BindInt64(int index, int64_t value);
    // Binds a text given in UTF-8 (copied): for writers that hold their texts as UTF-8 already.
    void BindText(int index, QByteArrayView utf8);
    // Binds the values to parameters 1..n; throws err::TooFewParameters when n differs from the
    // statement's parameter count (extra named parameters of the layer are allowed via extra).
    void BindAll(const QVariantList& values, int extra = 0);
    // Steps once: true when a row is available, false when done.
    bool Step();
    void Reset();
    // Runs to completion, returns the rows changed.
    int Run();

    int ColumnCount();
    // The value of a result column, converted for the field kind (Other: as SQLite holds it).
    QVariant Column(int index, FieldKind kind = FieldKind::Other) const;
    int64_t ColumnInt64(int index) const;

private:
    friend class Connection;
    friend class StatementByText;
    void Prepare(sqlite3* handle);
    // The prepared statement, prepared again on the connection's handle after a reopen.
    sqlite3_stmt* Ready();
    // Lets the prepared statement go; the next use prepares it again (see above).
    void Release();
    void Link(Connection* connection);
    void Unlink();
    void TakeFrom(Statement& other) noexcept;

    sqlite3* handle_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    QString sql_;
    bool persistent_ = false;
    // The connection that holds the handle, when it is one of the layer's: its statements are a
    // list, so that a reopen reaches each one.
    Connection* connection_ = nullptr;
    Statement* previous_ = nullptr;
    Statement* next_ = nullptr;
};

// Resets a statement when the scope ends, however it ends: a persistent statement left
// stepped would keep its read transaction (and the file's lock) open.
class ResetOnExit {
public:
    explicit ResetOnExit(Statement& statement) : statement_(statement) {}
    ~ResetOnExit() { statement_.Reset(); }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    Statement& statement_;
};

// A statement run by its text on a connection of the layer (Database::Execute, Scalar): prepared
// once and kept by the connection for the next run of the same text (the last few texts), reset
// and cleared of its values when the scope ends. A text in use already (run again inside its own
// run) gets a statement of its own for the scope.
class StatementByText {
public:
    StatementByText(sqlite3* handle, const QString& sql);
    ~StatementByText();
    StatementByText(const StatementByText&) = delete;
    StatementByText& operator=(const StatementByText&) = delete;
    Statement& operator*() { return *st_; }
    Statement* operator->() { return st_; }

private:
    Statement own_;
    Statement* st_ = &own_;
    bool* inUse_ = nullptr;
};

// Kind and text width from a declared column type: TEXT(n) -> Text n; TEXT -> Memo; INTEGER ->
// Long; DATETIME/DATE -> Date; BOOLEAN -> Boolean; REAL/FLOAT/DOUBLE -> Double; other -> Other.
FieldKind KindFromDeclaredType(const char* declType, int* width);

}  // namespace db

#pragma once
// A prepared SQLite statement with QVariant binding, used inside the database layer.
//
//   Statement st(handle, "select SettingValue from Settings where SettingType = ?");
//   st.BindAll({key});
//   while (st.Step()) { QVariant v = st.Column(0); }
//
// Prepare errors throw DbError(err::SyntaxError); step errors are mapped by ThrowSqlite().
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

class Statement {
public:
    Statement() = default;
    Statement(sqlite3* handle, const QString& sql, bool persistent = false);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool IsPrepared() const { return stmt_ != nullptr; }
    sqlite3_stmt* Get() const { return stmt_; }
    int ParameterCount() const;
    int ParameterIndex(const char* name) const;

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

    int ColumnCount() const;
    // The value of a result column, converted for the field kind (Other: as SQLite holds it).
    QVariant Column(int index, FieldKind kind = FieldKind::Other) const;
    int64_t ColumnInt64(int index) const;

private:
    sqlite3* handle_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    QString sql_;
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

// Kind and text width from a declared column type: TEXT(n) -> Text n; TEXT -> Memo; INTEGER ->
// Long; DATETIME/DATE -> Date; BOOLEAN -> Boolean; REAL/FLOAT/DOUBLE -> Double; other -> Other.
FieldKind KindFromDeclaredType(const char* declType, int* width);

}  // namespace db

#pragma once
// Lets a long statement give way to the window while it runs: for as long as a StatementYield
// lives, SQLite calls back during the statements of that connection, and about every interval the
// caller's function runs (the window's pending paint events, for instance), on the same thread.
//
//   db::StatementYield yield(database, [] { RepaintPendingWindows(); });
//   db::Recordset rs(database, searchSql, params);   // the window repaints meanwhile
//
// While the function runs, a statement of the outer code is in the middle of a step, and SQLite
// must not be used on that connection: Statement refuses to prepare or step there (DbError
// err::EngineError, "The database is busy with a query that is running."), and Yielding() tells
// code that would read (a grid painting its rows) to wait for the next paint. The function itself
// must therefore not use that connection; other connections may be used. A StatementYield made
// while another one of the same connection lives does nothing.
//
// A statement that waits for another program's lock on the file (LockWait.h) gives way likewise
// while it waits.
#include <chrono>
#include <functional>

#include "db/Database.h"

struct sqlite3;

namespace db {

class StatementYield {
public:
    StatementYield(const Database& database, std::function<void()> yield,
                   std::chrono::milliseconds interval = std::chrono::milliseconds(30));
    // The same on a connection's handle (inside the database layer).
    StatementYield(sqlite3* handle, std::function<void()> yield, std::chrono::milliseconds interval);
    ~StatementYield();
    StatementYield(const StatementYield&) = delete;
    StatementYield& operator=(const StatementYield&) = delete;

    // True while the yield function of the connection runs (on this thread).
    static bool Yielding(sqlite3* handle);
    // True while a StatementYield of the connection lives (on this thread): its handle is kept.
    static bool Watched(sqlite3* handle);
    // Runs the function of the StatementYield that watches the connection when its interval has
    // passed (for a wait inside a statement of it); nothing when none watches it.
    static void GiveWay(sqlite3* handle);

private:
    static int Progress(void* self);
    void RunWhenDue();

    sqlite3* handle_ = nullptr;
    std::function<void()> yield_;
    std::chrono::steady_clock::duration interval_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace db

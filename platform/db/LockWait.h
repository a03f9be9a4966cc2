#pragma once
// How a connection of the layer waits for another program's lock on its file.
//
// SQLite's own wait (sqlite3_busy_timeout) sleeps longer and longer between its tries (up to
// 100 ms): beside a program that commits its transactions back to back it tries while the lock is
// held nearly every time, and fails after the whole wait although the lock was free most of the
// time, between the other's transactions. This wait tries again every fraction of a millisecond,
// so that the first moment the other program lets the lock go is taken, for as long as the
// connection may wait (milliseconds; 0: no wait, a locked file fails at once).
//
// While it waits, the function of a StatementYield that watches the connection runs about every
// interval (the window repaints meanwhile), as during a long statement; the connection must not be
// used by it (StatementYield.h). A statement that has waited the whole time fails with SQLite's
// SQLITE_BUSY, which the layer raises as LockedByAnotherProgram (DbError.h).
//
//   db::WaitForLocks(handle, 5000);
struct sqlite3;

namespace db {

void WaitForLocks(sqlite3* handle, int milliseconds);
// How long the handle waits now (0 for none, or a handle this never set).
int LockWaitMilliseconds(sqlite3* handle);

}  // namespace db

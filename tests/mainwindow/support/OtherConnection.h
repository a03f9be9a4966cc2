#pragma once
// Another program on the same database file: a SQLite connection of its own (the program's own
// handles on a file all share one connection), for the writes and locks of a second program that
// the program does not see coming.
//
//   mwtest::OtherConnection other(folder.DatabasePath());
//   other.Execute("DELETE FROM SendJournal WHERE lID > 100");
//   other.HoldWriteLock();   // BEGIN EXCLUSIVE until Release() or the end of the object
#include <QString>

struct sqlite3;

namespace mwtest {

class OtherConnection {
public:
    explicit OtherConnection(const QString& path);
    ~OtherConnection();
    OtherConnection(const OtherConnection&) = delete;
    OtherConnection& operator=(const OtherConnection&) = delete;

    // Runs the statements; a statement SQLite refuses fails the test.
    void Execute(const QString& sql);
    void HoldWriteLock();
    void Release();

private:
    sqlite3* handle_ = nullptr;
    bool holding_ = false;
};

}  // namespace mwtest

// Another program on a database file, for tests that need a second process: it opens the file
// with SQLite as any program would (sqlite3, a backup tool, a second instance), does one thing
// and closes its connection, which checkpoints the log and deletes the -wal and -shm files when
// it finds no other connection on the file.
//
//   db_peer write <database> <text>    commits one Templates row with the text; prints the row
//                                      count afterwards
//   db_peer count <database>           prints the number of Templates rows
//   db_peer check <database>           prints what "pragma integrity_check" gives, one line
//   db_peer hold <database>            reads in a transaction it keeps (prints the row count) until
//                                      a line comes on its standard input
//   db_peer writehold <database> <text>  writes as write does, then keeps its connection open
//                                      until a line comes on its standard input
//   db_peer checkpoint <database>      a TRUNCATE checkpoint that waits for nobody; prints SQLite's
//                                      three figures: "<busy> <frames in the log> <frames in the file>"
// Exit status 0 on success; 1 and SQLite's message on stderr otherwise.
#include <sqlite3.h>

#include <cstdio>
#include <cstring>

namespace {

int Fail(sqlite3* handle, const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, handle ? sqlite3_errmsg(handle) : "no connection");
    sqlite3_close_v2(handle);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool writeHold = argc >= 2 && std::strcmp(argv[1], "writehold") == 0;
    if (writeHold) argv[1] = const_cast<char*>("write");
    if (argc < 3 || (std::strcmp(argv[1], "write") == 0 && argc < 4)) {
        std::fprintf(stderr, "usage: db_peer write <database> <text> | count <database> | check <database>\n");
        return 2;
    }
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(argv[2], &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) != SQLITE_OK)
        return Fail(handle, "open");
    sqlite3_busy_timeout(handle, 10000);
    sqlite3_stmt* st = nullptr;
    if (std::strcmp(argv[1], "checkpoint") == 0) {
        sqlite3_busy_timeout(handle, 0);
        if (sqlite3_prepare_v2(handle, "pragma wal_checkpoint(truncate)", -1, &st, nullptr) != SQLITE_OK ||
            sqlite3_step(st) != SQLITE_ROW)
            return Fail(handle, "checkpoint");
        std::printf("%d %d %d\n", sqlite3_column_int(st, 0), sqlite3_column_int(st, 1), sqlite3_column_int(st, 2));
        sqlite3_finalize(st);
        return sqlite3_close(handle) == SQLITE_OK ? 0 : Fail(handle, "close");
    }
    if (std::strcmp(argv[1], "check") == 0) {
        if (sqlite3_prepare_v2(handle, "pragma integrity_check", -1, &st, nullptr) != SQLITE_OK)
            return Fail(handle, "prepare");
        bool first = true;
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::printf("%s%s", first ? "" : "; ", reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            first = false;
        }
        std::printf("\n");
        sqlite3_finalize(st);
        return sqlite3_close(handle) == SQLITE_OK ? 0 : Fail(handle, "close");
    }
    const bool hold = std::strcmp(argv[1], "hold") == 0;
    if (hold && sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return Fail(handle, "begin");
    if (std::strcmp(argv[1], "write") == 0) {
        if (sqlite3_prepare_v2(handle, "insert into Templates (Message) values (?)", -1, &st, nullptr) != SQLITE_OK)
            return Fail(handle, "prepare");
        sqlite3_bind_text(st, 1, argv[3], -1, SQLITE_TRANSIENT);
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) return Fail(handle, "insert");
    }
    if (sqlite3_prepare_v2(handle, "select count(*) from Templates", -1, &st, nullptr) != SQLITE_OK)
        return Fail(handle, "prepare");
    if (sqlite3_step(st) != SQLITE_ROW) {
        sqlite3_finalize(st);
        return Fail(handle, "count");
    }
    std::printf("%lld\n", static_cast<long long>(sqlite3_column_int64(st, 0)));
    std::fflush(stdout);
    sqlite3_finalize(st);
    if (hold || writeHold) {
        char line[16];
        (void)std::fgets(line, sizeof line, stdin);
        if (hold) sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
    }
    if (sqlite3_close(handle) != SQLITE_OK) return Fail(handle, "close");
    return 0;
}

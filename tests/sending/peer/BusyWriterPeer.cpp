// Another program that writes to a database file without a pause, as a logger or a sync tool
// might: plain SQLite with the usual 5 s wait for locks, one transaction of 100 rows after the
// other, each begun as soon as the last one has committed.
//
//   busy_writer_peer <database>
// It prints "writing" once its first transaction has committed, and stops at the end of its
// standard input (after the transaction it is in), printing the number of transactions it
// committed. Exit status 0; 1 and SQLite's message on stderr when it cannot open the file. A
// transaction that fails for the lock is rolled back and made again.
#include <poll.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>

namespace {

bool InputEnded() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 0) <= 0) return false;
    char c;
    return read(STDIN_FILENO, &c, 1) <= 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: busy_writer_peer <database>\n");
        return 2;
    }
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(argv[1], &handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "open: %s\n", sqlite3_errmsg(handle));
        return 1;
    }
    sqlite3_busy_timeout(handle, 5000);
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* trim = nullptr;
    if (sqlite3_prepare_v2(handle, "insert into Templates (Message) values (?)", -1, &insert, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(handle, "delete from Templates where ID <= last_insert_rowid() - 1000", -1, &trim,
                           nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(handle));
        return 1;
    }
    long committed = 0;
    while (!InputEnded()) {
        bool ok = sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        for (int i = 0; ok && i < 100; ++i) {
            sqlite3_bind_text(insert, 1, "a line another program keeps", -1, SQLITE_STATIC);
            ok = sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
        }
        // The table stays small: the rows of earlier transactions go.
        ok = ok && sqlite3_step(trim) == SQLITE_DONE;
        sqlite3_reset(trim);
        ok = ok && sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok) {
            sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
            continue;
        }
        if (++committed == 1) {
            std::printf("writing\n");
            std::fflush(stdout);
        }
    }
    std::printf("%ld\n", committed);
    sqlite3_finalize(insert);
    sqlite3_finalize(trim);
    sqlite3_close(handle);
    return 0;
}

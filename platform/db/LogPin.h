#pragma once
// The pin of a connection's log: it takes every commit of the connection into the file itself
// right after the commit, without a sync of the file on the committing thread, so that between the
// program's write transactions a copy of the bare file is whole and current (Connection.h).
//
// SQLite's checkpoint copies the log's frames into the file and syncs the file; once every frame is
// in the file, the next write transaction starts the log over from its beginning and syncs the
// log's new header in that commit. It may start the log over only while no reader uses a part of
// it (it needs the exclusive read locks 1..N of the log's index), and a checkpoint takes frames up
// to the oldest reader's mark. Two private SQLite handles of the connection on its file (opened by
// the name the connection's handle opened it by; never shared, never in the connection registry;
// they run none of the layer's statements) use that: after each commit, off the committing thread
// (SyncWorker.h), a round
//   1. begins a read transaction (a read of page 1) on the handle that holds no pin, at the log's
//      end, and then ends the other's, once pages that went into the file unsynced are on the disk
//      (a reader of a log that is all in the file reads the file alone: it takes no mark in the
//      log and keeps nobody from starting it over): while the file lacks a synced page, one of
//      them holds a mark at or after every frame, so no program starts the log over meanwhile
//      (and in between the new commit's frames are not in the file, which keeps any writer from
//      starting it over too);
//   2. syncs the log (through the free handle's file of it: what synchronous=FULL adds to a commit
//      in WAL mode; a commit made durable in the background is durable from here on);
//   3. checkpoints PASSIVE through the free handle, whose synchronous is OFF: the frames up to the
//      pin's mark (every frame synced in 2) go into the file through the page cache, without
//      SQLite's syncs; the file is then whole and current. Not when a commit has come after the
//      pin's mark (unless a commit waits for the round): SQLite's checkpoint takes each page's
//      newest frame only, so one up to the mark would leave out the pages that commit wrote again
//      and write the others, and the file alone would hold part of a transaction; the next round
//      takes them all;
//   4. when no later commit waits, syncs the file (fdatasync), still off the committing thread.
// The round of a commit not made durable in the background is left for later when the connection
// has begun its next transaction before the round would run: between the program's transactions
// the file is whole all the same (that transaction's commit has a round that takes both, and one
// that ends without a commit sets the round off), and a run of transactions (a delete, an import)
// syncs no log for each of its commits.
// Commits only append to the log while the pin holds, and sync no log header. A power cut: the log
// is never started over or truncated before the file's pages are synced (the pin holds until then:
// LetGo syncs the file first), and after a crash SQLite rebuilds the log's index from the log and
// takes every frame into the file again, so that frames that went in unsynced are not lost.
// A log that has grown past kLogBoundFrames is synced into the file and the pin let go in the
// round of that commit, which the committing thread waits for: the next commit starts the log over.
//
// Another program's reader holds its own mark: the frames after it stay in the log until it lets
// go (the connection's idle checkpoint tries again; meanwhile the file alone may hold part of a
// transaction, as with SQLite's own checkpoints). Another program's checkpoint can take every frame
// (syncing the file itself) but cannot start the log over while the pin holds.
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

class DatabaseFile;

class LogPin {
public:
    // A log of more frames than this is started over at the next commit (see above).
    static constexpr int kLogBoundFrames = 16384;

    // whole: the connection's mark of a file that alone holds every committed row; a round sets it
    // when it has taken every frame into the file and no commit has followed.
    LogPin(std::shared_ptr<DatabaseFile> file, std::atomic<bool>& whole);
    ~LogPin();
    LogPin(const LogPin&) = delete;
    LogPin& operator=(const LogPin&) = delete;

    // A commit of the connection: the file lacks it (from the connection's log hook).
    void Behind();
    // Behind(), and the round that takes the commit into the file is scheduled. name: the name the
    // connection's handle opened the file by (its log is beside it); frames: the log's length after
    // the commit. durable, when given, gets the round's outcome for a commit made durable in the
    // background: SQLite's result code of the log's sync, once the rows are in the file too. False
    // when the pin's handles cannot be opened by that name: no round is scheduled.
    bool Committed(const QString& name, int frames, std::future<int>* durable);
    // The connection has begun a transaction, and has ended one without a commit: the round of a
    // commit not made durable in the background is left to the end of the program's next
    // transaction when that has begun before the round would run (the file is whole between the
    // program's transactions; a run of them syncs no log for each commit).
    void TransactionBegins();
    void TransactionEnded();
    // True while a round is scheduled or runs (not while one is left for later).
    bool Busy() const;
    // Waits for the rounds, syncs the file when pages went into it unsynced, and lets the pin go, so
    // that the log may be started over or truncated. False, the pin holding, when the file could not
    // be synced.
    bool LetGo();
    // LetGo(), then the handles are closed (before the connection's own handle closes or another one
    // replaces it); the next Committed() opens them again. False when the file could not be synced.
    bool Close();

private:
    struct Private {
        sqlite3* handle = nullptr;
        sqlite3_stmt* begin = nullptr;
        sqlite3_stmt* read = nullptr;
        sqlite3_stmt* end = nullptr;
        bool reading = false;
    };
    struct Ticket {
        std::uint64_t commit;
        std::promise<int> outcome;
    };

    bool OpenHandles(const QString& name);
    void CloseHandles();
    void Schedule();
    void Work();
    void Finished();
    // One round (see above) for the commits up to target and the log's length after them; whole:
    // every frame went into the file. settle: a commit waits for it (made durable in the
    // background, or the log's bound reached).
    int Round(int frames, std::uint64_t target, bool settle, bool* whole);
    int SyncFile();

    const std::shared_ptr<DatabaseFile> file_;
    std::atomic<bool>& whole_;

    // Held by a round and by whatever touches the handles.
    std::mutex work_;
    Private handles_[2];
    QString name_;
    int pinned_ = -1;        // the handle holding the pin; -1 none
    bool unsynced_ = false;  // pages went into the file that are not synced yet

    mutable std::mutex mutex_;
    std::condition_variable progress_;
    bool open_ = false;
    bool scheduled_ = false;
    bool transaction_ = false;      // the connection has begun a transaction since its last commit
    bool deferred_ = false;         // a round was left to the end of that transaction
    std::uint64_t requested_ = 0;   // the commits a round was asked for
    std::uint64_t covered_ = 0;     // of them, those a round has ended for
    std::uint64_t generation_ = 0;  // every commit of the connection's
    int frames_ = 0;
    std::deque<Ticket> tickets_;
};

}  // namespace db

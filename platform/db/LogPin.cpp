#include "db/LogPin.h"

#include <sqlite3.h>

#include <system_error>
#include <utility>

#include "db/Connection.h"
#include "db/DatabaseFile.h"
#include "db/SyncWorker.h"

namespace db {

namespace {

// Runs a prepared statement of a pin's handle once; true when it ran to its end.
bool Run(sqlite3_stmt* statement) {
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

// Syncs the open file of the handle's database (SQLITE_FCNTL_FILE_POINTER) or of its log
// (SQLITE_FCNTL_JOURNAL_POINTER) through its VFS, as SQLite's own syncs go.
int Sync(sqlite3* handle, int which) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(handle, "main", which, &file) != SQLITE_OK || !file || !file->pMethods)
        return SQLITE_IOERR_FSYNC;
    return file->pMethods->xSync(file, SQLITE_SYNC_NORMAL);
}

bool Begin(sqlite3* handle, sqlite3_stmt* begin, sqlite3_stmt* read, sqlite3_stmt* end) {
    if (Run(begin) && Run(read)) return true;
    if (sqlite3_get_autocommit(handle) == 0) Run(end);
    return false;
}

}  // namespace

LogPin::LogPin(std::shared_ptr<DatabaseFile> file, std::atomic<bool>& whole) : file_(std::move(file)), whole_(whole) {}

LogPin::~LogPin() {
    Close();
}

bool LogPin::OpenHandles(const QString& name) {
    for (Private& pin : handles_) {
        if (sqlite3_open_v2(name.toUtf8().constData(), &pin.handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE,
                            nullptr) != SQLITE_OK) {
            CloseHandles();
            return false;
        }
        // Never the one to checkpoint when it closes: the connection's own handle closes after it,
        // and decides (a file that moved where another program wrote must not get this log).
        sqlite3_db_config(pin.handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        Connection::RunSafely(pin.handle);
        // Its checkpoints make none of SQLite's syncs: the round syncs the log before and the file
        // after them.
        if (sqlite3_exec(pin.handle, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(pin.handle, "BEGIN", -1, &pin.begin, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(pin.handle, "PRAGMA schema_version", -1, &pin.read, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(pin.handle, "COMMIT", -1, &pin.end, nullptr) != SQLITE_OK) {
            CloseHandles();
            return false;
        }
        // A read opens the log in the handle: from then on its file of the log can be synced.
        if (!Begin(pin.handle, pin.begin, pin.read, pin.end) || !Run(pin.end)) {
            CloseHandles();
            return false;
        }
    }
    name_ = name;
    pinned_ = -1;
    return true;
}

void LogPin::CloseHandles() {
    for (Private& pin : handles_) {
        if (pin.reading) Run(pin.end);
        sqlite3_finalize(pin.begin);
        sqlite3_finalize(pin.read);
        sqlite3_finalize(pin.end);
        sqlite3_close_v2(pin.handle);
        pin = Private();
    }
    pinned_ = -1;
}

void LogPin::Behind() {
    std::lock_guard lock(mutex_);
    whole_ = false;
    ++generation_;
}

bool LogPin::Committed(const QString& name, int frames, std::future<int>* durable) {
    Behind();
    bool open = false;
    {
        std::lock_guard lock(mutex_);
        open = open_;
    }
    if (!open) {
        // No round runs while the handles are closed.
        std::lock_guard work(work_);
        if (!OpenHandles(name)) return false;
        // The name must still lead to the connection's file once the handles are open: another
        // file put at the name in between would get this log's pages.
        if (!file_->IsNamedBy(name)) {
            CloseHandles();
            return false;
        }
        std::lock_guard lock(mutex_);
        open_ = true;
    } else if (name != name_) {
        return false;  // opened by a name the connection's handle no longer has (it closes them first)
    }
    bool start = false;
    std::uint64_t commit = 0;
    {
        std::lock_guard lock(mutex_);
        commit = ++requested_;
        frames_ = frames;
        transaction_ = false;  // the one that committed
        deferred_ = false;     // the round of this commit takes the earlier ones too
        if (durable) {
            std::promise<int> outcome;
            *durable = outcome.get_future();
            tickets_.push_back({commit, std::move(outcome)});
        }
        start = !scheduled_;
        scheduled_ = true;
    }
    if (start) Schedule();
    if (frames >= kLogBoundFrames) {
        // The next commit starts the log over: once this round has synced the file and let the pin go.
        std::unique_lock lock(mutex_);
        progress_.wait(lock, [&] { return covered_ >= commit; });
    }
    return true;
}

void LogPin::TransactionBegins() {
    std::lock_guard lock(mutex_);
    transaction_ = true;
}

void LogPin::TransactionEnded() {
    bool start = false;
    {
        std::lock_guard lock(mutex_);
        transaction_ = false;
        start = deferred_ && !scheduled_;
        if (start) {
            deferred_ = false;
            scheduled_ = true;
        }
    }
    if (start) Schedule();
}

bool LogPin::Busy() const {
    std::lock_guard lock(mutex_);
    return scheduled_;
}

void LogPin::Schedule() {
    // The worker holds no share of the pin: the connection holds it while a round is scheduled
    // (LetGo waits for the rounds' end before it may go), and it goes on the connection's thread.
    // Were the worker's task the last holder, the pin (and with it the file's object) would go on
    // the worker, a moment after the connection closed, and at the program's end in the middle of
    // its exit.
    LogPin* pin = this;
    try {
        SyncWorker::Run([pin] { pin->Work(); }, [pin] { pin->Finished(); });
    } catch (const std::system_error&) {
        // No thread to be had: the round runs here.
        Work();
        Finished();
    }
}

void LogPin::Work() {
    std::lock_guard work(work_);
    for (;;) {
        std::uint64_t target = 0, generation = 0;
        int frames = 0;
        bool settle = false;  // a commit waits for this round: it takes its commits into the file
        {
            std::unique_lock lock(mutex_);
            target = requested_;
            generation = generation_;
            frames = frames_;
            settle = !tickets_.empty() || frames >= kLogBoundFrames;
            // Commits not made durable in the background, while the program has begun its next
            // transaction: their round is left to that transaction's end (its commit's round, or
            // TransactionEnded()). The file is whole between the program's transactions all the
            // same, and a run of transactions (a delete, an import) syncs no log for each commit.
            if (transaction_ && !settle) {
                deferred_ = true;
                lock.unlock();
                if (unsynced_ && SyncFile() == SQLITE_OK) unsynced_ = false;
                return;
            }
        }
        bool whole = false;
        const int rc = handles_[0].handle ? Round(frames, target, settle, &whole) : SQLITE_IOERR_FSYNC;
        {
            std::lock_guard lock(mutex_);
            covered_ = target;
            while (!tickets_.empty() && tickets_.front().commit <= target) {
                tickets_.front().outcome.set_value(rc);
                tickets_.pop_front();
            }
            if (whole && generation == generation_) whole_ = true;
            progress_.notify_all();
            if (requested_ != target) continue;
        }
        // Nothing waits: the file's pages go onto the disk now (a failure leaves that to LetGo).
        if (unsynced_ && SyncFile() == SQLITE_OK) unsynced_ = false;
        std::lock_guard lock(mutex_);
        if (requested_ == target) return;
    }
}

void LogPin::Finished() {
    {
        std::lock_guard lock(mutex_);
        // A commit that came after the last round's look, or one left for later whose transaction
        // has ended meanwhile: another turn, on the thread now free.
        if (deferred_ && !transaction_) deferred_ = false;
        if (requested_ == covered_ || deferred_) {
            scheduled_ = false;
            progress_.notify_all();
            return;
        }
    }
    Schedule();
}

int LogPin::Round(int frames, std::uint64_t target, bool settle, bool* whole) {
    *whole = false;
    // 1. The pin at the log's end, taken over by the handle that does not hold it.
    const int next = pinned_ == 0 ? 1 : 0;
    Private& taking = handles_[next];
    bool moved = false;
    if (Begin(taking.handle, taking.begin, taking.read, taking.end)) {
        // The old pin goes once the pages that went into the file unsynced are on the disk: the
        // new one may hold no mark in the log (SQLite reads a log that is all in the file from the
        // file alone, and such a reader keeps no writer from starting the log over).
        if (unsynced_ && SyncFile() == SQLITE_OK) unsynced_ = false;
        if (unsynced_) {
            Run(taking.end);  // the old pin holds, and this round takes nothing into the file
        } else {
            taking.reading = true;
            if (pinned_ >= 0) {
                Run(handles_[pinned_].end);
                handles_[pinned_].reading = false;
            }
            pinned_ = next;
            moved = true;
        }
    }
    Private& free = handles_[pinned_ == 0 ? 1 : 0];
    // 2. The log on the disk.
    const int rc = Sync(free.handle, SQLITE_FCNTL_JOURNAL_POINTER);
    // 3. Its frames into the file, only while a pin keeps the log from being started over, and only
    // into the file the handles opened (a file that moved meanwhile is the connection's to decide on).
    if (rc != SQLITE_OK || !moved || !file_->IsNamedBy(name_)) return rc;
    if (!settle) {
        // A commit after the pin's: where its frames hold newer versions of pages of the earlier
        // ones, a checkpoint up to the pin leaves those pages out and writes the others, and the
        // file alone would hold part of a transaction. The next round takes them all.
        std::lock_guard lock(mutex_);
        if (requested_ != target) return rc;
    }
    int log = -1, done = -1;
    const int checkpoint = sqlite3_wal_checkpoint_v2(free.handle, "main", SQLITE_CHECKPOINT_PASSIVE, &log, &done);
    if (checkpoint == SQLITE_OK && done > 0) unsynced_ = true;
    *whole = checkpoint == SQLITE_OK && log >= 0 && log == done;
    if (frames >= kLogBoundFrames && SyncFile() == SQLITE_OK) {
        unsynced_ = false;
        Run(handles_[pinned_].end);
        handles_[pinned_].reading = false;
        pinned_ = -1;
    }
    return rc;
}

int LogPin::SyncFile() {
    for (Private& pin : handles_)
        if (pin.handle) return Sync(pin.handle, SQLITE_FCNTL_FILE_POINTER);
    return SQLITE_IOERR_FSYNC;
}

bool LogPin::LetGo() {
    {
        std::unique_lock lock(mutex_);
        progress_.wait(lock, [&] { return !scheduled_; });
    }
    std::lock_guard work(work_);
    if (unsynced_) {
        if (SyncFile() != SQLITE_OK) return false;
        unsynced_ = false;
    }
    for (Private& pin : handles_) {
        if (!pin.reading) continue;
        Run(pin.end);
        pin.reading = false;
    }
    pinned_ = -1;
    // A round left for later: the connection's checkpoint that follows takes its commits.
    std::lock_guard lock(mutex_);
    deferred_ = false;
    covered_ = requested_;
    return true;
}

bool LogPin::Close() {
    const bool synced = LetGo();
    std::lock_guard work(work_);
    CloseHandles();
    unsynced_ = false;
    std::lock_guard lock(mutex_);
    open_ = false;
    return synced;
}

}  // namespace db

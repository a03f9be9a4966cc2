/*
 * Answers gateway requests from accounts, number authorizations and messages held in memory, and
 * can keep them in a state file plus a change file of appended lines. A request that changes
 * something is planned, numbered, written to the change file if one is kept, and then applied, all
 * under commitMutex_, so that a failed write leaves the model as it was. One thread appends lines,
 * another syncs them, and a third at times writes the whole state so that the change file can
 * start again. Locks nest in the order compactMutex_, commitMutex_, writeMutex_, mutex_.
 */
#include "GatewayModel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QTimeZone>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unordered_set>

#include "RequestLimits.h"
#include "StateFile.h"

namespace gatewaysim {
namespace {

// The longest text message: nine concatenated parts.
constexpr qsizetype kMaxTextLength = 1377;

// HandleRequest plans a send only for the methods listed here. The comparison is on the exact
// text, so "2" is not "02".
bool IsSendMethod(const QByteArray& method) {
    static const std::vector<QByteArray> kSend = {"02", "03", "04", "05", "06", "07",
                                                  "10", "12", "13", "14", "15", "17"};
    return std::find(kSend.begin(), kSend.end(), method) != kSend.end();
}

// The methods whose message is the binary payload itself (as the component checks them). A
// binary data message ("06") carries its content as hexadecimal message data or as a payload.
bool NeedsBinaryData(const QByteArray& method) {
    return method == "03" || method == "04" || method == "05" || method == "12";
}

// What one message of a send method costs, as the client's price list tells the user: a picture
// message three credits, every other message one.
double MessageCost(const QByteArray& method) {
    return method == "04" ? 3 : 1;
}

// What the gateway's SMS with an unlock code costs.
constexpr double kUnlockCodeCost = 1;

// The change file is folded into the state file once it is larger than the state file (so that a
// start reads at most about twice the state), and not before it holds this much.
constexpr qint64 kLeastChangesToCompact = 8 * 1024 * 1024;
// After a compaction failed (a full disk), the next one waits this long.
constexpr std::chrono::seconds kCompactRetry{30};

using Clock = std::chrono::steady_clock;

QByteArray Encoded(const QString& path) {
    return QFile::encodeName(path);
}

// Repeats write() until everything is out, since one call may take only part of the bytes. On
// failure some bytes may already be in the file; AppendLines cuts them off again. The error is set
// only when the result is false.
bool WriteAll(int fd, const QByteArray& bytes, int* error) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 sets no errno, so it is reported as a full disk rather than with a stale
        // error, and the loop cannot spin on it.
        if (n <= 0) {
            *error = n < 0 ? errno : ENOSPC;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

QString ErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The shortest digits that read back as the same value, without an exponent: 12.5 gives "12.5" and
// 3 gives "3".
QByteArray FormatNumber(double value) {
    return QByteArray::number(value, 'f', QLocale::FloatingPointShortest);
}

// A mobile number in the one form the gateway compares numbers in: "+" at the start becomes the
// international prefix "00", only the digits stay, a Swiss mobile number written nationally
// (076, 078 or 079 and at most ten digits) gets the prefix 0041, a national number one more "0"
// and a number without any prefix "00". A number in that form stays as it is.
QByteArray ComparableNumber(const QByteArray& number) {
    // "+41 79 123 45 67", "079 123 45 67" and "41791234567" all end as "0041791234567", which is
    // what lets a deactivation find a message whose recipient was written another way.
    QByteArray digits;
    if (number.startsWith('+')) digits = "00";
    for (qsizetype i = number.startsWith('+') ? 1 : 0; i < number.size(); ++i) {
        if (number.at(i) >= '0' && number.at(i) <= '9') digits += number.at(i);
    }
    // A "+" without any digit would leave just the prefix "00"; it counts as no number, and
    // PlanDeactivation skips an empty one.
    if (number.startsWith('+') && digits.size() == 2) return QByteArray();
    // The leading 0 is replaced, not kept: "0791234567" becomes "0041" and "791234567". Longer
    // digit strings that start the same way fall through to the rules below.
    if (digits.size() <= 10 && (digits.startsWith("076") || digits.startsWith("078") || digits.startsWith("079")))
        digits = "0041" + digits.mid(1);
    // This test must come before the one for a single 0, or a number already in the common form
    // would grow by a zero each time it is converted. "0311234567" becomes "00311234567" and then
    // stays.
    if (digits.isEmpty() || digits.startsWith("00")) return digits;
    if (digits.startsWith('0')) return '0' + digits;
    return "00" + digits;
}

}  // namespace

GatewayModel::GatewayModel() : clock_([] { return QDateTime::currentDateTimeUtc(); }) {}

// The order matters. The writer is joined before the compactor because a write turn may still
// start a compaction thread. Once no thread is left, FlushState writes and syncs what remains, and
// the descriptor is closed last because that flush needs it.
GatewayModel::~GatewayModel() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (writer_.joinable()) writer_.join();
    if (syncer_.joinable()) syncer_.join();
    if (compactor_.joinable()) compactor_.join();  // a compaction under way ends first
    FlushState();
    std::lock_guard writing(writeMutex_);
    if (changesFd_ >= 0) ::close(changesFd_);
    changesFd_ = -1;
}

// An account with the same userKey is replaced. The change is made in memory and queued for the
// writer thread, without waiting for the file as a request does. Holding commitMutex_ keeps it
// from falling between the planning and the applying of a request, which would then overwrite it
// with its own copy of the account.
void GatewayModel::AddAccount(const Account& account) {
    std::lock_guard commit(commitMutex_);
    std::lock_guard lock(mutex_);
    accounts_[account.userKey] = account;
    StateChange change;
    change.accounts.push_back(account);
    RecordLocked(std::move(change));
}

std::optional<Account> GatewayModel::FindAccount(const QByteArray& userKey) const {
    std::lock_guard lock(mutex_);
    auto it = accounts_.find(userKey);
    if (it == accounts_.end()) return std::nullopt;
    return it->second;
}

std::vector<Account> GatewayModel::Accounts() const {
    std::lock_guard lock(mutex_);
    std::vector<Account> out;
    for (const auto& [key, account] : accounts_) out.push_back(account);
    return out;
}

// An unknown userKey is ignored. The change carries the whole account, not just the balance, so
// reading it back needs no earlier line for that account.
void GatewayModel::SetBalance(const QByteArray& userKey, double balance) {
    std::lock_guard commit(commitMutex_);
    std::lock_guard lock(mutex_);
    auto it = accounts_.find(userKey);
    if (it == accounts_.end()) return;
    it->second.balance = balance;
    StateChange change;
    change.accounts.push_back(it->second);
    RecordLocked(std::move(change));
}

double GatewayModel::Balance(const QByteArray& userKey) const {
    std::lock_guard lock(mutex_);
    auto it = accounts_.find(userKey);
    return it == accounts_.end() ? 0 : it->second.balance;
}

// Creates the entry if the number is new and leaves an existing unlock code in place. The same
// number has separate states for notification true and false, since the flag is part of the key.
void GatewayModel::SetAuthState(const QByteArray& userKey, const QByteArray& number, bool notification,
                                AuthState state) {
    std::lock_guard commit(commitMutex_);
    std::lock_guard lock(mutex_);
    NumberState& n = numbers_[{userKey, number, notification}];
    n.state = state;
    StateChange change;
    change.numbers.push_back({userKey, number, notification, n.state, n.unlockCode});
    RecordLocked(std::move(change));
}

// A number nobody has set or asked a code for counts as Locked; looking it up adds no entry.
AuthState GatewayModel::GetAuthState(const QByteArray& userKey, const QByteArray& number, bool notification) const {
    std::lock_guard lock(mutex_);
    auto it = numbers_.find({userKey, number, notification});
    return it == numbers_.end() ? AuthState::Locked : it->second.state;
}

QByteArray GatewayModel::UnlockCode(const QByteArray& userKey, const QByteArray& number, bool notification) const {
    std::lock_guard lock(mutex_);
    auto it = numbers_.find({userKey, number, notification});
    return it == numbers_.end() ? QByteArray() : it->second.unlockCode;
}

// The rules are not part of the recorded state. They apply to messages accepted from now on,
// because PlanSend stores the matching rule with each message.
void GatewayModel::SetDeliveryRules(std::vector<DeliveryRule> rules) {
    std::lock_guard lock(mutex_);
    rules_ = std::move(rules);
}

std::vector<StoredMessage> GatewayModel::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

// Raising messagesReplaced_ tells an inquiry that is between two chunks that the indexes it holds
// are void. The index maps hold positions in messages_, so they have to be rebuilt under the same
// lock.
void GatewayModel::ClearMessages() {
    std::lock_guard commit(commitMutex_);
    std::lock_guard lock(mutex_);
    messages_.clear();
    ++messagesReplaced_;
    IndexAllLocked();
    StateChange change;
    change.clearedMessages = true;
    RecordLocked(std::move(change));
}

ModelState GatewayModel::State() const {
    std::lock_guard lock(mutex_);
    return StateLocked();
}

std::size_t GatewayModel::MessageCount() const {
    std::lock_guard lock(mutex_);
    return messages_.size();
}

// The caller must hold mutex_. The result is a separate snapshot, so Compact can write it out
// after the lock is released.
ModelState GatewayModel::StateLocked() const {
    ModelState state;
    for (const auto& [key, account] : accounts_) state.accounts.push_back(account);
    for (const auto& [key, number] : numbers_)
        state.numbers.push_back({key.userKey, key.number, key.notification, number.state, number.unlockCode});
    state.messages = messages_;
    return state;
}

// Loads the state under path if the file exists, replacing what the model holds; otherwise writes
// the present state there. Failures to open or write throw before stateFile_ is set, so recording
// does not start on a file that cannot be used.
void GatewayModel::KeepStateIn(const QString& path) {
    const QString changesPath = ChangesFileOf(path);
    std::optional<StoredState> stored;
    if (QFileInfo::exists(path)) stored = ReadState(path);
    std::lock_guard commit(commitMutex_);  // in the writer's order: commitMutex_, writeMutex_, mutex_
    std::lock_guard writing(writeMutex_);
    std::lock_guard lock(mutex_);
    if (stored) {
        accounts_.clear();
        for (const Account& account : stored->state.accounts) accounts_[account.userKey] = account;
        numbers_.clear();
        for (const NumberAuthorization& n : stored->state.numbers)
            numbers_[{n.userKey, n.number, n.notification}] = {n.state, n.unlockCode};
        messages_ = std::move(stored->state.messages);
        ++messagesReplaced_;
        IndexAllLocked();
        // Numbering goes on from the last stored change, so new lines carry higher numbers than
        // those already in the files.
        changes_ = stored->sequence;
    }
    if (!stored) {
        // A new state file, written at once (so that a folder or file that cannot be written
        // shows now), with an empty change file: one left beside a state file that was deleted
        // belongs to nothing any more.
        WriteStateFile(path, StateLocked(), changes_);
        const os::WholeFileWriter::Result result = os::WriteFileWhole(changesPath, QByteArray());
        if (!result.Ok()) throw std::runtime_error(os::WholeFileFailureDescription(changesPath, result).toStdString());
    }
    // With O_APPEND each write goes to the current end of the file, also after a truncation, so
    // cutting off a partial line needs no seek.
    const int fd = ::open(Encoded(changesPath).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) throw std::runtime_error("cannot write " + changesPath.toStdString() + ": " + std::strerror(errno));
    // A line cut off when an earlier process ended goes, so that the next one starts a line.
    if (stored && stored->changesCutAtEnd && ::ftruncate(fd, stored->changesBytes) != 0) {
        const int error = errno;
        ::close(fd);
        throw std::runtime_error("cannot write " + changesPath.toStdString() + ": " + std::strerror(error));
    }
    struct stat st {};
    ::fstat(fd, &st);
    changesFd_ = fd;
    // What is in the file at the start counts as synced. A later failed sync therefore cuts back
    // to this size at most and leaves the earlier lines alone.
    fileBytes_ = syncedBytes_ = st.st_size;
    stateFileBytes_ = stored ? stored->stateFileBytes : QFileInfo(path).size();
    // A state file that is not stored by lines is due for rewriting whatever the size of the
    // change file; the writer's first turn starts that compaction.
    compactSoon_ = stored && !stored->stateFileByLines;
    stateFile_ = path;
    changesFile_ = changesPath;
    if (!writer_.joinable()) writer_ = std::thread([this] { StateWriterLoop(); });
    if (!syncer_.joinable()) syncer_ = std::thread([this] { StateSyncLoop(); });
    if (compactSoon_) changed_.notify_all();
}

// Needs mutex_ held, so that numbers are given in the order in which changes enter pending_.
// Without a state file it returns 0, which HandleRequest takes as nothing to write; real numbers
// start above 0.
unsigned long long GatewayModel::RecordLocked(StateChange&& change) {
    if (stateFile_.isEmpty()) return 0;
    change.seq = ++changes_;
    change.time = QDateTime::currentDateTimeUtc();
    pending_.push_back(std::move(change));
    changed_.notify_all();
    return changes_;
}

// Runs with commitMutex_ held by the caller and mutex_ free, since WriteTurn takes mutex_ itself.
// True means the line was appended to the change file; the sync to disk follows later in
// SyncChanges.
bool GatewayModel::WriteChangeNow(unsigned long long seq) {
    // Every change made before it is in unwritten_ or written after this turn (the writer's own
    // turn may have taken them first); the caller's change was the last one made.
    WriteTurn();
    std::lock_guard writing(writeMutex_);
    // A line still waiting here was not written, or a failed sync cut it off again meanwhile. It
    // is taken out so that it is not written later: the client is told of a failure and may send
    // the same request again.
    auto it = std::find_if(unwritten_.begin(), unwritten_.end(), [seq](const Line& line) { return line.seq == seq; });
    if (it == unwritten_.end()) return true;
    unwritten_.erase(it);
    std::lock_guard lock(mutex_);
    if (changes_ == seq) --changes_;  // the next change takes its number: the file has no gap
    return false;
}

// Appends soon after a change is queued, and also acts on the end of a compaction. After a failed
// write the lines sit in unwritten_, not pending_, so they do not satisfy the wait condition and
// the loop sleeps until the retry time instead of spinning.
void GatewayModel::StateWriterLoop() {
    std::optional<Clock::time_point> due = Clock::now();  // a first turn: a compaction may be due
    std::unique_lock lock(mutex_);
    auto ready = [this] {
        return stopping_ || !pending_.empty() || compaction_ == Compaction::Written ||
               compaction_ == Compaction::Failed;
    };
    while (!stopping_) {
        // A turn a second at least: lines that a failed sync gave back are written again.
        changed_.wait_until(lock, due.value_or(Clock::now() + kSyncInterval), ready);
        if (stopping_) break;
        // WriteTurn takes writeMutex_ before mutex_, so mutex_ has to be released first; keeping
        // it would reverse the lock order.
        lock.unlock();
        due = WriteTurn();
        lock.lock();
    }
}

// Syncing has its own thread because a sync can be slow. One sync covers the lines of about a
// second, so many small changes share its cost.
void GatewayModel::StateSyncLoop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Once a second at most; a change does not wake it (nor a spurious wake-up).
        if (changed_.wait_for(lock, kSyncInterval, [this] { return stopping_; })) break;
        lock.unlock();
        SyncChanges();
        lock.lock();
    }
}

// True when every line is written and synced, or when no state file is kept. After a failure the
// lines stay queued and a later turn tries them again.
bool GatewayModel::FlushState() {
    {
        std::lock_guard lock(mutex_);
        if (stateFile_.isEmpty()) return true;
    }
    WriteTurn();
    SyncChanges();
    std::lock_guard writing(writeMutex_);
    return unwritten_.empty() && unsynced_.empty();
}

// Runs a compaction in the calling thread and waits for it. True needs two things: the state file
// was written, and the change file was started again from a state at least as new as the one at
// the call. The second part may be done by the writer thread instead of the WriteTurn here.
bool GatewayModel::CompactState() {
    {
        std::lock_guard lock(mutex_);
        if (stateFile_.isEmpty()) return false;
    }
    unsigned long long sequence = 0;
    {
        // Held so that this compaction and one on the compactor thread do not overlap; both use
        // the same compaction_ and compactedUpTo_.
        std::lock_guard compacting(compactMutex_);
        {
            std::lock_guard lock(mutex_);
            sequence = changes_;
        }
        if (!Compact()) return false;
    }
    WriteTurn();
    SyncChanges();
    std::lock_guard writing(writeMutex_);
    return restartedAt_ >= sequence;
}

// One round of writing: takes the queued changes, appends them, deals with a finished compaction
// and starts a new one if due. It is called by the writer thread, by requests and by flushes, and
// writeMutex_ keeps the rounds apart. Returns the time for the next try if lines are left,
// otherwise nothing.
std::optional<Clock::time_point> GatewayModel::WriteTurn() {
    std::lock_guard writing(writeMutex_);
    std::vector<StateChange> batch;
    Compaction compaction;
    unsigned long long compacted = 0;
    bool stopping = false;
    {
        std::lock_guard lock(mutex_);
        stopping = stopping_;
        // The queue and the compaction's progress are read under one lock. A change numbered after
        // the snapshot can therefore not be taken without this turn also seeing that a compaction
        // has begun, so its line is not missed by the carrying below.
        batch.swap(pending_);
        compaction = compaction_;
        compacted = compactedUpTo_;
        // The result is handed over once: setting Idle here keeps the next turn from restarting
        // the change file a second time.
        if (compaction == Compaction::Written || compaction == Compaction::Failed) compaction_ = Compaction::Idle;
        if (compaction == Compaction::Written) stateFileBytes_ = compactedBytes_;
    }
    // Lines beyond what a compaction under way holds are kept, for the change file that follows it.
    if ((compaction == Compaction::Running || compaction == Compaction::Written) && !carrying_) {
        carrying_ = true;
        carryBroken_ = false;
        carryAbove_ = compacted;
        carried_.clear();
    }
    // New lines go behind those left from earlier failures, which keeps the file in the order of
    // the numbers.
    for (const StateChange& change : batch) unwritten_.push_back({change.seq, ChangeLine(change)});
    AppendLines();
    if (compaction == Compaction::Written) RestartChangesFile(compacted);
    const auto now = Clock::now();
    if (compaction == Compaction::Failed) {
        carrying_ = false;
        carried_.clear();
        compactNotBefore_ = now + kCompactRetry;
    }

    // With a state file of 3 MiB the change file is folded in above 8 MiB, with one of 20 MiB
    // above 20 MiB. No compaction starts once the model is stopping, as the destructor has then to
    // join every thread.
    if (!stopping && !compactorBusy_ && changesFd_ >= 0 && now >= compactNotBefore_ &&
        (compactSoon_ || fileBytes_ > std::max(kLeastChangesToCompact, stateFileBytes_)))
        StartCompaction();

    if (!unwritten_.empty()) return retryAt_;
    return std::nullopt;
}

// Writes all waiting lines in one go, with writeMutex_ held. They move to unsynced_ only when the
// whole write succeeded; otherwise all of them stay in unwritten_ in the same order.
bool GatewayModel::AppendLines() {
    if (unwritten_.empty()) return true;
    // The descriptor is missing when the restarted change file could not be opened. The sizes are
    // then taken from the file found now, and the new generation makes a sync begun on the earlier
    // file ignore its result.
    if (changesFd_ < 0) {
        const int fd = ::open(Encoded(changesFile_).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            ReportWriteFailure(changesFile_, errno);
            return false;
        }
        struct stat st {};
        ::fstat(fd, &st);
        changesFd_ = fd;
        fileBytes_ = syncedBytes_ = st.st_size;
        unsynced_.clear();
        ++generation_;
    }
    QByteArray bytes;
    for (const Line& line : unwritten_) bytes += line.text;
    int error = 0;
    if (!WriteAll(changesFd_, bytes, &error)) {
        // What went of it goes again: the file ends with a whole line, and every line waits.
        [[maybe_unused]] const int rc = ::ftruncate(changesFd_, fileBytes_);
        ReportWriteFailure(changesFile_, error);
        return false;
    }
    for (Line& line : unwritten_) {
        fileBytes_ += line.text.size();
        // The end offset lets SyncChanges tell which lines a sync covered: lines of 100 and 50
        // bytes after 1000 bytes end at 1100 and 1150.
        line.end = fileBytes_;
        // Lines up to the snapshot number are in the new state file already; only later ones need
        // to go into the next change file.
        if (carrying_ && line.seq > carryAbove_) carried_ += line.text;
        unsynced_.push_back(std::move(line));
    }
    unwritten_.clear();
    if (failing_) {
        qWarning("gateway-sim: the changes are written to %s again", Encoded(changesFile_).constData());
        failing_ = false;
    }
    return true;
}

// Syncs without holding writeMutex_, so writes go on during a slow disk access. Only what was in
// the file when the sync began counts as synced: if upTo is 1100, a line that ends at 1150 waits
// for the next round.
bool GatewayModel::SyncChanges() {
    int fd = -1;
    qint64 upTo = 0;
    unsigned generation = 0;
    {
        std::lock_guard writing(writeMutex_);
        if (unsynced_.empty() || changesFd_ < 0) return true;
        fd = ::fcntl(changesFd_, F_DUPFD_CLOEXEC, 0);  // its own descriptor: the writer may start a new file
        upTo = fileBytes_;
        generation = generation_;
    }
    int rc = -1;
    // This value is reported when duplicating the descriptor failed and no sync was tried.
    int error = EMFILE;
    if (fd >= 0) {
        rc = ::fdatasync(fd);
        error = errno;
        ::close(fd);
    }
    std::lock_guard writing(writeMutex_);
    // If the file was replaced during the sync, upTo and the offsets in unsynced_ belong to
    // different files and must not be compared.
    if (generation != generation_) return true;  // that file was replaced by one written whole
    if (rc == 0) {
        syncedBytes_ = std::max(syncedBytes_, upTo);
        while (!unsynced_.empty() && unsynced_.front().end <= upTo) unsynced_.pop_front();
        return true;
    }
    // The lines since the last sync may not have reached the disk: they go again.
    [[maybe_unused]] const int cut = ::ftruncate(changesFd_, syncedBytes_);
    fileBytes_ = syncedBytes_;
    // Taken from the back and put at the front, the lines keep their order: 41 and 42 given back
    // before a waiting 43 make 41, 42, 43.
    while (!unsynced_.empty()) {
        unwritten_.push_front(std::move(unsynced_.back()));
        unsynced_.pop_back();
    }
    // Lines given back may already be in carried_ and would be added a second time when written
    // again, so this carried text cannot become the new change file.
    if (carrying_) carryBroken_ = true;
    ReportWriteFailure(changesFile_, error);
    return false;
}

// Replaces the change file by the lines newer than the state file, with writeMutex_ held by
// WriteTurn. It may leave the old file in use, which costs only space: changes up to the state
// file's sequence are left out on reading.
void GatewayModel::RestartChangesFile(unsigned long long sequence) {
    // The state file holds every change up to sequence now: those still waiting are in it.
    while (!unwritten_.empty() && unwritten_.front().seq <= sequence) unwritten_.pop_front();
    const QByteArray kept = carried_;
    const bool whole = carrying_ && !carryBroken_;
    carrying_ = false;
    carried_.clear();
    if (!whole) return;  // the change file keeps everything; the next compaction starts it again
    const os::WholeFileWriter::Result result = os::WriteFileWhole(changesFile_, kept);
    if (!result.Ok()) {
        // It keeps changes that the state file holds too; they are left out when it is read.
        qWarning("gateway-sim: %s; the changes stay in it",
                 qUtf8Printable(os::WholeFileFailureDescription(changesFile_, result)));
        return;
    }
    ::close(changesFd_);
    // The old descriptor still refers to the replaced file, so lines written through it would be
    // lost. Reopening by name reaches the new one.
    changesFd_ = ::open(Encoded(changesFile_).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    fileBytes_ = syncedBytes_ = kept.size();
    unsynced_.clear();  // the new file is on the disk, whole
    ++generation_;
    restartedAt_ = sequence;
    // A change file that cannot be opened again now is opened by the next write.
}

// The earlier thread has finished its work when compactorBusy_ is false, so this join is short. It
// is still needed, because assigning to a std::thread that is joinable ends the program.
void GatewayModel::StartCompaction() {
    if (compactor_.joinable()) compactor_.join();
    compactorBusy_ = true;
    compactSoon_ = false;
    compactor_ = std::thread([this] {
        {
            std::lock_guard compacting(compactMutex_);
            Compact();
        }
        compactorBusy_ = false;
    });
}

void GatewayModel::SetBetweenInquiryChunks(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    betweenInquiryChunks_ = std::move(hook);
}

void GatewayModel::SetBeforeStateWrite(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    beforeStateWrite_ = std::move(hook);
}

// Copies the state under the locks and writes it without them, so requests are answered while the
// file is written. The caller holds compactMutex_. The change file is not touched here; the next
// WriteTurn does that when it sees Written.
bool GatewayModel::Compact() {
    ModelState state;
    unsigned long long sequence = 0;
    QString path;
    std::function<void()> hook;
    {
        // A request numbers its change before applying it. A snapshot in that gap would claim the
        // number without holding the change, and the line would later be dropped as already
        // stored.
        std::lock_guard commit(commitMutex_);  // no request's change between its writing and its applying
        std::lock_guard lock(mutex_);
        state = StateLocked();
        sequence = changes_;
        path = stateFile_;
        compaction_ = Compaction::Running;
        compactedUpTo_ = sequence;
        hook = beforeStateWrite_;
    }
    changed_.notify_all();
    if (hook) hook();
    qint64 bytes = 0;
    const os::WholeFileWriter::Result result = WriteStateFileWhole(path, state, sequence, &bytes);
    {
        std::lock_guard lock(mutex_);
        compaction_ = result.Ok() ? Compaction::Written : Compaction::Failed;
        compactedBytes_ = bytes;
    }
    changed_.notify_all();
    if (!result.Ok()) {
        qWarning(
            "gateway-sim: %s; the earlier state file stays as it was, the changes since then are kept in %s, "
            "and it is written again later",
            qUtf8Printable(os::WholeFileFailureDescription(path, result)), Encoded(ChangesFileOf(path)).constData());
    }
    return result.Ok();
}

void GatewayModel::ReportWriteFailure(const QString& what, int error) {
    retryAt_ = Clock::now() + kSyncInterval;  // the writer's next try
    if (failing_) return;                     // said once, until the writes go again
    failing_ = true;
    qWarning(
        "gateway-sim: cannot write the changes to %s (%s); the state stays as it was written last, "
        "and the changes are written as soon as they can be",
        Encoded(what).constData(), qUtf8Printable(ErrorText(error)));
}

// An empty function brings back the system time. The clock is called while mutex_ is held, so it
// must not call back into the model.
void GatewayModel::SetClock(std::function<QDateTime()> clock) {
    std::lock_guard lock(mutex_);
    clock_ = clock ? std::move(clock) : [] { return QDateTime::currentDateTimeUtc(); };
}

QDateTime GatewayModel::Now() const {
    std::lock_guard lock(mutex_);
    return clock_();
}

// 3 January 2025, 14:05:09 UTC gives "03012025140509"; an invalid time gives an empty field.
QByteArray GatewayModel::FormatTimestamp(const QDateTime& utc) {
    if (!utc.isValid()) return {};
    return utc.toUTC().toString(QStringLiteral("ddMMyyyyHHmmss")).toLatin1();
}

// Reads the same day-first form: "01072025120000" in Europe/Zurich is noon in summer time and
// returns 10:00 UTC. An empty zone means UTC. An empty text and an unreadable one both give an
// invalid time, so PlanSend checks for emptiness separately.
QDateTime GatewayModel::ParseDeferredTime(const QByteArray& text, const QByteArray& timeZone) {
    if (text.size() != 14) return {};
    for (char c : text) {
        if (c < '0' || c > '9') return {};
    }
    const QDate date(text.mid(4, 4).toInt(), text.mid(2, 2).toInt(), text.mid(0, 2).toInt());
    const QTime time(text.mid(8, 2).toInt(), text.mid(10, 2).toInt(), text.mid(12, 2).toInt());
    if (!date.isValid() || !time.isValid()) return {};
    if (timeZone.isEmpty() || timeZone == "UTC") return QDateTime(date, time, QTimeZone::utc());
    const QTimeZone zone(timeZone);
    if (!zone.isValid()) return {};
    return QDateTime(date, time, zone).toUTC();
}

// The first matching rule wins, so a longer prefix has to stand before a shorter one that it
// begins with. An empty prefix matches every recipient. The reference points into rules_ and is
// good only while mutex_ is held.
const DeliveryRule& GatewayModel::RuleFor(const QByteArray& recipient) const {
    for (const DeliveryRule& rule : rules_) {
        if (recipient.startsWith(rule.recipientPrefix)) return rule;
    }
    return defaultRule_;
}

QByteArray GatewayModel::HandleRequest(const QByteArray& userKey, const std::vector<RequestItem>& items,
                                       QByteArray* note) {
    const std::optional<ParsedRequest> request = InterpretRequestItems(items, note);
    if (!request) return kTransmissionError;
    const QByteArray& method = request->method;
    // Method "08" is two things: with format 101 or 102 it withdraws pending messages and changes
    // the model, otherwise it only asks for their status.
    const bool deactivation =
        method == "08" && (request->notificationFormat == 101 || request->notificationFormat == 102);
    const bool authorization = method == "18" || method == "19" || method == "20";
    const bool changes = deactivation || authorization || IsSendMethod(method);
    auto unknownAccount = [&] {
        if (note) *note = "unknown account";
        return QByteArray("Autorisation failed");
    };
    if (!changes && method == "08") {
        const QByteArray reply = AnswerInquiry(userKey, *request, note);
        // An empty reply can stand for an unknown account because an answered inquiry starts with
        // at least kOk and "=".
        return reply.isEmpty() ? unknownAccount() : reply;
    }
    if (!changes) {
        std::lock_guard lock(mutex_);
        auto it = accounts_.find(userKey);
        if (it == accounts_.end()) return unknownAccount();
        if (method == "01") return "Feedback OK Credits=" + FormatNumber(it->second.balance);
        if (note) *note = "unknown method " + method;
        return kTransmissionError;
    }

    // One change at a time, from its making until it is applied: what is planned stays true.
    std::lock_guard commit(commitMutex_);
    Outcome outcome;
    unsigned long long seq = 0;
    {
        // mutex_ is held for planning and again for applying, but not during the file write
        // between them, so readers are not held up by the disk. commitMutex_ covers the whole
        // span, so the balance that was checked is still the current one when it is charged.
        std::lock_guard lock(mutex_);
        auto it = accounts_.find(userKey);
        if (it == accounts_.end()) return unknownAccount();
        if (deactivation)
            outcome = PlanDeactivation(it->second, *request);
        else if (authorization)
            outcome = PlanAuthorization(it->second, *request, note);
        else
            outcome = PlanSend(it->second, *request, note);
        // Refusals and plain answers carry no change, so they end here without a number or a line
        // in the file.
        if (!outcome.change) return outcome.reply;  // nothing changes
        seq = RecordLocked(std::move(*outcome.change));
    }
    if (seq != 0 && !WriteChangeNow(seq)) {
        // The gateway cannot keep it: nothing is charged or stored, and the client may try again.
        if (note) *note = "refused: the change file cannot be written";
        return kTransmissionError;
    }
    std::lock_guard lock(mutex_);
    outcome.apply();
    return outcome.reply;
}

// Checks the whole request before planning anything: one bad recipient refuses all of them. The
// order of the checks decides which error is answered when several apply. The model itself is
// changed only by the returned apply function.
GatewayModel::Outcome GatewayModel::PlanSend(const Account& account, const ParsedRequest& request, QByteArray* note) {
    auto refuse = [&](const QByteArray& text, const QByteArray& why) {
        if (note) *note = why;
        return Outcome{text, std::nullopt, {}};
    };
    if (account.restricted) return refuse("Not Authorized", "account may not send");
    if (request.recipients.empty()) return refuse(kTransmissionError, "no recipient");

    const QDateTime now = clock_();
    const QDateTime common = ParseDeferredTime(request.deferredTime, request.timeZone);
    if (!request.deferredTime.isEmpty() && !common.isValid())
        return refuse("Invalid DeferredDeliveryTime", "deferred time does not read");
    std::vector<QDateTime> deferred;
    for (const ParsedRecipient& recipient : request.recipients) {
        // A recipient's own time goes before the common one. With neither given, the invalid time
        // stored here means that the message is not deferred.
        if (recipient.deferredTime.isEmpty()) {
            deferred.push_back(common);
            continue;
        }
        const QDateTime own = ParseDeferredTime(recipient.deferredTime, request.timeZone);
        if (!own.isValid()) return refuse("Invalid DeferredDeliveryTime", "a recipient's deferred time does not read");
        deferred.push_back(own);
    }

    if (NeedsBinaryData(request.method) && request.binaryData.isEmpty())
        return refuse("Invalid Binarydata", "no binary data");
    if (request.method == "06" && request.binaryData.isEmpty()) {
        for (const ParsedRecipient& recipient : request.recipients) {
            if (recipient.messageData.isEmpty() && request.messageData.isEmpty())
                return refuse("Invalid Binarydata", "binary data message without content");
        }
    }
    if (request.method == "02") {
        for (const ParsedRecipient& recipient : request.recipients) {
            const QByteArray& text = recipient.messageData.isEmpty() ? request.messageData : recipient.messageData;
            if (text.size() > kMaxTextLength) return refuse("MSG too long", "text longer than nine parts");
        }
    }
    // The request is charged as a whole: a picture message to four recipients costs 12, so a
    // balance of 11.5 is refused and 12 is enough.
    const double each = MessageCost(request.method);
    const double cost = each * static_cast<double>(request.recipients.size());
    if (account.balance < cost) return refuse("Not enough Credits available", "balance below the cost");

    StateChange change;
    Account after = account;
    after.balance -= cost;
    change.accounts.push_back(after);
    for (std::size_t i = 0; i < request.recipients.size(); ++i) {
        const ParsedRecipient& recipient = request.recipients[i];
        StoredMessage message;
        message.userKey = account.userKey;
        message.method = request.method;
        message.recipient = recipient.number;
        message.reference = recipient.reference;
        message.text = recipient.messageData.isEmpty() ? request.messageData : recipient.messageData;
        message.received = now;
        message.deferred = deferred[i];
        // The rule is fixed when the message is accepted; the status given later follows it even
        // if other rules have been set since.
        message.outcome = RuleFor(recipient.number);
        message.credits = each;
        message.urlBuffered = request.urlBuffered;
        message.urlDelivered = request.urlDelivered;
        message.urlNotDelivered = request.urlNotDelivered;
        change.messages.push_back(std::move(message));
    }
    // The messages go into the model as the change holds them (their bytes shared, not copied).
    auto stored = std::make_shared<std::vector<StoredMessage>>(change.messages);
    // The function runs later under mutex_ and moves the messages out of stored, so it can be
    // called only once. Each message is indexed right after it is appended, when its position is
    // known.
    return {kOk, std::move(change), [this, after, stored] {
                accounts_[after.userKey] = after;
                for (StoredMessage& message : *stored) {
                    messages_.push_back(std::move(message));
                    IndexMessageLocked(messages_.size() - 1);
                }
            }};
}

QByteArray GatewayModel::InquiryLine(const StoredMessage& message, const QDateTime& now,
                                     const QByteArray& separator) const {
    QByteArray status, submitted, notified, reason, buffered, bufferedReason;
    // A deferred time at or before the receipt has no effect: the message counts as submitted when
    // it was received.
    const QDateTime submission =
        message.deferred.isValid() && message.deferred > message.received ? message.deferred : message.received;
    if (message.deactivated) {
        status = "3";
        notified = FormatTimestamp(message.deactivatedAt);
    } else if (now < submission) {
        status = "-1";
    } else {
        // The status is worked out from the clock at each inquiry and not stored. With submission
        // at 10:00:00, buffering after 5 seconds and a delay of 30, an inquiry at 10:00:10 gives
        // status 1 and the buffered time 10:00:05; from 10:00:30 on it gives the rule's status. A
        // negative bufferedAfterSeconds means no buffering.
        const DeliveryRule& rule = message.outcome;
        submitted = FormatTimestamp(submission);
        if (rule.bufferedAfterSeconds >= 0 && now >= submission.addSecs(rule.bufferedAfterSeconds)) {
            buffered = FormatTimestamp(submission.addSecs(rule.bufferedAfterSeconds));
            bufferedReason = rule.bufferedReasonCode;
        }
        const QDateTime final = submission.addSecs(rule.delaySeconds);
        if (now >= final) {
            status = QByteArray::number(rule.status);
            notified = FormatTimestamp(final);
            reason = rule.reasonCode;
        } else {
            status = "1";
        }
    }
    const QList<QByteArray> fields = {message.reference,
                                      status,
                                      submitted,
                                      notified,
                                      reason,
                                      buffered,
                                      bufferedReason,
                                      QByteArray::number(message.outcome.homeOperatorKey),
                                      FormatNumber(message.credits)};
    // Values that do not apply stay as empty fields, so each line has the same columns.
    return fields.join(separator);
}

std::vector<std::size_t> GatewayModel::MessagesOfReference(const QByteArray& reference) const {
    std::vector<std::size_t> found;
    const auto [first, last] = byReference_.equal_range(reference);
    for (auto it = first; it != last; ++it) found.push_back(it->second);
    // Sorted because the index promises no order within a reference; positions ascend in the order
    // of acceptance.
    std::sort(found.begin(), found.end());
    return found;
}

// Must be called for each message added, with mutex_ held. Only deferred messages enter the number
// index, since a deactivation by number looks for no others.
void GatewayModel::IndexMessageLocked(std::size_t index) {
    const StoredMessage& message = messages_[index];
    byReference_.emplace(message.reference, index);
    if (message.deferred.isValid()) deferredByNumber_.emplace(ComparableNumber(message.recipient), index);
}

void GatewayModel::IndexAllLocked() {
    byReference_.clear();
    deferredByNumber_.clear();
    byReference_.reserve(messages_.size());
    for (std::size_t i = 0; i < messages_.size(); ++i) IndexMessageLocked(i);
}

GatewayModel::Outcome GatewayModel::PlanDeactivation(const Account& account, const ParsedRequest& request) {
    // By recipient number (101) or by transaction reference (102). Numbers match as numbers,
    // however either side wrote them. Only a message whose deferred time lies ahead is pending.
    const QDateTime now = clock_();
    auto pending = [&](const StoredMessage& m) { return !m.deactivated && m.deferred.isValid() && now < m.deferred; };
    std::vector<std::size_t> found;
    for (const QByteArray& key : request.inquiryReferences) {
        if (request.notificationFormat == 101) {
            // A key with no digits is skipped rather than matched against recipients that have
            // none either.
            const QByteArray number = ComparableNumber(key);
            if (number.isEmpty()) continue;
            const auto [first, last] = deferredByNumber_.equal_range(number);
            for (auto it = first; it != last; ++it) found.push_back(it->second);
        } else {
            const std::vector<std::size_t> of = MessagesOfReference(key);
            found.insert(found.end(), of.begin(), of.end());
        }
    }
    // Several keys may reach the same message. Positions 7, 4, 7 become 4, 7, so it is counted and
    // recorded once.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    StateChange change;
    for (std::size_t i : found) {
        const StoredMessage& message = messages_[i];
        // Messages of other accounts are passed over without an error and do not show in the
        // count.
        if (message.userKey == account.userKey && pending(message))
            change.deactivated.push_back({static_cast<qsizetype>(i), now});
    }
    const QByteArray reply = kOk + "=" + QByteArray::number(static_cast<qsizetype>(change.deactivated.size()));
    // With nothing to withdraw the reply is still kOk with "=0", and no change is recorded.
    if (change.deactivated.empty()) return {reply, std::nullopt, {}};
    auto deactivated = change.deactivated;
    return {reply, std::move(change), [this, deactivated] {
                for (const auto& [i, at] : deactivated) {
                    messages_[static_cast<std::size_t>(i)].deactivated = true;
                    messages_[static_cast<std::size_t>(i)].deactivatedAt = at;
                }
            }};
}

QByteArray GatewayModel::AnswerInquiry(const QByteArray& userKey, const ParsedRequest& request,
                                      QByteArray* note) const {
    const QByteArray separator = request.separator.isEmpty() ? QByteArray("\t") : request.separator;
    // The messages of the account under each reference, a reference named twice answered once:
    // their indexes only, so that what is held stays small however many the inquiry names.
    std::vector<std::size_t> found;
    QDateTime now;
    unsigned long long replaced = 0;
    {
        std::lock_guard lock(mutex_);
        if (accounts_.find(userKey) == accounts_.end()) return {};
        // One time serves the whole reply, so lines of later chunks are judged at the same moment
        // as the first.
        now = clock_();
        replaced = messagesReplaced_;
        std::unordered_set<QByteArray> named;
        for (const QByteArray& reference : request.inquiryReferences) {
            if (!named.insert(reference).second) continue;
            for (std::size_t i : MessagesOfReference(reference)) {
                if (messages_[i].userKey == userKey) found.push_back(i);
            }
        }
    }
    QByteArray reply = kOk + "=";
    // The lock is taken anew for each chunk, so a long inquiry lets other requests in between.
    // Messages added meanwhile go to the end of messages_ and leave the collected positions valid.
    for (std::size_t from = 0; from < found.size(); from += kInquiryChunkLines) {
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex_);
            hook = betweenInquiryChunks_;
        }
        if (from > 0 && hook) hook();
        std::lock_guard lock(mutex_);
        // Every message went meanwhile: the indexes left name others, or nothing.
        if (messagesReplaced_ != replaced) break;
        const std::size_t to = std::min(found.size(), from + static_cast<std::size_t>(kInquiryChunkLines));
        for (std::size_t k = from; k < to; ++k) {
            const QByteArray line = InquiryLine(messages_[found[k]], now, separator);
            // The 2 allows for the line break, and is counted for the first line too. A reply that
            // grows too long is given up as a whole, not cut.
            if (reply.size() + 2 + line.size() > kMaxReplyTextLength) {
                if (note) *note = "inquiry reply longer than " + QByteArray::number(kMaxReplyTextLength) + " bytes";
                return "MSG too long";
            }
            // k counts through all chunks, so the line break also joins the last line of one chunk
            // to the first of the next.
            if (k > 0) reply += "\r\n";
            reply += line;
        }
    }
    return reply;
}

// A number goes from Locked to Pending with "18", which creates a code, and to Authorized with
// "19", which brings the code back; "20" only asks for the state. Accounts without
// originatorRestrictions get the same answer to all three.
GatewayModel::Outcome GatewayModel::PlanAuthorization(const Account& account, const ParsedRequest& request,
                                                      QByteArray* note) {
    auto answer = [](const QByteArray& reply) { return Outcome{reply, std::nullopt, {}}; };
    if (!account.originatorRestrictions) return answer("NoOriginatorRestrictions");
    const bool notification = request.xSer == "NotificationRecipient";
    const NumberKey key{account.userKey, request.originator, notification};
    const auto known = numbers_.find(key);
    const NumberState number = known == numbers_.end() ? NumberState() : known->second;
    if (request.method == "20") {
        switch (number.state) {
            case AuthState::Locked:
                return answer("OriginatorNotAuthorized");
            case AuthState::Pending:
                return answer("OriginatorAuthorizationPending");
            case AuthState::Authorized:
                return answer(kOk);
        }
    }
    if (number.state == AuthState::Authorized) return answer("OriginatorAlreadyAuthorized");
    Account after = account;
    NumberState changed = number;
    // Asking again while Pending makes a new code that replaces the earlier one, and charges
    // again. The upper bound is exclusive, so codes run from 100000 to 999999 and have six digits.
    if (request.method == "18") {
        if (account.balance < kUnlockCodeCost) return answer("Not enough Credits available");
        after.balance -= kUnlockCodeCost;
        changed.unlockCode = QByteArray::number(QRandomGenerator::global()->bounded(100000, 1000000));
        changed.state = AuthState::Pending;
        // The gateway would send the code by SMS to the number; here the log names it.
        if (note) *note = "unlock code " + changed.unlockCode + " for " + request.originator;
    } else if (number.state == AuthState::Pending && !request.unlockCode.isEmpty() &&
               request.unlockCode == number.unlockCode) {
        changed.state = AuthState::Authorized;  // "19": unlocked with the code sent before
    } else {
        return answer("OriginatorNotAuthorized");
    }
    StateChange change;
    change.accounts.push_back(after);
    change.numbers.push_back({key.userKey, key.number, key.notification, changed.state, changed.unlockCode});
    // The function holds copies of the planned account and number, because the references passed
    // in are not valid beyond the planning. For "19" the account is stored again with its balance
    // unchanged.
    return {kOk, std::move(change), [this, after, key, changed] {
                accounts_[after.userKey] = after;
                numbers_[key] = changed;
            }};
}

}  // namespace gatewaysim

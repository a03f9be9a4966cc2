#pragma once
// The gateway's accounts, messages and number authorizations, and its answer to each request.
// All members are thread-safe.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "ParsedRequest.h"
#include "RequestItems.h"

namespace gatewaysim {

// The replies of success and of a request that cannot be read, given by the model and by the
// connections alike.
inline const QByteArray kOk = "Feedback OK";
inline const QByteArray kTransmissionError = "Transmission Error Try again";

struct Account {
    QByteArray userKey;
    QByteArray password;
    double balance = 100;
    bool barred = false;                  // every login is refused with the barring text
    bool restricted = false;              // may query, but not send
    bool originatorRestrictions = false;  // originators and notification numbers need unlocking
};

enum class AuthState { Locked, Pending, Authorized };

// What happens to a message after it was handed on: the first rule whose prefix the recipient
// starts with applies (an empty prefix matches every recipient).
struct DeliveryRule {
    QByteArray recipientPrefix;
    int status = 0;        // final status: 0 delivered, 1 buffered, 2 not delivered, -1 rejected
    int delaySeconds = 1;  // from submission to the final notification
    QByteArray reasonCode = QByteArrayLiteral("000");
    int bufferedAfterSeconds = -1;  // >= 0: a buffered notification that long after submission
    QByteArray bufferedReasonCode = QByteArrayLiteral("000");
    int homeOperatorKey = 1;
    bool operator==(const DeliveryRule&) const = default;
};

struct StoredMessage {
    QByteArray userKey;
    QByteArray method;
    QByteArray recipient;
    QByteArray reference;
    QByteArray text;
    QDateTime received;  // UTC
    QDateTime deferred;  // UTC; invalid when sent at once
    bool deactivated = false;
    QDateTime deactivatedAt;
    DeliveryRule outcome;
    double credits = 1;  // what the message cost
    // The delivery-notification addresses the request gave for each event, as they came.
    QByteArray urlBuffered;
    QByteArray urlDelivered;
    QByteArray urlNotDelivered;
};

// One number's authorization state of an account (originator, or notification number).
struct NumberAuthorization {
    QByteArray userKey;
    QByteArray number;
    bool notification = false;
    AuthState state = AuthState::Locked;
    QByteArray unlockCode;
};

// What the gateway keeps from one run to the next.
struct ModelState {
    std::vector<Account> accounts;
    std::vector<NumberAuthorization> numbers;
    std::vector<StoredMessage> messages;
};

// One change of the lasting state, as the state file's change file keeps it.
struct StateChange {
    unsigned long long seq = 0;
    QDateTime time;                                            // when it was made (UTC)
    bool clearedMessages = false;                              // every stored message went first
    std::vector<Account> accounts;                             // as they are after the change
    std::vector<NumberAuthorization> numbers;                  // as they are after the change
    std::vector<std::pair<qsizetype, QDateTime>> deactivated;  // a stored message's index, and when
    std::vector<StoredMessage> messages;                       // stored by the change, in order
};

class GatewayModel {
public:
    GatewayModel();
    // Writes what the state file still lacks (see KeepStateIn).
    ~GatewayModel();
    GatewayModel(const GatewayModel&) = delete;
    GatewayModel& operator=(const GatewayModel&) = delete;

    // Accounts.
    void AddAccount(const Account& account);  // replaces one with the same user key
    std::optional<Account> FindAccount(const QByteArray& userKey) const;
    std::vector<Account> Accounts() const;
    void SetBalance(const QByteArray& userKey, double balance);
    double Balance(const QByteArray& userKey) const;

    // Number authorizations (originators, or notification numbers when notification is true).
    void SetAuthState(const QByteArray& userKey, const QByteArray& number, bool notification, AuthState state);
    AuthState GetAuthState(const QByteArray& userKey, const QByteArray& number, bool notification) const;
    // The unlock code last generated for that number, empty when none.
    QByteArray UnlockCode(const QByteArray& userKey, const QByteArray& number, bool notification) const;

    // Messages and their outcomes.
    void SetDeliveryRules(std::vector<DeliveryRule> rules);
    std::vector<StoredMessage> Messages() const;
    void ClearMessages();

    // The lasting state: accounts with their balances, number authorizations and messages.
    ModelState State() const;
    std::size_t MessageCount() const;
    // Keeps the state in a file: reads it when it exists (its accounts, authorizations and
    // messages, with the changes of its change file, replace the model's) and otherwise writes
    // the model's state to it at once. After that every change goes to the change file beside it
    // (StateFile.h): a request's change is written there before the request is answered (see
    // HandleRequest), the others by a thread of the model's own as soon as they are made, and
    // what the file holds is made durable at most once a second on a thread of its own, so that
    // a long Send is not held up by the disk; a process killed loses nothing it answered, and a
    // machine that stops loses at most the changes of its last second. When the change file has
    // grown to the size of the state file, the whole state is written to the state file in the
    // background (whole or not at all) and the change file starts again. A write that fails (a
    // full disk) leaves both files as they were, is reported (qWarning) and tried again.
    // Throws std::runtime_error when the files cannot be read, are not a state and its changes,
    // or cannot be written.
    void KeepStateIn(const QString& path);
    // Writes the changes the change file lacks now and makes them durable; false when they
    // could not be written (they are kept and tried again).
    bool FlushState();
    // Writes the whole state to the state file and starts the change file again, as the
    // background does when the change file has grown; false when that failed (both files stay
    // as they were).
    bool CompactState();
    // Runs in each such writing of the whole state after the state is taken and before it is
    // written: a test makes changes there, which the change file that follows must keep.
    void SetBeforeStateWrite(std::function<void()> hook);
    // Runs between the chunks of lines an inquiry's reply is built in (kInquiryChunkLines of
    // RequestLimits.h), with no lock of the model held: a test holds an inquiry there to show that the other requests
    // are served meanwhile.
    void SetBetweenInquiryChunks(std::function<void()> hook);

    // The clock (UTC); tests may fix it.
    void SetClock(std::function<QDateTime()> clock);
    QDateTime Now() const;

    // The final reply to a request of an account that has logged in; note receives why a request
    // was refused, in plain words. With a state file, a request that changes the state (a send,
    // a deactivation, an unlock step) is answered with success only once its change is written to
    // the change file; one that cannot be written (a full disk) changes nothing and is refused
    // with the transmission error, while requests that only read are answered as ever. An inquiry
    // answers each reference it names once, however often it names it, with the lines of the
    // messages as they stand when each chunk of lines is made: the lock is taken for one chunk at
    // a time, so that other requests are served while a long reply is built. A reply that would
    // be longer than kMaxReplyTextLength (RequestLimits.h) is refused with "MSG too long".
    QByteArray HandleRequest(const QByteArray& userKey, const std::vector<RequestItem>& items, QByteArray* note);

    // Timestamps in the gateway's form: day, month, year, hour, minute, second (UTC, 14 digits).
    static QByteArray FormatTimestamp(const QDateTime& utc);
    // Parses a 14-digit time in the named zone ("" and "UTC" are UTC); invalid on any fault.
    static QDateTime ParseDeferredTime(const QByteArray& text, const QByteArray& timeZone);

private:
    struct NumberKey {
        QByteArray userKey;
        QByteArray number;
        bool notification;
        bool operator<(const NumberKey& other) const {
            return std::tie(userKey, number, notification) < std::tie(other.userKey, other.number, other.notification);
        }
    };
    struct NumberState {
        AuthState state = AuthState::Locked;
        QByteArray unlockCode;
    };

    // What a request that changes the state would change, made under mutex_ without changing
    // anything yet: the reply, and the change to keep and then apply when the reply is a success.
    struct Outcome {
        QByteArray reply;
        std::optional<StateChange> change;
        std::function<void()> apply;  // under mutex_, after the change is kept
    };
    Outcome PlanSend(const Account& account, const ParsedRequest& request, QByteArray* note);
    Outcome PlanDeactivation(const Account& account, const ParsedRequest& request);
    // The unlock code's SMS is charged to the account; note names the code for the log.
    Outcome PlanAuthorization(const Account& account, const ParsedRequest& request, QByteArray* note);
    // Answers without holding mutex_ for the whole of it (see HandleRequest).
    QByteArray AnswerInquiry(const QByteArray& userKey, const ParsedRequest& request, QByteArray* note) const;
    // The stored messages of a reference, in the order they came.
    std::vector<std::size_t> MessagesOfReference(const QByteArray& reference) const;
    void IndexMessageLocked(std::size_t index);
    void IndexAllLocked();
    QByteArray InquiryLine(const StoredMessage& message, const QDateTime& now, const QByteArray& separator) const;
    const DeliveryRule& RuleFor(const QByteArray& recipient) const;
    ModelState StateLocked() const;
    // Hands a change to the state file's writer (when a state file is kept); returns its number
    // (0 without a state file).
    unsigned long long RecordLocked(StateChange&& change);
    // Writes the changes made so far, the last one (number seq, made by the caller, who holds
    // commitMutex_) with them; true when it is written. A change that cannot be written is taken
    // back: the change file never gets it.
    bool WriteChangeNow(unsigned long long seq);

    // The writer of the change file (on its own thread, or on a caller's for FlushState): one turn
    // writes the changes made since the last one, starts the change file again after a
    // compaction and starts a compaction when the file has grown. Returns when it wants its next
    // turn without a new change (to write again what a failed write left).
    std::optional<std::chrono::steady_clock::time_point> WriteTurn();
    void StateWriterLoop();
    bool AppendLines();
    // Makes what the change file holds durable, on a thread of its own once a second (or for
    // FlushState), while the writer goes on appending: a slow disk holds up no change.
    bool SyncChanges();
    void StateSyncLoop();
    void RestartChangesFile(unsigned long long sequence);
    void StartCompaction();
    bool Compact();
    void ReportWriteFailure(const QString& what, int error);

    // Held by every change of the lasting state from its making until it is applied (a request's
    // change is applied only once it is written), and by the writing of the whole state while it
    // takes the state: no change is half made meanwhile. Taken before writeMutex_ and mutex_.
    std::mutex commitMutex_;
    mutable std::mutex mutex_;
    std::map<QByteArray, Account> accounts_;
    std::map<NumberKey, NumberState> numbers_;
    std::vector<StoredMessage> messages_;
    // The stored messages by reference, and the deferred ones by number in the form numbers are
    // compared in (only they can be pending): an inquiry or a deactivation finds its messages
    // without going through all of them.
    std::unordered_multimap<QByteArray, std::size_t> byReference_;
    std::unordered_multimap<QByteArray, std::size_t> deferredByNumber_;
    std::vector<DeliveryRule> rules_;
    DeliveryRule defaultRule_;
    std::function<QDateTime()> clock_;
    QString stateFile_;
    QString changesFile_;

    // Under mutex_: changes made and not yet taken by the writer, and the compaction's progress.
    enum class Compaction { Idle, Running, Written, Failed };
    std::condition_variable changed_;
    std::vector<StateChange> pending_;
    unsigned long long changes_ = 0;  // the number of the last change made
    bool stopping_ = false;
    Compaction compaction_ = Compaction::Idle;
    unsigned long long compactedUpTo_ = 0;  // the last change the state file being written holds
    qint64 compactedBytes_ = 0;
    std::thread writer_;
    std::thread syncer_;

    // Under writeMutex_ (taken before mutex_ where both are held): the change file and the lines
    // on their way to it.
    struct Line {
        unsigned long long seq;
        QByteArray text;
        qint64 end = 0;  // where it ends in the change file, once written
    };
    std::mutex writeMutex_;
    int changesFd_ = -1;
    qint64 fileBytes_ = 0;        // the change file's size
    qint64 syncedBytes_ = 0;      // what of it is known to be on the disk
    std::deque<Line> unwritten_;  // not written yet (a write failed), in order
    std::deque<Line> unsynced_;   // written since the last sync, written again if it fails
    QByteArray carried_;          // written during a compaction, beyond what it holds
    bool carrying_ = false;
    bool carryBroken_ = false;  // the file lost lines of carried_: no restart this time
    unsigned long long carryAbove_ = 0;
    bool failing_ = false;     // the last write or sync failed (reported once)
    unsigned generation_ = 0;  // counts the change files started again (a sync of an earlier one is void)
    std::chrono::steady_clock::time_point retryAt_{};
    std::chrono::steady_clock::time_point compactNotBefore_{};
    qint64 stateFileBytes_ = 0;
    bool compactSoon_ = false;            // the state file is in an earlier build's layout
    unsigned long long restartedAt_ = 0;  // the last compaction whose change file was started again
    std::mutex compactMutex_;
    std::thread compactor_;
    std::atomic<bool> compactorBusy_{false};
    std::function<void()> beforeStateWrite_;  // under mutex_
    std::function<void()> betweenInquiryChunks_;  // under mutex_
    // Under mutex_: counts the times every stored message went (cleared, or replaced by a state
    // file's), so that an inquiry in progress knows its indexes name other messages.
    unsigned long long messagesReplaced_ = 0;

    static constexpr std::chrono::milliseconds kSyncInterval{1000};
};

}  // namespace gatewaysim

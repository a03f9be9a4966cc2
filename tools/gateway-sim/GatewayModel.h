#pragma once
// The gateway's accounts, messages and number authorizations, and its answer to each request.
// All members are thread-safe.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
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
    QByteArray reasonCode = "000";
    int bufferedAfterSeconds = -1;  // >= 0: a buffered notification that long after submission
    QByteArray bufferedReasonCode = "000";
    int homeOperatorKey = 1;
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
    // Keeps the state in a file: reads it when it exists (its accounts, authorizations and
    // messages replace the model's) and writes the state to it at once. After that, changes are
    // written by a thread of the model's own, at most once a second (the changes of that second
    // together, so that a long Send is not held up by the file), and when the model goes: a
    // process killed loses at most the last second. Every write goes to a temporary file made
    // durable and renamed into place, so the file always holds a complete state.
    // Throws std::runtime_error when the file cannot be read or is not a state file.
    void KeepStateIn(const QString& path);
    // Writes the changes the state file lacks now (a model on the same file in this process, or
    // a test, reads them then).
    void FlushState();

    // The clock (UTC); tests may fix it.
    void SetClock(std::function<QDateTime()> clock);
    QDateTime Now() const;

    // The final reply to a request of an account that has logged in; note receives why a request
    // was refused, in plain words.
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

    QByteArray HandleSend(Account& account, const ParsedRequest& request, QByteArray* note);
    QByteArray HandleInquiry(const Account& account, const ParsedRequest& request);
    // The unlock code's SMS is charged to the account; note names the code for the log.
    QByteArray HandleAuthorization(Account& account, const ParsedRequest& request, QByteArray* note);
    QByteArray InquiryLine(const StoredMessage& message, const QDateTime& now, const QByteArray& separator) const;
    const DeliveryRule& RuleFor(const QByteArray& recipient) const;
    ModelState StateLocked() const;
    // Notes a change for the state file (when one is kept); the writer thread writes it.
    void SaveStateLocked();
    void StateWriterLoop();
    // Writes the state as it was at change number seq, unless a later one was written already; a
    // failure is reported, not thrown, so that the gateway keeps answering.
    void WriteSnapshot(const ModelState& state, unsigned long long seq);

    mutable std::mutex mutex_;
    std::map<QByteArray, Account> accounts_;
    std::map<NumberKey, NumberState> numbers_;
    std::vector<StoredMessage> messages_;
    std::vector<DeliveryRule> rules_;
    DeliveryRule defaultRule_;
    std::function<QDateTime()> clock_;
    QString stateFile_;

    // The state file's writer: changes counted under mutex_, written under writeMutex_.
    std::condition_variable changed_;
    unsigned long long changes_ = 0;  // every change since the file was read
    unsigned long long taken_ = 0;    // the change whose state a writer took last
    bool stopping_ = false;
    std::thread writer_;
    std::mutex writeMutex_;
    unsigned long long written_ = 0;  // the change whose state the file holds
    static constexpr std::chrono::milliseconds kStateWriteInterval{1000};
};

}  // namespace gatewaysim

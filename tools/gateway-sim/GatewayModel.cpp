#include "GatewayModel.h"

#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QTimeZone>
#include <stdexcept>

#include "StateFile.h"

namespace gatewaysim {
namespace {

// The longest text message: nine concatenated parts.
constexpr qsizetype kMaxTextLength = 1377;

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

QByteArray FormatNumber(double value) {
    return QByteArray::number(value, 'f', QLocale::FloatingPointShortest);
}

// A mobile number in the one form the gateway compares numbers in: "+" at the start becomes the
// international prefix "00", only the digits stay, a Swiss mobile number written nationally
// (076, 078 or 079 and at most ten digits) gets the prefix 0041, a national number one more "0"
// and a number without any prefix "00". A number in that form stays as it is.
QByteArray ComparableNumber(const QByteArray& number) {
    QByteArray digits;
    if (number.startsWith('+')) digits = "00";
    for (qsizetype i = number.startsWith('+') ? 1 : 0; i < number.size(); ++i) {
        if (number.at(i) >= '0' && number.at(i) <= '9') digits += number.at(i);
    }
    if (number.startsWith('+') && digits.size() == 2) return QByteArray();
    if (digits.size() <= 10 && (digits.startsWith("076") || digits.startsWith("078") || digits.startsWith("079")))
        digits = "0041" + digits.mid(1);
    if (digits.isEmpty() || digits.startsWith("00")) return digits;
    if (digits.startsWith('0')) return '0' + digits;
    return "00" + digits;
}

}  // namespace

GatewayModel::GatewayModel() : clock_([] { return QDateTime::currentDateTimeUtc(); }) {}

GatewayModel::~GatewayModel() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (writer_.joinable()) writer_.join();
    FlushState();
}

void GatewayModel::AddAccount(const Account& account) {
    std::lock_guard lock(mutex_);
    accounts_[account.userKey] = account;
    SaveStateLocked();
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

void GatewayModel::SetBalance(const QByteArray& userKey, double balance) {
    std::lock_guard lock(mutex_);
    auto it = accounts_.find(userKey);
    if (it != accounts_.end()) it->second.balance = balance;
    SaveStateLocked();
}

double GatewayModel::Balance(const QByteArray& userKey) const {
    std::lock_guard lock(mutex_);
    auto it = accounts_.find(userKey);
    return it == accounts_.end() ? 0 : it->second.balance;
}

void GatewayModel::SetAuthState(const QByteArray& userKey, const QByteArray& number, bool notification,
                                AuthState state) {
    std::lock_guard lock(mutex_);
    numbers_[{userKey, number, notification}].state = state;
    SaveStateLocked();
}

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

void GatewayModel::SetDeliveryRules(std::vector<DeliveryRule> rules) {
    std::lock_guard lock(mutex_);
    rules_ = std::move(rules);
}

std::vector<StoredMessage> GatewayModel::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

void GatewayModel::ClearMessages() {
    std::lock_guard lock(mutex_);
    messages_.clear();
    SaveStateLocked();
}

ModelState GatewayModel::State() const {
    std::lock_guard lock(mutex_);
    return StateLocked();
}

ModelState GatewayModel::StateLocked() const {
    ModelState state;
    for (const auto& [key, account] : accounts_) state.accounts.push_back(account);
    for (const auto& [key, number] : numbers_)
        state.numbers.push_back({key.userKey, key.number, key.notification, number.state, number.unlockCode});
    state.messages = messages_;
    return state;
}

void GatewayModel::KeepStateIn(const QString& path) {
    std::optional<ModelState> stored;
    if (QFileInfo::exists(path)) stored = ReadStateFile(path);
    std::lock_guard lock(mutex_);
    if (stored) {
        accounts_.clear();
        for (const Account& account : stored->accounts) accounts_[account.userKey] = account;
        numbers_.clear();
        for (const NumberAuthorization& n : stored->numbers)
            numbers_[{n.userKey, n.number, n.notification}] = {n.state, n.unlockCode};
        messages_ = std::move(stored->messages);
    }
    // Written at once, so that a folder or file that cannot be written shows now.
    WriteStateFile(path, StateLocked());
    stateFile_ = path;
    taken_ = changes_;
    {
        std::lock_guard writing(writeMutex_);
        written_ = changes_;
    }
    if (!writer_.joinable()) writer_ = std::thread([this] { StateWriterLoop(); });
}

void GatewayModel::SaveStateLocked() {
    if (stateFile_.isEmpty()) return;
    ++changes_;
    changed_.notify_one();
}

void GatewayModel::StateWriterLoop() {
    std::unique_lock lock(mutex_);
    auto last = std::chrono::steady_clock::now();
    while (!stopping_) {
        changed_.wait(lock, [this] { return stopping_ || changes_ != taken_; });
        // The changes of a second go to the file together.
        changed_.wait_until(lock, last + kStateWriteInterval, [this] { return stopping_; });
        if (stopping_) break;
        last = std::chrono::steady_clock::now();
        const unsigned long long seq = changes_;
        taken_ = seq;
        const ModelState state = StateLocked();
        lock.unlock();
        WriteSnapshot(state, seq);
        lock.lock();
    }
}

void GatewayModel::FlushState() {
    std::unique_lock lock(mutex_);
    if (stateFile_.isEmpty() || changes_ == taken_) return;
    const unsigned long long seq = changes_;
    taken_ = seq;
    const ModelState state = StateLocked();
    lock.unlock();
    WriteSnapshot(state, seq);
}

void GatewayModel::WriteSnapshot(const ModelState& state, unsigned long long seq) {
    std::lock_guard writing(writeMutex_);
    if (seq <= written_) return;
    try {
        WriteStateFile(stateFile_, state);
        written_ = seq;
    } catch (const std::runtime_error& e) {
        qWarning("gateway-sim: %s", e.what());
    }
}

void GatewayModel::SetClock(std::function<QDateTime()> clock) {
    std::lock_guard lock(mutex_);
    clock_ = clock ? std::move(clock) : [] { return QDateTime::currentDateTimeUtc(); };
}

QDateTime GatewayModel::Now() const {
    std::lock_guard lock(mutex_);
    return clock_();
}

QByteArray GatewayModel::FormatTimestamp(const QDateTime& utc) {
    if (!utc.isValid()) return {};
    return utc.toUTC().toString(QStringLiteral("ddMMyyyyHHmmss")).toLatin1();
}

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
    std::lock_guard lock(mutex_);
    auto it = accounts_.find(userKey);
    if (it == accounts_.end()) {
        if (note) *note = "unknown account";
        return "Autorisation failed";
    }
    Account& account = it->second;
    const QByteArray& method = request->method;
    if (method == "01") return "Feedback OK Credits=" + FormatNumber(account.balance);
    QByteArray reply;
    if (method == "08") {
        reply = HandleInquiry(account, *request);
        if (request->notificationFormat == 101 || request->notificationFormat == 102) SaveStateLocked();
        return reply;
    }
    if (method == "18" || method == "19" || method == "20") {
        reply = HandleAuthorization(account, *request, note);
        SaveStateLocked();
        return reply;
    }
    if (IsSendMethod(method)) {
        reply = HandleSend(account, *request, note);
        if (reply == kOk) SaveStateLocked();
        return reply;
    }
    if (note) *note = "unknown method " + method;
    return kTransmissionError;
}

QByteArray GatewayModel::HandleSend(Account& account, const ParsedRequest& request, QByteArray* note) {
    auto refuse = [&](const QByteArray& text, const QByteArray& why) {
        if (note) *note = why;
        return text;
    };
    if (account.restricted) return refuse("Not Authorized", "account may not send");
    if (request.recipients.empty()) return refuse(kTransmissionError, "no recipient");

    const QDateTime now = clock_();
    const QDateTime common = ParseDeferredTime(request.deferredTime, request.timeZone);
    if (!request.deferredTime.isEmpty() && !common.isValid())
        return refuse("Invalid DeferredDeliveryTime", "deferred time does not read");
    std::vector<QDateTime> deferred;
    for (const ParsedRecipient& recipient : request.recipients) {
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
    const double each = MessageCost(request.method);
    const double cost = each * static_cast<double>(request.recipients.size());
    if (account.balance < cost) return refuse("Not enough Credits available", "balance below the cost");

    account.balance -= cost;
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
        message.outcome = RuleFor(recipient.number);
        message.credits = each;
        message.urlBuffered = request.urlBuffered;
        message.urlDelivered = request.urlDelivered;
        message.urlNotDelivered = request.urlNotDelivered;
        messages_.push_back(std::move(message));
    }
    return kOk;
}

QByteArray GatewayModel::InquiryLine(const StoredMessage& message, const QDateTime& now,
                                     const QByteArray& separator) const {
    QByteArray status, submitted, notified, reason, buffered, bufferedReason;
    const QDateTime submission =
        message.deferred.isValid() && message.deferred > message.received ? message.deferred : message.received;
    if (message.deactivated) {
        status = "3";
        notified = FormatTimestamp(message.deactivatedAt);
    } else if (now < submission) {
        status = "-1";
    } else {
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
    return fields.join(separator);
}

QByteArray GatewayModel::HandleInquiry(const Account& account, const ParsedRequest& request) {
    const QDateTime now = clock_();
    auto pending = [&](const StoredMessage& m) { return !m.deactivated && m.deferred.isValid() && now < m.deferred; };
    const int format = request.notificationFormat;
    if (format == 101 || format == 102) {
        // Deactivation: by recipient number (101) or by transaction reference (102). Numbers
        // match as numbers, however either side wrote them.
        std::vector<QByteArray> keys = request.inquiryReferences;
        if (format == 101) {
            for (QByteArray& number : keys) number = ComparableNumber(number);
            keys.erase(std::remove(keys.begin(), keys.end(), QByteArray()), keys.end());
        }
        int count = 0;
        for (StoredMessage& message : messages_) {
            if (message.userKey != account.userKey || !pending(message)) continue;
            const QByteArray key = format == 101 ? ComparableNumber(message.recipient) : message.reference;
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) continue;
            message.deactivated = true;
            message.deactivatedAt = now;
            ++count;
        }
        return kOk + "=" + QByteArray::number(count);
    }
    const QByteArray separator = request.separator.isEmpty() ? QByteArray("\t") : request.separator;
    QList<QByteArray> lines;
    for (const QByteArray& reference : request.inquiryReferences) {
        for (const StoredMessage& message : messages_) {
            if (message.userKey == account.userKey && message.reference == reference)
                lines.push_back(InquiryLine(message, now, separator));
        }
    }
    return kOk + "=" + lines.join("\r\n");
}

QByteArray GatewayModel::HandleAuthorization(Account& account, const ParsedRequest& request, QByteArray* note) {
    if (!account.originatorRestrictions) return "NoOriginatorRestrictions";
    const bool notification = request.xSer == "NotificationRecipient";
    NumberState& number = numbers_[{account.userKey, request.originator, notification}];
    if (request.method == "20") {
        switch (number.state) {
            case AuthState::Locked:
                return "OriginatorNotAuthorized";
            case AuthState::Pending:
                return "OriginatorAuthorizationPending";
            case AuthState::Authorized:
                return kOk;
        }
    }
    if (number.state == AuthState::Authorized) return "OriginatorAlreadyAuthorized";
    if (request.method == "18") {
        if (account.balance < kUnlockCodeCost) return "Not enough Credits available";
        account.balance -= kUnlockCodeCost;
        number.unlockCode = QByteArray::number(QRandomGenerator::global()->bounded(100000, 1000000));
        number.state = AuthState::Pending;
        // The gateway would send the code by SMS to the number; here the log names it.
        if (note) *note = "unlock code " + number.unlockCode + " for " + request.originator;
        return kOk;
    }
    // "19": unlock with the code sent before.
    if (number.state == AuthState::Pending && !request.unlockCode.isEmpty() &&
        request.unlockCode == number.unlockCode) {
        number.state = AuthState::Authorized;
        return kOk;
    }
    return "OriginatorNotAuthorized";
}

}  // namespace gatewaysim

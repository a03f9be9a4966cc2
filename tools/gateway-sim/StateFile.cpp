#include "StateFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "os/FileSystem.h"

namespace gatewaysim {
namespace {

constexpr int kFormat = 1;

QJsonValue Bytes(const QByteArray& bytes) {
    return QString::fromLatin1(bytes);
}

QByteArray BytesOf(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toString().toLatin1();
}

// The same, sharing the bytes of an earlier value that is equal (the messages of one send have
// the same user key, method and text): less to allocate while reading, less memory afterwards.
QByteArray BytesLike(const QJsonObject& o, const char* key, const QByteArray& earlier) {
    const QString text = o.value(QLatin1String(key)).toString();
    if (text == QLatin1StringView(earlier)) return earlier;
    return text.toLatin1();
}

QJsonValue Time(const QDateTime& utc) {
    return utc.isValid() ? utc.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QDateTime TimeOf(const QJsonObject& o, const char* key) {
    const QString text = o.value(QLatin1String(key)).toString();
    return text.isEmpty() ? QDateTime() : QDateTime::fromString(text, Qt::ISODateWithMs).toUTC();
}

QString AuthStateName(AuthState state) {
    switch (state) {
        case AuthState::Pending:
            return QStringLiteral("pending");
        case AuthState::Authorized:
            return QStringLiteral("authorized");
        case AuthState::Locked:
            break;
    }
    return QStringLiteral("locked");
}

AuthState AuthStateOf(const QString& name) {
    if (name == QLatin1String("pending")) return AuthState::Pending;
    if (name == QLatin1String("authorized")) return AuthState::Authorized;
    return AuthState::Locked;
}

QJsonObject RuleObject(const DeliveryRule& rule) {
    return {{"recipientPrefix", Bytes(rule.recipientPrefix)},
            {"status", rule.status},
            {"delaySeconds", rule.delaySeconds},
            {"reasonCode", Bytes(rule.reasonCode)},
            {"bufferedAfterSeconds", rule.bufferedAfterSeconds},
            {"bufferedReasonCode", Bytes(rule.bufferedReasonCode)},
            {"homeOperatorKey", rule.homeOperatorKey}};
}

DeliveryRule RuleOf(const QJsonObject& o) {
    DeliveryRule rule;
    rule.recipientPrefix = BytesOf(o, "recipientPrefix");
    rule.status = o.value(QLatin1String("status")).toInt(rule.status);
    rule.delaySeconds = o.value(QLatin1String("delaySeconds")).toInt(rule.delaySeconds);
    rule.reasonCode = BytesOf(o, "reasonCode");
    rule.bufferedAfterSeconds = o.value(QLatin1String("bufferedAfterSeconds")).toInt(rule.bufferedAfterSeconds);
    rule.bufferedReasonCode = BytesOf(o, "bufferedReasonCode");
    rule.homeOperatorKey = o.value(QLatin1String("homeOperatorKey")).toInt(rule.homeOperatorKey);
    return rule;
}

[[noreturn]] void NotAStateFile(const QString& where, const std::string& why = std::string()) {
    throw std::runtime_error(where.toStdString() + " is not a state file of the gateway simulator" +
                             (why.empty() ? std::string() : ": " + why));
}

// A number of the file: its default when the key is missing, and damage (refused) when the value
// there is not a number. where names the file (and the line) for the message.
double NumberOf(const QJsonObject& o, const char* key, double missing, const QString& where) {
    const QJsonValue value = o.value(QLatin1String(key));
    if (value.isUndefined()) return missing;
    if (!value.isDouble()) NotAStateFile(where, std::string("a \"") + key + "\" is not a number");
    return value.toDouble();
}

QJsonObject AccountObject(const Account& a) {
    return {{"userKey", Bytes(a.userKey)}, {"password", Bytes(a.password)},
            {"balance", a.balance},        {"barred", a.barred},
            {"restricted", a.restricted},  {"originatorRestrictions", a.originatorRestrictions}};
}

Account AccountOf(const QJsonObject& o, const QString& where) {
    Account account;
    account.userKey = BytesOf(o, "userKey");
    account.password = BytesOf(o, "password");
    account.balance = NumberOf(o, "balance", account.balance, where);
    account.barred = o.value(QLatin1String("barred")).toBool();
    account.restricted = o.value(QLatin1String("restricted")).toBool();
    account.originatorRestrictions = o.value(QLatin1String("originatorRestrictions")).toBool();
    return account;
}

QJsonObject NumberObject(const NumberAuthorization& n) {
    return {{"userKey", Bytes(n.userKey)},
            {"number", Bytes(n.number)},
            {"notification", n.notification},
            {"state", AuthStateName(n.state)},
            {"unlockCode", Bytes(n.unlockCode)}};
}

NumberAuthorization NumberAuthorizationOf(const QJsonObject& o) {
    return {BytesOf(o, "userKey"), BytesOf(o, "number"), o.value(QLatin1String("notification")).toBool(),
            AuthStateOf(o.value(QLatin1String("state")).toString()), BytesOf(o, "unlockCode")};
}

// A message with what differs from a message's defaults (most messages are sent at once, never
// deactivated, delivered by the default rule and without notification addresses).
QJsonObject MessageObject(const StoredMessage& m) {
    QJsonObject o{{"userKey", Bytes(m.userKey)},
                  {"method", Bytes(m.method)},
                  {"recipient", Bytes(m.recipient)},
                  {"reference", Bytes(m.reference)},
                  {"text", Bytes(m.text)},
                  {"received", Time(m.received)},
                  {"credits", m.credits}};
    if (m.deferred.isValid()) o.insert(QLatin1String("deferred"), Time(m.deferred));
    if (m.deactivated) o.insert(QLatin1String("deactivated"), true);
    if (m.deactivatedAt.isValid()) o.insert(QLatin1String("deactivatedAt"), Time(m.deactivatedAt));
    if (!(m.outcome == DeliveryRule{})) o.insert(QLatin1String("outcome"), RuleObject(m.outcome));
    if (!m.urlBuffered.isEmpty()) o.insert(QLatin1String("urlBuffered"), Bytes(m.urlBuffered));
    if (!m.urlDelivered.isEmpty()) o.insert(QLatin1String("urlDelivered"), Bytes(m.urlDelivered));
    if (!m.urlNotDelivered.isEmpty()) o.insert(QLatin1String("urlNotDelivered"), Bytes(m.urlNotDelivered));
    return o;
}

// A message; earlier is the one read before it (or an empty one).
StoredMessage MessageOf(const QJsonObject& o, const QString& where, const StoredMessage& earlier = StoredMessage()) {
    StoredMessage message;
    message.userKey = BytesLike(o, "userKey", earlier.userKey);
    message.method = BytesLike(o, "method", earlier.method);
    message.recipient = BytesOf(o, "recipient");
    message.reference = BytesOf(o, "reference");
    message.text = BytesLike(o, "text", earlier.text);
    message.received = TimeOf(o, "received");
    message.deferred = TimeOf(o, "deferred");
    message.deactivated = o.value(QLatin1String("deactivated")).toBool();
    message.deactivatedAt = TimeOf(o, "deactivatedAt");
    const QJsonValue outcome = o.value(QLatin1String("outcome"));
    if (!outcome.isUndefined()) message.outcome = RuleOf(outcome.toObject());
    message.credits = NumberOf(o, "credits", message.credits, where);
    message.urlBuffered = BytesLike(o, "urlBuffered", earlier.urlBuffered);
    message.urlDelivered = BytesLike(o, "urlDelivered", earlier.urlDelivered);
    message.urlNotDelivered = BytesLike(o, "urlNotDelivered", earlier.urlNotDelivered);
    return message;
}

QByteArray Compact(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void ReadAccountsAndNumbers(const QJsonObject& root, ModelState& state, const QString& where) {
    for (const QJsonValue& v : root.value(QLatin1String("accounts")).toArray()) {
        const Account account = AccountOf(v.toObject(), where);
        if (!account.userKey.isEmpty()) state.accounts.push_back(account);
    }
    for (const QJsonValue& v : root.value(QLatin1String("numbers")).toArray())
        state.numbers.push_back(NumberAuthorizationOf(v.toObject()));
}

// The sequence number a state file or a change names; -1 when it names none that reads.
qint64 SequenceOf(const QJsonObject& o, const char* key) {
    const QJsonValue value = o.value(QLatin1String(key));
    if (value.isUndefined()) return 0;
    if (!value.isDouble()) return -1;
    return value.toInteger(-1);
}

// A line of a file: where it starts and its length (without its line feed).
struct LineRange {
    qsizetype at;
    qsizetype size;
};

// Runs parse(i, first) for every i below count, on several threads when there are many (each
// taking a run of them, first being the run's first index): the lines of a large state read in
// a fraction of the time. The first exception of parse (by index) is thrown.
template <typename Parse>
void ForEachLine(std::size_t count, Parse parse) {
    const std::size_t threads = count < 4096 ? 1 : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<std::exception_ptr> failures(threads);
    auto run = [&](std::size_t part) {
        try {
            const std::size_t first = count * part / threads;
            for (std::size_t i = first; i < count * (part + 1) / threads; ++i) parse(i, first);
        } catch (...) {
            failures[part] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    for (std::size_t part = 1; part < threads; ++part) workers.emplace_back(run, part);
    run(0);
    for (std::thread& worker : workers) worker.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

// Reads a state file in the layout this build writes: a first line with everything but the
// messages, then one message per line. False (the state as it was) for any other layout.
bool ReadByLines(const QByteArray& bytes, const QString& path, ModelState& state, unsigned long long& sequence) {
    static const QByteArray kMessagesStart = "\"messages\":[";
    qsizetype end = bytes.indexOf('\n');
    if (end < 0 || !bytes.startsWith('{')) return false;
    const QByteArray first = bytes.left(end);
    if (!first.endsWith(kMessagesStart)) return false;
    QJsonParseError error;
    const QJsonDocument header = QJsonDocument::fromJson(first + "]}", &error);
    if (error.error != QJsonParseError::NoError || !header.isObject()) return false;
    const QJsonObject root = header.object();
    if (root.value(QLatin1String("format")).toInt() != kFormat) return false;
    const qint64 seq = SequenceOf(root, "sequence");
    if (seq < 0) return false;
    ModelState read;
    ReadAccountsAndNumbers(root, read, path);

    // The layout first: a message on each line, a comma after each but the last, then the end.
    std::vector<LineRange> lines;
    lines.reserve(static_cast<std::size_t>(std::count(bytes.cbegin(), bytes.cend(), '\n')));
    bool ended = false;
    for (qsizetype at = end + 1; at < bytes.size() && !ended; at = end + 1) {
        end = bytes.indexOf('\n', at);
        if (end < 0) end = bytes.size();
        const QByteArrayView line(bytes.constData() + at, end - at);
        if (line == QByteArrayView("]}")) {
            ended = true;
            for (qsizetype i = end; i < bytes.size(); ++i) {
                if (!QChar::isSpace(static_cast<unsigned char>(bytes[i]))) return false;
            }
            break;
        }
        if (!lines.empty() && bytes[lines.back().at + lines.back().size] != ',') return false;  // no comma between
        lines.push_back({at, line.size() - (line.endsWith(',') ? 1 : 0)});
    }
    if (!ended || (!lines.empty() && bytes[lines.back().at + lines.back().size] == ',')) return false;

    std::atomic<bool> readable{true};
    read.messages.resize(lines.size());
    ForEachLine(lines.size(), [&](std::size_t i, std::size_t first) {
        QJsonParseError lineError;
        const QJsonDocument message =
            QJsonDocument::fromJson(QByteArray(bytes.constData() + lines[i].at, lines[i].size), &lineError);
        if (lineError.error != QJsonParseError::NoError || !message.isObject()) {
            readable = false;
            return;
        }
        // The message before, when this thread has read it, may share its bytes.
        read.messages[i] = MessageOf(message.object(), path, i > first ? read.messages[i - 1] : StoredMessage());
    });
    if (!readable) return false;
    state = std::move(read);
    sequence = static_cast<unsigned long long>(seq);
    return true;
}

// Applies changes to a state, keeping indexes of its accounts and numbers.
class Replay {
public:
    explicit Replay(ModelState& state) : state_(state) {
        for (std::size_t i = 0; i < state.accounts.size(); ++i) accounts_[state.accounts[i].userKey] = i;
        for (std::size_t i = 0; i < state.numbers.size(); ++i) numbers_[KeyOf(state.numbers[i])] = i;
    }
    // False when the change names a message the state does not hold.
    bool Apply(StateChange&& change) {
        if (change.clearedMessages) state_.messages.clear();
        for (Account& account : change.accounts) {
            auto [it, added] = accounts_.try_emplace(account.userKey, state_.accounts.size());
            if (added) {
                state_.accounts.push_back(std::move(account));
            } else {
                state_.accounts[it->second] = std::move(account);
            }
        }
        for (NumberAuthorization& number : change.numbers) {
            auto [it, added] = numbers_.try_emplace(KeyOf(number), state_.numbers.size());
            if (added) {
                state_.numbers.push_back(std::move(number));
            } else {
                state_.numbers[it->second] = std::move(number);
            }
        }
        for (const auto& [index, at] : change.deactivated) {
            if (index < 0 || index >= static_cast<qsizetype>(state_.messages.size())) return false;
            StoredMessage& message = state_.messages[static_cast<std::size_t>(index)];
            message.deactivated = true;
            message.deactivatedAt = at;
        }
        for (StoredMessage& message : change.messages) state_.messages.push_back(std::move(message));
        return true;
    }

private:
    using NumberKey = std::tuple<QByteArray, QByteArray, bool>;
    static NumberKey KeyOf(const NumberAuthorization& n) { return {n.userKey, n.number, n.notification}; }
    ModelState& state_;
    std::map<QByteArray, std::size_t> accounts_;
    std::map<NumberKey, std::size_t> numbers_;
};

// One line of the change file; nothing when it does not read as a change.
std::optional<StateChange> ChangeOf(QByteArrayView line, const QString& where) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject o = document.object();
    const qint64 seq = SequenceOf(o, "seq");
    if (seq <= 0) return std::nullopt;
    StateChange change;
    change.seq = static_cast<unsigned long long>(seq);
    change.time = TimeOf(o, "time");
    change.clearedMessages = o.value(QLatin1String("cleared")).toBool();
    for (const QJsonValue& v : o.value(QLatin1String("accounts")).toArray()) {
        Account account = AccountOf(v.toObject(), where);
        if (account.userKey.isEmpty()) return std::nullopt;
        change.accounts.push_back(std::move(account));
    }
    for (const QJsonValue& v : o.value(QLatin1String("numbers")).toArray())
        change.numbers.push_back(NumberAuthorizationOf(v.toObject()));
    for (const QJsonValue& v : o.value(QLatin1String("deactivated")).toArray()) {
        const QJsonArray pair = v.toArray();
        if (pair.size() != 2 || !pair.at(0).isDouble()) return std::nullopt;
        const QString at = pair.at(1).toString();
        change.deactivated.push_back({pair.at(0).toInteger(-1), QDateTime::fromString(at, Qt::ISODateWithMs).toUTC()});
    }
    for (const QJsonValue& v : o.value(QLatin1String("messages")).toArray())
        change.messages.push_back(
            MessageOf(v.toObject(), where, change.messages.empty() ? StoredMessage() : change.messages.back()));
    return change;
}

}  // namespace

QString ChangesFileOf(const QString& stateFile) {
    return stateFile + QStringLiteral(".changes");
}

StoredState ReadState(const QString& path) {
    // A regular file only (a pipe would hold the start for good), of a size a state file has.
    auto readFile = [](const QString& name) {
        os::FileRead read = os::ReadRegularFile(name, kStateFileReadLimit);
        if (!read.Ok() && read.failure != os::FileReadFailure::Missing) {
            throw std::runtime_error(
                "cannot read " + name.toStdString() + ": " +
                os::FileReadFailureDescription(read.failure, kStateFileReadLimit, read.error).toStdString());
        }
        return read;
    };
    StoredState stored;
    {
        const os::FileRead read = readFile(path);
        if (!read.Ok()) {
            throw std::runtime_error(
                "cannot read " + path.toStdString() + ": " +
                os::FileReadFailureDescription(read.failure, kStateFileReadLimit, read.error).toStdString());
        }
        stored.stateFileBytes = read.bytes.size();
        stored.stateFileByLines = ReadByLines(read.bytes, path, stored.state, stored.sequence);
        if (!stored.stateFileByLines) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(read.bytes, &error);
            const QJsonObject root = document.object();
            if (error.error != QJsonParseError::NoError || !document.isObject() ||
                root.value(QLatin1String("format")).toInt() != kFormat)
                NotAStateFile(path);
            const qint64 seq = SequenceOf(root, "sequence");
            if (seq < 0) NotAStateFile(path, "its \"sequence\" is not a number");
            stored.sequence = static_cast<unsigned long long>(seq);
            ReadAccountsAndNumbers(root, stored.state, path);
            for (const QJsonValue& v : root.value(QLatin1String("messages")).toArray())
                stored.state.messages.push_back(MessageOf(v.toObject(), path));
        }
    }

    const QString changesPath = ChangesFileOf(path);
    const os::FileRead changes = readFile(changesPath);
    if (!changes.Ok()) return stored;  // none: the state file holds everything
    stored.changesFileExists = true;
    // The simulator never writes a NUL byte (JSON writes one as \u0000): one in the file is a hole
    // that a power cut left where the file had grown but its last bytes had not reached the disk
    // yet (they were not synced). The changes end at the start of its line, as they end at a line
    // cut off by a kill; what follows was not synced either and is left out.
    QByteArrayView bytes = changes.bytes;
    if (const qsizetype hole = bytes.indexOf('\0'); hole >= 0) {
        bytes = bytes.first(bytes.lastIndexOf('\n', hole) + 1);
        stored.changesCutAtEnd = true;
    }
    std::vector<LineRange> lines;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0) {
            stored.changesCutAtEnd = true;  // written in part when the process ended
            break;
        }
        lines.push_back({at, end - at});
        at = end + 1;
    }
    std::vector<std::optional<StateChange>> read(lines.size());
    ForEachLine(lines.size(), [&](std::size_t i, std::size_t) {
        read[i] = ChangeOf(QByteArrayView(bytes.constData() + lines[i].at, lines[i].size),
                           changesPath + QStringLiteral(" line %1").arg(i + 1));
    });
    Replay replay(stored.state);
    for (std::size_t i = 0; i < read.size(); ++i) {
        auto damaged = [&](const std::string& why) {
            throw std::runtime_error(changesPath.toStdString() + " is damaged at line " + std::to_string(i + 1) + ": " +
                                     why + "; the state file and its changes are left as they are");
        };
        std::optional<StateChange>& change = read[i];
        if (!change) damaged("not a change of the gateway simulator's state");
        if (change->seq <= stored.sequence) continue;  // the state file holds it
        if (change->seq != stored.sequence + 1)
            damaged("change " + std::to_string(stored.sequence + 1) + " is missing before it");
        const QDateTime time = change->time;
        if (!replay.Apply(std::move(*change))) damaged("it names a message the state does not hold");
        stored.sequence += 1;
        stored.lastChangeTime = time;
    }
    stored.changesBytes = at;
    return stored;
}

ModelState ReadStateFile(const QString& path) {
    return ReadState(path).state;
}

QByteArray ChangeLine(const StateChange& change) {
    QJsonObject o{{"seq", static_cast<qint64>(change.seq)}, {"time", Time(change.time)}};
    if (change.clearedMessages) o.insert(QLatin1String("cleared"), true);
    if (!change.accounts.empty()) {
        QJsonArray accounts;
        for (const Account& a : change.accounts) accounts.append(AccountObject(a));
        o.insert(QLatin1String("accounts"), accounts);
    }
    if (!change.numbers.empty()) {
        QJsonArray numbers;
        for (const NumberAuthorization& n : change.numbers) numbers.append(NumberObject(n));
        o.insert(QLatin1String("numbers"), numbers);
    }
    if (!change.deactivated.empty()) {
        QJsonArray deactivated;
        for (const auto& [index, at] : change.deactivated)
            deactivated.append(QJsonArray{static_cast<qint64>(index), Time(at)});
        o.insert(QLatin1String("deactivated"), deactivated);
    }
    if (!change.messages.empty()) {
        QJsonArray messages;
        for (const StoredMessage& m : change.messages) messages.append(MessageObject(m));
        o.insert(QLatin1String("messages"), messages);
    }
    return Compact(o) + '\n';
}

os::WholeFileWriter::Result WriteStateFileWhole(const QString& path, const ModelState& state,
                                                unsigned long long sequence, qint64* bytes) {
    QJsonArray accounts, numbers;
    for (const Account& a : state.accounts) accounts.append(AccountObject(a));
    for (const NumberAuthorization& n : state.numbers) numbers.append(NumberObject(n));
    const QJsonObject root{
        {"format", kFormat}, {"sequence", static_cast<qint64>(sequence)}, {"accounts", accounts}, {"numbers", numbers}};
    QByteArray first = Compact(root);
    first.chop(1);  // the closing brace: the messages follow, one per line
    first += ",\"messages\":[\n";

    os::WholeFileWriter out(path);
    if (!out.Open()) return out.Outcome();
    qint64 written = first.size();
    out.write(first);
    for (std::size_t i = 0; i < state.messages.size(); ++i) {
        QByteArray line = Compact(MessageObject(state.messages[i]));
        line += i + 1 < state.messages.size() ? ",\n" : "\n";
        written += line.size();
        if (out.write(line) < 0) break;  // Commit reports it
    }
    out.write("]}\n");
    out.Commit();
    if (bytes) *bytes = written + 3;
    return out.Outcome();
}

void WriteStateFile(const QString& path, const ModelState& state, unsigned long long sequence) {
    const os::WholeFileWriter::Result result = WriteStateFileWhole(path, state, sequence);
    if (!result.Ok()) throw std::runtime_error(os::WholeFileFailureDescription(path, result).toStdString());
}

}  // namespace gatewaysim

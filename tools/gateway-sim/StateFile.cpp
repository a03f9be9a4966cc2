#include "StateFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <stdexcept>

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

// A number of the file: its default when the key is missing, and damage (refused) when the value
// there is not a number.
double NumberOf(const QJsonObject& o, const char* key, double missing, const QString& path) {
    const QJsonValue value = o.value(QLatin1String(key));
    if (value.isUndefined()) return missing;
    if (!value.isDouble())
        throw std::runtime_error(path.toStdString() + " is not a state file of the gateway simulator: a \"" + key +
                                 "\" is not a number");
    return value.toDouble();
}

}  // namespace

ModelState ReadStateFile(const QString& path) {
    // A regular file only (a pipe would hold the start for good), of a size a state file has.
    const os::FileRead read = os::ReadRegularFile(path, kStateFileReadLimit);
    if (!read.Ok()) {
        throw std::runtime_error(
            "cannot read " + path.toStdString() + ": " +
            os::FileReadFailureDescription(read.failure, kStateFileReadLimit, read.error).toStdString());
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(read.bytes, &error);
    const QJsonObject root = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        root.value(QLatin1String("format")).toInt() != kFormat)
        throw std::runtime_error(path.toStdString() + " is not a state file of the gateway simulator");

    ModelState state;
    for (const QJsonValue& v : root.value(QLatin1String("accounts")).toArray()) {
        const QJsonObject o = v.toObject();
        Account account;
        account.userKey = BytesOf(o, "userKey");
        account.password = BytesOf(o, "password");
        account.balance = NumberOf(o, "balance", account.balance, path);
        account.barred = o.value(QLatin1String("barred")).toBool();
        account.restricted = o.value(QLatin1String("restricted")).toBool();
        account.originatorRestrictions = o.value(QLatin1String("originatorRestrictions")).toBool();
        if (!account.userKey.isEmpty()) state.accounts.push_back(account);
    }
    for (const QJsonValue& v : root.value(QLatin1String("numbers")).toArray()) {
        const QJsonObject o = v.toObject();
        state.numbers.push_back({BytesOf(o, "userKey"), BytesOf(o, "number"),
                                 o.value(QLatin1String("notification")).toBool(),
                                 AuthStateOf(o.value(QLatin1String("state")).toString()), BytesOf(o, "unlockCode")});
    }
    for (const QJsonValue& v : root.value(QLatin1String("messages")).toArray()) {
        const QJsonObject o = v.toObject();
        StoredMessage message;
        message.userKey = BytesOf(o, "userKey");
        message.method = BytesOf(o, "method");
        message.recipient = BytesOf(o, "recipient");
        message.reference = BytesOf(o, "reference");
        message.text = BytesOf(o, "text");
        message.received = TimeOf(o, "received");
        message.deferred = TimeOf(o, "deferred");
        message.deactivated = o.value(QLatin1String("deactivated")).toBool();
        message.deactivatedAt = TimeOf(o, "deactivatedAt");
        message.outcome = RuleOf(o.value(QLatin1String("outcome")).toObject());
        message.credits = NumberOf(o, "credits", message.credits, path);
        message.urlBuffered = BytesOf(o, "urlBuffered");
        message.urlDelivered = BytesOf(o, "urlDelivered");
        message.urlNotDelivered = BytesOf(o, "urlNotDelivered");
        state.messages.push_back(std::move(message));
    }
    return state;
}

void WriteStateFile(const QString& path, const ModelState& state) {
    QJsonArray accounts, numbers, messages;
    for (const Account& a : state.accounts) {
        accounts.append(QJsonObject{{"userKey", Bytes(a.userKey)},
                                    {"password", Bytes(a.password)},
                                    {"balance", a.balance},
                                    {"barred", a.barred},
                                    {"restricted", a.restricted},
                                    {"originatorRestrictions", a.originatorRestrictions}});
    }
    for (const NumberAuthorization& n : state.numbers) {
        numbers.append(QJsonObject{{"userKey", Bytes(n.userKey)},
                                   {"number", Bytes(n.number)},
                                   {"notification", n.notification},
                                   {"state", AuthStateName(n.state)},
                                   {"unlockCode", Bytes(n.unlockCode)}});
    }
    for (const StoredMessage& m : state.messages) {
        messages.append(QJsonObject{{"userKey", Bytes(m.userKey)},
                                    {"method", Bytes(m.method)},
                                    {"recipient", Bytes(m.recipient)},
                                    {"reference", Bytes(m.reference)},
                                    {"text", Bytes(m.text)},
                                    {"received", Time(m.received)},
                                    {"deferred", Time(m.deferred)},
                                    {"deactivated", m.deactivated},
                                    {"deactivatedAt", Time(m.deactivatedAt)},
                                    {"outcome", RuleObject(m.outcome)},
                                    {"credits", m.credits},
                                    {"urlBuffered", Bytes(m.urlBuffered)},
                                    {"urlDelivered", Bytes(m.urlDelivered)},
                                    {"urlNotDelivered", Bytes(m.urlNotDelivered)}});
    }
    const QJsonObject root{{"format", kFormat}, {"accounts", accounts}, {"numbers", numbers}, {"messages", messages}};

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) < 0 ||
        !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

}  // namespace gatewaysim

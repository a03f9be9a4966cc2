/*
 * Builds the component's settings from built-in defaults and an optional text file of key and
 * value lines, and keeps one copy for the whole process. LoadFile starts from Defaults() and
 * overwrites single fields; a value that fails its check leaves the earlier one in place.
 * Current() loads the file at first use and then returns the kept copy until SetCurrent or Reset
 * changes it. The mutex currentLock guards that copy.
 */
#include "ComponentConfig.h"

#include <QFile>
#include <QRegularExpression>
#include <cctype>
#include <mutex>
#include <optional>

#include "os/FileSystem.h"
#include "os/Folders.h"
#include "telvio112/GatewayConstants.h"
#include "vb/Cp1252.h"
#include "vb/Strings.h"

namespace telvio112 {
namespace {

constexpr int32_t kLongestConnectTimeOut = 3600;

std::mutex currentLock;
// Empty until the first Current() or SetCurrent(), and again after Reset().
std::optional<ComponentConfig> current;

QString TrimBlanksAndTabs(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text.at(start) == u' ' || text.at(start) == u'\t')) ++start;
    while (end > start && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t')) --end;
    return text.mid(start, end - start);
}

void ApplyConnectTimeOut(ComponentConfig& config, const QString& value) {
    bool ok = false;
    const int seconds = value.toInt(&ok);
    // Both limits are included: 1 and 3600 are taken, while 0, 3601 and "10s" change nothing.
    if (ok && seconds >= 1 && seconds <= kLongestConnectTimeOut) config.ConnectTimeOutSeconds = seconds;
}

void ApplyLoginTag(ComponentConfig& config, const QString& value) {
    const QByteArray tag = vb::ToCp1252(value);
    // Measured after the conversion, so the tag must have the built-in tag's length in bytes.
    if (tag.size() == static_cast<qsizetype>(constants::kLoginTag.size())) config.LoginTag = tag;
}

// Replaces the whole list and does not add to it. "a, ,b" gives a and b; a value of commas and
// blanks alone keeps the earlier list.
void ApplyBuiltInHosts(ComponentConfig& config, const QString& value) {
    QStringList hosts;
    for (const QString& part : value.split(u',')) {
        const QString host = TrimBlanksAndTabs(part);
        if (!host.isEmpty()) hosts.append(host);
    }
    if (!hosts.isEmpty()) config.BuiltInHosts = hosts;
}

void ApplyScrambleTable(ComponentConfig& config, const QString& value) {
    const QByteArray hex = value.toLatin1();
    // Two hex digits make one table byte, so "0A" stands for 10.
    if (hex.size() != 2 * static_cast<qsizetype>(config.ScrambleTable.size())) return;
    for (char ch : hex) {
        // fromHex skips characters that are not hex digits, which would leave fewer bytes than the
        // loop below reads. Checking all of them first also means the table is replaced as a whole
        // or not at all.
        if (!std::isxdigit(static_cast<unsigned char>(ch))) return;
    }
    const QByteArray bytes = QByteArray::fromHex(hex);
    for (size_t i = 0; i < config.ScrambleTable.size(); ++i) config.ScrambleTable[i] = static_cast<uint8_t>(bytes[i]);
}

}  // namespace

ComponentConfig ComponentConfig::Defaults() {
    ComponentConfig config;
    config.LoginTag = QByteArray(constants::kLoginTag.data(), static_cast<qsizetype>(constants::kLoginTag.size()));
    for (std::string_view host : constants::kBuiltInHosts) {
        config.BuiltInHosts.append(QString::fromLatin1(host.data(), static_cast<qsizetype>(host.size())));
    }
    config.ScrambleTable = constants::kScrambleTable;
    return config;
}

// When a key is repeated, the last acceptable value wins. Unknown keys are passed over without a
// log line; ServiceWebAddress, which Booster.cpp reads for itself, is one of them.
ComponentConfig ComponentConfig::LoadFile(const QString& path) {
    ComponentConfig config = Defaults();
    if (path.isEmpty()) return config;
    const os::FileRead read = os::ReadRegularFile(path, kConfigFileReadLimit);
    if (!read.Ok()) {
        // A missing file is the usual case; anything else of that name is worth a line.
        if (read.failure != os::FileReadFailure::Missing) {
            WriteErrorLog("Configuration file " + QFile::encodeName(path) + " not read: " +
                          os::FileReadFailureDescription(read.failure, kConfigFileReadLimit, read.error).toUtf8() +
                          "; the defaults are used.");
        }
        return config;
    }
    const QString text = vb::FromUtf8OrCp1252(read.bytes);
    for (QString line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        line = TrimBlanksAndTabs(line);
        // "#" and ";" mark a comment only at the start of a line; further on they belong to the
        // value.
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';')) continue;
        // Splits at the first "=", so "key=a=b" gives the value "a=b".
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) continue;
        const QString key = TrimBlanksAndTabs(line.left(equals));
        const QString value = TrimBlanksAndTabs(line.mid(equals + 1));
        if (vb::EqualsIgnoreCaseAscii(key, QStringLiteral("ConnectTimeOut"))) {
            ApplyConnectTimeOut(config, value);
        } else if (vb::EqualsIgnoreCaseAscii(key, QStringLiteral("DefaultLoginPassword"))) {
            config.DefaultLoginPassword = vb::ToCp1252(value);
        } else if (vb::EqualsIgnoreCaseAscii(key, QStringLiteral("LoginTag"))) {
            ApplyLoginTag(config, value);
        } else if (vb::EqualsIgnoreCaseAscii(key, QStringLiteral("BuiltInHosts"))) {
            ApplyBuiltInHosts(config, value);
        } else if (vb::EqualsIgnoreCaseAscii(key, QStringLiteral("ScrambleTable"))) {
            ApplyScrambleTable(config, value);
        }
    }
    return config;
}

QString ComponentConfig::FilePath() {
    const QString folder = os::ComponentFolder();
    // An empty path makes LoadFile return the defaults without a log line.
    if (folder.isEmpty()) return {};
    return os::EnsureTrailingSlash(folder) + QStringLiteral("telvio112.conf");
}

// The lock is held during loading, so threads that arrive together cause one load. LoadFile must
// therefore not call Current(). The result is a copy that later changes do not touch.
ComponentConfig ComponentConfig::Current() {
    std::lock_guard guard(currentLock);
    if (!current) current = LoadFile(FilePath());
    return *current;
}

void ComponentConfig::SetCurrent(const ComponentConfig& config) {
    std::lock_guard guard(currentLock);
    current = config;
}

// The next Current() reads the file again.
void ComponentConfig::Reset() {
    std::lock_guard guard(currentLock);
    current.reset();
}

}  // namespace telvio112

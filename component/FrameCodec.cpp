#include "FrameCodec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <atomic>
#include <mutex>

#include "RequestRecord.h"
#include "os/Folders.h"
#include "telvio112/GatewayConstants.h"
#include "telvio112/Yield.h"
#include "vb/VbError.h"

namespace telvio112 {
namespace {

// The configured table of the process; threads copy it into their own cache.
std::mutex configuredMutex;
ScrambleTableBytes configuredTable = constants::kScrambleTable;
std::atomic<uint64_t> configuredGeneration{1};

struct ThreadTable {
    uint64_t generation = 0;  // 0: not built yet
    ScrambleTableBytes table{};
};
thread_local ThreadTable threadTable;

// The calling thread's table, built before the first byte is processed so that a nested call
// (from the yield hook) finds it complete.
const ScrambleTableBytes& CurrentTable() {
    const uint64_t generation = configuredGeneration.load(std::memory_order_acquire);
    if (threadTable.generation != generation) {
        std::lock_guard lock(configuredMutex);
        threadTable.table = configuredTable;
        threadTable.generation = configuredGeneration.load(std::memory_order_relaxed);
    }
    return threadTable.table;
}

inline uint8_t Key(const ScrambleTableBytes& table, qsizetype i) {
    return table[static_cast<size_t>(i % 254) + 1];
}

QByteArray Encode(const QByteArray& payload, const QByteArray& tag) {
    const QByteArray plain = tag + payload;
    const qsizetype n = plain.size();
    // Copy the table: a nested frame from the yield hook may follow a new configuration.
    const ScrambleTableBytes table = CurrentTable();
    QByteArray frame = EncodeLength4(static_cast<quint32>(n + 1 + 4));
    frame.resize(4 + n + 1);
    char* out = frame.data() + 4;
    unsigned sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const uint8_t b = static_cast<uint8_t>(plain[i]);
        sum += b;
        out[i] = static_cast<char>(b ^ Key(table, i));
        Yield();
    }
    out[n] = static_cast<char>(sum & 0xFF);
    return frame;
}

QByteArray Decode(const QByteArray& frame, QByteArray& tag, bool& checksumOk) {
    if (frame.size() < kFrameOverhead) {
        vb::Raise(frame.size() == 4 ? vb::err::SubscriptOutOfRange : vb::err::InvalidProcedureCall);
    }
    const char* in = frame.constData() + 4;  // the length header is not read
    const qsizetype m = frame.size() - 4;
    const ScrambleTableBytes table = CurrentTable();
    QByteArray plain(m - 1, Qt::Uninitialized);
    char* out = plain.data();
    unsigned sum = 0;
    for (qsizetype i = 0; i < m - 1; ++i) {
        const uint8_t c = static_cast<uint8_t>(in[i]) ^ Key(table, i);
        sum += c;
        out[i] = static_cast<char>(c);
        Yield();
    }
    const bool matches = static_cast<uint8_t>(in[m - 1]) == (sum & 0xFF);
    tag = plain.left(kTagLength);
    QByteArray payload = plain.mid(kTagLength);
    checksumOk = true;
    if (!matches) {
        checksumOk = false;
        WriteErrorLog(payload);
    }
    return payload;
}

}  // namespace

QByteArray ScrambleMessage(const QByteArray& text, bool encode, QByteArray& tag, bool& checksumOk) {
    if (encode) {
        QByteArray frame = Encode(text, tag);
        checksumOk = true;
        return frame;
    }
    return Decode(text, tag, checksumOk);
}

QByteArray EncodeMessageFrame(const QByteArray& tag, const QByteArray& payload) {
    QByteArray tagCopy = tag;
    bool ok = true;
    return ScrambleMessage(payload, true, tagCopy, ok);
}

MessageFrame DecodeMessageFrame(const QByteArray& frame) {
    MessageFrame result;
    result.Payload = ScrambleMessage(frame, false, result.Tag, result.ChecksumOk);
    return result;
}

void SetScrambleTable(const ScrambleTableBytes& table) {
    std::lock_guard lock(configuredMutex);
    configuredTable = table;
    configuredGeneration.fetch_add(1, std::memory_order_release);
}

const ScrambleTableBytes& ScrambleTable() {
    return CurrentTable();
}

QByteArray ErrorLogLine(const QDateTime& when, const QByteArray& payload) {
    // Day, month and hour without leading zeros, as the log has always been written.
    return when.toString(QStringLiteral("d.M.yyyy H:mm:ss")).toLatin1() + "   " + payload + "\r\n";
}

void WriteErrorLog(const QByteArray& payload) {
    try {
        const QString folder = os::ComponentFolder();
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        // Appended only to a regular file: a pipe of that name with no reader would hold the
        // open for good, and a device is no log.
        const QByteArray name = QFile::encodeName(os::EnsureTrailingSlash(folder) + QStringLiteral("error.log"));
        const int fd =
            ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
        if (fd < 0) return;
        struct stat st {};
        QFile file;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
            !file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return;
        }
        file.write(ErrorLogLine(QDateTime::currentDateTime(), payload));
        file.close();
    } catch (...) {
        // The log is best effort: nothing of it may disturb the session.
    }
}

}  // namespace telvio112

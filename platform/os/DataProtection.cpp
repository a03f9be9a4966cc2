#include "os/DataProtection.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <stdexcept>

#include "vb/VbError.h"

namespace os {
namespace {

constexpr qsizetype kKeySize = crypto_secretbox_KEYBYTES;

void EnsureSodium() {
    static const int result = sodium_init();
    if (result < 0) throw std::runtime_error("libsodium could not be initialised");
}

// Holds key bytes and wipes them when done.
class KeyBytes {
public:
    KeyBytes() : bytes_(kKeySize, '\0') {}
    ~KeyBytes() { sodium_memzero(bytes_.data(), static_cast<size_t>(bytes_.size())); }
    KeyBytes(const KeyBytes&) = delete;
    KeyBytes& operator=(const KeyBytes&) = delete;
    unsigned char* Data() { return reinterpret_cast<unsigned char*>(bytes_.data()); }

private:
    QByteArray bytes_;
};

// Reads exactly kKeySize bytes of the key file; false when it is missing, unreadable or not
// of that size.
bool ReadKey(const QString& path, KeyBytes& key) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == kKeySize;
    if (ok) {
        qsizetype done = 0;
        while (done < kKeySize) {
            const ssize_t n = ::read(fd, key.Data() + done, static_cast<size_t>(kKeySize - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += n;
        }
        ok = done == kKeySize;
    }
    ::close(fd);
    return ok;
}

// Makes a new key file (never replacing one); false when another process made it first or it
// cannot be written.
bool CreateKey(const QString& path, KeyBytes& key) {
    randombytes_buf(key.Data(), kKeySize);
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    qsizetype done = 0;
    while (done < kKeySize) {
        const ssize_t n = ::write(fd, key.Data() + done, static_cast<size_t>(kKeySize - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    const bool ok = done == kKeySize && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) ::unlink(name.constData());
    return ok;
}

bool EnsureFolder(const QString& folder) {
    if (QDir(folder).exists()) return true;
    if (!QDir().mkpath(folder)) return false;
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    return true;
}

}  // namespace

bool DataProtection::IsProtected(const QString& value) {
    return value.startsWith(QLatin1String(kMark));
}

KeyFileDataProtection::KeyFileDataProtection(QString keyFolder) : keyFolder_(std::move(keyFolder)) {}

QString KeyFileDataProtection::KeyFilePath() const {
    return QDir(keyFolder_).filePath(QStringLiteral("protection.key"));
}

QString KeyFileDataProtection::DefaultKeyFolder() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/SMSVantor"));
}

QString KeyFileDataProtection::Protect(const QString& clearText) {
    EnsureSodium();
    KeyBytes key;
    const QString path = KeyFilePath();
    if (!ReadKey(path, key)) {
        const bool made = EnsureFolder(keyFolder_) && CreateKey(path, key);
        // A key made by another process meanwhile is read instead.
        if (!made && !ReadKey(path, key)) vb::Raise(vb::err::PathFileAccessError);
    }
    const QByteArray clear = clearText.toUtf8();
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(clear.constData()),
                          static_cast<unsigned long long>(clear.size()), nonce, key.Data());
    return QLatin1String(kMark) + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> KeyFileDataProtection::Unprotect(const QString& protectedText) {
    if (!IsProtected(protectedText)) return std::nullopt;
    EnsureSodium();
    const QByteArray encoded = protectedText.mid(static_cast<qsizetype>(qstrlen(kMark))).toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    const QByteArray& sealed = *decoded;
    constexpr qsizetype kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (sealed.size() < kOverhead) return std::nullopt;
    KeyBytes key;
    if (!ReadKey(KeyFilePath(), key)) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    QByteArray clear(sealed.size() - kOverhead, '\0');
    const int opened = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char*>(clear.data()), nonce + crypto_secretbox_NONCEBYTES,
        static_cast<unsigned long long>(sealed.size() - crypto_secretbox_NONCEBYTES), nonce, key.Data());
    if (opened != 0) return std::nullopt;
    QString text = QString::fromUtf8(clear);
    sodium_memzero(clear.data(), static_cast<size_t>(clear.size()));
    return text;
}

std::shared_ptr<DataProtection> DefaultDataProtection() {
    return std::make_shared<KeyFileDataProtection>(KeyFileDataProtection::DefaultKeyFolder());
}

}  // namespace os

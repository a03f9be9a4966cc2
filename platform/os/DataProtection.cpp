#include "os/DataProtection.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <stdexcept>

#include "os/FileSystem.h"
#include "os/WholeFile.h"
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

enum class KeyFileState { Read, Missing, Unusable };

// Reads exactly kKeySize bytes of the key file. Missing when there is no file (nor the folder);
// Unusable when something is there that cannot be read, is no regular file or has another size.
// Opened without waiting: a pipe of that name would otherwise hold the open for good.
KeyFileState ReadKey(const QString& path, KeyBytes& key) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? KeyFileState::Missing : KeyFileState::Unusable;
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
    return ok ? KeyFileState::Read : KeyFileState::Unusable;
}

enum class Placed { Made, Exists, Failed };

// Writes a new random key (mode 0600) whole and puts it in place: over whatever file is there when
// replacing, else only where there is none yet (Exists when another process made one meanwhile).
// The writer's temporary file of a process that ended on the way goes at the next write.
Placed CreateKey(const QString& path, KeyBytes& key, bool replace) {
    randombytes_buf(key.Data(), kKeySize);
    WholeFileWriter out(path, replace ? WholeFileWriter::Existing::Replace : WholeFileWriter::Existing::Keep);
    out.SetMode(0600);
    if (!out.Open(0600)) return Placed::Failed;
    out.write(reinterpret_cast<const char*>(key.Data()), kKeySize);
    if (out.Commit()) return Placed::Made;
    return out.Outcome().failure == WholeFileWriter::Failure::Exists ? Placed::Exists : Placed::Failed;
}

// The key's folder, made owner-only when it is made here. Its name is made durable either way
// (another writer, the language file's, may have made it): a key whose folder a power cut loses
// would leave the values protected with it unreadable.
bool EnsureFolder(const QString& folder) {
    const bool existed = QDir(folder).exists();
    if (!MakeFolderDurably(folder)) return false;
    if (!existed) ::chmod(QFile::encodeName(folder).constData(), 0700);
    return true;
}

}  // namespace

KeyFileError::KeyFileError(Problem problem, QString path)
    : vb::VbError(vb::err::PathFileAccessError, vb::ErrorText(vb::err::PathFileAccessError)),
      problem_(problem),
      path_(std::move(path)) {}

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
    switch (ReadKey(path, key)) {
        case KeyFileState::Read:
            break;
        case KeyFileState::Unusable:
            throw KeyFileError(KeyFileError::Problem::Unusable, path);
        case KeyFileState::Missing:
            if (!EnsureFolder(keyFolder_)) throw KeyFileError(KeyFileError::Problem::CannotWrite, path);
            switch (CreateKey(path, key, false)) {
                case Placed::Made:
                    break;
                case Placed::Exists:
                    // Another process made the key meanwhile: that one is used.
                    if (ReadKey(path, key) != KeyFileState::Read)
                        throw KeyFileError(KeyFileError::Problem::Unusable, path);
                    break;
                case Placed::Failed:
                    throw KeyFileError(KeyFileError::Problem::CannotWrite, path);
            }
            break;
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
    if (ReadKey(KeyFilePath(), key) != KeyFileState::Read) return std::nullopt;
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

DataProtection::KeyState KeyFileDataProtection::CheckKey() const {
    EnsureSodium();
    KeyBytes key;
    switch (ReadKey(KeyFilePath(), key)) {
        case KeyFileState::Read:
            return DataProtection::KeyState::Usable;
        case KeyFileState::Missing:
            return DataProtection::KeyState::Missing;
        case KeyFileState::Unusable:
            break;
    }
    return DataProtection::KeyState::Unusable;
}

void KeyFileDataProtection::RenewKey() {
    EnsureSodium();
    const QString path = KeyFilePath();
    if (!EnsureFolder(keyFolder_)) throw KeyFileError(KeyFileError::Problem::CannotWrite, path);
    const QByteArray target = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // A folder cannot be renamed over: it goes aside with what it holds.
        QByteArray aside = target + ".damaged";
        for (int n = 1; ::lstat(aside.constData(), &st) == 0; ++n) aside = target + ".damaged." + QByteArray::number(n);
        if (::rename(target.constData(), aside.constData()) != 0)
            throw KeyFileError(KeyFileError::Problem::CannotWrite, path);
    }
    KeyBytes key;
    if (CreateKey(path, key, true) != Placed::Made) throw KeyFileError(KeyFileError::Problem::CannotWrite, path);
}

std::shared_ptr<DataProtection> DefaultDataProtection() {
    return std::make_shared<KeyFileDataProtection>(KeyFileDataProtection::DefaultKeyFolder());
}

}  // namespace os

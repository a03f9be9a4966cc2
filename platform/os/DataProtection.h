#pragma once
// Per-user protection of secrets at rest (the gateway password in the settings table).
// A protected value is the text "PROT1:" followed by base64(nonce | secretbox): XSalsa20-Poly1305
// with a 32-byte key of the current user, kept in a key file of mode 0600 outside the database.
#include <QString>
#include <memory>
#include <optional>

namespace os {

class DataProtection {
public:
    virtual ~DataProtection() = default;

    // The protected form of a clear text. Raises error 75 when no key can be made or read; the
    // clear text is then never returned in its place.
    virtual QString Protect(const QString& clearText) = 0;
    // The clear text of a protected value; nothing when the value is not one this user's key can
    // open (another user's, a lost key, damaged text, no mark).
    virtual std::optional<QString> Unprotect(const QString& protectedText) = 0;

    // True when the value carries the mark of a protected value.
    static bool IsProtected(const QString& value);
    static constexpr const char* kMark = "PROT1:";
};

// Protection with the key file "protection.key" in a folder; the key is made on the first
// Protect (the folder too, mode 0700) and read on every use.
class KeyFileDataProtection final : public DataProtection {
public:
    explicit KeyFileDataProtection(QString keyFolder);

    QString Protect(const QString& clearText) override;
    std::optional<QString> Unprotect(const QString& protectedText) override;

    QString KeyFilePath() const;
    // $XDG_CONFIG_HOME/SMSVantor, else ~/.config/SMSVantor.
    static QString DefaultKeyFolder();

private:
    QString keyFolder_;
};

// The protection of the current user (key file in the default folder).
std::shared_ptr<DataProtection> DefaultDataProtection();

}  // namespace os

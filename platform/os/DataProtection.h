#pragma once
// Per-user protection of secrets at rest (the gateway password in the settings table).
// A protected value is the text "PROT1:" followed by base64(nonce | secretbox): XSalsa20-Poly1305
// with a 32-byte key of the current user, kept in a key file of mode 0600 outside the database.
#include <QString>
#include <memory>
#include <optional>

#include "vb/VbError.h"

namespace os {

// The key file is in the way of protecting a value: it exists but cannot be used (it has the
// wrong size, cannot be read, or is no file), or no key file can be written. Error 75 of the
// runtime ("Path/File access error") with the file it is about.
class KeyFileError : public vb::VbError {
public:
    enum class Problem { Unusable, CannotWrite };
    KeyFileError(Problem problem, QString path);
    Problem KeyProblem() const noexcept { return problem_; }
    const QString& Path() const noexcept { return path_; }

private:
    Problem problem_;
    QString path_;
};

class DataProtection {
public:
    virtual ~DataProtection() = default;

    // The protected form of a clear text. Raises KeyFileError when no key can be made or read;
    // the clear text is then never returned in its place.
    virtual QString Protect(const QString& clearText) = 0;
    // The clear text of a protected value; nothing when the value is not one this user's key can
    // open (another user's, a lost key, damaged text, no mark).
    virtual std::optional<QString> Unprotect(const QString& protectedText) = 0;
    // Makes a new key in place of the present one, also of one that cannot be used; values
    // protected with an earlier key cannot be opened afterwards. Raises KeyFileError
    // (CannotWrite) when it cannot.
    virtual void RenewKey() = 0;

    // How the key stands now: there and usable, not made yet, or there but unusable (the wrong
    // size, unreadable, no file). A usable key may still be another one than a value was
    // protected with.
    enum class KeyState { Usable, Missing, Unusable };
    virtual KeyState CheckKey() const = 0;
    // Where the key is kept (the file to name in messages).
    virtual QString KeyLocation() const = 0;

    // True when the value carries the mark of a protected value.
    static bool IsProtected(const QString& value);
    static constexpr const char* kMark = "PROT1:";
};

// Protection with the key file "protection.key" in a folder; the key is made on the first
// Protect (the folder too, mode 0700) and read on every use. A key file is written whole to a
// temporary file of the folder and then renamed into place, so that a crash never leaves a
// half-written key. A key file that exists but cannot be used is never replaced by Protect:
// values protected with it could not be opened any more; RenewKey replaces it on request.
class KeyFileDataProtection final : public DataProtection {
public:
    explicit KeyFileDataProtection(QString keyFolder);

    QString Protect(const QString& clearText) override;
    std::optional<QString> Unprotect(const QString& protectedText) override;

    // A damaged key file is replaced; a folder in its place is moved aside, with what it holds,
    // under a free name "protection.key.damaged", "protection.key.damaged.1", ...
    void RenewKey() override;
    KeyState CheckKey() const override;
    QString KeyLocation() const override { return KeyFilePath(); }

    QString KeyFilePath() const;
    // $XDG_CONFIG_HOME/SMSVantor, else ~/.config/SMSVantor.
    static QString DefaultKeyFolder();

private:
    QString keyFolder_;
};

// The protection of the current user (key file in the default folder).
std::shared_ptr<DataProtection> DefaultDataProtection();

}  // namespace os

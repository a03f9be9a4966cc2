#pragma once
// The settings of the desktop client: rows of table Settings (a key and a text value), read and
// written with a type, and the loaders that bring them into ClientState and the main window.
//
// Keys are found without regard to case; a row keeps the key text of its last writer. The
// gateway password ("Password") is stored protected (os::DataProtection); a clear value from an
// older file is read as it is and stored protected at once; a protected value this user cannot
// open reads as the empty text.
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

#include "db/Database.h"

namespace db {
class DataControl;
}
namespace os {
class DataProtection;
}

namespace client {

struct ClientState;

// Type codes of a setting.
enum class SettingType : int { Text = 1, Number = 2, Boolean = 3 };

class SettingsStore {
public:
    // The store of a database handle, or of the settings data control (its database at each call,
    // so rebinding the control moves the store with it). Without a protection the current
    // user's default is used.
    explicit SettingsStore(db::Database database, std::shared_ptr<os::DataProtection> protection = nullptr);
    explicit SettingsStore(const db::DataControl& dtaSettings,
                           std::shared_ptr<os::DataProtection> protection = nullptr);

    // The stored value converted by type (Text: QString, Number: double, Boolean: bool), or
    // defaultValue unchanged when no row has the key. Database failures throw db::DbError.
    QVariant GetSettingFromDatabase(const QString& name, SettingType type, const QVariant& defaultValue);
    // Stores the value under the key, adding the row when there is none.
    void PutSettingIntoDatabase(const QString& name, const QVariant& value, SettingType type);

    QString GetText(const QString& name, const QString& defaultValue = QString());
    double GetNumber(const QString& name, double defaultValue);
    bool GetBoolean(const QString& name, bool defaultValue);
    void PutText(const QString& name, const QString& value) { PutSettingIntoDatabase(name, value, SettingType::Text); }
    void PutNumber(const QString& name, double value) { PutSettingIntoDatabase(name, value, SettingType::Number); }
    void PutBoolean(const QString& name, bool value) { PutSettingIntoDatabase(name, value, SettingType::Boolean); }

    // The password as it is stored: protected (an empty one stays empty). Raises
    // os::KeyFileError when the protection key cannot be used or made. With
    // PutProtectedPassword a writer protects the password before it writes any other key.
    QString ProtectedPassword(const QString& clearText);
    void PutProtectedPassword(const QString& storedText);
    // A new protection key in place of the present one (os::DataProtection::RenewKey).
    void RenewProtectionKey();

    // The stored Password when it is a protected value that the current key cannot open (the key
    // file damaged, lost or made anew, or another user's value): it reads as the empty text, and
    // a writer must not store that empty text in its place. Nothing when it opens, is clear text
    // or is not stored.
    struct UnreadablePassword {
        QString keyFile;           // the key file that failed
        bool keyUnusable = false;  // that file cannot be used at all (a new key would help)
    };
    std::optional<UnreadablePassword> UnreadableStoredPassword();
    // The last read of the stored Password gave the empty text in place of a value it could not
    // open: a box loaded by that read stands for the stored value even when the key opens it by
    // now (a key file put back while the program runs). A write of the password ends it.
    bool PasswordReadAsUnopened() const { return passwordReadAsUnopened_; }

    // The database the settings are read from and written to at present (for a transaction
    // around several writes).
    db::Database Current() const;

private:
    os::DataProtection& Protection();
    void Store(const QString& name, const QString& storedText);

    db::Database database_;
    const db::DataControl* control_ = nullptr;
    std::shared_ptr<os::DataProtection> protection_;
    bool passwordReadAsUnopened_ = false;
};

// A number as settings store it: "." as decimal point, no leading blank ("3", "-2", "1.5").
QString SettingNumberText(double value);

// The key of a family member: the stem and the number in two digits ("JobRemarksField01").
QString SettingKey(const QString& stem, int number);

// The recipients handed to the gateway per batch: setting Stepsize (default 100), rounded to
// a whole number; 100 when outside 1..32767.
int GetStepsize(SettingsStore& store);

}  // namespace client

namespace client {

// Every key of the settings table (families are a stem and a two-digit number, SettingKey).
namespace keys {
inline const QString Userkey = QStringLiteral("Userkey");
inline const QString Password = QStringLiteral("Password");
inline const QString Originator = QStringLiteral("Originator");
inline const QString Language = QStringLiteral("Language");
inline const QString IPConfiguration = QStringLiteral("IPConfiguration");
inline const QString SpecificFontUsed = QStringLiteral("SpecificFontUsed");
inline const QString FontName = QStringLiteral("FontName");
inline const QString FontSize = QStringLiteral("FontSize");
inline const QString FontBold = QStringLiteral("FontBold");
inline const QString FontItalic = QStringLiteral("FontItalic");
inline const QString FontStrikethru = QStringLiteral("FontStrikethru");
inline const QString FontUnderline = QStringLiteral("FontUnderline");
// The nine SMS-type switches in option order 0..8.
inline const QString SMSTypeSwitches[9] = {
    QStringLiteral("TextSMSEnabled"),  QStringLiteral("OperatorLogoEnabled"),   QStringLiteral("GroupLogoEnabled"),
    QStringLiteral("RingtoneEnabled"), QStringLiteral("PictureMessageEnabled"), QStringLiteral("VCardEnabled"),
    QStringLiteral("UnicodeEnabled"),  QStringLiteral("WAPPushSMSEnabled"),     QStringLiteral("BinaryDataEnabled")};
inline const QString SaveMessagesInSendJournal = QStringLiteral("SaveMessagesInSendJournal");
inline const QString SingleSMSUseUserDefinedLifeTime = QStringLiteral("SingleSMSUseUserDefinedLifeTime");
inline const QString SingleSMSUseUDSettingsOnlyForSpecificSMSTypes =
    QStringLiteral("SingleSMSUseUDSettingsOnlyForSpecificSMSTypes");
inline const QString SingleSMSValidityPeriodMode = QStringLiteral("SingleSMSValidityPeriodMode");
inline const QString SingleSMSSpecificSettingLifeTime = QStringLiteral("SingleSMSSpecificSettingLifeTime");
inline const QString SingleSMSSpecificSettingLifeTimeUnit = QStringLiteral("SingleSMSSpecificSettingLifeTimeUnit");
inline const QString PeriodicSMSUseUserDefinedLifeTime = QStringLiteral("PeriodicSMSUseUserDefinedLifeTime");
inline const QString PeriodicSMSUseUDSettingsOnlyForSpecificSMSTypes =
    QStringLiteral("PeriodicSMSUseUDSettingsOnlyForSpecificSMSTypes");
inline const QString PeriodicSMSValidityPeriodMode = QStringLiteral("PeriodicSMSValidityPeriodMode");
inline const QString PeriodicSMSSpecificSettingLifeTime = QStringLiteral("PeriodicSMSSpecificSettingLifeTime");
inline const QString PeriodicSMSSpecificSettingLifeTimeUnit = QStringLiteral("PeriodicSMSSpecificSettingLifeTimeUnit");
// Stems of the families.
inline const QString PhonebookVariableField = QStringLiteral("PhonebookVariableField");  // 01..03
inline const QString JobRemarksField = QStringLiteral("JobRemarksField");                // 01..06
inline const QString JobRemarksDefault = QStringLiteral("JobRemarksDefault");            // 01..06
inline const QString SendLogFieldEnabled = QStringLiteral("SendLogFieldEnabled");        // 01..18
inline const QString JobLogFieldEnabled = QStringLiteral("JobLogFieldEnabled");          // 01..16
inline const QString ColWidthSendLog = QStringLiteral("ColWidthSendLog");                // 00...
inline const QString ColWidthJobs = QStringLiteral("ColWidthJobs");                      // 00...
inline const QString OTANotificationSettingsUseService = QStringLiteral("OTANotificationSettingsUseService");
inline const QString OTANotificationSettingsMobilenumber = QStringLiteral("OTANotificationSettingsMobilenumber");
inline const QString OTANotificationSettingsEventBuffered = QStringLiteral("OTANotificationSettingsEventBuffered");
inline const QString OTANotificationSettingsEventDelivered = QStringLiteral("OTANotificationSettingsEventDelivered");
inline const QString OTANotificationSettingsEventNotDelivered =
    QStringLiteral("OTANotificationSettingsEventNotDelivered");
inline const QString OTANotificationSettingsAutomaticDeactivation =
    QStringLiteral("OTANotificationSettingsAutomaticDeactivation");
inline const QString OTANotificationSettingsShowWarning = QStringLiteral("OTANotificationSettingsShowWarning");
inline const QString Stepsize = QStringLiteral("Stepsize");
inline const QString WindowSettingTopPhonebookSearch = QStringLiteral("WindowSettingTopPhonebookSearch");
inline const QString WindowSettingLeftPhonebookSearch = QStringLiteral("WindowSettingLeftPhonebookSearch");
inline const QString WindowSettingWidthPhonebookSearch = QStringLiteral("WindowSettingWidthPhonebookSearch");
inline const QString WindowSettingHeightPhonebookSearch = QStringLiteral("WindowSettingHeightPhonebookSearch");
// The last UTC second (seconds since 1970) that a Send put into a transaction reference
// (SendLock): the database's own history, never taken from another file.
inline const QString LastTransactionReferenceSecond = QStringLiteral("LastTransactionReferenceSecond");
inline const QString kDefaultCaption = QStringLiteral("DEFAULT");
}  // namespace keys

// The main window's controls that the loaders set. Option indexes are those of optSMSType;
// combo numbers 1 to 6 those of cboJobRemarks.
class MainWindowSettingsView {
public:
    virtual ~MainWindowSettingsView() = default;
    virtual void SetAccountTexts(const QString& userkey, const QString& password, const QString& originator) = 0;
    // Language menu item 1 ("English") or 2 ("Deutsch").
    virtual void SetLanguageMenuChecked(int item, bool checked) = 0;
    // The SMS type option buttons that exist (0..8 in this edition).
    virtual int SMSTypeOptionCount() const = 0;
    virtual bool SMSTypeOptionChecked(int index) const = 0;
    // Checking an option clears the others of the group.
    virtual void SetSMSTypeOptionChecked(int index, bool checked) = 0;
    virtual void SetSMSTypeOptionEnabled(int index, bool enabled) = 0;
    virtual QString SMSTypeOptionTag(int index) const = 0;
    virtual void SetSendButtonEnabled(bool enabled) = 0;
    virtual void SetSendButtonCaption(const QString& caption) = 0;
    // Refills the list of remark combo n from the Jobs column of the same number (keeping its text).
    virtual void FillJobRemarksCombo(int n) = 0;
    virtual void SetJobRemarksText(int n, const QString& text) = 0;
    // The delivery-notification controls.
    virtual void SetUseOTADeliveryNotifications(bool checked) = 0;
    virtual void SetRecipientDeliveryNotification(const QString& number) = 0;
    virtual void SetDeliveryNotificationBuffered(bool checked) = 0;
    virtual void SetDeliveryNotificationDelivered(bool checked) = 0;
    virtual void SetDeliveryNotificationNotDelivered(bool checked) = 0;
    virtual void SetDeliveryNotificationAutomaticDeactivation(bool checked) = 0;
    virtual void SetDeliveryNotificationShowWarning(bool checked) = 0;
};

// Reads the general settings into the state and the main window (view may be null: state only).
// A stored Language other than 1, 2 or 3 is English.
void LoadGeneralSettingsFromDatabase(SettingsStore& store, ClientState& state, MainWindowSettingsView* view);
// SendLogFieldEnabled(1..18) and JobLogFieldEnabled(1..16), each default true.
void LoadLogColumnVisibility(SettingsStore& store, ClientState& state);
// The remark combos' lists and start texts, then LoadOTANotificationSettings.
void LoadJobRemarksDefaults(SettingsStore& store, MainWindowSettingsView& view);
void LoadOTANotificationSettings(SettingsStore& store, MainWindowSettingsView& view);

// The caption of phone book field 1 to 3 in the language: the stored caption, or for "DEFAULT"
// (also when nothing is stored) text 212 + field.
QString GetPhonebookVariableFieldCaption(SettingsStore& store, int language, int field);
// Stores the caption of job remark field 1 to 6: "DEFAULT" when it equals the default caption
// of the language, else the caption.
void SaveJobRemarksFieldName(SettingsStore& store, int language, int field, const QString& caption);

}  // namespace client

/*
 * Reads and writes typed values in the rows of table Settings and carries them into ClientState
 * and the main window. A read looks up the row, opens the text if the key is the password and
 * converts it to the requested type; a write makes the text first, protects a password and then
 * adds or edits the row. The member passwordReadAsUnopened_ links the two paths: a password read
 * sets it when the stored value would not open, and a completed password write clears it. The
 * loaders in the second half go through the typed readers, so defaults and range checks apply
 * before a value reaches the state. Their order matters where a later step reads state or controls
 * that an earlier one has set.
 */
#include "foundation/SettingsStore.h"

#include <algorithm>
#include <limits>

#include "db/DataControl.h"
#include "db/Recordset.h"
#include "foundation/ClientState.h"
#include "foundation/EditionProfile.h"
#include "foundation/LanguageTexts.h"
#include "foundation/LastLanguage.h"
#include "os/DataProtection.h"
#include "vb/Conversion.h"
#include "vb/Strings.h"
#include "vb/Val.h"
#include "vb/VbError.h"

namespace client {
namespace {

const QString kSelectByKey = QStringLiteral("select * from Settings where SettingType = ?");
const QString kPasswordKey = QStringLiteral("Password");

// Ignores case because rows are found that way too: a caller asking for "PASSWORD" reaches the
// same row and must take the protected path.
bool IsPasswordKey(const QString& name) {
    return vb::EqualsIgnoreCaseAscii(name, kPasswordKey);
}

// Makes the text that Converted can read back, so the two must change together.
QString StoredText(const QVariant& value, SettingType type) {
    switch (type) {
        case SettingType::Number:
            // A string given as a number is parsed and written anew, which brings it into the
            // stored number form.
            if (value.userType() == QMetaType::QString) return SettingNumberText(vb::Val(value.toString()));
            return SettingNumberText(value.toDouble());
        case SettingType::Boolean:
            // Converted compares with exactly this upper-case spelling.
            return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        case SettingType::Text:
            break;
    }
    // The result is empty but not null, unlike QString().
    if (value.isNull()) return QString(QLatin1String(""));
    const int kind = value.userType();
    // A floating-point value stored as text gets the same form as a number setting: 1e20 becomes
    // "1E+20", where toString would give Qt's own exponent form.
    if (kind == QMetaType::Double || kind == QMetaType::Float) return SettingNumberText(value.toDouble());
    return value.toString();
}

QVariant Converted(const QString& text, SettingType type) {
    switch (type) {
        case SettingType::Number:
            return vb::Val(text);
        case SettingType::Boolean:
            // Any other spelling, such as "true" or "1", reads as false.
            return text == QLatin1String("TRUE");
        case SettingType::Text:
            break;
    }
    return text;
}

}  // namespace

SettingsStore::SettingsStore(db::Database database, std::shared_ptr<os::DataProtection> protection)
    : database_(std::move(database)), protection_(std::move(protection)) {}

// Only the address of the control is kept, so the control must outlive the store. A non-null
// control_ also makes Current ignore database_.
SettingsStore::SettingsStore(const db::DataControl& dtaSettings, std::shared_ptr<os::DataProtection> protection)
    : control_(&dtaSettings), protection_(std::move(protection)) {}

db::Database SettingsStore::Current() const {
    return control_ != nullptr ? control_->Database() : database_;
}

// The default protection is made at the first use that needs it and then kept, so a store that
// never handles a password does not create one.
os::DataProtection& SettingsStore::Protection() {
    if (!protection_) protection_ = os::DefaultDataProtection();
    return *protection_;
}

QVariant SettingsStore::GetSettingFromDatabase(const QString& name, SettingType type, const QVariant& defaultValue) {
    QString text;
    {
        // The inner block ends this recordset before Store below opens another one on the same
        // row.
        db::Recordset rs(Current(), kSelectByKey, {name});
        if (rs.Eof()) return defaultValue;
        text = rs.Value(QStringLiteral("SettingValue")).toString();
    }
    // Cleared before the text is examined, so an empty or clear password leaves the flag false;
    // only a failed Unprotect sets it again.
    if (IsPasswordKey(name)) passwordReadAsUnopened_ = false;
    if (IsPasswordKey(name) && !text.isEmpty()) {
        if (os::DataProtection::IsProtected(text)) {
            const std::optional<QString> opened = Protection().Unprotect(text);
            // The caller sees an empty text either way, so this flag is what tells a password that
            // would not open from one that is really empty. The row itself is left unchanged.
            passwordReadAsUnopened_ = !opened.has_value();
            text = opened.value_or(QString());
        } else {
            // A clear password of an older file: stored protected from now on. When no key can
            // be made the value stays as it is; the next write reports the failure.
            try {
                // Calls Store directly because the text is already protected here. The variable
                // text keeps the clear password, which is what the caller receives even when
                // Protect fails.
                Store(name, Protection().Protect(text));
            } catch (const vb::VbError&) {
            }
        }
    }
    return Converted(text, type);
}

void SettingsStore::PutSettingIntoDatabase(const QString& name, const QVariant& value, SettingType type) {
    QString text = StoredText(value, type);
    // Protecting comes before the row is touched: when it raises, the stored password and the flag
    // stay as they were.
    if (IsPasswordKey(name)) text = ProtectedPassword(text);
    Store(name, text);
    // Reached only when Store has not raised, so a failed write does not end the unopened state.
    if (IsPasswordKey(name)) passwordReadAsUnopened_ = false;
}

QString SettingsStore::ProtectedPassword(const QString& clearText) {
    // An empty password needs no key, so clearing the password works even when the key cannot be
    // used.
    if (clearText.isEmpty()) return QString(QLatin1String(""));
    return Protection().Protect(clearText);
}

// Expects the result of ProtectedPassword. Passing that result to PutText instead would protect it
// a second time.
void SettingsStore::PutProtectedPassword(const QString& storedText) {
    Store(kPasswordKey, storedText);
    passwordReadAsUnopened_ = false;
}

// Rewrites no row: a password protected with the former key has to be protected and stored again.
void SettingsStore::RenewProtectionKey() {
    Protection().RenewKey();
}

// Reads the row itself instead of calling GetText, which would return just an empty text, could
// rewrite a clear password and would change passwordReadAsUnopened_.
std::optional<SettingsStore::UnreadablePassword> SettingsStore::UnreadableStoredPassword() {
    QString text;
    {
        db::Recordset rs(Current(), kSelectByKey, {kPasswordKey});
        if (rs.Eof()) return std::nullopt;
        text = rs.Value(QStringLiteral("SettingValue")).toString();
    }
    // The test for a protected value comes first, so clear text is settled without using the key.
    if (!os::DataProtection::IsProtected(text) || Protection().Unprotect(text)) return std::nullopt;
    // A usable key that merely does not fit the value, such as one made anew, gives false in the
    // second member.
    return UnreadablePassword{Protection().KeyLocation(),
                              Protection().CheckKey() == os::DataProtection::KeyState::Unusable};
}

void SettingsStore::Store(const QString& name, const QString& storedText) {
    db::Recordset rs(Current(), kSelectByKey, {name});
    if (rs.Eof()) {
        rs.AddNew();
    } else {
        rs.Edit();
    }
    // Written for an existing row too, which is how its key takes the spelling of the latest
    // writer.
    rs.SetValue(QStringLiteral("SettingType"), name);
    rs.SetValue(QStringLiteral("SettingValue"), storedText);
    rs.Update();
}

QString SettingsStore::GetText(const QString& name, const QString& defaultValue) {
    return GetSettingFromDatabase(name, SettingType::Text, defaultValue).toString();
}

double SettingsStore::GetNumber(const QString& name, double defaultValue) {
    return GetSettingFromDatabase(name, SettingType::Number, defaultValue).toDouble();
}

bool SettingsStore::GetBoolean(const QString& name, bool defaultValue) {
    return GetSettingFromDatabase(name, SettingType::Boolean, defaultValue).toBool();
}

// Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 is stored as "0.3".
QString SettingNumberText(double value) {
    if (value == 0.0) return QStringLiteral("0");  // also -0
    QString text = QString::number(value, 'g', 15);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // The runtime's form of an exponent: "1E+20", "1.5E-07".
        QString exponent = text.mid(e + 1);
        const QChar sign = exponent.at(0);
        // For "1.5e-7" the sign is "-" and the digits "7" are padded to "07", giving "1.5E-07"; an
        // exponent of two or more digits keeps its length.
        QString digits = exponent.mid(1);
        while (digits.size() < 2) digits.prepend(QLatin1Char('0'));
        text = text.left(e) + QLatin1Char('E') + sign + digits;
    }
    return text;
}

QString SettingKey(const QString& stem, int number) {
    // Two digits are a minimum width: 1 gives "01", 12 gives "12" and 123 stays "123". The number
    // is formatted apart from the stem, so a percent sign in the stem would not be taken as a
    // placeholder.
    return stem + QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

int GetStepsize(SettingsStore& store) {
    const double value = vb::RoundHalfEven(store.GetNumber(QStringLiteral("Stepsize"), 100));
    // The check follows the rounding: 0.5 rounds to 0 and gives 100, 1.5 gives 2, and 32767.5
    // rounds to 32768 and gives 100. The negated form also sends NaN to the default.
    if (!(value >= 1 && value <= 32767)) return 100;
    return static_cast<int>(value);
}

}  // namespace client

// ---- Loaders ----------------------------------------------------------------------------------

namespace client {
namespace {

// A stored number as a whole number of the range, rounding halves to the even neighbour; the
// default when it is outside (where the runtime would have overflowed).
template <typename Int>
Int WholeNumber(double value, Int defaultValue) {
    const double rounded = vb::RoundHalfEven(value);
    // Tests the rounded value, since the cast below is defined only inside the range. For int16_t,
    // 32767.4 gives 32767 but 32767.5 rounds to 32768 and gives the default. NaN fails both
    // comparisons and gives the default too. The limits of both types used here are exact as
    // doubles; those of a 64-bit type would not be.
    if (!(rounded >= std::numeric_limits<Int>::min() && rounded <= std::numeric_limits<Int>::max())) {
        return defaultValue;
    }
    return static_cast<Int>(rounded);
}

int16_t Int16Setting(SettingsStore& store, const QString& key, int16_t defaultValue) {
    return WholeNumber<int16_t>(store.GetNumber(key, defaultValue), defaultValue);
}

int32_t Int32Setting(SettingsStore& store, const QString& key, int32_t defaultValue) {
    return WholeNumber<int32_t>(store.GetNumber(key, defaultValue), defaultValue);
}

// Indexes 0 to 8 follow the nine switches, 9 to 14 the six edition items queried in step 10.
constexpr int kAvailabilityCount = 15;  // option indexes 0 to 14
constexpr double kSmallestFontSize = 6;  // points
constexpr double kLargestFontSize = 72;

}  // namespace

void LoadGeneralSettingsFromDatabase(SettingsStore& store, ClientState& state, MainWindowSettingsView* view) {
    // 1. The account boxes.
    const QString userkey = store.GetText(keys::Userkey);
    // This read runs even without a view, and it can store a clear password protected or set the
    // flag behind PasswordReadAsUnopened.
    const QString password = store.GetText(keys::Password);
    const QString originator = store.GetText(keys::Originator);
    if (view != nullptr) view->SetAccountTexts(userkey, password, originator);

    // 2. Language and its menu marks.
    state.Language = Int16Setting(store, keys::Language, kLanguageEnglish);
    // Int16Setting has caught only what does not fit the type; this catches numbers such as 0 or
    // 7. It stands before RememberLanguage so that the corrected value is the one remembered.
    if (state.Language < kLanguageEnglish || state.Language > kLanguageSpanish) state.Language = kLanguageEnglish;
    RememberLanguage(state.Language);
    if (view != nullptr) {
        if (state.Language == kLanguageEnglish) {
            view->SetLanguageMenuChecked(1, true);
            view->SetLanguageMenuChecked(2, false);
        } else if (state.Language == kLanguageGerman) {
            view->SetLanguageMenuChecked(1, false);
            view->SetLanguageMenuChecked(2, true);
        }
    }

    // 3, 4. Host list choice and the user's font.
    state.IPConfiguration = Int16Setting(store, keys::IPConfiguration, 1);
    state.UserFont.SpecificFontUsed = store.GetBoolean(keys::SpecificFontUsed, false);
    state.UserFont.FontName = store.GetText(keys::FontName);
    // A size no font dialog gives (outside 6 to 72 points) reads as none stored, which leaves each
    // window at its own size: a size of 100000 would make every window unreadable.
    const double fontSize = store.GetNumber(keys::FontSize, 0);
    // Both limits are included, and nothing is clamped: 6 and 72 are kept, while 5.5 becomes 0
    // rather than 6.
    state.UserFont.FontSize = fontSize >= kSmallestFontSize && fontSize <= kLargestFontSize ? fontSize : 0;
    state.UserFont.FontBold = store.GetBoolean(keys::FontBold, false);
    state.UserFont.FontItalic = store.GetBoolean(keys::FontItalic, false);

    // 5. The option checked now: the lowest index that is on, 0 when none is.
    const int optionCount = view != nullptr ? std::min(view->SMSTypeOptionCount(), kAvailabilityCount) : 0;
    // Taken before the later steps change the options. Since 0 also means that none was on, step
    // 11 then tries option 0 first.
    int noted = 0;
    for (int i = 0; i < optionCount; ++i) {
        if (view->SMSTypeOptionChecked(i)) {
            noted = i;
            break;
        }
    }

    // 6. The nine switches.
    for (int i = 0; i < 9; ++i) state.SetSMSTypeSwitch(i, store.GetBoolean(keys::SMSTypeSwitches[i], i == 0));

    EditionContext edition(state);
    // Targets for the property calls below; of the four, only flag is read in this function, in
    // step 10.
    int16_t value = 0;
    int32_t number = 0;
    QString text;
    int16_t flag = 0;
    // 7. SMSTypeAvailabilityHook.
    GetReleaseVersionProperty(edition, 13, value, number, text, flag);
    // 8. Each option enabled by its switch.
    if (view != nullptr) {
        // There are nine switches, so an option from index 9 on is not touched here.
        for (int i = 0; i < std::min(optionCount, 9); ++i) view->SetSMSTypeOptionEnabled(i, state.SMSTypeSwitch(i));
    }
    // 9. SMSTypeSettingsHook.
    GetReleaseVersionProperty(edition, 4, value, number, text, flag);

    // 10. Availability of option indexes 0 to 14.
    bool available[kAvailabilityCount] = {};
    // The switches are read back from the state, after the edition calls above, and not from the
    // store again.
    for (int i = 0; i < 9; ++i) available[i] = state.SMSTypeSwitch(i);
    const int availabilityItems[6] = {14, 15, 16, 65, 66, 67};
    for (int j = 0; j < 6; ++j) {
        // Reset before each call, so an item that leaves flag alone counts as unavailable instead
        // of inheriting the previous answer.
        flag = 0;
        GetReleaseVersionProperty(edition, availabilityItems[j], value, number, text, flag);
        // Item 14 lands at index 9, item 65 at 12 and item 67 at 14.
        available[9 + j] = flag != 0;
    }

    // 11. The selected SMS type.
    if (view != nullptr) {
        // The first test also covers a view without options: 0 < 0 fails and nothing is checked.
        if (noted < optionCount && available[noted]) {
            view->SetSMSTypeOptionChecked(noted, true);
        } else {
            int found = -1;
            for (int i = 0; i < optionCount; ++i) {
                // An option with an empty tag is never chosen as a substitute, even when
                // available. If option 3 was on but is now unavailable, the lowest tagged and
                // available index replaces it.
                if (!view->SMSTypeOptionTag(i).isEmpty() && available[i]) {
                    found = i;
                    break;
                }
            }
            if (found >= 0) {
                view->SetSMSTypeOptionChecked(found, true);
                view->SetSendButtonEnabled(true);
            } else {
                // With nothing to select, the whole group is cleared and sending is disabled.
                for (int i = 0; i < optionCount; ++i) view->SetSMSTypeOptionChecked(i, false);
                view->SetSendButtonCaption(QStringLiteral("Send"));
                view->SetSendButtonEnabled(false);
            }
        }
    }

    // 12, 13. Journalling and the phone book captions.
    state.SaveMessagesInSendJournal = store.GetBoolean(keys::SaveMessagesInSendJournal, true);
    for (int language : {kLanguageEnglish, kLanguageGerman}) {
        for (int field = 1; field <= 3; ++field) {
            // The key carries no language, so a caption the user has stored appears under both
            // languages; only the default text differs between them.
            state.PhonebookVariableFieldName[language][field] =
                GetPhonebookVariableFieldCaption(store, language, field);
        }
    }

    // 14. The validity settings.
    ValidityPeriodSettingsRecord& v = state.ValidityPeriodSettings;
    v.SingleSMSUseUserDefinedLifeTime = store.GetBoolean(keys::SingleSMSUseUserDefinedLifeTime, false);
    v.SingleSMSUseUDSettingsOnlyForSpecificSMSTypes =
        store.GetBoolean(keys::SingleSMSUseUDSettingsOnlyForSpecificSMSTypes, false);
    // A stored number too large for its type falls back to the default given here: 3000000000 does
    // not fit int32_t and gives 1.
    v.SingleSMSValidityPeriodMode = Int32Setting(store, keys::SingleSMSValidityPeriodMode, 1);
    v.SingleSMSSpecificSettingLifeTime = Int32Setting(store, keys::SingleSMSSpecificSettingLifeTime, 3);
    v.SingleSMSSpecificSettingLifeTimeUnit = Int16Setting(store, keys::SingleSMSSpecificSettingLifeTimeUnit, 0);
    v.PeriodicSMSUseUserDefinedLifeTime = store.GetBoolean(keys::PeriodicSMSUseUserDefinedLifeTime, false);
    v.PeriodicSMSUseUDSettingsOnlyForSpecificSMSTypes =
        store.GetBoolean(keys::PeriodicSMSUseUDSettingsOnlyForSpecificSMSTypes, false);
    v.PeriodicSMSValidityPeriodMode = Int32Setting(store, keys::PeriodicSMSValidityPeriodMode, 3);
    v.PeriodicSMSSpecificSettingLifeTime = Int32Setting(store, keys::PeriodicSMSSpecificSettingLifeTime, 3);
    v.PeriodicSMSSpecificSettingLifeTimeUnit = Int16Setting(store, keys::PeriodicSMSSpecificSettingLifeTimeUnit, 0);
}

void LoadLogColumnVisibility(SettingsStore& store, ClientState& state) {
    // Fields count from 1, matching the two-digit keys, so element 0 of either array is not set
    // here.
    for (int n = 1; n <= kSendLogFieldCount; ++n) {
        state.SendLogFieldEnabled[n] = store.GetBoolean(SettingKey(keys::SendLogFieldEnabled, n), true);
    }
    for (int n = 1; n <= kJobLogFieldCount; ++n) {
        state.JobLogFieldEnabled[n] = store.GetBoolean(SettingKey(keys::JobLogFieldEnabled, n), true);
    }
}

void LoadJobRemarksDefaults(SettingsStore& store, MainWindowSettingsView& view) {
    for (int n = 1; n <= 6; ++n) view.FillJobRemarksCombo(n);
    // Runs after the lists are filled. Filling keeps a combo's text, so the stored default is what
    // finally stands there, or an empty text when no row exists.
    for (int n = 1; n <= 6; ++n) view.SetJobRemarksText(n, store.GetText(SettingKey(keys::JobRemarksDefault, n)));
    LoadOTANotificationSettings(store, view);
}

void LoadOTANotificationSettings(SettingsStore& store, MainWindowSettingsView& view) {
    view.SetUseOTADeliveryNotifications(store.GetBoolean(keys::OTANotificationSettingsUseService, false));
    view.SetRecipientDeliveryNotification(store.GetText(keys::OTANotificationSettingsMobilenumber));
    view.SetDeliveryNotificationBuffered(store.GetBoolean(keys::OTANotificationSettingsEventBuffered, false));
    view.SetDeliveryNotificationDelivered(store.GetBoolean(keys::OTANotificationSettingsEventDelivered, false));
    view.SetDeliveryNotificationNotDelivered(store.GetBoolean(keys::OTANotificationSettingsEventNotDelivered, false));
    // Must follow the setting of the use-service box above, because it can override it: a stored
    // TRUE for the service still ends unchecked when automatic deactivation is on or has no row.
    // Only the control changes; the stored row keeps its value.
    if (store.GetBoolean(keys::OTANotificationSettingsAutomaticDeactivation, true)) {
        // Notifications per message start switched off.
        view.SetDeliveryNotificationAutomaticDeactivation(true);
        view.SetUseOTADeliveryNotifications(false);
    } else {
        view.SetDeliveryNotificationAutomaticDeactivation(false);
    }
    view.SetDeliveryNotificationShowWarning(store.GetBoolean(keys::OTANotificationSettingsShowWarning, false));
}

QString GetPhonebookVariableFieldCaption(SettingsStore& store, int language, int field) {
    const QString caption = store.GetText(SettingKey(keys::PhonebookVariableField, field), keys::kDefaultCaption);
    // The comparison is exact, so "Default" counts as a caption of its own, and a stored empty
    // caption is returned empty.
    if (caption != keys::kDefaultCaption) return caption;
    // Fields 1 to 3 take texts 213 to 215.
    return GetLanguageText(language, 212 + field);
}

void SaveJobRemarksFieldName(SettingsStore& store, int language, int field, const QString& caption) {
    // Only the given language is compared: a caption that equals the default of another language
    // is stored as the user's own text.
    const bool isDefault = caption == DefaultJobRemarksFieldCaption(language, field);
    store.PutText(SettingKey(keys::JobRemarksField, field), isDefault ? keys::kDefaultCaption : caption);
}

}  // namespace client

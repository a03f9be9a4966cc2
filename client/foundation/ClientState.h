#pragma once
// The module-level state of the desktop client, in one object owned by the application (tests
// make and reset their own). Fields follow the order in which the program declares them; all
// start empty, zero or false, and start-up gives them their first values.
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "db/Database.h"
#include "foundation/RunGuard.h"

namespace db {
class Recordset;
}  // namespace db

namespace telvio112 {
class Booster;
}

namespace client {

// A font choice: the user's (the settings) or the one the main window was designed with.
struct FontSettings {
    bool SpecificFontUsed = false;
    QString FontName;
    double FontSize = 0.0;
    bool FontBold = false;
    bool FontItalic = false;
    bool operator==(const FontSettings&) const = default;
};

// The ten validity settings, in their stored order.
struct ValidityPeriodSettingsRecord {
    bool SingleSMSUseUserDefinedLifeTime = false;
    bool SingleSMSUseUDSettingsOnlyForSpecificSMSTypes = false;
    int32_t SingleSMSValidityPeriodMode = 0;
    int32_t SingleSMSSpecificSettingLifeTime = 0;
    int16_t SingleSMSSpecificSettingLifeTimeUnit = 0;
    bool PeriodicSMSUseUserDefinedLifeTime = false;
    bool PeriodicSMSUseUDSettingsOnlyForSpecificSMSTypes = false;
    int32_t PeriodicSMSValidityPeriodMode = 0;
    int32_t PeriodicSMSSpecificSettingLifeTime = 0;
    int16_t PeriodicSMSSpecificSettingLifeTimeUnit = 0;
    bool operator==(const ValidityPeriodSettingsRecord&) const = default;
};

// The job log's filter; arrays are indexed 1 to 6 (element 0 unused).
struct JobLogFilterSettings {
    std::array<bool, 7> RemarksFieldFilterActive{};
    std::array<QString, 7> RemarksFieldFilterValue{};
    bool SMSTypeFilterActive = false;
    QString SMSTypeFilterValue;
    bool SendingTypeFilterActive = false;
    QString SendingTypeFilterValue;
};

// The send journal's filter.
struct SendLogFilterSettings {
    bool NameFilterActive = false;
    QString NameFilterValue;
    bool RecipientFilterActive = false;
    QString RecipientFilterValue;
    bool DeliveryStatusFilterActive = false;
    int16_t DeliveryStatusFilterValue = 0;
    bool ReasonCodeFilterActive = false;
    int16_t ReasonCodeFilterValue = 0;
    bool JobIDFilterActive = false;
    int32_t JobIDFilterValue = 0;
};

// The schedule of the job being prepared (in memory only). The three dates are texts in the
// user's regional general date form.
struct DeferredDeliverySettingsRecord {
    bool UseDeferredDeliveryTime = false;
    int16_t ReleaseVersionReserved = 0;
    bool SingleSMS = false;
    bool PeriodicSMS = false;
    int16_t PeriodicSMSTimeMode = 0;
    QString SingleSMSDeliveryTime;
    QString PeriodicSMSStartingDate;
    QString PeriodicSMSEndingDate;
    QString NumberOfMessages;
    QString WaitingTime;
    int16_t WaitingPeriod = 0;
};

// Languages of the user interface.
inline constexpr int16_t kLanguageEnglish = 1;
inline constexpr int16_t kLanguageGerman = 2;
inline constexpr int16_t kLanguageSpanish = 3;

// Field counts of the two journals' visible-field choices.
inline constexpr int kSendLogFieldCount = 18;
inline constexpr int kJobLogFieldCount = 16;

struct ClientState {
    QString ApplicationTitle;
    QString DatabasePath;
    db::Database CurrentDatabase;
    std::shared_ptr<db::Recordset> SendJournalRecordset;
    std::shared_ptr<telvio112::Booster> SubmissionBooster;
    ValidityPeriodSettingsRecord ValidityPeriodSettings;
    // Caption of phone book field 1..3 in language 1..2: [language][field], index 0 unused.
    std::array<std::array<QString, 4>, 3> PhonebookVariableFieldName{};
    // Index 1..18 and 1..16; element 0 unused.
    std::array<bool, kSendLogFieldCount + 1> SendLogFieldEnabled{};
    std::array<bool, kJobLogFieldCount + 1> JobLogFieldEnabled{};
    FontSettings UserFont;
    FontSettings DefaultFont;
    // The nine SMS-type switches, one per option button optSMSType(0..8).
    bool TextSMSEnabled = false;
    bool OperatorLogoEnabled = false;
    bool GroupLogoEnabled = false;
    bool RingtoneEnabled = false;
    bool PictureMessageEnabled = false;
    bool VCardEnabled = false;
    bool UnicodeEnabled = false;
    bool WAPPushSMSEnabled = false;
    bool BinaryDataEnabled = false;
    JobLogFilterSettings JobLogFilter;
    SendLogFilterSettings SendLogFilter;
    bool SaveMessagesInSendJournal = false;
    int32_t EditJobID = 0;
    DeferredDeliverySettingsRecord DeferredDeliverySettings;
    int16_t Language = 0;
    int16_t IPConfiguration = 0;
    int16_t SelectedRandomLogoIndex = 0;
    int16_t PhonebookSortMode = 0;
    // The mouse-wheel hooks of the five windows while they are installed (event filters; null
    // when none is installed).
    QPointer<QObject> OldWindowProcTabMain;
    QPointer<QObject> OldWindowProcSendLog;
    QPointer<QObject> OldWindowProcJobLog;
    QPointer<QObject> OldWindowProcPhonebookSearch;
    QPointer<QObject> OldWindowProcImport;
    int16_t SendLogLastCommand = 0;
    int16_t JobLogLastCommand = 0;
    // Whether a long run (a Send, an inquiry, an import, ...) is active; one at a time.
    RunGuard Runs;
    // The open database file was deleted or moved where the program cannot follow it, and the
    // user's notice of it (DatabaseMoveNotice) is still to be shown, after the run that found it.
    // Meanwhile every database failure belongs to that one event: the notice tells it, no window
    // shows a message of its own, and a run that meets it ends.
    bool DatabaseLostNoticeWaiting = false;
    // The last such change of a file (its previous path is the open database's while it lasts).
    std::optional<db::Database::FileNameChange> LostDatabase;

    // The switch of option index 0..8 (false outside that range).
    bool SMSTypeSwitch(int optionIndex) const;
    void SetSMSTypeSwitch(int optionIndex, bool enabled);

    void Reset() { *this = ClientState{}; }
};

}  // namespace client

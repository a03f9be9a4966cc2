#pragma once
// The edition of the desktop client: GetReleaseVersionProperty answers the 70 numbered edition
// properties (values, texts, flags, window layout, the service's web pages), and six hooks that
// have no effect in this edition.
//
// What the properties do to windows goes through the small views below, which the windows
// implement; a property whose view is not given changes only the client state and its
// arguments.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "foundation/ShellHelpers.h"
#include "os/FileSystem.h"

class QWidget;

namespace client {

struct ClientState;

// Constants of this edition.
namespace edition {
inline constexpr const char* kApplicationTitle = "SMS Vantor 1.41";
inline constexpr const char* kProductName = "SMS Vantor";
inline constexpr const char* kLogoDownloadUserAgent = "SMSVantor 1.2";
inline constexpr const char* kDefaultDatabaseFile = "SMSVantor.db";
inline constexpr int32_t kAffiliateNumber = 39;
inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 41;
inline constexpr int kVersionRevision = 3;
}  // namespace edition

// The edition properties (GetReleaseVersionProperty's items) that the windows ask for by name.
inline constexpr int kPropertyNoSMSTypeSelectedHook = 10;
inline constexpr int kPropertyDefaultNotificationTypeCode = 20;
inline constexpr int kPropertyUserAgent = 38;
inline constexpr int kPropertyLogoListPath = 39;
inline constexpr int kPropertyWebHost = 40;
inline constexpr int kPropertyLogoFolder = 41;
inline constexpr int kPropertyProductName = 44;
inline constexpr int kPropertyProductPicture = 59;
inline constexpr int kPropertyAffiliateNumber = 60;
inline constexpr int kPropertyTextSMSSuffix = 61;

// The service's web site, a setting of the installation: "SMSVantor.conf" in the program folder,
// group [Service], keys WebHost (the web server's host name) and WebDomain (the name shown in
// the Info menu), and NotificationReceiver (the base address of delivery notifications). Missing
// keys take the defaults below. The file is read only when it is a regular file of at most
// kConfigFileBytes; anything else of that name gives the defaults and says why in failure
// (FileReadRefusedText words it).
struct ServiceWebSite {
    QString host = QStringLiteral("www.telvio112.invalid");
    QString domain = QStringLiteral("telvio112.invalid");
    QString notificationReceiver;  // empty: http://<host>/notification
    QString file;                  // the file read
    os::FileReadFailure failure = os::FileReadFailure::None;
    int error = 0;  // the system's error number of a file that could not be read
};
ServiceWebSite LoadServiceWebSite();
ServiceWebSite LoadServiceWebSite(const QString& configFile);

// The main window as the edition profile touches it (sizes in twips).
class MainWindowEditionView {
public:
    virtual ~MainWindowEditionView() = default;
    virtual void SetCaption(const QString& caption) = 0;
    // Makes visible the File menu (Open Database, Import Textfiles, Import of earlier databases,
    // Exit and their separators), the Account menu (Registration, Buy Credits, Show Credits,
    // Joblog, Sendlog and separators), the Settings menu (both language items, separator,
    // General Settings) and the Info menu (items 1 to 9 and its two separators).
    virtual void ShowEditionMenus() = 0;
    // The caption of a menu item by its name ("mnuInfo001", "mnuLanguage_1", ...).
    virtual void SetMenuCaption(const QString& menuName, const QString& caption) = 0;
    // Creates optSMSType(index) when it does not exist yet, then gives it these values.
    virtual void PlaceSMSTypeOption(int index, const QString& tag, int left, int top, int width, bool visible) = 0;
    // Index of the tab the main tab control shows.
    virtual int CurrentMainTab() const = 0;
    // The product picture imgSMSVantor.
    virtual void SetProductPicture(bool visible, int left, int top) = 0;
};

// The general settings dialog as the edition profile touches it (twips; width -1 leaves it).
class SettingsDialogEditionView {
public:
    virtual ~SettingsDialogEditionView() = default;
    // Creates chkSMSTypeEnabled(index) when missing, then places it.
    virtual void PlaceSMSTypeCheckBox(int index, int left, int top, int width) = 0;
};

// What a property call may use besides its arguments.
struct EditionContext {
    explicit EditionContext(ClientState& clientState) : state(clientState) {}
    ClientState& state;
    MainWindowEditionView* mainWindow = nullptr;
    SettingsDialogEditionView* settingsDialog = nullptr;
    MessageBoxHook showMessage;
    std::function<bool(const QString& address)> openUrl = OpenURLInDefaultBrowser;
    ServiceWebSite webSite = LoadServiceWebSite();
};

// Answers property `item` (1 to 70). `value` carries a language or an option code in (and a
// number out of property 36), `number` the language into property 25 and the affiliate number
// out of property 60, `text` the text results, `flag` the Boolean results (0 false). Arguments
// a property does not name stay unchanged. Another item shows "Case else " and the item.
void GetReleaseVersionProperty(EditionContext& context, int item, int16_t& value, int32_t& number, QString& text,
                               int16_t& flag);

// Shorthands for callers that want one result.
QString GetReleaseVersionText(EditionContext& context, int item, int16_t value = 0);
bool GetReleaseVersionFlag(EditionContext& context, int item, int16_t value = 0);

// The default caption of job remark field 1 to 6 in the language (properties 48 to 53).
QString DefaultJobRemarksFieldCaption(int language, int field);
// The address of a web page of the service: "http://", the host, the path and "?REF=39".
QString ServicePageAddress(const ServiceWebSite& site, const QString& path);

// One line of a delivery-notification reply as the notification storage keeps it.
struct NotificationResult {
    QString sTransactionReferenceNumber;
    QString sDeliveryStatus;
    double dSubmissionDate = 0.0;
    double dNotificationDate = 0.0;
    QString sReasonCode;
    double dNotificationDateBuffered = 0.0;
    QString sReasonCodeBuffered;
    QString sMemo1;
    QString sMemo2;
    bool operator==(const NotificationResult&) const = default;
};

// The hooks of the edition (without effect in this edition).
void ReleaseVersionShowDetails(int action, QWidget* window);
NotificationResult ReleaseVersionParseNotificationFields(const QStringList& fields);
// Returns the remarks text for an SMS type 13 to 15; the tag stays as passed.
QString ReleaseVersionGetDetailsText(const QString& memo1, const QString& memo2, int smsType, QString& tag);
void ReleaseVersionAdjustLanguageSettings(int language);
void ApplyReleaseVersionDefaultSettings();
bool ReleaseVersionHasDetails(int32_t journalRowId);

}  // namespace client

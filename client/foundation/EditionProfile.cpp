/*
 * Answers numbered requests for what belongs to this edition: its title and menu captions, the
 * placing of the SMS type controls, fixed texts and numbers, and the service's web pages.
 * GetReleaseVersionProperty is the entry; it switches on the item and either acts through the
 * helpers above it or writes into the caller's variables, and two wrappers return just the text or
 * the flag. The helpers share the EditionContext, whose windows and callbacks may be absent; a
 * step that needs an absent one is skipped. Host and domain come from context.webSite, a value of
 * the kind LoadServiceWebSite reads from the configuration file, so it has to be filled before
 * pages are opened or captions set.
 */
#include "foundation/EditionProfile.h"

#include <QDir>
#include <QHash>

#include "foundation/ClientState.h"
#include "foundation/FileReading.h"
#include "foundation/LanguageTexts.h"
#include "os/Folders.h"
#include "vb/Cp1252.h"
#include "vb/Strings.h"

namespace client {
namespace {

// The message OpenServicePage shows when the browser could not be opened; the address is filled
// into its mark.
constexpr int kTextNoWebBrowser = 1161;

QString ProductName() {
    return QString::fromLatin1(edition::kProductName);
}

// Property 37: the caption of the Info menu's home page item.
QString WebsiteMenuCaption(const ServiceWebSite& site) {
    return site.domain + QStringLiteral(" Website");
}

// The title goes into the state before the window is checked, so message boxes have it even when
// there is no main window. The language is the caller's argument, not state.Language, so the menus
// can be captioned in a language the state does not hold yet.
void ApplyTitleAndMenus(EditionContext& context, int language) {
    ClientState& state = context.state;
    state.ApplicationTitle = QString::fromLatin1(edition::kApplicationTitle);
    MainWindowEditionView* window = context.mainWindow;
    if (window == nullptr) return;
    window->ShowEditionMenus();
    window->SetCaption(state.ApplicationTitle);
    const auto text = [language](int n) { return GetLanguageText(language, n); };
    const struct {
        const char* menu;
        int textNumber;
    } captions[] = {
        {"mnuInfo001", 240},      {"mnuFile", 81},
        {"mnuRegistration", 82},  {"mnuInfo003", 84},
        {"mnuInfo002", 0},        {"mnuInfo004", 86},
        {"mnuInfo005", 87},       {"mnuInfo006", 88},
        {"mnuOpenDatabase", 410}, {"mnuOpenDatabaseWithAccess2000", 411},
        {"mnuImportLegacy", 412}, {"mnuExit", 89},
        {"mnuSettings", 334},     {"mnuGeneralSettings", 115},
        {"mnuSendlog", 113},      {"mnuJoblog", 589},
        {"mnuLanguage_1", 3},     {"mnuLanguage_2", 4},
        {"mnuBuyCredits", 487},   {"mnuShowCredits", 114},
        {"mnuOriginators", 751},  {"mnuInfo009", 83},
        {"mnuInfo007", 484},      {"mnuInfo008", 483},
    };
    // Text number 0 marks the one caption that is built from the site's domain instead of read
    // from the language texts. The product name then replaces the mark in each caption; a caption
    // without the mark stays as it is.
    for (const auto& c : captions) {
        QString caption = c.textNumber == 0 ? WebsiteMenuCaption(context.webSite) : text(c.textNumber);
        caption.replace(kTextMark, ProductName());
        window->SetMenuCaption(QString::fromLatin1(c.menu), caption);
    }
}

// Nine options, 340 apart: option 0 gets 250, option 8 gets 250 + 340 * 8 = 2970.
void LayoutSMSTypeOptions(EditionContext& context) {
    if (context.mainWindow == nullptr) return;
    for (int k = 0; k <= 8; ++k) {
        context.mainWindow->PlaceSMSTypeOption(k, QStringLiteral("TRUE"), 120, 250 + 340 * k, 10, true);
    }
}

// Nine check boxes, 480 apart from 700 on: box 1 is at 1180, box 8 at 700 + 8 * 480 = 4540. Box 6
// alone gets 5000 as its last argument, the others -1.
void LayoutSMSTypeCheckBoxes(EditionContext& context) {
    if (context.settingsDialog == nullptr) return;
    int top = 700;
    for (int k = 0; k <= 8; ++k) {
        if (k > 0) top += 480;
        context.settingsDialog->PlaceSMSTypeCheckBox(k, 120, top, k == 6 ? 5000 : -1);
    }
}

QString SMSTypesAndCreditsText(const ServiceWebSite& site, int language) {
    QString text;
    // The order of the numbers is the order of the lines shown, so it must not be sorted: 481, 479
    // and 477 stand between the texts of the 240s on purpose of the sequence.
    for (int n : {241, 242, 243, 244, 245, 246, 481, 479, 247, 477, 250, 490})
        text += GetLanguageText(language, n) + vb::kCrLf;
    text += vb::kCrLf;
    text += GetLanguageText(language, 251) + vb::kCrLf;
    text += GetLanguageText(language, 252) + QLatin1Char(' ') + site.host + QLatin1Char(' ') +
            GetLanguageText(language, 253);
    return text;
}

void ShowVersionInfo(EditionContext& context) {
    const ClientState& state = context.state;
    // The arg calls bind to the version literal alone, before the texts are joined to it, so a
    // percent sign in a language text is not taken for a place marker. The revision is padded with
    // zeros to four digits: 7 is shown as 0007.
    const QString message = SMSTypesAndCreditsText(context.webSite, state.Language) + vb::kCrLf + vb::kCrLf +
                            QStringLiteral("Versioninfo: %1.%2 Build: %3")
                                .arg(edition::kVersionMajor)
                                .arg(edition::kVersionMinor)
                                .arg(edition::kVersionRevision, 4, 10, QLatin1Char('0'));
    if (context.showMessage) context.showMessage(message, state.ApplicationTitle, MessageIcon::Information);
}

// A page that no browser could be opened for is told in the language of the windows, with its
// address, so that the user can open it himself; the desktop's own report goes to stderr only.
void OpenServicePage(EditionContext& context, const char* path) {
    if (!context.openUrl) return;
    const QString address = ServicePageAddress(context.webSite, QString::fromLatin1(path));
    // The address is opened first; the message follows only when that failed and there is a
    // callback to show it.
    if (context.openUrl(address) || !context.showMessage) return;
    context.showMessage(FillTextMarks(GetLanguageText(context.state.Language, kTextNoWebBrowser), {address}),
                        context.state.ApplicationTitle, MessageIcon::Exclamation);
}

// The keys and values of one group of an INI text as QSettings writes it: "[Group]" lines,
// "key=value" lines (blanks around both dropped; a value in double quotes has them and the
// escapes \" and \\ removed), ";" and "#" lines are comments. CR LF, CR and LF end lines.
QHash<QString, QString> IniGroupValues(const QByteArray& bytes, const QString& group) {
    // Group names match without regard to case, but keys are stored as written and looked up
    // exactly.
    QHash<QString, QString> values;
    QString text = vb::FromUtf8OrCp1252(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    bool inGroup = false;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Each header switches the reading on or off, so a group that appears twice in the
            // file is read as one, and lines before the first header belong to no group.
            inGroup = line.mid(1, line.size() - 2).trimmed().compare(group, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // An equals sign at position 0 means an empty key; such a line is dropped like one without
        // any equals sign.
        if (!inGroup || equals <= 0) continue;
        const QString key = line.left(equals).trimmed();
        QString value = line.mid(equals + 1).trimmed();
        // The length check keeps a value that is a single quote character from counting as both
        // the opening and the closing quote.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))) {
            const QString quoted = value.mid(1, value.size() - 2);
            value.clear();
            for (qsizetype i = 0; i < quoted.size(); ++i) {
                if (quoted.at(i) == QLatin1Char('\\') && i + 1 < quoted.size()) ++i;
                value += quoted.at(i);
            }
        }
        // A key given twice keeps its last value.
        values.insert(key, value);
    }
    return values;
}

}  // namespace

ServiceWebSite LoadServiceWebSite(const QString& configFile) {
    ServiceWebSite site;
    site.file = configFile;
    // Read as bytes first: QSettings would open any file of that name itself, and a pipe there
    // would hold the program's start for good, a device fill its memory.
    const os::FileRead read = os::ReadRegularFile(configFile, kConfigFileBytes);
    // A missing file is a normal case: the site keeps its defaults and reports no failure. For
    // other failures the defaults stay too, but the reason is passed on in failure and error.
    if (!read.Ok()) {
        if (read.failure != os::FileReadFailure::Missing) {
            site.failure = read.failure;
            site.error = read.error;
        }
        return site;
    }
    const QHash<QString, QString> service = IniGroupValues(read.bytes, QStringLiteral("Service"));
    // Trimmed again because blanks inside double quotes survive the reading of the group. An empty
    // result leaves the default host or domain in place, whereas the notification receiver below
    // is taken as it stands, empty when the key is absent.
    const QString host = service.value(QStringLiteral("WebHost")).trimmed();
    const QString domain = service.value(QStringLiteral("WebDomain")).trimmed();
    if (!host.isEmpty()) site.host = host;
    if (!domain.isEmpty()) site.domain = domain;
    site.notificationReceiver = service.value(QStringLiteral("NotificationReceiver"));
    return site;
}

ServiceWebSite LoadServiceWebSite() {
    return LoadServiceWebSite(QDir(os::ProgramFolder()).filePath(QStringLiteral("SMSVantor.conf")));
}

// The parts are joined without a separator or escaping: the path must begin with a slash and carry
// no query of its own, since the affiliate number is added as one.
QString ServicePageAddress(const ServiceWebSite& site, const QString& path) {
    return QStringLiteral("http://") + site.host + path + QStringLiteral("?REF=%1").arg(edition::kAffiliateNumber);
}

// Fields 1 to 6 map to texts 531 to 536; other fields have no caption and give an empty string.
QString DefaultJobRemarksFieldCaption(int language, int field) {
    if (field < 1 || field > 6) return QString();
    return GetLanguageText(language, 530 + field);
}

// The meaning of the arguments depends on the item: value is the language for items 1, 23 and 48
// to 53, but a selector for item 25. An item writes only the outputs it has and leaves the rest
// untouched, so the caller must initialise them all.
void GetReleaseVersionProperty(EditionContext& context, int item, int16_t& value, int32_t& number, QString& text,
                               int16_t& flag) {
    ClientState& state = context.state;
    switch (item) {
        case 1:
            ApplyTitleAndMenus(context, value);
            break;
        case 2:
            LayoutSMSTypeOptions(context);
            break;
        case 8:
            LayoutSMSTypeCheckBoxes(context);
            break;
        // Hooks and reserved items without effect in this edition.
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 24:
        case 26:
        case 27:
        case 36:
        case 46:
        case 47:
        case 57:
        case 58:
        case 68:
        case 69:
        case 70:
            break;
        case 14:
        case 15:
        case 16:
        case 65:
        case 66:
        case 67:
            flag = 0;
            break;
        case 17:
        case 18:
        case 19:
            text = QStringLiteral("DUMMYNOTUSED");
            break;
        case 20:
        case 21:
        case 22:
            text = QStringLiteral("2");
            break;
        case 23:
            text = SMSTypesAndCreditsText(context.webSite, value);
            break;
        case 25:
            // Here number carries the language, as value selects the text; with another value than
            // 1001 or 1002 the caller's text stays unchanged.
            if (value == 1001)
                text = GetLanguageText(number, 874);
            else if (value == 1002)
                text = GetLanguageText(number, 875);
            break;
        case 28:
            OpenServicePage(context, "/home.asp");
            break;
        case 29:
            OpenServicePage(context, "/instruction/prices.asp");
            break;
        case 30:
            OpenServicePage(context, "/news/home.asp");
            break;
        case 31:
            OpenServicePage(context, "/supportednetworks.asp");
            break;
        case 32:
            OpenServicePage(context, "/documentation/home.asp");
            break;
        case 33:
            OpenServicePage(context, "/instruction/faq.asp");
            break;
        case 34:
            OpenServicePage(context, "/instruction/support.asp");
            break;
        case 35:
            OpenServicePage(context, "/instruction/aboutus.asp");
            break;
        case 37:
            text = WebsiteMenuCaption(context.webSite);
            break;
        case 38:
            text = QString::fromLatin1(edition::kLogoDownloadUserAgent);
            break;
        case 39:
            text = QStringLiteral("/img/RandomLogos/Logos.txt");
            break;
        case 40:
        case 43:
            text = context.webSite.host;
            break;
        case 41:
            text = QStringLiteral("/img/RandomLogos/");
            break;
        case 42:
            // The result goes into the state, not into text, and a path that is already set is
            // kept.
            if (state.DatabasePath.isEmpty()) {
                state.DatabasePath =
                    os::ProgramFolder() + QLatin1Char('/') + QString::fromLatin1(edition::kDefaultDatabaseFile);
            }
            break;
        case 44:
            text = ProductName();
            break;
        case 45:
            text = QStringLiteral("650");
            break;
        case 48:
        case 49:
        case 50:
        case 51:
        case 52:
        case 53:
            // Items 48 to 53 become fields 1 to 6.
            text = DefaultJobRemarksFieldCaption(value, item - 47);
            break;
        case 54:
            OpenServicePage(context, "/balance.asp");
            break;
        case 55:
            OpenServicePage(context, "/registration.asp");
            break;
        case 56:
            ShowVersionInfo(context);
            break;
        case 59:
            if (context.mainWindow != nullptr) {
                context.mainWindow->SetProductPicture(context.mainWindow->CurrentMainTab() == 0, 3000, 480);
            }
            break;
        case 60:
            // Returned through number, which both wrappers below discard; this item has to be
            // asked for directly.
            number = edition::kAffiliateNumber;
            break;
        case 61:
        case 62:
        case 63:
        case 64:
            text = QString(QLatin1String(""));
            break;
        default:
            // Reached for items outside 1 to 70, as each number in that range has its case above.
            if (context.showMessage) {
                context.showMessage(QStringLiteral("Case else ") + QString::number(item), QString(), MessageIcon::None);
            }
            break;
    }
}

// Gives an empty string for items that write no text. The item still runs in full, so one that
// acts, such as 1 or 28, changes the menus or opens its page here too.
QString GetReleaseVersionText(EditionContext& context, int item, int16_t value) {
    int32_t number = 0;
    QString text;
    int16_t flag = 0;
    GetReleaseVersionProperty(context, item, value, number, text, flag);
    return text;
}

// True for a flag other than 0; it starts at 0, so an item that sets no flag gives false.
bool GetReleaseVersionFlag(EditionContext& context, int item, int16_t value) {
    int32_t number = 0;
    QString text;
    int16_t flag = 0;
    GetReleaseVersionProperty(context, item, value, number, text, flag);
    return flag != 0;
}

void ReleaseVersionShowDetails(int, QWidget*) {}

NotificationResult ReleaseVersionParseNotificationFields(const QStringList&) {
    return NotificationResult{};
}

// The last argument is left as the caller passed it.
QString ReleaseVersionGetDetailsText(const QString&, const QString&, int, QString&) {
    return QString();
}

void ReleaseVersionAdjustLanguageSettings(int) {}

void ApplyReleaseVersionDefaultSettings() {}

bool ReleaseVersionHasDetails(int32_t) {
    return false;
}

}  // namespace client

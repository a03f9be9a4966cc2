/*
 * Exercises GetReleaseVersionProperty, which takes an item number and either answers through its
 * reference arguments or acts on the window, dialog and state that an EditionContext holds. The
 * fixture joins such a context to fakes and recorders, so a test asks for one item and then reads
 * the returned values, the fakes, or the recorded messages and addresses. The tests after the
 * fixture's own load the service web site and the last used language from temporary files,
 * including files that are too large or not regular. The last test checks that the edition hooks
 * return empty results and leave their arguments alone.
 */
#include "foundation/EditionProfile.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../files/NotRegularFiles.h"
#include "foundation/ClientState.h"
#include "foundation/FileReading.h"
#include "foundation/LanguageTexts.h"
#include "foundation/LastLanguage.h"
#include "support/FoundationFakes.h"

namespace {

using namespace client;

// The context keeps pointers to the other members and a lambda that uses this, so it is only
// usable while the fixture lives. googletest builds a new fixture for each test, so messages and
// opened pages start empty every time.
class EditionProfileTest : public ::testing::Test {
protected:
    // Language 1 is English in the expected texts below. The page opener records the address and
    // reports success, so no browser starts.
    EditionProfileTest() : context(state) {
        state.Language = 1;
        context.mainWindow = &window;
        context.settingsDialog = &dialog;
        context.showMessage = messages.Hook();
        context.openUrl = [this](const QString& address) {
            opened.push_back(address);
            return true;
        };
        // Host and domain differ on purpose of the checks: item 40 has to give the host and item
        // 37 the domain, and a mix-up would show in the text.
        context.webSite.host = QStringLiteral("www.service.invalid");
        context.webSite.domain = QStringLiteral("service.invalid");
    }

    // Carries the four by-reference arguments as they stand after the call, so one Ask can be
    // checked for what was written and for what was left alone.
    struct Result {
        int16_t value;
        int32_t number;
        QString text;
        int16_t flag;
    };
    // Asks the property with marker values in every argument, so unchanged arguments show.
    Result Ask(int item, int16_t value = 7, int32_t number = 77) {
        // The value and number given here are inputs as well as outputs: some items read the
        // language or a choice from them. The text and the flag always start as "unchanged" and 5.
        Result r{value, number, QStringLiteral("unchanged"), 5};
        GetReleaseVersionProperty(context, item, r.value, r.number, r.text, r.flag);
        return r;
    }

    ClientState state;
    foundationtest::FakeMainWindow window;
    foundationtest::FakeSettingsDialog dialog;
    foundationtest::MessageRecorder messages;
    QStringList opened;
    // Declared after the state and the fakes, because members are built in this order and
    // destroyed in reverse: the state exists when the context is built from it, and the context
    // goes first.
    EditionContext context;
};

TEST_F(EditionProfileTest, ValuePropertiesByNumber) {
    // A null text and an empty one mean different things here. Items 61 to 64 have to overwrite
    // the marker with an empty text, while items 14 to 16 must not touch it.
    const struct {
        int item;
        const char* text;  // nullptr: the text stays
        int flag;          // -1: the flag stays
    } cases[] = {
        {14, nullptr, 0},
        {15, nullptr, 0},
        {16, nullptr, 0},
        {65, nullptr, 0},
        {66, nullptr, 0},
        {67, nullptr, 0},
        {17, "DUMMYNOTUSED", -1},
        {18, "DUMMYNOTUSED", -1},
        {19, "DUMMYNOTUSED", -1},
        {20, "2", -1},
        {21, "2", -1},
        {22, "2", -1},
        {37, "service.invalid Website", -1},
        {38, "SMSVantor 1.2", -1},
        {39, "/img/RandomLogos/Logos.txt", -1},
        {40, "www.service.invalid", -1},
        {41, "/img/RandomLogos/", -1},
        {43, "www.service.invalid", -1},
        {44, "SMS Vantor", -1},
        {45, "650", -1},
        {61, "", -1},
        {62, "", -1},
        {63, "", -1},
        {64, "", -1},
    };
    for (const auto& c : cases) {
        const Result r = Ask(c.item);
        // For item 14 the expected text is "unchanged" and the flag 0; for item 20 the text is "2"
        // and the flag keeps its 5.
        EXPECT_EQ(r.text, c.text ? QString::fromLatin1(c.text) : QStringLiteral("unchanged")) << c.item;
        EXPECT_EQ(r.flag, c.flag < 0 ? 5 : c.flag) << c.item;
        EXPECT_EQ(r.value, 7) << c.item;
        EXPECT_EQ(r.number, 77) << c.item;
    }
    // Item 60 answers in the number argument, so it can't stand in the table, whose loop demands
    // 77 there. The same 39 ends the page addresses as REF=39.
    EXPECT_EQ(Ask(60).number, 39);
    // The recorders collect over the whole loop, so these two checks cover every item asked above.
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(EditionProfileTest, PropertiesWithoutEffectChangeNothing) {
    // A copy, not a reference, so that a title written by one of the items would differ from it
    // afterwards.
    const ClientState before = state;
    for (int item : {3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 24, 26, 27, 36, 46, 47, 57, 58, 68, 69, 70}) {
        const Result r = Ask(item, 0, 0);
        EXPECT_EQ(r.value, 0) << item;  // property 36 leaves the caller's 0 for ReleaseVersionReserved
        EXPECT_EQ(r.number, 0) << item;
        EXPECT_EQ(r.text, QStringLiteral("unchanged")) << item;
        EXPECT_EQ(r.flag, 5) << item;
    }
    EXPECT_EQ(state.ApplicationTitle, before.ApplicationTitle);
    EXPECT_FALSE(window.pictureSet);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(EditionProfileTest, ItemsOutsideTheTableShowCaseElse) {
    // 0 and 71 lie just outside the items 1 to 70, and -1 covers a negative number. Such an item
    // reports itself in a message and leaves all four arguments as they were.
    for (int item : {0, 71, -1}) {
        const Result r = Ask(item);
        EXPECT_EQ(r.text, QStringLiteral("unchanged"));
        EXPECT_EQ(r.value, 7);
        EXPECT_EQ(r.number, 77);
        EXPECT_EQ(r.flag, 5);
    }
    // Stops the test on a wrong count, since the next lines index the list. One message per item
    // gives three.
    ASSERT_EQ(messages.messages.size(), 3u);
    EXPECT_EQ(messages.messages[0].text, QStringLiteral("Case else 0"));
    EXPECT_EQ(messages.messages[1].text, QStringLiteral("Case else 71"));
    EXPECT_TRUE(messages.messages[0].caption.isEmpty());
}

// The language comes from the arguments, not from state.Language, which stays 1 here. Items 48 and
// 53 read it from the value; item 25 reads it from the number and uses the value to choose the
// text.
TEST_F(EditionProfileTest, TextsInTheGivenLanguage) {
    EXPECT_EQ(Ask(48, 1).text, QStringLiteral("Purpose"));
    EXPECT_EQ(Ask(53, 1).text, QStringLiteral("User"));
    EXPECT_EQ(Ask(48, 2).text, GetLanguageText(2, 531));
    // Checked against the literal as well as the table, so a wrong table entry can't pass by
    // agreeing with itself.
    EXPECT_EQ(Ask(48, 2).text, QStringLiteral("Zweck"));
    EXPECT_EQ(Ask(25, 1001, 1).text, QStringLiteral("Use Port 80 on server (recommended)"));
    EXPECT_EQ(Ask(25, 1002, 1).text, QStringLiteral("Use Port 100 on server"));
    EXPECT_EQ(Ask(25, 1002, 2).text, GetLanguageText(2, 875));
    // 1001 and 1002 have a text; 1003 has none, and the caller's text then stays instead of being
    // emptied.
    EXPECT_EQ(Ask(25, 1003, 1).text, QStringLiteral("unchanged"));
    EXPECT_EQ(DefaultJobRemarksFieldCaption(1, 3), QStringLiteral("Cost center"));
    // A field without a default caption gives an empty text rather than an error.
    EXPECT_EQ(DefaultJobRemarksFieldCaption(1, 7), QString());
}

TEST_F(EditionProfileTest, WebPagesOpenOnTheServiceHost) {
    const struct {
        int item;
        const char* address;
    } cases[] = {
        {28, "http://www.service.invalid/home.asp?REF=39"},
        {29, "http://www.service.invalid/instruction/prices.asp?REF=39"},
        {30, "http://www.service.invalid/news/home.asp?REF=39"},
        {31, "http://www.service.invalid/supportednetworks.asp?REF=39"},
        {32, "http://www.service.invalid/documentation/home.asp?REF=39"},
        {33, "http://www.service.invalid/instruction/faq.asp?REF=39"},
        {34, "http://www.service.invalid/instruction/support.asp?REF=39"},
        {35, "http://www.service.invalid/instruction/aboutus.asp?REF=39"},
        {54, "http://www.service.invalid/balance.asp?REF=39"},
        {55, "http://www.service.invalid/registration.asp?REF=39"},
    };
    for (const auto& c : cases) {
        // Emptied in each round, so a size of 1 proves that this item opened exactly one page.
        opened.clear();
        const Result r = Ask(c.item);
        ASSERT_EQ(opened.size(), 1) << c.item;
        EXPECT_EQ(opened[0], QString::fromLatin1(c.address));
        // The address goes to the opener alone and is not handed back in the text.
        EXPECT_EQ(r.text, QStringLiteral("unchanged"));
    }
}

TEST_F(EditionProfileTest, TitleAndMenusInTheValueLanguage) {
    // The value 2 asks for German although state.Language is 1, so the captions below show which
    // of the two counts.
    Ask(1, 2);
    EXPECT_EQ(state.ApplicationTitle, QStringLiteral("SMS Vantor 1.41"));
    EXPECT_EQ(window.caption, QStringLiteral("SMS Vantor 1.41"));
    EXPECT_TRUE(window.menusShown);
    EXPECT_EQ(window.menuCaptions.value(QStringLiteral("mnuInfo001")), GetLanguageText(2, 240));
    EXPECT_EQ(window.menuCaptions.value(QStringLiteral("mnuFile")), QStringLiteral("Datei"));
    EXPECT_EQ(window.menuCaptions.value(QStringLiteral("mnuInfo002")), QStringLiteral("service.invalid Website"));
    // The total guards the captions not looked up by name: one added or dropped changes it.
    EXPECT_EQ(window.menuCaptions.size(), 24);

    // The second call runs on the same window and has to replace the German captions. The two
    // language names stay in their own languages.
    Ask(1, 1);
    EXPECT_EQ(window.menuCaptions.value(QStringLiteral("mnuLanguage_1")), QStringLiteral("English"));
    EXPECT_EQ(window.menuCaptions.value(QStringLiteral("mnuLanguage_2")), QStringLiteral("Deutsch"));
    EXPECT_EQ(window.menuCaptions.value(QStringLiteral("mnuExit")), QStringLiteral("Exit"));
    const QString open = window.menuCaptions.value(QStringLiteral("mnuOpenDatabase"));
    EXPECT_TRUE(open.contains(QStringLiteral("SMS Vantor"))) << open.toStdString();
    EXPECT_FALSE(open.contains(QStringLiteral("<\?\?\?>")));
    EXPECT_FALSE(window.menuCaptions.value(QStringLiteral("mnuImportLegacy")).contains(QStringLiteral("<\?\?\?>")));

    // Without a window only the title is set.
    ClientState other;
    // Ask is bound to the fixture's context, so this case calls the function directly with a
    // context that was given a state and nothing else.
    EditionContext bare(other);
    int16_t value = 1;
    int32_t number = 0;
    QString text;
    int16_t flag = 0;
    GetReleaseVersionProperty(bare, 1, value, number, text, flag);
    EXPECT_EQ(other.ApplicationTitle, QStringLiteral("SMS Vantor 1.41"));
}

TEST_F(EditionProfileTest, LayoutOfTheSMSTypeButtonsAndBoxes) {
    // Item 2 places the nine type buttons 340 apart, from 250 for the first to 250 + 340 * 8 =
    // 2970 for the last.
    Ask(2);
    for (int k = 0; k <= 8; ++k) {
        EXPECT_EQ(window.options[k].tag, QStringLiteral("TRUE"));
        EXPECT_EQ(window.options[k].left, 120);
        EXPECT_EQ(window.options[k].top, 250 + 340 * k);
        EXPECT_EQ(window.options[k].width, 10);
        EXPECT_TRUE(window.options[k].visible);
    }
    // Item 8 does the same for the boxes of the settings dialog, 480 apart: 700 for the first,
    // 4540 for the last. The box at index 6 is the one wider than the rest.
    Ask(8);
    for (int k = 0; k <= 8; ++k) {
        EXPECT_TRUE(dialog.boxes[k].exists);
        EXPECT_EQ(dialog.boxes[k].left, 120);
        EXPECT_EQ(dialog.boxes[k].top, 700 + 480 * k);
        EXPECT_EQ(dialog.boxes[k].width, k == 6 ? 5000 : 3000);
    }
}

TEST_F(EditionProfileTest, ProductPictureFollowsTheMainTab) {
    Ask(59);
    EXPECT_TRUE(window.pictureVisible);
    EXPECT_EQ(window.pictureLeft, 3000);
    EXPECT_EQ(window.pictureTop, 480);
    // The item has to be asked again after a tab change; it reads the current tab at the time of
    // the call and hides the picture on tab 3.
    window.currentTab = 3;
    Ask(59);
    EXPECT_FALSE(window.pictureVisible);
}

TEST_F(EditionProfileTest, DefaultDatabasePathOnlyWhenNoneIsSet) {
    QTemporaryDir home;
    // Points the default path into the temporary folder, so the expected path is known and no real
    // home folder is involved.
    qputenv("SMSVANTOR_HOME", home.path().toUtf8());
    Ask(42);
    EXPECT_EQ(state.DatabasePath, home.path() + QStringLiteral("/SMSVantor.db"));
    // A path that is already set wins, even though the variable still names another folder.
    state.DatabasePath = QStringLiteral("/data/other.db");
    Ask(42);
    EXPECT_EQ(state.DatabasePath, QStringLiteral("/data/other.db"));
    // The environment belongs to the whole process, so the variable is taken out again before
    // other tests run.
    qunsetenv("SMSVANTOR_HOME");
}

TEST_F(EditionProfileTest, CreditsTextAndVersionInfo) {
    const QString text = Ask(23, 1).text;
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 15);
    EXPECT_EQ(lines[0], QStringLiteral("Text SMS: 1 Credit"));
    EXPECT_EQ(lines[11], GetLanguageText(1, 490));
    EXPECT_EQ(lines[12], QString());
    EXPECT_EQ(lines[14], GetLanguageText(1, 252) + QStringLiteral(" www.service.invalid ") + GetLanguageText(1, 253));

    state.ApplicationTitle = QStringLiteral("SMS Vantor 1.41");
    // Item 56 gets no language from its caller here and takes it from the state, so its text has
    // to match what item 23 gives when asked for language 2.
    state.Language = 2;
    Ask(56);
    ASSERT_EQ(messages.messages.size(), 1u);
    const auto& box = messages.messages[0];
    EXPECT_EQ(box.caption, QStringLiteral("SMS Vantor 1.41"));
    EXPECT_EQ(box.icon, MessageIcon::Information);
    EXPECT_EQ(box.text, Ask(23, 2).text + QStringLiteral("\r\n\r\nVersioninfo: 1.41 Build: 0003"));
}

TEST(ServiceWebSite, ReadFromTheInstallationFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("SMSVantor.conf"));
    EXPECT_EQ(LoadServiceWebSite(file).host, ServiceWebSite{}.host);  // no file: the defaults
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Only the host is written, so the domain check below shows that a missing key falls back to
    // its default on its own.
    f.write("[Service]\nWebHost=www.example.invalid\n");
    // Closing flushes the buffered text; the loader opens the file by name and would otherwise
    // find it empty.
    f.close();
    const ServiceWebSite site = LoadServiceWebSite(file);
    EXPECT_EQ(site.host, QStringLiteral("www.example.invalid"));
    EXPECT_EQ(site.domain, ServiceWebSite{}.domain);
    EXPECT_EQ(ServicePageAddress(site, QStringLiteral("/home.asp")),
              QStringLiteral("http://www.example.invalid/home.asp?REF=39"));
}

// Uses QSettings as the yardstick for the loader: what it writes in INI format has to come back
// with the same values.
TEST(ServiceWebSite, ReadsTheValuesQSettingsWrites) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("SMSVantor.conf"));
    // Semicolon, quotes, equals sign and comma all have a meaning in an INI file, so this value
    // only survives if quoting and escapes are undone correctly.
    const QString receiver = QStringLiteral("https://n.example.invalid/notify; \"x\"=1,2");
    {
        // The inner block matters: QSettings writes its values out at the latest when it is
        // destroyed, which has to happen before the file is read.
        QSettings written(file, QSettings::IniFormat);
        // The same key in another group, so a reader that ignores group names would return
        // wrong.invalid.
        written.setValue(QStringLiteral("Other/WebHost"), QStringLiteral("wrong.invalid"));
        written.setValue(QStringLiteral("Service/WebHost"), QStringLiteral("www.example.invalid"));
        written.setValue(QStringLiteral("Service/WebDomain"), QStringLiteral(u"b\u00fccher.example"));
        written.setValue(QStringLiteral("Service/NotificationReceiver"), receiver);
    }
    const QSettings read(file, QSettings::IniFormat);
    const ServiceWebSite site = LoadServiceWebSite(file);
    EXPECT_EQ(site.failure, os::FileReadFailure::None);
    EXPECT_EQ(site.host, read.value(QStringLiteral("Service/WebHost")).toString());
    EXPECT_EQ(site.domain, read.value(QStringLiteral("Service/WebDomain")).toString());
    EXPECT_EQ(site.notificationReceiver, receiver);
}

TEST(ServiceWebSite, AFileThatIsNotRegularOrTooLargeGivesTheDefaultsAndSaysWhy) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("SMSVantor.conf"));
    for (const testfiles::Case& c : testfiles::Cases()) {
        SCOPED_TRACE(c.name);
        // One byte above the limit is the smallest size that must be refused: with the limit of
        // 65536 bytes, a file of 65537.
        testfiles::Make(c.kind, file, kConfigFileBytes + 1);
        // Set up before the read, because opening a pipe without a writer can block for good and
        // the test would then hang instead of failing.
        testfiles::Watchdog watchdog(file);
        const ServiceWebSite site = LoadServiceWebSite(file);
        EXPECT_FALSE(watchdog.Fired()) << "the configuration's reader waited on the pipe";
        EXPECT_EQ(site.host, ServiceWebSite{}.host);
        EXPECT_TRUE(IsFileReadRefused(site.failure));
        const QString text = FileReadRefusedText(2, file, site.failure, kConfigFileBytes);
        EXPECT_TRUE(text.contains(file)) << text.toStdString();
        // The size case has a text of its own that names the limit. The other kinds share text
        // 1100, with the path put in for the placeholder.
        if (c.kind == testfiles::Kind::OverLarge) {
            EXPECT_EQ(text, QStringLiteral("Die Datei %1 wurde nicht gelesen: Sie ist größer als 65536 Bytes, mehr als "
                                           "eine Datei ihrer Art enthalten darf.")
                                .arg(file));
        } else {
            EXPECT_EQ(text, GetLanguageText(2, 1100).replace(QStringLiteral("<\?\?\?>"), file));
        }
        // Frees the name for the next kind, and after the last round leaves no file for the check
        // below.
        testfiles::Remove(file);
    }
    // Missing is no failure: the defaults, silently.
    EXPECT_EQ(LoadServiceWebSite(file).failure, os::FileReadFailure::None);
}

// The language file is read at every start, before any window: what is not a small regular
// file there is no language, and the start waits for nothing.
TEST(LastLanguage, ALanguageFileThatIsNotRegularOrTooLargeIsEnglishAndWaitsForNothing) {
    QTemporaryDir dir;
    // Kept as raw bytes, since a null array tells an unset variable from one set to an empty text.
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("SMSVantor"))));
    const QString file = dir.filePath(QStringLiteral("SMSVantor/language"));
    for (const testfiles::Case& c : testfiles::Cases()) {
        SCOPED_TRACE(c.name);
        testfiles::Make(c.kind, file, 1024 * 1024);
        testfiles::Watchdog watchdog(file);
        EXPECT_EQ(LastUsedLanguage(), kLanguageEnglish);
        EXPECT_FALSE(watchdog.Fired()) << "the language file's reader waited on the pipe";
        testfiles::Remove(file);
    }
    // A language kept is read again.
    RememberLanguage(kLanguageSpanish);
    // Spanish differs from the English fallback, so this can't pass by the file being ignored.
    EXPECT_EQ(LastUsedLanguage(), kLanguageSpanish);
    // Puts back the exact earlier state: setting a null value instead would leave an empty
    // variable where there was none.
    if (before.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", before);
    }
}

TEST(EditionHooks, HaveNoEffectInThisEdition) {
    // The tag is passed by reference, so a marker shows whether the hook wrote to it.
    QString tag = QStringLiteral("as passed");
    EXPECT_EQ(ReleaseVersionGetDetailsText(QStringLiteral("m1"), QStringLiteral("m2"), 13, tag), QString());
    EXPECT_EQ(tag, QStringLiteral("as passed"));
    EXPECT_EQ(ReleaseVersionParseNotificationFields({QStringLiteral("???"), QStringLiteral("0")}),
              NotificationResult{});
    EXPECT_FALSE(ReleaseVersionHasDetails(1));
    // This call and the two after it give no result to compare; the test asks only that they
    // return, here also with a null pointer.
    ReleaseVersionShowDetails(2, nullptr);
    ReleaseVersionAdjustLanguageSettings(2);
    ApplyReleaseVersionDefaultSettings();
}

}  // namespace

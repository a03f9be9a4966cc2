// The general settings dialog on the offscreen platform, over a fresh database file, with every
// prompt scripted.
#include "mainwindow/frmSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "DbFixtures.h"
#include "db/Recordset.h"
#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "os/DataProtection.h"
#include "ui/FormRegistry.h"
#include "ui/ScriptedPromptService.h"

namespace client {
namespace {

void EnsureApplication() {
    if (QApplication::instance()) return;
    // QApplication keeps references to argc and argv for as long as it lives, so both have to be
    // static; locals would dangle once this function returns.
    static int argc = 1;
    static char name[] = "frmSettingsTest";
    static char* argv[] = {name, nullptr};
    // The application object is left alive until the process ends. The instance check above lets
    // several suites in one process share it, since Qt allows a single one.
    new QApplication(argc, argv);
}

// Stands for the main window: a loaded window with a language and the controls the settings
// loader sets.
class FakeMainWindow : public QWidget, public ui::FormInterface, public MainWindowSettingsView {
public:
    // The object name and the registration make this widget count as a loaded form. The tests on
    // preview and font then read its caption to see that a change went beyond the dialog itself.
    FakeMainWindow() {
        setObjectName(QStringLiteral("frmSMSVantor"));
        caption = new QLabel(this);
        caption->setObjectName(QStringLiteral("lblCaption"));
        ui::RegisterForm(this);
    }
    // Keeps the number and also applies it to a label, so a test can check both the call and a
    // visible result. Text 51 is the one the dialog shows as its window title, which lets both
    // windows be compared with the same text.
    void AdjustLanguageSettings(int16_t nLanguage) override {
        language = nLanguage;
        caption->setText(GetLanguageText(nLanguage, 51));
    }
    // Called from two sides: Open uses it for what the user typed, and the reload after a save
    // ends here too. The dialog reads the three strings back through the AccountBoxes functions.
    void SetAccountTexts(const QString& u, const QString& p, const QString& o) override {
        userkey = u;
        password = p;
        originator = o;
    }
    // The setters with empty bodies from here on just satisfy the interface. No test looks at what
    // they receive, so a test that needs one of these values must first store it in a field.
    void SetLanguageMenuChecked(int, bool) override {}
    // Nine matches the dialog's SMS type check boxes, elements 0 to 8.
    int SMSTypeOptionCount() const override { return 9; }
    bool SMSTypeOptionChecked(int index) const override { return index == 0; }
    void SetSMSTypeOptionChecked(int, bool) override {}
    void SetSMSTypeOptionEnabled(int, bool) override {}
    QString SMSTypeOptionTag(int) const override { return QStringLiteral("TRUE"); }
    void SetSendButtonEnabled(bool) override {}
    void SetSendButtonCaption(const QString&) override {}
    void FillJobRemarksCombo(int) override {}
    void SetJobRemarksText(int, const QString&) override {}
    void SetUseOTADeliveryNotifications(bool) override {}
    void SetRecipientDeliveryNotification(const QString&) override {}
    void SetDeliveryNotificationBuffered(bool) override {}
    void SetDeliveryNotificationDelivered(bool) override {}
    void SetDeliveryNotificationNotDelivered(bool) override {}
    void SetDeliveryNotificationAutomaticDeactivation(bool) override {}
    void SetDeliveryNotificationShowWarning(bool) override {}

    QLabel* caption = nullptr;
    // Zero is none of the languages used in the tests (1 to 3), so any of those numbers here
    // proves that AdjustLanguageSettings ran.
    int16_t language = 0;
    // The account boxes.
    QString userkey;
    QString password;
    QString originator;
};

using Rows = std::vector<std::pair<QString, QString>>;

// Members are destroyed in reverse order of declaration, so the dialog goes before the prompts,
// the window, the state and the store it works with, and the store goes before its database. Keep
// that order when adding a field.
class FrmSettingsTest : public ::testing::Test {
protected:
    // This has to run per suite and not in SetUp: the fixture holds a FakeMainWindow by value, so
    // a widget is already constructed before SetUp starts, and Qt aborts when a widget is made
    // without an application.
    static void SetUpTestSuite() { EnsureApplication(); }

    void SetUp() override {
        ASSERT_TRUE(keyDir.isValid());
        database = tmp.Open();
        // The protection keeps its key in a temporary folder of this test, apart from the database
        // folder. Tests can therefore damage or replace the key without touching the stored rows.
        store = std::make_unique<SettingsStore>(database, std::make_shared<os::KeyFileDataProtection>(keyDir.path()));
        state.ApplicationTitle = QStringLiteral("SMS Vantor 1.41");
        // The callback turns a surplus or unexpected prompt into a test failure carrying the
        // prompt's message.
        prompts = std::make_unique<ui::ScriptedPromptService>(
            [](const QString& m) { ADD_FAILURE() << "prompt: " << m.toStdString(); });
    }

    // The dialog goes first, while everything it refers to still exists. The check afterwards
    // catches the opposite of a surplus prompt: one that was scripted but never came up.
    void TearDown() override {
        dialog.reset();
        prompts->VerifyAllShown();
    }

    // The start-up load of the settings, what the user typed into the main window's account
    // boxes, then the dialog as the main window opens it.
    frmSettings& Open(OriginatorCheckOpener opener = {}) {
        // The load must come before SetAccountTexts, because it fills the window's account boxes
        // from the database and would otherwise overwrite the typed values.
        LoadGeneralSettingsFromDatabase(*store, state, &main);
        main.SetAccountTexts(typedUserkey, typedPassword, typedOriginator);
        // The functions read the window's fields at the moment they are called, not copies taken
        // here. A change made to the window while the dialog is open is therefore seen by the next
        // reload.
        AccountBoxes boxes{[this] { return main.userkey; }, [this] { return main.password; },
                           [this] { return main.originator; }};
        // The new dialog is built before the assignment destroys the old one. A test that opens
        // twice calls dialog.reset() first, or two settings dialogs would exist for a moment. The
        // reference returned below is valid until that reset.
        dialog = std::make_unique<frmSettings>(state, *store, &main, boxes, std::move(opener), &main);
        dialog->show();
        return *dialog;
    }

    // Reads past the store, straight from the table, so a protected password appears in its stored
    // form. Ordering by rowid gives the order of insertion in a table that started empty, which is
    // what lets a test check the sequence of a save.
    Rows StoredRows() {
        Rows rows;
        db::Recordset rs(database, QStringLiteral("select SettingType, SettingValue from Settings order by rowid"));
        for (; !rs.Eof(); rs.MoveNext()) rows.emplace_back(rs.Value(0).toString(), rs.Value(1).toString());
        return rows;
    }

    // Goes through the store, so a protected value comes back opened. The default text tells a
    // missing key from one stored as an empty string.
    QString Stored(const QString& key) { return store->GetText(key, QStringLiteral("<none>")); }

    // Must be called before the action that raises the message. The text is matched as a part of
    // the message, while buttons, icon and caption are given as well. The language is that of the
    // expected text, which need not be the one being previewed.
    void ExpectMessage(int textNumber, ui::MsgBoxIcon icon, int language = 1) {
        prompts->ExpectMessageBox({.textContains = GetLanguageText(language, textNumber),
                                   .buttons = ui::MsgBoxButtons::OKOnly,
                                   .icon = icon,
                                   .caption = state.ApplicationTitle});
    }

    dbtest::TempDatabase tmp;
    QTemporaryDir keyDir;
    db::Database database;
    std::unique_ptr<SettingsStore> store;
    ClientState state;
    FakeMainWindow main;
    std::unique_ptr<ui::ScriptedPromptService> prompts;
    std::unique_ptr<frmSettings> dialog;
    // Open copies the three typed values into the main window. A test that wants others sets them
    // before calling Open; a later change has no effect on the dialog.
    QString typedUserkey = QStringLiteral("main-user");
    QString typedPassword = QStringLiteral("main-secret");
    QString typedOriginator = QStringLiteral("+4917011");
};

TEST_F(FrmSettingsTest, LoadsEveryPageFromTheSettingsAndTheMainWindow) {
    // Most of these values differ from what a fresh database yields, so a control that ignored its
    // setting would show. The save test below lists the values for an untouched dialog: IP
    // configuration 1, life time 3, single mode 1 and periodic mode 3, against 2, 45, 2 and 1
    // here.
    store->PutNumber(keys::Language, 2);
    store->PutNumber(keys::IPConfiguration, 2);
    store->PutBoolean(keys::SaveMessagesInSendJournal, false);
    store->PutBoolean(QStringLiteral("TextSMSEnabled"), false);
    store->PutBoolean(QStringLiteral("RingtoneEnabled"), true);
    store->PutBoolean(QStringLiteral("BinaryDataEnabled"), true);
    store->PutBoolean(keys::SpecificFontUsed, true);
    store->PutText(keys::FontName, QStringLiteral("DejaVu Sans"));
    store->PutNumber(keys::FontSize, 10.3);
    store->PutBoolean(keys::FontBold, true);
    store->PutText(QStringLiteral("JobRemarksField02"), QStringLiteral("Projekt"));
    store->PutText(QStringLiteral("PhonebookVariableField01"), QStringLiteral("Kundennr"));
    store->PutBoolean(keys::SingleSMSUseUserDefinedLifeTime, true);
    store->PutNumber(keys::SingleSMSValidityPeriodMode, 2);
    store->PutNumber(keys::SingleSMSSpecificSettingLifeTime, 45);
    store->PutNumber(keys::SingleSMSSpecificSettingLifeTimeUnit, 0);
    store->PutBoolean(keys::PeriodicSMSUseUserDefinedLifeTime, true);
    store->PutBoolean(keys::PeriodicSMSUseUDSettingsOnlyForSpecificSMSTypes, true);
    store->PutNumber(keys::PeriodicSMSValidityPeriodMode, 1);
    store->PutNumber(keys::PeriodicSMSSpecificSettingLifeTime, 6);
    store->PutNumber(keys::PeriodicSMSSpecificSettingLifeTimeUnit, 1);
    // Taken after the settings above are stored, so the comparison at the end of the test counts
    // just what opening the dialog added.
    const size_t rowsBefore = StoredRows().size();

    frmSettings& d = Open();

    EXPECT_EQ(d.objectName(), "frmSettings");
    EXPECT_TRUE(ui::IsFormLoaded(&d));
    EXPECT_EQ(d.windowTitle(), GetLanguageText(2, 51));
    EXPECT_EQ(d.tabSettings->tabText(5), GetLanguageText(2, 681));
    EXPECT_EQ(d.optIPConfiguration[1]->text(), GetLanguageText(2, 874));
    // Page 0 from the main window's boxes.
    EXPECT_EQ(d.txtUserkey->text(), "main-user");
    EXPECT_EQ(d.txtPassword->text(), "main-secret");
    EXPECT_EQ(d.txtPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.txtOriginator->text(), "+4917011");
    EXPECT_EQ(d.txtUserkey->maxLength(), 12);
    EXPECT_EQ(d.txtOriginator->maxLength(), 15);
    EXPECT_FALSE(d.chkSaveMessagesInSendJournal->isChecked());
    EXPECT_TRUE(d.optLanguage[2]->isChecked());
    EXPECT_TRUE(d.optIPConfiguration[2]->isChecked());
    // The font chooser holds the stored font in single precision.
    EXPECT_TRUE(d.chkUseIndividualFont->isChecked());
    EXPECT_EQ(d.cmDlgFonts.name, "DejaVu Sans");
    EXPECT_EQ(d.cmDlgFonts.size, 10.3);
    EXPECT_TRUE(d.cmDlgFonts.bold);
    EXPECT_EQ(d.lblFontPreview->text(), "DejaVu Sans");
    EXPECT_EQ(d.lblFontPreview->font().family(), "DejaVu Sans");
    EXPECT_TRUE(d.lblFontPreview->font().bold());
    // SMS types: elements 0 to 8 are loaded, none beyond.
    for (int i = 0; i < 9; ++i) {
        ASSERT_NE(d.chkSMSTypeEnabled[i], nullptr) << i;
        EXPECT_EQ(d.chkSMSTypeEnabled[i]->objectName(), QStringLiteral("chkSMSTypeEnabled_%1").arg(i));
        // The elements follow the order in which the save writes the type keys: TextSMSEnabled is
        // 0, RingtoneEnabled 3, BinaryDataEnabled 8. Text was switched off above and the other two
        // on, which leaves exactly 3 and 8 checked.
        EXPECT_EQ(d.chkSMSTypeEnabled[i]->isChecked(), i == 3 || i == 8) << i;
    }
    EXPECT_EQ(d.chkSMSTypeEnabled[9], nullptr);
    EXPECT_EQ(d.findChild<QWidget*>(QStringLiteral("chkSMSTypeEnabled_9")), nullptr);
    EXPECT_EQ(d.chkSMSTypeEnabled[6]->text(), GetLanguageText(2, 480));
    // Field names: stored ones as they are, the others as the German defaults.
    EXPECT_EQ(d.txtJobRemarks[1]->text(), GetLanguageText(2, 531));
    EXPECT_EQ(d.txtJobRemarks[2]->text(), "Projekt");
    EXPECT_EQ(d.txtPhonebookVariableField[1]->text(), "Kundennr");
    EXPECT_EQ(d.txtPhonebookVariableField[2]->text(), GetLanguageText(2, 214));
    // Validity: the single group on singleshot (value disabled), the periodic one on its value.
    EXPECT_TRUE(d.chkSingleSMSUseUserDefinedLifeTime->isChecked());
    // Stored mode 2 stands for singleshot in both groups and mode 1 for the specific value. The
    // periodic group also has mode 3, the waiting time, which it uses when nothing is stored.
    EXPECT_TRUE(d.optSingleSMSUseSingleshotAsLifeTime->isChecked());
    EXPECT_EQ(d.txtSingleSMSSpecificSettingLifeTime->text(), "45");
    EXPECT_EQ(d.cboSingleSMSSpecificSettingLifeTimeUnit->currentIndex(), 0);
    // Two conditions act together here. The group's check box enables the options, but the value
    // box also needs the specific-value option, so with singleshot chosen it stays disabled and
    // still shows the stored 45.
    EXPECT_TRUE(d.optSingleSMSUseSpecificSettingsAsLifeTime->isEnabled());
    EXPECT_FALSE(d.txtSingleSMSSpecificSettingLifeTime->isEnabled());
    EXPECT_TRUE(d.optPeriodicSMSUseSpecificSettingsAsLifeTime->isChecked());
    EXPECT_FALSE(d.optPeriodicSMSUseWaitingTimeAsLifeTime->isChecked());
    EXPECT_EQ(d.txtPeriodicSMSSpecificSettingLifeTime->text(), "6");
    EXPECT_EQ(d.cboPeriodicSMSSpecificSettingLifeTimeUnit->currentIndex(), 1);
    EXPECT_EQ(d.cboPeriodicSMSSpecificSettingLifeTimeUnit->itemText(1), GetLanguageText(2, 189));
    EXPECT_TRUE(d.txtPeriodicSMSSpecificSettingLifeTime->isEnabled());
    EXPECT_TRUE(d.chkPeriodicSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes->isChecked());
    // A hidden control still holds its loaded state; the page decides about showing it, not about
    // its value.
    EXPECT_TRUE(d.chkPeriodicSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes->isHidden());
    // Activation shows page 0 and hides the controls of the other pages.
    EXPECT_EQ(d.tabSettings->currentIndex(), 0);
    // isHidden tells whether the widget itself was hidden, whatever its parents do. It therefore
    // shows that the dialog hides the controls of the other pages one by one.
    EXPECT_FALSE(d.txtUserkey->isHidden());
    EXPECT_TRUE(d.optLanguage[1]->isHidden());
    EXPECT_TRUE(d.fraSingleSMS->isHidden());
    // Loading writes nothing.
    EXPECT_EQ(StoredRows().size(), rowsBefore);
}

TEST_F(FrmSettingsTest, EveryControlCarriesItsName) {
    frmSettings& d = Open();
    const QStringList names = {"tabSettings",
                               "cmdOk",
                               "cmdCancel",
                               "lblUserkey",
                               "txtUserkey",
                               "lblPassword",
                               "txtPassword",
                               "lblOriginator",
                               "txtOriginator",
                               "cmdOriginatorCheck",
                               "chkSaveMessagesInSendJournal",
                               "optLanguage_1",
                               "optLanguage_2",
                               "lblFontPreview",
                               "chkUseIndividualFont",
                               "cmdSelectFont",
                               "fraJobRemarks",
                               "lblJobRemarks_1",
                               "txtJobRemarks_6",
                               "fraPhonebook",
                               "lblPhonebookVariableField_3",
                               "txtPhonebookVariableField_1",
                               "fraSingleSMS",
                               "chkSingleSMSUseUserDefinedLifeTime",
                               "optSingleSMSUseSpecificSettingsAsLifeTime",
                               "lblSingleSMSSpecificLifeTime",
                               "txtSingleSMSSpecificSettingLifeTime",
                               "cboSingleSMSSpecificSettingLifeTimeUnit",
                               "optSingleSMSUseSingleshotAsLifeTime",
                               "chkSingleSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes",
                               "fraPeriodicSMS",
                               "chkPeriodicSMSUseUserDefinedLifeTime",
                               "optPeriodicSMSUseWaitingTimeAsLifeTime",
                               "optPeriodicSMSUseSpecificSettingsAsLifeTime",
                               "lblPeriodicSMSSpecificLifeTime",
                               "txtPeriodicSMSSpecificSettingLifeTime",
                               "cboPeriodicSMSSpecificSettingLifeTimeUnit",
                               "optPeriodicSMSUseSingleshotAsLifeTime",
                               "chkPeriodicSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes",
                               "fraIPConfiguration",
                               "optIPConfiguration_1",
                               "optIPConfiguration_2"};
    // findChild searches the whole widget tree by object name and returns null when nothing
    // matches. Of the numbered controls a few elements stand for their group.
    for (const QString& name : names) EXPECT_NE(d.findChild<QWidget*>(name), nullptr) << name.toStdString();
    // The keyboard order takes the account boxes first, then the other pages' controls.
    QStringList order;
    // The focus chain is a ring that includes the dialog, so the walk ends when it comes round to
    // it again.
    for (QWidget* w = d.nextInFocusChain(); w && w != &d; w = w->nextInFocusChain()) {
        // Unnamed inner widgets and those that never take the focus, such as plain labels, are
        // left out, so that the list holds just the stops a user can reach.
        if (!w->objectName().isEmpty() && w->focusPolicy() != Qt::NoFocus) order << w->objectName();
    }
    const qsizetype first = order.indexOf(QStringLiteral("txtUserkey"));
    // Has to stop the test: indexOf gives -1 for a missing name, and the slice below would then
    // start at the wrong place.
    ASSERT_GE(first, 0);
    EXPECT_EQ(order.mid(first, 7).join(' ').toStdString(),
              "txtUserkey txtPassword txtOriginator cmdOriginatorCheck chkSaveMessagesInSendJournal optLanguage_1 "
              "optLanguage_2");
}

TEST_F(FrmSettingsTest, PageChangeShowsOnlyThatPagesControls) {
    frmSettings& d = Open();
    // Going from page 4 straight to page 5 checks both halves of a change. The job remark boxes
    // visible on 4 must be hidden again on 5, besides the new page's controls appearing.
    d.tabSettings->setCurrentIndex(4);
    EXPECT_FALSE(d.txtJobRemarks[3]->isHidden());
    EXPECT_FALSE(d.fraPhonebook->isHidden());
    EXPECT_TRUE(d.txtUserkey->isHidden());
    EXPECT_TRUE(d.chkSMSTypeEnabled[2]->isHidden());
    d.tabSettings->setCurrentIndex(5);
    EXPECT_FALSE(d.cboPeriodicSMSSpecificSettingLifeTimeUnit->isHidden());
    EXPECT_TRUE(d.chkSingleSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes->isHidden());
    EXPECT_TRUE(d.txtJobRemarks[3]->isHidden());
}

// Cancel, Escape and the close box all put every loaded window back into the current language
// and write nothing.
TEST_F(FrmSettingsTest, PreviewThenCancelRestoresTheLanguageEverywhere) {
    const std::vector<std::pair<const char*, std::function<void(frmSettings&)>>> ways = {
        {"Cancel button", [](frmSettings& d) { d.cmdCancel->click(); }},
        {"Escape",
         [](frmSettings& d) {
             // sendEvent delivers the key to the dialog at once and returns after it was handled,
             // so the event can live on the stack and the checks can follow directly.
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&d, &escape);
         }},
        {"close box", [](frmSettings& d) { d.close(); }},
    };
    for (const auto& [way, closeIt] : ways) {
        SCOPED_TRACE(way);
        frmSettings& d = Open();
        // The database is empty, so the start-up load gives language 1. The round proves a restore
        // only if it starts from a language other than the previewed 2.
        ASSERT_EQ(state.Language, 1);
        d.optLanguage[2]->click();
        EXPECT_EQ(main.language, 2);
        EXPECT_EQ(main.caption->text(), GetLanguageText(2, 51));
        EXPECT_EQ(d.windowTitle(), GetLanguageText(2, 51));
        // A preview changes what the windows show but leaves state.Language alone. That value is
        // what a cancelled dialog goes back to.
        EXPECT_EQ(state.Language, 1);

        closeIt(d);

        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(main.language, 1);
        EXPECT_EQ(main.caption->text(), GetLanguageText(1, 51));
        // Closing takes the dialog off the list of loaded forms although the object still exists;
        // the fixture owns it until the reset below.
        EXPECT_FALSE(ui::IsFormLoaded(&d));
        EXPECT_TRUE(StoredRows().empty());
        dialog.reset();
    }
}

TEST_F(FrmSettingsTest, PreviewThenSaveStoresTheLanguageAndShowsItEverywhere) {
    frmSettings& d = Open();
    d.optLanguage[2]->click();
    d.txtUserkey->setText(QStringLiteral("NEWKEY"));
    // Ok stores the settings and then loads them again, which is how the new language reaches the
    // state and the new key reaches the main window.
    d.cmdOk->click();

    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(state.Language, 2);
    EXPECT_EQ(Stored(keys::Language), "2");
    EXPECT_EQ(main.language, 2);
    EXPECT_EQ(main.caption->text(), GetLanguageText(2, 51));
    // The reload reached the main window's account boxes.
    EXPECT_EQ(main.userkey, "NEWKEY");
}

TEST_F(FrmSettingsTest, SaveWritesEveryKeyInOrderWithItsType) {
    typedUserkey = QStringLiteral("USER1");
    typedPassword = QStringLiteral("geheim");
    typedOriginator = QStringLiteral("Vantor");
    frmSettings& d = Open();
    d.chkUseIndividualFont->setChecked(true);
    d.chkSMSTypeEnabled[6]->setChecked(true);
    // The first and last of the four flags are set, which are the ones expected as FontBold and
    // FontUnderline below. The click shows the choice in the preview, but the rows are not written
    // until Ok.
    prompts->ExpectFontDialog(ui::FontChoice{QStringLiteral("DejaVu Serif"), 10.3, true, false, false, true});
    d.cmdSelectFont->click();
    EXPECT_EQ(d.lblFontPreview->text(), "DejaVu Serif");
    EXPECT_TRUE(d.lblFontPreview->font().underline());

    d.cmdOk->click();

    const QString T = QStringLiteral("TRUE"), F = QStringLiteral("FALSE"), D = QStringLiteral("DEFAULT");
    // The rows stand in the order in which the save writes them. Field names left at their
    // defaults are stored as DEFAULT and not as a caption, and the life time groups are written
    // even though their check boxes are off.
    const Rows expected = {
        {"Userkey", "USER1"},
        {"Password", "<protected>"},
        {"Originator", "Vantor"},
        {"SaveMessagesInSendJournal", T},
        {"Language", "1"},
        {"IPConfiguration", "1"},
        {"TextSMSEnabled", T},
        {"OperatorLogoEnabled", F},
        {"GroupLogoEnabled", F},
        {"RingtoneEnabled", F},
        {"PictureMessageEnabled", F},
        {"VCardEnabled", F},
        {"UnicodeEnabled", T},
        {"WAPPushSMSEnabled", F},
        {"BinaryDataEnabled", F},
        {"SpecificFontUsed", T},
        {"JobRemarksField01", D},
        {"JobRemarksField02", D},
        {"JobRemarksField03", D},
        {"JobRemarksField04", D},
        {"JobRemarksField05", D},
        {"JobRemarksField06", D},
        {"PhonebookVariableField01", D},
        {"PhonebookVariableField02", D},
        {"PhonebookVariableField03", D},
        {"FontName", "DejaVu Serif"},
        {"FontSize", "10.3"},
        {"FontBold", T},
        {"FontItalic", F},
        {"FontStrikethru", F},
        {"FontUnderline", T},
        {"SingleSMSUseUserDefinedLifeTime", F},
        {"SingleSMSUseUDSettingsOnlyForSpecificSMSTypes", F},
        {"SingleSMSValidityPeriodMode", "1"},
        {"SingleSMSSpecificSettingLifeTimeUnit", "0"},
        {"SingleSMSSpecificSettingLifeTime", "3"},
        {"PeriodicSMSUseUserDefinedLifeTime", F},
        {"PeriodicSMSUseUDSettingsOnlyForSpecificSMSTypes", F},
        {"PeriodicSMSValidityPeriodMode", "3"},
        {"PeriodicSMSSpecificSettingLifeTimeUnit", "0"},
        {"PeriodicSMSSpecificSettingLifeTime", "3"},
    };
    Rows rows = StoredRows();
    // Stops on a different number of rows, because the loop below uses one index for both lists.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].first, expected[i].first) << i;
        // The marker is not a stored value. The protected text cannot be known in advance, so the
        // test checks that it has the protected form and does not contain the password in plain.
        if (expected[i].second == "<protected>") {
            EXPECT_TRUE(os::DataProtection::IsProtected(rows[i].second)) << rows[i].second.toStdString();
            EXPECT_FALSE(rows[i].second.contains(QStringLiteral("geheim")));
        } else {
            EXPECT_EQ(rows[i].second, expected[i].second) << rows[i].first.toStdString();
        }
    }
    // Read back through the store and the reloaded state.
    EXPECT_EQ(store->GetText(keys::Password), "geheim");
    EXPECT_EQ(main.password, "geheim");
    EXPECT_TRUE(state.UserFont.SpecificFontUsed);
    EXPECT_EQ(state.UserFont.FontName, "DejaVu Serif");
    EXPECT_EQ(state.UserFont.FontSize, 10.3);
    EXPECT_TRUE(state.UnicodeEnabled);
    // The font reached every loaded window.
    EXPECT_EQ(main.caption->font().family(), "DejaVu Serif");
    EXPECT_TRUE(main.caption->font().bold());
}

TEST_F(FrmSettingsTest, FontDialogCancelledShowsTheChooserFont) {
    store->PutText(keys::FontName, QStringLiteral("DejaVu Sans Mono"));
    store->PutNumber(keys::FontSize, 9);
    frmSettings& d = Open();
    // Spoils the label on purpose. Without this, a cancel that did nothing at all would pass, as
    // the label already showed the stored font.
    d.lblFontPreview->setText(QStringLiteral("changed"));
    // An empty choice plays the user cancelling the font dialog.
    prompts->ExpectFontDialog(std::nullopt);
    d.cmdSelectFont->click();
    EXPECT_EQ(d.lblFontPreview->text(), "DejaVu Sans Mono");
    EXPECT_EQ(d.lblFontPreview->font().pointSizeF(), 9.0);
    ASSERT_EQ(prompts->Shown().size(), 1u);
}

TEST_F(FrmSettingsTest, WithoutAChosenFontThePreviewNamesTheFontItShows) {
    // A fresh database: no font chosen, and nothing written for it on Save.
    frmSettings& d = Open();
    ASSERT_TRUE(d.cmDlgFonts.name.isEmpty());
    EXPECT_FALSE(d.lblFontPreview->text().isEmpty());
    // QFontInfo reports the font the system really uses for the label, which can differ from the
    // family asked for. The preview has to name that one as long as none is chosen.
    EXPECT_EQ(d.lblFontPreview->text(), QFontInfo(d.lblFontPreview->font()).family());
    // Cancelling the font dialog keeps that; a chosen font is named instead.
    prompts->ExpectFontDialog(std::nullopt);
    d.cmdSelectFont->click();
    EXPECT_EQ(d.lblFontPreview->text(), QFontInfo(d.lblFontPreview->font()).family());
    EXPECT_TRUE(d.cmDlgFonts.name.isEmpty());
    prompts->ExpectFontDialog(ui::FontChoice{QStringLiteral("DejaVu Serif"), 11, false, false, false, false});
    d.cmdSelectFont->click();
    EXPECT_EQ(d.lblFontPreview->text(), "DejaVu Serif");
}

// Position 0 of a list goes into box 1, since the dialog's arrays of boxes start at 1. An empty
// list leaves its group as it was loaded.
struct FieldNameCase {
    const char* what;
    QStringList jobRemarks;  // empty: as loaded (the defaults)
    QStringList phonebook;
    int message;  // 0: saved
};

TEST_F(FrmSettingsTest, FieldNamesAreCheckedBeforeAnythingIsWritten) {
    const std::vector<FieldNameCase> cases = {
        {"job names differing in case and hyphen", {"Kunde-1", "kunde 1", "C", "D", "E", "F"}, {}, 79},
        {"phone book names A B a", {}, {"A", "B", "a"}, 79},
        {"only question marks", {}, {"???", "B", "C"}, 80},
        {"only blanks", {"A", "B", "C", "D", "E", "   "}, {}, 80},
        {"duplicate and empty", {}, {"???", "B", "b"}, 79},
        {"phone book name equal to a job name", {}, {"Purpose", "B", "C"}, 0},
    };
    for (const FieldNameCase& c : cases) {
        SCOPED_TRACE(c.what);
        database.Execute(QStringLiteral("delete from Settings"));
        frmSettings& d = Open();
        for (int n = 0; n < c.jobRemarks.size(); ++n) d.txtJobRemarks[n + 1]->setText(c.jobRemarks[n]);
        for (int n = 0; n < c.phonebook.size(); ++n) d.txtPhonebookVariableField[n + 1]->setText(c.phonebook[n]);
        if (c.message != 0) ExpectMessage(c.message, ui::MsgBoxIcon::Critical);
        d.cmdOk->click();
        // Checked inside the loop as well as in TearDown, so that a message that did not come is
        // reported under the case it belongs to.
        prompts->VerifyAllShown();
        if (c.message != 0) {
            EXPECT_TRUE(d.isVisible());
            // A refused name must stop the save before its first key. The account keys are written
            // ahead of the field names, so a check made while writing would leave rows here.
            EXPECT_TRUE(StoredRows().empty());
        } else {
            EXPECT_FALSE(d.isVisible());
            EXPECT_EQ(Stored(QStringLiteral("PhonebookVariableField01")), "Purpose");
        }
        dialog.reset();
    }
}

TEST_F(FrmSettingsTest, FieldNameMessageIsInTheCurrentLanguageNotThePreviewedOne) {
    frmSettings& d = Open();
    d.optLanguage[2]->click();
    // Gives boxes 1 and 3 the same name, which calls for message 79. It is expected in language 1,
    // as the preview of language 2 has not been saved.
    d.txtPhonebookVariableField[3]->setText(d.txtPhonebookVariableField[1]->text());
    ExpectMessage(79, ui::MsgBoxIcon::Critical, 1);
    d.cmdOk->click();
    EXPECT_TRUE(d.isVisible());
}

TEST_F(FrmSettingsTest, FieldNamesAreStoredAsDefaultOrCleaned) {
    store->PutNumber(keys::Language, 2);
    frmSettings& d = Open();
    ASSERT_EQ(d.txtPhonebookVariableField[1]->text(), GetLanguageText(2, 213));
    // Hyphen and full stop each become a blank, and the blank at the end is kept: "Kunden-Nr." is
    // stored as "Kunden Nr ".
    d.txtPhonebookVariableField[2]->setText(QStringLiteral("Kunden-Nr."));
    // A name counts as default only when it equals the default of the language being saved. The
    // English text saved under language 2 is therefore stored literally and no longer follows the
    // language.
    d.txtJobRemarks[2]->setText(GetLanguageText(1, 532));  // the English default with German chosen
    d.cmdOk->click();

    EXPECT_EQ(Stored(QStringLiteral("PhonebookVariableField01")), "DEFAULT");
    EXPECT_EQ(Stored(QStringLiteral("PhonebookVariableField02")), "Kunden Nr ");
    EXPECT_EQ(Stored(QStringLiteral("JobRemarksField01")), "DEFAULT");
    EXPECT_EQ(Stored(QStringLiteral("JobRemarksField02")), GetLanguageText(1, 532));
    // A default caption follows the language; a changed one is the same in every language.
    EXPECT_EQ(GetPhonebookVariableFieldCaption(*store, 1, 1), GetLanguageText(1, 213));
    EXPECT_EQ(GetPhonebookVariableFieldCaption(*store, 1, 2), "Kunden Nr ");
}

// Unit 0 is minutes and 1 is hours. A correction can change the unit as well as the number, hence
// the separate stored unit.
struct ValidityCase {
    const char* text;
    int unit;
    bool periodic;
    int storedValue;
    int storedUnit;
    bool warning;
};

TEST_F(FrmSettingsTest, ValidityValuesAreLimitedWithAWarning) {
    // The limits are 3 minutes and 24 hours. A half goes to the even number, so 2.5 gives 2 and
    // 3.5 gives 4, and "90 minutes" is read as 90. 1440 minutes is exactly the upper limit and
    // stays, while 1500 becomes 24 hours. "2" is too short in minutes but fine in hours. The
    // numbers with eleven digits exceed 32 bits and must end at a limit, not wrap round.
    const std::vector<ValidityCase> cases = {
        {"2.5", 1, false, 2, 1, false},
        {"3.5", 1, false, 4, 1, false},
        {"90 minutes", 0, false, 90, 0, false},
        {"1440", 0, false, 1440, 0, false},
        {"0", 1, false, 3, 0, true},
        {"1500", 0, false, 24, 1, true},
        {"", 0, false, 3, 0, true},
        {"2", 0, false, 3, 0, true},
        {"99999999999", 0, false, 24, 1, true},
        {"-99999999999", 1, false, 3, 0, true},
        {"30", 1, true, 24, 1, true},
        {"12", 1, true, 12, 1, false},
    };
    for (const ValidityCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.periodic ? " periodic" : " single"));
        database.Execute(QStringLiteral("delete from Settings"));
        frmSettings& d = Open();
        // The group's check box stays unchecked: the value is limited all the same.
        ASSERT_FALSE(d.chkSingleSMSUseUserDefinedLifeTime->isChecked());
        QLineEdit* box = c.periodic ? d.txtPeriodicSMSSpecificSettingLifeTime : d.txtSingleSMSSpecificSettingLifeTime;
        QComboBox* unit =
            c.periodic ? d.cboPeriodicSMSSpecificSettingLifeTimeUnit : d.cboSingleSMSSpecificSettingLifeTimeUnit;
        box->setText(QString::fromUtf8(c.text));
        unit->setCurrentIndex(c.unit);
        if (c.warning) ExpectMessage(698, ui::MsgBoxIcon::Exclamation);
        d.cmdOk->click();
        prompts->VerifyAllShown();
        // A corrected value does not stop the save, unlike a refused field name: the warning is
        // shown and the dialog closes.
        EXPECT_FALSE(d.isVisible());
        const QString stem = c.periodic ? QStringLiteral("PeriodicSMS") : QStringLiteral("SingleSMS");
        // The default -1 lies outside the allowed range, so a key that was not written cannot pass
        // for a stored value. The same holds for the unit.
        EXPECT_EQ(store->GetNumber(stem + "SpecificSettingLifeTime", -1), c.storedValue);
        EXPECT_EQ(store->GetNumber(stem + "SpecificSettingLifeTimeUnit", -1), c.storedUnit);
        // The dialog's boxes keep what was typed.
        EXPECT_EQ(box->text(), QString::fromUtf8(c.text));
        dialog.reset();
    }
}

TEST_F(FrmSettingsTest, LanguagePreviewKeepsTheSelectedUnits) {
    store->PutNumber(keys::PeriodicSMSSpecificSettingLifeTimeUnit, 1);
    frmSettings& d = Open();
    ASSERT_EQ(d.cboSingleSMSSpecificSettingLifeTimeUnit->currentIndex(), 0);
    ASSERT_EQ(d.cboPeriodicSMSSpecificSettingLifeTimeUnit->currentIndex(), 1);
    // Moves the unit away from the stored 1 without saving. A preview that read the setting again
    // would bring the 1 back.
    d.cboPeriodicSMSSpecificSettingLifeTimeUnit->setCurrentIndex(0);
    d.txtPhonebookVariableField[1]->setText(QStringLiteral("typed"));

    d.optLanguage[2]->click();

    EXPECT_EQ(d.cboSingleSMSSpecificSettingLifeTimeUnit->currentIndex(), 0);
    EXPECT_EQ(d.cboPeriodicSMSSpecificSettingLifeTimeUnit->currentIndex(), 0);
    EXPECT_EQ(d.cboSingleSMSSpecificSettingLifeTimeUnit->itemText(0), GetLanguageText(2, 188));
    // Translating the entries means filling the box anew; two entries show that the old ones were
    // removed and not added to.
    EXPECT_EQ(d.cboSingleSMSSpecificSettingLifeTimeUnit->count(), 2);
    // The field-name boxes show the stored names again.
    EXPECT_EQ(d.txtPhonebookVariableField[1]->text(), GetLanguageText(2, 213));

    d.optLanguage[1]->click();
    EXPECT_EQ(d.cboPeriodicSMSSpecificSettingLifeTimeUnit->currentIndex(), 0);
    d.cmdOk->click();
    EXPECT_EQ(Stored(keys::PeriodicSMSSpecificSettingLifeTimeUnit), "0");
}

TEST_F(FrmSettingsTest, ValidityControlsFollowTheirGroupsCheckBoxAndOption) {
    frmSettings& d = Open();
    EXPECT_FALSE(d.optSingleSMSUseSingleshotAsLifeTime->isEnabled());
    EXPECT_FALSE(d.txtSingleSMSSpecificSettingLifeTime->isEnabled());
    d.chkSingleSMSUseUserDefinedLifeTime->setChecked(true);
    EXPECT_TRUE(d.optSingleSMSUseSingleshotAsLifeTime->isEnabled());
    EXPECT_TRUE(d.chkSingleSMSUseUserDefinedSettingsOnlyForSpecificSMSTypes->isEnabled());
    // With nothing stored the single group stands on the specific value, so its check box alone is
    // enough to enable the box.
    EXPECT_TRUE(d.txtSingleSMSSpecificSettingLifeTime->isEnabled());
    d.optSingleSMSUseSingleshotAsLifeTime->setChecked(true);
    EXPECT_FALSE(d.cboSingleSMSSpecificSettingLifeTimeUnit->isEnabled());

    d.chkPeriodicSMSUseUserDefinedLifeTime->setChecked(true);
    // The periodic group starts on the waiting time. Switching it on therefore enables the options
    // but not the value box, until the specific value is chosen.
    EXPECT_TRUE(d.optPeriodicSMSUseWaitingTimeAsLifeTime->isChecked());
    EXPECT_FALSE(d.txtPeriodicSMSSpecificSettingLifeTime->isEnabled());
    d.optPeriodicSMSUseSpecificSettingsAsLifeTime->setChecked(true);
    EXPECT_TRUE(d.txtPeriodicSMSSpecificSettingLifeTime->isEnabled());
    // Switching the group off disables the value box and the options, whichever option is chosen.
    d.chkPeriodicSMSUseUserDefinedLifeTime->setChecked(false);
    EXPECT_FALSE(d.txtPeriodicSMSSpecificSettingLifeTime->isEnabled());
    EXPECT_FALSE(d.optPeriodicSMSUseSingleshotAsLifeTime->isEnabled());

    d.chkPeriodicSMSUseUserDefinedLifeTime->setChecked(true);
    d.optPeriodicSMSUseSingleshotAsLifeTime->setChecked(true);
    d.cmdOk->click();
    EXPECT_EQ(Stored(keys::SingleSMSValidityPeriodMode), "2");
    EXPECT_EQ(Stored(keys::PeriodicSMSValidityPeriodMode), "2");
    EXPECT_EQ(Stored(keys::PeriodicSMSUseUserDefinedLifeTime), "TRUE");
}

TEST_F(FrmSettingsTest, ReloadsOnlyWhenTheOriginatorDialogReturns) {
    QString passedNumber;
    QWidget* passedOwner = nullptr;
    // The function plays the originator dialog. It holds the test's locals by reference, so it
    // must not be called after the test body ends. It leaves the window with a number other than
    // the typed one, which shows where the reload takes its text from.
    frmSettings& d = Open([&](const QString& number, QWidget* owner) {
        passedNumber = number;
        passedOwner = owner;
        main.originator = QStringLiteral("+4930111");  // the main window's saved account
    });
    d.tabSettings->setCurrentIndex(2);
    d.txtOriginator->setText(QStringLiteral("+4940999"));

    // Coming back from another program is no new activation.
    QEvent activate(QEvent::WindowActivate);
    // Sent while the box holds unsaved text and page 2 is open. A reload on activation would lose
    // the typed number and jump to page 0.
    QApplication::sendEvent(&d, &activate);
    EXPECT_EQ(d.txtOriginator->text(), "+4940999");
    EXPECT_EQ(d.tabSettings->currentIndex(), 2);

    // The opener gets the text from the box, not the stored number. After it returns, the dialog
    // loads again from the main window and goes back to page 0, dropping the typed number.
    d.cmdOriginatorCheck->click();
    EXPECT_EQ(passedNumber, "+4940999");
    EXPECT_EQ(passedOwner, &d);
    EXPECT_EQ(d.txtOriginator->text(), "+4930111");
    EXPECT_EQ(d.tabSettings->currentIndex(), 0);
    EXPECT_FALSE(d.txtOriginator->isHidden());
}

TEST_F(FrmSettingsTest, OriginatorButtonWithoutDialogDoesNothing) {
    frmSettings& d = Open();
    d.txtOriginator->setText(QStringLiteral("+4940999"));
    // Open was called without a function, so the button has nothing to call. The typed number
    // staying in the box shows that no reload follows either.
    d.cmdOriginatorCheck->click();
    EXPECT_EQ(d.txtOriginator->text(), "+4940999");
    EXPECT_TRUE(d.isVisible());
}

TEST_F(FrmSettingsTest, FailedWriteIsReportedAndTheDialogStaysOpen) {
    frmSettings& d = Open();
    // The table is dropped after Open, since loading needs it. This way the save is the first
    // thing to fail.
    database.Execute(QStringLiteral("drop table Settings"));
    prompts->ExpectMessageBox({.textContains = GetLanguageText(1, 207) + "\r\n" + GetLanguageText(1, 1024),
                               .buttons = ui::MsgBoxButtons::OKOnly,
                               .icon = ui::MsgBoxIcon::Exclamation,
                               .caption = state.ApplicationTitle});
    d.cmdOk->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(ui::IsFormLoaded(&d));
}

TEST_F(FrmSettingsTest, AFailureInTheMiddleOfTheSaveWritesNoKeyAndShowsTheEnginesTextWithoutSQL) {
    store->PutText(keys::Userkey, QStringLiteral("OLDKEY"));
    const Rows before = StoredRows();
    frmSettings& d = Open();
    d.txtUserkey->setText(QStringLiteral("NEWKEY"));
    // The 32nd key of the save fails.
    dbtest::RunTriggers(database);
    // FontName comes well after Userkey in the save, so NEWKEY has already been written when the
    // trigger aborts. Finding the old rows afterwards shows that the whole save is undone as one
    // unit.
    database.Execute(
        QStringLiteral("create trigger FailFontName before insert on Settings "
                       "when new.SettingType = 'FontName' begin select raise(abort, 'disk is full'); end"));
    prompts->ExpectMessageBox({.textContains = GetLanguageText(1, 1024),
                               .buttons = ui::MsgBoxButtons::OKOnly,
                               .icon = ui::MsgBoxIcon::Exclamation,
                               .caption = state.ApplicationTitle});
    d.cmdOk->click();
    EXPECT_EQ(StoredRows(), before);
    EXPECT_TRUE(d.isVisible());
    ASSERT_FALSE(prompts->Shown().empty());
    const QString message = prompts->Shown().back().text;
    // The user sees the engine's own reason, here the trigger's text, but not the statement that
    // failed.
    EXPECT_TRUE(message.contains(QStringLiteral("disk is full"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("insert"), Qt::CaseInsensitive)) << message.toStdString();
}

// What a crash or a user can leave in the key file's place. "Cannot be read" is a link to itself:
// file permissions do not stop a test that runs as root.
enum class KeyDamage { WrongSize, CannotBeRead, Folder };

// The path is freed first, because neither a link nor a folder can be made where a file stands. A
// failed ASSERT in here leaves just this function, so the calling test goes on with the failure
// recorded.
void DamageKeyFile(const QString& path, KeyDamage damage) {
    QFile::remove(path);
    switch (damage) {
        case KeyDamage::WrongSize: {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Ten bytes, where a proper key file has 32.
            f.write("half a key");
            break;
        }
        case KeyDamage::CannotBeRead:
            // The link's target is its own bare file name, which is resolved in the link's folder.
            // It leads back to itself, and opening it fails.
            ASSERT_TRUE(QFile::link(QFileInfo(path).fileName(), path));
            break;
        case KeyDamage::Folder:
            ASSERT_TRUE(QDir().mkpath(path));
            break;
    }
}

TEST_F(FrmSettingsTest, ADamagedKeyFileIsNamedAndANewKeyStoresThePasswordEnteredAgain) {
    const QString keyFile = keyDir.filePath(QStringLiteral("protection.key"));
    for (KeyDamage damage : {KeyDamage::WrongSize, KeyDamage::CannotBeRead, KeyDamage::Folder}) {
        SCOPED_TRACE(static_cast<int>(damage));
        database.Execute(QStringLiteral("delete from Settings"));
        // A key file damaged or renewed in the previous round must not carry over. The folder is
        // made again because the key is to be kept in it.
        QDir(keyDir.path()).removeRecursively();
        QDir().mkpath(keyDir.path());
        store->PutText(keys::Userkey, QStringLiteral("OLDKEY"));
        // Stored before the damage, so that the row is protected with a good key that is then
        // lost.
        store->PutText(keys::Password, QStringLiteral("old-secret"));
        DamageKeyFile(keyFile, damage);
        const Rows before = StoredRows();
        typedPassword.clear();  // the stored password could not be opened at start-up
        // Opening tells which key file failed and offers a new key (declined here).
        prompts->ExpectMessageBox({.textContains = GetLanguageText(1, 1020).replace("<\?\?\?>", keyFile),
                                   .buttons = ui::MsgBoxButtons::YesNo},
                                  ui::MsgBoxResult::No);
        frmSettings& d = Open();
        prompts->VerifyAllShown();
        EXPECT_EQ(d.txtPassword->text(), "");
        d.txtUserkey->setText(QStringLiteral("NEWKEY"));
        d.txtPassword->setText(QStringLiteral("new-secret"));

        // Declined: nothing is written, the dialog stays.
        const ui::MessageBoxExpectation question{.textContains = keyFile,
                                                 .buttons = ui::MsgBoxButtons::YesNo,
                                                 .icon = ui::MsgBoxIcon::Exclamation,
                                                 .defaultButton = ui::MsgBoxDefault::Button2,
                                                 .caption = state.ApplicationTitle};
        // The same expectation serves both rounds of the question. Its default is the second
        // button, No, so a hasty Enter does not replace the key.
        prompts->ExpectMessageBox(question, ui::MsgBoxResult::No);
        d.cmdOk->click();
        EXPECT_EQ(StoredRows(), before);
        EXPECT_TRUE(d.isVisible());
        const QString message = prompts->Shown().back().text;
        EXPECT_TRUE(message.contains(GetLanguageText(1, 1021))) << message.toStdString();
        // The placeholder must have been replaced by the file's path. The backslashes keep the
        // question marks and the angle bracket from being read as a trigraph.
        EXPECT_FALSE(message.contains(QStringLiteral("<\?\?\?>")));

        // Accepted: a new key, still nothing written; the password is to be entered again.
        prompts->ExpectMessageBox(question, ui::MsgBoxResult::Yes);
        ExpectMessage(1022, ui::MsgBoxIcon::Information);
        // Leaves page 0, so that finding it current afterwards proves the dialog went back to the
        // password box by itself.
        d.tabSettings->setCurrentIndex(3);
        d.cmdOk->click();
        EXPECT_EQ(StoredRows(), before);
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(QFileInfo(keyFile).isFile());
        EXPECT_EQ(QFileInfo(keyFile).size(), 32);
        EXPECT_EQ(d.tabSettings->currentIndex(), 0);
        // The offscreen platform may give no widget the focus at all, so that case is accepted
        // too; focus on any other widget fails.
        EXPECT_TRUE(d.txtPassword->hasFocus() || QApplication::focusWidget() == nullptr);

        // Entered again and saved: every key, the password protected with the new key.
        d.txtPassword->setText(QStringLiteral("new-secret"));
        // No prompt is scripted for this click. With a usable key in place the save must go
        // through without a further question.
        d.cmdOk->click();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(Stored(keys::Userkey), "NEWKEY");
        EXPECT_EQ(Stored(keys::Password), "new-secret");
        EXPECT_TRUE(os::DataProtection::IsProtected(
            database.Scalar(QStringLiteral("select SettingValue from Settings where SettingType = 'Password'"))
                .toString()));
        EXPECT_EQ(main.password, "new-secret");
        dialog.reset();
    }
}

TEST_F(FrmSettingsTest, AStoredPasswordTheKeyCannotOpenStaysWhenOnlyOtherSettingsChange) {
    const QString keyFile = keyDir.filePath(QStringLiteral("protection.key"));
    // The two reports differ in what they offer. 1020 asks whether to make a new key and takes the
    // answer from the case; 1044 just informs and has an Ok button alone.
    struct Case {
        const char* what;
        std::function<void()> damage;
        int reported;  // 1020 (a new key offered) or 1044
        ui::MsgBoxResult answer = ui::MsgBoxResult::No;
    };
    // A key file that is there but unusable leads to 1020. A well-formed but different key, or
    // none at all, leads to 1044, because then the stored password is what cannot be opened. The
    // second case also makes a new key, and even so the old row has to stay.
    const Case cases[] = {
        {"wrong size", [&] { DamageKeyFile(keyFile, KeyDamage::WrongSize); }, 1020},
        {"wrong size, a new key made", [&] { DamageKeyFile(keyFile, KeyDamage::WrongSize); }, 1020,
         ui::MsgBoxResult::Yes},
        {"a folder in its place", [&] { DamageKeyFile(keyFile, KeyDamage::Folder); }, 1020},
        {"another key", [&] { os::KeyFileDataProtection(keyDir.path()).RenewKey(); }, 1044},
        {"key lost", [&] { QFile::remove(keyFile); }, 1044},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        database.Execute(QStringLiteral("delete from Settings"));
        QDir(keyDir.path()).removeRecursively();
        QDir().mkpath(keyDir.path());
        store->PutText(keys::Userkey, QStringLiteral("OLDKEY"));
        store->PutText(keys::Password, QStringLiteral("old-secret"));
        // Read from the table and not through the store, because the protected text itself is
        // compared at the end.
        const QString stored =
            database.Scalar(QStringLiteral("select SettingValue from Settings where SettingType = 'Password'"))
                .toString();
        c.damage();
        typedPassword.clear();  // what the main window shows for it

        const QString named = GetLanguageText(1, c.reported).replace(QStringLiteral("<\?\?\?>"), keyFile);
        prompts->ExpectMessageBox({.textContains = named,
                                   .buttons = c.reported == 1020 ? ui::MsgBoxButtons::YesNo : ui::MsgBoxButtons::OKOnly,
                                   .icon = ui::MsgBoxIcon::Exclamation,
                                   .caption = state.ApplicationTitle},
                                  c.reported == 1020 ? c.answer : ui::MsgBoxResult::OK);
        // Accepting the new key brings a second message, which asks for the password again. It has
        // to be scripted after the question, in the order of showing.
        if (c.answer == ui::MsgBoxResult::Yes) ExpectMessage(1022, ui::MsgBoxIcon::Information);
        frmSettings& d = Open();
        prompts->VerifyAllShown();
        d.txtUserkey->setText(QStringLiteral("NEWKEY"));
        // The password box is empty and was not touched. Saving that emptiness would wipe a
        // password which may open again once the right key is back, so the save must leave the row
        // out.
        d.cmdOk->click();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(Stored(keys::Userkey), "NEWKEY");
        // Equal protected text shows that the row was neither emptied nor protected anew.
        EXPECT_EQ(database.Scalar(QStringLiteral("select SettingValue from Settings where SettingType = 'Password'"))
                      .toString(),
                  stored);
        dialog.reset();
    }
}

// The dialog looks at the stored password when it saves, not only at what was read when it opened:
// a password that another program stores while the dialog is open, protected with a key this
// program cannot use (another user's, on a shared database), stays when only other settings
// change, although the box showed nothing and every read so far opened.
TEST_F(FrmSettingsTest, APasswordStoredMeanwhileWithAnotherKeyStaysWhenOnlyOtherSettingsChange) {
    store->PutText(keys::Userkey, QStringLiteral("OLDKEY"));
    typedPassword.clear();  // no password stored, none shown
    frmSettings& d = Open();
    prompts->VerifyAllShown();
    EXPECT_EQ(d.txtPassword->text(), "");

    // A second folder gives a second key, and the second connection opens the same database file.
    // Together they play another user's program.
    QTemporaryDir otherKeyDir;
    db::Database second = tmp.Open();
    SettingsStore(second, std::make_shared<os::KeyFileDataProtection>(otherKeyDir.path()))
        .PutText(keys::Password, QStringLiteral("other-secret"));
    const QString stored =
        database.Scalar(QStringLiteral("select SettingValue from Settings where SettingType = 'Password'")).toString();
    // Makes sure the row really is protected; a plain text would be readable here and the test
    // would prove nothing.
    ASSERT_TRUE(os::DataProtection::IsProtected(stored));

    d.txtUserkey->setText(QStringLiteral("NEWKEY"));
    // The box was empty at opening and is empty now, so it counts as unchanged. The save must
    // notice the row that has appeared since and keep it.
    d.cmdOk->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(Stored(keys::Userkey), "NEWKEY");
    EXPECT_EQ(database.Scalar(QStringLiteral("select SettingValue from Settings where SettingType = 'Password'"))
                  .toString()
                  .toStdString(),
              stored.toStdString());
}

TEST_F(FrmSettingsTest, AnAccountValueLongerThanItsBoxStaysWholeUnlessChanged) {
    // 13 characters, one more than the box takes, so the box shows "USERKEY-14-C". The originator
    // below has 18 against a limit of 15 and is cut to "+49170123456789".
    const QString userkey = QStringLiteral("USERKEY-14-CH");
    const QString originator = QStringLiteral("+49170123456789012");
    ASSERT_GT(userkey.size(), 12);
    ASSERT_GT(originator.size(), 15);
    store->PutText(keys::Userkey, userkey);
    store->PutText(keys::Originator, originator);
    typedUserkey = userkey;
    typedOriginator = originator;
    frmSettings& d = Open();
    EXPECT_EQ(d.txtUserkey->text(), userkey.left(12));
    // The box's text differs from the stored value merely because it was cut. Writing it back
    // would shorten the account for good, so the save has to tell a cut text from an edited one.
    d.cmdOk->click();
    EXPECT_EQ(Stored(keys::Userkey), userkey);
    EXPECT_EQ(Stored(keys::Originator), originator);
    dialog.reset();

    // Changed, the box's text is stored.
    frmSettings& again = Open();
    again.txtOriginator->setText(QStringLiteral("+4917099"));
    again.cmdOk->click();
    // Whether a box was changed is decided for each box by itself: a new originator does not bring
    // the cut user key along.
    EXPECT_EQ(Stored(keys::Userkey), userkey);
    EXPECT_EQ(Stored(keys::Originator), "+4917099");
}

TEST_F(FrmSettingsTest, LanguageTheDialogDoesNotOfferIsKept) {
    // The dialog has buttons for languages 1 and 2 only, so with 3 neither is checked and the save
    // has no choice to read. It must then keep the current language and not fall back to one of
    // the two.
    store->PutNumber(keys::Language, 3);
    frmSettings& d = Open();
    EXPECT_EQ(d.windowTitle(), GetLanguageText(3, 51));
    EXPECT_FALSE(d.optLanguage[1]->isChecked());
    EXPECT_FALSE(d.optLanguage[2]->isChecked());
    // Zero is below the limit and forces the correction warning, which shows the language used for
    // messages in this state.
    d.txtSingleSMSSpecificSettingLifeTime->setText(QStringLiteral("0"));
    // The correction warning falls back to the current language.
    ExpectMessage(698, ui::MsgBoxIcon::Exclamation, 3);
    d.cmdOk->click();
    EXPECT_EQ(Stored(keys::Language), "3");
    EXPECT_EQ(state.Language, 3);
    // The Spanish default captions stay defaults.
    EXPECT_EQ(Stored(QStringLiteral("PhonebookVariableField01")), "DEFAULT");
    EXPECT_EQ(Stored(QStringLiteral("JobRemarksField01")), "DEFAULT");
}

// The dialog is as wide as the widest of its languages needs and its buttons as wide as their
// widest captions: previewing English from German or Spanish (shorter captions) or German from
// English keeps the dialog's size and its buttons' places, on every page, and a click where a
// button was hits that button.
TEST_F(FrmSettingsTest, ALanguagePreviewKeepsTheDialogsSizeAndItsButtonsPlaces) {
    // The button rectangles are in the dialog's coordinates, so they can be compared even when the
    // layout nests the buttons differently.
    struct Place {
        QSize dialog;
        QRect ok;
        QRect cancel;
    };
    // In the dialog's font and in a large one of the user's, where every caption is wider than
    // the buttons' least width.
    for (const auto& [own, fontSize] : std::vector<std::pair<int, double>>{{2, 0}, {3, 0}, {1, 0}, {2, 16}, {1, 16}}) {
        SCOPED_TRACE(std::to_string(own) + " font " + std::to_string(fontSize));
        store->PutNumber(keys::Language, own);
        store->PutBoolean(keys::SpecificFontUsed, fontSize > 0);
        store->PutText(keys::FontName, QStringLiteral("DejaVu Sans"));
        store->PutNumber(keys::FontSize, fontSize > 0 ? fontSize : 8.25);
        frmSettings& d = Open();
        ASSERT_EQ(state.Language, own);
        const auto place = [&d] {
            // Runs the pending layout work first; without it the sizes could still be those from
            // before the caption change.
            QApplication::processEvents();
            return Place{d.size(), QRect(d.cmdOk->mapTo(&d, QPoint(0, 0)), d.cmdOk->size()),
                         QRect(d.cmdCancel->mapTo(&d, QPoint(0, 0)), d.cmdCancel->size())};
        };
        const Place opened = place();
        const auto expectKept = [&](const std::string& step) {
            SCOPED_TRACE(step);
            const Place now = place();
            EXPECT_EQ(now.dialog, opened.dialog);
            EXPECT_EQ(now.ok, opened.ok);
            EXPECT_EQ(now.cancel, opened.cancel);
            // Asks what lies at the old centre of the button, which is what a click without moving
            // the mouse would hit.
            EXPECT_EQ(d.childAt(opened.ok.center()), d.cmdOk);
            EXPECT_EQ(d.childAt(opened.cancel.center()), d.cmdCancel);
        };
        // Going 1, 2, 1 covers the change in both directions. When the dialog starts in language 1
        // the first click changes nothing, and the later two do the work.
        for (const int previewed : {1, 2, 1}) {
            d.optLanguage[previewed]->click();
            // Without this check a preview that failed to happen would pass, since nothing would
            // have moved.
            ASSERT_EQ(d.cmdOk->text(), GetLanguageText(previewed, 71));
            expectKept("preview " + std::to_string(previewed));
            for (int page = 0; page < d.tabSettings->count(); ++page) {
                d.tabSettings->setCurrentIndex(page);
                expectKept("preview " + std::to_string(previewed) + " page " + std::to_string(page));
            }
            // The next preview starts from page 0 again, as the dialog did when its place was
            // first taken.
            d.tabSettings->setCurrentIndex(0);
        }
        // The captions of each language still show whole.
        for (const int language : {1, 2}) {
            d.optLanguage[language]->click();
            QApplication::processEvents();
            // A size that never changes could also come from cutting captions off. The size hint
            // belongs to the caption shown now, so the width must reach it in both languages.
            EXPECT_GE(d.cmdOk->width(), d.cmdOk->sizeHint().width());
            EXPECT_GE(d.cmdCancel->width(), d.cmdCancel->sizeHint().width());
            EXPECT_GE(d.tabSettings->width(), d.tabSettings->tabBar()->sizeHint().width());
        }
        // Cancelling keeps the previewed language out of the settings, and the next round stores
        // its own values before it opens.
        d.cmdCancel->click();
        dialog.reset();
    }
}

}  // namespace
}  // namespace client

// The keyboard order of the main window and the general settings dialog, walked with the Tab key
// from the control that has the focus when the window opens, on the offscreen platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "MainWindowTestSupport.h"
#include "foundation/ClientState.h"
#include "foundation/SettingsStore.h"
#include "foundation/TabOrder.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "mainwindow/frmSettings.h"
#include "ui/ScriptedPromptService.h"

using namespace client;

namespace {

constexpr const char* kTabBar = "<tab bar>";

QString FocusName() {
    QWidget* w = QApplication::focusWidget();
    if (w == nullptr) return QStringLiteral("<none>");
    if (qobject_cast<QTabBar*>(w) != nullptr) return QString::fromLatin1(kTabBar);
    return w->objectName();
}

// Presses Tab (or Shift+Tab) until the focus comes back to where it started; the names of the
// controls it visits, the start last, separated by blanks.
std::string Walk(Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QStringList visited;
    QWidget* start = QApplication::focusWidget();
    for (int i = 0; i < 200; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
        visited << FocusName();
        if (QApplication::focusWidget() == start) break;
    }
    return visited.join(' ').toStdString();
}

// What the walk from the tab bar must give: the listed controls the user can reach now, in the
// table's order, then the tab bar again. Of a group of option buttons Tab stops at one (the
// arrow keys move between them): the first one, as long as none of them had the focus.
std::string ReachableListed(const QWidget& window) {
    QStringList names;
    QList<const QWidget*> optionGroups;
    for (QWidget* w : ListedTabOrder(window)) {
        if (!w->isVisibleTo(&window) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) continue;
        if (qobject_cast<QRadioButton*>(w) != nullptr) {
            if (optionGroups.contains(w->parentWidget())) continue;
            optionGroups << w->parentWidget();
        }
        names << w->objectName();
    }
    return (names << QString::fromLatin1(kTabBar)).join(' ').toStdString();
}

void Activate(QWidget& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

class KeyboardOrder : public ::testing::Test {
protected:
    void SetUp() override {
        mwtest::EnsureApplication();
        // Every SMS type on, so that every type option takes part.
        for (const QString& key : keys::SMSTypeSwitches) folder.PutSetting(key, QStringLiteral("TRUE"));
        window = LoadMainWindow(state, QString());
        ASSERT_TRUE(window);
    }

    ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
    mwtest::ProgramFolder folder;
    ClientState state;
    std::unique_ptr<frmSMSVantor> window;
};

TEST_F(KeyboardOrder, MainWindowHasEveryListedControl) {
    EXPECT_EQ(MissingTabOrderControls(*window), QStringList());
    for (const char* count :
         {"txtCountVoiceMessages", "txtCountFaxMessages", "txtCountEMailMessages", "txtCountOtherMessages"}) {
        EXPECT_NE(window->findChild<QSpinBox*>(QLatin1String(count)), nullptr) << count;
    }
}

TEST_F(KeyboardOrder, MainWindowOpensOnTheUserKeyAndTabFollowsTheTable) {
    Activate(*window);
    EXPECT_EQ(FocusName(), "txtUserkey");
    // Of the nine type options Tab stops at one; the arrow keys move between them.
    EXPECT_EQ(Walk(),
              "txtPassword txtOriginator optSMSType_0 cmdDeferredDeliveryTime cmdSend lstCurrentJob <tab bar> "
              "txtUserkey");
    // Backwards the same ring.
    EXPECT_EQ(Walk(Qt::ShiftModifier),
              "<tab bar> lstCurrentJob cmdSend cmdDeferredDeliveryTime optSMSType_0 "
              "txtOriginator txtPassword txtUserkey");

    // The other pages: from the tab bar through the page's listed controls back to the tab bar.
    for (int tab : {frmSMSVantor::TabRecipients, frmSMSVantor::TabTextSMS, frmSMSVantor::TabJobinfo}) {
        window->TabMain->setCurrentIndex(tab);
        window->TabMain->tabBar()->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const std::string walk = Walk();
        EXPECT_EQ(walk, ReachableListed(*window)) << "tab " << tab;
        EXPECT_GT(std::count(walk.begin(), walk.end(), ' '), 3) << "tab " << tab;
    }
}

class SettingsDialogKeyboardOrder : public KeyboardOrder {
protected:
    frmSettings& Open() {
        AccountBoxes boxes{[this] { return window->txtUserkey->text(); },
                           [this] { return window->txtPassword->text(); },
                           [this] { return window->txtOriginator->text(); }};
        dialog = std::make_unique<frmSettings>(state, window->Settings(), window.get(), boxes, OriginatorCheckOpener{},
                                               window.get());
        return *dialog;
    }
    void TearDown() override { dialog.reset(); }

    std::unique_ptr<frmSettings> dialog;
};

TEST_F(SettingsDialogKeyboardOrder, OpensOnTheUserKeyAndTabFollowsTheTableOnEveryPage) {
    frmSettings& d = Open();
    Activate(d);
    EXPECT_EQ(FocusName(), "txtUserkey");
    EXPECT_EQ(Walk(),
              "txtPassword txtOriginator cmdOriginatorCheck chkSaveMessagesInSendJournal cmdOk cmdCancel "
              "<tab bar> txtUserkey");

    // The validity page with both groups on: the option the table leaves out follows the listed
    // controls (after the tab bar, which it followed in the dialog's design).
    d.tabSettings->setCurrentIndex(5);
    d.chkSingleSMSUseUserDefinedLifeTime->setChecked(true);
    d.chkPeriodicSMSUseUserDefinedLifeTime->setChecked(true);
    d.optPeriodicSMSUseSpecificSettingsAsLifeTime->setChecked(true);
    d.tabSettings->tabBar()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(Walk(),
              "optPeriodicSMSUseSpecificSettingsAsLifeTime chkSingleSMSUseUserDefinedLifeTime "
              "optSingleSMSUseSpecificSettingsAsLifeTime txtSingleSMSSpecificSettingLifeTime "
              "cboSingleSMSSpecificSettingLifeTimeUnit chkPeriodicSMSUseUserDefinedLifeTime "
              "txtPeriodicSMSSpecificSettingLifeTime cboPeriodicSMSSpecificSettingLifeTimeUnit cmdOk cmdCancel "
              "<tab bar>");

    for (int page : {1, 2, 3, 4, 6}) {
        d.tabSettings->setCurrentIndex(page);
        d.tabSettings->tabBar()->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(Walk(), ReachableListed(d)) << "page " << page;
    }
}

TEST_F(SettingsDialogKeyboardOrder, EveryPageCaptionShowsWithoutScrollArrowsInEveryLanguage) {
    frmSettings& d = Open();
    Activate(d);
    for (int16_t language : {1, 2, 3}) {
        d.AdjustLanguageSettings(language);
        QApplication::processEvents();
        QTabBar* bar = d.tabSettings->tabBar();
        const int right = bar->tabRect(bar->count() - 1).right();
        EXPECT_LE(right, bar->width()) << "language " << language;
        EXPECT_LE(d.tabSettings->geometry().right(), d.width()) << "language " << language;
        for (QToolButton* arrow : bar->findChildren<QToolButton*>())
            EXPECT_FALSE(arrow->isVisible()) << "language " << language;
    }
}

}  // namespace

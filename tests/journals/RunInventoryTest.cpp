// While a run is active (a Send, an inquiry, a deactivation, an originator check...), every
// command and input of the windows that can be open then is greyed out, except the few that open
// no dialog, no popup menu and no message box (any of which would hold a running gateway
// exchange until it is closed) and change nothing a run uses. A command added later without its
// place in a run lock shows up here.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSet>

#include "SendLogFixture.h"
#include "journals/frmDeactivatePendingSMS.h"
#include "journals/frmJoblog.h"
#include "sending/frmOriginatorCheck.h"

using namespace client;
using namespace sendlogtest;

namespace {

class RunInventory : public SendLogTestBase {};

// The names of the enabled buttons, menu items and text inputs of a window (Qt's own parts of
// menu bars and tab bars aside), sorted and joined by blanks.
std::string EnabledCommands(QWidget& window) {
    QSet<QString> names;
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
        if (b->isEnabled() && !b->objectName().startsWith("qt_") && !b->objectName().startsWith("Scroll"))
            names << b->objectName();
    }
    for (QWidget* w : window.findChildren<QWidget*>()) {
        const bool textInput = qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                               (qobject_cast<QComboBox*>(w) && static_cast<QComboBox*>(w)->isEditable());
        if (textInput && w->isEnabled() && !qobject_cast<QComboBox*>(w->parentWidget())) names << w->objectName();
    }
    for (QAction* a : window.findChildren<QAction*>()) {
        if (a->isEnabled() && !a->isSeparator() && !a->menu()) names << a->objectName();
    }
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return sorted.join(' ').toStdString();
}

}  // namespace

TEST_F(RunInventory, DuringARunOnlyCommandsThatOpenNothingStayEnabled) {
    AddRows(3);
    Db().Execute("INSERT INTO Jobs (lID) VALUES (1)");
    Main();
    frmJoblog jobLog(state, Main());
    auto log = OpenSendLog();
    Select(*log->grdSendLog, 1, 2);
    frmDeactivatePendingSMS deactivation(state, *log);
    frmOriginatorCheck originatorCheck(state, Main(), false);

    const std::optional<RunGuard::Hold> run = state.Runs.TryBegin();
    ASSERT_TRUE(run);
    // The web pages open in the browser; Exit and Close wait for the run's end; Select all and
    // Copy (reached by their keys, their popups do not open); a button this edition hides.
    EXPECT_EQ(EnabledCommands(Main()),
              "cmdSaveCurrentSettingsAsDefault1 mnuBuyCredits mnuCopy01 mnuCopy02 mnuExit mnuInfo002 mnuInfo003 "
              "mnuInfo004 mnuInfo005 mnuInfo006 mnuInfo007 mnuInfo008 mnuInfo009 mnuMarkAll01 mnuMarkAll02 "
              "mnuRegistration");
    EXPECT_EQ(EnabledCommands(jobLog), "cmdClose mnuCopy");
    EXPECT_EQ(EnabledCommands(*log), "cmdClose mnuCopy");
    EXPECT_EQ(EnabledCommands(deactivation), "");
    EXPECT_EQ(EnabledCommands(originatorCheck), "cmdClose");
}

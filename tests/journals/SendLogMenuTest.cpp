// The main window's Sendlog and Joblog menu items, the visible fields dialog and the language
// switch reaching an open send journal.
#include <QAction>
#include <QCheckBox>
#include <QPushButton>

#include "SendLogFixture.h"
#include "foundation/LanguageTexts.h"
#include "journals/frmDBAttributeSettings.h"

using namespace client;
using namespace sendlogtest;

namespace {

class SendLogMenu : public SendLogTestBase {};

}  // namespace

TEST_F(SendLogMenu, SendlogShowsAllJobsAgainAndKeepsTheOtherFilters) {
    AddRows(2, 1);
    AddRows(3, 2);
    Main();
    state.SendLogFilter.JobIDFilterActive = true;
    state.SendLogFilter.JobIDFilterValue = 2;
    state.SendLogFilter.DeliveryStatusFilterActive = true;
    state.SendLogFilter.DeliveryStatusFilterValue = -5000;
    QStringList shown;
    int rows = 0;
    ui::SetModalHook([&](QWidget* form) {
        shown << form->objectName();
        if (auto* log = qobject_cast<frmSendLog*>(form)) {
            // Row 0 holds the titles, so it is not counted. The count is taken inside the hook
            // because the window is gone once the trigger returns.
            rows = log->grdSendLog->Rows() - 1;
            EXPECT_EQ(ui::ModalOwner(log), &Main());
        }
    });
    Main().mnuSendlog->trigger();
    EXPECT_EQ(shown, QStringList{"frmSendLog"});
    EXPECT_EQ(rows, 5);
    EXPECT_FALSE(state.SendLogFilter.JobIDFilterActive);
    EXPECT_TRUE(state.SendLogFilter.DeliveryStatusFilterActive);
    EXPECT_EQ(ui::FindLoadedForm("frmSendLog"), nullptr);  // unloaded when it closed

    Main().mnuJoblog->trigger();
    EXPECT_EQ(shown.last(), "frmJoblog");
}

TEST_F(SendLogMenu, VisibleFieldsRebuildTheGridAndTheLanguageSwitchReachesIt) {
    AddRows(1);
    auto log = OpenSendLog();
    ASSERT_EQ(log->grdSendLog->Cols(), 18);
    ui::SetModalHook([&](QWidget* form) {
        auto* dialog = qobject_cast<frmDBAttributeSettings*>(form);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->Tag(), "1");
        // Fields count from 1 and grid columns from 0: field 3 was column 2, so with it gone field
        // 4 moves there, and its title, text 601, is what column 2 must show.
        dialog->chkAttribute[3]->setChecked(false);
        dialog->cmdSaveSettings->click();
    });
    log->cmdDBAttributeSettings->click();
    EXPECT_EQ(state.SendLogLastCommand, sendlogcmd::VisibleFields);
    EXPECT_FALSE(state.SendLogFieldEnabled[3]);
    ASSERT_EQ(log->grdSendLog->Cols(), 17);
    EXPECT_EQ(log->grdSendLog->TextMatrix(0, 2), GetLanguageText(1, 601));

    // The journal window is still open here, so its texts must change in place, without reopening
    // it.
    ui::BroadcastAdjustLanguageSettings(kLanguageGerman);
    EXPECT_EQ(log->cmdClose->text(), GetLanguageText(2, 44));
    EXPECT_EQ(log->mnuCopy->text(), GetLanguageText(2, 625));
}

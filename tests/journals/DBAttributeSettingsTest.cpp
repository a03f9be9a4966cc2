/*
 * Drives the dialog that chooses which journal columns are visible, in its two modes: the job log
 * with 16 fields and the send log with 18. Each test builds it on a client state and a settings
 * store and picks a mode through one of the AdjustLanguageSettings calls; three of them then play
 * the user in a modal run. Afterwards they compare the stored texts and column widths, the flags
 * in the state and the number of reload callbacks. The mode comes before any click, since it
 * decides the captions, the hidden boxes and the keys a save writes.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

#include "MainWindowTestSupport.h"
#include "foundation/ClientState.h"
#include "foundation/FormHelpers.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "journals/frmDBAttributeSettings.h"
#include "ui/FormRegistry.h"
#include "ui/ScriptedPromptService.h"
#include "ui/Twips.h"

using namespace client;

namespace {

class DBAttributeSettings : public ::testing::Test {
protected:
    void SetUp() override {
        mwtest::EnsureApplication();
        state.Language = kLanguageEnglish;
        state.CurrentDatabase = folder.Open();
        // Every field starts visible, so a flag found false later was cleared by the test or by
        // the dialog. Flags and boxes both count from 1.
        for (int n = 1; n <= kSendLogFieldCount; ++n) state.SendLogFieldEnabled[n] = true;
        for (int n = 1; n <= kJobLogFieldCount; ++n) state.JobLogFieldEnabled[n] = true;
    }
    // A hook left installed would refer to locals of a finished test, so it is cleared here even
    // when a test ends early.
    void TearDown() override { ui::SetModalHook({}); }

    // Shows the dialog modally; the hook plays the user.
    void Show(frmDBAttributeSettings& dialog, const std::function<void()>& user) {
        ui::SetModalHook([&](QWidget*) { user(); });
        ui::ShowModal(&dialog, nullptr);
        ui::SetModalHook({});
    }

    ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
    mwtest::ProgramFolder folder;
    ClientState state;
    // Members are built in the order they are declared, so folder has to stay above store, which
    // opens its database from it.
    SettingsStore store{folder.Open()};
    int reloads = 0;
};

}  // namespace

TEST_F(DBAttributeSettings, JobLogModeShowsSixteenLabelledBoxes) {
    store.PutText("JobRemarksField02", "Campaign");
    // Switched off before the dialog is built, so box 3 is the one expected to be unticked below.
    state.JobLogFieldEnabled[3] = false;
    frmDBAttributeSettings dialog(state, store);
    EXPECT_EQ(dialog.windowTitle(), "Visible Databasefields");
    EXPECT_EQ(dialog.cmdSaveSettings->text(), "Save Settings");
    EXPECT_EQ(dialog.cmdClose->text(), "Cancel");
    dialog.AdjustLanguageSettingsJobLog(kLanguageGerman);
    EXPECT_EQ(dialog.Tag(), "2");
    EXPECT_EQ(dialog.fraDatabaseOptions->title(), GetLanguageText(2, 621));
    // The list counts from 0 and the boxes from 1, hence n - 1 in the loop. The text stored as
    // JobRemarksField02 is the caption of box 3, in place of a language text.
    const QStringList expected = {GetLanguageText(2, 560), GetLanguageText(2, 531), "Campaign",
                                  GetLanguageText(2, 533), GetLanguageText(2, 534), GetLanguageText(2, 535),
                                  GetLanguageText(2, 536), GetLanguageText(2, 581), GetLanguageText(2, 571),
                                  GetLanguageText(2, 570), GetLanguageText(2, 568), GetLanguageText(2, 573),
                                  GetLanguageText(2, 574), GetLanguageText(2, 575), GetLanguageText(2, 576),
                                  GetLanguageText(2, 569)};
    for (int n = 1; n <= 16; ++n) {
        EXPECT_EQ(dialog.chkAttribute[n]->text(), expected[n - 1]) << n;
        EXPECT_FALSE(dialog.chkAttribute[n]->isHidden()) << n;
        EXPECT_EQ(dialog.chkAttribute[n]->isChecked(), n != 3) << n;
    }
    EXPECT_TRUE(dialog.chkAttribute[17]->isHidden());
    EXPECT_TRUE(dialog.chkAttribute[18]->isHidden());
    // Send journal mode brings the last two back.
    dialog.AdjustLanguageSettingsSendLog(kLanguageEnglish);
    EXPECT_EQ(dialog.Tag(), "1");
    EXPECT_EQ(dialog.chkAttribute[2]->text(), "JobID");
    EXPECT_EQ(dialog.chkAttribute[18]->text(), "Remarks Detail");
    EXPECT_FALSE(dialog.chkAttribute[18]->isHidden());
    EXPECT_EQ(dialog.fraDatabaseOptions->title(), "Databasefields Sendlog");
}

TEST_F(DBAttributeSettings, SaveStoresTheChoiceResetsWidthsAndReloads) {
    struct Case {
        bool jobLog;
        QString stem;
        QString widthStem;
        int fields;
    } cases[] = {{true, "JobLogFieldEnabled", "ColWidthJobs", 16},
                 {false, "SendLogFieldEnabled", "ColWidthSendLog", 18}};
    for (const Case& c : cases) {
        // A width left from earlier use, which the save has to replace with the even share checked
        // at the end.
        store.PutNumber(c.widthStem + "03", 4000);
        frmDBAttributeSettings dialog(state, store, [&] { ++reloads; });
        c.jobLog ? dialog.AdjustLanguageSettingsJobLog(kLanguageEnglish)
                 : dialog.AdjustLanguageSettingsSendLog(kLanguageEnglish);
        reloads = 0;
        Show(dialog, [&] {
            dialog.chkAttribute[1]->setChecked(false);
            dialog.chkAttribute[5]->setChecked(false);
            dialog.cmdSaveSettings->click();
            // Reloaded before the dialog closes.
            EXPECT_EQ(reloads, 1);
        });
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        for (int n = 1; n <= c.fields; ++n) {
            const bool on = n != 1 && n != 5;
            EXPECT_EQ(store.GetText(SettingKey(c.stem, n)), on ? "TRUE" : "FALSE") << n;
            EXPECT_EQ(c.jobLog ? state.JobLogFieldEnabled[n] : state.SendLogFieldEnabled[n], on) << n;
        }
        // Nothing is written past the mode's last field: field 17 in job mode and field 19 in send
        // mode have no key, so the default comes back.
        EXPECT_TRUE(store.GetText(SettingKey(c.stem, c.fields + 1), "none") == "none");
        // With two boxes unticked, 14 of 16 or 16 of 18 fields remain, and the share is worked out
        // for that number. The loop then checks one position more than there are ticked fields: 0
        // to 14, or 0 to 16.
        const double share = ColWidthShare(ui::ScreenWidthTwips(), c.fields - 2);
        for (int pos = 0; pos < c.fields - 1; ++pos) {
            EXPECT_NEAR(store.GetNumber(SettingKey(c.widthStem, pos), -1), share, 0.01) << pos;
        }
    }
}

TEST_F(DBAttributeSettings, CancelChangesNothing) {
    frmDBAttributeSettings dialog(state, store, [&] { ++reloads; });
    dialog.AdjustLanguageSettingsJobLog(kLanguageEnglish);
    Show(dialog, [&] {
        dialog.chkAttribute[4]->setChecked(false);
        dialog.cmdClose->click();
    });
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(reloads, 0);
    EXPECT_TRUE(state.JobLogFieldEnabled[4]);
    // The defaults "none" and -1 tell a key that was never written from one that holds FALSE or a
    // width.
    EXPECT_EQ(store.GetText("JobLogFieldEnabled04", "none"), "none");
    EXPECT_EQ(store.GetNumber("ColWidthJobs00", -1), -1);
}

TEST_F(DBAttributeSettings, EveryBoxClearedKeepsTheStoredWidths) {
    store.PutNumber("ColWidthJobs02", 1234);
    frmDBAttributeSettings dialog(state, store, [&] { ++reloads; });
    dialog.AdjustLanguageSettingsJobLog(kLanguageEnglish);
    Show(dialog, [&] {
        for (int n = 1; n <= 16; ++n) dialog.chkAttribute[n]->setChecked(false);
        dialog.cmdSaveSettings->click();
    });
    EXPECT_EQ(reloads, 1);
    // With no field ticked there is no column to share the width among, so 1234 has to survive,
    // although the flags are saved and the journal is reloaded once.
    EXPECT_EQ(store.GetNumber("ColWidthJobs02", -1), 1234);
    EXPECT_FALSE(state.JobLogFieldEnabled[16]);
}

/*
 * Checks the job log filter dialog: the values its lists offer, how the current filter is shown,
 * and what Ok or Cancel does to state.JobLogFilter. AddJobs fills the table, the dialog is built
 * on state and store, and Show runs the user's part inside a modal hook. Pick reads a list to both
 * ends through Entries before choosing, since a value not yet read cannot be found. Ok carries the
 * choices into the filter and calls the callback counted in reloads; a second dialog built on the
 * same state then shows them.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "JobLogFixture.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "foundation/TabOrder.h"
#include "journals/frmFilterJoblog.h"
#include "ui/LazyComboBox.h"
#include "ui/LazyValueListModel.h"

using namespace client;
using namespace joblogtest;

namespace {

class FilterJoblog : public ::testing::Test {
protected:
    void SetUp() override {
        mwtest::EnsureApplication();
        database = folder.Open();
        state.CurrentDatabase = database;
        state.Language = kLanguageEnglish;
    }
    void TearDown() override { ui::SetModalHook({}); }
    // Four jobs: field 02 is A, B, A, A, field 01 is missing in all, and field 03 is missing
    // twice, "x" once and empty once. The second job's SMS type is the language 2 text, the
    // others' the English one.
    void AddJobs() {
        AddJob(database, {{"JobRemarksField02", "A"}, {"FSMSType", "Text SMS"}, {"FSendingType", "Immediately"}});
        AddJob(database,
               {{"JobRemarksField02", "B"}, {"FSMSType", GetLanguageText(2, 161)}, {"FSendingType", "Periodic"}});
        AddJob(database, {{"JobRemarksField02", "A"},
                          {"FSMSType", "Text SMS"},
                          {"FSendingType", "Immediately"},
                          {"JobRemarksField03", "x"}});
        AddJob(database, {{"JobRemarksField02", "A"},
                          {"FSMSType", "Text SMS"},
                          {"FSendingType", "Immediately"},
                          {"JobRemarksField03", ""}});
    }
    // Every entry, the list read to its end as scrolling it would.
    static QStringList Entries(ui::LazyComboBox& combo) {
        if (ui::LazyValueListModel* model = combo.ValueModel()) {
            // Arm goes first. A list that opens on a remembered value can start in the middle, so
            // it is read back to its start as well as on to its end.
            model->Arm();
            while (model->CanFetchBefore()) model->FetchBefore();
            while (model->canFetchMore()) model->fetchMore();
        }
        QStringList entries;
        for (int i = 0; i < combo.count(); ++i) entries << combo.itemText(i);
        return entries;
    }
    void Show(frmFilterJoblog& dialog, const std::function<void()>& user) {
        ui::SetModalHook([&](QWidget*) { user(); });
        ui::ShowModal(&dialog, nullptr);
        ui::SetModalHook({});
    }
    static void Pick(ui::LazyComboBox& combo, const QString& text) {
        Entries(combo);
        const int i = combo.findText(text);
        // A failed assert leaves only this helper; the calling test goes on with the old
        // selection.
        ASSERT_GE(i, 0) << text.toStdString();
        combo.setCurrentIndex(i);
    }

    mwtest::ProgramFolder folder;
    ClientState state;
    db::Database database;
    SettingsStore store{folder.Open()};
    int reloads = 0;
};

}  // namespace

TEST_F(FilterJoblog, ListsOfferNoFilterAndTheDistinctValues) {
    AddJobs();
    store.PutText("JobRemarksField02", "Campaign");
    frmFilterJoblog dialog(state, store);
    EXPECT_EQ(dialog.windowTitle(), "Filter");
    EXPECT_EQ(dialog.cmdOk->text(), "Ok");
    EXPECT_EQ(dialog.cmdCancel->text(), "Cancel");
    EXPECT_EQ(dialog.lblJobRemarks[2]->text(), "Campaign");
    EXPECT_EQ(dialog.lblJobRemarks[1]->text(), "Purpose");
    EXPECT_EQ(dialog.lblSMSType->text(), "SMS Type");
    EXPECT_EQ(Entries(*dialog.cboJobRemarks[2]), (QStringList{"<No Filter>", "A", "B"}));
    // The item data marks this entry, so it can be told from a job value without relying on its
    // text.
    EXPECT_EQ(dialog.cboJobRemarks[2]->itemData(0).toInt(), kNoFilterItemData);
    // No job has remark 1: one empty entry after "<No Filter>", for missing and empty values alike.
    EXPECT_EQ(Entries(*dialog.cboJobRemarks[1]), (QStringList{"<No Filter>", ""}));
    // Two jobs without field 03 and one with an empty text share one empty entry.
    EXPECT_EQ(Entries(*dialog.cboJobRemarks[3]), (QStringList{"<No Filter>", "", "x"}));
    // Both language forms of a type name.
    EXPECT_EQ(Entries(*dialog.cboSMSType), (QStringList{"<No Filter>", "Text SMS", GetLanguageText(2, 161)}));
    // Without filters every list shows "<No Filter>".
    for (QComboBox* combo :
         {dialog.cboJobRemarks[1], dialog.cboJobRemarks[6], dialog.cboSMSType, dialog.cboSendingType}) {
        EXPECT_EQ(combo->currentIndex(), 0) << combo->objectName().toStdString();
    }
    const QList<QWidget*> order = ListedTabOrder(dialog);
    // Stops the test on a wrong size, since the indexes up to 9 below could run past the end.
    ASSERT_EQ(order.size(), 10);
    EXPECT_EQ(order[0], dialog.cboJobRemarks[1]);
    EXPECT_EQ(order[7], dialog.cboSendingType);
    EXPECT_EQ(order[9], dialog.cmdCancel);
}

TEST_F(FilterJoblog, OkSetsTheFilterAndReopeningShowsIt) {
    AddJobs();
    state.JobLogFilter.SendingTypeFilterActive = true;
    state.JobLogFilter.SendingTypeFilterValue = "Periodic";
    {
        frmFilterJoblog dialog(state, store, [&] { ++reloads; });
        EXPECT_EQ(dialog.cboSendingType->currentText(), "Periodic");
        Show(dialog, [&] {
            Pick(*dialog.cboJobRemarks[2], "B");
            // An empty value is a filter of its own: this selects entry 1, below "<No Filter>".
            Pick(*dialog.cboJobRemarks[1], "");
            Pick(*dialog.cboSendingType, "<No Filter>");
            dialog.cmdOk->click();
        });
    }
    EXPECT_EQ(reloads, 1);
    const JobLogFilterSettings& f = state.JobLogFilter;
    EXPECT_TRUE(f.RemarksFieldFilterActive[2]);
    EXPECT_EQ(f.RemarksFieldFilterValue[2], "B");
    EXPECT_TRUE(f.RemarksFieldFilterActive[1]);
    EXPECT_EQ(f.RemarksFieldFilterValue[1], "");
    EXPECT_FALSE(f.RemarksFieldFilterActive[3]);
    EXPECT_FALSE(f.SMSTypeFilterActive);
    EXPECT_FALSE(f.SendingTypeFilterActive);
    // Choosing "<No Filter>" clears the old "Periodic" as well as the flag.
    EXPECT_EQ(f.SendingTypeFilterValue, "");

    frmFilterJoblog again(state, store, [&] { ++reloads; });
    EXPECT_EQ(again.cboJobRemarks[2]->currentText(), "B");
    // The index is checked because the text would also be empty with nothing selected.
    EXPECT_EQ(again.cboJobRemarks[1]->currentIndex(), 1);
    EXPECT_EQ(again.cboSendingType->currentIndex(), 0);
    // Cancel after changes leaves the filter.
    Show(again, [&] {
        Pick(*again.cboJobRemarks[2], "A");
        again.cmdCancel->click();
    });
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(state.JobLogFilter.RemarksFieldFilterValue[2], "B");
}

TEST_F(FilterJoblog, ValuesNoLongerOfferedAndAnEmptyTableKeepTheFilter) {
    AddJobs();
    state.JobLogFilter.RemarksFieldFilterActive[2] = true;
    // No job has this value, so the list finds nothing to select and its index is -1.
    state.JobLogFilter.RemarksFieldFilterValue[2] = "gone";
    state.JobLogFilter.SMSTypeFilterActive = true;
    state.JobLogFilter.SMSTypeFilterValue = "Text SMS";
    {
        frmFilterJoblog dialog(state, store, [&] { ++reloads; });
        EXPECT_EQ(dialog.cboJobRemarks[2]->currentIndex(), -1);
        // The lists after it are still set.
        EXPECT_EQ(dialog.cboSMSType->currentText(), "Text SMS");
        Show(dialog, [&] { dialog.cmdOk->click(); });
    }
    // Ok with no selection in a list leaves that filter as it was, both flag and value.
    EXPECT_TRUE(state.JobLogFilter.RemarksFieldFilterActive[2]);
    EXPECT_EQ(state.JobLogFilter.RemarksFieldFilterValue[2], "gone");
    EXPECT_TRUE(state.JobLogFilter.SMSTypeFilterActive);

    database.Execute("delete from Jobs");
    frmFilterJoblog empty(state, store, [&] { ++reloads; });
    // With no rows the lists lack even "<No Filter>", so Ok has no choice to write and the old
    // filter stays.
    EXPECT_EQ(empty.cboJobRemarks[3]->count(), 0);
    EXPECT_EQ(empty.cboSMSType->count(), 0);
    Show(empty, [&] { empty.cmdOk->click(); });
    // The callback runs on Ok even though the filter did not change.
    EXPECT_EQ(reloads, 2);
    EXPECT_TRUE(state.JobLogFilter.SMSTypeFilterActive);
    EXPECT_EQ(state.JobLogFilter.SMSTypeFilterValue, "Text SMS");
}

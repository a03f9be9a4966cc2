/*
 * Drives the job edit dialog against a real database and checks what it shows and what it writes
 * back. Each test adds rows with AddJob, sets state.EditJobID and then builds the dialog, because
 * the widgets are filled during construction. User actions run inside Show, whose modal hook types
 * and clicks while the dialog is open. Results are read back from the Jobs table through Field,
 * and reloads counts the calls to the callback that refreshes the job log.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "JobLogFixture.h"
#include "db/Transaction.h"
#include "foundation/LanguageTexts.h"
#include "foundation/SettingsStore.h"
#include "journals/frmEditJobInfo.h"
#include "ui/LazyComboBox.h"
#include "ui/LazyValueListModel.h"

using namespace client;
using namespace joblogtest;

namespace {

class EditJobInfo : public ::testing::Test {
protected:
    void SetUp() override {
        mwtest::EnsureApplication();
        database = folder.Open();
        state.CurrentDatabase = database;
        state.Language = kLanguageEnglish;
    }
    void TearDown() override { ui::SetModalHook({}); }
    // Every entry, the list read to its end as scrolling it would.
    QStringList Entries(ui::LazyComboBox& combo) {
        // A combo without a value model is read as it stands. With one, Arm comes first and
        // fetchMore repeats until canFetchMore says no, because count() covers just the entries
        // read so far.
        if (ui::LazyValueListModel* model = combo.ValueModel()) {
            model->Arm();
            while (model->canFetchMore()) model->fetchMore();
        }
        QStringList entries;
        for (int i = 0; i < combo.count(); ++i) entries << combo.itemText(i);
        return entries;
    }
    QVariant Field(qint64 id, const QString& column) {
        // The column name is pasted into the SQL because a placeholder can stand for a value but
        // not for a column; the id is bound.
        return database.Scalar(QString("select %1 from Jobs where lID = ?").arg(column), {id});
    }
    // Shows the dialog modally; the hook plays the user.
    void Show(frmEditJobInfo& dialog, const std::function<void()>& user) {
        // The hook holds user by reference, so it is removed again before this returns.
        ui::SetModalHook([&](QWidget*) { user(); });
        ui::ShowModal(&dialog, nullptr);
        ui::SetModalHook({});
    }

    ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
    // Must stay above store, whose initializer calls folder.Open(): members are built in
    // declaration order.
    mwtest::ProgramFolder folder;
    ClientState state;
    db::Database database;
    SettingsStore store{folder.Open()};
    int reloads = 0;
};

}  // namespace

TEST_F(EditJobInfo, ShowsTheJobAndTheValuesOfAllJobs) {
    store.PutText("JobRemarksField03", "Branch");
    AddJob(database, {{"JobRemarksField01", "beta"}});
    AddJob(database, {{"JobRemarksField02", "x"}});
    const qint64 id = AddJob(
        database,
        {{"JobRemarksField01", "alpha"}, {"JobRemarksField03", "north"}, {"JobRemarksMemo", "line one\r\nline two"}});
    AddJob(database, {{"JobRemarksField01", "beta"}});
    state.EditJobID = static_cast<int32_t>(id);
    state.Language = kLanguageGerman;
    frmEditJobInfo dialog(state, store);
    EXPECT_EQ(dialog.windowTitle(), GetLanguageText(2, 587));
    EXPECT_EQ(dialog.cmdOk->text(), "Ok");
    EXPECT_EQ(dialog.cmdClose->text(), GetLanguageText(2, 624));
    EXPECT_EQ(dialog.lblJobRemarks[1]->text(), GetLanguageText(2, 531));
    EXPECT_EQ(dialog.lblJobRemarks[3]->text(), "Branch");
    EXPECT_EQ(dialog.fraJobRemarks->title(), GetLanguageText(2, 581));
    // Each distinct value once, ascending; jobs without a value give an empty entry first.
    EXPECT_EQ(Entries(*dialog.cboJobRemarks[1]), (QStringList{"", "alpha", "beta"}));
    EXPECT_EQ(Entries(*dialog.cboJobRemarks[3]), (QStringList{"", "north"}));
    // Checked after Entries has fetched the list, so reading the values must leave the job's own
    // remark selected.
    EXPECT_EQ(dialog.cboJobRemarks[1]->currentText(), "alpha");
    EXPECT_EQ(dialog.cboJobRemarks[2]->currentText(), "");
    EXPECT_EQ(dialog.cboJobRemarks[3]->currentText(), "north");
    EXPECT_EQ(dialog.txtJobRemarksMemo->toPlainText(), "line one\nline two");
}

TEST_F(EditJobInfo, OkStoresCutRemarksAndTheWholeMemo) {
    const qint64 id = AddJob(database, {{"JobRemarksField01", "old"}, {"JobRemarksField06", "keep"}});
    state.EditJobID = static_cast<int32_t>(id);
    frmEditJobInfo dialog(state, store, [&] {
        ++reloads;
        // The job log reloads after the row is stored.
        EXPECT_EQ(Field(id, "JobRemarksField01").toString(), QString(80, 'r'));
    });
    const QString memo(500, 'm');
    Show(dialog, [&] {
        dialog.cboJobRemarks[1]->setEditText(QString(95, 'r'));
        // The apostrophe would end a quoted SQL literal, so this covers how the value gets into
        // the statement.
        dialog.cboJobRemarks[2]->setEditText("O'Neil");
        dialog.txtJobRemarksMemo->setPlainText(memo + "\nend");
        dialog.cmdOk->click();
    });
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Field(id, "JobRemarksField02").toString(), "O'Neil");
    EXPECT_EQ(Field(id, "JobRemarksField06").toString(), "keep");
    // The line feed typed is stored as CR LF, the reverse of what loading does, and the memo is
    // not cut at 80 characters as a remark is.
    EXPECT_EQ(Field(id, "JobRemarksMemo").toString(), memo + "\r\nend");
}

TEST_F(EditJobInfo, MissingJobStoresNothingAndCancelChangesNothing) {
    const qint64 id = AddJob(database, {{"JobRemarksField01", "only"}});
    state.EditJobID = static_cast<int32_t>(id + 5);
    {
        frmEditJobInfo dialog(state, store, [&] { ++reloads; });
        // The list comes from all jobs, so it is filled although the edited job does not exist.
        // The one row has a value, hence no empty entry.
        EXPECT_EQ(Entries(*dialog.cboJobRemarks[1]), QStringList{"only"});
        EXPECT_EQ(dialog.cboJobRemarks[1]->currentText(), "");
        Show(dialog, [&] {
            dialog.cboJobRemarks[1]->setEditText("new");
            dialog.cmdOk->click();
        });
        // Ok calls the callback even with no row to update; the count below shows that none was
        // inserted.
        EXPECT_EQ(reloads, 1);
        EXPECT_EQ(database.Scalar("select count(*) from Jobs").toInt(), 1);
    }
    state.EditJobID = static_cast<int32_t>(id);
    frmEditJobInfo dialog(state, store, [&] { ++reloads; });
    Show(dialog, [&] {
        dialog.cboJobRemarks[1]->setEditText("changed");
        dialog.cmdClose->click();
    });
    EXPECT_EQ(reloads, 1);
    // Covers both dialogs: neither Ok on a missing job nor Cancel may alter this row.
    EXPECT_EQ(Field(id, "JobRemarksField01").toString(), "only");
}

TEST_F(EditJobInfo, PickingARemarkFillsTheListsThatFollowFromIt) {
    AddJob(database, {{"JobRemarksField01", "Sale"}, {"JobRemarksField02", "Spring"}, {"JobRemarksField03", "A"}});
    AddJob(database, {{"JobRemarksField01", "Sale"}, {"JobRemarksField02", "Spring"}, {"JobRemarksField03", "B"}});
    AddJob(database, {{"JobRemarksField01", "Other"}, {"JobRemarksField02", "Autumn"}});
    const qint64 id = AddJob(database, {{"JobRemarksMemo", "mine"}});
    state.EditJobID = static_cast<int32_t>(id);
    frmEditJobInfo dialog(state, store);
    // Nothing was filled while the dialog loaded.
    EXPECT_EQ(dialog.cboJobRemarks[2]->currentText(), "");
    Show(dialog, [&] {
        ui::LazyComboBox& first = *dialog.cboJobRemarks[1];
        first.showPopup();  // the user opens the list and picks
        first.hidePopup();
        const int sale = first.findText("Sale");
        first.setCurrentIndex(sale);
        // setCurrentIndex alone does not emit activated, which Qt keeps for a choice by the user,
        // so the signal is sent by hand.
        emit first.activated(sale);
        // Both jobs with "Sale" have "Spring", so a single value follows; their field 03 is "A" in
        // one and "B" in the other.
        EXPECT_EQ(dialog.cboJobRemarks[2]->currentText(), "Spring");
        EXPECT_EQ(dialog.cboJobRemarks[3]->currentText(), "");  // two values: left empty
    });
}

TEST_F(EditJobInfo, StepsThroughARemarkListOfManyPagesReadWhatTheyLeadTo) {
    // 1,200 remarks, more than two of the list's pages; the job edited has the last one.
    qint64 id = 0;
    {
        db::Transaction tx(database);
        // Padding to four digits makes text order equal number order: R0002 sorts before R0010.
        // The loop leaves id at the last row, R1200.
        for (int i = 1; i <= 1200; ++i)
            id = AddJob(database, {{"JobRemarksField01", QString("R%1").arg(i, 4, 10, QLatin1Char('0'))}});
        tx.Commit();
    }
    state.EditJobID = static_cast<int32_t>(id);
    frmEditJobInfo dialog(state, store);
    Show(dialog, [&] {
        ui::LazyComboBox& remarks = *dialog.cboJobRemarks[1];
        EXPECT_EQ(remarks.currentText(), "R1200");
        remarks.setFocus();
        const auto press = [&](Qt::Key k) {
            QKeyEvent key(QEvent::KeyPress, k, Qt::NoModifier);
            QApplication::sendEvent(&remarks, &key);
        };
        // The list was never opened: Down reads its first page and leads to its first value.
        press(Qt::Key_Down);
        EXPECT_EQ(remarks.currentText(), "R0001");
        // Stepping on goes past the first page, and back.
        for (int i = 0; i < 600; ++i) press(Qt::Key_Down);
        EXPECT_EQ(remarks.currentText(), "R0601");
        press(Qt::Key_Up);
        press(Qt::Key_PageUp);
        // Up leads from R0601 to R0600, and Page Up on the closed list moves one entry as well, to
        // R0599.
        EXPECT_EQ(remarks.currentText(), "R0599");
    });
}

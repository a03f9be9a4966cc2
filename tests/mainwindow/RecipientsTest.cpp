/*
 * Checks the recipients list of the main window, first through the record functions that find
 * repeated numbers, then through the window itself. Window tests call Load, fill the grids, drive
 * buttons, keys, menu items or grid signals, and read back grid columns, the count label and the
 * remembered popup commands. Row 0 of either grid is the title row, so a list of n entries has n +
 * 1 rows and Rows() == 1 means empty. Message boxes and popup menus are scripted in prompts, and
 * each expectation must be queued before the action that opens the box or menu.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <functional>
#include <string>

#include "RecipientsTestSupport.h"
#include "foundation/LanguageTexts.h"
#include "mainwindow/RecipientsDuplicates.h"

using namespace client;
using rcptest::MainWindowFixture;

namespace {

// Adds shorthands to the window fixture for filling the recipients grid and reading its columns 0
// (name) and 1 (number). They use the loaded window, so Load has to come first.
class Recipients : public MainWindowFixture {
protected:
    void Add(std::initializer_list<std::pair<QString, QString>> rows) {
        for (const auto& [name, number] : rows) window->AppendRecipientRow(name, number);
    }
    QStringList Names() const { return Column(*window->grdRecipients, 0); }
    QStringList Numbers() const { return Column(*window->grdRecipients, 1); }
};

// Gives the entries of a menu in order by object name, with "-" for a separator, so one comparison
// covers both the items and their grouping.
QStringList ItemNames(const QMenu* menu) {
    QStringList names;
    for (const QAction* a : menu->actions()) names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    return names;
}

}  // namespace

TEST(RecipientRecords, EqualKeysKeepTheRecordTheQuicksortPutsFirst) {
    // Three records, the last two sharing a number: the sort swaps the first and the last, so the
    // later grid row is the one that stays.
    std::vector<RecipientRecord> records = {
        {"Zed", "0049170002", "0049170002", "", "", ""},
        {"anna", "0049170001", "0049170001", "", "", ""},
        {"Bert", "+49170001", "0049170001", "", "", ""},
    };
    // Both 0049170001 records share the third field, although their numbers are written
    // differently. One of the two goes to kept and the other to shown. The kept records come back
    // in key order, so Bert (…001) stands before Zed (…002), although Zed was first in the input.
    const RecipientRepeats repeats = FindRecipientRepeats(records);
    EXPECT_EQ(repeats.count, 1);
    ASSERT_EQ(repeats.kept.size(), 2u);
    EXPECT_EQ(repeats.kept[0].sName, "Bert");
    EXPECT_EQ(repeats.kept[1].sName, "Zed");
    ASSERT_EQ(repeats.shown.size(), 1u);
    EXPECT_EQ(repeats.shown[0].sName, "anna");
}

// Ordinal order puts the empty name first and all capitals before small letters, so "Delta"
// precedes "alpha". A comparison that ignored case or followed the locale would give another
// order.
TEST(RecipientRecords, SortIsOrdinalAndCoversTheWholeRange) {
    std::vector<RecipientRecord> records;
    for (const char* name : {"delta", "Bravo", "alpha", "Charlie", "bravo", "", "Alpha", "echo", "Delta"})
        records.push_back({name, "", "", "", "", ""});
    // The upper bound is inclusive: nine records are sorted as 0 to 8. Passing size() would reach
    // one past the end.
    QuickSortRecipientRecordsByFirstField(records, 0, static_cast<int>(records.size()) - 1);
    QStringList sorted;
    for (const RecipientRecord& r : records) sorted << r.sName;
    EXPECT_EQ(sorted, QStringList({"", "Alpha", "Bravo", "Charlie", "Delta", "alpha", "bravo", "delta", "echo"}));
}

TEST_F(Recipients, TypedNumberIsAddedAsTyped) {
    Load();
    // The blanks around and inside the number are deliberate: the grid keeps the text exactly as
    // typed, and only the repeat check looks past such differences.
    window->txtRecipient->setText(" +41 79 123 ");
    window->cmdAddToRecipientList->click();
    window->txtRecipient->clear();
    window->cmdAddToRecipientList->click();  // an empty box adds nothing
    EXPECT_EQ(Names(), QStringList({""}));
    EXPECT_EQ(Numbers(), QStringList({" +41 79 123 "}));
    EXPECT_EQ(window->lblCurrentRecipients->text(), GetLanguageText(1, 120) + " 1");
}

TEST_F(Recipients, SelectedPhonebookRowsAreAppendedWithTheirVariables) {
    Load({{"Anna", "0049170001", "A1", "A2", "A3"}, {"Bert", "0049170002", "B1"}, {"Cleo", "0049170003"}});
    // Row 2 is the start and row 1 the end of the selection, yet the rows are appended in grid
    // order, Anna before Bert.
    SelectRows(*window->grdPhonebook, 2, 1);  // selected upwards
    window->cmdAddRecipientsFromPhonebook->click();
    window->grdPhonebook->SetRow(3);
    window->cmdAddRecipientsFromPhonebook->click();
    // Adding doesn't look for repeats, so Cleo gets a second row. The check at the end of the test
    // then counts that one repeat.
    window->cmdAddRecipientsFromPhonebook->click();  // the same row again
    EXPECT_EQ(Names(), QStringList({"Anna", "Bert", "Cleo", "Cleo"}));
    // Columns 2 to 4 hold the three variables. Bert has only the first and Cleo none, and the
    // missing ones arrive as empty cells.
    EXPECT_EQ(Column(*window->grdRecipients, 2), QStringList({"A1", "B1", "", ""}));
    EXPECT_EQ(Column(*window->grdRecipients, 4), QStringList({"A3", "", "", ""}));
    EXPECT_EQ(window->PhonebookLastCommand, 2);
    EXPECT_EQ(window->RecipientsLastCommand, 5);
    int32_t count = 0;
    EXPECT_TRUE(window->DuplicatesFoundWithinCurrentRecipients(count));
    EXPECT_EQ(count, 1);
}

TEST_F(Recipients, RemoveTakesTheSelectedRows) {
    Load();
    Add({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}});
    SelectRows(*window->grdRecipients, 3, 2);
    window->cmdRemove->click();
    EXPECT_EQ(Names(), QStringList({"a", "d"}));
    // After a removal the selection has shrunk to the current row, so a further Remove can't take
    // a block left over from the earlier selection.
    EXPECT_EQ(window->grdRecipients->RowSel(), window->grdRecipients->Row());

    // A current row on the title row selects nothing.
    window->grdRecipients->SetRow(0);
    window->cmdRemove->click();
    EXPECT_EQ(Names(), QStringList({"a", "d"}));

    // A selection of every row empties the list in one step.
    SelectRows(*window->grdRecipients, 1, 2);
    window->cmdRemove->click();
    EXPECT_EQ(window->grdRecipients->Rows(), 1);
    EXPECT_EQ(window->grdRecipients->Row(), 0);
    window->cmdRemove->click();  // an empty list: nothing happens
    EXPECT_EQ(window->grdRecipients->Rows(), 1);
}

// A selection in blocks (as code puts a selection back onto rows that now stand apart): every way
// of removing takes the rows of the blocks and keeps the rows between them; Copy copies the same.
TEST_F(Recipients, RemoveAndCopyTakeTheRowsOfEachBlockOfTheSelection) {
    Load();
    ui::FlexGrid& grid = *window->grdRecipients;
    // Every command runs against the same six rows and the same blocks. A new way of removing or
    // copying can be covered by adding a line here; anything not named "Copy" is checked as a
    // removal.
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"Remove", [&] { window->cmdRemove->click(); }},
        {"Delete", [&] { PressKey(&grid, Qt::Key_Delete); }},
        {"the popup's remove item",
         [&] {
             // 6 is the remembered command that makes Remove the popup's default item, which the
             // next expectation names. Setting it here keeps this case independent of the commands
             // run before it.
             window->RecipientsLastCommand = 6;
             prompts.ExpectPopupMenu("mnuEditTop02", "mnuRemoveFromRecipientList02", "mnuRemoveFromRecipientList02");
             RightClick(grid);
         }},
        {"Copy", [&] { PressKey(&grid, Qt::Key_C, Qt::ControlModifier); }},
    };
    for (const auto& [what, run] : commands) {
        SCOPED_TRACE(what);
        // The removing commands leave only three rows behind, so the list is emptied and refilled
        // on each pass to keep the row numbers of the blocks valid.
        window->cmdClearList->click();
        Add({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}, {"f", "6"}});
        // Blocks 2 to 3 and 5 to 5 cover b, c and e. Removal must therefore leave a, d and f;
        // treating the selection as one span from 2 to 5 would lose d as well.
        grid.SelectRowBlocks({{2, 3}, {5, 5}}, false, 0, 1);
        // A known text on the clipboard makes sure that the Copy case can't pass on something an
        // earlier test left there.
        QGuiApplication::clipboard()->setText("before");
        run();
        prompts.VerifyAllShown();
        // The name is a plain char pointer, so it is turned into a string to compare the
        // characters and not the addresses.
        if (std::string(what) == "Copy") {
            // Copied text starts with the title row, separates cells by tabs and rows by CR LF,
            // and has no line break at the end. Row d, between the blocks, is left out.
            EXPECT_EQ(QGuiApplication::clipboard()->text(),
                      grid.TextMatrix(0, 0) + "\t" + grid.TextMatrix(0, 1) + "\r\nb\t2\r\nc\t3\r\ne\t5");
        } else {
            EXPECT_EQ(Names(), QStringList({"a", "d", "f"}));
        }
    }
}

TEST_F(Recipients, KeysOfTheRecipientsGrid) {
    Load();
    ui::FlexGrid& grid = *window->grdRecipients;
    PressKey(&grid, Qt::Key_A, Qt::ControlModifier);  // an empty list: nothing to select
    EXPECT_EQ(grid.RowSel(), 0);
    Add({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    // Starting from the last row shows that Select all moves the current cell to row 1, column 0,
    // and extends the selection from there to row 3, column 4, without the title row.
    grid.SetRow(3);
    PressKey(&grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.Col(), 0);
    EXPECT_EQ(grid.RowSel(), 3);
    EXPECT_EQ(grid.ColSel(), 4);

    QGuiApplication::clipboard()->setText("before");
    SelectRows(grid, 1, 2);
    // Narrows the selection to columns 0 and 1, which is why the copied text below has two cells
    // per row and not five.
    grid.SetColSel(1);
    PressKey(&grid, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);  // Ctrl must be alone
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    PressKey(&grid, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              GetLanguageText(1, 196) + "\t" + GetLanguageText(1, 197) + "\r\na\t1\r\nb\t2");

    // The buttons of the frame pass the keys on: Delete on cmdRemove removes the selection.
    grid.SetRow(1);
    PressKey(window->cmdRemove, Qt::Key_Delete);
    EXPECT_EQ(Names(), QStringList({"b", "c"}));
    // No row is selected anew: after the first Delete took a, the current row is on b, so a second
    // Delete takes b and leaves c.
    PressKey(&grid, Qt::Key_Delete);
    EXPECT_EQ(Names(), QStringList({"c"}));
}

TEST_F(Recipients, ClearEmptiesTheList) {
    Load();
    Add({{"a", "1"}, {"b", "2"}});
    window->cmdClearList->click();
    EXPECT_EQ(window->grdRecipients->Rows(), 1);
    EXPECT_EQ(window->grdRecipients->Row(), 0);
    EXPECT_EQ(window->lblCurrentRecipients->text(), GetLanguageText(1, 120) + " 0");
}

TEST_F(Recipients, RepeatsCountAndTheSendCheck) {
    Load();
    // The 7 is a marker. With an empty list the method returns false without writing to count, so
    // a caller has to set count itself before the call.
    int32_t count = 7;
    EXPECT_FALSE(window->DuplicatesFoundWithinCurrentRecipients(count));  // empty list
    EXPECT_EQ(count, 7);
    // Numbers are compared in a normal form, not as text: "+41 79 123 45 67" loses its blanks and
    // its "+" becomes "00", giving 0041791234567. A national 079 number matches its 0041 form, but
    // a leading 0 isn't completed for other numbers: "030 1234" and "0049301234" stay different.
    struct Case {
        QString first, second;
        bool repeat;
    } cases[] = {
        {"+41 79 123 45 67", "0041791234567", true},  // "+" with blanks and "00" without
        {"0791234567", "0041791234567", true},        // national 079 and international form
        {"0791234567", "0781234567", false},
        {"030 1234", "0049301234", false},
    };
    for (const Case& c : cases) {
        window->cmdClearList->click();
        Add({{"x", c.first}, {"y", c.second}});
        count = 0;
        EXPECT_EQ(window->DuplicatesFoundWithinCurrentRecipients(count), c.repeat) << c.first.toStdString();
        EXPECT_EQ(count, c.repeat ? 1 : 0);
        EXPECT_EQ(window->grdRecipients->Rows(), 3);  // the check changes nothing
    }
    // A number without digits counts as a repeat even alone.
    window->cmdClearList->click();
    Add({{"x", "abc"}});
    count = 0;
    EXPECT_TRUE(window->DuplicatesFoundWithinCurrentRecipients(count));
    EXPECT_EQ(count, 1);
}

TEST_F(Recipients, OneRepeatIsRemovedAfterTheQuestion) {
    Load();
    Add({{"Zed", "0049170002"}, {"anna", "0049170001"}, {"Bert", "+49170001"}});
    // The question names the row that would go, with its name and number as they stand in the
    // grid. That is anna, the earlier of the two equal rows, because the sort keeps Bert.
    prompts.ExpectMessageBox(
        {.textContains = GetLanguageText(1, 453) + "\r\n\r\nanna / 0049170001\r\n\r\n" + GetLanguageText(1, 454),
         .buttons = ui::MsgBoxButtons::OKCancel,
         .icon = ui::MsgBoxIcon::Question,
         .defaultButton = ui::MsgBoxDefault::Button1,
         .caption = state.ApplicationTitle},
        ui::MsgBoxResult::Cancel);
    window->cmdDuplicates->click();
    EXPECT_EQ(Names(), QStringList({"Zed", "anna", "Bert"}));  // Cancel keeps the list

    prompts.ExpectMessageBox({}, ui::MsgBoxResult::OK);
    window->cmdDuplicates->click();
    // Removing repeats rewrites the list in key order: Bert now precedes Zed. The normal form
    // serves only for comparing, so Bert's number is still written "+49170001".
    EXPECT_EQ(Names(), QStringList({"Bert", "Zed"}));
    EXPECT_EQ(Numbers(), QStringList({"+49170001", "0049170002"}));
    EXPECT_EQ(window->lblCurrentRecipients->text(), GetLanguageText(1, 120) + " 2");

    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 458),
                              .buttons = ui::MsgBoxButtons::OKOnly,
                              .icon = ui::MsgBoxIcon::Information});
    // With no repeat left, the same button shows just a notice with an OK button and leaves the
    // list as it is.
    window->cmdDuplicates->click();
    EXPECT_EQ(Names(), QStringList({"Bert", "Zed"}));
}

TEST_F(Recipients, ManyRepeatsListTwentyAndKeepTheVariables) {
    Load();
    // This row goes in first and is the only one with variables, so its place and its last column
    // show afterwards whether whole records survive the rewriting.
    window->AppendRecipientRow("keep", "0049170009", "v1", "v2", "v3");
    for (int i = 0; i < 26; ++i) Add({{"", "0049170001"}});
    // 26 rows share one number: 25 repeats; the empty-named ones are listed by number alone.
    QString list;
    for (int i = 0; i < 20; ++i) list += "0049170001\r\n";
    // The box gives the full count, 25, but lists twenty numbers; text 459 follows the shortened
    // list. The remaining five are counted without being shown.
    prompts.ExpectMessageBox({.textContains = " 25 " + GetLanguageText(1, 456) + "\r\n\r\n" + list +
                                              GetLanguageText(1, 459) + "\r\n\r\n" + GetLanguageText(1, 457)},
                             ui::MsgBoxResult::OK);
    window->cmdDuplicates->click();
    ASSERT_EQ(window->grdRecipients->Rows(), 3);
    EXPECT_EQ(Numbers().size(), 2);
    // 0049170009 sorts after 0049170001, so the row that was added first ends up in row 2, below
    // the one survivor of the 26.
    EXPECT_EQ(window->grdRecipients->TextMatrix(2, 0), "keep");
    EXPECT_EQ(window->grdRecipients->TextMatrix(2, 4), "v3");
    ASSERT_EQ(prompts.Shown().size(), 1u);
    EXPECT_TRUE(prompts.Shown()[0].text.startsWith(" 25 "));  // text 455 has no English wording
}

TEST_F(Recipients, RowsWithoutDigitsAllGo) {
    Load();
    Add({{"x", "abc"}, {"y", "---"}});
    // Both rows count, so the number is 2 and not 1: among rows without digits none is kept as the
    // first of its kind, and OK leaves only the title row.
    prompts.ExpectMessageBox({.textContains = " 2 " + GetLanguageText(1, 456)}, ui::MsgBoxResult::OK);
    window->cmdDuplicates->click();
    EXPECT_EQ(window->grdRecipients->Rows(), 1);
}

TEST_F(Recipients, GermanQuestionBeginsWithItsOwnText) {
    // The language setting is stored before Load so that the window starts with it and the texts
    // of language 2 are used.
    folder.PutSetting("Language", "2");
    Load();
    Add({{"a", "1"}, {"b", "1"}, {"c", "1"}});
    prompts.ExpectMessageBox({.textContains = GetLanguageText(2, 455) + " 2 " + GetLanguageText(2, 456)},
                             ui::MsgBoxResult::Cancel);
    window->mnuDuplicates02->trigger();
    // The menu item is remembered as the last command even though the question was cancelled. The
    // phone book's own remembered command stays at 1.
    EXPECT_EQ(window->RecipientsLastCommand, 6);
    EXPECT_EQ(window->PhonebookLastCommand, 1);
}

// The steps build on each other: each right click expects the default item that the commands
// before it left behind, so they can't be reordered. In the popup expectations the second name is
// the default item and the third is the item chosen, with an empty one where nothing is chosen.
TEST_F(Recipients, PopupMenusShowTheirItemsAndRememberTheLastCommand) {
    Load({{"Anna", "0049170001"}});
    EXPECT_EQ(ItemNames(window->mnuEditTop01),
              QStringList({"mnuMarkAll01", "-", "mnuAddRecipientsFromPhonebook01", "mnuDelete", "-", "mnuCopy01"}));
    EXPECT_EQ(ItemNames(window->mnuEditTop02), QStringList({"mnuMarkAll02", "-", "mnuRemoveFromRecipientList02",
                                                            "mnuClearList02", "mnuDuplicates02", "-", "mnuCopy02"}));
    // Both start on Select all; a right click opens the menu with the remembered default.
    prompts.ExpectPopupMenu("mnuEditTop02", "mnuMarkAll02", "");
    RightClick(*window->grdRecipients);
    prompts.ExpectPopupMenu("mnuEditTop01", "mnuMarkAll01", "mnuCopy01");
    RightClick(*window->grdPhonebook);
    // Copying in the phone book leaves Add there and Select all in the recipients.
    prompts.ExpectPopupMenu("mnuEditTop01", "mnuAddRecipientsFromPhonebook01", "mnuAddRecipientsFromPhonebook01");
    RightClick(*window->grdPhonebook);
    EXPECT_EQ(Names(), QStringList({"Anna"}));
    prompts.ExpectPopupMenu("mnuEditTop02", "mnuMarkAll02", "mnuCopy02");
    // Choosing Copy here makes Copy the next default of this menu, unlike in the phone book, where
    // copying left Add as the default.
    RightClick(*window->grdRecipients);
    window->grdRecipients->SetRow(1);
    prompts.ExpectPopupMenu("mnuEditTop02", "mnuCopy02", "mnuRemoveFromRecipientList02");
    RightClick(*window->grdRecipients);
    EXPECT_EQ(window->grdRecipients->Rows(), 1);
    prompts.ExpectPopupMenu("mnuEditTop02", "mnuRemoveFromRecipientList02", "");
    RightClick(*window->grdRecipients);
    prompts.ExpectPopupMenu("mnuEditTop01", "mnuMarkAll01", "");
    // The phone book's default was Add a few steps ago. After the commands in the recipients menu
    // it is back on Select all, so a command in one grid can also change the other's default.
    RightClick(*window->grdPhonebook);
    // The Delete item of the phone book leaves Delete and Remove.
    prompts.ExpectMessageBox({}, ui::MsgBoxResult::Cancel);
    window->mnuDelete->trigger();
    EXPECT_EQ(window->PhonebookLastCommand, 3);
    EXPECT_EQ(window->RecipientsLastCommand, 6);
    // The buttons leave the defaults alone.
    window->cmdClearList->click();
    EXPECT_EQ(window->RecipientsLastCommand, 6);
}

TEST_F(Recipients, PhonebookGridKeysAndDoubleClick) {
    Load({{"Anna", "0049170001"}, {"Bert", "0049170002"}});
    ui::FlexGrid& grid = *window->grdPhonebook;
    grid.SetRow(2);
    PressKey(&grid, Qt::Key_Return);
    EXPECT_EQ(Names(), QStringList({"Bert"}));
    PressKey(&grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid.Row(), 1);
    // Select all starts at column 1 in this grid, whereas in the recipients grid it starts at
    // column 0.
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(grid.RowSel(), 2);
    emit grid.DblClick();
    // The double click adds the whole selection, not just the current row: Anna and Bert both
    // follow the Bert added by Return.
    EXPECT_EQ(Names(), QStringList({"Bert", "Anna", "Bert"}));
    // Delete asks before it deletes; the "<<" button passes Delete on to the phone book grid.
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 208) + " 2 " + GetLanguageText(1, 209)},
                             ui::MsgBoxResult::Cancel);
    // Both rows are still selected from Ctrl+A, so the question speaks of 2 entries. Cancel leaves
    // the phone book with both.
    PressKey(window->cmdAddRecipientsFromPhonebook, Qt::Key_Delete);
    EXPECT_EQ(PhonebookRows(), 2);
    // A double click in the recipients grid removes the current row.
    window->grdRecipients->SetRow(2);
    emit window->grdRecipients->DblClick();
    // Row 2 was the Anna between the two Berts, so only that row goes; the equal rows on either
    // side stay.
    EXPECT_EQ(Names(), QStringList({"Bert", "Bert"}));
}

TEST_F(Recipients, ImportButtonOpensTheTextImportOverTheWindow) {
    Load();
    QString shown;
    QWidget* owner = nullptr;
    // The hook receives the form while the click is being handled, so its name and owner are read
    // there and kept in locals for the checks after the click.
    ui::SetModalHook([&](QWidget* form) {
        shown = form->objectName();
        owner = ui::ModalOwner(form);
    });
    window->cmdImportRecipientsFromFile->click();
    EXPECT_EQ(shown, "frmImport");
    EXPECT_EQ(owner, window.get());
}

/*
 * Drives the template list, its editor, the buttons beside them and the character counters of a
 * loaded main window, and checks the results in the Templates table as well as in the widgets. A
 * test fills the table first, or leaves it empty, then loads the window and works it through
 * clicks, row changes and text. The window keeps the ID of the loaded template in
 * CurrentTemplateID, and that ID decides whether Save updates a row or adds one. Answers to delete
 * questions have to be queued in prompts before the click that raises them.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <optional>

#include "EmptyLineSelections.h"
#include "OtherConnection.h"
#include "RecipientsTestSupport.h"
#include "foundation/LanguageTexts.h"
#include "ui/FlexGrid.h"

using namespace client;
using rcptest::MainWindowFixture;

namespace {

class Templates : public MainWindowFixture {
protected:
    // Stores the templates, then loads the window.
    void LoadWith(std::initializer_list<const char*> messages) {
        {
            // The inner block closes this connection before Load runs.
            db::Database d = folder.Open();
            for (const char* m : messages) d.Execute("INSERT INTO Templates (Message) VALUES (?)", {QString(m)});
        }
        Load();
    }
    QStringList Stored() {
        // Reads through a connection of its own, so the result is what reached the database, not
        // what the window holds in memory.
        db::Database d = folder.Open();
        QStringList messages;
        for (db::Recordset rs(d, "SELECT Message FROM Templates ORDER BY ID"); !rs.Eof(); rs.MoveNext())
            messages << rs.Value(0).toString();
        return messages;
    }
    // Comparing this with Stored shows whether the grid was brought up to date after a change.
    QStringList Listed() const { return Column(*window->grdTemplates, 1); }
};

}  // namespace

TEST_F(Templates, SaveWritesTheLoadedTemplateOrAddsOne) {
    LoadWith({"first", "second"});
    // Nothing loaded yet: Save adds the editor's text and changes no template.
    window->txtTemplateMessage->setPlainText("new one");
    window->cmdTemplateSave->click();
    EXPECT_EQ(Stored(), QStringList({"first", "second", "new one"}));
    EXPECT_EQ(Listed(), Stored());
    // Zero means no template is loaded. Adding through Save leaves it at zero, unlike
    // cmdTemplateAddnew, after which Save changes the row just added.
    EXPECT_EQ(window->CurrentTemplateID, 0);

    // Row 0 is the heading, so row 2 is the second template. Moving the row is enough to load it
    // into the editor.
    window->grdTemplates->SetRow(2);
    EXPECT_EQ(window->txtTemplateMessage->toPlainText(), "second");
    window->txtTemplateMessage->setPlainText("second\nline");
    window->cmdTemplateSave->click();
    EXPECT_EQ(Stored(), QStringList({"first", "second\r\nline", "new one"}));  // stored with CR LF

    // After the loaded template was deleted, Save adds a new one instead of changing another.
    SelectRows(*window->grdTemplates, 2, 2);
    // The question carries the number of selected templates between two language texts, here 1.
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 208) + " 1 " + GetLanguageText(1, 209),
                              .buttons = ui::MsgBoxButtons::OKCancel,
                              .icon = ui::MsgBoxIcon::Question},
                             ui::MsgBoxResult::OK);
    window->cmdTemplateDelete->click();
    EXPECT_EQ(Stored(), QStringList({"first", "new one"}));
    EXPECT_EQ(window->txtTemplateMessage->toPlainText(), "second\nline");  // the editor keeps its text
    window->cmdTemplateSave->click();
    EXPECT_EQ(Stored(), QStringList({"first", "new one", "second\r\nline"}));
}

TEST_F(Templates, ListOfManyPagesLoadsSavesAndDeletesTheChosenTemplates) {
    // 600 templates: more than two pages of the data control's recordset.
    {
        db::Database d = folder.Open();
        d.Execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
            "INSERT INTO Templates (Message) SELECT 'Template ' || i FROM n");
    }
    Load();
    ui::FlexGrid& grid = *window->grdTemplates;
    // 600 templates and the heading row.
    ASSERT_EQ(grid.Rows(), 601);
    grid.SetRow(550);
    EXPECT_EQ(window->txtTemplateMessage->toPlainText(), "Template 550");
    window->txtTemplateMessage->setPlainText("Changed 550");
    window->cmdTemplateSave->click();
    QStringList expected = Stored();
    EXPECT_EQ(expected.size(), 600);
    // Grid row 550 is list index 549, because the list has no heading.
    EXPECT_EQ(expected[549], "Changed 550");
    SelectRows(grid, 590, 600);
    prompts.ExpectMessageBox({.textContains = " 11 "}, ui::MsgBoxResult::OK);
    window->cmdTemplateDelete->click();
    // Rows 590 to 600 are 11 templates, both ends included, and begin at index 589; the 589 before
    // them must remain.
    expected.erase(expected.begin() + 589, expected.end());
    EXPECT_EQ(Stored(), expected);
    EXPECT_EQ(Listed(), expected);
}

TEST_F(Templates, AddStoresTheEditorAndRemembersTheNewTemplate) {
    LoadWith({});
    window->txtTemplateMessage->clear();
    window->cmdTemplateAddnew->click();  // an empty template is stored too
    window->txtTemplateMessage->setPlainText("hello");
    window->cmdTemplateAddnew->click();
    EXPECT_EQ(Stored(), QStringList({"", "hello"}));
    EXPECT_EQ(Listed(), Stored());  // listed last
    // Save changes the template added last.
    window->txtTemplateMessage->setPlainText("hello again");
    // Still two rows afterwards: Save updated "hello" and did not add a third.
    window->cmdTemplateSave->click();
    EXPECT_EQ(Stored(), QStringList({"", "hello again"}));
}

TEST_F(Templates, DeleteAsksAndTakesTheSelectedRows) {
    LoadWith({});
    window->cmdTemplateDelete->click();  // an empty list: nothing is asked
    window->txtTemplateMessage->setPlainText("x");
    // Three templates with the same text give three separate rows.
    for (int i = 0; i < 3; ++i) window->cmdTemplateAddnew->click();
    // The selection runs upwards, from row 3 to row 1, and must still count as 3.
    SelectRows(*window->grdTemplates, 3, 1);
    prompts.ExpectMessageBox({.textContains = " 3 "}, ui::MsgBoxResult::Cancel);
    window->cmdTemplateDelete->click();
    // Cancel leaves the table as it was.
    EXPECT_EQ(Stored().size(), 3);
    SelectRows(*window->grdTemplates, 3, 1);
    prompts.ExpectMessageBox({.textContains = " 3 "}, ui::MsgBoxResult::OK);
    window->cmdTemplateDelete->click();
    EXPECT_TRUE(Stored().isEmpty());
    EXPECT_EQ(window->grdTemplates->Rows(), 1);

    // A selection in blocks takes their rows, not those between them.
    for (const char* m : {"a", "b", "c", "d"}) {
        window->txtTemplateMessage->setPlainText(m);
        window->cmdTemplateAddnew->click();
    }
    // Rows 1, 3 and 4 hold a, c and d, hence 3 in the question; the span from 1 to 4 would give 4
    // and take b too.
    window->grdTemplates->SelectRowBlocks({{1, 1}, {3, 4}}, false, 1, 1);
    prompts.ExpectMessageBox({.textContains = " 3 "}, ui::MsgBoxResult::OK);
    window->cmdTemplateDelete->click();
    EXPECT_EQ(Stored(), QStringList({"b"}));
}

TEST_F(Templates, CounterOfTheEditor) {
    LoadWith({});
    const QString left = GetLanguageText(1, 221) + " ";
    const QString parts = GetLanguageText(1, 222) + " ";
    struct Case {
        QString text;
        QString charsLeft, neededParts;
    } cases[] = {
        {"", "160", "1"},
        {QString(159, 'a'), "1", "1"},
        {QString(160, 'a'), "0", "1"},
        {QString(161, 'a'), "145", "2"},
        {QString(306, 'a'), "0", "2"},
        {QString(307, 'a'), "152", "3"},
        {QString(158, 'a') + "\n", "0", "1"},  // a line break counts two
        {"Hello <Name>", GetLanguageText(1, 239), GetLanguageText(1, 239)},
        {"Hallo <" + GetLanguageText(2, 213) + ">", GetLanguageText(1, 239), GetLanguageText(1, 239)},
    };
    // One part holds 160 characters, but several parts hold 153 each: 161 characters need two
    // parts, and 2 * 153 - 161 leaves 145; 307 need three, and 459 - 307 leaves 152. Empty text
    // still counts as one part. With a field in angle brackets both labels show a text in place of
    // a number, also when the field name comes from language 2 while the labels are in language 1.
    for (const Case& c : cases) {
        window->txtTemplateMessage->setPlainText(c.text);
        EXPECT_EQ(window->lblCharsLeftTemplate->text(), left + c.charsLeft) << c.text.size();
        EXPECT_EQ(window->lblNeededPartsTemplate->text(), parts + c.neededParts) << c.text.size();
    }
    // The language switch empties both counters.
    window->mnuLanguage[2]->trigger();
    // The last case left text in both labels, so the switch must have cleared them, captions
    // included.
    EXPECT_TRUE(window->lblCharsLeftTemplate->text().isEmpty());
    EXPECT_TRUE(window->lblNeededPartsTemplate->text().isEmpty());
}

TEST_F(Templates, CopyReplacesTheMessage) {
    LoadWith({"from the list"});
    window->txtSMS->setPlainText("old text");
    // The click is emitted without moving the row, so it loads the row that is already current.
    emit window->grdTemplates->Click();
    EXPECT_EQ(window->txtTemplateMessage->toPlainText(), "from the list");
    window->cmdTemplateCopy->click();
    EXPECT_EQ(window->txtSMS->toPlainText(), "from the list");
}

// Delete and the loading of a template on a selection beside empty lines (templates another
// program deleted before the grid read their rows): the question counts the templates the grid
// shows, exactly those are deleted, and an empty line loads nothing.
TEST_F(Templates, DeleteAndLoadingBesideEmptyLinesTakeExactlyTheTemplatesShown) {
    using mwtest::EmptyLineSelection;
    LoadWith({});
    ui::FlexGrid& grid = *window->grdTemplates;
    const auto storedIds = [this] {
        std::vector<int> ids;
        db::Database d = folder.Open();
        for (db::Recordset rs(d, "SELECT ID FROM Templates ORDER BY ID"); !rs.Eof(); rs.MoveNext())
            ids.push_back(rs.Value(0).toInt());
        return ids;
    };
    for (const EmptyLineSelection& s : mwtest::EmptyLineSelections()) {
        SCOPED_TRACE(s.what);
        mwtest::OtherConnection other(folder.DatabasePath());
        // Each round rebuilds the table with explicit IDs 1 to 600, so ID, grid row and the number
        // in the text agree.
        other.Execute(
            "DELETE FROM Templates; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
            "INSERT INTO Templates (ID, Message) SELECT i, 'Template ' || i FROM n");
        // The rows were changed through another connection; the refresh makes the window read them
        // before the next deletion.
        window->dtaTemplates.Refresh();
        // Loads a known template, so that a later click on an empty line has something to leave
        // unchanged.
        grid.SetRow(5);
        ASSERT_EQ(window->CurrentTemplateID, 5);
        // No refresh follows this deletion, so the grid keeps lines whose records are gone.
        other.Execute(QString("DELETE FROM Templates WHERE ID ") + mwtest::kUnreadRecordsDeleted);
        mwtest::ExpectEmptyLines(grid);
        // A fatal assertion inside a helper returns only from that helper, so the test has to stop
        // itself.
        if (HasFatalFailure()) return;

        mwtest::Select(grid, s, 1, 1);
        // Taken after the selection is made, since selecting can itself load a template.
        const int before = window->CurrentTemplateID;
        emit grid.Click();
        // The row at the end of the selection decides what the click loads. On an empty line there
        // is no key, and both the ID and the editor text must stay at the earlier template.
        const std::optional<int> end = mwtest::KeyShownAt(grid.RowSel());
        EXPECT_EQ(window->CurrentTemplateID, end.value_or(before));
        EXPECT_EQ(window->txtTemplateMessage->toPlainText(), QString("Template %1").arg(end.value_or(before)));

        // A selection of empty lines only has no keys, so no question is queued for it.
        if (!s.keys.empty())
            prompts.ExpectMessageBox(
                {.textContains =
                     QString("%1 %2 %3").arg(GetLanguageText(1, 208)).arg(s.keys.size()).arg(GetLanguageText(1, 209))},
                ui::MsgBoxResult::OK);
        window->cmdTemplateDelete->click();
        // Checked within the round, so a question that never appeared is reported under this
        // selection's trace.
        prompts.VerifyAllShown();
        EXPECT_EQ(storedIds(), mwtest::KeysLeftAfter(s.keys));
    }
}

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <sqlite3.h>
#include <QAction>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <functional>

#include "EmptyLineSelections.h"
#include "OtherConnection.h"
#include "RecipientsTestSupport.h"
#include "db/StatementYield.h"
#include "db/Transaction.h"
#include "foundation/LanguageTexts.h"
#include "mainwindow/CoalescedSearch.h"
#include "mainwindow/Phonebook.h"
#include "mainwindow/frmPhonebookAddNew.h"

using namespace client;
using rcptest::MainWindowFixture;

namespace {

class Phonebook : public MainWindowFixture {
protected:
    QStringList Names() const { return Column(*window->grdPhonebook, 1); }
    QString Caption(int count) const {
        return GetLanguageText(state.Language, 892).replace("<\?\?\?>", QString::number(count));
    }
    QStringList EditorTexts() const {
        return {window->txtPhonebookName->text(), window->txtPhonebookPhoneNumber->text(),
                window->txtPhonebookVariableField[1]->text(), window->txtPhonebookVariableField[2]->text(),
                window->txtPhonebookVariableField[3]->text()};
    }
    QStringList Stored(int id) {
        db::Database d = folder.Open();
        db::Recordset rs(d, "SELECT sName, sNumber, Variable1, Variable2, Variable3 FROM Phonebook WHERE ID = ?", {id});
        if (rs.Eof()) return {};
        QStringList texts;
        for (int i = 0; i < 5; ++i) texts << rs.Value(i).toString();
        return texts;
    }
    void SetEditor(const QStringList& texts) {
        window->txtPhonebookName->setText(texts[0]);
        window->txtPhonebookPhoneNumber->setText(texts[1]);
        for (int n = 1; n <= 3; ++n) window->txtPhonebookVariableField[n]->setText(texts[1 + n]);
    }
};

}  // namespace

TEST(PhonebookQuery, SearchTextIsABoundPatternWithoutApostrophes) {
    ClientState state;
    state.PhonebookSortMode = 7;  // out of range: back to 1
    frmSMSVantor::PhonebookQuery q = BuildPhonebookQuery(state, "Rock'n roll");
    EXPECT_EQ(state.PhonebookSortMode, 1);
    EXPECT_TRUE(q.sql.endsWith(" order by sName asc"));
    ASSERT_EQ(q.params.size(), 5);
    for (const QVariant& p : q.params) EXPECT_EQ(p.toString(), "*Rockn roll*");
    EXPECT_FALSE(q.sql.contains("Rock"));
    q = BuildPhonebookQuery(state, "");
    EXPECT_TRUE(q.params.isEmpty());
    EXPECT_FALSE(q.sql.contains("WHERE"));
    const struct {
        int16_t mode;
        const char* clause;
    } sorts[] = {{2, " order by sName desc"}, {3, " order by sNumber asc"}, {4, " order by sNumber desc"}};
    for (const auto& s : sorts) {
        state.PhonebookSortMode = s.mode;
        EXPECT_EQ(GetPhonebookSortClause(state), s.clause);
    }
}

TEST_F(Phonebook, SearchNarrowsTheGridAndCountsTheRows) {
    Load({{"Rockn roll band", "0049170001"},
          {"anna", "0049170002", "", "Frau"},
          {"Bert", "0041790003"},
          {"Cleo", "0049170004", "", "", "FRAUKE"},
          {"Dora", "0049170005", "Kiki"}});
    EXPECT_EQ(Names(), QStringList({"anna", "Bert", "Cleo", "Dora", "Rockn roll band"}));  // by name, case-blind
    EXPECT_EQ(window->fraPhonebook->title(), Caption(5));
    EXPECT_EQ(window->grdPhonebook->TextMatrix(0, 3), GetLanguageText(1, 213));

    struct Case {
        QString text;
        QStringList names;
    } cases[] = {
        {"Rock'n", {"Rockn roll band"}},  // the apostrophe is removed
        {"frau", {"anna", "Cleo"}},       // any field, anywhere in it, without regard to case
        {"IK", {"Dora"}},
        {"790", {"Bert"}},
        {"nd", {"Rockn roll band"}},
        {"0049170?0[24]", {"anna", "Cleo"}},  // the database's wildcards keep their meaning
        {"nobody", {}},
        {"", {"anna", "Bert", "Cleo", "Dora", "Rockn roll band"}},
    };
    for (const Case& c : cases) {
        window->txtFilter->setText(c.text);
        EXPECT_EQ(Names(), c.names) << c.text.toStdString();
        EXPECT_EQ(window->fraPhonebook->title(), Caption(c.names.size())) << c.text.toStdString();
        EXPECT_TRUE(window->txtFilter->isEnabled());
    }

    // A pattern the database refuses keeps the grid as it was, quietly.
    window->txtFilter->setText("Bert");
    window->txtFilter->setText("Bert[");
    EXPECT_EQ(Names(), QStringList({"Bert"}));
    EXPECT_TRUE(window->txtFilter->isEnabled());
}

TEST_F(Phonebook, EditorFollowsTheGridAndSaveWritesTheRecord) {
    Load({{"Anna", "0049170001", "A1", "A2", "A3"}, {"Bert", "0049170002"}, {"Cleo", "0049170003"}});
    EXPECT_EQ(EditorTexts(), QStringList({"Anna", "0049170001", "A1", "A2", "A3"}));  // at start-up
    window->grdPhonebook->SetRow(3);
    EXPECT_EQ(EditorTexts(), QStringList({"Cleo", "0049170003", "", "", ""}));
    const int cleo = window->CurrentPhonebookID();

    SelectRows(*window->grdPhonebook, 2, 3);
    window->grdPhonebook->SetColSel(2);
    emit window->grdPhonebook->Click();  // the selection end row is loaded
    EXPECT_EQ(window->CurrentPhonebookID(), cleo);
    SetEditor({" Cleo ", "+49 170", "x", "", "z"});
    window->cmdUpdate->click();
    EXPECT_EQ(Stored(cleo), QStringList({" Cleo ", "+49 170", "x", "", "z"}));  // as typed
    EXPECT_EQ(PhonebookRows(), 3);
    // The selection stays on its records and on no other: " Cleo " now sorts first, Bert (where
    // the selection began) is the last row, and Anna between them is not selected.
    EXPECT_EQ(window->grdPhonebook->TextMatrix(1, 1), " Cleo ");
    EXPECT_EQ(window->grdPhonebook->Row(), 3);
    EXPECT_EQ(window->grdPhonebook->RowSel(), 1);
    EXPECT_EQ(window->grdPhonebook->TextMatrix(3, 1), "Bert");
    EXPECT_EQ(window->grdPhonebook->SelectedRowBlocks(), (std::vector<ui::FlexGrid::RowBlock>{{1, 1}, {3, 3}}));
    EXPECT_EQ(window->grdPhonebook->ColSel(), 2);
}

// Every command on the phone book's selection takes the contacts of its blocks and none between
// them, whichever way the selection came apart: a Save that moves the renamed contact to the end
// of the sorted list, or another program adding a contact between the selected ones before a Save.
TEST_F(Phonebook, EveryCommandOnASelectionInTwoBlocksTakesExactlyItsContacts) {
    Load();
    ui::FlexGrid& grid = *window->grdPhonebook;
    const auto name = [](int i) { return QString("Name %1").arg(i, 4, 10, QLatin1Char('0')); };
    struct Split {
        const char* what;
        std::vector<ui::FlexGrid::RowBlock> blocks;
        QStringList selected;
    };
    QStringList renamed;
    for (int i = 3; i <= 11; ++i) renamed << name(i);
    QStringList between;
    for (int i = 3; i <= 12; ++i) between << name(i);
    const Split splits[] = {
        {"renamed and re-sorted", {{3, 11}, {40, 40}}, renamed + QStringList{"Zed 0012"}},
        {"another program added a contact between", {{3, 7}, {9, 13}}, between},
    };
    // "Name 0003" to "Name 0012" selected from the top (the editor loads "Name 0012"), then split.
    const auto select = [&](const Split& split) {
        mwtest::OtherConnection other(folder.DatabasePath());
        other.Execute("DELETE FROM Phonebook; DELETE FROM sqlite_sequence WHERE name = 'Phonebook'");
        other.Execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) INSERT INTO Phonebook "
            "(sName, sNumber, bInvalidNumber) SELECT printf('Name %04d', i), '0049170' || i, 0 FROM n");
        window->RefreshPhonebook();
        window->cmdClearList->click();
        grid.SetRow(3);
        grid.SetCol(1);
        grid.SetRowSel(12);
        grid.SetColSel(1);
        emit grid.Click();
        ASSERT_EQ(window->txtPhonebookName->text(), name(12));
        if (split.blocks.back().first == 40) {
            window->txtPhonebookName->setText("Zed 0012");
        } else {
            other.Execute("INSERT INTO Phonebook (sName, sNumber, bInvalidNumber) VALUES ('Name 0007a', '0049', 0)");
        }
        window->cmdUpdate->click();
        ASSERT_EQ(grid.SelectedRowBlocks(), split.blocks);
    };
    const auto remaining = [&] {
        QStringList names;
        db::Database d = folder.Open();
        for (db::Recordset rs(d, "SELECT sName FROM Phonebook ORDER BY sName"); !rs.Eof(); rs.MoveNext())
            names << rs.Value(0).toString();
        return names;
    };
    struct Command {
        const char* what;
        std::function<void()> run;
        bool deletes = false;
        bool copies = false;
    };
    const Command commands[] = {
        {"the << button", [&] { window->cmdAddRecipientsFromPhonebook->click(); }},
        {"Enter", [&] { PressKey(&grid, Qt::Key_Return); }},
        {"the popup's add item",
         [&] {
             window->PhonebookLastCommand = 2;
             prompts.ExpectPopupMenu("mnuEditTop01", "mnuAddRecipientsFromPhonebook01",
                                     "mnuAddRecipientsFromPhonebook01");
             RightClick(grid);
         }},
        {"a double click", [&] { emit grid.DblClick(); }},
        {"Delete",
         [&] {
             prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 208) + " 10 "}, ui::MsgBoxResult::OK);
             window->cmdDelete->click();
         },
         true},
        {"Copy", [&] { PressKey(&grid, Qt::Key_C, Qt::ControlModifier); }, false, true},
    };
    for (const Split& split : splits) {
        for (const Command& command : commands) {
            SCOPED_TRACE(std::string(split.what) + ", " + command.what);
            select(split);
            if (HasFatalFailure()) return;
            const QStringList before = remaining();
            QGuiApplication::clipboard()->setText("before");
            command.run();
            prompts.VerifyAllShown();
            if (command.deletes) {
                QStringList left = before;
                for (const QString& n : split.selected) left.removeOne(n);
                EXPECT_EQ(remaining(), left);
            } else if (command.copies) {
                EXPECT_EQ(QGuiApplication::clipboard()->text(),
                          (QStringList{grid.TextMatrix(0, 1)} + split.selected).join("\r\n"));
            } else {
                EXPECT_EQ(Column(*window->grdRecipients, 0), split.selected);
                EXPECT_EQ(remaining(), before);
            }
        }
    }
}

TEST_F(Phonebook, EveryCommandReachesItsRecordOnAnyPageWhileAnotherProgramDeletes) {
    // 600 records (more than two pages of the data control's recordset), in name order as stored.
    {
        db::Database d = folder.Open();
        d.Execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
            "INSERT INTO Phonebook (sName, sNumber, bInvalidNumber) SELECT printf('Name %03d', i), '0049' || i, 0 FROM "
            "n");
    }
    Load();
    ui::FlexGrid& grid = *window->grdPhonebook;
    ASSERT_EQ(grid.Rows(), 601);
    // The editor loads the record of a row past the first pages.
    grid.SetRow(550);
    EXPECT_EQ(window->txtPhonebookName->text(), "Name 550");
    EXPECT_EQ(window->CurrentPhonebookID(), 550);

    // Another program deletes the first hundred records; Save keeps the selection on its records.
    mwtest::OtherConnection(folder.DatabasePath()).Execute("DELETE FROM Phonebook WHERE ID <= 100");
    SelectRows(grid, 550, 560);
    window->txtPhonebookName->setText("Name 550 b");
    window->cmdUpdate->click();
    EXPECT_EQ(Stored(550)[0], "Name 550 b");
    ASSERT_EQ(grid.Rows(), 501);
    EXPECT_EQ(grid.Row(), 450);
    EXPECT_EQ(grid.TextMatrix(450, 1), "Name 550 b");
    EXPECT_EQ(grid.RowSel(), 460);
    EXPECT_EQ(grid.TextMatrix(460, 1), "Name 560");

    // Delete finds each selected record.
    SelectRows(grid, 480, 490);
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 208) + " 11 "}, ui::MsgBoxResult::OK);
    window->cmdDelete->click();
    EXPECT_EQ(PhonebookRows(), 489);
    EXPECT_TRUE(Stored(580).isEmpty() && Stored(590).isEmpty());
    EXPECT_EQ(Stored(579)[0], "Name 579");
    EXPECT_EQ(Stored(591)[0], "Name 591");

    // A new record is selected where it stands.
    ui::SetModalHook([&](QWidget* form) {
        auto* dialog = qobject_cast<frmPhonebookAddNew*>(form);
        ASSERT_NE(dialog, nullptr);
        dialog->txtPhonebookName->setText("Name 599a");
        dialog->cmdSave->click();
    });
    window->cmdAddNew->click();
    ASSERT_EQ(grid.Rows(), 491);
    EXPECT_EQ(grid.TextMatrix(grid.Row(), 1), "Name 599a");
    EXPECT_EQ(grid.Row(), 489);
    EXPECT_EQ(window->txtPhonebookName->text(), "Name 599a");
}

// Numbers show whole: in the phone book those of the rows shown, however far down (the grid
// scrolls sideways, its other columns keep their widths), and in the recipients list every number,
// whose room comes from the names.
TEST_F(Phonebook, NumbersShowWholeInThePhoneBookAndTheRecipientsList) {
    {
        db::Database d = folder.Open();
        d.Execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
            "INSERT INTO Phonebook (sName, sNumber, bInvalidNumber) SELECT printf('Name %03d', i), "
            "CASE WHEN i > 580 THEN printf('00%017d', i) WHEN i % 7 = 0 THEN printf('00%015d', i) ELSE '0049' || i "
            "END, "
            "0 FROM n");
    }
    Load();
    // The window opens on its first tab; the phone book shows when its tab is chosen.
    window->show();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    window->TabMain->setCurrentIndex(frmSMSVantor::TabRecipients);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    ui::FlexGrid& book = *window->grdPhonebook;
    ASSERT_EQ(book.Rows(), 601);
    const int shown = book.viewport()->height() / book.verticalHeader()->defaultSectionSize();
    ASSERT_GT(shown, 5);
    // The numbers cut short among the rows (none: "").
    const auto numbersCut = [&](ui::FlexGrid& grid, int col, int first, int last) {
        QStringList cut;
        for (int r = first; r <= last && r < grid.Rows(); ++r) {
            if (!grid.CellToolTip(r, col).isEmpty()) cut << grid.TextMatrix(r, col);
        }
        return cut.join(QLatin1Char(' ')).toStdString();
    };
    EXPECT_EQ(numbersCut(book, 2, 1, shown), "");
    const double nameWidth = book.ColWidth(1);
    const double numberWidth = book.ColWidth(2);
    // The last rows hold longer numbers: shown, they widen their column.
    book.SetTopRow(600 - shown + 1);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_EQ(numbersCut(book, 2, 600 - shown + 1, 600), "");
    EXPECT_GT(book.ColWidth(2), numberWidth);
    EXPECT_EQ(book.ColWidth(1), nameWidth);
    // A search shows other rows: the name keeps its width, the numbers shown show whole.
    window->txtFilter->setText("Name 59");
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    ASSERT_EQ(book.Rows(), 11);
    EXPECT_EQ(numbersCut(book, 2, 1, 10), "");
    EXPECT_EQ(book.ColWidth(1), nameWidth);

    ui::FlexGrid& recipients = *window->grdRecipients;
    const double recipientNameWidth = recipients.ColWidth(0);
    window->AppendRecipientRow("Anna Berg", "0049170123");
    window->AppendRecipientRow("Karl", "00000000000000591");
    QApplication::processEvents();
    EXPECT_EQ(numbersCut(recipients, 1, 1, 2), "");
    EXPECT_LT(recipients.ColWidth(0), recipientNameWidth);
    EXPECT_EQ(recipients.horizontalScrollBar()->maximum(), 0);  // the room came from the names
    // Without the long number the names have their room again.
    recipients.RemoveItem(2);
    window->resize(window->width() - 1, window->height());
    QApplication::processEvents();
    window->resize(window->width() + 1, window->height());
    QApplication::processEvents();
    EXPECT_EQ(recipients.ColWidth(0), recipientNameWidth);
}

// Names and numbers longer than the editor's boxes show their start, in each language (the boxes
// are narrowest in Spanish), whether the record is loaded at start-up or picked in the grid.
TEST_F(Phonebook, TheEditorShowsLongTextsFromTheirStart) {
    const QString name = "Dr. Annemarie Berg-Oberholzer von und zu Hohenstein-Ernstthal";
    const QString number = "0049170123456789012";
    for (const char* language : {"3", "2", "1"}) {
        SCOPED_TRACE(language);
        folder.Open().Execute("DELETE FROM Settings");
        folder.PutSetting("Language", language);
        folder.Open().Execute("DELETE FROM Phonebook");
        Load({{name, number, name, "", ""}, {"Bert", "0049170002", "short"}});
        window->show();
        window->TabMain->setCurrentIndex(frmSMSVantor::TabRecipients);
        QApplication::processEvents();
        for (int row : {1, 2}) {  // "Bert" and the long name, as the grid sorts them
            window->grdPhonebook->SetRow(row);
            QApplication::processEvents();
            for (QLineEdit* box :
                 {window->txtPhonebookName, window->txtPhonebookPhoneNumber, window->txtPhonebookVariableField[1]}) {
                SCOPED_TRACE(box->objectName().toStdString() + " row " + std::to_string(row));
                EXPECT_EQ(box->cursorPosition(), 0);  // a box shows the part around its cursor
            }
        }
        ASSERT_EQ(window->txtPhonebookName->text(), name);  // the last row picked
        ASSERT_GT(window->txtPhonebookName->fontMetrics().horizontalAdvance(name),
                  window->txtPhonebookName->width());  // the box does cut it
        // Typing goes on where the cursor is.
        window->txtPhonebookName->setFocus();
        window->txtPhonebookName->end(false);
        QTest::keyClicks(window->txtPhonebookName, "x");
        EXPECT_EQ(window->txtPhonebookName->text(), name + "x");
        EXPECT_EQ(window->txtPhonebookName->cursorPosition(), name.size() + 1);
        window.reset();
        state = ClientState{};
    }
}

TEST_F(Phonebook, SaveWithNothingLoadedAddsARecordAndSelectsIt) {
    Load();
    EXPECT_EQ(window->CurrentPhonebookID(), 0);
    SetEditor({"Zora", "0049170009", "", "", ""});
    window->cmdUpdate->click();
    ASSERT_EQ(window->grdPhonebook->Rows(), 2);
    EXPECT_EQ(window->grdPhonebook->Row(), 1);
    EXPECT_EQ(Stored(window->CurrentPhonebookID()), QStringList({"Zora", "0049170009", "", "", ""}));
    EXPECT_EQ(window->fraPhonebook->title(), Caption(1));
    // Saving again edits that record.
    window->txtPhonebookName->setText("Zora B");
    window->cmdUpdate->click();
    EXPECT_EQ(PhonebookRows(), 1);
}

TEST_F(Phonebook, DeleteAsksForTheSelectedRecords) {
    Load({{"Anna", "1"}, {"Bert", "2"}, {"Cleo", "3"}, {"Dora", "4"}});
    SelectRows(*window->grdPhonebook, 4, 2);
    const QString question = GetLanguageText(1, 208) + " 3 " + GetLanguageText(1, 209);
    prompts.ExpectMessageBox({.textContains = question,
                              .buttons = ui::MsgBoxButtons::OKCancel,
                              .icon = ui::MsgBoxIcon::Question,
                              .defaultButton = ui::MsgBoxDefault::Button1,
                              .caption = state.ApplicationTitle},
                             ui::MsgBoxResult::Cancel);
    window->cmdDelete->click();
    EXPECT_EQ(PhonebookRows(), 4);
    prompts.ExpectMessageBox({.textContains = question}, ui::MsgBoxResult::OK);
    window->cmdDelete->click();
    EXPECT_EQ(Names(), QStringList({"Anna"}));
    EXPECT_EQ(window->fraPhonebook->title(), Caption(1));
    EXPECT_EQ(window->txtPhonebookName->text(), "Anna");  // the editor follows the grid
    EXPECT_EQ(window->PhonebookLastCommand, 0);           // the button leaves the defaults

    window->grdPhonebook->SetRow(0);  // no data row selected: nothing is asked
    window->cmdDelete->click();
}

TEST_F(Phonebook, NewEntryHiddenByTheSearchIsStoredButNotShown) {
    Load({{"Anna", "0049170001"}, {"Bert", "0049170002"}});
    window->txtFilter->setText("Anna");
    bool shown = false;
    ui::SetModalHook([&](QWidget* form) {
        shown = true;
        auto* dialog = qobject_cast<frmPhonebookAddNew*>(form);
        ASSERT_NE(dialog, nullptr);
        dialog->txtPhonebookName->setText("Zora");
        dialog->txtPhonebookPhoneNumber->setText("0049170009");
        dialog->txtPhonebookVariableField[2]->setText("v2");
        dialog->cmdSave->click();
    });
    window->cmdAddNew->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(PhonebookRows(), 3);
    EXPECT_EQ(Names(), QStringList({"Anna"}));
    EXPECT_EQ(window->fraPhonebook->title(), Caption(1));
    // The editor and the current record agree: the row the grid selected instead.
    EXPECT_EQ(window->grdPhonebook->Row(), 1);
    EXPECT_EQ(window->txtPhonebookName->text(), "Anna");
    EXPECT_EQ(Stored(window->CurrentPhonebookID())[0], "Anna");

    // Without a search the new entry is selected and loaded.
    window->txtFilter->clear();
    ui::SetModalHook([&](QWidget* form) {
        auto* dialog = qobject_cast<frmPhonebookAddNew*>(form);
        ASSERT_NE(dialog, nullptr);
        dialog->txtPhonebookName->setText("Berta");
        dialog->cmdSave->click();
    });
    window->cmdAddNew->click();
    EXPECT_EQ(Names(), QStringList({"Anna", "Bert", "Berta", "Zora"}));
    EXPECT_EQ(window->grdPhonebook->Row(), 3);
    EXPECT_EQ(window->txtPhonebookName->text(), "Berta");
    EXPECT_EQ(Stored(window->CurrentPhonebookID())[0], "Berta");
}

TEST_F(Phonebook, NameOfANumberComesFromTheShownQuery) {
    Load({{"Zed", "0049170001"}, {"Anna", "0049170001"}, {"Bert", "0049170002"}});
    struct Case {
        QString filter, number, name;
    } cases[] = {
        {"", "0049170001", "Anna"},                               // the first in name order
        {"", "+49170001", ""},                                    // no normalisation
        {"", "0049170002", "Bert"},   {"Zed", "0049170002", ""},  // hidden by the search
        {"Zed", "0049170001", "Zed"},
    };
    for (const Case& c : cases) {
        window->txtFilter->setText(c.filter);
        EXPECT_EQ(window->GetPhonebookNameByNumber(c.number), c.name) << c.number.toStdString();
    }
}

// A job's unnamed numbers are looked up together; each gets the name its own look-up gives (the
// first record with that number in the shown query's order, case-blind), on a book of more than
// two pages with numbers held by several records, under a search and in every order. The names
// in name order are also checked against the raw rows.
TEST_F(Phonebook, NamesOfManyNumbersAreThoseOfEachNumbersLookUp) {
    struct Row {
        int id;
        QVariant name;
        QString number, variable2;
    };
    std::vector<Row> rows;
    {
        db::Database d = folder.Open();
        db::Transaction tx(d);
        for (int i = 0; i < 1500; ++i) {
            // 600 numbers, each held two or three times, some in another case ("x12" and "X12"),
            // under names that tie but for case (the ID decides), some Null.
            const QString number = (i % 5 == 0 ? QStringLiteral("X%1") : QStringLiteral("x%1")).arg(i % 600);
            const QVariant name = i % 17 == 0 ? QVariant()
                                              : QVariant(QStringLiteral("%1Name %2")
                                                             .arg((i / 600) % 2 ? "a" : "A")
                                                             .arg((i % 600) * 7 % 500, 3, 10, QChar('0')));
            const QString variable2 = QStringLiteral("Salut%1").arg(i % 7);
            d.Execute("INSERT INTO Phonebook (sName, sNumber, Variable2) VALUES (?, ?, ?)", {name, number, variable2});
            rows.push_back({static_cast<int>(d.LastInsertKey()), name, number, variable2});
        }
        tx.Commit();
    }
    Load();
    QStringList numbers;
    for (int n = 0; n < 600; ++n) numbers << QStringLiteral("x%1").arg(n) << QStringLiteral("X%1").arg(n);
    numbers << "x600"
            << "x1'2"
            << ""
            << "0049170001";

    for (const int mode : {1, 2, 3, 4}) {
        for (const QString filter : {"", "Salut3", "nobody"}) {
            state.PhonebookSortMode = static_cast<int16_t>(mode);
            window->txtFilter->setText(filter + "?");
            window->txtFilter->setText(filter);
            const QHash<QString, QString> names = window->GetPhonebookNamesByNumbers(numbers);
            ASSERT_EQ(names.size(), numbers.size());
            for (const QString& number : numbers) {
                EXPECT_EQ(names.value(number), window->GetPhonebookNameByNumber(number))
                    << number.toStdString() << " mode " << mode << " filter " << filter.toStdString();
            }
            if (mode != 1) continue;
            // Name order: by name without regard to case (Null first), then by ID.
            for (const QString& number : numbers) {
                const Row* best = nullptr;
                for (const Row& r : rows) {
                    if (r.number.compare(number, Qt::CaseInsensitive) != 0) continue;
                    if (!filter.isEmpty() && !r.variable2.contains(filter, Qt::CaseInsensitive)) continue;
                    const int order = !best ? -1
                                      : r.name.isNull() || best->name.isNull()
                                          ? int(!r.name.isNull()) - int(!best->name.isNull())
                                          : r.name.toString().compare(best->name.toString(), Qt::CaseInsensitive);
                    if (order < 0 || (order == 0 && r.id < best->id)) best = &r;
                }
                EXPECT_EQ(names.value(number), best ? best->name.toString() : QString())
                    << number.toStdString() << " filter " << filter.toStdString();
            }
        }
    }
}

// Keys typed while a search runs (here posted before it starts, so that they arrive while it
// runs) make one more search when it ends, for the text as it then stands; the grid ends as that
// text's search leaves it, and the window repaints while the searches run.
class PhonebookSearchRuns : public Phonebook {
protected:
    void SetUp() override {
        Phonebook::SetUp();
        {
            db::Database d = folder.Open();
            d.Execute(
                "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 3000) "
                "INSERT INTO Phonebook (sName, sNumber, Variable2) "
                "SELECT 'Name ' || ((x * 7) % 3000), '0049' || x, 'Salut' || (x % 7) FROM n");
        }
        CoalescedSearch::SetYieldInterval(std::chrono::milliseconds(0));  // every chance to repaint
        Load();
        window->show();
        window->TabMain->setCurrentIndex(frmSMSVantor::TabRecipients);
        QApplication::processEvents();
    }
    void TearDown() override {
        CoalescedSearch::SetYieldInterval(std::chrono::milliseconds(30));
        Phonebook::TearDown();
    }
    void PostKeys(const QString& text) {
        for (const QChar c : text) {
            QCoreApplication::postEvent(window->txtFilter, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, c));
            QCoreApplication::postEvent(window->txtFilter, new QKeyEvent(QEvent::KeyRelease, 0, Qt::NoModifier, c));
        }
    }
    // The names the search for the text shows, in name order, read from the file.
    QStringList NamesFor(const QString& text) {
        db::Database d = folder.Open();
        db::Recordset rs(d,
                         "SELECT sName FROM Phonebook WHERE Variable2 LIKE ? OR sName LIKE ? OR sNumber LIKE ? "
                         "ORDER BY sName, ID",
                         QVariantList(3, "*" + text + "*"));
        QStringList names;
        for (; !rs.Eof(); rs.MoveNext()) names << rs.Value(0).toString();
        return names;
    }
};

TEST_F(PhonebookSearchRuns, KeysTypedMeanwhileMakeOneMoreSearchAndTheWindowRepaints) {
    // Paints while a statement of the search is in the middle of a step.
    struct PaintWatch : QObject {
        sqlite3* handle = nullptr;
        int paintsWhileSearching = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint && db::StatementYield::Yielding(handle)) ++paintsWhileSearching;
            return false;
        }
    } watch;
    watch.handle = state.CurrentDatabase.Handle();
    window->grdPhonebook->viewport()->installEventFilter(&watch);

    const int before = window->PhonebookSearches().Searches();
    PostKeys("alut3");
    window->grdPhonebook->viewport()->update();
    QTest::keyClick(window->txtFilter, 'S');
    EXPECT_EQ(window->PhonebookSearches().Searches() - before, 2);  // "S", then "Salut3"
    EXPECT_FALSE(window->PhonebookSearches().Running());
    EXPECT_GT(watch.paintsWhileSearching, 0);
    EXPECT_EQ(window->txtFilter->text(), "Salut3");
    const QStringList expected = NamesFor("Salut3");
    ASSERT_GT(expected.size(), 400);
    EXPECT_EQ(Names(), expected);  // no row left empty by a paint during the search
    EXPECT_EQ(window->fraPhonebook->title(), Caption(expected.size()));
    EXPECT_TRUE(window->txtFilter->hasFocus());

    // Keys typed while the search runs after a Delete count the same way.
    window->txtFilter->setText("Salut");
    const int beforeDelete = window->PhonebookSearches().Searches();
    SelectRows(*window->grdPhonebook, 1, 1);
    prompts.ExpectMessageBox({.icon = ui::MsgBoxIcon::Question}, ui::MsgBoxResult::OK);
    PostKeys("6");
    window->cmdDelete->click();
    EXPECT_EQ(window->PhonebookSearches().Searches() - beforeDelete, 2);
    EXPECT_EQ(Names(), NamesFor("Salut6"));
}

TEST_F(PhonebookSearchRuns, AWindowClosedWhileASearchRunsClosesWhenItEnds) {
    QCoreApplication::postEvent(window.get(), new QCloseEvent);
    QTest::keyClick(window->txtFilter, 'S');
    EXPECT_TRUE(window->isVisible());  // the search held the database; the close waits
    EXPECT_EQ(Names(), NamesFor("S"));
    QApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(Phonebook, StartUpAndTheLanguageSwitchReadThePhonebookOnce) {
    {
        db::Database d = folder.Open();
        d.Execute("INSERT INTO Phonebook (sName, sNumber) VALUES ('Anna', '1')");
    }
    // The start-up routine refreshes the data control (and with it the grid) once; a language
    // switch gives the grid and the frame their new texts without querying again.
    window = std::make_unique<frmSMSVantor>(state);
    QSignalSpy refreshes(&window->dtaPhonebook, &db::DataControl::Refreshed);
    window->FormLoadWithoutSubClassing(QString());
    EXPECT_EQ(refreshes.count(), 1);
    EXPECT_EQ(window->grdPhonebook->TextMatrix(1, 1), "Anna");
    window->mnuLanguage[2]->trigger();
    EXPECT_EQ(refreshes.count(), 1);
    EXPECT_EQ(window->grdPhonebook->TextMatrix(0, 1), GetLanguageText(2, 196));
    // A search text that the data control does not show yet is searched.
    {
        const QSignalBlocker quiet(window->txtFilter);
        window->txtFilter->setText("nobody");
    }
    window->mnuLanguage[1]->trigger();
    EXPECT_EQ(refreshes.count(), 2);
    EXPECT_EQ(window->grdPhonebook->Rows(), 1);
}

TEST_F(Phonebook, LanguageSwitchGivesTheNewTitles) {
    Load({{"Anna", "1"}});
    window->mnuLanguage[2]->trigger();
    EXPECT_EQ(window->grdPhonebook->TextMatrix(0, 1), GetLanguageText(2, 196));
    EXPECT_EQ(window->grdPhonebook->TextMatrix(0, 4), GetLanguageText(2, 214));
    EXPECT_EQ(window->fraPhonebook->title(), GetLanguageText(2, 892).replace("<\?\?\?>", "1"));
}

TEST_F(Phonebook, ANewEntryOnALockedDatabaseIsReportedAndTheDialogKeepsItsInput) {
    Load({{"Anna", "0049170001"}});
    window->grdRecipients->AddItem("Carl\t0049170003");
    // Another program holds the write lock of the file.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(folder.DatabasePath().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    const QStringList input = {"Zora", "0049170009", "v1", "v2", "v3"};
    bool shown = false;
    ui::SetModalHook([&](QWidget* form) {
        shown = true;
        auto* dialog = qobject_cast<frmPhonebookAddNew*>(form);
        ASSERT_NE(dialog, nullptr);
        dialog->txtPhonebookName->setText(input[0]);
        dialog->txtPhonebookPhoneNumber->setText(input[1]);
        for (int n = 1; n <= 3; ++n) dialog->txtPhonebookVariableField[n]->setText(input[1 + n]);
        prompts.ExpectMessageBox({.textContains = GetLanguageText(state.Language, 207) + "\r\n",
                                  .buttons = ui::MsgBoxButtons::OKOnly,
                                  .icon = ui::MsgBoxIcon::Exclamation});
        dialog->cmdSave->click();
        prompts.VerifyAllShown();
        // The dialog stays with what was typed.
        EXPECT_NE(dialog->result(), QDialog::Accepted);
        QStringList kept = {dialog->txtPhonebookName->text(), dialog->txtPhonebookPhoneNumber->text()};
        for (int n = 1; n <= 3; ++n) kept << dialog->txtPhonebookVariableField[n]->text();
        EXPECT_EQ(kept, input);
        // Once the other program is done, the same input is stored.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        dialog->cmdSave->click();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    });
    window->cmdAddNew->click();
    sqlite3_close(other);
    EXPECT_TRUE(shown);
    // The window lives on with its recipients and the new entry.
    EXPECT_EQ(window->grdRecipients->Rows(), 2);
    EXPECT_EQ(PhonebookRows(), 2);
    EXPECT_EQ(Names(), QStringList({"Anna", "Zora"}));
    EXPECT_EQ(Stored(window->CurrentPhonebookID()), input);
}

namespace {

// Whether the box shows the start of its text: its picture matches, over the width of a prefix
// that fits, the picture of the same box holding only that prefix (a text that fits shows from
// its start). A box scrolled by one pixel differs. The box keeps its text and cursor.
bool ShowsItsStart(QLineEdit& box) {
    QApplication::processEvents();
    const QString text = box.text();
    const int cursor = box.cursorPosition();
    const QImage shown = box.grab().toImage();
    const int room = box.contentsRect().width() - 12;  // the frame and text margins, with room to spare
    int n = text.size();
    while (n > 0 && box.fontMetrics().horizontalAdvance(text.left(n)) > room) --n;
    const int prefixWidth = box.fontMetrics().horizontalAdvance(text.left(n));
    {
        const QSignalBlocker quiet(box);
        box.setText(text.left(n));
        box.setCursorPosition(0);
    }
    const QImage start = box.grab().toImage();
    {
        const QSignalBlocker quiet(box);
        box.setText(text);
        box.setCursorPosition(cursor);
    }
    box.update();
    const QRect compared(0, 0, std::min(prefixWidth, shown.width()), shown.height());
    return shown.copy(compared) == start.copy(compared);
}

}  // namespace

// In Spanish the editor's boxes are narrowest: a long name is cut there (a number of 20 digits
// is not: the number box keeps room for it). Whatever puts a record into the editor (a click on
// its row, a click on it again, a Save of the record), every box shows the start of its value with
// its cursor there, the number box as the others; setting a box to the text it already holds
// moved its cursor, and so what it shows, to the end.
TEST_F(Phonebook, TheNumberBoxShowsTheStartOfItsValueInSpanish) {
    const QString number = "00491700000000590";
    const QString name = "Anna Maria Musterfrau-Beispiel";
    folder.PutSetting("Language", "3");
    Load({{name, number, "Variable eins zwei drei vier", "", ""},
          {"Bert", "00491700000000591", "Variable fünf sechs sieben"},
          {"Cleo", "0049170002", "short"}});
    ASSERT_EQ(state.Language, 3);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->TabMain->setCurrentIndex(frmSMSVantor::TabRecipients);
    QApplication::processEvents();
    ui::FlexGrid& grid = *window->grdPhonebook;
    const auto clickRow = [&](int row) {
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                          grid.visualRect(grid.model()->index(row - grid.FixedRows(), 1)).center());
        QApplication::processEvents();
    };
    const std::vector<QLineEdit*> boxes = {window->txtPhonebookName, window->txtPhonebookPhoneNumber,
                                           window->txtPhonebookVariableField[1]};
    const auto expectStarts = [&](const char* step, const std::vector<QLineEdit*>& which) {
        for (QLineEdit* box : which) {
            SCOPED_TRACE(std::string(step) + " " + box->objectName().toStdString());
            EXPECT_EQ(box->cursorPosition(), 0);
            EXPECT_TRUE(ShowsItsStart(*box));
        }
    };
    // The name is cut in its box, so its start shows only when the box is scrolled to it; the
    // number shows whole.
    ASSERT_GT(window->txtPhonebookName->fontMetrics().horizontalAdvance(name) + 12,
              window->txtPhonebookName->contentsRect().width());
    ASSERT_LT(window->txtPhonebookPhoneNumber->fontMetrics().horizontalAdvance(number) + 12,
              window->txtPhonebookPhoneNumber->contentsRect().width());

    clickRow(1);
    ASSERT_EQ(window->txtPhonebookPhoneNumber->text(), number);
    expectStarts("click", boxes);
    clickRow(2);
    clickRow(2);  // the same record again
    ASSERT_EQ(window->txtPhonebookPhoneNumber->text(), "00491700000000591");
    expectStarts("click again", boxes);

    // A Save of a renamed record (typed, then the Save button clicked): the boxes not typed into
    // show their start; the name box keeps its cursor where the typing left it.
    QTest::mouseClick(window->txtPhonebookName, Qt::LeftButton);
    ASSERT_TRUE(window->txtPhonebookName->hasFocus());
    QTest::keyClick(window->txtPhonebookName, Qt::Key_End);
    QTest::keyClicks(window->txtPhonebookName, "ram");
    QTest::mouseClick(window->cmdUpdate, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(Stored(window->CurrentPhonebookID()).value(0), "Bertram");
    expectStarts("save", {window->txtPhonebookPhoneNumber, window->txtPhonebookVariableField[1]});
    EXPECT_EQ(window->txtPhonebookName->text(), "Bertram");

    // Typing into a box goes on where its cursor is, and a select-all stays.
    QLineEdit& box = *window->txtPhonebookPhoneNumber;
    QTest::mouseClick(&box, Qt::LeftButton);
    ASSERT_TRUE(box.hasFocus());
    QTest::keyClick(&box, Qt::Key_End);
    EXPECT_EQ(box.cursorPosition(), box.text().size());
    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(box.selectedText(), box.text());
    window->txtPhonebookVariableField[1]->selectAll();
    EXPECT_EQ(window->txtPhonebookVariableField[1]->selectedText(), window->txtPhonebookVariableField[1]->text());
}

// Every command on the phone book's selection beside empty lines (contacts another program deleted
// before the grid read their rows) takes exactly the contacts the grid shows, and a click on an
// empty line loads nothing: the editor keeps its record.
TEST_F(Phonebook, EveryCommandOnASelectionBesideEmptyLinesTakesExactlyItsContacts) {
    using mwtest::EmptyLineSelection;
    Load();
    ui::FlexGrid& grid = *window->grdPhonebook;
    const auto name = [](int id) { return QString("Name %1").arg(id, 4, 10, QLatin1Char('0')); };
    const auto names = [&](const std::vector<int>& ids) {
        QStringList texts;
        for (int id : ids) texts << name(id);
        return texts;
    };
    const auto stored = [&] {
        std::vector<int> ids;
        db::Database d = folder.Open();
        for (db::Recordset rs(d, "SELECT ID FROM Phonebook ORDER BY ID"); !rs.Eof(); rs.MoveNext())
            ids.push_back(rs.Value(0).toInt());
        return ids;
    };
    struct Command {
        const char* what;
        std::function<void(const EmptyLineSelection&)> run;
        std::function<void(const EmptyLineSelection&)> check;
    };
    const auto added = [&](const EmptyLineSelection& s) {
        EXPECT_EQ(Column(*window->grdRecipients, 0), names(s.keys));
        EXPECT_EQ(Column(*window->grdRecipients, 1).count(QString()), 0);
        EXPECT_EQ(stored().size(), mwtest::kEmptyLineRecords - 4u);
    };
    const Command commands[] = {
        {"the << button", [&](const EmptyLineSelection&) { window->cmdAddRecipientsFromPhonebook->click(); }, added},
        {"Enter", [&](const EmptyLineSelection&) { PressKey(&grid, Qt::Key_Return); }, added},
        {"the popup's add item",
         [&](const EmptyLineSelection&) {
             window->PhonebookLastCommand = 2;
             prompts.ExpectPopupMenu("mnuEditTop01", "mnuAddRecipientsFromPhonebook01",
                                     "mnuAddRecipientsFromPhonebook01");
             RightClick(grid);
         },
         added},
        {"a double click", [&](const EmptyLineSelection&) { emit grid.DblClick(); }, added},
        {"Delete",
         [&](const EmptyLineSelection& s) {
             if (!s.keys.empty())
                 prompts.ExpectMessageBox({.textContains = QString("%1 %2 %3")
                                                               .arg(GetLanguageText(1, 208))
                                                               .arg(s.keys.size())
                                                               .arg(GetLanguageText(1, 209))},
                                          ui::MsgBoxResult::OK);
             window->cmdDelete->click();
         },
         [&](const EmptyLineSelection& s) { EXPECT_EQ(stored(), mwtest::KeysLeftAfter(s.keys)); }},
        {"Copy",
         [&](const EmptyLineSelection&) {
             QGuiApplication::clipboard()->setText("before");
             PressKey(&grid, Qt::Key_C, Qt::ControlModifier);
         },
         [&](const EmptyLineSelection& s) {
             EXPECT_EQ(QGuiApplication::clipboard()->text(),
                       s.keys.empty() ? QString("before")
                                      : (QStringList{grid.TextMatrix(0, 1)} + names(s.keys)).join("\r\n"));
         }},
        {"a click",
         [&](const EmptyLineSelection&) {
             const int before = window->CurrentPhonebookID();
             emit grid.Click();
             const std::optional<int> end = mwtest::KeyShownAt(grid.RowSel());
             EXPECT_EQ(window->CurrentPhonebookID(), end.value_or(before));
             if (end) EXPECT_EQ(window->txtPhonebookName->text(), name(*end));
         },
         [](const EmptyLineSelection&) {}},
    };
    for (const Command& command : commands) {
        for (const EmptyLineSelection& selection : mwtest::EmptyLineSelections()) {
            SCOPED_TRACE(std::string(command.what) + ", " + selection.what);
            // Contacts 1 to 600 in name order; then another program deletes contacts the grid has
            // not read.
            mwtest::OtherConnection other(folder.DatabasePath());
            other.Execute(
                "DELETE FROM Phonebook; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                "INSERT INTO Phonebook (ID, sName, sNumber, bInvalidNumber) SELECT i, printf('Name %04d', i), "
                "printf('0049170%04d', i), 0 FROM n");
            window->RefreshPhonebook();
            window->cmdClearList->click();
            other.Execute(QString("DELETE FROM Phonebook WHERE ID ") + mwtest::kUnreadRecordsDeleted);
            mwtest::ExpectEmptyLines(grid);
            if (HasFatalFailure()) return;
            mwtest::Select(grid, selection, 1, 1);
            command.run(selection);
            prompts.VerifyAllShown();
            command.check(selection);
        }
    }
}

// The grid keeps at most a few thousand rows read: a selection of more is read past that, and a
// row read again then may be gone. A contact another program deletes after the grid showed it
// (here the fifth row, and the last one) is left out, whether the grid still keeps the row as it
// was shown or not, and never read as an empty line, by "<<" and by Copy of the whole phone book.
TEST_F(Phonebook, ASelectionOfMoreRowsThanTheGridKeepsNeverReadsAContactDeletedMeanwhileAsEmpty) {
    Load();
    ui::FlexGrid& grid = *window->grdPhonebook;
    constexpr int kContacts = 2100;
    mwtest::OtherConnection other(folder.DatabasePath());
    other.Execute(
        QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO Phonebook (ID, sName, sNumber, bInvalidNumber) SELECT i, printf('Name %04d', i), "
                "printf('0049170%04d', i), 0 FROM n")
            .arg(kContacts));
    // Each line of contacts (name, number, ...) is one of the contacts as stored, whole.
    const auto expectContacts = [&](const std::vector<QStringList>& lines) {
        EXPECT_EQ(lines.size(), kContacts - 2u);
        QSet<QString> names;
        for (const QStringList& cells : lines) {
            ASSERT_GE(cells.size(), 2);
            ASSERT_TRUE(cells[0].startsWith("Name ")) << cells.join('|').toStdString();
            EXPECT_EQ(cells[1], "0049170" + cells[0].mid(5));
            names.insert(cells[0]);
        }
        EXPECT_EQ(names.size(), static_cast<qsizetype>(lines.size()));
        EXPECT_FALSE(names.contains("Name 0005"));
        EXPECT_FALSE(names.contains("Name 2100"));
    };
    const struct {
        const char* what;
        std::function<std::vector<QStringList>()> run;
    } commands[] = {
        {"<<",
         [&] {
             window->cmdClearList->click();
             window->cmdAddRecipientsFromPhonebook->click();
             std::vector<QStringList> lines;
             const ui::FlexGrid& recipients = *window->grdRecipients;
             for (int r = 1; r < recipients.Rows(); ++r)
                 lines.push_back({recipients.TextMatrix(r, 0), recipients.TextMatrix(r, 1)});
             return lines;
         }},
        {"Copy",
         [&] {
             PressKey(&grid, Qt::Key_C, Qt::ControlModifier);
             QStringList copied = QGuiApplication::clipboard()->text().split("\r\n");
             EXPECT_EQ(copied.takeFirst().section('\t', 0, 0), grid.TextMatrix(0, 1));
             std::vector<QStringList> lines;
             for (const QString& line : copied) lines.push_back(line.split('\t'));
             return lines;
         }},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.what);
        other.Execute("DELETE FROM Phonebook WHERE ID IN (5, 2100)");
        other.Execute(
            "INSERT INTO Phonebook (ID, sName, sNumber, bInvalidNumber) VALUES (5, 'Name 0005', '00491700005', 0), "
            "(2100, 'Name 2100', '00491702100', 0)");
        window->RefreshPhonebook();
        ASSERT_EQ(grid.Rows(), kContacts + 1);
        // Shown: the first rows and the last ones.
        EXPECT_EQ(grid.TextMatrix(5, 1), "Name 0005");
        grid.SetTopRow(kContacts);
        QCoreApplication::processEvents();
        EXPECT_EQ(grid.TextMatrix(kContacts, 1), "Name 2100");
        other.Execute("DELETE FROM Phonebook WHERE ID IN (5, 2100)");
        PressKey(&grid, Qt::Key_A, Qt::ControlModifier);
        ASSERT_EQ(grid.SelectedRowBlocks(), (std::vector<ui::FlexGrid::RowBlock>{{1, kContacts}}));
        expectContacts(command.run());
    }
}

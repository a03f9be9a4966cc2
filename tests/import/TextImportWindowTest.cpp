/*
 * Runs the import window inside a loaded main window with a temporary program folder and a real
 * database, and checks the grid, the mapping, the stored rows and the messages. A test writes a
 * file, loads it through the scripted file dialog, gives columns a field, selects rows and
 * triggers a command by button, menu, key or direct call. File dialogs and message boxes are
 * answered from a script, so each expected prompt has to be queued before the action that opens
 * it. Results are read back from the window's grids, the clipboard or the Phonebook table. Later
 * tests step into a running store through commit and yield hooks, to act as a second program or an
 * impatient user.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <functional>

#include <sqlite3.h>

#include "AfterEachCommit.h"
#include "DbFixtures.h"
#include "IndexPeer.h"
#include "MainWindowTestSupport.h"
#include "foundation/LanguageTexts.h"
#include "import/ImportGridModel.h"
#include "import/TextImportFile.h"
#include "import/frmImport.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "telvio112/Yield.h"
#include "ui/FlexGrid.h"
#include "ui/Hourglass.h"
#include "ui/ScriptedPromptService.h"

using namespace client;

namespace {

// The text colour of a column that is ignored; kBlack is that of a column mapped to a field.
const QColor kGrey(128, 128, 128);
const QColor kBlack(0, 0, 0);

// The members are declared in the order they depend on each other: the dialog is built from the
// state and the main window, and the prompts come first so that they outlive every window that may
// still ask something.
class TextImportWindow : public ::testing::Test {
protected:
    // Widgets need the application object, so it is made sure of first. A main window that fails
    // to load ends the test here, before the dialog would dereference a null pointer.
    void SetUp() override {
        mwtest::EnsureApplication();
        window = LoadMainWindow(state, QString());
        ASSERT_TRUE(window);
        dialog = std::make_unique<frmImport>(state, *window);
    }
    void TearDown() override {
        // The dialog goes before the main window it refers to. The yield hook is global and may
        // capture a test's local variables by reference, so it must not stay set for the next
        // test.
        dialog.reset();
        telvio112::SetYieldHook({});
    }

    // The file is closed when f goes out of scope on return, so the caller gets a path whose bytes
    // are already written out. A second call with the same name overwrites the first file.
    QString WriteFile(const QString& name, const QByteArray& bytes) {
        const QString path = folder.Path() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Chooses the file in the file dialog.
    void Load(const QString& path) {
        // The click opens the dialog and reads the file before it returns, so the answer has to be
        // waiting. Loading also drops the earlier mapping, which is why tests call Map() after
        // Load().
        prompts.ExpectOpenFile(path, QString("*.txt"));
        dialog->cmdSelectFile->click();
        prompts.VerifyAllShown();
    }
    // The index in the drop-down is the field number: 0 ignores the column, 1 is the name, 2 the
    // number, and 5 ends up in Variable3 of the phone book.
    void Map(int col, int field) { dialog->cboDatabaseField[col]->setCurrentIndex(field); }
    // The first row is the anchor and may lie below the second: SelectRows(4, 2) selects rows 2, 3
    // and 4. Rows count from 0, so row 4 of a numbered file is Name5.
    void SelectRows(int from, int to) {
        dialog->grdImport->SetRow(from);
        dialog->grdImport->SetRowSel(to);
    }
    QString Caption() const { return dialog->fraImport->title(); }
    // A file of n lines "Name<i>;<number i>".
    QString NumberedFile(int n) {
        QByteArray bytes;
        for (int i = 1; i <= n; ++i)
            bytes += "Name" + QByteArray::number(i) + "\t00491700" + QByteArray::number(i) + "\r\n";
        return WriteFile("numbered.txt", bytes);
    }
    // Delivers the key press straight to the widget and returns once it is handled, so no window
    // needs the real keyboard focus. Only a press is sent, no release.
    static void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(target, &press);
    }
    // Counts in the table itself, so a test does not depend on the main window having refreshed
    // its grid.
    int PhonebookCount() { return state.CurrentDatabase.Scalar("SELECT count(*) FROM Phonebook").toInt(); }

    // What the prompt service complains about, such as a prompt nobody scripted, becomes a test
    // failure. Tests that expect silence therefore just queue nothing.
    ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
    mwtest::ProgramFolder folder;
    ClientState state;
    std::unique_ptr<frmSMSVantor> window;
    std::unique_ptr<frmImport> dialog;
};

}  // namespace

TEST_F(TextImportWindow, OpensEmptyWithOnlyFileChoiceAndClose) {
    EXPECT_EQ(dialog->windowTitle(), "Import");
    EXPECT_EQ(Caption(), "Importdata");
    EXPECT_EQ(dialog->grdImport->Rows(), 0);
    EXPECT_EQ(dialog->grdImport->FixedRows(), 0);
    ASSERT_EQ(dialog->cboDatabaseField.size(), 1u);
    EXPECT_TRUE(dialog->cboDatabaseField[0]->isHidden());
    EXPECT_EQ(dialog->cboSeparator->currentText(), "<Tab>");
    EXPECT_EQ(dialog->cboSeparator->count(), 5);
    EXPECT_TRUE(dialog->cmdSelectFile->isEnabled());
    EXPECT_TRUE(dialog->cmdClose->isEnabled());
    for (QPushButton* b : {dialog->cmdRefreshWindow, dialog->cmdRemoveFromImportList, dialog->cmdSelectAll,
                           dialog->cmdSaveRecords[1], dialog->cmdSaveRecords[2]}) {
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    }
    // The wheel hook is installed while the window is loaded.
    EXPECT_TRUE(state.OldWindowProcImport);
    // Destroying the window has to take the hook off again. TearDown() then resets an empty
    // pointer, which does nothing.
    dialog.reset();
    EXPECT_FALSE(state.OldWindowProcImport);
}

// The blank line is skipped and the widest line, the one with four fields, sets the column count
// for all three rows. Quotes do not protect a TAB, so the last line splits into three fields.
TEST_F(TextImportWindow, LoadGivesOneRowPerLineAndOneGreyColumnPerField) {
    const QString path = WriteFile("tab.txt", "a\tb\r\n\r\n1\t2\t3\t4\n x \t\"y\tz\"\r\n");
    Load(path);
    ui::FlexGrid& grid = *dialog->grdImport;
    ASSERT_EQ(grid.Rows(), 3);
    ASSERT_EQ(grid.Cols(), 4);
    EXPECT_EQ(grid.TextMatrix(0, 1), "b");
    // Row 0 has only two fields; the columns beyond them exist and read as empty.
    EXPECT_EQ(grid.TextMatrix(0, 2), "");
    EXPECT_EQ(grid.TextMatrix(1, 3), "4");
    EXPECT_EQ(grid.TextMatrix(2, 0), " x ");
    EXPECT_EQ(grid.TextMatrix(2, 1), "\"y");
    EXPECT_EQ(grid.TextMatrix(2, 2), "z\"");
    ASSERT_EQ(dialog->cboDatabaseField.size(), 4u);
    for (QComboBox* combo : dialog->cboDatabaseField) {
        EXPECT_FALSE(combo->isHidden());
        EXPECT_EQ(combo->currentText(), "<Ignore>");
        ASSERT_EQ(combo->count(), 6);
        EXPECT_EQ(combo->itemText(2), "Number");
        EXPECT_EQ(combo->itemText(3), "First Name");
        EXPECT_EQ(combo->itemText(5), "Greeting");
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(dialog->CellForeColor(r, c), kGrey);
    EXPECT_EQ(Caption(), "Importdata / 3 Records");
    EXPECT_TRUE(dialog->cmdSaveRecords[2]->isEnabled());
    EXPECT_TRUE(dialog->cmdRefreshWindow->isEnabled());
    EXPECT_EQ(grid.Row(), 0);
    EXPECT_EQ(grid.RowSel(), 0);
    EXPECT_FALSE(ui::HourglassShown());
    // The new drop-downs take their place in the keyboard order, in column order before the grid.
    QWidget* w = dialog->cmdClose;
    for (QComboBox* combo : dialog->cboDatabaseField) {
        w = w->nextInFocusChain();
        EXPECT_EQ(w, combo);
    }
    EXPECT_EQ(w->nextInFocusChain(), dialog->grdImport);
}

// The selection is a block of rows 3 to 5 and columns 0 to 1, so a recolouring that moved or
// collapsed it would show in the checks below.
TEST_F(TextImportWindow, ColumnChoiceColoursTheColumnAndKeepsTheSelection) {
    Load(NumberedFile(10));
    ui::FlexGrid& grid = *dialog->grdImport;
    grid.SetRow(3);
    grid.SetCol(0);
    grid.SetRowSel(5);
    grid.SetColSel(1);
    Map(1, 2);
    // Rows 0 to 2 and 6 to 9 lie outside the selection: the choice has to colour the whole column,
    // not just the selected cells, and leave its neighbour grey.
    for (int r = 0; r < 10; ++r) {
        EXPECT_EQ(dialog->CellForeColor(r, 1), kBlack);
        EXPECT_EQ(dialog->CellForeColor(r, 0), kGrey);
    }
    EXPECT_EQ(grid.Row(), 3);
    EXPECT_EQ(grid.RowSel(), 5);
    EXPECT_EQ(grid.ColSel(), 1);
    Map(1, 0);
    EXPECT_EQ(dialog->CellForeColor(9, 1), kGrey);
    EXPECT_EQ(dialog->FieldOfColumn(1), 0);
}

TEST_F(TextImportWindow, RefreshAppliesANewSeparatorAndResetsTheMapping) {
    const QString path = WriteFile("semi.txt", "a;b,c\r\nd;e,f\r\n");
    Load(path);
    EXPECT_EQ(dialog->grdImport->Cols(), 1);  // TAB is not in the file
    // Typing in the box does not reload anything; only the text standing there when Refresh runs
    // counts.
    dialog->cboSeparator->setEditText("<tab>");
    dialog->cboSeparator->setEditText(",");
    // With a comma "d;e,f" splits into "d;e" and "f", so the semicolon stays inside the cell.
    dialog->cmdRefreshWindow->click();
    ASSERT_EQ(dialog->grdImport->Cols(), 2);
    EXPECT_EQ(dialog->grdImport->TextMatrix(1, 0), "d;e");
    Map(1, 1);
    dialog->cboSeparator->setEditText(";x");  // the first character only
    dialog->mnuRefreshWindow->trigger();
    ASSERT_EQ(dialog->grdImport->Cols(), 2);
    EXPECT_EQ(dialog->grdImport->TextMatrix(0, 1), "b,c");
    // The column count is 2 before and after this refresh, yet the field chosen for column 1 is
    // gone: the mapping is reset by each successful read, not only when the columns change.
    EXPECT_EQ(dialog->FieldOfColumn(1), 0);
    EXPECT_EQ(dialog->CellForeColor(0, 1), kGrey);
    // An empty separator box keeps every line whole.
    dialog->cboSeparator->setEditText("");
    dialog->RefreshWindow();
    EXPECT_EQ(dialog->grdImport->Cols(), 1);
    EXPECT_EQ(dialog->grdImport->TextMatrix(0, 0), "a;b,c");
}

// The one loaded row and field 2 on column 1 are the marks by which the test sees that a
// cancelled, empty or refused file left the window alone.
TEST_F(TextImportWindow, BadFiles) {
    const QString good = WriteFile("good.txt", "a\tb\r\n");
    Load(good);
    Map(1, 2);
    // Cancel in the file dialog and an empty file change nothing.
    prompts.ExpectOpenFile(QString());
    dialog->cmdSelectFile->click();
    // A file of no bytes at all is ignored, unlike the file of bare line ends at the end of this
    // test, which does replace the grid with an empty one.
    Load(WriteFile("empty.txt", ""));
    EXPECT_EQ(dialog->grdImport->Rows(), 1);
    EXPECT_EQ(dialog->FieldOfColumn(1), 2);
    EXPECT_FALSE(ui::HourglassShown());

    // Files refused with a message, the window unchanged: one too wide for the grid (text 26);
    // one with NUL bytes and no byte order mark, here UTF-16 without it (text 1001); one too long,
    // refused by its size alone and unread (it holds nothing but NUL bytes, which a read would
    // report).
    QByteArray wide;
    // The loop adds kMaxImportColumns + 1 separators, which make kMaxImportColumns + 2 fields in a
    // single line, so one line is enough to be refused.
    for (int i = 0; i <= kMaxImportColumns; ++i) wide += "x\t";
    const QString huge = WriteFile("huge.txt", "");
    ASSERT_TRUE(QFile::resize(huge, kMaxImportFileBytes + 1));
    // The UTF-16 bytes need their length of 16 spelled out (8 characters of two bytes); a
    // QByteArray made from the literal alone would end at the first NUL, after "N".
    const struct {
        QString path;
        int text;
    } refused[] = {
        {WriteFile("wide.txt", wide), 26},
        {WriteFile("utf16.txt", QByteArray("N\0a\0m\0e\0\t\0x\0\r\0\n\0", 16)), 1001},
        {huge, 26},
    };
    for (const auto& r : refused) {
        prompts.ExpectOpenFile(r.path);
        prompts.ExpectMessageBox({.textContains = GetLanguageText(1, r.text),
                                  .buttons = ui::MsgBoxButtons::OKOnly,
                                  .icon = ui::MsgBoxIcon::Critical,
                                  .caption = state.ApplicationTitle});
        dialog->cmdSelectFile->click();
        prompts.VerifyAllShown();
        EXPECT_EQ(dialog->grdImport->Rows(), 1) << r.path.toStdString();
        EXPECT_EQ(dialog->grdImport->TextMatrix(0, 1), "b");
        EXPECT_EQ(dialog->cboDatabaseField.size(), 2u);
    }

    // A file that is gone by the time Refresh reads it is reported.
    QFile::remove(huge);
    prompts.ExpectMessageBox({.textContains = QString("File not found"), .icon = ui::MsgBoxIcon::Critical});
    // Refresh reads the file chosen last, even though that one was refused and the grid still
    // shows good.txt. This is why removing the huge file is what makes it fail.
    dialog->RefreshWindow();
    prompts.VerifyAllShown();
    EXPECT_EQ(dialog->grdImport->Rows(), 1);
    EXPECT_FALSE(ui::HourglassShown());

    // Other bytes that are not UTF-8 are read as Windows-1252 text: no error, one row per line.
    QByteArray binary;
    // Starts at 1 because a NUL would have the file refused as not being text.
    for (int i = 1; i < 256; ++i) binary += char(i);
    // Written twice, the bytes give five lines: 1 to 9, then 11 and 12, then 14 to 255 joined with
    // the second copy's 1 to 9, then 11 and 12 again, then 14 to 255. Byte 9 is the TAB that
    // splits the first and third.
    Load(WriteFile("binary.bin", binary + binary));
    EXPECT_EQ(dialog->grdImport->Rows(), 5);  // lines end at LF (10), CR (13) and CR LF; none is empty
    EXPECT_EQ(dialog->grdImport->Cols(), 2);  // the lines holding byte 9 have two fields

    // A file of empty lines leaves an empty grid and one drop-down.
    Load(WriteFile("lines.txt", "\r\n\r\n\n"));
    EXPECT_EQ(dialog->grdImport->Rows(), 0);
    EXPECT_EQ(dialog->cboDatabaseField.size(), 1u);
    EXPECT_FALSE(ui::HourglassShown());
}

TEST_F(TextImportWindow, RemoveSelectedRows) {
    Load(NumberedFile(10));
    ui::FlexGrid& grid = *dialog->grdImport;
    Map(1, 2);
    SelectRows(4, 2);  // selected upwards
    // Rows 2 to 4 hold Name3, Name4 and Name5, so seven of the ten rows remain and close up in
    // their old order.
    dialog->cmdRemoveFromImportList->click();
    ASSERT_EQ(grid.Rows(), 7);
    const QStringList expected{"Name1", "Name2", "Name6", "Name7", "Name8", "Name9", "Name10"};
    for (int r = 0; r < 7; ++r) EXPECT_EQ(grid.TextMatrix(r, 0), expected[r]);
    EXPECT_EQ(grid.RowSel(), grid.Row());
    EXPECT_EQ(Caption(), "Importdata / 7 Records");
    // Delete while a button has the focus removes; Delete in a drop-down does not.
    SelectRows(0, 0);
    Key(dialog->cmdSelectAll, Qt::Key_Delete);
    EXPECT_EQ(grid.Rows(), 6);
    // In a drop-down the key belongs to the control itself, so the window must not take it as a
    // command on the grid.
    Key(dialog->cboDatabaseField[0], Qt::Key_Delete);
    EXPECT_EQ(grid.Rows(), 6);
    // All rows: the grid keeps its columns and mapping.
    SelectRows(5, 0);
    // Shift does not stop Delete from removing rows, whereas the copy key is taken only with Ctrl
    // alone.
    Key(&grid, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(grid.Rows(), 0);
    EXPECT_EQ(grid.Cols(), 2);
    EXPECT_EQ(dialog->FieldOfColumn(1), 2);
    EXPECT_EQ(Caption(), "Importdata / 0 Records");
    dialog->RemoveSelectedRows();  // nothing left: nothing happens
    EXPECT_EQ(grid.Rows(), 0);
}

// A selection in blocks (as code puts a selection back onto rows that stand apart): every command
// takes the rows of the blocks, never those between them.
TEST_F(TextImportWindow, EveryCommandTakesTheRowsOfEachBlockOfTheSelection) {
    // Eight rows leave unselected ones before, between and after the blocks: {1, 2} and {5, 5} are
    // Name2, Name3 and Name6, while a plain range from first to last would also take Name4 and
    // Name5.
    const QString file = NumberedFile(8);
    const QStringList selected{"Name2", "Name3", "Name6"};
    // Each entry runs a command and then reads the names it took from the place where that command
    // leaves its result.
    const struct {
        const char* what;
        std::function<void()> run;
        std::function<QStringList()> taken;
    } commands[] = {
        {"Remove", [&] { dialog->cmdRemoveFromImportList->click(); },
         [&] {
             // Removal leaves no list of its own, so the names still in the grid are crossed off
             // the full list and what remains was removed.
             QStringList gone{"Name1", "Name2", "Name3", "Name4", "Name5", "Name6", "Name7", "Name8"};
             for (int r = 0; r < dialog->grdImport->Rows(); ++r) gone.removeOne(dialog->grdImport->TextMatrix(r, 0));
             return gone;
         }},
        {"Copy", [&] { Key(dialog->grdImport, Qt::Key_C, Qt::ControlModifier); },
         [&] {
             QStringList names;
             // The selection starts below row 0, so the copied text begins with row 0 as a title
             // line, which is dropped here.
             for (const QString& line : QGuiApplication::clipboard()->text().split("\r\n").mid(1))
                 names << line.section('\t', 0, 0);
             return names;
         }},
        {"store into the recipients",
         [&] {
             prompts.ExpectMessageBox({.textContains = " 3 "}, ui::MsgBoxResult::OK);
             dialog->cmdSaveRecords[1]->click();
         },
         [&] {
             QStringList names;
             // Row 0 is the grid's heading. The list starts out empty in this test, so every
             // further row comes from this store.
             for (int r = 1; r < window->grdRecipients->Rows(); ++r) names << window->grdRecipients->TextMatrix(r, 0);
             return names;
         }},
        {"store into the phone book",
         [&] {
             prompts.ExpectMessageBox({.textContains = " 3 "}, ui::MsgBoxResult::OK);
             dialog->cmdSaveRecords[2]->click();
         },
         [&] {
             QStringList names;
             // IDs rise as rows are inserted, so this order also shows that the blocks were stored
             // from top to bottom.
             for (db::Recordset rs(state.CurrentDatabase, "SELECT sName FROM Phonebook ORDER BY ID"); !rs.Eof();
                  rs.MoveNext())
                 names << rs.Value(0).toString();
             return names;
         }},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.what);
        // Loaded afresh for each command, because Remove takes rows out of the grid; the load
        // clears the mapping, so it is set again.
        Load(file);
        Map(0, 1);
        Map(1, 2);
        dialog->grdImport->SelectRowBlocks({{1, 2}, {5, 5}}, false, 0, 1);
        command.run();
        prompts.VerifyAllShown();
        EXPECT_EQ(command.taken(), selected);
    }
}

TEST_F(TextImportWindow, SelectAllAndCopyByKeysAndMenu) {
    Load(WriteFile("c.txt", "h1;h2\r\na;b\r\nc;d\r\n"));
    dialog->cboSeparator->setEditText(";");
    dialog->RefreshWindow();
    ui::FlexGrid& grid = *dialog->grdImport;
    // Ctrl+A typed on a button selects every cell from row 0.
    Key(dialog->cmdClose, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    // Row and Col are the anchor, RowSel and ColSel the far corner: three lines of two fields end
    // at 2 and 1.
    EXPECT_EQ(grid.Row(), 0);
    EXPECT_EQ(grid.Col(), 0);
    EXPECT_EQ(grid.RowSel(), 2);
    EXPECT_EQ(grid.ColSel(), 1);
    QGuiApplication::clipboard()->setText("before");
    Key(&grid, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);  // Ctrl must be alone
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    Key(&grid, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "h1\th2\r\na\tb\r\nc\td");
    // Rows below row 0: row 0 comes first as the title line.
    SelectRows(2, 2);
    grid.SetCol(1);
    dialog->mnuCopy->trigger();
    // The title line is limited to the selected column too: only h2 is put above d, not the whole
    // of row 0.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "h2\r\nd");
    EXPECT_EQ(state.SendLogLastCommand, 8);
}

TEST_F(TextImportWindow, PopupMenuOnlyAfterALoad) {
    ui::FlexGrid& grid = *dialog->grdImport;
    auto rightClick = [&] {
        // Sent to the viewport, since that is the child widget in which a Qt item view receives
        // its mouse events.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), grid.viewport()->mapToGlobal(QPointF(5, 5)),
                          Qt::RightButton, Qt::RightButton, {});
        QApplication::sendEvent(grid.viewport(), &press);
    };
    // No popup menu is scripted at this point, so one that opened would come as an unexpected
    // prompt.
    rightClick();  // empty window: no menu
    Load(NumberedFile(3));
    // The scripted menu picks the remove command, and the drop from three rows to two shows that
    // the choice was carried out.
    prompts.ExpectPopupMenu("mnuEditTop", QString(), "mnuRemoveFromImportList");
    rightClick();
    prompts.VerifyAllShown();
    EXPECT_EQ(grid.Rows(), 2);
}

TEST_F(TextImportWindow, ToolTipShowsTheCellUnderThePointer) {
    dialog->show();
    // The window is shown and its events are handled first, so that the layout is done and the
    // cell's rectangle below has real coordinates.
    QApplication::processEvents();
    Load(NumberedFile(5));
    ui::FlexGrid& grid = *dialog->grdImport;
    QApplication::processEvents();
    const QRect cell = grid.visualRect(grid.model()->index(2, 1));
    QMouseEvent move(QEvent::MouseMove, QPointF(cell.center()), grid.viewport()->mapToGlobal(QPointF(cell.center())),
                     Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(grid.viewport(), &move);
    EXPECT_EQ(grid.ToolTipText(), "004917003");
}

TEST_F(TextImportWindow, ALongCellIsShownCutAndStoredWhole) {
    dialog->show();
    // The cell has 100,003 characters, and the END at its tail is found only where nothing was cut
    // off.
    const QString longCell = QString(100'000, 'n') + "END";
    Load(WriteFile("long.txt", (longCell + "\t0049170\r\nshort\t0049171\r\n").toUtf8()));
    ui::FlexGrid& grid = *dialog->grdImport;
    QApplication::processEvents();
    // The grid and the tool tip show the first few thousand characters.
    EXPECT_EQ(grid.TextMatrix(0, 0), longCell.left(kImportCellShownChars));
    EXPECT_EQ(grid.model()->index(0, 0).data().toString().size(), kImportCellShownChars);
    EXPECT_EQ(grid.TextMatrix(1, 0), "short");
    const QRect cell = grid.visualRect(grid.model()->index(0, 0));
    QMouseEvent move(QEvent::MouseMove, QPointF(cell.center()), grid.viewport()->mapToGlobal(QPointF(cell.center())),
                     Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(grid.viewport(), &move);
    EXPECT_EQ(grid.ToolTipText().size(), kImportCellShownChars);
    // Copying and storing take the whole cell.
    grid.SetRow(0);
    grid.SetCol(0);
    dialog->CopySelection();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), longCell);
    Map(0, 1);
    Map(1, 2);
    const int before = window->grdRecipients->Rows();
    // An empty expectation leaves the text and icon of the box open and only supplies the answer.
    prompts.ExpectMessageBox({}, ui::MsgBoxResult::OK);
    dialog->cmdSaveRecords[1]->click();
    prompts.VerifyAllShown();
    ASSERT_EQ(window->grdRecipients->Rows(), before + 1);
    EXPECT_EQ(window->grdRecipients->TextMatrix(before, 0), longCell);
}

TEST_F(TextImportWindow, LanguageSwitchResetsTheFrameCaption) {
    Load(NumberedFile(2));
    dialog->AdjustLanguageSettings(2);
    EXPECT_EQ(dialog->windowTitle(), GetLanguageText(2, 21));
    EXPECT_EQ(dialog->cmdSaveRecords[1]->text(), GetLanguageText(2, 35));
    EXPECT_EQ(dialog->mnuCopy->text(), GetLanguageText(2, 625));
    // The frame caption follows the program's language, not the one passed.
    EXPECT_EQ(Caption(), GetLanguageText(1, 641));
}

TEST_F(TextImportWindow, ChecksBeforeStoring) {
    Load(NumberedFile(2));
    prompts.ExpectMessageBox(
        {.textContains = GetLanguageText(1, 36), .icon = ui::MsgBoxIcon::Critical, .caption = state.ApplicationTitle});
    // Two rows are loaded and selected or selectable, but every column is still ignored, so there
    // is nothing to store from them.
    dialog->cmdSaveRecords[1]->click();
    prompts.VerifyAllShown();
    Map(0, 1);
    SelectRows(0, 1);
    dialog->RemoveSelectedRows();
    // The opposite case: a column is mapped but no row is left. It goes through the menu, so
    // button and menu are both seen to make the checks.
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 37), .icon = ui::MsgBoxIcon::Critical});
    dialog->mnuSaveRecords[2]->trigger();
    prompts.VerifyAllShown();
    EXPECT_EQ(PhonebookCount(), 0);
}

TEST_F(TextImportWindow, StoresSelectedRowsIntoTheCurrentRecipients) {
    Load(NumberedFile(10));
    Map(0, 1);
    Map(1, 2);
    const int before = window->grdRecipients->Rows();
    // Selected upwards: rows 3 to 7 are five records, Name4 to Name8, and they are stored from top
    // to bottom all the same.
    SelectRows(7, 3);
    // Cancel stores nothing.
    prompts.ExpectMessageBox({.textContains = "The following operation will add 5 records to the current recipients.",
                              .buttons = ui::MsgBoxButtons::OKCancel,
                              .icon = ui::MsgBoxIcon::Information,
                              .defaultButton = ui::MsgBoxDefault::Button1,
                              .caption = state.ApplicationTitle},
                             ui::MsgBoxResult::Cancel);
    dialog->cmdSaveRecords[1]->click();
    EXPECT_EQ(window->grdRecipients->Rows(), before);
    prompts.ExpectMessageBox({}, ui::MsgBoxResult::OK);
    dialog->cmdSaveRecords[1]->click();
    prompts.VerifyAllShown();
    // The grid now has before + 5 rows, one of them the heading, so the summary label further down
    // has to end in before + 4.
    ASSERT_EQ(window->grdRecipients->Rows(), before + 5);
    EXPECT_EQ(window->grdRecipients->TextMatrix(before, 0), "Name4");
    EXPECT_EQ(window->grdRecipients->TextMatrix(before + 4, 1), "004917008");
    EXPECT_EQ(window->grdRecipients->TextMatrix(before + 4, 2), "");
    // The current job summary counts them; the rows and mapping stay in the window.
    EXPECT_TRUE(window->lblCurrentRecipients->text().endsWith(QString::number(before + 4)))
        << window->lblCurrentRecipients->text().toStdString();
    EXPECT_EQ(dialog->grdImport->Rows(), 10);
    EXPECT_EQ(dialog->FieldOfColumn(1), 2);
    EXPECT_EQ(Caption(), "Importdata / 10 Records");
    EXPECT_FALSE(ui::HourglassShown());
}

// Column 0 and column 1 both go to the name, column 2 to the number and column 3 to Variable3. The
// apostrophe in the first name would break an SQL text put together without quoting.
TEST_F(TextImportWindow, StoresSelectedRowsIntoThePhonebook) {
    Load(WriteFile("pb.txt",
                   "O'Brien;  Pat ;+41 79 123 45 67;Hi\r\n"
                   "x;;1234567890123456789012345;\r\n"
                   ";;;\r\n"));
    dialog->cboSeparator->setEditText(";");
    dialog->RefreshWindow();
    Map(0, 1);
    Map(1, 1);
    Map(2, 2);
    Map(3, 5);
    SelectRows(0, 2);
    for (int round = 0; round < 2; ++round) {
        prompts.ExpectMessageBox({.textContains = "The following operation will store 3 Records into your phonebook.",
                                  .buttons = ui::MsgBoxButtons::OKCancel},
                                 ui::MsgBoxResult::OK);
        dialog->cmdSaveRecords[2]->click();
        prompts.VerifyAllShown();
    }
    // Storing twice stores twice; values are trimmed, cut, and unset when empty.
    ASSERT_EQ(PhonebookCount(), 6);
    db::Recordset rs(state.CurrentDatabase, "SELECT * FROM Phonebook ORDER BY ID");
    // The joining blank and the two blanks in front of Pat make three; only the blank at the very
    // end is trimmed.
    EXPECT_EQ(rs.Value("sName").toString(), "O'Brien   Pat");
    EXPECT_EQ(rs.Value("sNumber").toString(), "+41 79 123 45 67");
    EXPECT_EQ(rs.Value("Variable3").toString(), "Hi");
    EXPECT_TRUE(rs.Value("Variable1").isNull());
    rs.MoveNext();
    // The number has 25 digits and the phone book takes 20, so the last five are cut.
    EXPECT_EQ(rs.Value("sNumber").toString(), "12345678901234567890");
    EXPECT_TRUE(rs.Value("Variable3").isNull());
    rs.MoveNext();
    // The third line has only empty fields, yet it is stored as a record of its own with every
    // value null.
    for (const char* field : {"sName", "sNumber", "Variable1", "Variable2", "Variable3"})
        EXPECT_TRUE(rs.Value(field).isNull()) << field;
    // The main window's phone book shows the new rows.
    EXPECT_EQ(window->grdPhonebook->Rows(), 7);
    EXPECT_EQ(Caption(), "Importdata / 3 Records");
}

TEST_F(TextImportWindow, AFileOfManyPagesIsStoredWhole) {
    // 1,000 lines: more than two pages of the phone book's recordset and many batches of both
    // stores; rows 100 to 899 selected.
    Load(NumberedFile(1000));
    ASSERT_EQ(dialog->grdImport->Rows(), 1000);
    Map(0, 1);
    Map(1, 2);
    // Rows 100 to 899 hold Name101 to Name900, which makes 800 records.
    SelectRows(899, 100);
    prompts.ExpectMessageBox({.textContains = " 800 "}, ui::MsgBoxResult::OK);
    dialog->cmdSaveRecords[2]->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(PhonebookCount(), 800);
    // In the empty table record n gets ID n and holds the name numbered n + 100, so ID 257 is
    // Name357. A row lost or doubled between two batches would shift every name after it.
    EXPECT_EQ(state.CurrentDatabase
                  .Scalar("SELECT group_concat(sName) FROM (SELECT sName FROM Phonebook "
                          "WHERE ID IN (1, 256, 257, 513, 800) ORDER BY ID)")
                  .toString(),
              "Name101,Name356,Name357,Name613,Name900");
    EXPECT_EQ(window->grdPhonebook->Rows(), 801);
    // The question marks are escaped because two of them followed by ">" form a trigraph, which a
    // compiler may turn into a closing brace.
    EXPECT_EQ(window->fraPhonebook->title(), GetLanguageText(1, 892).replace("<\?\?\?>", "800"));
    const int before = window->grdRecipients->Rows();
    prompts.ExpectMessageBox({.textContains = " 800 "}, ui::MsgBoxResult::OK);
    dialog->cmdSaveRecords[1]->click();
    prompts.VerifyAllShown();
    ASSERT_EQ(window->grdRecipients->Rows(), before + 800);
    EXPECT_EQ(window->grdRecipients->TextMatrix(before, 0), "Name101");
    EXPECT_EQ(window->grdRecipients->TextMatrix(before + 799, 1), "00491700900");
}

TEST_F(TextImportWindow, AFailedPhonebookStoreKeepsTheRowsBeforeIt) {
    Load(NumberedFile(4));
    Map(0, 1);
    SelectRows(0, 3);
    // The third row fails: a trigger refuses it.
    dbtest::RunTriggers(state.CurrentDatabase);
    // The trigger aborts just the insert of Name3, so the failure comes in the middle of the
    // store, with two rows before it and one after.
    state.CurrentDatabase.Execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON Phonebook WHEN NEW.sName = 'Name3' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    prompts.ExpectMessageBox({}, ui::MsgBoxResult::OK);
    // Reported as every window reports a failure: the warning icon.
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 207) + "\r\n",
                              .buttons = ui::MsgBoxButtons::OKOnly,
                              .icon = ui::MsgBoxIcon::Exclamation,
                              .caption = state.ApplicationTitle});
    dialog->cmdSaveRecords[2]->click();
    prompts.VerifyAllShown();
    // The description as the database gives it, without the engine's number.
    EXPECT_EQ(prompts.Shown().back().messageBox.text, GetLanguageText(1, 207) + "\r\nrefused");
    // Name1 and Name2 stay, and Name4 is not stored: the store stops at the failing row instead of
    // skipping it.
    EXPECT_EQ(PhonebookCount(), 2);
    // A transaction left open would keep its lock and swallow whatever the program writes next.
    EXPECT_EQ(state.CurrentDatabase.TransactionDepth(), 0);
    EXPECT_FALSE(ui::HourglassShown());
    EXPECT_EQ(Caption(), "Importdata / 4 Records");
}

TEST_F(TextImportWindow, ASecondInstanceOpeningTheFileDuringABigStoreLeavesThePhonebookIndexesSetAside) {
    constexpr int kRows = 20500;  // enough for the indexes to be set aside
    Load(NumberedFile(kRows));
    Map(0, 1);
    Map(1, 2);
    SelectRows(0, kRows - 1);
    dbtest::IndexPeer secondInstance(folder.DatabasePath());
    QStringList seen;
    {
        // Right after the indexes are set aside, when the store holds no lock, the second
        // instance opens the file as the program does.
        dbtest::AfterEachCommit afterCommit(state.CurrentDatabase.Handle(), [&] {
            // The hook fires after every commit, but only the first one falls between setting the
            // indexes aside and storing the rows, so the second instance is asked once.
            if (!seen.isEmpty()) return;
            seen << secondInstance.Ask("open").section(' ', 0, 0) << secondInstance.Ask("indexes Phonebook");
        });
        prompts.ExpectMessageBox({.textContains = "store 20500 Records"}, ui::MsgBoxResult::OK);
        dialog->cmdSaveRecords[2]->click();
        prompts.VerifyAllShown();
    }
    // The second answer has no index names behind the word: the opening instance saw the indexes
    // missing and did not build them in the middle of the store.
    EXPECT_EQ(seen, QStringList({"opened", "indexes"}));
    EXPECT_EQ(PhonebookCount(), kRows);
    EXPECT_EQ(secondInstance.Ask("indexes Phonebook"), "indexes Phonebook_sName Phonebook_sNumber");
    // The table lists the indexes that still have to be made, so it must be empty once the store
    // has rebuilt them.
    EXPECT_EQ(state.CurrentDatabase.Scalar("select count(*) from IndexesSetAside").toInt(), 0);
}

TEST_F(TextImportWindow, ARebuildTheBusyFileCannotTakeReportsTheRowsStoredAndIsMadeLater) {
    constexpr int kRows = 20500;
    Load(NumberedFile(kRows));
    Map(0, 1);
    Map(1, 2);
    SelectRows(0, kRows - 1);
    dbtest::IndexPeer other(folder.DatabasePath());
    sqlite3* handle = state.CurrentDatabase.Handle();
    // Limits the wait for the lock to 200 milliseconds, so that the rebuild gives up soon instead
    // of holding up the test.
    sqlite3_busy_timeout(handle, 200);
    {
        // Another program takes the write lock as soon as the last rows are committed.
        bool locked = false;
        dbtest::AfterEachCommit afterCommit(handle, [&] {
            // The count covers every row changed since the connection was opened, other writes
            // included, so it is compared with >= and not with ==. Once the lock is held it is not
            // asked for again.
            if (!locked && sqlite3_total_changes(handle) >= kRows) locked = other.Ask("lock") == "locked";
        });
        prompts.ExpectMessageBox({}, ui::MsgBoxResult::OK);
        // The second box is information and not an error: the rows are committed by then, and only
        // the indexes are missing.
        prompts.ExpectMessageBox({.textContains = "20500 records have been stored into your phonebook",
                                  .icon = ui::MsgBoxIcon::Information});
        dialog->cmdSaveRecords[2]->click();
        prompts.VerifyAllShown();
        EXPECT_TRUE(locked);
    }
    // Every row stored once; the indexes are still to be made, and the file says so.
    EXPECT_EQ(PhonebookCount(), kRows);
    EXPECT_EQ(Caption(), "Importdata / 20500 Records");
    EXPECT_FALSE(ui::HourglassShown());
    EXPECT_EQ(other.Ask("indexes Phonebook"), "indexes");
    // One entry for each of the two indexes, on sName and on sNumber; this is how a later opening
    // knows what to build.
    EXPECT_EQ(state.CurrentDatabase.Scalar("select count(*) from IndexesSetAside").toInt(), 2);
    // Made at the next opening once the file is free.
    ASSERT_EQ(other.Ask("unlock"), "unlocked");
    // The lock has to be released first, or this rebuild would fail just as the one before it did.
    window->RefreshPhonebook();
    EXPECT_EQ(other.Ask("indexes Phonebook"), "indexes Phonebook_sName Phonebook_sNumber");
    EXPECT_EQ(state.CurrentDatabase.Scalar("select count(*) from IndexesSetAside").toInt(), 0);
}

TEST_F(TextImportWindow, NothingIsLoadedOrStoredWhileAnotherRunIsActive) {
    const QString file = NumberedFile(3);
    Load(file);
    Map(0, 1);
    Map(1, 2);
    SelectRows(0, 2);
    const int recipients = window->grdRecipients->Rows();
    {
        // A Send, an inquiry or another import holds the program's run.
        const std::optional<RunGuard::Hold> other = state.Runs.TryBegin();
        // The hold lasts until the end of this block, so every call inside it meets a run that is
        // already taken.
        ASSERT_TRUE(other);
        // No answer is queued for any of these calls, so a refusal has to come before the
        // confirmation box.
        dialog->SaveRecords(1);  // asks nothing
        dialog->SaveRecords(2);
        dialog->StoreRecordsIntoCurrentRecipients();
        dialog->StoreRecordsIntoPhonebook();
        dialog->LoadTextFileIntoImportGrid(WriteFile("other.txt", "A\t1\r\n"));
        // Busy() speaks of this window's own work, so a run held by someone else leaves it false.
        EXPECT_FALSE(dialog->Busy());
    }
    EXPECT_EQ(window->grdRecipients->Rows(), recipients);
    EXPECT_EQ(PhonebookCount(), 0);
    EXPECT_EQ(dialog->grdImport->Rows(), 3);
    EXPECT_EQ(dialog->FieldOfColumn(1), 2);
    // Once it has ended the store runs.
    prompts.ExpectMessageBox({}, ui::MsgBoxResult::OK);
    dialog->SaveRecords(2);
    prompts.VerifyAllShown();
    EXPECT_EQ(PhonebookCount(), 3);
}

TEST_F(TextImportWindow, CloseDuringAStoreWaitsForItsEnd) {
    dialog->show();
    Load(NumberedFile(3));
    Map(0, 1);
    SelectRows(0, 2);
    int yields = 0;
    // Called whenever the store lets the program handle events, which is where a user's clicks
    // would get in. The hook counts its calls, because without a single yield the test would prove
    // nothing.
    telvio112::SetYieldHook([&] {
        ++yields;
        // Closing at once would destroy the work under way, so the request is only remembered,
        // however often it is repeated.
        dialog->cmdClose->click();     // waits
        dialog->RemoveSelectedRows();  // ignored while the store runs
        // No popup menu (an event loop of its own) opens while the store's batch is open.
        emit dialog->grdImport->MouseDown(Qt::RightButton, Qt::NoModifier, 100, 100);
    });
    prompts.ExpectMessageBox({}, ui::MsgBoxResult::OK);
    dialog->SaveRecords(2);
    EXPECT_GT(yields, 0);
    EXPECT_EQ(PhonebookCount(), 3);
    EXPECT_EQ(dialog->grdImport->Rows(), 3);
    // The remembered close is carried out once the store is over, after all three rows went in.
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(TextImportWindow, FileMenuOpensAFreshWindow) {
    int opened = 0;
    // Takes the place of the modal loop: the form is handed to this function instead of waiting
    // for a user. The hook is global and TearDown() does not clear it, so the test does so itself.
    ui::SetModalHook([&](QWidget* form) {
        auto* import = qobject_cast<frmImport*>(form);
        ASSERT_TRUE(import);
        ++opened;
        // Checked at both openings: the second window starts empty although the first one had
        // loaded two rows.
        EXPECT_EQ(import->grdImport->Rows(), 0);
        EXPECT_EQ(ui::ModalOwner(import), window.get());
        if (opened == 1) {
            prompts.ExpectOpenFile(NumberedFile(2));
            import->cmdSelectFile->click();
            EXPECT_EQ(import->grdImport->Rows(), 2);
        }
    });
    window->mnuImportTextfiles->trigger();
    window->mnuImportTextfiles->trigger();
    ui::SetModalHook({});
    EXPECT_EQ(opened, 2);
    // The flag belongs to the program and not to one window: the fixture's own dialog still
    // exists, yet closing the windows opened by the menu has cleared it.
    EXPECT_FALSE(state.OldWindowProcImport);
}

TEST_F(TextImportWindow, FileMenuOpensTheEarlierDatabaseImport) {
    // Stays empty if the menu opens no form, so the comparison at the end fails in that case too.
    QString opened;
    ui::SetModalHook([&](QWidget* form) {
        opened = form->objectName();
        EXPECT_EQ(ui::ModalOwner(form), window.get());
    });
    window->mnuImportLegacy->trigger();
    ui::SetModalHook({});
    EXPECT_EQ(opened, "frmImportLegacy");
}

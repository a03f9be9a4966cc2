/*
 * Fills the Phonebook table of a fresh fixture folder, loads the real main window on it, and
 * drives its grids with synthetic events. A test calls Load once the application exists, which
 * SetUp sees to, then acts through the helpers and reads the result from the grid or the database.
 * Prompts go through the scripted service, which TearDown checks last.
 */
#pragma once
// A main window loaded on a fixture database for the tests of the recipients list, the phone
// book and the templates, with helpers that play keys and clicks on its grids.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <memory>

#include "MainWindowTestSupport.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "ui/FlexGrid.h"
#include "ui/FormRegistry.h"
#include "ui/ScriptedPromptService.h"

namespace rcptest {

struct PhonebookEntry {
    QString name;
    QString number;
    QString variable1 = {};
    QString variable2 = {};
    QString variable3 = {};
};

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override { mwtest::EnsureApplication(); }
    // The hook goes first, so closing the window cannot call into a test body that has ended;
    // prompts are verified after the window is gone, so what its destruction shows still counts.
    void TearDown() override {
        ui::SetModalHook({});
        window.reset();
        prompts.VerifyAllShown();
    }

    // Stores the entries, then loads the window.
    client::frmSMSVantor& Load(std::initializer_list<PhonebookEntry> entries = {}) {
        {
            // The inner block closes this handle before the window loads.
            db::Database d = folder.Open();
            for (const PhonebookEntry& e : entries) {
                d.Execute(
                    "INSERT INTO Phonebook (sName, sNumber, Variable1, Variable2, Variable3, bInvalidNumber) "
                    "VALUES (?, ?, ?, ?, ?, 0)",
                    {e.name, e.number, e.variable1, e.variable2, e.variable3});
            }
        }
        window = client::LoadMainWindow(state, QString());
        EXPECT_TRUE(window);
        return *window;
    }

    // The texts of one column of a grid, data rows only.
    static QStringList Column(const ui::FlexGrid& grid, int col) {
        // Row 0 is the header, so a grid with Rows() of 3 gives two texts.
        QStringList texts;
        for (int r = 1; r < grid.Rows(); ++r) texts << grid.TextMatrix(r, col);
        return texts;
    }

    static void SelectRows(ui::FlexGrid& grid, int row, int rowSel) {
        grid.SetRow(row);
        grid.SetRowSel(rowSel);
    }

    static void PressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                         const QString& text = QString()) {
        // sendEvent delivers at once and takes no ownership, so the event can live on the stack
        // and its effects can be checked on return.
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(target, &press);
    }

    static void RightClick(ui::FlexGrid& grid) {
        // A scroll area gets its mouse events on the viewport, so the press goes there.
        const QPointF pos(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, pos, grid.viewport()->mapToGlobal(pos), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(grid.viewport(), &press);
    }

    int PhonebookRows() {
        db::Database d = folder.Open();
        return d.Scalar("SELECT count(*) FROM Phonebook").toInt();
    }

    // The callback turns the service's complaint into a failure of the running test.
    ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
    mwtest::ProgramFolder folder;
    client::ClientState state;
    std::unique_ptr<client::frmSMSVantor> window;
};

}  // namespace rcptest

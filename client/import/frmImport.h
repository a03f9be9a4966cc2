#pragma once
// The text file import window: the user picks a delimited text file and a separator, the window
// shows the file in the grid grdImport (one row per non-empty line, one column per field, no
// title row), a field drop-down above each column says which recipient field the column holds,
// and the selected rows are stored into the main window's current recipients or into the phone
// book (the user picks the target with one of the two save commands).
//
//   frmImport dialog(state, mainWindow);    // construction is the load of the window
//   ui::ShowModal(&dialog, &mainWindow);    // modal, owned by the main window
//
// One object per opening, so every opening starts empty: no file, no rows, and every button but
// file choice and Close disabled. ShowTextImportWindow does both steps. Every control carries
// its original name as objectName ("cboDatabaseField_2", "cmdSaveRecords_1").
//
// A load or a store yields to pending window events while it runs; meanwhile the window's other
// commands are ignored and a request to close waits until the run has ended.
#include <QColor>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <exception>
#include <vector>

#include "ui/CommonDialogs.h"
#include "ui/FormRegistry.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QWidget;

namespace ui {
class FlexGrid;
struct GridKeyEvent;
}  // namespace ui

namespace client {

struct ClientState;
class MainWindowView;
class ImportColumnColours;
class ImportGridModel;

class frmImport : public QDialog, public ui::FormInterface {
    Q_OBJECT
public:
    // The window stores into the main window's recipients grid and its phone book.
    explicit frmImport(ClientState& state, MainWindowView& mainWindow, QWidget* parent = nullptr);
    ~frmImport() override;

    // Sets the window's texts in the language (the frame caption in the program's language).
    void AdjustLanguageSettings(int16_t nLanguage) override;

    // Reads the file into the grid with the separator of cboSeparator and builds one field
    // drop-down per column, every column on "<Ignore>". Failures are handled inside.
    void LoadTextFileIntoImportGrid(const QString& path);
    // "Importdata / <rows> Records" in the program's language.
    void UpdateImportFrameCaption();

    // The commands of the window (buttons, popup menu items and keys run these).
    void SelectFile();
    void RefreshWindow();
    void RemoveSelectedRows();
    void SelectAll();
    void CopySelection();
    // 1: into the current recipients, 2: into the phone book; checks, asks, stores.
    void SaveRecords(int index);

    // True when a store may go on; false after telling the user why not.
    bool CheckScreenInput();
    // Append the selected rows to the main window's recipients / add them to Phonebook.
    void StoreRecordsIntoCurrentRecipients();
    void StoreRecordsIntoPhonebook();

    // The field number (0 ignored, 1 name, 2 number, 3..5 variable 1..3) chosen for a column.
    int FieldOfColumn(int col) const;
    // The text colour of a cell: grey (128, 128, 128) for an ignored column, black otherwise.
    QColor CellForeColor(int row, int col) const;
    // True while a load or a store runs.
    bool Busy() const { return busy_ > 0; }

    // Controls.
    QGroupBox* fraImport = nullptr;
    QPushButton* cmdSelectFile = nullptr;
    QLabel* lblSeparator = nullptr;
    QComboBox* cboSeparator = nullptr;
    QPushButton* cmdRefreshWindow = nullptr;
    QPushButton* cmdRemoveFromImportList = nullptr;
    QPushButton* cmdSelectAll = nullptr;
    std::array<QPushButton*, 3> cmdSaveRecords{};  // 1 and 2
    QPushButton* cmdClose = nullptr;
    // One per grid column; element 0 always exists (hidden until the first load).
    std::vector<QComboBox*> cboDatabaseField;
    ui::FlexGrid* grdImport = nullptr;
    // Its file name is the file in use, which Refresh loads again.
    ui::FileDialog cmdDlgOpen;
    // The grid's popup menu.
    QMenu* mnuEditTop = nullptr;
    QAction* mnuCopy = nullptr;
    QAction* mnuRefreshWindow = nullptr;
    QAction* mnuRemoveFromImportList = nullptr;
    QAction* mnuSelectAll = nullptr;
    std::array<QAction*, 3> mnuSaveRecords{};  // 1 and 2

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public:
    void done(int result) override;

private:
    class BusyScope;

    void BuildControls();
    void BuildPopupMenu();
    void ConnectEvents();
    void InitializeImportWindow();
    void Form_Unload();
    void LayOut();
    void LayOutButtonRow();
    void FillFieldList(QComboBox& combo);
    QComboBox* NewFieldDropDown(int index);
    void RemoveExtraFieldDropDowns();
    void cboDatabaseField_Click(int index);
    // The grid's key handlers; the buttons and the window hand their keys to them.
    void grdImport_KeyDown(ui::GridKeyEvent& key);
    void grdImport_KeyPress(int& keyAscii);
    // Copy (Ctrl+C, Ctrl+Insert) and Delete, the keys the grid's key-down handler acts on.
    static bool IsGridCommandKey(const ui::GridKeyEvent& key);
    void grdImport_MouseDown(Qt::MouseButton button, double x, double y);
    void grdImport_MouseMove(double x, double y);
    // The selected grid rows from the upper to the lower one: those of every block of the selection.
    std::vector<int> SelectedRows() const;
    void SetProgressCaption(int done, int total);
    void ReportStoreError(const std::exception& error);
    void SetLoadedCommandsEnabled(bool enabled);

    ClientState& state_;
    MainWindowView& mainWindow_;
    ImportColumnColours* colours_ = nullptr;
    // The grid's rows: the file's text and the offsets of its cells.
    ImportGridModel* model_ = nullptr;
    // When the progress caption of the running store last changed.
    QElapsedTimer progressClock_;
    int busy_ = 0;
    bool closeRequested_ = false;
    bool unloaded_ = false;
};

// Opens a fresh import window modally over the main window and returns when it is closed.
void ShowTextImportWindow(MainWindowView& mainWindow);

}  // namespace client

#pragma once
// The job log window: the rows of table Jobs in grdJobLog, bound to dtaJobs through the
// statement of BuildJobLogQuery (visible fields and JobLogFilter). From the selected rows the
// user deletes jobs with their messages, shows one job's messages in the send journal window,
// edits a job's remarks, exports a job report, filters, chooses the visible fields and copies
// cells.
//
//   frmJoblog jobLog(state, mainWindow);   // the construction is the window's load
//   ui::ShowModal(&jobLog, &mainWindow);    // closing it is its unload
//
// One object per opening. The window is modal and maximized. Every control carries its original
// name as objectName.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>

#include "db/DataControl.h"
#include "foundation/ControlLock.h"
#include "ui/FormRegistry.h"

class QAction;
class QMenu;
class QPushButton;

namespace ui {
class FlexGrid;
class BoundGridModel;
}  // namespace ui

namespace client {

struct ClientState;
class SettingsStore;
class MainWindowView;

// The commands of the window as JobLogLastCommand records them.
namespace joblogcmd {
inline constexpr int16_t None = 0;
inline constexpr int16_t PopupOpen = 1;
inline constexpr int16_t Edit = 2;
inline constexpr int16_t Details = 3;
inline constexpr int16_t Delete = 4;
inline constexpr int16_t Export = 5;
inline constexpr int16_t Filter = 6;
inline constexpr int16_t VisibleFields = 7;
inline constexpr int16_t Copy = 8;
}  // namespace joblogcmd

class frmJoblog : public QDialog, public ui::FormInterface {
    Q_OBJECT
public:
    // Loads the window: the grid on the jobs of the open database, the widths, the tab order and
    // the wheel hook (unless in design mode). The main window gives the settings and opens the
    // send journal window of Details.
    frmJoblog(ClientState& state, MainWindowView& mainWindow, QWidget* parent = nullptr);
    ~frmJoblog() override;

    // Caption text 590 and the texts of the buttons and popup items in the language.
    void AdjustLanguageSettings(int16_t nLanguage) override;
    // (Re)builds the window's content: fonts, texts, the grid's statement, the column widths and
    // the tab order. The visible fields, job info and filter dialogs call it before they close.
    // A database failure is shown (text 207 and its description); the window stays open.
    Q_INVOKABLE void FormLoadWithoutSubClassing();

    // Column widths: every column's width under ColWidthJobsNN, and applying the stored ones.
    void GetColWidthSettingsJobsFromDatabase();
    void PutColWidthSettingsIntoDatabase();

    // The commands of the buttons, keys and popup menu (each stores its code first). While a run
    // of the program is active (an inquiry or deactivation of the send journal opened from
    // Details), Delete and Details are greyed out and do nothing (they would change the messages
    // or the job filter the run works on), and so are Edit, Export, Filter, the visible fields and
    // the popup menu (their dialogs would hold the run's exchange); copying stays.
    void DeleteSelectedJobs();
    void ShowDetails();
    void EditJob();
    void ExportJobs();
    void ShowFilter();
    void ShowDBAttributeSettings();
    void CopySelection();
    // The popup menu of a right click at the point (twips, grid coordinates), then its command.
    void ShowPopupMenu(double x, double y);

    ClientState& State() { return state_; }
    SettingsStore& Settings();
    MainWindowView& MainWindow() { return mainWindow_; }

    // Opens the send journal window of Details, modal over this window (tests replace it; by
    // default a fresh frmSendLog).
    using SendLogOpener = std::function<void(frmJoblog& jobLog)>;
    void SetSendLogOpener(SendLogOpener opener) { sendLogOpener_ = std::move(opener); }

    db::DataControl dtaJobs;

    QPushButton* cmdDeleteRows = nullptr;
    QPushButton* cmdDetails = nullptr;
    QPushButton* cmdEdit = nullptr;
    QPushButton* cmdExport = nullptr;
    QPushButton* cmdFilter = nullptr;
    QPushButton* cmdDBAttributeSettings = nullptr;
    QPushButton* cmdClose = nullptr;
    ui::FlexGrid* grdJobLog = nullptr;

    QMenu* mnuEditTop = nullptr;
    QAction* mnuEdit = nullptr;
    QAction* mnuDetails = nullptr;
    QAction* mnuDeleteRows = nullptr;
    QAction* mnuSeparator01 = nullptr;
    QAction* mnuExport = nullptr;
    QAction* mnuFilter = nullptr;
    QAction* mnuDBAttributeSettings = nullptr;
    QAction* mnuSeparator02 = nullptr;
    QAction* mnuCopy = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void done(int result) override;

private:
    void BuildControls();
    void ConnectEvents();
    void RunCommand(int16_t code);
    void UpdateCaption();
    void LayoutControls();
    void FormUnload();
    // Text 207 and the description of a failure; the window stays open.
    void ShowError(const std::exception_ptr& failure);

    ClientState& state_;
    MainWindowView& mainWindow_;
    ui::BoundGridModel* model_ = nullptr;
    SendLogOpener sendLogOpener_;
    ControlLock runLock_;
    bool unloaded_ = false;
};

}  // namespace client

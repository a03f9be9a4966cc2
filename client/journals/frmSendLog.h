#pragma once
// The send journal window: the rows of table SendJournal in grdSendLog, bound to dtaSendLog
// through the statement of BuildSendJournalQuery (visible fields and SendLogFilter). From the
// selected rows the user inquires delivery notifications, deletes rows, opens the details of a
// row, the filter, the visible fields and the deactivation dialog, and copies cells.
//
//   frmSendLog sendLog(state, mainWindow);   // the construction is the window's load
//   ui::ShowModal(&sendLog, &mainWindow);     // closing it is its unload
//
// One object per opening: the openers (the main window's Sendlog menu, the job log's Details)
// make a fresh one each time. The window is modal and maximized. Every control carries its
// original name as objectName.
#include <QDialog>
#include <QString>
#include <cstdint>

#include "db/DataControl.h"
#include "foundation/ControlLock.h"
#include "ui/FormRegistry.h"

class QAction;
class QMenu;
class QPushButton;

namespace ui {
class FlexGrid;
}

namespace client {

struct ClientState;
class MainWindowView;

// The commands of the window as SendLogLastCommand records them.
namespace sendlogcmd {
inline constexpr int16_t Inquire = 2;
inline constexpr int16_t EditionItem = 3;
inline constexpr int16_t Details = 4;
inline constexpr int16_t Delete = 5;
inline constexpr int16_t Filter = 6;
inline constexpr int16_t VisibleFields = 7;
inline constexpr int16_t Copy = 8;
inline constexpr int16_t Deactivation = 9;
inline constexpr int16_t MarkInvalid = 10;
}  // namespace sendlogcmd

class frmSendLog : public QDialog, public ui::FormInterface {
    Q_OBJECT
public:
    // Loads the window: the grid on the journal of the open database, the widths, the tab order
    // and the wheel hook (unless in design mode). The main window gives the account boxes, the
    // settings and the phone book data control.
    frmSendLog(ClientState& state, MainWindowView& mainWindow, QWidget* parent = nullptr);
    ~frmSendLog() override;

    // Captions of the window, the six visible buttons and the popup items in the language.
    void AdjustLanguageSettings(int16_t nLanguage) override;
    // (Re)builds the window's content from the visible fields and the filter: fonts, texts, the
    // grid's statement, the column widths and the tab order. The filter and visible fields
    // dialogs call it before they close.
    void FormLoadWithoutSubClassing();

    // Asks the gateway for the delivery notifications of the selected rows (with a question
    // first when confirm is set) and stores them; then refreshes the grid and the balance.
    void InquireDeliveryNotification(bool confirm);
    // Stores the lines of one inquiry reply (format 6) in the matching journal rows.
    void StoreNotificationResultInDatabase(const QString& reply);
    // Marks the phone book entries of the selected rows' numbers invalid.
    void MarkSelectedNumbersAsInvalidWithinPhonebook();
    // Column widths: every column's width under ColWidthSendLogNN, and applying them.
    void PutColWidthSettingsIntoDatabase();
    void GetColWidthSettingsSendLogFromDatabase();
    // Message box with the count and ratio of rows per delivery status under the filter.
    void CreateDeliveryQuoteStatistic();
    // The reference of a journal row; empty when there is none or on any failure.
    QString TransactionReferenceNumberFromID(int32_t id);

    // The commands of the buttons and the popup menu.
    void ShowDetails();
    void DeleteSelectedRows();
    void ShowFilter();
    void ShowDBAttributeSettings();
    void ShowDeactivation();
    void ShowPopupMenu();

    // The upper and lower selected grid rows that show a record (an empty line, a row another
    // program deleted, is none); false when either end of the selection is row 0 or it holds no
    // record.
    bool SelectedRows(int& upper, int& lower) const;
    // True while an inquiry or a deactivation of this window runs (a second one cannot start, and
    // closing waits for its end). While any run of the program is active, the commands that would
    // change the rows, the filter or the visible fields, start another run or open a dialog or
    // the popup menu (details among them) are greyed out and do nothing when reached another way;
    // copying, selecting all and scrolling stay.
    bool GatewayRunActive() const { return gatewayRunActive_; }
    void SetGatewayRunActive(bool active);

    ClientState& State() { return state_; }
    MainWindowView& MainWindow() { return mainWindow_; }

    db::DataControl dtaSendLog;

    QPushButton* cmdInquireDeliveryNotification = nullptr;
    QPushButton* cmdDeleteRows = nullptr;
    QPushButton* cmdDetails = nullptr;
    QPushButton* cmdFilter = nullptr;
    QPushButton* cmdDBAttributeSettings = nullptr;
    QPushButton* cmdClose = nullptr;
    QPushButton* cmdDeliveryQuote = nullptr;
    ui::FlexGrid* grdSendLog = nullptr;

    QMenu* mnuEditTop = nullptr;
    QAction* mnuInquireDeliveryNotification = nullptr;
    QAction* mnuSeparator01 = nullptr;
    QAction* mnuMenu01 = nullptr;
    QAction* mnuSeparator02 = nullptr;
    QAction* mnuMenu02 = nullptr;
    QAction* mnuSeparator03 = nullptr;
    QAction* mnuMenu03 = nullptr;
    QAction* mnuSeparator04 = nullptr;
    QAction* mnuDetails = nullptr;
    QAction* mnuDeleteRows = nullptr;
    QAction* mnuSeparator05 = nullptr;
    QAction* mnuFilter = nullptr;
    QAction* mnuDBAttributeSettings = nullptr;
    QAction* mnuSeparator06 = nullptr;
    QAction* mnuCopy = nullptr;

public:
    void done(int result) override;

protected:
    bool event(QEvent* event) override;

private:
    void BuildControls();
    void ConnectEvents();
    // Refreshes dtaSendLog and sets the caption to the record count.
    void RefreshSendLog();
    void UpdateRecordCountCaption();
    void Form_Unload();
    // Reports a failure with text 207 and its description; the window stays open.
    void ReportError(const std::exception& e);

    ClientState& state_;
    MainWindowView& mainWindow_;
    ControlLock runLock_;
    bool unloaded_ = false;
    bool gatewayRunActive_ = false;
    bool closeRequested_ = false;
    int closeResult_ = 0;
};

}  // namespace client

#pragma once
// The phone book search dialog: the caller names its number box, the dialog lists the phone
// book records that contain the typed text (anywhere in name, number or the variable fields),
// and Ok writes the chosen record's number into the caller's box; Cancel leaves the box.
//
//   PickPhoneNumberFromPhonebook(state, *txtRecipientDeliveryNotification, &mainWindow);
//
// or by hand, in this order:
//
//   frmPhonebookSearch dialog(state, &mainWindow);       // the load, with a first search
//   dialog.mctlPhoneNumberParent = box;
//   dialog.txtPhonebookSearch->setText(box->text());     // searches for the caller's text
//   ui::ShowModal(&dialog, &mainWindow);
//
// One object per opening. Closing stores the window's place and size (twips) in the settings
// WindowSettingTop/Left/Width/HeightPhonebookSearch.
#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <optional>
#include <utility>

#include "db/DataControl.h"
#include "mainwindow/CoalescedSearch.h"
#include "ui/FormRegistry.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {
class FlexGrid;
}

namespace client {

struct ClientState;

class frmPhonebookSearch : public QDialog, public ui::FormInterface {
    Q_OBJECT
public:
    explicit frmPhonebookSearch(ClientState& state, QWidget* parent = nullptr);
    ~frmPhonebookSearch() override;

    void AdjustLanguageSettings(int16_t nLanguage) override;
    // The load without the mouse wheel hook: centring, the data control, font, texts, layout,
    // the first search, the keyboard order.
    void FormLoadWithoutSubClassing();

    // Queries again for the search box's text (every change of the box); asked for while a
    // search runs, it runs once more when that one ends. A failure shows the error's description
    // and then the query text.
    void txtPhonebookSearch_Change();
    // The dialog's searches (how many ran, whether one runs now).
    const CoalescedSearch& Searches() const { return search_; }
    // Writes the number of the selected rows (the last one wins) into mctlPhoneNumberParent and
    // closes; nothing happens while the list is empty.
    void cmdOk_Click();

    // The caller's box that receives the chosen number.
    QPointer<QLineEdit> mctlPhoneNumberParent;

    db::DataControl dtaPhonebook;
    QGroupBox* fraPhonebookSearch = nullptr;
    QLabel* lblSearch = nullptr;
    QLineEdit* txtPhonebookSearch = nullptr;
    ui::FlexGrid* grdPhonebookSearch = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;

    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void LayOut();
    void ShareColumnWidths();
    void Form_Unload();
    // One search for the box's text: the data control and the caption; a failure is kept for
    // ReportSearchFailure.
    void Search();
    void ReportSearchFailure();

    ClientState& state_;
    bool unloaded_ = false;
    CoalescedSearch search_;
    int closeResult_ = QDialog::Rejected;                 // of a close asked for while a search ran
    std::optional<std::pair<QString, QString>> failure_;  // description and query of a failed search
};

// Opens the search dialog over the owner for the box, which receives the chosen number on Ok.
void PickPhoneNumberFromPhonebook(ClientState& state, QLineEdit& box, QWidget* owner);

}  // namespace client

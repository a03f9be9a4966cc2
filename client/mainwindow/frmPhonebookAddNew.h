#pragma once
// The new-entry dialog of the phone book: one new record (name, number, three variable fields),
// a warning when its number is already in the phone book, and Save through the main window,
// which stores the record from this dialog's controls (read by their names).
//
//   frmPhonebookAddNew dialog(state, [&](QWidget& form) { mainWindow.SaveNewPhoneBookRecord(form); }, &mainWindow);
//   ui::ShowModal(&dialog, &mainWindow);
//
// One object per opening; its construction is the load of the window.
#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>

#include "ui/FormRegistry.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace client {

struct ClientState;

class frmPhonebookAddNew : public QDialog, public ui::FormInterface {
    Q_OBJECT
public:
    // Stores the record from the dialog's controls.
    using RecordSaver = std::function<void(QWidget& inputForm)>;

    frmPhonebookAddNew(ClientState& state, RecordSaver saveNewRecord, QWidget* parent = nullptr);
    ~frmPhonebookAddNew() override;

    void AdjustLanguageSettings(int16_t nLanguage) override;

    // Save: asks first when the number is already stored; closes after storing.
    void cmdSave_Click();

    QGroupBox* fraPhonebookEntry = nullptr;
    QLabel* lblPhonebookname = nullptr;
    QLineEdit* txtPhonebookName = nullptr;
    QLabel* lblPhonebookPhonenumber = nullptr;
    QLineEdit* txtPhonebookPhoneNumber = nullptr;
    std::array<QLabel*, 4> lblPhonebookVariableField{};     // 1..3
    std::array<QLineEdit*, 4> txtPhonebookVariableField{};  // 1..3
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void changeEvent(QEvent* event) override;

private:
    ClientState& state_;
    RecordSaver saveNewRecord_;
};

}  // namespace client

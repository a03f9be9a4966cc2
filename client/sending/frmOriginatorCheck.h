#pragma once
// The originator check dialog: unlocks a number with the gateway in three independent steps
// (check it, have the gateway send an unlock code by SMS to it, unlock it with the received
// code), each one gateway transaction on a new Booster with the account of the main window,
// its outcome told by ShowAuthorizationResult. In sender mode (mbUnlockOriginator true) the
// number is a sender number, otherwise a notification number.
//
//   frmOriginatorCheck dialog(state, mainWindow, true);   // the load: the notice, then the texts
//   dialog.txtStep1Originator->setText(number);           // fills all three number boxes
//   ui::ShowModal(&dialog, &mainWindow);
//
// or, in one call, ShowOriginatorCheck(state, mainWindow, true, number, &owner).
//
// One object per opening: its construction is the load of the window (in sender mode it first
// shows an information message). The three number boxes always hold the same text; every step
// uses the text of txtStep1Originator. Every control carries its original name as objectName.
#include <QDialog>
#include <QString>
#include <cstdint>

#include "foundation/ControlLock.h"
#include "ui/FormRegistry.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace client {

struct ClientState;
class JobWindowView;

class frmOriginatorCheck : public QDialog, public ui::FormInterface {
    Q_OBJECT
public:
    // accountWindow: the window whose txtUserkey and txtPassword every step reads (at the time
    // of the step); unlockOriginator: the mode.
    frmOriginatorCheck(ClientState& state, const JobWindowView& accountWindow, bool unlockOriginator,
                       QWidget* parent = nullptr);
    ~frmOriginatorCheck() override;

    // Captions by mode in the language; empties the three number boxes and the code box.
    void AdjustLanguageSettings(int16_t nLanguage) override;
    // Copies the number of the changed box into the other two number boxes.
    void SynchronizeOriginatorFields(QLineEdit* changed);

    // The three steps (the Click of their buttons).
    void cmdStep1CheckOriginator_Click();
    void cmdStep2RequestUnlockCode_Click();
    void cmdStep3UnlockOriginator_Click();

    // The unlock-code SMS that step 2 hands the gateway, in the language; "<UnlockCode>" is
    // replaced by the gateway.
    QString UnlockCodeMessage(int16_t nLanguage) const;

    // True: sender numbers; false: notification numbers.
    bool mbUnlockOriginator = false;

    // Whether a step is waiting for the gateway: no other step starts meanwhile, and closing
    // the dialog waits until it has ended. While any run is active the three steps' boxes and
    // buttons are greyed out (a box's popup menu would hold the exchange).
    bool StepRunning() const { return stepRunning_; }

    QGroupBox* fraInstructions = nullptr;
    QLabel* lblInstructions = nullptr;
    QGroupBox* fraStep1 = nullptr;
    QLabel* lblStep1Originator = nullptr;
    QLineEdit* txtStep1Originator = nullptr;
    QPushButton* cmdStep1CheckOriginator = nullptr;
    QGroupBox* fraStep2 = nullptr;
    QLabel* lblStep2Originator = nullptr;
    QLineEdit* txtStep2Originator = nullptr;
    QPushButton* cmdStep2RequestUnlockCode = nullptr;
    QGroupBox* fraStep3 = nullptr;
    QLabel* lblStep3Originator = nullptr;
    QLineEdit* txtStep3Originator = nullptr;
    QLabel* lblStep3UnlockCode = nullptr;
    QLineEdit* txtStep3UnlockCode = nullptr;
    QPushButton* cmdStep3UnlockOriginator = nullptr;
    QPushButton* cmdClose = nullptr;

public slots:
    void reject() override;

private:
    void BuildControls();
    void FormLoad();
    // The XSer value of the mode: empty for sender numbers.
    QString XSerValue() const;
    // Runs one step: the transaction on a new Booster under the hourglass, then its message.
    template <typename Prepare>
    void RunStep(int16_t action, Prepare prepare);

    ClientState& state_;
    const JobWindowView& accountWindow_;
    ControlLock runLock_;
    bool stepRunning_ = false;
    bool closeAfterStep_ = false;
};

// Opens the dialog in the mode with the number in its number boxes, modal with the owner, and
// returns when it is closed.
void ShowOriginatorCheck(ClientState& state, const JobWindowView& accountWindow, bool unlockOriginator,
                         const QString& number, QWidget* owner);

}  // namespace client

#pragma once
// The deferred delivery dialog: when the job being prepared is sent (at once, once at a chosen
// time, or as a periodic series), with a scheduling preview of one recipient's messages. Ok
// copies the controls into DeferredDeliverySettings when the last preview was valid and then
// refreshes the main window's current job preview; Cancel, Escape and the close box leave the
// record and the main window as they are.
//
//   frmDeferredDeliveryTime dialog(state, [&](int16_t language) { UpdateCurrentJobPreview(language); });
//   ui::ShowModal(&dialog, &mainWindow);
//
// One object per opening: its construction is the load of the window. Every control carries its
// original name as objectName; date pickers are QDateEdit / QTimeEdit pairs, the spin buttons
// QSpinBox buddies of their text boxes.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>

#include "sending/SchedulingPreviewLines.h"
#include "ui/FormRegistry.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

namespace client {

class LineListView;

struct ClientState;

class frmDeferredDeliveryTime : public QDialog, public ui::FormInterface {
    Q_OBJECT
public:
    // Refreshes the main window's current job preview in the language (called by Ok).
    using CurrentJobPreviewUpdater = std::function<void(int16_t language)>;
    // The current local date-time to the second (tests give a fixed clock).
    using Clock = std::function<double()>;

    explicit frmDeferredDeliveryTime(ClientState& state, CurrentJobPreviewUpdater updateCurrentJobPreview = {},
                                     Clock clock = {});
    ~frmDeferredDeliveryTime() override;

    // Captions and list items in the language; the selections of the two lists stay (the first
    // filling selects the first sending mode).
    void AdjustLanguageSettings(int16_t nLanguage) override;
    // DeferredDeliverySettings into the controls; a stored date before now shows as now.
    void RestoreSettings();
    // The controls into DeferredDeliverySettings (all fields but ReleaseVersionReserved).
    void SaveSettings();
    // Enabling by the check box and the two options.
    void UpdateControlAppearance();
    // Enabling inside the periodic frame by the sending mode.
    void UpdateTimeModeAppearance();
    // Computes the values the sending mode derives and writes them into their controls; throws
    // vb::VbError when the schedule cannot be computed.
    void UpdateStartingEndingDateAppearance();
    // Rebuilds the preview list and decides whether the settings are valid.
    void UpdateSchedulingPreview();

    // Whether the last preview was valid (Ok saves only then).
    bool ValidSettings() const { return mbValidSettings; }

    // The date-time shown by a pair of pickers, and writing one into both.
    static double PickerValue(const QDateEdit& date, const QTimeEdit& time);
    static void SetPickerValue(QDateEdit& date, QTimeEdit& time, double value);

    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
    QCheckBox* chkUseDeferredDeliveryTime = nullptr;
    QRadioButton* optSingleSMS = nullptr;
    QRadioButton* optPeriodicSMS = nullptr;

    QGroupBox* fraSingleSMS = nullptr;
    QLabel* lblDeliveryDate = nullptr;
    QDateEdit* dtSingleSMSDeferredDeliveryTimeDate = nullptr;
    QTimeEdit* dtSingleSMSDeferredDeliveryTimeTime = nullptr;

    QGroupBox* fraPeriodicSMS = nullptr;
    QLabel* lblPeriodicSMSTimeMode = nullptr;
    QComboBox* cboPeriodicSMSTimeMode = nullptr;
    QLabel* lblStartingDate = nullptr;
    QDateEdit* dtPeriodicSMSStartingTimeDate = nullptr;
    QTimeEdit* dtPeriodicSMSStartingTimeTime = nullptr;
    QLabel* lblEndingDate = nullptr;
    QDateEdit* dtPeriodicSMSEndingTimeDate = nullptr;
    QTimeEdit* dtPeriodicSMSEndingTimeTime = nullptr;
    QLabel* lblNumberOfMessages = nullptr;
    QLineEdit* txtNumberOfMessages = nullptr;
    QSpinBox* UpDownNumberOfMessages = nullptr;
    QLabel* lblWaitingTime = nullptr;
    QLineEdit* txtWaitingTime = nullptr;
    QSpinBox* UpDownWaitingTime = nullptr;
    QComboBox* cboWaitingPeriod = nullptr;

    QGroupBox* fraSchedulingPreview = nullptr;
    LineListView* lstSchedulingPreview = nullptr;  // shows schedulingLines_

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void ConnectEvents();
    void FormLoad();
    void OnOkClick();
    void OnNumberOfMessagesChange();
    void OnWaitingTimeChange();
    // Up / Down in one of the two number boxes.
    void StepBox(QLineEdit& box, int delta);
    // Keeps a spin button's value on its box's whole value (without stepping the box).
    void SyncSpinButton(QSpinBox& spin, const QLineEdit& box);
    // Enables or disables a text box or drop-down list with its background colour.
    void SetInputEnabled(QWidget* control, bool enabled);
    void ShowInvalidSettings();
    // The interval code of the unit selected in cboWaitingPeriod.
    QString SelectedIntervalCode() const;
    double Now() const;

    ClientState& state_;
    CurrentJobPreviewUpdater updateCurrentJobPreview_;
    Clock clock_;
    SchedulingPreviewLines schedulingLines_;  // the lines of lstSchedulingPreview
    bool mbValidSettings = false;
    bool mbUpdating = false;
};

}  // namespace client

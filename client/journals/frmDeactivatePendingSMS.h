#pragma once
// The deactivation of pending messages: for the rows selected in the send journal, either the
// messages with their transaction references (inquiry format 102, batches of 100) or every
// pending message to their recipients' numbers (format 101, batches of 50) are deactivated at
// the gateway. A preview lists what the chosen mode covers; Ok asks, runs and reports the
// number of messages the gateway deactivated. Nothing is written to the database. A run takes
// the items it hands to the gateway and the account before its first exchange; while any run is
// active the dialog's options and buttons are greyed out (closing waits for the run's end).
//
//   frmDeactivatePendingSMS dialog(state, sendLog);   // the construction is the load
//   ui::ShowModal(&dialog, &sendLog);
#include <QDialog>
#include <cstdint>
#include <vector>

#include "foundation/ControlLock.h"
#include "ui/FormRegistry.h"

class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace client {

struct ClientState;
class frmSendLog;

class frmDeactivatePendingSMS : public QDialog, public ui::FormInterface {
    Q_OBJECT
public:
    frmDeactivatePendingSMS(ClientState& state, frmSendLog& sendLog, QWidget* parent = nullptr);
    ~frmDeactivatePendingSMS() override;

    void AdjustLanguageSettings(int16_t nLanguage) override;

    // The lIDs of the rows of the send journal's selection that show a record, from the upper to
    // the lower one: exactly the rows the user sees selected (a row the journal's filter hides, or
    // one between two blocks, is none of them; an empty line, a row another program deleted, has
    // none); none when no data row is selected.
    std::vector<int32_t> SelectedIDs() const;
    // Fills the preview for the chosen mode.
    void PrepareDeactivationPreview();
    void PrepareDeactivationPreviewBasedOnTransactionReferenceNumbers(const std::vector<int32_t>& ids);
    void PrepareDeactivationPreviewBasedOnMobileNumbers(const std::vector<int32_t>& ids);
    // Runs the deactivation of the rows and reports the total.
    void DeactivateSMSBasedOnTransactionReferenceNumbers(const std::vector<int32_t>& ids);
    void DeactivateSMSBasedOnMobileNumbers(const std::vector<int32_t>& ids);

    QGroupBox* fraDeactivationMode = nullptr;
    QRadioButton* optDeactivateSMSBasedOnTransactionReferenceNumbers = nullptr;
    QRadioButton* optDeactivateSMSBasedOnMobileNumbers = nullptr;
    QGroupBox* fraDeactivationPreview = nullptr;
    QListWidget* lstDeactivationPreview = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;

    void done(int result) override;

private:
    void BuildControls();
    void OnOk();
    // One run: the mode's query, its items in batches, one gateway object per batch.
    void RunDeactivation(int16_t format, int batchSize, const QString& sql, const std::vector<int32_t>& ids,
                         bool normalizeNumbers);

    ClientState& state_;
    frmSendLog& sendLog_;
    ControlLock runLock_;
    bool running_ = false;
};

}  // namespace client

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

    // The lIDs from the upper to the lower row of one block of the send journal's selection: every
    // journal row with firstID <= lID <= lastID, also those the journal's filter hides.
    struct IDRange {
        int32_t firstID = 0;
        int32_t lastID = 0;
    };
    // The ranges of the blocks of the send journal's selection (one for a selection the user made;
    // the rows between two blocks belong to none), each from the first to the last row of its
    // block that shows a record (empty lines, rows another program deleted, bound none); none when
    // no data row is selected or the selection holds empty lines alone.
    std::vector<IDRange> SelectedRanges() const;
    // Fills the preview for the chosen mode.
    void PrepareDeactivationPreview();
    void PrepareDeactivationPreviewBasedOnTransactionReferenceNumbers(const std::vector<IDRange>& ranges);
    void PrepareDeactivationPreviewBasedOnMobileNumbers(const std::vector<IDRange>& ranges);
    // Runs the deactivation of the ranges and reports the total.
    void DeactivateSMSBasedOnTransactionReferenceNumbers(const std::vector<IDRange>& ranges);
    void DeactivateSMSBasedOnMobileNumbers(const std::vector<IDRange>& ranges);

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
    void RunDeactivation(int16_t format, int batchSize, const QString& sql, const std::vector<IDRange>& ranges,
                         bool normalizeNumbers);

    ClientState& state_;
    frmSendLog& sendLog_;
    ControlLock runLock_;
    bool running_ = false;
};

}  // namespace client

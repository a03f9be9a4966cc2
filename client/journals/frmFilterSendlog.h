#pragma once
// The send journal filter dialog: one name, one recipient number, one delivery status and one
// reason code, each list headed by "<No Filter>". Ok writes the choices into SendLogFilter and
// rebuilds the send journal window; Cancel changes nothing. The job filter is only read: while
// it is on, the name and number lists hold the values of that job.
//
//   frmFilterSendlog filter(state, sendLog);   // the construction is the load
//   ui::ShowModal(&filter, &sendLog);
#include <QDialog>
#include <cstdint>

#include "db/DataControl.h"
#include "ui/FormRegistry.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace client {

struct ClientState;
class frmSendLog;

class frmFilterSendlog : public QDialog, public ui::FormInterface {
    Q_OBJECT
public:
    // Item data of the entries that stand for all values and for "not yet known".
    static constexpr int16_t kNoFilterItemData = -10000;
    static constexpr int16_t kUnknownItemData = -5000;

    frmFilterSendlog(ClientState& state, frmSendLog& sendLog, QWidget* parent = nullptr);
    ~frmFilterSendlog() override;

    // Label and button captions in the language, and the four lists filled anew.
    void AdjustLanguageSettings(int16_t nLanguage) override;

    QLabel* lblName = nullptr;
    QComboBox* cboRecipientName = nullptr;
    QLabel* lblRecipient = nullptr;
    QComboBox* cboRecipient = nullptr;
    QLabel* lblDeliveryStatus = nullptr;
    QComboBox* cboDeliveryStatus = nullptr;
    QLabel* lblReasonCode = nullptr;
    QComboBox* cboReasonCode = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
    db::DataControl dtaFilter;

private:
    void BuildControls();
    void FormLoad();
    void OnOk();
    // Fills a list with "<No Filter>" and the distinct values of a column; false when the journal
    // has no row for it (the set-up stops there).
    bool FillValueList(QComboBox& list, const QString& column, int16_t nLanguage);

    ClientState& state_;
    frmSendLog& sendLog_;
};

}  // namespace client

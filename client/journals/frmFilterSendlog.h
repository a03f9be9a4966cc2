#pragma once
// The send journal filter dialog: one name, one recipient number, one delivery status and one
// reason code, each list headed by "<No Filter>". Ok writes the choices into SendLogFilter and
// rebuilds the send journal window; Cancel changes nothing. The job filter is only read: while
// it is on, the name and number lists hold the values of that job.
//
// The name and number lists hold every distinct value of the journal, but read them page by page
// when they are opened, scrolled or typed in (a journal of a million rows has about as many
// numbers): opening the dialog reads none of them, only whether a remembered name or number is
// still there.
//
//   frmFilterSendlog filter(state, sendLog);   // the construction is the load
//   ui::ShowModal(&filter, &sendLog);
#include <QDialog>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <vector>

#include "db/DataControl.h"
#include "foundation/DistinctValues.h"
#include "ui/FormRegistry.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace ui {
class LazyComboBox;
}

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
    ui::LazyComboBox* cboRecipientName = nullptr;
    QLabel* lblRecipient = nullptr;
    ui::LazyComboBox* cboRecipient = nullptr;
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
    // Sets a list up with "<No Filter>" and, read when the list needs them, the distinct values of
    // a column of the journal (of the filtered job's rows while the job filter is on).
    void SetUpValueList(ui::LazyComboBox& list, const QString& column, int16_t nLanguage);
    // The distinct values of a column of the journal, read on the dialog's connection.
    DistinctValues ValuesOf(const QString& column) const;
    // Selects the entry of a remembered value; nothing is selected when the journal no longer has it.
    void SelectValue(ui::LazyComboBox& list, const QString& column, const QString& value);

    ClientState& state_;
    frmSendLog& sendLog_;
    db::Database database_;  // the file of dtaFilter, opened once per filling of the lists
};

}  // namespace client

#pragma once
// The job info editor: the six remarks and the free remarks text of the job EditJobID. Ok
// stores them in the job's row (remarks cut to 80 characters, the memo whole), reloads the job
// log through the reloader given and closes; when the database refuses the write, the failure is
// shown (text 207 and the description) and the dialog stays open with what the user typed.
// Cancel, Escape and the close box change nothing.
// While the user types or picks remarks, empty remark lists are filled from earlier jobs as on
// the main window's job info tab.
//
//   frmEditJobInfo dialog(state, settings, [&] { jobLog.FormLoadWithoutSubClassing(); });
//   ui::ShowModal(&dialog, &jobLog);
//
// Construction is the load of the dialog. Every control carries its original name as objectName
// ("cboJobRemarks_3").
#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>

#include "sending/JobWindowView.h"
#include "ui/FormRegistry.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ui {
class LazyComboBox;
}

namespace client {

struct ClientState;
class SettingsStore;

class frmEditJobInfo : public QDialog, public ui::FormInterface, public JobRemarksCombos {
    Q_OBJECT
public:
    using JobLogReloader = std::function<void()>;

    frmEditJobInfo(ClientState& state, SettingsStore& settings, JobLogReloader reloadJobLog = {},
                   QWidget* parent = nullptr);
    ~frmEditJobInfo() override;

    // Caption text 587, Cancel, the six remark titles, the frame and memo label.
    void AdjustLanguageSettings(int16_t nLanguage) override;
    // Fills the lists with the values of earlier jobs and shows the job's values.
    void PrepareDisplay();
    // Stores the lists and the memo in the job's row (nothing when the job is gone). Throws the
    // database's failure; the job then keeps its earlier values.
    void SaveJobInfo();

    // JobRemarksCombos
    QString JobRemarksText(int n) const override;
    void SetJobRemarksText(int n, const QString& text) override;

    QGroupBox* fraJobRemarks = nullptr;
    // Index 1 to 6; element 0 unused.
    std::array<QLabel*, 7> lblJobRemarks{};
    // Editable; each list holds the distinct values of its Jobs column, read when it is opened.
    std::array<ui::LazyComboBox*, 7> cboJobRemarks{};
    QLabel* lblJobRemarksMemo = nullptr;
    QPlainTextEdit* txtJobRemarksMemo = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdClose = nullptr;

private:
    void cboJobRemarks_Changed(int n, bool byClick);
    void cmdOk_Click();

    ClientState& state_;
    SettingsStore& settings_;
    JobLogReloader reloadJobLog_;
};

}  // namespace client

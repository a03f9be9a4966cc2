#pragma once
// The job log filter dialog: eight drop-down lists (the six remark fields, the SMS type and the
// sending type), each offering "<No Filter>" and the distinct values of its Jobs column, read page
// by page when a list is opened (opening the dialog reads only the remembered values). Ok
// writes the chosen entries into JobLogFilter, reloads the job log through the reloader given
// and closes; Cancel, Escape and the close box change nothing.
//
//   frmFilterJoblog dialog(state, settings, [&] { jobLog.FormLoadWithoutSubClassing(); });
//   ui::ShowModal(&dialog, &jobLog);
//
// Construction is the load of the dialog: the lists are filled and the active filters selected.
#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "ui/FormRegistry.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace ui {
class LazyComboBox;
}

namespace client {

struct ClientState;
class SettingsStore;

// The item data of the entry "<No Filter>".
inline constexpr int kNoFilterItemData = -10000;

// Fills the list from one column of Jobs: the stem itself for index -1 ("FSMSType",
// "FSendingType"), else the stem and the two-digit index ("JobRemarksField" 1 to 6). With rows:
// "<No Filter>" (text 321 in the language, item data -10000) and every distinct value in
// ascending order (one empty entry for none), read from the column's index a page at a time when
// the list is opened, scrolled or typed in; without rows the list stays as it was. A list set up
// before keeps its values and gets the text of "<No Filter>" in the language. A column outside
// those three families, and any failure, ends it quietly.
void FillJobLogFilterCombo(const ClientState& state, int16_t language, int index, ui::LazyComboBox& combo,
                           const QString& stem);

class frmFilterJoblog : public QDialog, public ui::FormInterface {
    Q_OBJECT
public:
    using JobLogReloader = std::function<void()>;

    frmFilterJoblog(ClientState& state, SettingsStore& settings, JobLogReloader reloadJobLog = {},
                    QWidget* parent = nullptr);
    ~frmFilterJoblog() override;

    // Captions in the language and the eight lists filled again.
    void AdjustLanguageSettings(int16_t nLanguage) override;

    // Index 1 to 6; element 0 unused.
    std::array<QLabel*, 7> lblJobRemarks{};
    std::array<ui::LazyComboBox*, 7> cboJobRemarks{};
    QLabel* lblSMSType = nullptr;
    ui::LazyComboBox* cboSMSType = nullptr;
    QLabel* lblSendingType = nullptr;
    ui::LazyComboBox* cboSendingType = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void SelectActiveFilters();
    void cmdOk_Click();

    ClientState& state_;
    SettingsStore& settings_;
    JobLogReloader reloadJobLog_;
};

}  // namespace client

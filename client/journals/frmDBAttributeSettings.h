#pragma once
// The visible fields dialog of the two journals: one check box per field number of the send
// journal (18) or of the job log (16). The caller puts the dialog into its mode and shows it:
//
//   frmDBAttributeSettings dialog(state, mainWindow.Settings(), [&] { sendLog.FormLoadWithoutSubClassing(); });
//   dialog.AdjustLanguageSettingsSendLog(state.Language);   // or AdjustLanguageSettingsJobLog
//   ui::ShowModal(&dialog, &sendLog);
//
// Save stores the boxes as SendLogFieldEnabledNN / JobLogFieldEnabledNN, reloads the visible
// field flags, resets that journal's stored column widths, reloads the journal window (through
// the reloader given; without one, nothing is reloaded) and closes. Cancel, Escape and the close
// box change nothing.
//
// Construction is the load of the dialog (centred, fonts, texts, tab order). Every control
// carries its original name as objectName ("chkAttribute_3").
#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>

#include "ui/FormRegistry.h"

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace client {

struct ClientState;
class SettingsStore;

class frmDBAttributeSettings : public QDialog, public ui::FormInterface {
    Q_OBJECT
public:
    using LogWindowReloader = std::function<void()>;
    static constexpr int kBoxCount = 18;

    frmDBAttributeSettings(ClientState& state, SettingsStore& settings, LogWindowReloader reloadLogWindow = {},
                           QWidget* parent = nullptr);
    ~frmDBAttributeSettings() override;

    // Caption text 622 and the two buttons.
    void AdjustLanguageSettings(int16_t nLanguage) override;
    // Send journal mode (Tag "1"): 18 labelled boxes checked from SendLogFieldEnabled.
    void AdjustLanguageSettingsSendLog(int16_t nLanguage);
    // Job log mode (Tag "2"): 16 labelled boxes checked from JobLogFieldEnabled, 17 and 18 hidden.
    void AdjustLanguageSettingsJobLog(int16_t nLanguage);
    // Stores the boxes of the current mode (nothing without a mode).
    void SaveLogSettingsIntoDatabase();

    // The mode: "1" send journal, "2" job log, empty before a mode is set.
    QString Tag() const { return tag_; }
    void SetReloader(LogWindowReloader reloadLogWindow) { reloadLogWindow_ = std::move(reloadLogWindow); }

    QGroupBox* fraDatabaseOptions = nullptr;
    // Index 1 to 18; element 0 unused.
    std::array<QCheckBox*, kBoxCount + 1> chkAttribute{};
    QPushButton* cmdSaveSettings = nullptr;
    QPushButton* cmdClose = nullptr;

private:
    void cmdSaveSettings_Click();

    ClientState& state_;
    SettingsStore& settings_;
    LogWindowReloader reloadLogWindow_;
    QString tag_;
};

}  // namespace client

#pragma once
// The import of an earlier version's database: the user chooses a database file, the dialog
// probes which of the phone book, the job and send log, the templates and the settings it holds
// and how many rows each has, and Import copies the ticked kinds into the open database (the
// chosen file is only read). Two layouts are known: the current one (it has a Jobs table) and
// the one before it (LegacyDatabaseImport.h).
//
//   frmImportLegacy dialog(mainWindow);
//   ui::ShowModal(&dialog, &mainWindow);
//
// One object per opening: its construction is the load of the window. Every control carries its
// original name as objectName.
#include <QDialog>
#include <QString>
#include <cstdint>

#include "ui/FormRegistry.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace client {

class MainWindowView;
struct EarlierReading;
struct LegacyImportContext;

class frmImportLegacy : public QDialog, public ui::FormInterface {
    Q_OBJECT
public:
    // The dialog works on the main window's open database, its data controls and settings.
    explicit frmImportLegacy(MainWindowView& mainWindow, QWidget* parent = nullptr);
    ~frmImportLegacy() override;

    // Window, frame, box and button texts in the language (the boxes lose their counts); the
    // status line stays.
    void AdjustLanguageSettings(int16_t nLanguage) override;

    // Probes the chosen file: captions with counts, the status line and the Import button, and
    // with bUpdateCheckboxes the boxes' ticks and enabled states.
    void UpdateImportSettingsDialog(bool bUpdateCheckboxes);

    // True with the row count of the table in lRecords when the file can be opened and has the
    // table (one of the tables the import knows); false with lRecords unchanged otherwise.
    static bool CheckDatabase(const QString& sDatabasepath, const QString& sTablename, int32_t& lRecords);

    // The six imports, each on the file at sDatabasepath; true when it ran to its end.
    bool ImportPhonebookOldVersions(const QString& sDatabasepath);
    bool ImportPhonebookVersion1Dot2(const QString& sDatabasepath);
    bool ImportSendlogOldVersions(const QString& sDatabasepath);
    bool ImportSendLogVersion1Dot2(const QString& sDatabasepath);
    bool ImportTemplates(const QString& sDatabasepath);
    bool ImportSettings(const QString& sDatabasepath);

    // The file chosen in the file dialog (empty before the first choice).
    QString FileName() const { return fileName_; }
    // Whether the Import command is running (its buttons are blocked meanwhile).
    bool ImportRunning() const { return importRunning_; }
    // Whether the file is being read (a probe or the imports): Import, File... and the boxes wait,
    // and Close, Esc or the close box end the read at once and close the dialog after it.
    bool ReadingFile() const { return readDepth_ > 0; }

    QGroupBox* fraImport = nullptr;
    QCheckBox* chkImportPhonebook = nullptr;
    QCheckBox* chkImportSendlog = nullptr;
    QCheckBox* chkImportTemplates = nullptr;
    QCheckBox* chkImportSettings = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* cmdImport = nullptr;
    QPushButton* cmdSelectFile = nullptr;
    QPushButton* cmdClose = nullptr;

    // Esc, Close and the close box: the dialog closes; while the file is read, once the read has
    // ended (it is stopped at once).
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void ConnectEvents();
    void FormLoad();
    void cmdSelectFile_Click();
    void cmdImport_Click();
    void chkImport_Click();
    void ShowStatus(const QString& text);
    void SetImportEnabled(bool enabled);
    // The open database, the status line and what follows each import, for the imports.
    LegacyImportContext ImportContext();
    // The bounds of a read of the file, with the stop that Close asks for.
    EarlierReading ReadBounds();
    // A read of the file begins or ends (they nest): see ReadingFile().
    class ReadScope;
    void BeginRead();
    void EndRead();
    // Closes the dialog when a close was asked for while the file was read.
    void CloseIfAsked();

    MainWindowView& mainWindow_;
    QString fileName_;
    bool importRunning_ = false;
    int readDepth_ = 0;
    bool importEnabledAfterRun_ = false;
    // Set by a close asked for while the file is read: the read stops, and the dialog closes.
    bool stopRequested_ = false;
    // Set when the settings import of the running Import left a clear password out.
    bool passwordNotImported_ = false;
    QString passwordNotOpenedKeyFile_;  // the key file when a protected password was left out
    // Set when the running Import met a file that another program is writing: the imports after
    // it do not run, and the closing message says to try again (text 1213).
    bool fileBusy_ = false;
};

}  // namespace client

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "DbFixtures.h"
#include "MainWindowTestSupport.h"
#include "foundation/LanguageTexts.h"
#include "foundation/TabOrder.h"
#include "import/frmImportLegacy.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "telvio112/Yield.h"
#include "ui/FlexGrid.h"
#include "ui/ScriptedPromptService.h"

using namespace client;

namespace {

// A main window on the program folder's database and the import dialog over it.
class ImportLegacyDialog : public ::testing::Test {
protected:
    void SetUp() override {
        mwtest::EnsureApplication();
        window = LoadMainWindow(state, QString());
        ASSERT_TRUE(window);
        dialog = std::make_unique<frmImportLegacy>(*window);
    }

    QString EarlierFile(const QString& name) { return dbtest::CreateEarlierLayoutDatabase(folder.Path() + "/" + name); }
    static db::Database OpenAny(const QString& path) {
        return db::Database::Open(path, db::Database::TableCheck::None);
    }
    void Choose(const QString& path) {
        prompts.ExpectOpenFile(path, QString("SMS Vantor Databases (*.db)|*.db|All (*.*)|*.*"));
        dialog->cmdSelectFile->click();
        prompts.VerifyAllShown();
    }
    // Text, enabled and ticked of a box, for one comparison.
    static std::string Box(const QCheckBox* box) {
        return box->text().toStdString() + (box->isEnabled() ? " enabled" : " disabled") +
               (box->isChecked() ? " ticked" : "");
    }
    QCheckBox* Boxes(int i) const {
        return std::array{dialog->chkImportPhonebook, dialog->chkImportSendlog, dialog->chkImportTemplates,
                          dialog->chkImportSettings}[i];
    }
    qlonglong Count(const QString& table) { return folder.Open().Scalar("select count(*) from " + table).toLongLong(); }

    ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
    mwtest::ProgramFolder folder;
    ClientState state;
    std::unique_ptr<frmSMSVantor> window;
    std::unique_ptr<frmImportLegacy> dialog;
};

TEST_F(ImportLegacyDialog, OpensWithNothingChosen) {
    EXPECT_EQ(dialog->windowTitle(), "Import");
    EXPECT_EQ(dialog->fraImport->title(), "Import SMS Vantor Data");
    EXPECT_EQ(dialog->lblStatus->text(), "Status: No file selected");
    EXPECT_FALSE(dialog->cmdImport->isEnabled());
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(Boxes(i)->isEnabled() || Boxes(i)->isChecked()) << i;
    EXPECT_EQ(dialog->cmdSelectFile->text(), "File...");
    EXPECT_EQ(dialog->cmdClose->text(), "Close");
    EXPECT_EQ(ListedTabOrder(*dialog).size(), 7);
    EXPECT_TRUE(ui::IsFormLoaded(dialog.get()));

    // Cancel before any choice probes nothing.
    Choose(QString());
    EXPECT_EQ(dialog->lblStatus->text(), "Status: No file selected");
    EXPECT_FALSE(dialog->cmdImport->isEnabled());
}

TEST_F(ImportLegacyDialog, ProbeShowsCountsAndTicksBoxesWithRows) {
    // A current-layout file: 3 jobs and 40 send log rows count 43; empty templates.
    const QString v12 = folder.MakeDatabase("v12.db");
    {
        db::Database d = OpenAny(v12);
        d.Execute("insert into Jobs (FSMSType) values ('a'), ('b'), ('c')");
        for (int i = 0; i < 40; ++i) d.Execute("insert into SendJournal (lJobID) values (1)");
        d.Execute("insert into Phonebook (sName) values ('x'), ('y')");
        d.Execute("insert into Settings (SettingType) values ('Language')");
    }
    Choose(v12);
    EXPECT_EQ(Box(dialog->chkImportPhonebook), "Phonebook (2 Records) enabled ticked");
    EXPECT_EQ(Box(dialog->chkImportSendlog), "Job- / Sendlog (43 Records) enabled ticked");
    EXPECT_EQ(Box(dialog->chkImportTemplates), "Templates (0 Records) disabled");
    EXPECT_EQ(Box(dialog->chkImportSettings), "Settings (1 Records) enabled ticked");
    EXPECT_EQ(dialog->lblStatus->text(), "Status: File selected, data may be imported");
    EXPECT_TRUE(dialog->cmdImport->isEnabled());

    // Unticking every box disables Import; ticking one enables it again.
    for (int i = 0; i < 4; ++i) Boxes(i)->setChecked(false);
    EXPECT_FALSE(dialog->cmdImport->isEnabled());
    dialog->chkImportSendlog->setChecked(true);
    EXPECT_TRUE(dialog->cmdImport->isEnabled());

    // Cancel probes the previous file again: its boxes come back.
    dialog->chkImportSendlog->setChecked(false);
    Choose(QString());
    EXPECT_EQ(dialog->FileName(), v12);
    EXPECT_EQ(Box(dialog->chkImportPhonebook), "Phonebook (2 Records) enabled ticked");

    // A file with only a Templates table: the other boxes lose their counts and ticks.
    const QString onlyTemplates = EarlierFile("templates.db");
    {
        db::Database d = OpenAny(onlyTemplates);
        for (const char* t : {"Phonebook", "SendJournal", "Settings"}) d.Execute(QString("drop table ") + t);
        d.Execute("insert into Templates (Message) values ('t')");
    }
    Choose(onlyTemplates);
    EXPECT_EQ(Box(dialog->chkImportPhonebook), "Phonebook disabled");
    EXPECT_EQ(Box(dialog->chkImportSendlog), "Job- / Sendlog disabled");
    EXPECT_EQ(Box(dialog->chkImportTemplates), "Templates (1 Records) enabled ticked");
    EXPECT_EQ(Box(dialog->chkImportSettings), "Settings disabled");
    EXPECT_EQ(dialog->lblStatus->text(), "Status: File selected, data may be imported");

    // An earlier-layout file counts its send log rows alone.
    const QString old = EarlierFile("old.db");
    OpenAny(old).Execute("insert into SendJournal (Name) values ('a'), ('b')");
    Choose(old);
    EXPECT_EQ(Box(dialog->chkImportSendlog), "Job- / Sendlog (2 Records) enabled ticked");
    EXPECT_EQ(Box(dialog->chkImportPhonebook), "Phonebook (0 Records) disabled");
}

TEST_F(ImportLegacyDialog, EmptyTablesGiveAnImportOfNothing) {
    Choose(folder.MakeDatabase("empty.db"));
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(Boxes(i)->isEnabled() || Boxes(i)->isChecked()) << i;
        EXPECT_TRUE(Boxes(i)->text().endsWith("(0 Records)")) << Boxes(i)->text().toStdString();
    }
    EXPECT_EQ(dialog->lblStatus->text(), "Status: File selected, data may be imported");
    ASSERT_TRUE(dialog->cmdImport->isEnabled());
    prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKCancel}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.textContains = QString("All the specified has been imported successfully.")});
    dialog->cmdImport->click();
    prompts.VerifyAllShown();
}

TEST_F(ImportLegacyDialog, FilesOfNoKnownLayoutCannotBeImported) {
    const QString text = folder.Path() + "/notes.db";
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("these are notes, not a database; long enough to be taken for a file of some kind");
    }
    const QString other = folder.Path() + "/other.db";
    OpenAny(dbtest::CreateEarlierLayoutDatabase(other)).Execute("create table Unrelated (A TEXT)");
    {
        db::Database d = OpenAny(other);
        for (const char* t : {"Phonebook", "SendJournal", "Templates", "Settings"})
            d.Execute(QString("drop table ") + t);
    }
    const QString good = EarlierFile("good.db");
    OpenAny(good).Execute("insert into Settings (SettingType) values ('a')");
    for (const QString& bad : {text, other, folder.Path() + "/missing.db"}) {
        Choose(good);
        ASSERT_TRUE(dialog->chkImportSettings->isChecked());
        Choose(bad);  // no message box
        EXPECT_EQ(dialog->lblStatus->text(), "Status: File selected, invalid format of file") << bad.toStdString();
        EXPECT_FALSE(dialog->cmdImport->isEnabled());
        for (int i = 0; i < 4; ++i) EXPECT_FALSE(Boxes(i)->isEnabled() || Boxes(i)->isChecked()) << i;
        EXPECT_EQ(dialog->chkImportSettings->text(), "Settings");
    }
    EXPECT_FALSE(QFile::exists(folder.Path() + "/missing.db"));
}

TEST_F(ImportLegacyDialog, ImportRunsTheTickedKindsAndSettingsSwitchTheLanguage) {
    const QString old = EarlierFile("old.db");
    {
        db::Database d = OpenAny(old);
        d.Execute("insert into Phonebook (Name, Number) values ('Anna', '0049170'), ('Ben', '0049171')");
        d.Execute("insert into SendJournal (Name, Recipient) values ('Anna', '0049170')");
        d.Execute("insert into Templates (Message) values ('Hello')");
        d.Execute("insert into Settings (SettingType, SettingValue) values ('Language', '2'), ('Userkey', 'OLDKEY')");
    }
    Choose(old);
    dialog->chkImportSendlog->setChecked(false);  // only what is ticked is imported

    // Cancel in the confirmation imports nothing.
    prompts.ExpectMessageBox({.textContains = QString("Do you really want to import"),
                              .buttons = ui::MsgBoxButtons::OKCancel,
                              .icon = ui::MsgBoxIcon::Question,
                              .caption = state.ApplicationTitle},
                             ui::MsgBoxResult::Cancel);
    dialog->cmdImport->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(Count("Phonebook"), 0);

    prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKCancel}, ui::MsgBoxResult::OK);
    // The closing message comes in the language the imported settings made current.
    prompts.ExpectMessageBox({.textContains = GetLanguageText(2, 468),
                              .buttons = ui::MsgBoxButtons::OKOnly,
                              .icon = ui::MsgBoxIcon::Information,
                              .caption = state.ApplicationTitle});
    dialog->cmdImport->click();
    prompts.VerifyAllShown();

    EXPECT_EQ(Count("Phonebook"), 2);
    EXPECT_EQ(Count("SendJournal"), 0);
    EXPECT_EQ(Count("Templates"), 1);
    // The main window shows the new rows and the reloaded settings, in German.
    EXPECT_EQ(window->grdPhonebook->Rows(), 3);
    EXPECT_EQ(window->grdTemplates->Rows(), 2);
    EXPECT_EQ(state.Language, 2);
    EXPECT_EQ(window->txtUserkey->text(), "OLDKEY");
    EXPECT_EQ(window->lblUserkey->text(), GetLanguageText(2, 99));
    EXPECT_TRUE(window->mnuLanguage[2]->isChecked());
    // The dialog is German too, counts included; ticks stay as they were.
    EXPECT_EQ(dialog->windowTitle(), GetLanguageText(2, 336));
    EXPECT_EQ(Box(dialog->chkImportPhonebook), "Telefonbuch (2 Datensätze) enabled ticked");
    EXPECT_EQ(Box(dialog->chkImportSendlog), "Auftrags- / Sendeprotokoll (1 Datensätze) enabled");
    EXPECT_EQ(dialog->lblStatus->text(), GetLanguageText(2, 339));
    EXPECT_TRUE(dialog->cmdImport->isEnabled());
    EXPECT_TRUE(dialog->cmdClose->isEnabled());
    EXPECT_TRUE(dialog->cmdSelectFile->isEnabled());
    EXPECT_FALSE(dialog->ImportRunning());

    // A second run appends the rows again; the settings keep their values.
    prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKCancel}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.icon = ui::MsgBoxIcon::Information});
    dialog->cmdImport->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(Count("Phonebook"), 4);
    EXPECT_EQ(Count("Settings where SettingType = 'Language'"), 1);
}

TEST_F(ImportLegacyDialog, AFailedImportDoesNotStopTheOthers) {
    // Templates without their ID column can be counted but not read in order.
    const QString old = EarlierFile("old.db");
    {
        db::Database d = OpenAny(old);
        d.Execute("drop table Templates");
        d.Execute("create table Templates (Message TEXT)");
        d.Execute("insert into Templates values ('t')");
        d.Execute("insert into Phonebook (Name) values ('Anna')");
        d.Execute("insert into SendJournal (Name) values ('Anna')");
    }
    Choose(old);
    ASSERT_TRUE(dialog->chkImportTemplates->isChecked());
    prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKCancel}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.textContains = QString("Some errors have occured"),
                              .buttons = ui::MsgBoxButtons::OKOnly,
                              .icon = ui::MsgBoxIcon::Critical});
    dialog->cmdImport->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(Count("Phonebook"), 1);
    EXPECT_EQ(Count("SendJournal"), 1);
    EXPECT_EQ(Count("Templates"), 0);
    // The status line keeps the last text an import set.
    EXPECT_EQ(dialog->lblStatus->text(), "Status: 1 of 1 Records imported (Sendlog)");
}

TEST_F(ImportLegacyDialog, CommandsWaitWhileTheImportRuns) {
    const QString old = EarlierFile("old.db");
    OpenAny(old).Execute("insert into Templates (Message) values ('a'), ('b')");
    Choose(old);
    dialog->show();
    int yields = 0;
    telvio112::SetYieldHook([&] {
        ++yields;
        EXPECT_TRUE(dialog->ImportRunning());
        EXPECT_FALSE(dialog->cmdImport->isEnabled() || dialog->cmdSelectFile->isEnabled() ||
                     dialog->cmdClose->isEnabled());
        dialog->reject();  // Esc or the close box
        dialog->close();
        EXPECT_TRUE(dialog->isVisible());
    });
    prompts.ExpectMessageBox({.buttons = ui::MsgBoxButtons::OKCancel}, ui::MsgBoxResult::OK);
    prompts.ExpectMessageBox({.icon = ui::MsgBoxIcon::Information});
    dialog->cmdImport->click();
    telvio112::SetYieldHook({});
    prompts.VerifyAllShown();
    EXPECT_GE(yields, 1);
    EXPECT_EQ(Count("Templates"), 2);
    EXPECT_TRUE(dialog->cmdImport->isEnabled() && dialog->cmdClose->isEnabled());
    dialog->cmdClose->click();
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(ImportLegacyDialog, LanguageChangeDropsTheCounts) {
    const QString old = EarlierFile("old.db");
    OpenAny(old).Execute("insert into Templates (Message) values ('t')");
    Choose(old);
    dialog->AdjustLanguageSettings(2);
    EXPECT_EQ(dialog->chkImportTemplates->text(), "Vorlagen");
    EXPECT_EQ(dialog->fraImport->title(), "Daten aus SMS Vantor importieren");
    EXPECT_EQ(dialog->cmdSelectFile->text(), "Datei...");
    EXPECT_EQ(dialog->lblStatus->text(), "Status: File selected, data may be imported");
    EXPECT_TRUE(dialog->chkImportTemplates->isChecked());
}

}  // namespace

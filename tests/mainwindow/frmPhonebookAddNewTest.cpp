/*
 * Drives the add-entry dialog of the phonebook through the main window's own button and checks
 * what ends up in the grid. A modal hook stands in for the user: it receives the dialog, fills in
 * fields and clicks, and the checks on the grid follow once the click on the main window has
 * returned. Prompts must be scripted before the click that raises them.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "RecipientsTestSupport.h"
#include "foundation/LanguageTexts.h"
#include "mainwindow/frmPhonebookAddNew.h"

using namespace client;
using rcptest::MainWindowFixture;

namespace {

class PhonebookAddNew : public MainWindowFixture {
protected:
    // Opens the dialog from the main window; the function plays the user.
    void Open(const std::function<void(frmPhonebookAddNew&)>& user) {
        bool shown = false;
        // The hook captures locals by reference, so it must be replaced before this function
        // returns.
        ui::SetModalHook([&](QWidget* form) {
            shown = true;
            auto* dialog = qobject_cast<frmPhonebookAddNew*>(form);
            // A failed ASSERT leaves just this lambda, which still keeps the null pointer from
            // being dereferenced below.
            ASSERT_NE(dialog, nullptr);
            user(*dialog);
        });
        window->cmdAddNew->click();
        ui::SetModalHook({});
        // Without this check, a dialog that never opened would skip the expectations inside the
        // callback and the test could pass.
        EXPECT_TRUE(shown);
    }
};

}  // namespace

TEST_F(PhonebookAddNew, StoresTheEntryAndSelectsItInThePhonebook) {
    folder.PutSetting("PhonebookVariableField02", "Kunde");
    Load({{"Anna", "0049170001"}, {"Cleo", "0049170003"}});
    Open([&](frmPhonebookAddNew& dialog) {
        EXPECT_EQ(dialog.windowTitle(), GetLanguageText(1, 836));
        EXPECT_EQ(dialog.lblPhonebookVariableField[1]->text(), GetLanguageText(1, 213));
        EXPECT_EQ(dialog.lblPhonebookVariableField[2]->text(), "Kunde");
        EXPECT_EQ(dialog.txtPhonebookName->maxLength(), 150);
        dialog.txtPhonebookName->setText("Bert");
        // No message box is scripted here: the save is expected to close the dialog although
        // 0049170001 is already stored.
        dialog.txtPhonebookPhoneNumber->setText("+49 170 001");  // another form of a stored number
        dialog.txtPhonebookVariableField[3]->setText("v3");
        dialog.cmdSave->click();
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(Column(*window->grdPhonebook, 1), QStringList({"Anna", "Bert", "Cleo"}));
    // Data rows count from 1, so Bert, second by name between Anna and Cleo, is row 2.
    EXPECT_EQ(window->grdPhonebook->Row(), 2);
    EXPECT_EQ(window->grdPhonebook->TextMatrix(2, 5), "v3");
    EXPECT_EQ(window->txtPhonebookName->text(), "Bert");
    // Cancel stores nothing; an entry with every field empty is stored.
    Open([&](frmPhonebookAddNew& dialog) {
        dialog.txtPhonebookName->setText("Nobody");
        dialog.cmdCancel->click();
    });
    Open([&](frmPhonebookAddNew& dialog) { dialog.cmdSave->click(); });
    // Two loaded entries plus Bert plus the empty one make 4; a stored "Nobody" would make 5.
    EXPECT_EQ(PhonebookRows(), 4);
    EXPECT_EQ(Column(*window->grdPhonebook, 1), QStringList({"", "Anna", "Bert", "Cleo"}));
}

TEST_F(PhonebookAddNew, StoredNumberAsksTheQuestionWithCancelPreselected) {
    Load({{"Anna", "0049170001"}});
    Open([&](frmPhonebookAddNew& dialog) {
        dialog.txtPhonebookName->setText("Anna 2");
        dialog.txtPhonebookPhoneNumber->setText("0049170001");
        // Enter answers with the default button: Cancel, and the dialog stays open.
        prompts.ExpectMessageBox({.textContains = QString("In Ihrem Telefonbuch existiert bereits ein Eintrag mit der "
                                                          "Nummer '0049170001'.\r\nSoll der soeben von Ihnen "
                                                          "eingebene Telefonbucheintrag wirklich gespeichert werden?"),
                                  .buttons = ui::MsgBoxButtons::OKCancel,
                                  .icon = ui::MsgBoxIcon::Exclamation,
                                  .defaultButton = ui::MsgBoxDefault::Button2,
                                  .caption = state.ApplicationTitle});
        dialog.cmdSave->click();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(PhonebookRows(), 1);
        // The refused save left the dialog filled in, so a second click raises the question again,
        // this time answered with OK.
        prompts.ExpectMessageBox({}, ui::MsgBoxResult::OK);
        dialog.cmdSave->click();
        EXPECT_FALSE(dialog.isVisible());
    });
    // A confirmed duplicate is added beside the existing entry, not in place of it: 1 + 1 = 2.
    EXPECT_EQ(PhonebookRows(), 2);
}

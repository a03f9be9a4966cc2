/*
 * Builds bare windows whose object names select a tab order, adds controls in a deliberately
 * shuffled order, calls client::SetTabOrder and compares the resulting focus chain with a list of
 * names. Creation order matters, because Qt appends a new child widget to the end of its window's
 * focus chain, and that is the order the routine starts from. uitest::FocusOrder reads the chain
 * back and leaves out controls that take no focus.
 */
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "foundation/TabOrder.h"
#include "support/UiTestSupport.h"
#include "ui/FlexGrid.h"

namespace {

class TabOrderTest : public ::testing::Test {
protected:
    // Runs before each test body, because Qt aborts when a QWidget is constructed before the
    // QApplication.
    void SetUp() override { uitest::EnsureGuiApplication(); }

    // Adds controls in the given order (their designed order).
    template <typename W = QPushButton>
    void Add(QWidget& parent, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            // The parent owns the control and deletes it, so the pointer can be dropped here.
            auto* w = new W(&parent);
            w->setObjectName(name);
        }
    }
};

TEST_F(TabOrderTest, ListedControlsComeFirstInTheirOrderAndTheOthersKeepTheirs) {
    QWidget window;
    window.setObjectName("frmFilterSendlog");
    Add(window, {"cmdCancel", "extraFirst"});
    Add<QComboBox>(window, {"cboReasonCode", "cboDeliveryStatus"});
    // A QLabel has Qt::NoFocus by default, so FocusOrder skips it and the expected list has no
    // lblRecipient.
    Add<QLabel>(window, {"lblRecipient"});
    Add(window, {"cmdOk", "extraSecond"});
    Add<QComboBox>(window, {"cboRecipient", "cboRecipientName"});
    client::SetTabOrder(window);
    // extraFirst was created before cmdOk and still ends up behind it; the two extra controls keep
    // only their order relative to each other.
    EXPECT_EQ(uitest::FocusOrder(window),
              QStringList({"cboRecipientName", "cboRecipient", "cboDeliveryStatus", "cboReasonCode", "cmdOk",
                           "cmdCancel", "extraFirst", "extraSecond"}));
}

TEST_F(TabOrderTest, AWindowWithoutEntryKeepsItsOrder) {
    QWidget window;
    window.setObjectName("frmFilterInvalidNumbers");
    // Without a template argument Add makes push buttons, so txtFilter is a button too; only the
    // names are compared.
    Add(window, {"cmdOk", "cmdCancel", "txtFilter"});
    client::SetTabOrder(window);
    EXPECT_EQ(uitest::FocusOrder(window), QStringList({"cmdOk", "cmdCancel", "txtFilter"}));
    // Shows that the order stayed because the name has no entry, not because an entry happens to
    // list the same order.
    EXPECT_FALSE(client::HasTabOrder("frmFilterInvalidNumbers"));
}

TEST_F(TabOrderTest, ImportFieldBoxesFollowCloseAndJoinWhenBuilt) {
    QWidget window;
    window.setObjectName("frmImport");
    // The grid is created first and yet expected last, behind the listed controls.
    Add<ui::FlexGrid>(window, {"grdImport"});
    Add<QComboBox>(window, {"cboDatabaseField_2", "cboDatabaseField_0", "cboDatabaseField_1"});
    Add(window, {"cmdClose", "cmdSaveRecords_2", "cmdSaveRecords_1", "cmdSelectAll", "cmdRemoveFromImportList",
                 "cmdRefreshWindow"});
    Add<QComboBox>(window, {"cboSeparator"});
    Add(window, {"cmdSelectFile"});
    // Hiding a widget does not take it out of the focus chain, and FocusOrder does not look at
    // visibility, so this box is still expected as the first of the field boxes.
    window.findChild<QWidget*>("cboDatabaseField_0")->hide();
    client::SetTabOrder(window);
    const QStringList head = {"cmdSelectFile",           "cboSeparator",      "cmdRefreshWindow",
                              "cmdRemoveFromImportList", "cmdSelectAll",      "cmdSaveRecords_1",
                              "cmdSaveRecords_2",        "cmdClose",          "cboDatabaseField_0",
                              "cboDatabaseField_1",      "cboDatabaseField_2"};
    EXPECT_EQ(uitest::FocusOrder(window), head + QStringList({"grdImport"}));

    // A newly read file with more columns: the new boxes take their place when called again.
    Add<QComboBox>(window, {"cboDatabaseField_10", "cboDatabaseField_3"});
    // Until this call the new boxes stand at the end of the chain, behind grdImport. They were
    // created as 10, then 3, and are expected as 3, then 10: the number counts, since comparing
    // the names as text would put _10 before _3. The unchanged head shows that a repeated call
    // leaves the earlier controls in place.
    client::SetTabOrder(window);
    EXPECT_EQ(uitest::FocusOrder(window),
              head + QStringList({"cboDatabaseField_3", "cboDatabaseField_10", "grdImport"}));
}

TEST_F(TabOrderTest, SettingsDialogLanguageAndHostListOptions) {
    QWidget window;
    window.setObjectName("frmSettings");
    auto* frame = new QGroupBox(&window);  // controls inside frames take part in the one order
    // A group box that is not checkable takes no focus, so the frame itself does not appear in the
    // expected list.
    frame->setObjectName("fraGeneral");
    Add(window, {"cmdCancel", "cmdOk"});
    Add<QRadioButton>(*frame, {"optIPConfiguration_2", "optIPConfiguration_1", "optLanguage_2", "optLanguage_1"});
    Add<QCheckBox>(*frame, {"chkUseIndividualFont", "chkSaveMessagesInSendJournal"});
    Add<QLineEdit>(window, {"txtOriginator", "txtPassword", "txtUserkey"});
    client::SetTabOrder(window);
    // The order goes from the window's text boxes into the frame and back out to cmdOk, so sorting
    // the children of each parent separately would not pass.
    EXPECT_EQ(uitest::FocusOrder(window),
              QStringList({"txtUserkey", "txtPassword", "txtOriginator", "chkSaveMessagesInSendJournal",
                           "optLanguage_1", "optLanguage_2", "chkUseIndividualFont", "optIPConfiguration_1",
                           "optIPConfiguration_2", "cmdOk", "cmdCancel"}));
}

TEST_F(TabOrderTest, MainWindowStartsWithTheAccountBoxesAndEndsWithTheNotificationWarning) {
    QWidget window;
    window.setObjectName("frmSMSVantor");
    Add(window, {"cmdOtherUnlisted", "chkDeliveryNotificationShowWarning", "chkTestCheck2_1", "cmdTestCommand2_1",
                 "cmdTestCommand1_1", "scrlVertical", "cmdSend", "optSMSType_1", "optSMSType_0"});
    Add<QLineEdit>(window, {"txtTest1_1", "txtOriginator", "txtPassword", "txtUserkey"});
    client::SetTabOrder(window);
    // cmdOtherUnlisted was created first but follows the warning box, which is therefore the last
    // of the listed controls rather than the last of the window.
    EXPECT_EQ(uitest::FocusOrder(window),
              QStringList({"txtUserkey", "txtPassword", "txtOriginator", "optSMSType_0", "optSMSType_1", "cmdSend",
                           "scrlVertical", "txtTest1_1", "cmdTestCommand1_1", "cmdTestCommand2_1", "chkTestCheck2_1",
                           "chkDeliveryNotificationShowWarning", "cmdOtherUnlisted"}));
}

}  // namespace

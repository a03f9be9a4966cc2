/*
 * Checks the registry of loaded windows: the order of a language broadcast, removal from the
 * registry, and modal display with an owner. The test windows append their object name and the
 * language to one shared list, so a test compares the whole sequence of calls at once. Registry,
 * list and modal hook outlast a single test, so the fixture empties the first two before each test
 * and drops the hook after it.
 */
#include <gtest/gtest.h>
#include <QDialog>
#include <QPushButton>

#include "UiTestSupport.h"
#include "ui/FormRegistry.h"

namespace {

std::vector<std::pair<QString, int>> calls;

class LanguageForm : public QDialog, public ui::FormInterface {
public:
    explicit LanguageForm(const QString& name) { setObjectName(name); }
    void AdjustLanguageSettings(int16_t nLanguage) override { calls.emplace_back(objectName(), nLanguage); }
};

// A window that offers the operation by name only.
class InvokableForm : public QWidget {
    Q_OBJECT
public:
    explicit InvokableForm(const QString& name) { setObjectName(name); }
    // Q_INVOKABLE enters the method in the meta-object, where it can be called by name. The class
    // does not derive from ui::FormInterface, so a broadcast has no other way to it.
    Q_INVOKABLE void AdjustLanguageSettings(int nLanguage) { calls.emplace_back(objectName(), nLanguage); }
};

class FormRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::EnsureGuiApplication();
        calls.clear();
        for (QWidget* w : ui::LoadedForms()) ui::UnregisterForm(w);
    }
    // A hook may hold references to locals of the test that set it, so it must not stay for the
    // next one.
    void TearDown() override { ui::SetModalHook({}); }
};

TEST_F(FormRegistryTest, LanguageChangeReachesEveryLoadedWindowInLoadOrder) {
    LanguageForm main("frmSMSVantor");
    InvokableForm log("frmSendLog");
    // On the heap, so that the test can destroy it while the other two windows live on.
    auto* details = new LanguageForm("frmDetails");
    ui::RegisterForm(&main);
    ui::RegisterForm(&log);
    ui::RegisterForm(details);
    ui::RegisterForm(&main);  // once only
    EXPECT_EQ(ui::LoadedForms().size(), 3);
    ui::BroadcastAdjustLanguageSettings(2);
    const std::vector<std::pair<QString, int>> expected = {{"frmSMSVantor", 2}, {"frmSendLog", 2}, {"frmDetails", 2}};
    EXPECT_EQ(calls, expected);

    delete details;  // unloaded by destruction
    // This window stays alive, so the next broadcast shows that leaving the registry is enough to
    // be passed over.
    ui::UnregisterForm(&log);
    calls.clear();
    ui::BroadcastAdjustLanguageSettings(1);
    EXPECT_EQ(calls, (std::vector<std::pair<QString, int>>{{"frmSMSVantor", 1}}));
    EXPECT_FALSE(ui::IsFormLoaded(&log));
    EXPECT_EQ(ui::FindLoadedForm("frmSMSVantor"), &main);
}

TEST_F(FormRegistryTest, ModalWindowsAreShownWithTheirOwner) {
    QWidget owner;
    owner.setObjectName("frmJoblog");
    owner.show();
    LanguageForm dialog("frmEditJobInfo");
    bool wasModal = false;
    // The hook plays the user: it notes the dialog's state while it is up and then accepts it,
    // which gives ShowModal its result.
    ui::SetModalHook([&](QWidget* form) {
        wasModal = form->isVisible() && form->windowModality() == Qt::ApplicationModal;
        static_cast<QDialog*>(form)->accept();
    });
    EXPECT_EQ(ui::ShowModal(&dialog, &owner), QDialog::Accepted);
    EXPECT_TRUE(wasModal);
    // The owner can still be asked for after the dialog has closed.
    EXPECT_EQ(ui::ModalOwner(&dialog), &owner);
    EXPECT_FALSE(dialog.isVisible());
    // A window the hook leaves open is closed (rejected) when ShowModal returns.
    ui::SetModalHook([](QWidget*) {});
    EXPECT_EQ(ui::ShowModal(&dialog, &owner), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace

#include "FormRegistryTest.moc"

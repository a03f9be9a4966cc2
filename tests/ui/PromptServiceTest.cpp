#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScreen>

#include "UiTestSupport.h"
#include "ui/CommonDialogs.h"
#include "ui/Hourglass.h"
#include "ui/PromptService.h"
#include "ui/ScriptedPromptService.h"
#include "ui/Twips.h"

namespace {

using ui::MsgBoxButtons;
using ui::MsgBoxDefault;
using ui::MsgBoxIcon;
using ui::MsgBoxResult;

class PromptServiceTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::EnsureGuiApplication(); }
};

TEST_F(PromptServiceTest, DefaultAndEscapeAnswersFollowTheButtons) {
    struct Case {
        MsgBoxButtons buttons;
        MsgBoxDefault defaultButton;
        MsgBoxResult expectedDefault;
        MsgBoxResult expectedEscape;
    };
    const Case cases[] = {
        {MsgBoxButtons::OKOnly, MsgBoxDefault::Button1, MsgBoxResult::OK, MsgBoxResult::OK},
        {MsgBoxButtons::OKCancel, MsgBoxDefault::Button2, MsgBoxResult::Cancel, MsgBoxResult::Cancel},
        {MsgBoxButtons::OKCancel, MsgBoxDefault::Button1, MsgBoxResult::OK, MsgBoxResult::Cancel},
        {MsgBoxButtons::YesNo, MsgBoxDefault::Button2, MsgBoxResult::No, MsgBoxResult::No},
        {MsgBoxButtons::YesNoCancel, MsgBoxDefault::Button3, MsgBoxResult::Cancel, MsgBoxResult::Cancel},
        {MsgBoxButtons::AbortRetryIgnore, MsgBoxDefault::Button2, MsgBoxResult::Retry, MsgBoxResult::Retry},
        {MsgBoxButtons::OKOnly, MsgBoxDefault::Button3, MsgBoxResult::OK, MsgBoxResult::OK},  // no third button
    };
    for (const Case& c : cases) {
        ui::MessageBoxRequest request;
        request.buttons = c.buttons;
        request.defaultButton = c.defaultButton;
        EXPECT_EQ(ui::DefaultButtonResult(request), c.expectedDefault) << static_cast<int>(c.buttons);
        EXPECT_EQ(ui::EscapeResult(request), c.expectedEscape) << static_cast<int>(c.buttons);
    }
}

TEST_F(PromptServiceTest, FiltersBecomeQtNameFilters) {
    EXPECT_EQ(ui::ToQtNameFilters("Textfiles (*.txt)|*.txt|All (*.*)|*.*"),
              QStringList({"Textfiles (*.txt)", "All (*)"}));
    EXPECT_EQ(ui::ToQtNameFilters("Pictures (*.jpg;*.gif;*.bmp)|*.jpg;*.gif;*.bmp"),
              QStringList({"Pictures (*.jpg *.gif *.bmp)"}));
    EXPECT_EQ(ui::ToQtNameFilters("SMS Vantor Databases|*.db"), QStringList({"SMS Vantor Databases (*.db)"}));
    EXPECT_TRUE(ui::ToQtNameFilters("no pattern").isEmpty());
}

TEST_F(PromptServiceTest, ScriptedMessageBoxesAreCheckedAndAnswered) {
    ui::ScriptedPromptService prompts;
    ui::SetDefaultPromptCaption("SMS Vantor 1.2");
    prompts.ExpectMessageBox({.textContains = QString("Sure?"),
                              .buttons = MsgBoxButtons::OKCancel,
                              .icon = MsgBoxIcon::Question,
                              .defaultButton = MsgBoxDefault::Button1,
                              .caption = QString("SMS Vantor 1.2")},
                             MsgBoxResult::Cancel);
    prompts.ExpectMessageBox({.textContains = QString("past")});  // answered with its default button
    EXPECT_EQ(ui::MsgBox("You are about to delete 3 records. Sure?", MsgBoxButtons::OKCancel, MsgBoxIcon::Question),
              MsgBoxResult::Cancel);
    EXPECT_EQ(ui::MsgBox("in the past", MsgBoxButtons::OKCancel, MsgBoxIcon::Exclamation, MsgBoxDefault::Button2,
                         "own caption"),
              MsgBoxResult::Cancel);
    EXPECT_TRUE(prompts.Failures().isEmpty());
    ASSERT_EQ(prompts.Shown().size(), 2u);
    EXPECT_EQ(prompts.Shown()[1].messageBox.caption, "own caption");
    ui::SetDefaultPromptCaption(QString());
}

TEST_F(PromptServiceTest, UnexpectedOrDifferentPromptsFail) {
    QStringList failures;
    {
        ui::ScriptedPromptService prompts([&](const QString& m) { failures << m; });
        // Nothing expected: answered with the default button, reported.
        EXPECT_EQ(ui::MsgBox("surprise", MsgBoxButtons::YesNo, MsgBoxIcon::None, MsgBoxDefault::Button2),
                  MsgBoxResult::No);
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(failures[0].contains("unexpected message box \"surprise\""));

        prompts.ExpectMessageBox({.icon = MsgBoxIcon::Critical}, MsgBoxResult::OK);
        ui::MsgBox("wrong icon", MsgBoxButtons::OKOnly, MsgBoxIcon::Information);
        EXPECT_EQ(failures.size(), 2);

        // A message box where a file dialog is expected.
        prompts.ExpectOpenFile("/tmp/x.txt");
        ui::MsgBox("not a dialog");
        EXPECT_EQ(failures.size(), 3);
        // The file dialog expectation is still there and goes unmet.
    }
    ASSERT_EQ(failures.size(), 4);
    EXPECT_TRUE(failures[3].contains("was not shown"));
}

TEST_F(PromptServiceTest, FileDialogKeepsItsFileNameAndCancelChangesNothing) {
    ui::ScriptedPromptService prompts;
    prompts.ExpectOpenFile("/data/a.txt", QString("*.txt")).ExpectOpenFile(QString()).ExpectSaveFile("/data/out.txt");
    ui::FileDialog dialog;
    dialog.SetFilter("Textfiles (*.txt)|*.txt|All (*.*)|*.*");
    EXPECT_TRUE(dialog.ShowOpen());
    EXPECT_EQ(dialog.FileName(), "/data/a.txt");
    EXPECT_FALSE(dialog.ShowOpen());  // cancelled
    EXPECT_EQ(dialog.FileName(), "/data/a.txt");
    EXPECT_EQ(prompts.Shown()[1].fileDialog.fileName, "/data/a.txt");  // proposed the last choice
    EXPECT_TRUE(dialog.ShowSave());
    EXPECT_EQ(dialog.FileName(), "/data/out.txt");
    EXPECT_TRUE(prompts.Failures().isEmpty());
}

TEST_F(PromptServiceTest, FontDialogAnswersOrKeepsTheFont) {
    ui::ScriptedPromptService prompts;
    const ui::FontChoice arial{"Arial", 10, true, false, false, false};
    prompts.ExpectFontDialog(arial).ExpectFontDialog(std::nullopt);
    ui::FontDialog dialog;
    EXPECT_TRUE(dialog.ShowFont());
    EXPECT_EQ(dialog.Font(), arial);
    EXPECT_FALSE(dialog.ShowFont());
    EXPECT_EQ(dialog.Font(), arial);
}

TEST_F(PromptServiceTest, PopupMenuChecksItsDefaultItemAndRunsTheChoice) {
    ui::ScriptedPromptService prompts;
    QMenu menu;
    menu.setObjectName("mnuEditTop02");
    QAction* selectAll = menu.addAction("Select all");
    selectAll->setObjectName("mnuMarkAll02");
    QAction* copy = menu.addAction("Copy");
    copy->setObjectName("mnuCopy02");
    int copies = 0;
    QObject::connect(copy, &QAction::triggered, [&] { ++copies; });
    prompts.ExpectPopupMenu("mnuEditTop02", "mnuMarkAll02", "mnuCopy02")
        .ExpectPopupMenu("mnuEditTop02", "mnuCopy02", "");
    EXPECT_EQ(ui::PopupMenu(&menu, selectAll), copy);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(menu.defaultAction(), selectAll);
    EXPECT_EQ(ui::PopupMenu(&menu, copy), nullptr);
    EXPECT_EQ(copies, 1);
    EXPECT_TRUE(prompts.Failures().isEmpty());
}

TEST(HourglassTest, IsASwitchNotAStack) {
    uitest::EnsureGuiApplication();
    ui::SetHourglass();
    ui::SetHourglass();
    EXPECT_TRUE(ui::HourglassShown());
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    ui::ClearHourglass();
    EXPECT_FALSE(ui::HourglassShown());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    try {
        ui::HourglassGuard busy;
        throw std::runtime_error("fails");
    } catch (const std::exception&) {
    }
    EXPECT_FALSE(ui::HourglassShown());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(TwipsTest, FollowTheLogicalDpi) {
    uitest::EnsureGuiApplication();
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
    EXPECT_DOUBLE_EQ(ui::TwipsPerPixelX(), 1440.0 / dpi);
    EXPECT_EQ(ui::TwipsToPixelsX(ui::PixelsToTwipsX(37)), 37);
    EXPECT_DOUBLE_EQ(ui::ScreenWidthTwips(), QGuiApplication::primaryScreen()->geometry().width() * 1440.0 / dpi);
}

}  // namespace

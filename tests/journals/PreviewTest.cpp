/*
 * Checks a small modal window made of a list and a close button: its texts, how it lets go of its
 * lines and how it divides its space. The fixture supplies a ClientState set to German, and each
 * test builds its own window on it. The closing test plays the user from a modal hook that clicks
 * the button.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QStringListModel>

#include "MainWindowTestSupport.h"
#include "foundation/ClientState.h"
#include "foundation/LanguageTexts.h"
#include "foundation/LineListView.h"
#include "foundation/TabOrder.h"
#include "journals/frmSMSJobPreview.h"
#include "ui/FormRegistry.h"

using namespace client;

namespace {

class Preview : public ::testing::Test {
protected:
    void SetUp() override {
        mwtest::EnsureApplication();
        state.Language = kLanguageGerman;
    }
    ClientState state;
};

}  // namespace

TEST_F(Preview, TextsFollowTheLanguage) {
    frmSMSJobPreview preview(state);
    EXPECT_EQ(preview.windowTitle(), GetLanguageText(2, 651));
    EXPECT_EQ(preview.cmdClose->text(), GetLanguageText(2, 652));
    EXPECT_TRUE(ui::IsFormLoaded(&preview));
    ui::BroadcastAdjustLanguageSettings(kLanguageEnglish);
    EXPECT_EQ(preview.windowTitle(), "Preview Personalized SMS");
    EXPECT_EQ(preview.cmdClose->text(), "Close");
    const QList<QWidget*> order = ListedTabOrder(preview);
    ASSERT_EQ(order.size(), 2);
    EXPECT_EQ(order[0], preview.cmdClose);
    EXPECT_EQ(order[1], preview.lstPreview);
}

TEST_F(Preview, ClosingDiscardsTheLines) {
    frmSMSJobPreview preview(state);
    // The second round reuses the same window, so its opening count of 0 shows that the first
    // closing left no line behind.
    for (int round = 1; round <= 2; ++round) {
        EXPECT_EQ(preview.lstPreview->Count(), 0) << round;
        const QString line = QString("line of round %1").arg(round);
        QStringListModel lines({line});
        preview.lstPreview->SetModel(&lines);
        ui::SetModalHook([&](QWidget*) {
            ASSERT_EQ(preview.lstPreview->Count(), 1);
            EXPECT_EQ(preview.lstPreview->LineText(0), line);
            preview.cmdClose->click();
        });
        ui::ShowModal(&preview, nullptr);
        ui::SetModalHook({});
        EXPECT_FALSE(preview.isVisible());
        // Read while the model still exists, so the 0 comes from closing and not from the model's
        // destruction.
        EXPECT_EQ(preview.lstPreview->Count(), 0);
    }
}

TEST_F(Preview, ListFillsTheWindowAboveTheCentredButton) {
    frmSMSJobPreview preview(state);
    preview.setWindowState(Qt::WindowNoState);
    preview.show();
    preview.resize(600, 400);
    // The resize has to be processed first, or the geometry read below could still be the old one.
    QApplication::processEvents();
    const int buttonHeight = preview.cmdClose->height();
    EXPECT_EQ(preview.lstPreview->pos(), QPoint(0, 0));
    EXPECT_EQ(preview.lstPreview->width(), 600);
    // The list leaves one and a half button heights free: a button 24 high gives a list of 364 and
    // a button at 370, with 6 left below it.
    EXPECT_NEAR(preview.lstPreview->height(), 400 - 1.5 * buttonHeight, 1);
    EXPECT_NEAR(preview.cmdClose->x(), 300 - preview.cmdClose->width() / 2.0, 1);
    EXPECT_NEAR(preview.cmdClose->y(), preview.lstPreview->height() + buttonHeight / 4.0, 1);
    // Smaller than the button: the list has no height and the button sits at the top.
    preview.resize(10, 10);
    QApplication::processEvents();
    ASSERT_LE(preview.height(), 20) << preview.width() << "x" << preview.height();
    EXPECT_EQ(preview.lstPreview->height(), 0);
    EXPECT_LE(preview.cmdClose->y(), buttonHeight / 4 + 1);
    EXPECT_GE(preview.cmdClose->x(), 0);
}

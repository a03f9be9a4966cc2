#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "UiTestSupport.h"
#include "ui/WrappingCheckBox.h"

namespace {

TEST(WrappingCheckBox, ALongCaptionTakesFurtherLinesAndTheWholeBoxToggles) {
    uitest::EnsureGuiApplication();
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    auto* box = new ui::WrappingCheckBox(window.get());
    box->setText(QStringLiteral("Notifications are sent to the number when a message could not be delivered at once"));
    layout->addWidget(box);
    layout->addStretch(1);
    const int oneLine = box->sizeHint().height();
    const int wide = box->sizeHint().width();

    // As wide as its caption: one line. Narrower: the layout gives it the lines it needs.
    EXPECT_EQ(box->heightForWidth(wide), oneLine);
    EXPECT_GT(box->heightForWidth(wide / 3), 2 * box->fontMetrics().height());
    EXPECT_LT(box->minimumSizeHint().width(), wide / 3);
    window->resize(wide / 3 + 40, 300);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_GE(box->height(), box->heightForWidth(box->width()));
    EXPECT_GT(box->height(), oneLine);

    // A click on the last line of the caption toggles it; the caption stays the box's text.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() - 3));
    EXPECT_TRUE(box->isChecked());
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(box->text().startsWith(QStringLiteral("Notifications")));
}

}  // namespace

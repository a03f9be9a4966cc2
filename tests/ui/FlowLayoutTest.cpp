/*
 * Checks how a flow layout breaks buttons of fixed size into lines, against pixel values worked
 * out by hand. The fixture builds a new container, layout and buttons for each test. Line counts
 * and heights are asked for a width alone, while positions are read after At has laid the buttons
 * out for that width.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>
#include <memory>

#include "UiTestSupport.h"
#include "ui/FlowLayout.h"

namespace {

// Three buttons of 100 x 20 pixels with 6 pixels between them.
class FlowLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        uitest::EnsureGuiApplication();
        container = std::make_unique<QWidget>();
        row = new ui::FlowLayout(container.get(), 6, 6);
        for (int i = 0; i < 3; ++i) {
            buttons[i] = new QPushButton(QStringLiteral("B%1").arg(i), container.get());
            buttons[i]->setFixedSize(100, 20);
            row->addWidget(buttons[i]);
        }
    }

    // Gives the layout its geometry directly, so the positions are current although the container
    // is not shown and no events run.
    QPoint At(int width, int i) {
        container->setGeometry(0, 0, width, row->heightForWidth(width));
        row->setGeometry(container->rect());
        return buttons[i]->pos();
    }

    std::unique_ptr<QWidget> container;
    ui::FlowLayout* row = nullptr;
    QPushButton* buttons[3] = {};
};

TEST_F(FlowLayoutTest, ItemsGoOnInAFurtherLineWhenTheWidthDoesNotHoldThem) {
    struct Case {
        int width;
        int lines;
        QPoint third;
    };
    // Three buttons need 3 * 100 + 2 * 6 = 312 pixels, two need 206. Each further line starts 20 +
    // 6 = 26 pixels lower, so the third starts at 52.
    const Case cases[] = {
        {312, 1, {212, 0}},                                       // exactly one line
        {311, 2, {0, 26}},                                        // the third is one pixel too wide
        {206, 2, {0, 26}},  {205, 3, {0, 52}}, {50, 3, {0, 52}},  // narrower than an item: one per line, none dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(row->LineCount(c.width), c.lines);
        EXPECT_EQ(row->heightForWidth(c.width), c.lines * 20 + (c.lines - 1) * 6);
        EXPECT_EQ(At(c.width, 2), c.third);
        EXPECT_EQ(At(c.width, 0), QPoint(0, 0));
    }
    EXPECT_EQ(row->sizeHint(), QSize(312, 20));
    EXPECT_EQ(row->minimumSize(), QSize(100, 20));
}

TEST_F(FlowLayoutTest, ALowerItemStandsCentredInItsLine) {
    buttons[0]->setFixedSize(100, 30);
    EXPECT_EQ(row->heightForWidth(312), 30);
    // The line is as high as its tallest item, so a button of 20 pixels stands (30 - 20) / 2 = 5
    // pixels down.
    EXPECT_EQ(At(312, 1), QPoint(106, 5));
    // In the next line the line's own height counts.
    EXPECT_EQ(At(206, 2), QPoint(0, 36));
}

TEST_F(FlowLayoutTest, HiddenItemsTakeNoPlace) {
    buttons[1]->hide();
    EXPECT_EQ(row->LineCount(206), 1);
    // The gap goes with the hidden button: 100 + 6 + 100 = 206 still fits one line.
    EXPECT_EQ(At(206, 2), QPoint(106, 0));
}

}  // namespace

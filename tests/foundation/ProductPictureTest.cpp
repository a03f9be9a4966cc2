// The product picture of the General tab: our drawing, rendered over the label's whole size.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPixmap>

#include "foundation/ProductPicture.h"
#include "support/UiTestSupport.h"
#include "ui/Twips.h"

TEST(ProductPicture, FillsTheLabelsFixedSize) {
    uitest::EnsureGuiApplication();
    QLabel label;
    client::ShowProductPicture(label);
    const QSize size(ui::TwipsToPixelsX(4500), ui::TwipsToPixelsY(1125));
    EXPECT_EQ(label.minimumSize(), size);
    EXPECT_EQ(label.maximumSize(), size);
    const QPixmap picture = label.pixmap();
    ASSERT_FALSE(picture.isNull());
    const QImage image = picture.toImage();
    EXPECT_EQ(image.deviceIndependentSize().toSize(), size);
    // Drawn from edge to edge: opaque near every side, transparent only in the rounded corners.
    const int w = image.width(), h = image.height();
    for (const QPoint p : {QPoint(w / 2, 2), QPoint(w / 2, h - 3), QPoint(2, h / 2), QPoint(w - 3, h / 2)})
        EXPECT_EQ(qAlpha(image.pixel(p)), 255) << p.x() << "," << p.y();
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

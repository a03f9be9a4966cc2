/*
 * Renders an SVG drawing from the resources into a pixmap of the label's fixed size and the
 * screen's pixel density.
 */
#include "foundation/ProductPicture.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "ui/Twips.h"

namespace client {

void ShowProductPicture(QLabel& label) {
    const QSize size(ui::TwipsToPixelsX(kProductPictureWidthTwips), ui::TwipsToPixelsY(kProductPictureHeightTwips));
    label.setFixedSize(size);
    QSvgRenderer renderer(QStringLiteral(":/images/SMSVantor.svg"));
    if (!renderer.isValid()) {
        label.clear();
        return;
    }
    const qreal ratio = label.devicePixelRatioF();
    // A size of 300 x 75 at ratio 2 gives 600 x 150 real pixels; with the ratio set on the pixmap,
    // the painter still works in 300 x 75.
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it is cleared before drawing.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Stretched: the drawing fills the whole label.
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    label.setPixmap(picture);
}

}  // namespace client

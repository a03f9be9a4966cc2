// The layout of the main window: the product picture of the General tab, the frames of the test
// tabs, and the WAP push picture preview with its scroll bars, size and file size. The General
// and Recipients tabs fill the window through their layouts; their grids keep the proportions of
// their columns (see the grids' resize handling).
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QScrollBar>
#include <QTabWidget>
#include <algorithm>
#include <cmath>

#include "foundation/EditionProfile.h"
#include "foundation/FileHelpers.h"
#include "foundation/FileReading.h"
#include "foundation/LanguageTexts.h"
#include "mainwindow/frmSMSVantor.h"
#include "ui/Twips.h"
#include "vb/Conversion.h"

namespace client {
namespace {

// Scroll bars of the preview: thickness and the largest value they take (twips).
constexpr double kScrollBarTwips = 255;
constexpr int kMostScrollTwips = 32000;
constexpr int kHorizontalSmallChange = 10;

int Twips(double pixels, bool horizontal) {
    const double twips = horizontal ? ui::PixelsToTwipsX(pixels) : ui::PixelsToTwipsY(pixels);
    return std::max(0, static_cast<int>(vb::RoundHalfEven(twips)));
}

}  // namespace

void frmSMSVantor::SetTestFramesForTab(int tab) {
    if (tab == TabTest01) {
        fraTestframe1->setVisible(true);
        fraTestFrame2->setVisible(true);
        fraTestFrame4->setVisible(false);
    } else if (tab == TabTest02) {
        fraTestframe1->setVisible(false);
        fraTestFrame2->setVisible(false);
        fraTestFrame4->setVisible(true);
    } else if (tab >= TabGeneral && tab <= TabJobinfo) {
        for (QGroupBox* f : {fraTestframe1, fraTestFrame2, fraTestFrame4}) f->setVisible(false);
    }
}

void frmSMSVantor::LayoutMainWindow() {
    if (isMinimized()) return;
    EditionContext edition = Edition();
    int16_t value = 0;
    int32_t number = 0;
    QString text;
    int16_t flag = 0;
    GetReleaseVersionProperty(edition, kPropertyProductPicture, value, number, text, flag);
    SetTestFramesForTab(TabMain->currentIndex());
    LayoutPicturePreview();
}

void frmSMSVantor::LayoutPicturePreview() {
    // The preview takes the picture's size within the room left on the tab; a picture larger
    // than the room gets scroll bars (their values are twips of the picture).
    QWidget* page = TabMain->widget(TabWAPPush);
    QLayout* pageLayout = page->layout();
    if (pageLayout != nullptr) pageLayout->activate();
    const int margin = pageLayout != nullptr ? pageLayout->contentsMargins().left() : 0;
    const int spacing = pageLayout != nullptr ? std::max(0, pageLayout->spacing()) : 0;
    const int top = lblWAPPushSMSPictureDetails->geometry().bottom() + 1 + spacing;
    picContainer->move(margin, top);
    const int roomWidth = std::max(0, page->width() - 2 * margin);
    const int roomHeight = std::max(0, page->height() - top - margin);

    imgPreviewWAPPushSMSPicture->move(0, 0);
    const int w = imgPreviewWAPPushSMSPicture->width();
    const int h = imgPreviewWAPPushSMSPicture->height();
    const bool tooWide = w > roomWidth;
    const bool tooHigh = h > roomHeight;
    picContainer->resize(tooWide ? roomWidth : w, tooHigh ? roomHeight : h);
    const int scaleWidth = picContainer->contentsRect().width();
    const int scaleHeight = picContainer->contentsRect().height();
    const int barWidth = ui::TwipsToPixelsX(kScrollBarTwips);
    const int barHeight = ui::TwipsToPixelsY(kScrollBarTwips);

    if (tooWide) {
        QSignalBlocker block(scrlHorizontal);
        scrlHorizontal->setMinimum(0);
        scrlHorizontal->setMaximum(std::min(kMostScrollTwips, Twips(w - scaleWidth, true)));
        scrlHorizontal->setSingleStep(kHorizontalSmallChange);
        scrlHorizontal->setPageStep(std::min(kMostScrollTwips, Twips(scaleWidth + w, true)));
        scrlHorizontal->setValue(0);
    }
    if (tooHigh) {
        QSignalBlocker block(scrlVertical);
        scrlVertical->setMinimum(0);
        scrlVertical->setMaximum(std::min(kMostScrollTwips, Twips(h - scaleHeight, false)));
        const int largeChange = std::min(kMostScrollTwips, Twips(scaleHeight + h, false));
        scrlVertical->setPageStep(largeChange);
        scrlVertical->setSingleStep(std::max(1, static_cast<int>(vb::RoundHalfEven(largeChange / 50.0))));
        scrlVertical->setValue(0);
    }

    if (tooWide && tooHigh) {
        scrlHorizontal->setGeometry(0, std::max(0, scaleHeight - barHeight), std::max(0, scaleWidth - barHeight),
                                    barHeight);
        scrlVertical->setGeometry(std::max(0, scaleWidth - barWidth), 0, barWidth, std::max(0, scaleHeight - barWidth));
        picHideBottomRightCorner->setGeometry(scrlHorizontal->width(), scrlVertical->height(), barWidth, barHeight);
        picHideBottomRightCorner->setFrameShape(QFrame::NoFrame);
        scrlHorizontal->setVisible(true);
        scrlVertical->setVisible(true);
        picHideBottomRightCorner->setVisible(true);
        picHideBottomRightCorner->raise();
    } else if (tooWide) {
        scrlHorizontal->setGeometry(0, std::max(0, scaleHeight - barHeight), scaleWidth, barHeight);
        scrlHorizontal->setVisible(true);
        scrlVertical->setVisible(false);
        picHideBottomRightCorner->setVisible(false);
    } else if (tooHigh) {
        scrlVertical->setGeometry(std::max(0, scaleWidth - barWidth), 0, barWidth, scaleHeight);
        scrlVertical->setVisible(true);
        scrlHorizontal->setVisible(false);
        picHideBottomRightCorner->setVisible(false);
    } else {
        scrlHorizontal->setVisible(false);
        scrlVertical->setVisible(false);
        picHideBottomRightCorner->setVisible(false);
    }
    scrlHorizontal->raise();
    scrlVertical->raise();
}

const PictureFile& frmSMSVantor::ReadPreviewPicture(const QString& path) {
    // The stamp is taken before the file is read: a change while it is read makes the next look
    // read it again.
    const FileStamp stamp = FileStampOf(path);
    if (!stamp.valid || previewPicture_.path != path || !(previewPicture_.stamp == stamp)) {
        previewPicture_.path = path;
        previewPicture_.stamp = stamp;
        previewPicture_.read = ReadPictureFile(path, kWapPushPicture);
    }
    return previewPicture_.read;
}

void frmSMSVantor::PaintPicturePreview() {
    // A picture changed on disk shows at the next paint; one that is as it was is not decoded
    // again.
    const QString path = txtWAPPushSMSPicturePath->text();
    if (path.isEmpty()) {
        lblWAPPushSMSPictureDetails->clear();
        picContainer->setVisible(false);
    } else {
        picContainer->setVisible(true);
        imgPreviewWAPPushSMSPicture->clear();
        imgPreviewWAPPushSMSPicture->resize(0, 0);
        // Decoded from the bytes of a regular file within what a WAP push carries, in bytes and
        // in pixels, never from the path by Qt (a pipe there would hold the window); a larger
        // picture shows as none.
        const QPixmap picture = IsOpenDatabaseFile(path) ? QPixmap() : ReadPreviewPicture(path).picture;
        if (!picture.isNull()) {
            imgPreviewWAPPushSMSPicture->setPixmap(picture);
            imgPreviewWAPPushSMSPicture->resize(picture.size());
        }
        const auto t = [this](int n) { return GetLanguageText(state_.Language, n); };
        QString details = t(718) + QLatin1Char(' ') + QString::number(imgPreviewWAPPushSMSPicture->width()) +
                          QLatin1Char(' ') + t(720) + QStringLiteral(" / ") + t(719) + QLatin1Char(' ') +
                          QString::number(imgPreviewWAPPushSMSPicture->height()) + QLatin1Char(' ') + t(720) +
                          QStringLiteral(" / ");
        const QFileInfo file(path);
        if (file.isFile()) details += t(721) + QLatin1Char(' ') + QString::number(file.size()) + QLatin1Char(' ');
        details += t(722);
        lblWAPPushSMSPictureDetails->setText(details);
    }
    LayoutMainWindow();
}

void frmSMSVantor::SetUpWindowLayout() {
    // The preview's parts are placed by the layout routine, not by a layout of the container.
    QWidget* page = TabMain->widget(TabWAPPush);
    if (page->layout() != nullptr) page->layout()->removeWidget(picContainer);
    delete picContainer->layout();
    picContainer->setAutoFillBackground(true);
    picHideBottomRightCorner->setAutoFillBackground(true);
    imgPreviewWAPPushSMSPicture->setScaledContents(false);
    imgPreviewWAPPushSMSPicture->resize(0, 0);

    connect(scrlHorizontal, &QScrollBar::valueChanged, this, Handler([this](int value) {
                imgPreviewWAPPushSMSPicture->move(-ui::TwipsToPixelsX(value), imgPreviewWAPPushSMSPicture->y());
            }));
    connect(scrlVertical, &QScrollBar::valueChanged, this, Handler([this](int value) {
                imgPreviewWAPPushSMSPicture->move(imgPreviewWAPPushSMSPicture->x(), -ui::TwipsToPixelsY(value));
            }));
    connect(TabMain, &QTabWidget::currentChanged, this, Handler([this](int tab) {
                if (tab == TabWAPPush)
                    PaintPicturePreview();
                else
                    LayoutMainWindow();
            }));
    auto* hook = new CompositionEventHook(this, [this, page](QObject* watched, QEvent* event) {
        if (watched == this) {
            switch (event->type()) {
                case QEvent::Resize:
                    LayoutMainWindow();
                    break;
                case QEvent::Show:
                case QEvent::WindowActivate:
                    PaintPicturePreview();
                    break;
                default:
                    break;
            }
        } else if (watched == page && event->type() == QEvent::Resize && !isMinimized()) {
            LayoutPicturePreview();
        }
        return false;
    });
    installEventFilter(hook);
    page->installEventFilter(hook);
}

}  // namespace client

// Layout of the main window: the product picture and the test frames follow the current tab, and
// the WAP push picture preview takes the picture's size within the room of its tab, with scroll
// bars for a picture larger than the room, and names its size and file size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>

#include "MainWindowTestSupport.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "ui/FlexGrid.h"
#include "ui/ScriptedPromptService.h"
#include "ui/Twips.h"

using namespace client;

namespace {

constexpr int kMost = 32000;

class WindowLayout : public ::testing::Test {
protected:
    void SetUp() override {
        mwtest::EnsureApplication();
        folder.PutSetting("WAPPushSMSEnabled", "TRUE");
        window = LoadMainWindow(state, QString());
        ASSERT_TRUE(window);
        window->resize(900, 650);
        window->show();
        window->optSMSType[7]->setChecked(true);
        window->TabMain->setCurrentIndex(frmSMSVantor::TabWAPPush);
        QApplication::processEvents();
    }

    QString WritePicture(int width, int height) const {
        const QString path = folder.Path() + QString("/p%1x%2.png").arg(width).arg(height);
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::blue);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    void Show(const QString& path) {
        window->txtWAPPushSMSPicturePath->setText(path);
        window->PaintPicturePreview();
        QApplication::processEvents();
    }

    // The room of the preview on its tab (pixels).
    QSize Room() const {
        QWidget* page = window->TabMain->widget(frmSMSVantor::TabWAPPush);
        const QPoint at = window->picContainer->pos();
        return {page->width() - 2 * at.x(), page->height() - at.y() - at.x()};
    }

    static int Twips(int pixels) { return static_cast<int>(std::lround(pixels * ui::TwipsPerPixelX())); }

    ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
    mwtest::ProgramFolder folder;
    ClientState state;
    std::unique_ptr<frmSMSVantor> window;
};

}  // namespace

TEST_F(WindowLayout, TestFramesAndProductPictureFollowTheTab) {
    struct Case {
        int tab;
        bool frames12;
        bool frame4;
    };
    using W = frmSMSVantor;
    const Case cases[] = {{W::TabTest01, true, false},
                          {W::TabTest02, false, true},
                          {W::TabGeneral, false, false},
                          {W::TabTest02, false, true},
                          {W::TabJobinfo, false, false}};
    window->SelectSMSType(12);  // the test tabs show
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        window->TabMain->setCurrentIndex(c.tab);
        EXPECT_EQ(!window->fraTestframe1->isHidden(), c.frames12);
        EXPECT_EQ(!window->fraTestFrame2->isHidden(), c.frames12);
        EXPECT_EQ(!window->fraTestFrame4->isHidden(), c.frame4);
        EXPECT_EQ(!window->imgSMSVantor->isHidden(), c.tab == W::TabGeneral);
    }
}

TEST_F(WindowLayout, PreviewOfAPictureThatFits) {
    const QString path = WritePicture(120, 80);
    Show(path);
    EXPECT_FALSE(window->picContainer->isHidden());
    EXPECT_EQ(window->picContainer->size(), QSize(120, 80));
    EXPECT_EQ(window->imgPreviewWAPPushSMSPicture->geometry(), QRect(0, 0, 120, 80));
    EXPECT_TRUE(window->scrlHorizontal->isHidden());
    EXPECT_TRUE(window->scrlVertical->isHidden());
    EXPECT_TRUE(window->picHideBottomRightCorner->isHidden());
    EXPECT_EQ(window->lblWAPPushSMSPictureDetails->text(),
              QString("Width 120 Pixel / Height 80 Pixel / Filesize %1 Bytes").arg(QFile(path).size()));
    // The container sits below the details line.
    EXPECT_GT(window->picContainer->y(), window->lblWAPPushSMSPictureDetails->geometry().bottom());

    // An empty path box hides the preview and empties the details line.
    Show(QString());
    EXPECT_TRUE(window->picContainer->isHidden());
    EXPECT_TRUE(window->lblWAPPushSMSPictureDetails->text().isEmpty());
}

TEST_F(WindowLayout, ScrollBarsForAPictureLargerThanTheRoom) {
    const QSize room = Room();
    const int bar = ui::TwipsToPixelsX(255);
    ASSERT_GT(room.width(), 100);
    ASSERT_GT(room.height(), 100);

    // Only too wide: one bar along the whole bottom.
    const int wide = room.width() + 300;
    Show(WritePicture(wide, 50));
    EXPECT_EQ(window->picContainer->size(), QSize(room.width(), 50));
    ASSERT_FALSE(window->scrlHorizontal->isHidden());
    EXPECT_TRUE(window->scrlVertical->isHidden());
    EXPECT_TRUE(window->picHideBottomRightCorner->isHidden());
    EXPECT_EQ(window->scrlHorizontal->geometry(), QRect(0, 50 - bar, room.width(), bar));
    EXPECT_EQ(window->scrlHorizontal->maximum(), Twips(300));
    EXPECT_EQ(window->scrlHorizontal->singleStep(), 10);
    EXPECT_EQ(window->scrlHorizontal->pageStep(), std::min(kMost, Twips(room.width() + wide)));
    EXPECT_EQ(window->scrlHorizontal->value(), 0);
    // The bar moves the picture.
    window->scrlHorizontal->setValue(Twips(40));
    EXPECT_EQ(window->imgPreviewWAPPushSMSPicture->x(), -40);

    // Only too high: one bar along the whole right edge; its small step is a fiftieth of the page.
    Show(WritePicture(60, room.height() + 100));
    EXPECT_EQ(window->picContainer->size(), QSize(60, room.height()));
    ASSERT_FALSE(window->scrlVertical->isHidden());
    EXPECT_TRUE(window->scrlHorizontal->isHidden());
    EXPECT_EQ(window->scrlVertical->geometry(), QRect(60 - bar, 0, bar, room.height()));
    EXPECT_EQ(window->scrlVertical->maximum(), Twips(100));
    const int page = std::min(kMost, Twips(2 * room.height() + 100));
    EXPECT_EQ(window->scrlVertical->pageStep(), page);
    EXPECT_EQ(window->scrlVertical->singleStep(), std::lround(page / 50.0));
    EXPECT_EQ(window->imgPreviewWAPPushSMSPicture->pos(), QPoint(0, 0));

    // Both: two bars shortened by their thickness with the corner box between them; a picture
    // more than 32000 twips larger than the room stops at 32000.
    const int huge = room.width() + 32000 / static_cast<int>(ui::TwipsPerPixelX()) + 50;
    Show(WritePicture(huge, room.height() + 20));
    EXPECT_EQ(window->picContainer->size(), room);
    EXPECT_EQ(window->scrlHorizontal->geometry(), QRect(0, room.height() - bar, room.width() - bar, bar));
    EXPECT_EQ(window->scrlVertical->geometry(), QRect(room.width() - bar, 0, bar, room.height() - bar));
    EXPECT_FALSE(window->picHideBottomRightCorner->isHidden());
    EXPECT_EQ(window->picHideBottomRightCorner->pos(), QPoint(room.width() - bar, room.height() - bar));
    EXPECT_EQ(window->scrlHorizontal->maximum(), kMost);
    EXPECT_EQ(window->scrlVertical->maximum(), Twips(20));
}

TEST_F(WindowLayout, PreviewFollowsTheWindowSize) {
    const QSize room = Room();
    Show(WritePicture(room.width() + 200, 40));
    window->resize(window->width() + 100, window->height());
    QApplication::processEvents();
    EXPECT_EQ(Room().width(), room.width() + 100);
    EXPECT_EQ(window->picContainer->width(), room.width() + 100);
    window->resize(window->width() + 200, window->height());
    QApplication::processEvents();
    // Now the picture fits: no bar.
    EXPECT_EQ(window->picContainer->width(), room.width() + 200);
    EXPECT_TRUE(window->scrlHorizontal->isHidden());
}

TEST_F(WindowLayout, DetailsOfAFileThatIsNoPicture) {
    Show(WritePicture(30, 20));
    const QString text = folder.Path() + "/notes.jpg";
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    Show(text);
    EXPECT_EQ(window->lblWAPPushSMSPictureDetails->text(), "Width 0 Pixel / Height 0 Pixel / Filesize 13 Bytes");
    EXPECT_EQ(window->picContainer->size(), QSize(0, 0));
    // A file that cannot be found leaves out its size.
    Show(folder.Path() + "/missing.jpg");
    EXPECT_EQ(window->lblWAPPushSMSPictureDetails->text(), "Width 0 Pixel / Height 0 Pixel / Bytes");
}

TEST_F(WindowLayout, PreviewReloadsThePictureWhenItsTabIsShown) {
    const QString path = WritePicture(30, 20);
    Show(path);
    window->TabMain->setCurrentIndex(frmSMSVantor::TabGeneral);
    QImage bigger(50, 40, QImage::Format_RGB32);
    bigger.fill(Qt::red);
    ASSERT_TRUE(bigger.save(path, "PNG"));
    window->TabMain->setCurrentIndex(frmSMSVantor::TabWAPPush);
    EXPECT_EQ(window->picContainer->size(), QSize(50, 40));
    EXPECT_TRUE(window->lblWAPPushSMSPictureDetails->text().startsWith("Width 50 Pixel / Height 40 Pixel"));
}

// The window's showing, its activation and the tab's return show the picture decoded when it was
// chosen (a hostile one would cost its decoding each time); a changed file is read again.
TEST_F(WindowLayout, PreviewDecodesAPictureOnceWhileItsFileIsAsItWas) {
    const QString path = WritePicture(30, 20);
    Show(path);
    const qint64 decoded = window->imgPreviewWAPPushSMSPicture->pixmap().cacheKey();
    for (const QEvent::Type type : {QEvent::Show, QEvent::WindowActivate}) {
        QEvent event(type);
        QApplication::sendEvent(window.get(), &event);
    }
    window->TabMain->setCurrentIndex(frmSMSVantor::TabGeneral);
    window->TabMain->setCurrentIndex(frmSMSVantor::TabWAPPush);
    EXPECT_EQ(window->imgPreviewWAPPushSMSPicture->pixmap().cacheKey(), decoded);

    QImage bigger(50, 40, QImage::Format_RGB32);
    bigger.fill(Qt::red);
    ASSERT_TRUE(bigger.save(path, "PNG"));
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(window.get(), &activate);
    EXPECT_EQ(window->imgPreviewWAPPushSMSPicture->pixmap().size(), QSize(50, 40));
}

TEST_F(WindowLayout, GridColumnsKeepTheirProportions) {
    window->TabMain->setCurrentIndex(frmSMSVantor::TabRecipients);
    QApplication::processEvents();
    ui::FlexGrid& grid = *window->grdRecipients;
    grid.SetColWidth(0, 1000);
    grid.SetColWidth(1, 3000);
    grid.SetColWidth(2, 0);
    window->resize(window->width() + 120, window->height() + 40);
    QApplication::processEvents();
    // The grid holds whole pixels.
    const double pixel = ui::TwipsPerPixelX();
    const double room = grid.WidthTwips() - 380;
    EXPECT_NEAR(grid.ColWidth(0), room / 4, pixel);
    EXPECT_NEAR(grid.ColWidth(1), 3 * room / 4, pixel);
    for (int c = 2; c <= 4; ++c) EXPECT_EQ(grid.ColWidth(c), 0) << c;
    window->resize(window->width() - 300, window->height());
    QApplication::processEvents();
    EXPECT_NEAR(grid.ColWidth(1), 3 * grid.ColWidth(0), 4 * pixel);
}

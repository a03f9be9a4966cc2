// Composition of a message on the main window: the length counters, the SMS type choice with its
// tabs, placeholders, the file choosers and edit buttons, the WAP push help, dropped files and the
// country and operator lists, on a window loaded from a fixture database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextCursor>
#include <QUrl>

#include "../files/HostilePictures.h"
#include "../files/ManyScanJpeg.h"
#include "../files/NotRegularFiles.h"
#include "MainWindowTestSupport.h"
#include "foundation/FileReading.h"
#include "foundation/LanguageTexts.h"
#include "mainwindow/StartUpFlow.h"
#include "mainwindow/frmSMSVantor.h"
#include "ui/ScriptedPromptService.h"

using namespace client;

namespace {

const char* const kTypeSwitches[] = {"TextSMSEnabled",  "OperatorLogoEnabled",   "GroupLogoEnabled",
                                     "RingtoneEnabled", "PictureMessageEnabled", "VCardEnabled",
                                     "UnicodeEnabled",  "WAPPushSMSEnabled",     "BinaryDataEnabled"};

class Composition : public ::testing::Test {
protected:
    void SetUp() override {
        mwtest::EnsureApplication();
        for (const char* key : kTypeSwitches) folder.PutSetting(key, "TRUE");
        window = LoadMainWindow(state, QString());
        ASSERT_TRUE(window);
    }

    QString WritePicture(const QString& name, int width, int height) const {
        const QString path = folder.Path() + "/" + name;
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // A file of the folder that holds the bytes; its path.
    QString WriteBytes(const QString& name, const QByteArray& bytes) const {
        const QString path = folder.Path() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }

    QStringList ImagesFolder() const { return QDir(folder.Path() + "/Images").entryList(QDir::Files, QDir::Name); }

    ui::ScriptedPromptService prompts{[](const QString& m) { ADD_FAILURE() << m.toStdString(); }};
    mwtest::ProgramFolder folder;
    ClientState state;
    std::unique_ptr<frmSMSVantor> window;
};

QString Letters(int n) {
    return QString(n, QLatin1Char('x'));
}

}  // namespace

TEST_F(Composition, TextSMSCounterFollowsTheLengthRules) {
    struct Case {
        QString text;
        bool blinking;
        QString left;
        QString parts;
    };
    const Case cases[] = {
        {"", false, "160", "1"},
        {Letters(160), false, "0", "1"},
        {Letters(161), false, "145", "2"},
        {Letters(306), false, "0", "2"},
        {Letters(307), false, "152", "3"},
        {Letters(1377), false, "0", "9"},
        {Letters(1378), false, "0", "Message too long"},
        {"ab\ncd", false, "155", "1"},           // a line break counts one character
        {"<BLINK>", false, "153", "1"},          // without blinking a tag counts its characters
        {"abcde", true, "64", "1"},              // room for the implied tag
        {"<blink>ab</BLINK>", true, "66", "1"},  // each tag one character, in any case
        {Letters(69), true, "0", "1"},           // 70 with the implied tag
        {Letters(70), true, "61", "2"},          // 71
        {Letters(593), true, "0", "9"},          // 594, the longest blinking text
        {"Hello <Name>", false, "Unknown", "Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(20).toStdString() + (c.blinking ? " blinking" : ""));
        window->chkBlinkingSMS->setChecked(c.blinking);
        window->txtSMS->setPlainText(c.text);
        EXPECT_EQ(window->lblCharsLeftCurrentMessage->text(), "Chars left within current Part: " + c.left);
        EXPECT_EQ(window->lblNeededPartsCurrentMessage->text(), "Needed SMS Parts: " + c.parts);
    }
    // The blink box alone recounts, and the language switch words the labels anew.
    window->txtSMS->setPlainText("abcde");
    window->chkBlinkingSMS->setChecked(false);
    EXPECT_EQ(window->lblCharsLeftCurrentMessage->text(), "Chars left within current Part: 155");
    window->mnuLanguage[2]->trigger();
    EXPECT_EQ(window->lblCharsLeftCurrentMessage->text(), GetLanguageText(2, 221) + " 155");
}

TEST_F(Composition, LengthInfoAppliesNoPartLimit) {
    int32_t chars = 0;
    int32_t parts = 0;
    frmSMSVantor::TextSMSLengthInfo(Letters(3000) + "\r\n", false, chars, parts);
    EXPECT_EQ(chars, 3001);
    EXPECT_EQ(parts, 20);
    frmSMSVantor::TextSMSLengthInfo("ab", true, chars, parts);
    EXPECT_EQ(chars, 3);
    EXPECT_EQ(parts, 1);
    // Without the tag counted, blinking reserves one character for it.
    EXPECT_EQ(frmSMSVantor::GetRemainingCharactersInPart(5, true, false), 64);
    EXPECT_EQ(frmSMSVantor::GetRemainingCharactersInPart(0, false, true), 160);
    EXPECT_EQ(frmSMSVantor::GetNumberOfSMSParts(0, true), 1);
}

TEST_F(Composition, UnicodeAndPictureMessageCounters) {
    window->txtUnicode->setPlainText(QString(70, QChar(0x03A9)));
    EXPECT_EQ(window->lblCharsLeftCurrentMessageUnicode->text(), "Chars left: 0");
    window->txtUnicode->setPlainText(QString(71, QChar(0x03A9)));
    EXPECT_EQ(window->lblCharsLeftCurrentMessageUnicode->text(), "Chars left: Message too long");

    // The sample text with its line end is counted at start-up.
    EXPECT_EQ(window->lblCounterPictureMessage->text(), "Characters left: 40");
    window->txtPictureMessageText->setPlainText(Letters(121));
    EXPECT_EQ(window->lblCounterPictureMessage->text(), "Characters left: 0");
    window->txtPictureMessageText->setPlainText(Letters(125));
    EXPECT_EQ(window->lblCounterPictureMessage->text(), "Too much Characters used");
}

TEST_F(Composition, TypedPictureMessageTextStopsAt121Characters) {
    window->txtPictureMessageText->setPlainText(Letters(115));
    QTextCursor cursor = window->txtPictureMessageText->textCursor();
    cursor.setPosition(10);
    cursor.insertText("abcdefghij");  // as typed or pasted: only six fit
    EXPECT_EQ(window->txtPictureMessageText->toPlainText(), Letters(10) + "abcdef" + Letters(105));
    EXPECT_EQ(window->lblCounterPictureMessage->text(), "Characters left: 0");
    // A line break counts two: one more character does not fit after removing one.
    cursor.setPosition(0);
    cursor.deleteChar();
    cursor.insertText("\n");
    EXPECT_EQ(window->txtPictureMessageText->toPlainText().size(), 120);
    EXPECT_FALSE(window->txtPictureMessageText->toPlainText().contains('\n'));
}

TEST_F(Composition, AVCardTakesOneContactAsThePhoneBookKeepsIt) {
    // Pasted text stops where a phone book name (150) or number (20) stops.
    QApplication::clipboard()->setText(Letters(100000));
    window->txtVCardName->paste();
    window->txtVCardPhoneNumber->paste();
    EXPECT_EQ(window->txtVCardName->text(), Letters(150));
    EXPECT_EQ(window->txtVCardPhoneNumber->text(), Letters(20));
}

TEST_F(Composition, TypeChoiceShowsItsTabOnly) {
    struct Case {
        int option;
        std::vector<int> tabs;
        bool notifications;
    };
    using W = frmSMSVantor;
    const Case cases[] = {
        {1, {W::TabLogos}, true},
        {2, {W::TabLogos}, true},
        {3, {W::TabRingtone}, true},
        {4, {W::TabPictureMessage}, true},
        {5, {W::TabVCard}, true},
        {6, {W::TabUnicode}, true},
        {7, {W::TabWAPPush}, true},
        {8, {W::TabBinaryData}, true},
        {9, {W::TabMessageWaiting}, true},
        {10, {}, true},
        {11, {}, true},
        {12, {W::TabTest01, W::TabTest02}, false},
        {13, {W::TabTest01, W::TabTest02}, false},
        {14, {}, false},
        {0, {W::TabTextSMS}, true},
    };
    window->chkUseOTADeliveryNotifications->setChecked(true);
    window->TabMain->setCurrentIndex(W::TabJobinfo);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        window->cmdSend->setEnabled(false);
        if (c.option < 9)
            window->optSMSType[c.option]->setChecked(true);
        else
            window->SelectSMSType(c.option);
        for (int tab = W::TabTextSMS; tab <= W::TabTest02; ++tab) {
            const bool expected = std::find(c.tabs.begin(), c.tabs.end(), tab) != c.tabs.end();
            EXPECT_EQ(window->TabMain->isTabVisible(tab), expected) << "tab " << tab;
        }
        for (int tab : {W::TabGeneral, W::TabRecipients, W::TabJobinfo})
            EXPECT_TRUE(window->TabMain->isTabVisible(tab));
        EXPECT_EQ(window->TabMain->currentIndex(), W::TabJobinfo);
        EXPECT_TRUE(window->cmdSend->isEnabled());
        EXPECT_TRUE(window->TabMain->acceptDrops());
        EXPECT_EQ(window->chkUseOTADeliveryNotifications->isEnabled(), c.notifications);
        EXPECT_EQ(window->txtRecipientDeliveryNotification->isEnabled(), c.notifications);
    }
    window->optSMSType[6]->setChecked(true);
    EXPECT_EQ(window->cmdSend->text(), "Send Arabic, Asiatic, Greek... (Unicode Text SMS)");
}

TEST_F(Composition, PlaceholderGoesInAtTheCaret) {
    window->txtSMS->setPlainText("Dear friend");
    QTextCursor cursor = window->txtSMS->textCursor();
    cursor.setPosition(0);
    window->txtSMS->setTextCursor(cursor);
    window->cboPlaceHolder->setCurrentIndex(0);
    window->cmdInsertPlaceHolder->click();
    EXPECT_EQ(window->txtSMS->toPlainText(), "<Name>Dear friend");
    EXPECT_EQ(window->txtSMS->textCursor().position(), 6);
    EXPECT_EQ(window->lblCharsLeftCurrentMessage->text(), "Chars left within current Part: Unknown");

    // With a selection it goes in at the selection's start and the selected text stays.
    cursor.setPosition(10);
    cursor.setPosition(16, QTextCursor::KeepAnchor);
    window->txtSMS->setTextCursor(cursor);
    window->cboPlaceHolder->setCurrentIndex(1);
    window->cmdInsertPlaceHolder->click();
    EXPECT_EQ(window->txtSMS->toPlainText(), "<Name>Dear<Phonenumber> friend");
}

TEST_F(Composition, FileChoosersFillTheirBoxesAndProposeTheLastFile) {
    const QString logo = WritePicture("logo.bmp", 72, 14);
    const QString notPicture = folder.Path() + "/tune.ott";
    {
        QFile f(notPicture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    prompts.ExpectOpenFile(logo, QString("Logos (*.bmp)|*.bmp|All (*.*)|*.*"));
    window->cmdSelectHandylogo->click();
    EXPECT_EQ(window->txtPathLogo->text(), logo);
    EXPECT_EQ(window->imgPreviewOperatorLogo->pixmap().size(), QSize(72, 14));

    // The next chooser proposes that file; a file that is no picture keeps the preview.
    prompts.ExpectOpenFile(notPicture, QString("Logos (*.bmp)"));
    window->cmdSelectPictureMessage->click();
    EXPECT_EQ(prompts.Shown().back().fileDialog.fileName, logo);
    EXPECT_EQ(window->txtPathPictureMessage->text(), notPicture);
    EXPECT_TRUE(window->imgPreviewPictureMessage->pixmap().isNull());

    prompts.ExpectOpenFile(notPicture, QString("Ringtones (*.ott;*.txt)"));
    window->cmdSelectRingtone->click();
    EXPECT_EQ(window->txtPathRingtone->text(), notPicture);

    // Cancel changes nothing.
    prompts.ExpectOpenFile(QString());
    window->cmdSelectRingtone->click();
    EXPECT_EQ(window->txtPathRingtone->text(), notPicture);

    // The WAP push picture names its description and shows in the preview.
    const QString picture = WritePicture("holiday.beach.png", 40, 30);
    prompts.ExpectOpenFile(picture, QString("Pictures (*.jpg;*.gif;*.bmp)"));
    window->cmdSelectWAPPushSMSPicture->click();
    EXPECT_EQ(window->txtWAPPushSMSPicturePath->text(), picture);
    EXPECT_EQ(window->txtWAPPushSMSDescription->text(), "holiday");
    EXPECT_EQ(window->lblWAPPushSMSPictureDetails->text().left(30), "Width 40 Pixel / Height 30 Pix");
    prompts.VerifyAllShown();
}

TEST_F(Composition, ChoosersRefuseWhatIsNotARegularFileOrLargerThanTheTypeCarries) {
    struct Chooser {
        const char* name;
        QPushButton* button;
        QLineEdit* box;
        qint64 bound;
    };
    const Chooser choosers[] = {
        {"operator logo", window->cmdSelectHandylogo, window->txtPathLogo, kMessagePayloadBytes},
        {"picture message", window->cmdSelectPictureMessage, window->txtPathPictureMessage, kMessagePayloadBytes},
        {"ringtone", window->cmdSelectRingtone, window->txtPathRingtone, kMessagePayloadBytes},
        {"WAP push picture", window->cmdSelectWAPPushSMSPicture, window->txtWAPPushSMSPicturePath,
         kWapPushPictureBytes},
    };
    const QString path = folder.Path() + "/chosen.bmp";
    for (const Chooser& chooser : choosers) {
        for (const testfiles::Case& c : testfiles::Cases()) {
            SCOPED_TRACE(std::string(chooser.name) + ", " + c.name);
            testfiles::Make(c.kind, path, chooser.bound + 1);
            testfiles::Watchdog watchdog(path);
            const QString refused = c.kind == testfiles::Kind::OverLarge
                                        ? QString("is larger than %1 bytes").arg(chooser.bound)
                                        : QString("is not a regular file");
            prompts.ExpectOpenFile(path);
            prompts.ExpectMessageBox({.textContains = "The file " + path + " was not read: it " + refused,
                                      .icon = ui::MsgBoxIcon::Exclamation});
            chooser.button->click();
            EXPECT_TRUE(chooser.box->text().isEmpty());
            EXPECT_FALSE(watchdog.Fired()) << "the chooser waited on the pipe";
            testfiles::Remove(path);
        }
    }
    // A file of exactly the bound is taken.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(kMessagePayloadBytes, 'r'));
    }
    prompts.ExpectOpenFile(path);
    window->cmdSelectRingtone->click();
    EXPECT_EQ(window->txtPathRingtone->text(), path);
    prompts.VerifyAllShown();
}

TEST_F(Composition, PicturesThatWouldBecomeHugeAreRefusedWhereverTheyComeIn) {
    // Choosers and a drop refuse them with a message, in the window's language; the preview of the
    // WAP push picture shows none. Boxes, previews and the Images folder stay as they were.
    const QString logo = WritePicture("logo.bmp", 72, 14);
    struct Chooser {
        const char* name;
        QPushButton* button;
        QLineEdit* box;
        QLabel* preview;
        int option;  // the SMS type of a drop
        qint64 pixels;
    };
    const Chooser choosers[] = {
        {"operator logo", window->cmdSelectHandylogo, window->txtPathLogo, window->imgPreviewOperatorLogo, 1, 32000},
        {"picture message", window->cmdSelectPictureMessage, window->txtPathPictureMessage,
         window->imgPreviewPictureMessage, 4, 32000},
        {"WAP push picture", window->cmdSelectWAPPushSMSPicture, window->txtWAPPushSMSPicturePath, nullptr, 7, 2400000},
    };
    const QString path = folder.Path() + "/hostile.bmp";
    for (const Chooser& chooser : choosers) {
        prompts.ExpectOpenFile(logo);
        chooser.button->click();
        ASSERT_EQ(chooser.box->text(), logo);
        window->optSMSType[chooser.option]->setChecked(true);
        for (const int language : {1, 2}) {
            state.Language = static_cast<int16_t>(language);
            for (const testpictures::Hostile& h : testpictures::HostilePictures()) {
                if (!h.declared.isValid()) continue;  // no size to refuse it at (the test below)
                SCOPED_TRACE(std::string(chooser.name) + ", " + h.name);
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                ASSERT_EQ(file.write(h.bytes), h.bytes.size());
                file.close();
                const QString refusal =
                    FillTextMarks(GetLanguageText(language, 1102),
                                  {path, QString::number(h.declared.width()), QString::number(h.declared.height()),
                                   QString::number(chooser.pixels)});
                prompts.ExpectOpenFile(path);
                prompts.ExpectMessageBox({.textContains = refusal, .icon = ui::MsgBoxIcon::Exclamation});
                chooser.button->click();
                EXPECT_EQ(chooser.box->text(), logo);
                if (chooser.preview != nullptr) {
                    EXPECT_EQ(chooser.preview->pixmap().size(), QSize(72, 14));
                }

                QMimeData data;
                data.setUrls({QUrl::fromLocalFile(path)});
                prompts.ExpectMessageBox({.textContains = refusal, .icon = ui::MsgBoxIcon::Exclamation});
                window->DropFilesOnTabMain(&data);
                EXPECT_TRUE(ImagesFolder().isEmpty());
                EXPECT_EQ(chooser.box->text(), logo);
                prompts.VerifyAllShown();
            }
        }
        state.Language = 1;
    }
    // The preview reads a file that changed since it was shown: one that became hostile meanwhile
    // shows as no picture.
    window->TabMain->setCurrentIndex(frmSMSVantor::TabWAPPush);
    for (const testpictures::Hostile& h : testpictures::HostilePictures()) {
        if (h.picture.isValid()) continue;
        SCOPED_TRACE(h.name);
        QFile file(logo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(h.bytes), h.bytes.size());
        file.close();
        window->PaintPicturePreview();
        EXPECT_TRUE(window->imgPreviewWAPPushSMSPicture->pixmap().isNull());
        EXPECT_TRUE(window->lblWAPPushSMSPictureDetails->text().startsWith("Width 0 Pixel / Height 0 Pixel"));
    }
}

// Compressed pictures and pictures of formats the program does not read (an SVG, an SVGZ, the
// same named .jpg, a PNG whose texts inflate): the choosers and a drop take them as the files the
// user chose, no more is decoded of them than their picture (the PNG's), and nothing inflates, also
// at what a WAP push picture may be.
TEST_F(Composition, ACompressedPictureIsTakenWithoutBeingInflated) {
    const QString logo = WritePicture("logo.bmp", 72, 14);
    window->TabMain->setCurrentIndex(frmSMSVantor::TabWAPPush);
    std::vector<testpictures::Hostile> pictures;
    for (const testpictures::Hostile& h : testpictures::HostilePictures())
        if (!h.declared.isValid()) pictures.push_back(h);
    const std::vector<testpictures::Hostile>& large = testpictures::LargeHostilePictures();
    for (const testpictures::Hostile& h : pictures) {
        SCOPED_TRACE(h.name);
        const QString path = WriteBytes(h.fileName, h.bytes);
        prompts.ExpectOpenFile(logo);
        window->cmdSelectHandylogo->click();
        prompts.ExpectOpenFile(path);
        window->cmdSelectHandylogo->click();
        EXPECT_EQ(window->txtPathLogo->text(), path);
        EXPECT_EQ(window->imgPreviewOperatorLogo->pixmap().size(), h.picture.isValid() ? h.picture : QSize(72, 14));

        window->optSMSType[1]->setChecked(true);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        window->DropFilesOnTabMain(&data);
        EXPECT_TRUE(window->txtPathLogo->text().startsWith(folder.Path() + "/Images/"));
        prompts.VerifyAllShown();
    }
    pictures.insert(pictures.end(), large.begin(), large.end());
    for (const testpictures::Hostile& h : pictures) {
        SCOPED_TRACE(h.name);
        const QString path = WriteBytes(QString("wap-") + h.fileName, h.bytes);
        const double before = testpictures::PeakMegabytes();
        prompts.ExpectOpenFile(path);
        window->cmdSelectWAPPushSMSPicture->click();
        EXPECT_EQ(window->txtWAPPushSMSPicturePath->text(), path);
        const QSize shown = h.picture.isValid() ? h.picture : QSize(0, 0);
        EXPECT_TRUE(window->lblWAPPushSMSPictureDetails->text().startsWith(
            QString("Width %1 Pixel / Height %2 Pixel").arg(shown.width()).arg(shown.height())));
        EXPECT_LT(testpictures::PeakMegabytes() - before, 32.0);
        prompts.VerifyAllShown();
    }
}

// A WAP push picture within its bytes and pixels whose JPEG holds thousands of empty scans (it
// would hold the window for most of a minute): chosen or dropped, it is refused with its message,
// the box and the Images folder stay as they were and the window goes on. A progressive JPEG as
// an encoder writes it is taken both ways and shown.
TEST_F(Composition, AJpegOfThousandsOfScansIsRefusedAndARealProgressiveOneTaken) {
    const QString earlier = WritePicture("earlier.bmp", 40, 30);
    window->TabMain->setCurrentIndex(frmSMSVantor::TabWAPPush);
    window->optSMSType[7]->setChecked(true);
    prompts.ExpectOpenFile(earlier);
    window->cmdSelectWAPPushSMSPicture->click();
    ASSERT_EQ(window->txtWAPPushSMSPicturePath->text(), earlier);

    const QByteArray crafted = testpictures::ManyScanJpeg(1548, 1548, 18000);
    ASSERT_LT(crafted.size(), kWapPushPictureBytes);
    const QString path = WriteBytes("scans.jpg", crafted);
    for (const int language : {1, 3}) {
        SCOPED_TRACE(language);
        state.Language = static_cast<int16_t>(language);
        const QString refusal = FillTextMarks(GetLanguageText(language, 1200), {path, "100"});
        prompts.ExpectOpenFile(path);
        prompts.ExpectMessageBox({.textContains = refusal, .icon = ui::MsgBoxIcon::Exclamation});
        window->cmdSelectWAPPushSMSPicture->click();
        EXPECT_EQ(window->txtWAPPushSMSPicturePath->text(), earlier);

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        prompts.ExpectMessageBox({.textContains = refusal, .icon = ui::MsgBoxIcon::Exclamation});
        window->DropFilesOnTabMain(&data);
        EXPECT_TRUE(ImagesFolder().isEmpty());
        EXPECT_EQ(window->txtWAPPushSMSPicturePath->text(), earlier);
        prompts.VerifyAllShown();
    }
    state.Language = 1;
    QApplication::processEvents();
    EXPECT_TRUE(window->lblWAPPushSMSPictureDetails->text().startsWith("Width 40 Pixel / Height 30 Pixel"));

    const QString progressive = WriteBytes("holiday.jpg", testpictures::ProgressiveJpeg(640, 480));
    prompts.ExpectOpenFile(progressive);
    window->cmdSelectWAPPushSMSPicture->click();
    EXPECT_EQ(window->txtWAPPushSMSPicturePath->text(), progressive);
    EXPECT_EQ(window->imgPreviewWAPPushSMSPicture->pixmap().size(), QSize(640, 480));
    window->txtWAPPushSMSPicturePath->setText(earlier);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(progressive)});
    window->DropFilesOnTabMain(&data);
    EXPECT_EQ(ImagesFolder().size(), 1);
    EXPECT_TRUE(window->txtWAPPushSMSPicturePath->text().startsWith(folder.Path() + "/Images/"));
    EXPECT_EQ(window->imgPreviewWAPPushSMSPicture->pixmap().size(), QSize(640, 480));
    EXPECT_TRUE(window->lblWAPPushSMSPictureDetails->text().startsWith("Width 640 Pixel / Height 480 Pixel"));
    prompts.VerifyAllShown();
}

TEST_F(Composition, ThePicturePreviewReadsNoPipeNorDevice) {
    const QString path = folder.Path() + "/preview.png";
    for (const testfiles::Case& c : testfiles::Cases()) {
        SCOPED_TRACE(c.name);
        testfiles::Make(c.kind, path, kWapPushPictureBytes + 1);
        testfiles::Watchdog watchdog(path);
        window->txtWAPPushSMSPicturePath->setText(path);
        window->PaintPicturePreview();
        EXPECT_TRUE(window->imgPreviewWAPPushSMSPicture->pixmap().isNull());
        EXPECT_FALSE(watchdog.Fired()) << "the preview waited on the pipe";
        window->txtWAPPushSMSPicturePath->clear();
        testfiles::Remove(path);
    }
}

TEST_F(Composition, ADroppedPipeDeviceFolderOrOverLargeFileIsNotCopied) {
    window->optSMSType[1]->setChecked(true);
    const QString path = folder.Path() + "/dropped.bmp";
    for (const testfiles::Case& c : testfiles::Cases()) {
        SCOPED_TRACE(c.name);
        testfiles::Make(c.kind, path, kMessagePayloadBytes + 1);
        testfiles::Watchdog watchdog(path);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // What is no file at all is passed over as folders are; a file too large is refused.
        if (c.kind == testfiles::Kind::OverLarge) {
            prompts.ExpectMessageBox(
                {.textContains = "The file " + path + " was not read: it is larger than 4000 bytes"});
        }
        window->DropFilesOnTabMain(&data);
        EXPECT_FALSE(watchdog.Fired()) << "the drop waited on the pipe";
        EXPECT_TRUE(ImagesFolder().isEmpty());
        EXPECT_TRUE(window->txtPathLogo->text().isEmpty());
        testfiles::Remove(path);
    }
    prompts.VerifyAllShown();
}

TEST_F(Composition, TheOpenDatabaseAndItsLogAreRefusedWhereTheyAreChosen) {
    // Whatever name leads to them: the file itself, a link to it, its -wal and -shm files.
    const QString database = folder.DatabasePath();
    const QString link = folder.Path() + "/link-to.db";
    ASSERT_TRUE(QFile::link(database, link));
    ASSERT_TRUE(QFile::exists(database + "-wal") && QFile::exists(database + "-shm"));
    const QString logo = WritePicture("logo.bmp", 72, 14);
    struct Chooser {
        QPushButton* button;
        QLineEdit* box;
        QString filter;
    };
    const Chooser choosers[] = {
        {window->cmdSelectHandylogo, window->txtPathLogo, "Logos (*.bmp)"},
        {window->cmdSelectPictureMessage, window->txtPathPictureMessage, "Logos (*.bmp)"},
        {window->cmdSelectRingtone, window->txtPathRingtone, "Ringtones (*.ott;*.txt)"},
        {window->cmdSelectWAPPushSMSPicture, window->txtWAPPushSMSPicturePath, "Pictures (*.jpg;*.gif;*.bmp)"},
    };
    for (const Chooser& c : choosers) {
        prompts.ExpectOpenFile(logo, c.filter);
        c.button->click();
        ASSERT_EQ(c.box->text(), logo);
        for (const QString& chosen : {database, link, database + "-wal", database + "-shm"}) {
            prompts.ExpectOpenFile(chosen, c.filter);
            prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 207) + "\r\nThe file '" + chosen +
                                                      "' is the open database or one of its files",
                                      .buttons = ui::MsgBoxButtons::OKOnly,
                                      .icon = ui::MsgBoxIcon::Exclamation,
                                      .caption = state.ApplicationTitle});
            c.button->click();
            prompts.VerifyAllShown();
            // The box keeps the file it had.
            EXPECT_EQ(c.box->text(), logo) << chosen.toStdString();
        }
    }
    EXPECT_EQ(window->imgPreviewOperatorLogo->pixmap().size(), QSize(72, 14));
    EXPECT_EQ(window->txtWAPPushSMSDescription->text(), "logo");
    // The next chooser proposes the last file accepted.
    prompts.ExpectOpenFile(QString());
    window->cmdSelectRingtone->click();
    EXPECT_EQ(prompts.Shown().back().fileDialog.fileName, logo);

    // Dropped onto the window: refused with the same message, nothing copied or changed.
    window->optSMSType[3]->setChecked(true);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(database + "-wal")});
    prompts.ExpectMessageBox(
        {.textContains = "is the open database or one of its files", .icon = ui::MsgBoxIcon::Exclamation});
    window->DropFilesOnTabMain(&data);
    prompts.VerifyAllShown();
    EXPECT_EQ(window->txtPathRingtone->text(), logo);
    EXPECT_TRUE(ImagesFolder().isEmpty());
    // The database still works as one.
    EXPECT_GT(state.CurrentDatabase.Scalar("select count(*) from Settings").toInt(), 0);
}

TEST_F(Composition, EditButtonsOpenTheFileInItsProgram) {
    std::vector<QUrl> opened;
    window->SetFileOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    window->txtPathLogo->setText("/pictures/my logo.bmp");
    window->txtPathPictureMessage->setText("/pictures/pic.bmp");
    window->txtWAPPushSMSPicturePath->setText("/pictures/wap.jpg");
    window->cmdEditLogo->click();
    window->cmdEditPictureMessage->click();
    window->cmdEditWAPPushSMSPicture->click();
    window->txtPathLogo->clear();
    window->cmdEditLogo->click();  // no file, nothing to open
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile("/pictures/my logo.bmp"));
    EXPECT_EQ(opened[1].toLocalFile(), "/pictures/pic.bmp");
    EXPECT_EQ(opened[2].toLocalFile(), "/pictures/wap.jpg");
}

TEST_F(Composition, AnEditButtonTellsWhenTheDesktopHasNoProgramForTheFile) {
    int tried = 0;
    window->SetFileOpener([&](const QUrl&) {
        ++tried;
        return false;  // nothing the desktop could start
    });
    window->mnuLanguage[2]->trigger();
    window->txtPathPictureMessage->setText("/pictures/pic.bmp");
    prompts.ExpectMessageBox({.textContains = FillTextMarks(GetLanguageText(2, 1162), {"/pictures/pic.bmp"}),
                              .icon = ui::MsgBoxIcon::Exclamation,
                              .caption = state.ApplicationTitle});
    window->cmdEditPictureMessage->click();
    prompts.VerifyAllShown();
    EXPECT_EQ(tried, 1);
}

TEST_F(Composition, WAPPushHelpNamesTheProductAndTheImagesFolder) {
    prompts.ExpectMessageBox({.textContains = QString("onto the SMS Vantor program window"),
                              .icon = ui::MsgBoxIcon::Information,
                              .caption = state.ApplicationTitle});
    window->cmdHelpWAPPush->click();
    const QString help = prompts.Shown().back().messageBox.text;
    EXPECT_TRUE(help.startsWith(GetLanguageText(1, 725) + "\r\n\r\n2. "));
    EXPECT_TRUE(help.endsWith("to the directory " + folder.Path() +
                              "/Images. Please check this directory from time "
                              "to time and delete files, that you don't need anylonger."));
    EXPECT_FALSE(help.contains("<\?\?\?>"));
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 734) + "\r\n" + GetLanguageText(1, 735) + "\r\n\r\n",
                              .icon = ui::MsgBoxIcon::Information});
    window->cmdTipsAndTricksWAPPush->click();
    prompts.VerifyAllShown();
}

TEST_F(Composition, DroppedFileIsCopiedIntoImages) {
    const QString source = WritePicture("beach.small.png", 20, 10);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder.Path()), QUrl::fromLocalFile(source)});  // a folder, then the file

    // Text SMS: the copy is made, no box changes (a drop onto the tab control as the user makes it).
    window->optSMSType[0]->setChecked(true);
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window->TabMain, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window->TabMain, &drop);
    QStringList copies = ImagesFolder();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(QRegularExpression("^\\d{14}beach\\.small\\.png$").match(copies[0]).hasMatch())
        << copies[0].toStdString();
    EXPECT_TRUE(window->txtPathLogo->text().isEmpty());
    EXPECT_TRUE(window->txtWAPPushSMSPicturePath->text().isEmpty());
    const QString firstCopy = folder.Path() + "/Images/" + copies[0];
    QFile original(source);
    QFile copy(firstCopy);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), copy.readAll());

    // WAP push: path and description; the next chooser proposes the copy.
    window->optSMSType[7]->setChecked(true);
    window->DropFilesOnTabMain(&data);
    const QString target = window->txtWAPPushSMSPicturePath->text();
    EXPECT_TRUE(target.startsWith(folder.Path() + "/Images/"));
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_EQ(window->txtWAPPushSMSDescription->text(), "beach");
    EXPECT_TRUE(window->lblWAPPushSMSPictureDetails->text().startsWith("Width 20 Pixel / Height 10 Pixel"));
    prompts.ExpectOpenFile(QString());
    window->cmdSelectWAPPushSMSPicture->click();
    EXPECT_EQ(prompts.Shown().back().fileDialog.fileName, target);

    for (int option : {1, 2, 3, 4}) {
        window->optSMSType[option]->setChecked(true);
        window->DropFilesOnTabMain(&data);
    }
    EXPECT_TRUE(window->txtPathLogo->text().startsWith(folder.Path() + "/Images/"));
    EXPECT_TRUE(window->txtPathRingtone->text().startsWith(folder.Path() + "/Images/"));
    EXPECT_TRUE(window->txtPathPictureMessage->text().startsWith(folder.Path() + "/Images/"));

    // Only a folder: nothing is copied. No file list: the warning.
    const QStringList before = ImagesFolder();
    QMimeData onlyFolder;
    onlyFolder.setUrls({QUrl::fromLocalFile(folder.Path())});
    window->DropFilesOnTabMain(&onlyFolder);
    QMimeData text;
    text.setText("just text");
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 741), .icon = ui::MsgBoxIcon::Exclamation});
    window->DropFilesOnTabMain(&text);
    // A picture dragged from a web browser: its link, no file.
    QMimeData link;
    link.setUrls({QUrl("https://example.invalid/logo.bmp")});
    prompts.ExpectMessageBox({.textContains = GetLanguageText(1, 741), .icon = ui::MsgBoxIcon::Exclamation});
    QDragEnterEvent linkEnter(QPoint(20, 20), Qt::CopyAction, &link, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window->TabMain, &linkEnter);
    QDropEvent linkDrop(QPointF(20, 20), Qt::CopyAction, &link, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window->TabMain, &linkDrop);
    prompts.VerifyAllShown();
    EXPECT_EQ(ImagesFolder(), before);
}

TEST_F(Composition, CountryListsItsOperatorsAndTheOperatorItsCodes) {
    {
        db::Database d = folder.Open();
        d.Execute(
            "INSERT INTO Networks (ID, Country, Operator, MCC, MNC) VALUES "
            "(1, 'Cote d''Ivoire', 'Orange', 612, 3), (2, 'Cote d''Ivoire', 'MTN', 612, 5), "
            "(3, 'Cote d''Ivoire', NULL, 612, NULL), (4, 'Germany', 'A', 262, 1)");
    }
    window.reset();
    window = LoadMainWindow(state, QString());
    ASSERT_TRUE(window);
    ASSERT_EQ(window->lstCountrys->count(), 2);
    window->lstCountrys->setCurrentRow(0);
    ASSERT_EQ(window->lstOperators->count(), 3);
    // In the order of country, MCC and MNC; the first is selected and fills in its codes.
    EXPECT_EQ(window->lstOperators->item(0)->text(), "");
    EXPECT_EQ(window->lstOperators->item(1)->text(), "Orange");
    EXPECT_EQ(window->lstOperators->currentRow(), 0);
    EXPECT_EQ(window->txtMCC->text(), "612");
    EXPECT_EQ(window->txtMNC->text(), "");
    window->lstOperators->setCurrentRow(2);
    EXPECT_EQ(window->txtMCC->text(), "612");
    EXPECT_EQ(window->txtMNC->text(), "5");
    window->lstCountrys->setCurrentRow(1);
    ASSERT_EQ(window->lstOperators->count(), 1);
    EXPECT_EQ(window->txtMCC->text(), "262");
    EXPECT_EQ(window->txtMNC->text(), "1");
}

TEST_F(Composition, TheRefusalOfTheOpenDatabaseIsInTheWindowsLanguage) {
    state.Language = 2;
    const QString database = folder.DatabasePath();
    prompts.ExpectOpenFile(database);
    prompts.ExpectMessageBox({.textContains = GetLanguageText(2, 207) + "\r\nDie Datei '" + database +
                                              "' ist die geöffnete Datenbank oder eine ihrer Dateien"});
    window->cmdSelectRingtone->click();
    prompts.VerifyAllShown();
    EXPECT_TRUE(window->txtPathRingtone->text().isEmpty());
}

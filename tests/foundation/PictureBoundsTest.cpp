// Pictures are bounded by what they become: the size a picture declares is read before it is
// decoded, and one beyond its use is refused, whatever few bytes its file has; nothing compressed
// is inflated before that size is known, and nothing a picture carries besides its pixels at all.
#include <gtest/gtest.h>

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include "../files/HostilePictures.h"
#include "../files/ManyScanJpeg.h"
#include "foundation/FileReading.h"
#include "support/UiTestSupport.h"

using namespace client;

namespace {

void Put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// What the program makes of a hostile picture: refused at the size it declares, read as the
// picture it holds (and nothing else it carries), or no picture at all.
void ExpectReadWithinItsUse(const testpictures::Hostile& h, const DecodedPicture& decoded) {
    EXPECT_EQ(decoded.refusedSize, h.declared);
    EXPECT_EQ(decoded.image.isNull() ? QSize() : decoded.image.size(), h.picture);
    EXPECT_TRUE(decoded.image.textKeys().isEmpty()) << "a text the picture carries was inflated";
}

}  // namespace

TEST(PictureBounds, AHostilePictureIsRefusedBeforeDecodingOrReadWithinItsUse) {
    uitest::EnsureGuiApplication();
    const int limit = QImageReader::allocationLimit();
    QTemporaryDir dir;
    for (const testpictures::Hostile& h : testpictures::HostilePictures()) {
        SCOPED_TRACE(h.name);
        ASSERT_LT(h.bytes.size(), kMessagePicture.bytes);  // the byte bound alone lets it through
        for (const PictureBound& bound : {kMessagePicture, kWapPushPicture}) {
            ExpectReadWithinItsUse(h, DecodePicture(h.bytes, bound.pixels));
        }
        const QString path = dir.filePath(h.fileName);
        Put(path, h.bytes);
        const PictureFile read = ReadPictureFile(path, kMessagePicture);
        EXPECT_EQ(read.picture.isNull() ? QSize() : read.picture.size(), h.picture);
        EXPECT_EQ(read.Refused(), h.declared.isValid());
        if (!h.declared.isValid()) continue;
        EXPECT_EQ(PictureRefusedText(1, path, read, kMessagePicture),
                  QString("The file %1 was not read: its picture of %2 x %3 pixels is larger than a picture of its "
                          "kind may be (at most 32000 pixels).")
                      .arg(path)
                      .arg(h.declared.width())
                      .arg(h.declared.height()));
    }
    EXPECT_EQ(QImageReader::allocationLimit(), limit) << "the decoders' limit is the process's own again";
}

// At what a WAP push picture may be, a compressed picture inflated as it asks takes more than a
// gigabyte: read here, the process's peak grows by a few megabytes at most.
TEST(PictureBounds, ACompressedPictureOfAWapPushPicturesSizeIsNeverInflated) {
    uitest::EnsureGuiApplication();
    QTemporaryDir dir;
    for (const testpictures::Hostile& h : testpictures::LargeHostilePictures()) {
        SCOPED_TRACE(h.name);
        ASSERT_LE(h.bytes.size(), kWapPushPicture.bytes);
        const QString path = dir.filePath(h.fileName);
        Put(path, h.bytes);
        const double before = testpictures::PeakMegabytes();
        ExpectReadWithinItsUse(h, DecodePicture(h.bytes, kWapPushPicture.pixels));
        const PictureFile read = ReadPictureFile(path, kWapPushPicture);
        EXPECT_EQ(read.picture.isNull() ? QSize() : read.picture.size(), h.picture);
        EXPECT_FALSE(read.Refused());
        EXPECT_LT(testpictures::PeakMegabytes() - before, 32.0);
    }
}

TEST(PictureBounds, APictureWithinItsUseIsReadAndOneJustBeyondItIsNot) {
    uitest::EnsureGuiApplication();
    struct Case {
        const char* name;
        QByteArray bytes;
        PictureBound bound;
        QSize decoded;  // invalid: nothing decoded
        QSize refused;
    };
    const Case cases[] = {
        {"a picture message, coded in runs",
         testpictures::RleBitmap(72, 28, false, true),
         kMessagePicture,
         {72, 28},
         {}},
        {"a logo in a GIF", testpictures::GifScreen({72, 14}), kMessagePicture, {72, 14}, {}},
        // 40000 pixels in 900 bytes: no logo message carries them.
        {"200 x 200 coded in runs", testpictures::RleBitmap(200, 200, false, true), kMessagePicture, {}, {200, 200}},
        // A GIF's screen beyond its frame: the screen is what it becomes.
        {"a GIF with a 400 x 400 screen as a logo",
         testpictures::GifScreen({400, 400}),
         kMessagePicture,
         {},
         {400, 400}},
        {"a GIF with a 400 x 400 screen as a WAP push picture",
         testpictures::GifScreen({400, 400}),
         kWapPushPicture,
         {400, 400},
         {}},
        // Exactly the bound of each use, and one column more.
        {"a logo of 200 x 160 (32000 pixels)",
         testpictures::RleBitmap(200, 160, false, true),
         kMessagePicture,
         {200, 160},
         {}},
        {"a logo of 201 x 160", testpictures::RleBitmap(201, 160, false, true), kMessagePicture, {}, {201, 160}},
        {"a WAP push picture of 1600 x 1500 (2400000 pixels)",
         testpictures::RleBitmap(1600, 1500, false, true),
         kWapPushPicture,
         {1600, 1500},
         {}},
        {"a WAP push picture of 1601 x 1500",
         testpictures::RleBitmap(1601, 1500, false, true),
         kWapPushPicture,
         {},
         {1601, 1500}},
        {"no picture", "BM but nothing more", kMessagePicture, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.bytes.size(), c.bound.bytes);
        const DecodedPicture decoded = DecodePicture(c.bytes, c.bound.pixels);
        EXPECT_EQ(decoded.image.isNull() ? QSize() : decoded.image.size(), c.decoded);
        EXPECT_EQ(decoded.refusedSize, c.refused);
    }
}

// A JPEG's work is bounded by its scans, counted before it is decoded as libjpeg reads them: a
// picture of thousands of empty scans within a WAP push picture's bytes and pixels is refused at
// once (decoded, it holds the program for most of a minute); pictures as encoders write them,
// and up to 100 scans, are read. Scan markers a segment holds are no scans; bytes that are no
// marker before a scan do not hide it.
TEST(PictureBounds, AJpegOfMoreScansThanAnEncoderWritesIsRefusedBeforeItIsDecoded) {
    uitest::EnsureGuiApplication();
    const QByteArray progressive = testpictures::ProgressiveJpeg(640, 480);
    ASSERT_TRUE(progressive.contains("\xFF\xC2")) << "Qt wrote no progressive JPEG";
    ASSERT_GT(progressive.count("\xFF\xDA"), 5);
    // A comment segment full of scan markers before the picture's own scans.
    QByteArray commented = testpictures::ManyScanJpeg(320, 240, 10);
    QByteArray markers;
    for (int i = 0; i < 500; ++i) markers += QByteArray("\xFF\xDA\x00\x08", 4);
    commented.insert(2, QByteArray("\xFF\xFE", 2) + QByteArray(1, char((markers.size() + 2) >> 8)) +
                            QByteArray(1, char((markers.size() + 2) & 0xFF)) + markers);
    // Bytes that are no marker before each scan, which libjpeg skips.
    QByteArray junk = testpictures::ManyScanJpeg(320, 240, 150);
    junk.replace(QByteArray("\xFF\xDA", 2), QByteArray("junk\xFF\xDA", 6));
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize picture;  // invalid: refused for its scans
    };
    const Case cases[] = {
        {"18001 scans of 1548 x 1548", testpictures::ManyScanJpeg(1548, 1548, 18000), {}},
        {"101 scans at a WAP push picture's bound", testpictures::ManyScanJpeg(1600, 1500, 100), {}},
        {"100 scans at a WAP push picture's bound", testpictures::ManyScanJpeg(1600, 1500, 99), {1600, 1500}},
        {"a progressive JPEG of Qt's writer", progressive, {640, 480}},
        {"a comment full of scan markers", commented, {320, 240}},
        {"151 scans each after bytes that are no marker", junk, {}},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.jpg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.bytes.size(), kWapPushPicture.bytes);
        const DecodedPicture decoded = DecodePicture(c.bytes, kWapPushPicture.pixels);
        EXPECT_EQ(decoded.image.isNull() ? QSize() : decoded.image.size(), c.picture);
        EXPECT_EQ(decoded.tooManyScans, !c.picture.isValid());
        EXPECT_FALSE(decoded.refusedSize.isValid());
        Put(path, c.bytes);
        const PictureFile read = ReadPictureFile(path, kWapPushPicture);
        EXPECT_EQ(read.Refused(), !c.picture.isValid());
        EXPECT_EQ(read.picture.isNull() ? QSize() : read.picture.size(), c.picture);
        if (c.picture.isValid()) continue;
        EXPECT_EQ(PictureRefusedText(1, path, read, kWapPushPicture),
                  QString("The file %1 was not read: its JPEG picture is made of more than 100 scans, more than a "
                          "program writes a picture in. Decoding it would hold the program for a long time. Please "
                          "save the picture again with a picture program (as a baseline or progressive JPEG) and "
                          "choose that file.")
                      .arg(path));
        EXPECT_TRUE(PictureRefusedText(2, path, decoded, kWapPushPicture).contains("mehr als 100 Scans"));
    }
}

TEST(PictureBounds, TheRefusalInEachLanguage) {
    const QString path = "/pictures/logo.bmp";
    EXPECT_TRUE(PictureRefusedText(2, path, QSize(5000, 4000), kWapPushPicture)
                    .startsWith("Die Datei /pictures/logo.bmp wurde nicht gelesen: Ihr Bild von 5000 x 4000 Pixeln"));
    EXPECT_TRUE(PictureRefusedText(3, path, QSize(5000, 4000), kWapPushPicture).contains("2400000"));
    EXPECT_TRUE(PictureRefusedText(1, path, QSize(), kWapPushPicture).isEmpty());
    // A file refused for its bytes keeps the text of a file too large.
    PictureFile tooLarge;
    tooLarge.failure = os::FileReadFailure::TooLarge;
    EXPECT_TRUE(PictureRefusedText(1, path, tooLarge, kMessagePicture).contains("larger than 4000 bytes"));
}

// Pictures are bounded by what they become: the size a picture declares is read before it is
// decoded, and one beyond its use is refused, whatever few bytes its file has.
#include <gtest/gtest.h>

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include "../files/HostilePictures.h"
#include "foundation/FileReading.h"
#include "support/UiTestSupport.h"

using namespace client;

namespace {

void Put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

}  // namespace

TEST(PictureBounds, ADeclaredSizeBeyondTheBoundIsRefusedBeforeDecoding) {
    uitest::EnsureGuiApplication();
    const int limit = QImageReader::allocationLimit();
    QTemporaryDir dir;
    for (const testpictures::Hostile& h : testpictures::HostilePictures()) {
        SCOPED_TRACE(h.name);
        ASSERT_LT(h.bytes.size(), kMessagePicture.bytes);  // the byte bound alone lets it through
        for (const PictureBound& bound : {kMessagePicture, kWapPushPicture}) {
            const DecodedPicture decoded = DecodePicture(h.bytes, bound.pixels);
            EXPECT_TRUE(decoded.image.isNull());
            EXPECT_EQ(decoded.refusedSize, h.declared);
        }
        const QString path = dir.filePath("picture");
        Put(path, h.bytes);
        const PictureFile read = ReadPictureFile(path, kMessagePicture);
        EXPECT_TRUE(read.picture.isNull());
        EXPECT_TRUE(read.Refused());
        EXPECT_EQ(PictureRefusedText(1, path, read, kMessagePicture),
                  QString("The file %1 was not read: its picture of %2 x %3 pixels is larger than a picture of its "
                          "kind may be (at most 32000 pixels).")
                      .arg(path)
                      .arg(h.declared.width())
                      .arg(h.declared.height()));
    }
    EXPECT_EQ(QImageReader::allocationLimit(), limit) << "the decoders' limit is the process's own again";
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

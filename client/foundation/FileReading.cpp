#include "foundation/FileReading.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>

#include "foundation/LanguageTexts.h"
#include "vb/VbError.h"

namespace client {
namespace {

constexpr int kTextNotRegularFile = 1100;
constexpr int kTextFileTooLarge = 1101;
constexpr int kTextPictureTooLarge = 1102;

// The most bytes a pixel takes in any form Qt decodes a picture into (16 bits a channel, four
// channels).
constexpr qint64 kMostBytesPerPixel = 8;

qint64 PixelsOf(QSize size) {
    return static_cast<qint64>(std::max(0, size.width())) * static_cast<qint64>(std::max(0, size.height()));
}

// Qt 6.4's GIF reader tells the size of the first frame but decodes onto the logical screen,
// which the header gives (bytes 6 to 9, little endian): the larger of the two is what the
// picture costs.
QSize GifScreenSize(QByteArrayView bytes) {
    if (bytes.size() < 10 || !(bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))) return {};
    return QSize(qFromLittleEndian<quint16>(bytes.data() + 6), qFromLittleEndian<quint16>(bytes.data() + 8));
}

// Sets the decoders' allocation limit for as long as it lives (the limit is the process's own;
// pictures are decoded on the window thread only).
class AllocationLimit {
public:
    explicit AllocationLimit(int megabytes) : earlier_(QImageReader::allocationLimit()) {
        QImageReader::setAllocationLimit(earlier_ > 0 ? std::min(earlier_, megabytes) : megabytes);
    }
    ~AllocationLimit() { QImageReader::setAllocationLimit(earlier_); }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

private:
    int earlier_;
};

}  // namespace

bool IsFileReadRefused(os::FileReadFailure failure) {
    return failure == os::FileReadFailure::Folder || failure == os::FileReadFailure::NotRegular ||
           failure == os::FileReadFailure::TooLarge;
}

QString FileReadRefusedText(int language, const QString& path, os::FileReadFailure failure, qint64 bound) {
    switch (failure) {
        case os::FileReadFailure::Folder:
        case os::FileReadFailure::NotRegular:
            return FillTextMarks(GetLanguageText(language, kTextNotRegularFile), {path});
        case os::FileReadFailure::TooLarge:
            return FillTextMarks(GetLanguageText(language, kTextFileTooLarge), {path, QString::number(bound)});
        default:
            return {};
    }
}

void RaiseIfFileReadRefused(int language, const QString& path, os::FileReadFailure failure, qint64 bound) {
    if (!IsFileReadRefused(failure)) return;
    throw vb::VbError(vb::err::PathFileAccessError, FileReadRefusedText(language, path, failure, bound));
}

DecodedPicture DecodePicture(QByteArrayView bytes, qint64 pixels) {
    DecodedPicture result;
    QByteArray data = QByteArray::fromRawData(bytes.data(), bytes.size());
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) return result;
    QImageReader reader(&buffer);
    // The header alone: a picture that declares more pixels than its use can carry is refused
    // before anything is decoded.
    QSize declared = reader.size();
    if (reader.format() == "gif") {
        const QSize screen = GifScreenSize(bytes);
        if (PixelsOf(screen) > PixelsOf(declared)) declared = screen;
    }
    if (PixelsOf(declared) > pixels) {
        result.refusedSize = declared;
        return result;
    }
    {
        // Nor may a decoder make more than such a picture takes, whatever its header said.
        const qint64 bytesAtMost = pixels * kMostBytesPerPixel;
        AllocationLimit limit(static_cast<int>(std::max<qint64>(1, (bytesAtMost + (1 << 20) - 1) >> 20)));
        result.image = reader.read();
    }
    if (PixelsOf(result.image.size()) > pixels) {
        result.refusedSize = result.image.size();
        result.image = QImage();
    }
    return result;
}

PictureFile ReadPictureFile(const QString& path, const PictureBound& bound) {
    PictureFile result;
    const os::FileRead read = os::ReadRegularFile(path, bound.bytes);
    result.failure = read.failure;
    if (!read.Ok()) return result;
    DecodedPicture decoded = DecodePicture(read.bytes, bound.pixels);
    result.refusedSize = decoded.refusedSize;
    if (!decoded.image.isNull()) result.picture = QPixmap::fromImage(std::move(decoded.image));
    return result;
}

QString PictureRefusedText(int language, const QString& path, QSize refusedSize, const PictureBound& bound) {
    if (!refusedSize.isValid()) return {};
    return FillTextMarks(GetLanguageText(language, kTextPictureTooLarge),
                         {path, QString::number(refusedSize.width()), QString::number(refusedSize.height()),
                          QString::number(bound.pixels)});
}

QString PictureRefusedText(int language, const QString& path, const PictureFile& read, const PictureBound& bound) {
    if (IsFileReadRefused(read.failure)) return FileReadRefusedText(language, path, read.failure, bound.bytes);
    return PictureRefusedText(language, path, read.refusedSize, bound);
}

}  // namespace client

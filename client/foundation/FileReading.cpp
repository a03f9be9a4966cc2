#include "foundation/FileReading.h"

#include <sys/stat.h>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <array>

#include "foundation/LanguageTexts.h"
#include "vb/VbError.h"

namespace client {
namespace {

constexpr int kTextNotRegularFile = 1100;
constexpr int kTextFileTooLarge = 1101;
constexpr int kTextPictureTooLarge = 1102;
constexpr int kTextPictureTooManyScans = 1200;

// The most bytes a pixel takes in any form Qt decodes a picture into (16 bits a channel, four
// channels).
constexpr qint64 kMostBytesPerPixel = 8;

qint64 PixelsOf(QSize size) {
    return static_cast<qint64>(std::max(0, size.width())) * static_cast<qint64>(std::max(0, size.height()));
}

// The picture formats the program reads, told by their first bytes (never by a file's name): the
// ones the choosers offer (BMP for logos and picture messages; JPEG, GIF and BMP for WAP push
// pictures) and PNG. Each states its size in a header at a fixed place, before any compressed
// data, so the bound is checked before anything is inflated or decoded. SVG is not among them (its
// size stands in a document that a gzip stream may hold, inflated whole before the size is
// known), nor is any other format a plugin of the machine may add.
QByteArray PictureFormatOf(QByteArrayView bytes) {
    if (bytes.startsWith("BM")) return QByteArrayLiteral("bmp");
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) return QByteArrayLiteral("gif");
    if (bytes.startsWith("\xff\xd8\xff")) return QByteArrayLiteral("jpeg");
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) return QByteArrayLiteral("png");
    return {};
}

// A PNG with only the chunks that make its picture: the header, the palette, transparency, the
// colour chunks of a few bytes and the image data (which inflates to no more than the picture
// the header declares). Texts (tEXt, zTXt, iTXt), colour profiles (iCCP) and every other chunk
// are left out: a compressed one inflates to whatever it likes as soon as the header is read, and
// none changes the picture shown. A chunk cut short ends the file.
QByteArray PngPictureChunks(QByteArrayView bytes) {
    static constexpr std::array<const char*, 9> kKept{"IHDR", "PLTE", "tRNS", "gAMA", "cHRM",
                                                      "sRGB", "sBIT", "IDAT", "IEND"};
    constexpr qsizetype kSignature = 8;
    constexpr qsizetype kFrame = 12;  // length, type and CRC
    QByteArray kept = bytes.first(kSignature).toByteArray();
    qsizetype at = kSignature;
    while (at + kFrame <= bytes.size()) {
        const qsizetype length = qFromBigEndian<quint32>(bytes.data() + at);
        const QByteArrayView type = bytes.sliced(at + 4, 4);
        const bool whole = length <= bytes.size() - at - kFrame;
        if (std::any_of(kKept.begin(), kKept.end(), [&](const char* k) { return type == k; }))
            kept += bytes.sliced(at, whole ? kFrame + length : bytes.size() - at);
        if (!whole || type == "IEND") break;
        at += kFrame + length;
    }
    return kept;
}

// Qt 6.4's GIF reader tells the size of the first frame but decodes onto the logical screen,
// which the header gives (bytes 6 to 9, little endian): the larger of the two is what the
// picture costs.
QSize GifScreenSize(QByteArrayView bytes) {
    if (bytes.size() < 10 || !(bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))) return {};
    return QSize(qFromLittleEndian<quint16>(bytes.data() + 6), qFromLittleEndian<quint16>(bytes.data() + 8));
}

// The scans of a JPEG as libjpeg reads them, counted up to one more than atMost. The markers are
// found as libjpeg finds them: a segment is passed over by its length; after it (and after a
// scan's header, in the scan's entropy-coded data) the next marker is the next 0xFF, past fill
// bytes 0xFF, that is followed by a byte other than 0 (0xFF 0x00 is a data byte); a restart marker
// (and the other markers without a length) stands alone; libjpeg reads nothing after the end
// marker. Bytes that are no marker where one should stand are skipped up to the next one, as
// libjpeg skips them (with a warning). A scan libjpeg decodes therefore never goes uncounted.
int JpegScanCount(QByteArrayView bytes, int atMost) {
    const qsizetype size = bytes.size();
    const auto byteAt = [&bytes](qsizetype i) { return static_cast<uchar>(bytes[i]); };
    int scans = 0;
    qsizetype at = 2;  // after the start marker
    for (;;) {
        for (;;) {
            while (at < size && byteAt(at) != 0xFF) ++at;
            while (at < size && byteAt(at) == 0xFF) ++at;
            if (at >= size) return scans;
            if (byteAt(at) != 0x00) break;
            ++at;
        }
        const uchar marker = byteAt(at++);
        if (marker == 0xD9) return scans;                                    // the end of the picture
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // TEM, RSTn, SOI
        if (marker == 0xDA && ++scans > atMost) return scans;
        if (at + 2 > size) return scans;
        const qsizetype length = (static_cast<qsizetype>(byteAt(at)) << 8) | byteAt(at + 1);
        at += std::max<qsizetype>(length, 2);
    }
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
    const QByteArray format = PictureFormatOf(bytes);
    if (format.isEmpty()) return result;  // no picture the program reads
    QByteArray data = format == "png" ? PngPictureChunks(bytes) : QByteArray::fromRawData(bytes.data(), bytes.size());
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) return result;
    // That format's decoder alone, whatever another one would make of the bytes.
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    // The header alone: a picture that declares more pixels than its use can carry is refused
    // before anything is decoded.
    QSize declared = reader.size();
    if (format == "gif") {
        const QSize screen = GifScreenSize(bytes);
        if (PixelsOf(screen) > PixelsOf(declared)) declared = screen;
    }
    if (PixelsOf(declared) > pixels) {
        result.refusedSize = declared;
        return result;
    }
    // Nor may a picture cost more work than such a picture takes: a progressive JPEG may hold any
    // number of scans, and libjpeg walks every block of the picture for each.
    if (format == "jpeg" && JpegScanCount(bytes, kMostJpegScans) > kMostJpegScans) {
        result.tooManyScans = true;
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
    result.tooManyScans = decoded.tooManyScans;
    if (!decoded.image.isNull()) result.picture = QPixmap::fromImage(std::move(decoded.image));
    return result;
}

FileStamp FileStampOf(const QString& path) {
    FileStamp stamp;
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return stamp;
    constexpr qint64 kNs = 1000000000;
    stamp.valid = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedNs = info.st_mtim.tv_sec * kNs + info.st_mtim.tv_nsec;
    stamp.changedNs = info.st_ctim.tv_sec * kNs + info.st_ctim.tv_nsec;
    return stamp;
}

QString PictureRefusedText(int language, const QString& path, QSize refusedSize, const PictureBound& bound) {
    if (!refusedSize.isValid()) return {};
    return FillTextMarks(GetLanguageText(language, kTextPictureTooLarge),
                         {path, QString::number(refusedSize.width()), QString::number(refusedSize.height()),
                          QString::number(bound.pixels)});
}

QString PictureRefusedText(int language, const QString& path, const DecodedPicture& decoded,
                           const PictureBound& bound) {
    if (decoded.tooManyScans)
        return FillTextMarks(GetLanguageText(language, kTextPictureTooManyScans),
                             {path, QString::number(kMostJpegScans)});
    return PictureRefusedText(language, path, decoded.refusedSize, bound);
}

QString PictureRefusedText(int language, const QString& path, const PictureFile& read, const PictureBound& bound) {
    if (IsFileReadRefused(read.failure)) return FileReadRefusedText(language, path, read.failure, bound.bytes);
    if (read.tooManyScans)
        return FillTextMarks(GetLanguageText(language, kTextPictureTooManyScans),
                             {path, QString::number(kMostJpegScans)});
    return PictureRefusedText(language, path, read.refusedSize, bound);
}

}  // namespace client

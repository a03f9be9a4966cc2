#pragma once
// A progressive JPEG of grey pixels made of many scans, written here byte by byte: one DC scan
// that codes every block as 0, then refinement scans of the AC coefficients (1 to 63) that each
// code every block as an end-of-band run, so that there is nothing to refine. Each refinement
// scan takes 16 bytes at 1548 x 1548, and libjpeg walks every block of the picture for it: a WAP
// push picture's 300 KB hold some 18,000, most of a minute of decoding. With few refinements it
// is a valid picture of mid grey.
//
//   const QByteArray jpeg = testpictures::ManyScanJpeg(1548, 1548, 18000);  // 1 + 18000 scans
//
// Beside it, a real progressive JPEG of Qt's writer (ProgressiveJpeg).
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QtEndian>
#include <algorithm>
#include <utility>

namespace testpictures {

namespace detail {

// Bits of entropy-coded data, most significant first; a byte 0xFF is followed by a stuffed 0x00.
class JpegBits {
public:
    void Put(quint32 value, int length) {
        for (int i = length - 1; i >= 0; --i) {
            byte_ = static_cast<quint8>((byte_ << 1) | ((value >> i) & 1U));
            if (++filled_ == 8) Flush();
        }
    }
    // Pads the last byte with 1 bits.
    QByteArray Take() {
        while (filled_ != 0) Put(1, 1);
        return std::exchange(out_, QByteArray());
    }

private:
    void Flush() {
        out_.append(static_cast<char>(byte_));
        if (byte_ == 0xFF) out_.append('\0');
        byte_ = 0;
        filled_ = 0;
    }
    QByteArray out_;
    quint8 byte_ = 0;
    int filled_ = 0;
};

inline void JpegSegment(QByteArray& jpeg, quint8 marker, const QByteArray& body) {
    jpeg.append('\xFF');
    jpeg.append(static_cast<char>(marker));
    char length[2];
    qToBigEndian(static_cast<quint16>(body.size() + 2), length);
    jpeg.append(length, 2);
    jpeg.append(body);
}

}  // namespace detail

inline QByteArray ManyScanJpeg(int width, int height, int refinements) {
    using detail::JpegSegment;
    QByteArray jpeg("\xFF\xD8", 2);
    JpegSegment(jpeg, 0xDB, QByteArray(1, '\0') + QByteArray(64, '\1'));  // quantization table 0: all 1
    QByteArray frame;
    frame.append('\x08');
    char size[2];
    qToBigEndian(static_cast<quint16>(height), size);
    frame.append(size, 2);
    qToBigEndian(static_cast<quint16>(width), size);
    frame.append(size, 2);
    frame.append("\x01\x01\x11\x00", 4);  // one component: id 1, 1 x 1, table 0
    JpegSegment(jpeg, 0xC2, frame);       // progressive, Huffman coded
    // DC table 0: category 0 alone, coded "0". AC table 0: the end-of-band runs of 2^r blocks
    // (r 0 to 14, symbols 0x00 to 0xE0), each coded as r in 4 bits.
    QByteArray tables;
    tables.append('\x00');
    tables.append(QByteArray(1, '\1') + QByteArray(15, '\0'));
    tables.append('\x00');
    tables.append('\x10');
    tables.append(QByteArray(3, '\0') + QByteArray(1, '\x0F') + QByteArray(12, '\0'));
    for (int r = 0; r <= 14; ++r) tables.append(static_cast<char>(r << 4));
    JpegSegment(jpeg, 0xC4, tables);

    const int blocks = ((width + 7) / 8) * ((height + 7) / 8);
    // The DC scan: a 0 bit for each block.
    JpegSegment(jpeg, 0xDA, QByteArray("\x01\x01\x00\x00\x00\x00", 6));
    detail::JpegBits dc;
    for (int b = 0; b < blocks; ++b) dc.Put(0, 1);
    jpeg.append(dc.Take());
    // Each refinement scan: end-of-band runs over all blocks (a run of 2^r + extra blocks is the
    // symbol r and r bits of extra).
    detail::JpegBits ac;
    for (int left = blocks; left > 0;) {
        const int run = std::min(left, 32767);
        int r = 0;
        while ((2 << r) <= run) ++r;
        ac.Put(static_cast<quint32>(r), 4);
        ac.Put(static_cast<quint32>(run - (1 << r)), r);
        left -= run;
    }
    const QByteArray runs = ac.Take();
    for (int s = 0; s < refinements; ++s) {
        JpegSegment(jpeg, 0xDA, QByteArray("\x01\x01\x00\x01\x3F\x10", 6));  // 1 to 63, Ah 1, Al 0
        jpeg.append(runs);
    }
    jpeg.append("\xFF\xD9", 2);
    return jpeg;
}

// A progressive JPEG as an encoder writes one: libjpeg's own progression, through Qt's writer, of
// a colour gradient. Empty when it cannot be written.
inline QByteArray ProgressiveJpeg(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(image)) return {};
    return bytes;
}

}  // namespace testpictures

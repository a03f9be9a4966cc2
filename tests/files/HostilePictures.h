#pragma once
// Small picture files that declare far more pixels than their bytes hold: decoded as they ask,
// each would take from 25 MB to 7 GB. Made here, byte by byte, so that each shows one decoder's
// header (a run-length coded bitmap that ends at once, a PNG header with almost no data, a GIF
// whose logical screen is far larger than its only frame, ...). Beside them, compressed ones and
// ones in formats the program does not read: an SVG (its size stands in a document), the same
// gzip-compressed (as an SVGZ and under a JPEG's name), and a PNG whose texts inflate to
// megabytes; read as their bytes ask, their few kilobytes become megabytes before a size is known.
//
//   for (const testpictures::Hostile& h : testpictures::HostilePictures()) {
//       SCOPED_TRACE(h.name);
//       ... h.bytes, h.declared (refused at that size), h.picture (read as that) ...
//   }
#include <sys/resource.h>
#include <QByteArray>
#include <QSize>
#include <QString>
#include <QtEndian>
#include <array>
#include <vector>

namespace testpictures {

namespace detail {

inline void Le16(QByteArray& b, quint16 v) {
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}
inline void Le32(QByteArray& b, quint32 v) {
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}
inline void Be32(QByteArray& b, quint32 v) {
    char c[4];
    qToBigEndian(v, c);
    b.append(c, 4);
}

inline quint32 Crc32(const QByteArray& bytes) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : bytes) c = table[(c ^ static_cast<quint8>(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

inline QByteArray PngChunk(const char* type, const QByteArray& data) {
    QByteArray chunk;
    Be32(chunk, static_cast<quint32>(data.size()));
    const QByteArray typed = QByteArray(type) + data;
    chunk += typed;
    Be32(chunk, Crc32(typed));
    return chunk;
}

}  // namespace detail

// A Windows bitmap, run-length coded (compression 1 RLE8 at 8 bits a pixel, 2 RLE4 at 4), that
// declares width x height. A hostile one ends its pixels at once ("end of bitmap"); an honest one
// codes every row as runs of one colour.
inline QByteArray RleBitmap(int width, int height, bool rle4 = false, bool honest = false) {
    using namespace detail;
    const int colours = rle4 ? 16 : 2;
    QByteArray pixels;
    if (honest) {
        for (int y = 0; y < height; ++y) {
            for (int left = width; left > 0; left -= 254) {
                pixels.append(char(std::min(left, 254)));
                pixels.append(char(y % 2));
            }
            pixels.append("\x00\x00", 2);  // end of line
        }
    }
    pixels.append("\x00\x01", 2);  // end of bitmap
    const quint32 offset = 14 + 40 + 4 * colours;
    QByteArray b = "BM";
    Le32(b, offset + static_cast<quint32>(pixels.size()));
    Le32(b, 0);
    Le32(b, offset);
    Le32(b, 40);
    Le32(b, static_cast<quint32>(width));
    Le32(b, static_cast<quint32>(height));
    Le16(b, 1);
    Le16(b, rle4 ? 4 : 8);
    Le32(b, rle4 ? 2 : 1);
    Le32(b, static_cast<quint32>(pixels.size()));
    Le32(b, 2835);
    Le32(b, 2835);
    Le32(b, static_cast<quint32>(colours));
    Le32(b, 0);
    for (int i = 0; i < colours; ++i) Le32(b, i == 0 ? 0x00FFFFFFu : 0);
    b += pixels;
    return b;
}

// A PNG whose header declares width x height (8-bit RGB) with a few bytes of image data.
inline QByteArray PngHeaderOnly(quint32 width, quint32 height) {
    using namespace detail;
    QByteArray header;
    Be32(header, width);
    Be32(header, height);
    header.append("\x08\x02\x00\x00\x00", 5);
    QByteArray b("\x89PNG\r\n\x1a\n", 8);
    b += PngChunk("IHDR", header);
    b += PngChunk("IDAT", qCompress(QByteArray(64, '\0')).mid(4));  // the zlib stream alone
    b += PngChunk("IEND", {});
    return b;
}

// A GIF whose logical screen is screen, around one 2 x 2 frame.
inline QByteArray GifScreen(QSize screen) {
    using namespace detail;
    QByteArray b = "GIF89a";
    Le16(b, static_cast<quint16>(screen.width()));
    Le16(b, static_cast<quint16>(screen.height()));
    b.append("\x80\x00\x00", 3);  // a global table of two colours
    b.append("\x00\x00\x00\xff\xff\xff", 6);
    b.append(',');
    Le16(b, 0);
    Le16(b, 0);
    Le16(b, 2);
    Le16(b, 2);
    b.append('\0');
    b.append("\x02\x02\x4c\x01\x00;", 6);  // LZW code size 2, one block, the trailer
    return b;
}

// A baseline JPEG whose frame header declares width x height, with a few bytes of scan.
inline QByteArray JpegHeaderOnly(quint16 width, quint16 height) {
    QByteArray b("\xff\xd8", 2);
    b.append("\xff\xdb\x00\x43\x00", 5);
    b.append(QByteArray(64, 1));
    b.append("\xff\xc0\x00\x0b\x08", 5);
    b.append(char(height >> 8));
    b.append(char(height & 0xff));
    b.append(char(width >> 8));
    b.append(char(width & 0xff));
    b.append("\x01\x01\x11\x00", 4);
    QByteArray counts(16, '\0');
    counts[0] = 1;
    b.append("\xff\xc4\x00\x14\x00", 5);
    b += counts;
    b.append('\0');
    b.append("\xff\xc4\x00\x14\x10", 5);
    b += counts;
    b.append('\0');
    b.append("\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00", 10);
    b.append(QByteArray(20, '\0'));
    b.append("\xff\xd9", 2);
    return b;
}

// A gzip stream of members, one for each part (a reader inflates them one after the other, as
// gzip does): a few kilobytes that inflate to the parts' whole length.
inline QByteArray Gzip(const std::vector<QByteArray>& parts) {
    using namespace detail;
    QByteArray gzip;
    for (const QByteArray& part : parts) {
        const QByteArray zlib = qCompress(part, 9);  // length, zlib header, deflate, Adler-32
        gzip.append("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
        gzip += zlib.mid(6, zlib.size() - 10);
        Le32(gzip, Crc32(part));
        Le32(gzip, static_cast<quint32>(part.size()));
    }
    return gzip;
}

// A 10 x 10 SVG whose comment is megabytes of one letter long, gzip-compressed.
inline QByteArray Svgz(int megabytes) {
    // The member of one megabyte is compressed once.
    const QByteArray megabyte = Gzip({QByteArray(1024 * 1024, 'x')});
    QByteArray gzip = Gzip({"<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><!--"});
    for (int i = 0; i < megabytes; ++i) gzip += megabyte;
    return gzip + Gzip({"--><rect width='9' height='9'/></svg>"});
}

// A 10 x 10 PNG (8-bit grey) with compressed texts (zTXt), each of textBytes.
inline QByteArray PngWithTexts(int texts, int textBytes) {
    using namespace detail;
    QByteArray header;
    Be32(header, 10);
    Be32(header, 10);
    header.append("\x08\x00\x00\x00\x00", 5);
    QByteArray b("\x89PNG\r\n\x1a\n", 8);
    b += PngChunk("IHDR", header);
    const QByteArray text =
        PngChunk("zTXt", QByteArray("Comment\0\0", 9) + qCompress(QByteArray(textBytes, 'a'), 9).mid(4));
    for (int i = 0; i < texts; ++i) b += text;
    QByteArray rows;
    for (int y = 0; y < 10; ++y) rows += QByteArray(1, '\0') + QByteArray(10, char(y * 20));
    b += PngChunk("IDAT", qCompress(rows).mid(4));
    b += PngChunk("IEND", {});
    return b;
}

// The most memory the process has held so far, in megabytes: what reading a picture took shows as
// the growth of this peak.
inline double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct Hostile {
    const char* name;
    QByteArray bytes;
    QSize declared;                        // what decoding would make: the program refuses it at that size
    QSize picture = {};                    // with no size declared: what the program reads it as (none: no picture)
    const char* fileName = "picture.bmp";  // a name for it on disk (the program never goes by it)
};

// One of each decoder's kind, every one of them below 4000 bytes.
inline const std::vector<Hostile>& HostilePictures() {
    static const std::vector<Hostile> pictures{
        {"a 64-byte BMP (RLE8) declaring 5000 x 5000", RleBitmap(5000, 5000), {5000, 5000}},
        {"a BMP (RLE4) declaring 5000 x 5000", RleBitmap(5000, 5000, true), {5000, 5000}},
        {"a PNG whose header declares 30000 x 30000", PngHeaderOnly(30000, 30000), {30000, 30000}},
        {"a GIF with a 5000 x 5000 screen round a 2 x 2 frame", GifScreen({5000, 5000}), {5000, 5000}},
        {"a JPEG whose frame declares 30000 x 30000", JpegHeaderOnly(30000, 30000), {30000, 30000}},
        // Formats the program does not read: no picture, whatever size they state.
        {"an SVG of 30000 x 30000",
         "<svg xmlns='http://www.w3.org/2000/svg' width='30000' height='30000'><rect width='9' height='9'/></svg>",
         {},
         {},
         "picture.svg"},
        {"a PBM declaring 30000 x 30000", QByteArray("P4 30000 30000\n") + QByteArray(16, '\0'), {}, {}, "picture.pbm"},
        {"an XPM declaring 5000 x 5000",
         "/* XPM */\nstatic char *x[] = {\n\"5000 5000 1 1\",\n\"a c #000000\",\n\"aa\"\n};\n",
         {},
         {},
         "picture.xpm"},
        // Compressed: inflated before any size is known, 3 MB of SVG.
        {"an SVGZ of 10 x 10 inflating to 3 MB", Svgz(3), {}, {}, "picture.svgz"},
        {"the same SVGZ named .jpg", Svgz(3), {}, {}, "picture.jpg"},
        // A PNG the program reads, but not its text of 3.5 MB.
        {"a PNG of 10 x 10 whose text inflates to 3.5 MB", PngWithTexts(1, 3500000), {}, {10, 10}, "picture.png"},
    };
    return pictures;
}

// The same kinds at what a WAP push picture may be (300000 bytes): read as they ask, each would
// take more than a gigabyte.
inline const std::vector<Hostile>& LargeHostilePictures() {
    static const std::vector<Hostile> pictures{
        {"a 270 KB SVGZ of 10 x 10 inflating to 260 MB", Svgz(260), {}, {}, "picture.svgz"},
        {"the same SVGZ named .jpg", Svgz(260), {}, {}, "picture.jpg"},
        {"a PNG of 10 x 10 whose 34 texts inflate to 7.9 MB each",
         PngWithTexts(34, 7900000),
         {},
         {10, 10},
         "picture.png"},
    };
    return pictures;
}

}  // namespace testpictures

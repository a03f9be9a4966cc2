#pragma once
// The client's file readers and their bounds. Every file the client reads by a fixed name or by
// the user's choice is read only when it is a regular file and only up to the bound of its kind
// (os::ReadRegularFile); a pipe, a device, a folder or a larger file is refused with text 1100
// ("not a regular file") or 1101 ("larger than ... bytes"), naming the file. A missing or
// unreadable file keeps the message its caller always showed.
//
// A file the user chooses may be the open database: callers check that first
// (RaiseIfOpenDatabaseFile), since even opening and closing it by hand would drop its locks.
#include <QByteArrayView>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include "os/FileSystem.h"

namespace client {

// The installation's SMSVantor.conf: a few lines of one group.
inline constexpr qint64 kConfigFileBytes = 64 * 1024;
// A hosts file names a few hosts, a line each (the component reads no larger one).
inline constexpr qint64 kHostsFileBytes = 1024 * 1024;
// What one binary message carries (the gateway takes at most 4000 bytes of payload for a logo, a
// picture message or a ringtone): the logo cache and the pictures and ringtones of those types.
inline constexpr qint64 kMessagePayloadBytes = 4000;
// What a WAP push picture may be (the gateway takes at most 300000 bytes).
inline constexpr qint64 kWapPushPictureBytes = 300000;
// An earlier version's database opened for import: far beyond any phone book or journal it
// held, and still a size whose copy (made when the file has a log beside it) a disk can take.
inline constexpr qint64 kEarlierDatabaseBytes = 16LL * 1024 * 1024 * 1024;

// Text 1100 or 1101 of the language for a file that is not a regular file or is larger than the
// bound; empty for any other outcome (a missing or unreadable file, or none).
QString FileReadRefusedText(int language, const QString& path, os::FileReadFailure failure, qint64 bound);

// True for the outcomes that FileReadRefusedText words: a folder, a pipe or device, too large.
bool IsFileReadRefused(os::FileReadFailure failure);

// Raises vb::VbError 75 (path/file access error) with FileReadRefusedText as its description
// when the failure is one it words; does nothing otherwise.
void RaiseIfFileReadRefused(int language, const QString& path, os::FileReadFailure failure, qint64 bound);

// What a picture of each use may be: the bytes of its file and the pixels (width x height) it
// declares. A picture is decoded only after its declared size is read and found within the bound,
// so a small file that would become a large picture (a run-length coded bitmap of a few bytes
// that declares 5000 x 5000) never takes the memory it asks for.
struct PictureBound {
    qint64 bytes;   // the file
    qint64 pixels;  // width x height
};
// A logo (operator logo, group logo, the random logos of the cache) and a picture message go to
// the phone as one binary message of at most kMessagePayloadBytes; the smallest a picture can be
// carried in is one bit per pixel (a black-and-white bitmap), so no picture of more than
// 8 x kMessagePayloadBytes = 32000 pixels fits such a message in any form. Phones show these
// pictures far smaller still (a logo of 72 x 14, a picture message of 72 x 28 pixels), and the
// previews are of that size.
inline constexpr PictureBound kMessagePicture{kMessagePayloadBytes, 8 * kMessagePayloadBytes};
// A WAP push picture is fetched by the phone whole, at most kWapPushPictureBytes; at one bit per
// pixel that is 2,400,000 pixels (1600 x 1500), far beyond a phone's screen (the program advises
// 320 x 240). Decoded for the preview it costs at most about 10 MB (20 MB at 16 bits a channel).
inline constexpr PictureBound kWapPushPicture{kWapPushPictureBytes, 8 * kWapPushPictureBytes};

// The most scans a JPEG the program decodes may hold. A progressive JPEG may hold any number, and
// libjpeg walks every block of the picture for each one (also for a scan that codes nothing), so
// a WAP push picture of 300 KB can hold some 20,000 and take most of a minute to decode. Encoders
// write few: libjpeg's progression (cjpeg -progressive, Qt's progressive writer) writes 10 for a
// colour picture, 6 for a grey one, 18 for CMYK and at most 60 (six a component for more than
// four of its at most ten components); a sequential picture holds one, or one a component. 100
// leaves room beyond these for an encoder's own progression, and a picture of 100 scans at a WAP
// push picture's bound decodes in well under a second.
inline constexpr int kMostJpegScans = 100;

// A picture decoded from bytes, or why not.
struct DecodedPicture {
    QImage image;               // null when the bytes are no picture or the picture is refused
    QSize refusedSize;          // valid when the picture was refused for its size: the size it declares
    bool tooManyScans = false;  // a JPEG refused for holding more than kMostJpegScans scans
    bool Refused() const { return refusedSize.isValid() || tooManyScans; }
};

// Decodes bytes as a picture of at most pixels: the size the picture declares is read from its
// header first, and a larger one is refused without being decoded; the decoder may not allocate
// more than such a picture takes either (for a header that tells less than the decoder makes).
// A JPEG's scans are counted before it is decoded: one of more than kMostJpegScans is refused.
// Only BMP, GIF, JPEG and PNG are read (told by their first bytes): their headers state the size
// before anything compressed; what a PNG carries besides its picture (texts, a colour profile) is
// never inflated. Any other bytes (an SVG, a gzip-compressed SVG) are no picture.
DecodedPicture DecodePicture(QByteArrayView bytes, qint64 pixels);

// The picture of a file, or why not.
struct PictureFile {
    QPixmap picture;                                          // null when not read, refused or no picture
    os::FileReadFailure failure = os::FileReadFailure::None;  // why the file was not read
    QSize refusedSize;          // valid when the picture is larger than its bound: the size it declares
    bool tooManyScans = false;  // a JPEG of more than kMostJpegScans scans
    // A file or a picture refused with a message of its own (FileReadRefusedText, text 1102 or
    // 1200).
    bool Refused() const { return IsFileReadRefused(failure) || refusedSize.isValid() || tooManyScans; }
};

// The picture of a regular file of at most bound.bytes, decoded from the bytes read (Qt never
// opens the path itself) within bound.pixels (DecodePicture). A file that cannot be read or is no
// picture gives a null picture without a refusal.
PictureFile ReadPictureFile(const QString& path, const PictureBound& bound);

// Which file a path names and when it last changed, taken without opening it (stat): two equal
// stamps of a path mean the file was not written in between (to the precision of the file
// system's clock), so what was read from it then still holds.
struct FileStamp {
    bool valid = false;  // false when the path names no regular file
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp FileStampOf(const QString& path);

// The message for a picture file refused: text 1100 or 1101 for the file, text 1102 for a
// picture larger than the bound, text 1200 for a JPEG of too many scans; empty when it was not
// refused.
QString PictureRefusedText(int language, const QString& path, const PictureFile& read, const PictureBound& bound);
QString PictureRefusedText(int language, const QString& path, const DecodedPicture& decoded, const PictureBound& bound);
QString PictureRefusedText(int language, const QString& path, QSize refusedSize, const PictureBound& bound);

}  // namespace client

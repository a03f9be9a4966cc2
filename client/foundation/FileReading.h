#pragma once
// The client's file readers and their bounds. Every file the client reads by a fixed name or by
// the user's choice is read only when it is a regular file and only up to the bound of its kind
// (os::ReadRegularFile); a pipe, a device, a folder or a larger file is refused with text 1100
// ("not a regular file") or 1101 ("larger than ... bytes"), naming the file. A missing or
// unreadable file keeps the message its caller always showed.
//
// A file the user chooses may be the open database: callers check that first
// (RaiseIfOpenDatabaseFile), since even opening and closing it by hand would drop its locks.
#include <QPixmap>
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

// The picture of a regular file of at most bound bytes, decoded from the bytes read (Qt never
// opens the path itself); a null pixmap when the file cannot be read, is refused or is no
// picture. failure (when given) tells why it was not read; None for bytes that are no picture.
QPixmap ReadPictureFile(const QString& path, qint64 bound, os::FileReadFailure* failure = nullptr);

}  // namespace client

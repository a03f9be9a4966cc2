#pragma once
// Where the binary payload of a transaction comes from: a file, an HTTP(S) address, or the
// payload properties (directly or as hexadecimal text). A payload holds one byte per character
// of the request.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "telvio112/ErrorNumbers.h"

namespace telvio112 {

// Reads and downloads stop after this many bytes: every payload of that length is refused by
// validation (over 4000 bytes for most methods, over 300000 for a WAP push), so nothing more is
// ever needed to decide, and a huge file or response cannot exhaust memory.
inline constexpr qsizetype kPayloadReadLimit = 300001;

// A download that has not ended within this long fails, however its bytes arrive: a server that
// sends a byte now and then would otherwise hold the transaction for good.
inline constexpr int kDownloadTimeOutMs = 60000;
// The reply's headers have to have arrived within this long (after each redirection): a server
// that trickles header lines would otherwise hold the download for all of its time.
inline constexpr int kHeaderTimeOutMs = 10000;

// Fetches the address and returns the body bytes, at most kPayloadReadLimit of them. Waits in a
// local event loop, so the host's events are processed meanwhile, at most timeOutMs (and
// headerTimeOutMs until the headers have arrived). Throws vb::VbError when the fetch fails
// (unreachable host, malformed address, an HTTP error status whatever the length of its page,
// time-out) or when the host has no QCoreApplication to run the event loop (the text then says
// so). The download goes through the proxy that the user's http_proxy / https_proxy name.
QByteArray DownloadFileOverHttp(const QString& url, int timeOutMs = kDownloadTimeOutMs,
                                int headerTimeOutMs = kHeaderTimeOutMs);

// The file's bytes (at most kPayloadReadLimit); empty when the file does not exist, cannot be
// read or is not a regular file (a pipe, a device, a folder).
QByteArray ReadBinaryFile(const QString& path);

// One byte per pair of hexadecimal digits; an odd count gets a "0" in front. Not trimmed, blanks
// not skipped; a character that is no hex digit counts as 0.
QByteArray HexStringToBinary(const QByteArray& hex);

// The value of a short hex text: trimmed of blanks, upper-cased, padded on the left with "0" to
// two characters or cut to its last two.
uint8_t HexByteToDez(const QByteArray& text);

// True when the location is to be downloaded: its first four characters are "HTTP" in any case
// (http and https addresses alike). Anything else is a file path, used unchanged.
bool IsHttpLocation(const QString& location);

}  // namespace telvio112

#pragma once
// What the simulator takes from one connection: the longest request a client sends, the frames
// that carry it, and how long a connection may stay silent.
#include <QtGlobal>

#include "telvio112/GatewayConstants.h"

namespace gatewaysim {

// The longest request text a client builds, and so the most one compressed request may expand to:
// - at most 32767 recipients (the protocol's constants::kMaxRecipientsPerRequest): the program
//   hands the component at most its step size of messages per transaction, a 16-bit number;
// - for each recipient at most four items, each behind its 6-byte header (4 bytes of length and
//   the 2-digit code): the number, the reference (a 14-digit time, "_" and the running number of
//   the message in its job), the recipient's own text (a text message of at most nine parts, 1377
//   characters; the gateway refuses a longer one) and its send time (14 digits). 24 + 1377 + 14
//   and a reference of 40 leave more than 500 bytes for the number within 2 KiB;
// - once per request the binary payload, of which the component reads at most 300001 bytes from a
//   file (and sends at most 300000), and the other items: the three notification addresses (at
//   most 500 characters each, one of them sent twice), the originator (at most 100), the common
//   text (a Unicode text of nine parts is 2412 hexadecimal digits), numbers and flags, all well
//   within 64 KiB.
// A request that expands beyond this is no client's: it is refused before more of it is decoded.
inline constexpr qsizetype kMaxRecipients = telvio112::constants::kMaxRecipientsPerRequest;
inline constexpr qsizetype kMaxRecipientBytes = 2048;
inline constexpr qsizetype kMaxPayloadBytes = 300001;
inline constexpr qsizetype kMaxOtherItemBytes = 64 * 1024;
inline constexpr qsizetype kMaxRequestLength =
    kMaxRecipients * kMaxRecipientBytes + kMaxPayloadBytes + kMaxOtherItemBytes;  // 67,472,353 bytes

// The items a request may hold: four for each recipient, and the others (each item of the protocol
// once, the delivered address twice) far within 256. An inquiry or deactivation asks about at
// most as many different references (or numbers) as a send has recipients; one named again is not
// counted again. ParseRequestItems stops past this many items,
// so that a request of tiny items does not become millions of them within the bound above.
inline constexpr qsizetype kMaxInquiryReferences = kMaxRecipients;
inline constexpr qsizetype kMaxRequestItems = 4 * kMaxRecipients + 256;

// The longest request frame: the 4-byte length header, the 8-byte tag, the 18-character marker,
// the compressed request and the checksum byte. LZSS3 makes no text much longer: a literal costs
// its byte and one flag bit, and a match less per byte than that, so a block is at most 9/8 of its
// text plus its 6-byte header, the end marker, the window byte and padding (fewer than 32 bytes).
// A request sent uncompressed (a payload of method "17") is shorter than this too.
inline constexpr qsizetype kMaxRequestFrameLength = 4 + 8 + 18 + kMaxRequestLength + kMaxRequestLength / 8 + 32 + 1;

// The longest reply text the gateway builds: the longest a client takes (the component's cap on a
// final reply and on what it decompresses to), less the frame's header, tag and checksum, so that
// it goes out plain. An inquiry whose lines would be longer is refused (no client could read it),
// and the simulator never holds more than this of a reply. Its lines are made this many at a
// time, each chunk under the model's lock, so that others are served while a long reply is built.
inline constexpr qsizetype kMaxReplyTextLength = telvio112::constants::kMaxReplyLength - 13;
inline constexpr qsizetype kInquiryChunkLines = 1024;

// The frames before the login is accepted carry the user key (at most 50 characters) or the login
// response (512 bytes), with the frame's own 13 bytes: 4 KiB leaves room for any key an accounts
// file may hold. A connection that announces more before it has logged in is closed at once.
inline constexpr qsizetype kMaxLoginFrameLength = 4096;

// A connection that sends nothing for this long is closed. The component gives up a transaction
// after its time limit (120 s as the program uses it, for the whole session), so no session of
// the program is still waiting then; five minutes leave room for a host that sets a longer limit
// and for a machine under load, and still let go of a client that connected and went quiet.
inline constexpr int kIdleLimitMs = 5 * 60 * 1000;

}  // namespace gatewaysim

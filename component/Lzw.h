#pragma once
// Decoder of the older compressed reply form: a variable-width LZW code stream (codes 0-255 single
// bytes, 256 the end, 257 up to the dictionary limit - 1 entries), MSB first, behind a 2-byte
// header whose second byte gives the dictionary size exponent (limit 2^b - 1, b clamped to 8..16).
// Entries hold at most 52 bytes; at the limit the next code and the width are set back, and the
// earlier entries stay until overwritten. A code equal to the slot of the entry being defined is
// always that entry (the previous entry and its own first byte), also when the slot still holds a
// text of the earlier cycle. Near the end of the stream the width shrinks by one bit when the code
// after the next is not the end code.
#include <QByteArray>

#include "telvio112/GatewayConstants.h"

namespace telvio112 {

// Replaces data with the decoded bytes. A damaged stream raises vb::VbError: 6 for a header byte 1
// of 32 or more, 9 for a header shorter than 2 bytes, a first code that is not a single byte, a
// code above the limit, a code whose entry is still empty, an entry added with no room (limit 255),
// a stream that ends without the end code and an output longer than limit bytes.
void LzwDecompress(QByteArray& data, qsizetype limit = constants::kMaxReplyLength);

}  // namespace telvio112

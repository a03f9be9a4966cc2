#pragma once
// LZSS3: the compressed form of requests and of some replies. An LZ77 variant with greedy longest
// matches (length 3 to 258, distance 1 to 16385, the nearest of equally long matches) whose flags,
// distances, lengths and literals go into four separate streams behind a 6-byte header:
//   N0 (3 bytes, stream 0 size - 1), N2 (3 bytes, stream 2 size - 1),
//   stream 0 flag bits (MSB first; 0 literal, 1 match or end marker),
//   stream 1 distances (2 bytes each, big-endian; 0 0 is the end marker; 2 x N2 + 4 bytes),
//   stream 2 lengths - 3 (N2 + 1 bytes),
//   stream 3 the window size in KiB (16), the first data byte, then the literals.
// A block without any match is written with stream 1 as four zero bytes (the end marker and two
// padding bytes) and stream 2 as one zero byte, so its end marker is read like any other.
#include <QByteArray>

#include "telvio112/GatewayConstants.h"

namespace telvio112 {

// Replaces data (at least one byte) with its LZSS3 block. An empty array raises vb::VbError 9.
void Lzss3Compress(QByteArray& data);

// Replaces an LZSS3 block with the decoded bytes. A damaged block (shorter than its header
// announces, a stream read past its end, a distance beyond the output so far, no end marker, an
// output longer than limit bytes) raises vb::VbError 9 with a description of the damage; nothing
// is read outside the block.
void Lzss3Decompress(QByteArray& data, qsizetype limit = constants::kMaxReplyLength);

}  // namespace telvio112

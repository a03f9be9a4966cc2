#pragma once
// The LZSS3 block format: an LZ77 variant with greedy longest matches (length 3 to 258, distance
// 1 to 16385, nearest occurrence) whose flag bits, distances, lengths and literals are kept in
// four separate streams behind a 6-byte header.
#include <QByteArray>

#include "RequestLimits.h"

namespace gatewaysim {

// Compresses data (at least one byte; throws std::invalid_argument otherwise).
// A block without any match carries four bytes in its distance stream (the end marker and two
// zero bytes), so that the stream sizes follow the same rule as in every other block.
QByteArray Lzss3Compress(const QByteArray& data);
// Decodes a block. Throws std::invalid_argument for a block that breaks the format, and
// std::length_error as soon as the output would grow beyond limit bytes (a small block can expand
// eighty-fold, so the output is bounded while it is decoded, never after).
QByteArray Lzss3Decompress(const QByteArray& block, qsizetype limit = kMaxRequestLength);

}  // namespace gatewaysim

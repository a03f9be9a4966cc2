#pragma once
// The older compressed reply form: a variable-width LZW code stream (codes most significant bit
// first, 9 bits at first) with the end code 256, first entry code 257, a dictionary limit of
// 2^b - 1 from header byte 1, dictionary entries of at most 52 bytes, and a near-end rule: close
// to the end of the input the reader peeks at the next two codes and narrows the width by one bit
// unless the second of them is the end code.
#include <QByteArray>

#include "RequestLimits.h"

namespace gatewaysim {

// Encodes data with the dictionary limit 2^sizeExponent - 1 (sizeExponent 9 to 16). The result
// is checked against LzwDecompress; throws std::invalid_argument for empty data or a bad exponent.
QByteArray LzwCompress(const QByteArray& data, int sizeExponent = 12);
// Decodes a code stream (header included). Throws std::invalid_argument when it breaks the format,
// and std::length_error as soon as the output would grow beyond limit bytes (each code may stand
// for 52 bytes, so the output is bounded while it is decoded).
QByteArray LzwDecompress(const QByteArray& stream, qsizetype limit = kMaxRequestLength);

}  // namespace gatewaysim

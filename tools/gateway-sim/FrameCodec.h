#pragma once
// The gateway's side of the message frame: a 4-byte length header (the whole frame, header
// included, most significant byte first), an eight-byte tag and the payload, both XORed with the
// shared scramble table, and a checksum byte (sum of the plain tag and payload bytes, mod 256).
#include <QByteArray>

namespace gatewaysim {

struct DecodedFrame {
    QByteArray tag;
    QByteArray payload;
    bool checksumOk = false;
};

// Four bytes of a 32-bit value, most significant first.
QByteArray EncodeLength4(quint32 value);
// The value of the first four bytes of data (most significant first); data must hold four bytes.
quint32 DecodeLength4(const QByteArray& data);

// Scrambles (or descrambles: the same operation) bytes that start at the first tag byte.
QByteArray Scramble(const QByteArray& plain);

// The whole frame for tag (eight bytes) and payload.
QByteArray EncodeFrame(const QByteArray& tag, const QByteArray& payload);
// Takes a complete frame apart. Throws std::invalid_argument for fewer than 13 bytes.
DecodedFrame DecodeFrame(const QByteArray& frame);

}  // namespace gatewaysim

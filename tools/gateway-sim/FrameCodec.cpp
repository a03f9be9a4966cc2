/*
 * Builds and takes apart whole frames held in memory. EncodeFrame sums the plain bytes before
 * scrambling them, and DecodeFrame descrambles first and then sums, so both checksums cover the
 * same plain bytes. A wrong checksum is reported in the result, while too few bytes throw.
 */
#include "FrameCodec.h"

#include <stdexcept>

#include "telvio112/GatewayConstants.h"

namespace gatewaysim {

QByteArray EncodeLength4(quint32 value) {
    QByteArray out(4, '\0');
    out[0] = static_cast<char>((value >> 24) & 0xFF);
    out[1] = static_cast<char>((value >> 16) & 0xFF);
    out[2] = static_cast<char>((value >> 8) & 0xFF);
    out[3] = static_cast<char>(value & 0xFF);
    return out;
}

quint32 DecodeLength4(const QByteArray& data) {
    if (data.size() < 4) throw std::invalid_argument("length header needs four bytes");
    const auto* b = reinterpret_cast<const unsigned char*>(data.constData());
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

QByteArray Scramble(const QByteArray& plain) {
    const auto& table = telvio112::constants::kScrambleTable;
    QByteArray out(plain.size(), '\0');
    for (qsizetype i = 0; i < plain.size(); ++i) {
        // The table index runs from 1 to 254 and then starts again: byte 0 uses entry 1, byte 253
        // entry 254, byte 254 entry 1.
        out[i] = static_cast<char>(static_cast<unsigned char>(plain[i]) ^ table[(i % 254) + 1]);
    }
    return out;
}

QByteArray EncodeFrame(const QByteArray& tag, const QByteArray& payload) {
    const QByteArray plain = tag + payload;
    unsigned sum = 0;
    for (char c : plain) sum += static_cast<unsigned char>(c);
    // The 5 counts the header's four bytes and the checksum byte: an 8-byte tag with 10 payload
    // bytes announces 23.
    QByteArray frame = EncodeLength4(static_cast<quint32>(plain.size() + 5));
    frame += Scramble(plain);
    frame += static_cast<char>(sum & 0xFF);
    return frame;
}

DecodedFrame DecodeFrame(const QByteArray& frame) {
    if (frame.size() < 13) throw std::invalid_argument("a frame holds at least 13 bytes");
    const QByteArray plain = Scramble(frame.mid(4, frame.size() - 5));
    unsigned sum = 0;
    for (char c : plain) sum += static_cast<unsigned char>(c);
    DecodedFrame out;
    out.tag = plain.left(8);
    out.payload = plain.mid(8);
    out.checksumOk = static_cast<unsigned char>(frame.back()) == (sum & 0xFF);
    return out;
}

}  // namespace gatewaysim

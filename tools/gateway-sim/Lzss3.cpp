/*
 * Packs bytes into an LZSS3 block and unpacks such blocks again. The compressor walks the input
 * once, sends each step as a flag bit with either a literal or a length and distance, and joins
 * its four bit streams behind two sizes. The decompressor derives from those sizes where each
 * stream starts, then reads all four side by side until it meets distance 0. Both directions must
 * agree on the stream order and on the size of the distance stream, which is computed and not
 * stored.
 */
#include "Lzss3.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace gatewaysim {
namespace {

constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kMaxDistance = 16385;
// Sent as the first byte of the literal stream; Lzss3Decompress steps over it without using it.
constexpr int kWindowKiB = 16;

// Collects bits, most significant first. Distances, lengths and literals arrive as whole bytes and
// stay aligned, while flags arrive one bit at a time. Finish pads the stream, so it comes after
// the last write.
class BitStream {
public:
    void WriteBits(unsigned value, int count) {
        if (count == 8 && bitPos_ == 0) {
            bytes_.push_back(static_cast<char>(value & 0xFF));
            return;
        }
        for (int bit = count - 1; bit >= 0; --bit) {
            pending_ = static_cast<unsigned char>((pending_ << 1) | ((value >> bit) & 1));
            if (++bitPos_ == 8) {
                bytes_.push_back(static_cast<char>(pending_));
                pending_ = 0;
                bitPos_ = 0;
            }
        }
    }
    void Byte(unsigned value) { WriteBits(value, 8); }
    // Fills the partial last byte with zero bits; an empty stream becomes one zero byte.
    QByteArray Finish() {
        if (bitPos_ != 0) WriteBits(0, 8 - bitPos_);
        if (bytes_.isEmpty()) bytes_.push_back('\0');
        return bytes_;
    }

private:
    QByteArray bytes_;
    unsigned char pending_ = 0;
    int bitPos_ = 0;
};

// Big-endian: 0x012345 goes out as 01 23 45. The callers pass a stream size minus one, which
// cannot be negative because Finish returns at least one byte.
void PutSize3(QByteArray& out, qsizetype value) {
    if (value < 0 || value > 0xFFFFFF) throw std::invalid_argument("LZSS3 stream too large");
    out.push_back(static_cast<char>((value >> 16) & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

}  // namespace

// Six bytes "aaaaaa" become the literal "a" and one match of length 5 at distance 1. The flags 1
// (match) and 1 (end) pad to C0, the distances are 00 01 00 00, the length byte is 02 and the
// literals are 10 61, so the block has 6 + 1 + 4 + 1 + 2 = 14 bytes.
QByteArray Lzss3Compress(const QByteArray& data) {
    const qsizetype n = data.size();
    if (n == 0) throw std::invalid_argument("LZSS3 needs at least one byte");
    const auto* in = reinterpret_cast<const unsigned char*>(data.constData());

    BitStream flags, distances, lengths, literals;
    literals.Byte(kWindowKiB);
    literals.Byte(in[0]);

    // Hash chains over three-byte prefixes: head[h] is the latest position with that prefix,
    // prev[q] the one before q. Positions here are zero-based.
    constexpr int kHashSize = 1 << 15;
    std::vector<int> head(kHashSize, -1);
    std::vector<int> prev(static_cast<std::size_t>(n), -1);
    // Different prefixes can share a hash, so a chain may hold strangers; the byte comparison in
    // the search weeds them out. It reads q + 2, which must lie inside the input.
    auto hashAt = [&](qsizetype q) { return ((in[q] << 10) ^ (in[q + 1] << 5) ^ in[q + 2]) & (kHashSize - 1); };
    qsizetype inserted = 0;  // positions below this are in the chains
    auto insertUpTo = [&](qsizetype limit) {
        for (; inserted < limit; ++inserted) {
            // The last two positions have no full three-byte prefix and are passed over.
            if (inserted + 2 >= n) continue;
            const int h = hashAt(inserted);
            prev[static_cast<std::size_t>(inserted)] = head[h];
            head[h] = static_cast<int>(inserted);
        }
    };

    int matches = 0;
    qsizetype p = 1;
    while (p + 3 < n) {  // at least four bytes from p
        // Only positions before p go in, so p never finds itself. After a match this also catches
        // up on the positions the match covered.
        insertUpTo(p);
        const qsizetype start = std::max<qsizetype>(0, p - kMaxDistance);
        const int maxLength = static_cast<int>(std::min<qsizetype>(kMaxMatch, n - p));
        int bestLength = 0;
        qsizetype bestPos = -1;
        // Chains run from the nearest position backwards, so the first one below start ends the
        // search, as does the -1 at a chain's end. The comparison may run past p, which allows
        // matches longer than their distance.
        for (int q = head[hashAt(p)]; q >= start; q = prev[static_cast<std::size_t>(q)]) {
            int length = 0;
            while (length < maxLength && in[q + length] == in[p + length]) ++length;
            if (length > bestLength) {  // strictly longer: the nearest one of a length wins
                bestLength = length;
                bestPos = q;
                if (length == maxLength) break;
            }
        }
        if (bestLength >= kMinMatch) {
            const unsigned distance = static_cast<unsigned>(p - bestPos);
            flags.WriteBits(1, 1);
            // Lengths 3 to 258 map to 0 to 255 and so fill exactly one byte.
            lengths.Byte(static_cast<unsigned>(bestLength - kMinMatch));
            distances.Byte(distance >> 8);
            distances.Byte(distance & 0xFF);
            ++matches;
            p += bestLength;
        } else {
            flags.WriteBits(0, 1);
            literals.Byte(in[p]);
            ++p;
        }
    }
    // The last bytes, at most three, go out as literals even where a match would exist.
    for (; p < n; ++p) {
        flags.WriteBits(0, 1);
        literals.Byte(in[p]);
    }
    flags.WriteBits(1, 1);  // end marker: distance 0
    distances.Byte(0);
    distances.Byte(0);
    if (matches == 0) {
        // Keep the distance stream at 2 x N2 + 4 bytes with N2 = 0.
        distances.Byte(0);
        distances.Byte(0);
    }

    const QByteArray s0 = flags.Finish();
    const QByteArray s1 = distances.Finish();
    const QByteArray s2 = lengths.Finish();
    const QByteArray s3 = literals.Finish();
    QByteArray block;
    block.reserve(6 + s0.size() + s1.size() + s2.size() + s3.size());
    // With at least one match this stores matches - 1, and the distances take 2 x matches + 2
    // bytes, which is the 2 x N2 + 4 that the decoder assumes.
    PutSize3(block, s0.size() - 1);
    PutSize3(block, s2.size() - 1);
    block += s0;
    block += s1;
    block += s2;
    block += s3;
    return block;
}

QByteArray Lzss3Decompress(const QByteArray& block, qsizetype limit) {
    const auto* b = reinterpret_cast<const unsigned char*>(block.constData());
    const qsizetype size = block.size();
    if (size < 6) throw std::invalid_argument("LZSS3 block shorter than its header");
    const qsizetype n0 = (qsizetype(b[0]) << 16) | (b[1] << 8) | b[2];
    const qsizetype n2 = (qsizetype(b[3]) << 16) | (b[4] << 8) | b[5];
    // Stream starts follow from the sizes: n0 = 0 and n2 = 0 give p1 = 7, p2 = 11 and p3 = 12.
    const qsizetype p1 = n0 + 7;
    const qsizetype p2 = p1 + 2 * n2 + 4;
    const qsizetype p3 = p2 + n2 + 1;
    if (p3 + 2 > size) throw std::invalid_argument("LZSS3 block shorter than its streams");

    QByteArray out;
    // Makes room for count more bytes, refusing the block once they would pass the limit.
    auto grow = [&](qsizetype count) {
        // Compared by subtraction, so that the sum cannot overflow. A limit of 0 refuses even the
        // first byte.
        if (count > limit - out.size())
            throw std::length_error("LZSS3 block expands beyond " + std::to_string(limit) + " bytes");
        // Capacity at least doubles, which keeps appending cheap, but stays within the limit.
        if (out.size() + count > out.capacity())
            out.reserve(std::min(limit, std::max({out.capacity() * 2, out.size() + count, qsizetype(4096)})));
    };
    grow(1);
    out.push_back(static_cast<char>(b[p3 + 1]));  // b[p3] is the window size
    qsizetype flagByte = 6;
    int flagBit = 0;
    qsizetype distPos = p1, lenPos = p2, litPos = p3 + 2;
    for (;;) {
        // Each stream is checked against the start of the next one, so a damaged block cannot make
        // one stream read into another.
        if (flagByte >= p1) throw std::invalid_argument("LZSS3 flags end without the end marker");
        const int flag = (b[flagByte] >> (7 - flagBit)) & 1;
        if (++flagBit == 8) {
            flagBit = 0;
            ++flagByte;
        }
        if (flag == 0) {
            if (litPos >= size) throw std::invalid_argument("LZSS3 literal stream exhausted");
            grow(1);
            out.push_back(static_cast<char>(b[litPos++]));
            continue;
        }
        if (distPos + 2 > p2) throw std::invalid_argument("LZSS3 distance stream exhausted");
        const qsizetype distance = (qsizetype(b[distPos]) << 8) | b[distPos + 1];
        distPos += 2;
        if (distance == 0) break;
        if (lenPos >= p3) throw std::invalid_argument("LZSS3 length stream exhausted");
        const int length = b[lenPos++] + kMinMatch;
        const qsizetype from = out.size() - distance;
        if (from < 0) throw std::invalid_argument("LZSS3 distance beyond the output");
        grow(length);
        const qsizetype at = out.size();
        out.resize(at + length);  // within the capacity made above
        // Taken after the resize, which may move the buffer; from and at are offsets and stay
        // valid.
        char* d = out.data();
        for (int k = 0; k < length; ++k) d[at + k] = d[from + k];  // a near match overlaps its own output
    }
    return out;
}

}  // namespace gatewaysim

/*
 * Writes and reads LZSS3 blocks for tests. A block is a six-byte header, then flag bits, two-byte
 * distances, one-byte lengths and literals, each kind in its own part. Compression fills the four
 * parts side by side and joins them at the end; decoding finds the part borders from the two
 * header counts and moves one cursor through each part. A match flag with distance 0 ends the
 * stream. The token reader walks the flags the same way but rebuilds no data.
 */
#include "CodecLzss3Reference.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "telvio112/GatewayConstants.h"

namespace codec_test {
namespace {

void Put3(QByteArray& out, qsizetype v) {
    out.append(static_cast<char>((v >> 16) & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
    out.append(static_cast<char>(v & 0xFF));
}

}  // namespace

QByteArray Lzss3CompressReference(const QByteArray& data) {
    const std::string_view text(data.constData(), static_cast<size_t>(data.size()));
    const size_t n = text.size();
    QByteArray flags, distances, lengths, literals;
    int bitCount = 0;
    unsigned pending = 0;
    // Flags fill each byte from the top bit down, the order in which both readers shift them out.
    auto flag = [&](bool bit) {
        pending = (pending << 1) | (bit ? 1u : 0u);
        if (++bitCount == 8) {
            flags.append(static_cast<char>(pending));
            pending = 0;
            bitCount = 0;
        }
    };
    literals.append(static_cast<char>(16));
    // The first data byte goes out without a flag, so both readers start at the second one.
    literals.append(text[0]);
    size_t p = 1;
    // The last three bytes or fewer are left to the literal loop below, though a match started
    // earlier may still run to the end.
    while (n - p >= 4) {
        const size_t s = p > 16385 ? p - 16385 : 0;
        size_t len = 3;
        // The search succeeds at p at the latest, so hit == p means that no earlier copy starts in
        // the window.
        size_t hit = text.find(text.substr(p, 3), s);
        if (hit < p) {
            // Longer and longer strings, each searched from the previous hit, until the first hit
            // of the string is p itself, the length would reach 259 or pass the end.
            while (len + 1 <= 258 && p + len + 1 <= n) {
                // A longer string cannot start before the first hit of its own prefix, so
                // searching on from hit misses nothing.
                const size_t next = text.find(text.substr(p, len + 1), hit);
                if (next >= p) break;
                hit = next;
                ++len;
            }
            // The nearest start of the final length: backward search in the bytes s .. p + len - 2.
            const std::string_view haystack = text.substr(s, p + len - 1 - s);
            // The haystack stops one byte before the copy at p would end, so q is at most p - 1,
            // yet the match may overlap p. For "aaaaaa" at p = 1, len grows to 5 and d is 1: the
            // length byte is 2 and the distance bytes are 0 and 1.
            const size_t q = s + haystack.rfind(text.substr(p, len));
            const size_t d = p - q;
            flag(true);
            lengths.append(static_cast<char>(len - 3));
            distances.append(static_cast<char>(d >> 8));
            distances.append(static_cast<char>(d & 0xFF));
            p += len;
        } else {
            flag(false);
            literals.append(text[p]);
            ++p;
        }
    }
    for (; p < n; ++p) {
        flag(false);
        literals.append(text[p]);
    }
    flag(true);
    distances.append(2, '\0');
    // The header holds the number of lengths minus one, so the part cannot be empty. Without
    // matches a filler length and a spare distance pair keep the distance part at the 2 * n2 + 4
    // bytes the readers compute.
    if (lengths.isEmpty()) {
        lengths.append('\0');
        distances.append(2, '\0');
    }
    // A partly filled last byte is moved up to the top bits: the two flags 1 1 become 0xC0.
    if (bitCount > 0) flags.append(static_cast<char>(pending << (8 - bitCount)));
    QByteArray block;
    Put3(block, flags.size() - 1);
    Put3(block, lengths.size() - 1);
    return block + flags + distances + lengths + literals;
}

std::optional<QByteArray> Lzss3DecompressReference(const QByteArray& block) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(block[i]); };
    if (block.size() < 6) return std::nullopt;
    const qsizetype n0 = byte(0) * 65536 + byte(1) * 256 + byte(2);
    const qsizetype n2 = byte(3) * 65536 + byte(4) * 256 + byte(5);
    // The four parts: [begin, end) of flags, distances, lengths and literals.
    const qsizetype flagsEnd = 6 + n0 + 1;
    // There are n2 + 1 lengths with two distance bytes each, plus two bytes for the end marker: 2
    // * (n2 + 1) + 2.
    const qsizetype distancesEnd = flagsEnd + 2 * n2 + 4;
    const qsizetype lengthsEnd = distancesEnd + n2 + 1;
    if (lengthsEnd + 2 > block.size()) return std::nullopt;  // the window byte and the first data byte

    std::string out(1, block[lengthsEnd + 1]);
    qsizetype flagBit = 6 * 8;  // counted in bits from the block start
    qsizetype distance = flagsEnd;
    qsizetype length = distancesEnd;
    qsizetype literal = lengthsEnd + 2;
    for (;;) {
        if (flagBit / 8 >= flagsEnd) return std::nullopt;
        const bool match = (byte(flagBit / 8) >> (7 - flagBit % 8)) & 1;
        ++flagBit;
        if (!match) {
            if (literal >= block.size()) return std::nullopt;
            out.push_back(block[literal++]);
        } else {
            if (distance + 2 > distancesEnd) return std::nullopt;
            const qsizetype d = byte(distance) * 256 + byte(distance + 1);
            distance += 2;
            // The end marker has no length byte, so the loop ends before one is read. Unread
            // filler in the parts is no damage.
            if (d == 0) break;
            if (length >= lengthsEnd) return std::nullopt;
            const qsizetype l = byte(length++) + 3;
            if (d > static_cast<qsizetype>(out.size())) return std::nullopt;
            // Copying byte by byte lets a match read what it has just written: d = 1 and l = 5
            // repeat the last byte five times.
            for (qsizetype k = 0; k < l; ++k) out.push_back(out[out.size() - static_cast<size_t>(d)]);
        }
        if (out.size() > static_cast<size_t>(telvio112::constants::kMaxReplyLength)) return std::nullopt;
    }
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

// Checks reads against the whole block only, not against the single parts, and throws
// std::out_of_range beyond it. Literal bytes are not looked at, since a token records no data.
std::vector<Lzss3Token> Lzss3Tokens(const QByteArray& block) {
    auto at = [&](qsizetype i) {
        if (i < 0 || i >= block.size()) throw std::out_of_range("token reader past the block");
        return static_cast<uint8_t>(block[i]);
    };
    const qsizetype n0 = (at(0) << 16) | (at(1) << 8) | at(2);
    const qsizetype n2 = (at(3) << 16) | (at(4) << 8) | at(5);
    qsizetype dist = 6 + n0 + 1;
    qsizetype len = dist + 2 * n2 + 4;
    std::vector<Lzss3Token> tokens;
    for (qsizetype bit = 0;; ++bit) {
        const bool match = (at(6 + bit / 8) >> (7 - bit % 8)) & 1;
        if (!match) {
            tokens.push_back({});
            continue;
        }
        const int d = (at(dist) << 8) | at(dist + 1);
        dist += 2;
        if (d == 0) return tokens;
        tokens.push_back({true, at(len++) + 3, d});
    }
}

}  // namespace codec_test

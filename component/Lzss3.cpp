#include "Lzss3.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vb/VbError.h"

namespace telvio112 {
namespace {

constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr qsizetype kMaxDistance = 16385;  // one more than the 16 KiB window the block announces
constexpr uint8_t kWindowKiB = 16;
// Bits of the match finder's hash: about two buckets per input byte, between these bounds (the
// table is set up for every block, so a short request gets a small one).
constexpr int kMinHashBits = 10;
constexpr int kMaxHashBits = 16;

// Stream 0: one bit per token, most significant bit first.
class FlagWriter {
public:
    explicit FlagWriter(qsizetype expectedTokens) { bytes_.reserve(static_cast<size_t>(expectedTokens / 8 + 16)); }
    void Write(bool bit) {
        pending_ = static_cast<uint8_t>((pending_ << 1) | (bit ? 1 : 0));
        if (++count_ == 8) {
            bytes_.push_back(pending_);
            pending_ = 0;
            count_ = 0;
        }
    }
    // Fills the partial last byte with 0 bits.
    const std::vector<uint8_t>& Finish() {
        if (count_ > 0) {
            bytes_.push_back(static_cast<uint8_t>(pending_ << (8 - count_)));
            pending_ = 0;
            count_ = 0;
        }
        return bytes_;
    }

private:
    std::vector<uint8_t> bytes_;
    uint8_t pending_ = 0;
    int count_ = 0;
};

int HashBits(qsizetype n) {
    int bits = kMinHashBits;
    while (bits < kMaxHashBits && (qsizetype{1} << bits) < 2 * n) ++bits;
    return bits;
}

inline uint32_t Hash3(const uint8_t* p, int bits) {
    const uint32_t v = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    return (v * 2654435761u) >> (32 - bits);
}

// Finds the longest match (3 to maxLen bytes) for the bytes at p among the starts q in
// [windowStart, p), the nearest one of equal length. The chains hold every start before p, newest
// first, so walking a chain from its head meets nearer starts first and only a strictly longer
// match replaces the best one.
struct MatchFinder {
    const uint8_t* data;
    qsizetype size;
    int bits;
    std::vector<int32_t> head;
    std::vector<int32_t> prev;
    qsizetype inserted = 0;  // starts below this are in the chains

    MatchFinder(const uint8_t* d, qsizetype n)
        : data(d), size(n), bits(HashBits(n)), head(size_t{1} << bits, -1), prev(static_cast<size_t>(n), -1) {}

    void InsertUpTo(qsizetype end) {
        for (; inserted < end; ++inserted) {
            if (inserted + 2 >= size) continue;
            const uint32_t h = Hash3(data + inserted, bits);
            prev[static_cast<size_t>(inserted)] = head[h];
            head[h] = static_cast<int32_t>(inserted);
        }
    }

    // Returns the length (0 when there is no match of at least 3 bytes) and sets distance.
    int Find(qsizetype p, int maxLen, qsizetype& distance) {
        InsertUpTo(p);
        const qsizetype windowStart = std::max<qsizetype>(0, p - kMaxDistance);
        const uint8_t* cur = data + p;
        int best = kMinMatch - 1;
        qsizetype bestQ = -1;
        for (int32_t q = head[Hash3(cur, bits)]; q >= windowStart; q = prev[static_cast<size_t>(q)]) {
            const uint8_t* cand = data + q;
            // A longer match must agree at the position just past the current best.
            if (cand[best] != cur[best] || cand[0] != cur[0] || cand[1] != cur[1] || cand[2] != cur[2]) continue;
            int len = kMinMatch;
            while (len < maxLen && cand[len] == cur[len]) ++len;
            if (len > best) {
                best = len;
                bestQ = q;
                if (len == maxLen) break;
            }
        }
        if (bestQ < 0) return 0;
        distance = p - bestQ;
        return best;
    }
};

void PutBigEndian3(QByteArray& out, qsizetype at, qsizetype value) {
    out[at] = static_cast<char>((value >> 16) & 0xFF);
    out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
    out[at + 2] = static_cast<char>(value & 0xFF);
}

[[noreturn]] void DamagedBlock(const char* what) {
    throw vb::VbError(vb::err::SubscriptOutOfRange,
                      QStringLiteral("Subscript out of range (damaged LZSS3 block: %1)").arg(QLatin1String(what)));
}

}  // namespace

void Lzss3Compress(QByteArray& data) {
    if (data.isEmpty()) vb::Raise(vb::err::SubscriptOutOfRange);
    const qsizetype n = data.size();
    const auto* in = reinterpret_cast<const uint8_t*>(data.constData());

    FlagWriter flags(n);
    std::vector<uint8_t> distances;
    std::vector<uint8_t> lengths;
    std::vector<uint8_t> literals;
    literals.reserve(static_cast<size_t>(n / 2 + 16));
    literals.push_back(kWindowKiB);
    literals.push_back(in[0]);  // the first byte has no flag

    MatchFinder finder(in, n);
    qsizetype p = 1;
    while (n - p >= 4) {
        const int maxLen = static_cast<int>(std::min<qsizetype>(kMaxMatch, n - p));
        qsizetype distance = 0;
        const int len = finder.Find(p, maxLen, distance);
        if (len >= kMinMatch) {
            flags.Write(true);
            lengths.push_back(static_cast<uint8_t>(len - kMinMatch));
            distances.push_back(static_cast<uint8_t>(distance >> 8));
            distances.push_back(static_cast<uint8_t>(distance & 0xFF));
            p += len;
        } else {
            flags.Write(false);
            literals.push_back(in[p]);
            ++p;
        }
    }
    for (; p < n; ++p) {
        flags.Write(false);
        literals.push_back(in[p]);
    }
    // End marker: a match flag with distance 0 and no length byte.
    flags.Write(true);
    distances.push_back(0);
    distances.push_back(0);
    if (lengths.empty()) {
        // No match at all: the length stream is stored as one zero byte, and the distance stream
        // gets the two padding bytes that its size (2 x N2 + 4 with N2 = 0) calls for, so the end
        // marker sits where a decoder looks for it.
        lengths.push_back(0);
        distances.push_back(0);
        distances.push_back(0);
    }
    const std::vector<uint8_t>& flagBytes = flags.Finish();

    const qsizetype n0 = static_cast<qsizetype>(flagBytes.size()) - 1;
    const qsizetype n2 = static_cast<qsizetype>(lengths.size()) - 1;
    if (n0 > 0xFFFFFF || n2 > 0xFFFFFF) vb::Raise(vb::err::Overflow);

    const qsizetype total =
        6 + static_cast<qsizetype>(flagBytes.size() + distances.size() + lengths.size() + literals.size());
    QByteArray block(total, Qt::Uninitialized);
    PutBigEndian3(block, 0, n0);
    PutBigEndian3(block, 3, n2);
    char* out = block.data() + 6;
    for (const std::vector<uint8_t>* stream :
         std::initializer_list<const std::vector<uint8_t>*>{&flagBytes, &distances, &lengths, &literals}) {
        std::memcpy(out, stream->data(), stream->size());
        out += stream->size();
    }
    data = std::move(block);
}

void Lzss3Decompress(QByteArray& data, qsizetype limit) {
    const qsizetype size = data.size();
    const auto* in = reinterpret_cast<const uint8_t*>(data.constData());
    if (size < 6) DamagedBlock("no header");
    const qsizetype n0 = (qsizetype{in[0]} << 16) | (qsizetype{in[1]} << 8) | in[2];
    const qsizetype n2 = (qsizetype{in[3]} << 16) | (qsizetype{in[4]} << 8) | in[5];
    const qsizetype p1 = 6 + n0 + 1;
    const qsizetype p2 = p1 + 2 * n2 + 4;
    const qsizetype p3 = p2 + n2 + 1;
    // The window byte at p3 and the first data byte after it must be present.
    if (p3 + 1 >= size) DamagedBlock("shorter than its header announces");
    if (limit < 1) DamagedBlock("decodes to more than the reply limit");

    // The output grows as it is decoded (a block announces no output length), never past the
    // limit: a small block can expand a hundredfold.
    QByteArray out(std::min<qsizetype>(limit, std::max<qsizetype>(4096, size)), Qt::Uninitialized);
    qsizetype outLen = 0;
    auto reserve = [&](qsizetype extra) {
        if (outLen + extra <= out.size()) return;
        if (outLen + extra > limit) DamagedBlock("decodes to more than the reply limit");
        out.resize(std::min(limit, std::max(out.size() * 2, outLen + extra)));
    };
    out[outLen++] = static_cast<char>(in[p3 + 1]);

    qsizetype flagPos = 6;
    int flagBit = 0;
    qsizetype distPos = p1;
    qsizetype lenPos = p2;
    qsizetype litPos = p3 + 2;
    for (;;) {
        if (flagPos >= p1) DamagedBlock("no end marker");
        const bool match = (in[flagPos] >> (7 - flagBit)) & 1;
        if (++flagBit == 8) {
            flagBit = 0;
            ++flagPos;
        }
        if (!match) {
            if (litPos >= size) DamagedBlock("literal past the end");
            reserve(1);
            out[outLen++] = static_cast<char>(in[litPos++]);
            continue;
        }
        if (distPos + 1 >= p2) DamagedBlock("distance past its stream");
        const qsizetype distance = (qsizetype{in[distPos]} << 8) | in[distPos + 1];
        distPos += 2;
        if (distance == 0) break;
        if (lenPos >= p3) DamagedBlock("length past its stream");
        const qsizetype len = qsizetype{in[lenPos++]} + kMinMatch;
        if (distance > outLen) DamagedBlock("distance beyond the output");
        reserve(len);
        char* dst = out.data() + outLen;
        const char* src = dst - distance;
        if (distance >= len) {
            std::memcpy(dst, src, static_cast<size_t>(len));
        } else {
            for (qsizetype k = 0; k < len; ++k) dst[k] = src[k];  // overlaps its own output
        }
        outLen += len;
    }
    out.resize(outLen);
    data = std::move(out);
}

}  // namespace telvio112

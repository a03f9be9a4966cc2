#include "CodecLzwEncoder.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace codec_test {
namespace {

constexpr int kEndCode = 256;
constexpr int kFirstEntry = 257;
constexpr size_t kMaxEntryLength = 52;

class BitWriter {
public:
    void Write(int code, int width) {
        if (width < 1 || code < 0 || code >= (1 << width)) throw std::logic_error("LZW code does not fit its width");
        for (int b = width - 1; b >= 0; --b) {
            pending_ = (pending_ << 1) | ((code >> b) & 1);
            if (++count_ == 8) Flush();
        }
    }
    QByteArray Finish() {
        if (count_ > 0) {
            pending_ <<= (8 - count_);
            Flush();
        }
        return bytes_;
    }

private:
    void Flush() {
        bytes_.append(static_cast<char>(pending_ & 0xFF));
        pending_ = 0;
        count_ = 0;
    }
    QByteArray bytes_;
    unsigned pending_ = 0;
    int count_ = 0;
};

// Reads width bits at a bit position, MSB first; bits past the end read as 0.
int ReadBits(const QByteArray& bytes, long long pos, int width) {
    int value = 0;
    for (int j = 0; j < width; ++j, ++pos) {
        const long long byte = pos / 8;
        const int bit = byte < bytes.size() ? (static_cast<unsigned char>(bytes[byte]) >> (7 - pos % 8)) & 1 : 0;
        value = (value << 1) | bit;
    }
    return value;
}

int Limit(int exponent) {
    long long v = (1LL << std::min(exponent, 31)) - 1;
    v = std::clamp<long long>(v, 255, 65535);
    int k = 0;
    while ((1LL << k) < v) ++k;
    return static_cast<int>((1LL << k) - 1);
}

// The decoder's bookkeeping of next code and width.
struct CodeState {
    int limit;
    int next = kFirstEntry;
    int width = 9;
    int resets = 0;
    // Returns the code the entry gets, or -1 when it is over the cap.
    int Add(size_t length, bool growthAllowed) {
        if (length > kMaxEntryLength) return -1;
        if (next >= limit) {
            next = kFirstEntry;
            width = 9;
            ++resets;
        }
        if (next >= (1 << width) - 1 && growthAllowed) ++width;
        return next++;
    }
};

// Phase 1: the codes and the lengths of the entries in the order the encoder makes them.
struct Codes {
    std::vector<int> codes;
    std::vector<size_t> entryLengths;  // entryLengths[j]: the entry made when code j went out
    int skippedEntries = 0;
};

Codes MakeCodes(const QByteArray& data, int limit) {
    Codes result;
    if (limit < kFirstEntry) {
        // No room for entries: every byte is its own code.
        for (char ch : data) {
            result.codes.push_back(static_cast<unsigned char>(ch));
            result.entryLengths.push_back(2);
        }
        return result;
    }
    std::unordered_map<std::string, int> codes;
    std::vector<std::string> table(kFirstEntry);  // grows with the entries
    for (int i = 0; i < 256; ++i) {
        table[static_cast<size_t>(i)] = std::string(1, static_cast<char>(i));
        codes[table[static_cast<size_t>(i)]] = i;
    }
    CodeState assign{limit};
    std::string w;
    for (char ch : data) {
        std::string wc = w + ch;
        if (codes.count(wc) != 0) {
            w = std::move(wc);
            continue;
        }
        result.codes.push_back(codes.at(w));
        result.entryLengths.push_back(wc.size());
        const int resetsBefore = assign.resets;
        const int code = assign.Add(wc.size(), true);
        if (assign.resets != resetsBefore) {
            // After a reset the width is 9 again: the entries of the earlier cycle are not used.
            for (auto it = codes.begin(); it != codes.end();) {
                it = it->second >= kFirstEntry ? codes.erase(it) : std::next(it);
            }
        }
        if (code < 0) {
            ++result.skippedEntries;
        } else {
            if (static_cast<size_t>(code) >= table.size()) table.resize(static_cast<size_t>(code) + 1);
            auto old = codes.find(table[static_cast<size_t>(code)]);
            if (old != codes.end() && old->second == code) codes.erase(old);
            table[static_cast<size_t>(code)] = wc;
            codes[wc] = code;
        }
        w = std::string(1, ch);
    }
    if (!w.empty()) result.codes.push_back(codes.at(w));
    return result;
}

// Phase 2: the stream when the decoder's near-end check fires right before code `check` (the
// end code when check is the number of codes) and shrinks the width when `narrow`. The widths
// follow the decoder: its entries lag one code behind, and from the check on the width no
// longer grows. Empty when a code does not fit, or when the stream would make the check fire
// elsewhere or decide otherwise.
std::optional<LzwEncodeResult> Layout(const Codes& in, int limit, int exponent, size_t check, bool narrow) {
    LzwEncodeResult result;
    const size_t n = in.codes.size();
    CodeState read{limit};
    bool nearEnd = false;
    std::vector<int> widths;             // as written
    std::vector<int> widthsBeforeCheck;  // the decoder's width when it tests for the near end
    BitWriter bits;
    bits.Write(0, 8);
    bits.Write(exponent, 8);
    for (size_t i = 0; i <= n; ++i) {
        // (With no room for entries the decoder fails at its first addition.)
        if (i >= 2 && limit >= kFirstEntry) read.Add(in.entryLengths[i - 2], !nearEnd);
        widthsBeforeCheck.push_back(read.width);
        if (i == check) {
            nearEnd = true;
            if (narrow) {
                result.narrowWidth = read.width;
                --read.width;
            }
        }
        const int code = i < n ? in.codes[i] : kEndCode;
        if (read.width < 1 || code >= (1 << read.width)) return std::nullopt;
        const int nextSlot = read.next >= limit ? kFirstEntry : read.next;
        if (i >= 1 && i < n && code == nextSlot && read.resets > 0) ++result.pendingCodesAfterReset;
        if (narrow && i >= check && i < n) ++result.narrowCodes;
        result.maxWidth = std::max(result.maxWidth, read.width);
        bits.Write(code, read.width);
        widths.push_back(read.width);
    }
    result.stream = bits.Finish();
    result.resets = read.resets;
    result.narrow = narrow;

    // The decoder's view: the check fires before the first code after which at most 2 x w + 8
    // bits remain.
    const long long size = result.stream.size();
    long long pos = 16;
    for (size_t i = 0; i <= n; ++i) {
        const int w = widthsBeforeCheck[i];
        const bool fires = (pos + 2LL * w) / 8 >= size - 1;
        if (fires != (i == check)) return std::nullopt;
        if (fires) {
            long long peek = pos + w;
            const bool secondIsEnd = peek < size * 8 && ReadBits(result.stream, peek, w) == kEndCode;
            if (secondIsEnd == narrow) return std::nullopt;
            break;
        }
        pos += widths[i];
    }
    return result;
}

}  // namespace

LzwEncodeResult LzwEncode(const QByteArray& data, int exponent, bool narrowEnd) {
    if (data.isEmpty()) {
        // Nothing to encode: only the end code, which a decoder refuses.
        LzwEncodeResult result;
        BitWriter bits;
        bits.Write(0, 8);
        bits.Write(exponent, 8);
        bits.Write(kEndCode, 9);
        result.stream = bits.Finish();
        result.decodable = false;
        return result;
    }
    const int limit = Limit(exponent);
    const Codes codes = MakeCodes(data, limit);
    const size_t n = codes.codes.size();

    std::vector<std::pair<size_t, bool>> candidates;  // (check, narrow)
    if (!narrowEnd) candidates.push_back({n - 1, false});
    // The check fires within the last few codes: at most 2 x 16 + 8 bits remain there.
    for (size_t check = n + 1; check-- > (n > 6 ? n - 6 : 0);) candidates.push_back({check, true});
    if (narrowEnd) candidates.push_back({n - 1, false});

    for (const auto& [check, narrow] : candidates) {
        std::optional<LzwEncodeResult> laid = Layout(codes, limit, exponent, check, narrow);
        if (!laid) continue;
        laid->skippedEntries = codes.skippedEntries;
        laid->decodable = limit >= kFirstEntry || n == 1;
        return *laid;
    }
    throw std::logic_error("no LZW stream layout fits the decoder's near-end rule");
}

}  // namespace codec_test

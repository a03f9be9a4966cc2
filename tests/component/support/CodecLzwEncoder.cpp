#include "CodecLzwEncoder.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace codec_test {
namespace {

class BitWriter {
public:
    void Write(int code, int width) {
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
    int next = 257;
    int width = 9;
    // Returns the code the entry gets, or -1 when it is over the cap.
    int Add(size_t length, bool growthAllowed, int& resets) {
        if (length > 52) return -1;
        if (next >= limit) {
            next = 257;
            width = 9;
            ++resets;
        }
        if (next >= (1 << width) - 1 && growthAllowed) ++width;
        return next++;
    }
};

}  // namespace

LzwEncodeResult LzwEncode(const QByteArray& data, int exponent, bool narrowEnd) {
    LzwEncodeResult result;
    const int limit = Limit(exponent);
    std::unordered_map<std::string, int> codes;
    std::vector<std::string> table(static_cast<size_t>(limit) + 1);
    for (int i = 0; i < 256; ++i) {
        table[static_cast<size_t>(i)] = std::string(1, static_cast<char>(i));
        codes[table[static_cast<size_t>(i)]] = i;
    }
    // Phase 1: the codes and the entries in the order the encoder makes them.
    std::vector<int> out;
    std::vector<size_t> entryLengths;
    CodeState assign{limit};
    int ignoredResets = 0;
    std::string w;
    for (char ch : data) {
        std::string wc = w + ch;
        if (codes.count(wc) != 0) {
            w = std::move(wc);
            continue;
        }
        out.push_back(codes.at(w));
        entryLengths.push_back(wc.size());
        const int resetsBefore = ignoredResets;
        const int code = assign.Add(wc.size(), true, ignoredResets);
        if (ignoredResets != resetsBefore) {
            // After a reset the width is 9 again: the entries of the earlier cycle are not used.
            for (auto it = codes.begin(); it != codes.end();) {
                it = it->second >= 257 ? codes.erase(it) : std::next(it);
            }
        }
        if (code < 0) {
            ++result.skippedEntries;
        } else {
            auto old = codes.find(table[static_cast<size_t>(code)]);
            if (code >= 257 && old != codes.end() && old->second == code) codes.erase(old);
            table[static_cast<size_t>(code)] = wc;
            codes[wc] = code;
        }
        w = std::string(1, ch);
    }
    if (!w.empty()) out.push_back(codes.at(w));

    // Phase 2: the widths as the decoder reads them (its entries lag one code behind).
    BitWriter bits;
    bits.Write(0, 8);
    bits.Write(exponent, 8);
    CodeState read{limit};
    for (size_t i = 0; i < out.size(); ++i) {
        const bool last = i + 1 == out.size();
        if (i >= 2) read.Add(entryLengths[i - 2], true, result.resets);
        result.maxWidth = std::max(result.maxWidth, read.width);
        const int nextSlot = read.next >= limit ? 257 : read.next;
        if (i >= 1 && out[i] == nextSlot && result.resets > 0) ++result.pendingCodesAfterReset;
        bits.Write(out[i], last && narrowEnd ? read.width - 1 : read.width);
    }
    // The entry after the last data code is added without growth (the near-end rule).
    if (out.size() >= 2) read.Add(entryLengths[out.size() - 2], false, result.resets);
    bits.Write(256, narrowEnd ? read.width - 1 : read.width);
    result.stream = bits.Finish();
    return result;
}

}  // namespace codec_test

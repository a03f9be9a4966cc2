#include "CodecLzwReference.h"

#include <string>
#include <vector>

#include "telvio112/GatewayConstants.h"

namespace codec_test {
namespace {

struct Reader {
    const QByteArray& bytes;
    long long byte = 0;  // byte position
    int bit = 0;         // bit position within the byte, 0 = most significant

    long long Consumed() const { return byte * 8 + bit; }
    // One code of the width; when the input has no next byte, the remaining bits are 0.
    int Read(int width) {
        int code = 0;
        for (int j = 0; j < width; ++j) {
            int value = 0;
            if (byte < bytes.size()) value = (static_cast<unsigned char>(bytes[byte]) >> (7 - bit)) & 1;
            code = code * 2 + value;
            if (++bit == 8) {
                bit = 0;
                ++byte;
            }
        }
        return code;
    }
};

}  // namespace

std::optional<QByteArray> LzwDecompressReference(const QByteArray& stream) {
    if (stream.size() < 2) return std::nullopt;
    Reader in{stream};
    in.Read(8);
    const int b = in.Read(8);
    if (b >= 32) return std::nullopt;
    // 2^b - 1 into 255..65535, then the smallest 2^k - 1 at least that large.
    long long wanted = (1LL << b) - 1;
    if (wanted > 65535) wanted = 65535;
    if (wanted < 255) wanted = 255;
    int k = 0;
    while ((1LL << k) < wanted) ++k;
    const int limit = (1 << k) - 1;

    // Entries 0 to 255 are the single bytes; every higher one is empty until it is added (the
    // table is only as long as the highest entry added so far).
    std::vector<std::string> dictionary(256);
    for (int i = 0; i < 256; ++i) dictionary[static_cast<size_t>(i)] = std::string(1, static_cast<char>(i));
    const auto entry = [&](int code) {
        return static_cast<size_t>(code) < dictionary.size() ? dictionary[static_cast<size_t>(code)] : std::string();
    };
    int next = 257;
    int width = 9;
    bool nearEnd = false;
    bool nearEndChecked = false;
    int previous = -1;
    std::string out;

    // Returns the code the entry went to, -1 when it was not added, -2 when there is no room.
    auto add = [&](const std::string& text) {
        if (text.size() > 52) return -1;
        if (next >= limit) {
            next = 257;
            width = 9;
            if (next > limit) return -2;
        }
        if (next >= (1 << width) - 1 && !nearEnd) width += 1;
        if (static_cast<size_t>(next) >= dictionary.size()) dictionary.resize(static_cast<size_t>(next) + 1);
        dictionary[static_cast<size_t>(next)] = text;
        return next++;
    };
    const long long lastIndex = stream.size() - 1;
    for (;;) {
        if (!nearEndChecked && (in.Consumed() + 2 * width) / 8 >= lastIndex) {
            nearEndChecked = true;
            nearEnd = true;
            Reader peek = in;
            peek.Read(width);
            const bool secondIsEnd = peek.Consumed() < stream.size() * 8 && peek.Read(width) == 256;
            if (!secondIsEnd) width -= 1;
        }
        if (in.Consumed() >= stream.size() * 8) return std::nullopt;  // no end code
        const int c = in.Read(width);
        if (c == 256) {
            if (previous < 0) return std::nullopt;
            return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
        }
        if (c > limit) return std::nullopt;
        if (previous < 0 && c > 255) return std::nullopt;
        const int slot = next >= limit ? 257 : next;
        std::string text;
        if (previous >= 0 && c == slot) {
            const std::string before = entry(previous);
            if (add(before + before[0]) != c) return std::nullopt;
            text = entry(c);
        } else {
            text = entry(c);
            if (text.empty()) return std::nullopt;
            if (previous >= 0 && add(entry(previous) + text[0]) == -2) return std::nullopt;
        }
        if (out.size() + text.size() > static_cast<size_t>(telvio112::constants::kMaxReplyLength)) return std::nullopt;
        out += text;
        previous = c;
    }
}

}  // namespace codec_test

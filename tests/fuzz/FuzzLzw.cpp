// LZW: the input as a stream decodes exactly as the test's own decoder decodes it (or both refuse
// it); the input as data (its first byte choosing the dictionary exponent 8 to 16 and the end
// form) encodes with the test encoder to a stream that both decoders decode back, or, with no
// room for entries, that both refuse.
//
// A short input seldom fills a dictionary, and the round trip of a text of at most 4 KiB never
// reaches the reset of a large one; yet the reset is where the decoders' rules are subtle (the
// next code and the width go back, the earlier entries stay until overwritten, a code may name the
// entry being defined while its slot still holds a text of the earlier cycle). So with bit 6 of the
// first byte set, the data is a long text made from the input instead, as long as it takes to fill
// the dictionary and cross its reset one to three times:
//   byte 0   exponent 8 + byte % 9 (lowered until the text fits kMaxLongText), bit 7 the narrow end
//   byte 1   an alphabet of 2 + byte % 255 letters (few letters make codes of the entry being
//            defined common, right after a reset too)
//   byte 2   how many times the dictionary fills: 1 + byte % 3
//   the rest the text's beginning, and the seed of the letters that follow it
// kMaxLongText keeps a run's pace: it takes exponents up to 12 with many letters, up to 10 with
// two. The stream is then also decoded with one byte overwritten behind the first reset, where a
// code may name an entry of the earlier cycle, by both decoders alike.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "FuzzSupport.h"
#include "Lzw.h"
#include "support/CodecLzwEncoder.h"
#include "support/CodecLzwReference.h"
#include "vb/VbError.h"

namespace {

constexpr int kLongMode = 0x40;
constexpr qsizetype kMaxLongText = 16 * 1024;

std::optional<QByteArray> Component(QByteArray stream) {
    try {
        telvio112::LzwDecompress(stream);
    } catch (const vb::VbError&) {
        return std::nullopt;
    }
    return stream;
}

// splitmix64: the same letters for the same input, on every machine.
struct Letters {
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
};

uint64_t Fnv1a(const QByteArray& bytes) {
    uint64_t hash = 0xCBF29CE484222325ULL;
    for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
    return hash;
}

// How long a text of random letters must be to fill a dictionary of this exponent cycles times
// and half once more: LZW's codes on such a text of k letters stand for about log_k(entries)
// letters each (at least one), and each code makes one entry.
qsizetype LongTextLength(int exponent, int letters, int cycles) {
    const int limit = (1 << std::clamp(exponent, 9, 16)) - 1;
    const double entries = limit - 257;
    const double lettersPerCode = std::max(1.0, std::log(entries) / std::log(double(letters)));
    return static_cast<qsizetype>((cycles + 0.5) * entries * lettersPerCode);
}

struct LongText {
    QByteArray text;
    int exponent;
    int cycles;
};

LongText MakeLongText(const uint8_t* data, size_t size) {
    const int letters = size > 1 ? 2 + data[1] % 255 : 2;
    const int cycles = size > 2 ? 1 + data[2] % 3 : 1;
    int exponent = 8 + data[0] % 9;
    while (exponent > 9 && LongTextLength(exponent, letters, cycles) > kMaxLongText) --exponent;
    const QByteArray body = size > 3 ? fuzz::Bytes(data + 3, size - 3) : QByteArray();
    const qsizetype length = std::max(LongTextLength(exponent, letters, cycles), body.size());
    Letters next{Fnv1a(body)};
    const int first = body.isEmpty() ? 'a' : static_cast<unsigned char>(body[0]);
    QByteArray text = body;
    text.reserve(length);
    while (text.size() < length)
        text.append(static_cast<char>((first + next.Next() % static_cast<unsigned>(letters)) & 0xFF));
    return {text, exponent, cycles};
}

// Both decoders read the stream alike.
void CompareDecoders(const QByteArray& stream, const QByteArray& input, const char* what) {
    if (Component(stream) != codec_test::LzwDecompressReference(stream))
        fuzz::Mismatch(what, input, stream == input ? QByteArray() : stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::Bytes(data, size);
    CompareDecoders(input, input, "LZW decoders disagree");

    if (size < 2) return 0;
    const bool narrowEnd = (data[0] & 0x80) != 0;
    const bool longText = (data[0] & kLongMode) != 0;
    int exponent = 8 + data[0] % 9;
    int cycles = 0;
    QByteArray text = input.mid(1);
    if (longText) {
        LongText made = MakeLongText(data, size);
        text = std::move(made.text);
        exponent = made.exponent;
        cycles = made.cycles;
    }
    codec_test::LzwEncodeResult encoded;
    try {
        encoded = codec_test::LzwEncode(text, exponent, narrowEnd);
    } catch (const std::logic_error&) {
        // The text's codes leave no end that the decoder's near-end rule reads (a reset falls
        // between the last data code and the end code, and the narrow end has no room for the
        // end code): the test encoder has no stream for it, and there is nothing to decode.
        return 0;
    }
    const std::optional<QByteArray> expected = encoded.decodable ? std::optional<QByteArray>(text) : std::nullopt;
    if (Component(encoded.stream) != expected) fuzz::Mismatch("LZW round trip fails", input, encoded.stream);
    if (codec_test::LzwDecompressReference(encoded.stream) != expected) {
        fuzz::Mismatch("LZW round trip fails in the test decoder", input, encoded.stream);
    }

    if (!longText || encoded.stream.size() < 8) return 0;
    // The first reset lies about 1 / (cycles + 0.5) of the way into the stream, or before.
    const qsizetype behindReset = static_cast<qsizetype>(encoded.stream.size() / (cycles + 0.5));
    Letters pick{Fnv1a(input) ^ 0x5A5A5A5AULL};
    QByteArray changed = encoded.stream;
    const auto span = static_cast<uint64_t>(changed.size() - behindReset);
    changed[behindReset + static_cast<qsizetype>(pick.Next() % span)] = static_cast<char>(pick.Next() & 0xFF);
    CompareDecoders(changed, input, "LZW decoders disagree on a stream changed behind its reset");
    return 0;
}

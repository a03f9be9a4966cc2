// LZW: the input as a stream decodes exactly as the test's own decoder decodes it (or both refuse
// it); the input as data (its first byte choosing the dictionary exponent 8 to 16 and the end
// form) encodes with the test encoder to a stream that both decoders decode back, or, with no
// room for entries, that both refuse.
#include "FuzzSupport.h"
#include "Lzw.h"
#include "support/CodecLzwEncoder.h"
#include "support/CodecLzwReference.h"
#include "vb/VbError.h"

namespace {

std::optional<QByteArray> Component(QByteArray stream) {
    try {
        telvio112::LzwDecompress(stream);
    } catch (const vb::VbError&) {
        return std::nullopt;
    }
    return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::Bytes(data, size);
    const std::optional<QByteArray> decoded = Component(input);
    if (decoded != codec_test::LzwDecompressReference(input)) fuzz::Mismatch("LZW decoders disagree", input);

    if (size < 2) return 0;
    const int exponent = 8 + data[0] % 9;
    const bool narrowEnd = (data[0] & 0x80) != 0;
    const QByteArray text = input.mid(1);
    const codec_test::LzwEncodeResult encoded = codec_test::LzwEncode(text, exponent, narrowEnd);
    const std::optional<QByteArray> expected = encoded.decodable ? std::optional<QByteArray>(text) : std::nullopt;
    if (Component(encoded.stream) != expected) fuzz::Mismatch("LZW round trip fails", input, encoded.stream);
    if (codec_test::LzwDecompressReference(encoded.stream) != expected) {
        fuzz::Mismatch("LZW round trip fails in the test decoder", input, encoded.stream);
    }
    return 0;
}

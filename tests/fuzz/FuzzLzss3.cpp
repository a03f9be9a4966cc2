// LZSS3: the input as a block decodes exactly as the test's own decoder decodes it (or both
// refuse it); the input as data compresses to the bytes of the plain-search compressor and
// decompresses back.
#include "FuzzSupport.h"
#include "Lzss3.h"
#include "support/CodecLzss3Reference.h"
#include "vb/VbError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::Bytes(data, size);

    const std::optional<QByteArray> expected = codec_test::Lzss3DecompressReference(input);
    QByteArray decoded = input;
    bool decodes = true;
    try {
        telvio112::Lzss3Decompress(decoded);
    } catch (const vb::VbError&) {
        decodes = false;
    }
    if (decodes != expected.has_value()) fuzz::Mismatch("one LZSS3 decoder refuses what the other decodes", input);
    if (decodes && decoded != *expected) fuzz::Mismatch("LZSS3 decoders disagree", input, decoded);

    if (input.isEmpty()) return 0;
    QByteArray block = input;
    telvio112::Lzss3Compress(block);
    if (block != codec_test::Lzss3CompressReference(input)) fuzz::Mismatch("LZSS3 block differs", input, block);
    QByteArray back = block;
    try {
        telvio112::Lzss3Decompress(back);
    } catch (const vb::VbError&) {
        fuzz::Mismatch("LZSS3 block does not decompress", input, block);
    }
    if (back != input) fuzz::Mismatch("LZSS3 round trip changes the data", input, back);
    return 0;
}

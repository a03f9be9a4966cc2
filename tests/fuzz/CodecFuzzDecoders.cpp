// libFuzzer target for the three decoders of untrusted gateway data: the frame decoder, the LZSS3
// decompressor and the LZW decoder. The first input byte picks the decoder. Not part of the build;
// run by hand with tests/fuzz/run-codec-fuzz.sh.
#include <cstddef>
#include <cstdint>

#include "FrameCodec.h"
#include "Lzss3.h"
#include "Lzw.h"
#include "vb/VbError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    QByteArray input(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    try {
        switch (data[0] % 3) {
            case 0: {
                QByteArray tag;
                bool ok = true;
                // Decoding only: a checksum mismatch would append to error.log in the component folder.
                qputenv("TELVIO112_HOME", "/nonexistent-fuzz-home/\x01");
                telvio112::ScrambleMessage(input, false, tag, ok);
                break;
            }
            case 1:
                telvio112::Lzss3Decompress(input);
                break;
            default:
                telvio112::LzwDecompress(input);
                break;
        }
    } catch (const vb::VbError&) {
        // A clean failure is the expected outcome for damaged data.
    }
    return 0;
}

#pragma once
// Test aids for LZSS3: a compressor that searches the plain way (a forward text search for ever
// longer strings, then a backward search for the nearest position of the final length), a
// decoder written apart from the component's, and a reader that lists the tokens of a block.
#include <QByteArray>
#include <optional>
#include <vector>

namespace codec_test {

QByteArray Lzss3CompressReference(const QByteArray& data);

// The decoded bytes of a block, or nothing when it is damaged. Each stream is read only within
// its own part of the block (as the component does): a flag, distance, length or literal read
// past its part, a distance beyond the output so far and an output over the reply limit are
// damage.
std::optional<QByteArray> Lzss3DecompressReference(const QByteArray& block);

struct Lzss3Token {
    bool match = false;
    int length = 1;    // 1 for a literal
    int distance = 0;  // 0 for a literal
    bool operator==(const Lzss3Token&) const = default;
};

// The tokens of a well-formed block after its first byte, without the end marker.
std::vector<Lzss3Token> Lzss3Tokens(const QByteArray& block);

}  // namespace codec_test

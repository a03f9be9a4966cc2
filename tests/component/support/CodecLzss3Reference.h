#pragma once
// Test aids for LZSS3: a compressor that searches the plain way (a forward text search for ever
// longer strings, then a backward search for the nearest position of the final length), and a
// reader that lists the tokens of a block.
#include <QByteArray>
#include <vector>

namespace codec_test {

QByteArray Lzss3CompressReference(const QByteArray& data);

struct Lzss3Token {
    bool match = false;
    int length = 1;    // 1 for a literal
    int distance = 0;  // 0 for a literal
    bool operator==(const Lzss3Token&) const = default;
};

// The tokens of a well-formed block after its first byte, without the end marker.
std::vector<Lzss3Token> Lzss3Tokens(const QByteArray& block);

}  // namespace codec_test

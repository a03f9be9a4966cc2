// The simulator's LZSS3 encoder and decoder.
#include <gtest/gtest.h>

#include <QList>
#include <QRandomGenerator>

#include "Lzss3.h"
#include "SimTestInputs.h"

using namespace gatewaysim;

namespace {

QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

int Size3(const QByteArray& b, int at) {
    return (uchar(b[at]) << 16) | (uchar(b[at + 1]) << 8) | uchar(b[at + 2]);
}

// The first byte of the literal stream.
int WindowByte(const QByteArray& block) {
    const int n0 = Size3(block, 0), n2 = Size3(block, 3);
    return uchar(block[n0 + 7 + 2 * n2 + 4 + n2 + 1]);
}

}  // namespace

TEST(Lzss3, GoldenBlocks) {
    EXPECT_EQ(Lzss3Compress("abcabcabcabcX"), Hex("0000000000002800030000061061626358"));
    EXPECT_EQ(Lzss3Compress(QByteArray(600, '\0')), Hex("000000000002F00001000100010000FFFF501000"));
    EXPECT_EQ(Lzss3Decompress(Hex("0000000000002800030000061061626358")), "abcabcabcabcX");
    EXPECT_EQ(Lzss3Decompress(Hex("000000000002F00001000100010000FFFF501000")), QByteArray(600, '\0'));
}

TEST(Lzss3, RoundTrips) {
    QRandomGenerator random(42);
    QByteArray noise(5000, '\0');
    for (char& c : noise) c = static_cast<char>(random.bounded(256));
    QByteArray text;
    for (int i = 0; i < 2000; ++i) text += "Feedback OK=ref" + QByteArray::number(i % 37) + "\t0\t15122026101010\r\n";
    QByteArray farRepeat = noise + QByteArray(16000, 'x') + noise.left(300);  // repeat just inside the window
    QByteArray beyond = noise + QByteArray(17000, 'y') + noise.left(300);     // first copy out of reach
    const QList<QByteArray> inputs = {"a",           "ab",  "abc", "abcd",    "aaaa", "aaaaa",
                                      "Feedback OK", noise, text,  farRepeat, beyond, QByteArray(70000, 'z')};
    for (const QByteArray& input : inputs) {
        const QByteArray block = Lzss3Compress(input);
        EXPECT_EQ(Lzss3Decompress(block), input) << input.left(20).toHex().constData();
        EXPECT_EQ(WindowByte(block), 16);
    }
    EXPECT_LT(Lzss3Compress(text).size(), text.size() / 5);
}

TEST(Lzss3, BlockWithoutMatchesKeepsTheStreamSizeRule) {
    // No three bytes repeat: the distance stream still holds 2 x N2 + 4 = 4 bytes.
    const QByteArray block = Lzss3Compress("Feedback OK");
    EXPECT_EQ(block, Hex("000001000000"
                         "0020"
                         "00000000"
                         "00"
                         "10") +
                         "Feedback OK");
    EXPECT_EQ(Lzss3Decompress(block), "Feedback OK");
}

TEST(Lzss3, RefusesBrokenInput) {
    EXPECT_THROW(Lzss3Compress(QByteArray()), std::invalid_argument);
    EXPECT_THROW(Lzss3Decompress(Hex("0000")), std::invalid_argument);
    // A distance reaching before the first byte.
    EXPECT_THROW(Lzss3Decompress(Hex("0000000000008000050000001061")), std::invalid_argument);
    // Streams cut short.
    EXPECT_THROW(Lzss3Decompress(Hex("0000100000002800030000")), std::invalid_argument);
}

// The output is bounded while it is decoded: a block of a few bytes per 258 of output stops at
// the bound, with its own error, and one that reaches the bound exactly decodes.
TEST(Lzss3, DecodesUpToItsBoundAndNoFurther) {
    const QByteArray block = simtest::Lzss3BlockOfZeros(1 + 258 * 4);
    EXPECT_EQ(Lzss3Decompress(block, 1 + 258 * 4), QByteArray(1 + 258 * 4, '\0'));
    EXPECT_THROW(Lzss3Decompress(block, 258 * 4), std::length_error);
    const qsizetype big = Lzss3Decompress(simtest::Lzss3BlockOfZeros(1 << 20), 1 << 21).size();
    EXPECT_TRUE(big >= (1 << 20) && big < (1 << 20) + 258) << big;
}

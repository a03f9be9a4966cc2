// The simulator's LZW encoder and decoder.
#include <gtest/gtest.h>

#include <QList>
#include <QRandomGenerator>

#include "Lzw.h"
#include "SimTestInputs.h"

using namespace gatewaysim;

TEST(Lzw, GoldenStreamDecodes) {
    // Codes 97, 98, 257, 259, 98, 256 in nine bits; 259 arrives as the next free code.
    EXPECT_EQ(LzwDecompress(QByteArray::fromHex("000C3098A030331400")), "abababab");
}

TEST(Lzw, EncoderWritesTheGoldenStream) {
    EXPECT_EQ(LzwCompress("abababab", 12).toHex(), QByteArray("000c3098a030331400"));
}

TEST(Lzw, RoundTripsOverEveryDictionarySize) {
    QRandomGenerator random(7);
    QByteArray words;
    const QList<QByteArray> vocabulary = {"Feedback OK", "\t", "\r\n", "15122026", "000", "ref", "-1", "0", "1"};
    while (words.size() < 60000)
        words += vocabulary[random.bounded(vocabulary.size())] + QByteArray::number(random.bounded(50));
    QByteArray noise(20000, '\0');
    for (char& c : noise) c = static_cast<char>(random.bounded(256));
    const QList<QByteArray> inputs = {
        "a", "ab", "aaa", "abababab", QByteArray(5000, 'q'), words, noise, words.left(1000) + noise.left(3000)};
    for (int exponent = 9; exponent <= 16; ++exponent) {
        for (const QByteArray& input : inputs) {
            QByteArray stream;
            ASSERT_NO_THROW(stream = LzwCompress(input, exponent)) << exponent << " " << input.size();
            EXPECT_EQ(static_cast<unsigned char>(stream[1]), exponent);
            EXPECT_EQ(LzwDecompress(stream), input) << exponent << " " << input.size();
        }
    }
    // Text compresses; limit 511 resets the dictionary many times over this input.
    EXPECT_LT(LzwCompress(words, 12).size(), words.size() / 2);
}

TEST(Lzw, EveryEndingAroundADictionaryResetDecodes) {
    // Inputs of every length across the first reset of the 511 limit: the end lands just before,
    // on and after the reset, where the reader's near-end peek decides the last widths.
    QRandomGenerator random(11);
    QByteArray base(1200, '\0');
    for (char& c : base) c = static_cast<char>('a' + random.bounded(3));
    for (int length = 500; length <= 1200; ++length) {
        const QByteArray input = base.left(length);
        ASSERT_EQ(LzwDecompress(LzwCompress(input, 9)), input) << length;
    }
}

TEST(Lzw, RefusesBrokenStreams) {
    EXPECT_THROW(LzwCompress(QByteArray()), std::invalid_argument);
    EXPECT_THROW(LzwDecompress(QByteArray("\x00", 1)), std::invalid_argument);
    // Header byte 1 of 32 or more.
    EXPECT_THROW(LzwDecompress(QByteArray::fromHex("0020308000")), std::invalid_argument);
    // A first code that is an entry (257), in nine bits: 1 0000 0001.
    EXPECT_THROW(LzwDecompress(QByteArray::fromHex("000C80800000")), std::invalid_argument);
    // The end code first: nothing to return.
    EXPECT_THROW(LzwDecompress(QByteArray::fromHex("000C800000")), std::invalid_argument);
    // Codes without an end code.
    const QByteArray stream = LzwCompress(QByteArray(3000, 'x') + "yz", 12);
    EXPECT_THROW(LzwDecompress(stream.left(stream.size() / 2)), std::invalid_argument);
}

// The output is bounded while it is decoded: each code of 9 bits may stand for 52 bytes.
TEST(Lzw, DecodesUpToItsBoundAndNoFurther) {
    const QByteArray stream = simtest::LzwStreamOfZeros(10000);
    const QByteArray all = LzwDecompress(stream);
    EXPECT_GE(all.size(), 10000);
    EXPECT_EQ(all, QByteArray(all.size(), '\0'));
    EXPECT_EQ(LzwDecompress(stream, all.size()), all);
    EXPECT_THROW(LzwDecompress(stream, all.size() - 1), std::length_error);
}

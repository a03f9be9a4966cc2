#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>

#include "Lzw.h"
#include "support/CodecLzwEncoder.h"
#include "support/CodecLzwReference.h"
#include "vb/VbError.h"

namespace telvio112 {
namespace {

using codec_test::LzwDecompressReference;
using codec_test::LzwEncode;

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(static_cast<char>(v));
    return out;
}

// Header bytes 0 and exponent, then the codes in the given widths, MSB first, zero-filled.
QByteArray Pack(int exponent, const std::vector<std::pair<int, int>>& codes) {
    QByteArray out = Bytes({0, exponent});
    unsigned pending = 0;
    int count = 0;
    for (const auto& [code, width] : codes) {
        for (int b = width - 1; b >= 0; --b) {
            pending = (pending << 1) | ((code >> b) & 1);
            if (++count == 8) {
                out.append(static_cast<char>(pending));
                pending = 0;
                count = 0;
            }
        }
    }
    if (count > 0) out.append(static_cast<char>(pending << (8 - count)));
    return out;
}

QByteArray Decoded(QByteArray data) {
    LzwDecompress(data);
    return data;
}

int ErrorNumber(QByteArray data) {
    try {
        LzwDecompress(data);
    } catch (const vb::VbError& e) {
        return e.Number();
    }
    return 0;
}

QByteArray Text(std::mt19937& rng, qsizetype size, int alphabet) {
    QByteArray out(size, '\0');
    for (char& c : out) c = static_cast<char>('a' + rng() % static_cast<unsigned>(alphabet));
    return out;
}

TEST(Lzw, KnownStream) {
    const QByteArray stream = Bytes({0x00, 0x0C, 0x30, 0x98, 0xA0, 0x30, 0x33, 0x14, 0x00});
    EXPECT_EQ(stream, Pack(12, {{97, 9}, {98, 9}, {257, 9}, {259, 9}, {98, 9}, {256, 9}}));
    EXPECT_EQ(Decoded(stream), "abababab");
}

TEST(Lzw, RoundTripsThroughWidthsResetsAndTheEntryCap) {
    std::mt19937 rng(3);
    struct Case {
        const char* what;
        QByteArray data;
        int exponent;
        int minResets = 0;
        int maxWidth = 0;  // 0: not checked
        bool skipsEntries = false;
    };
    const Case cases[] = {
        {"short text", "Feedback OK=1\t2\t3", 12},
        {"single byte", "x", 12},
        {"every byte",
         [] {
             QByteArray all;
             for (int i = 0; i < 256; ++i) all.append(static_cast<char>(i));
             return all + all;
         }(),
         12},
        {"limit 511 with resets", Text(rng, 6000, 6), 9, 2},
        {"limit 4095", Text(rng, 40000, 10), 12},
        {"limit 65535", Text(rng, 600000, 26), 20, 0, 16},
        {"long run", QByteArray(5000, 'a'), 12, 0, 0, true},
        // Far past the entries of 52 bytes: an entry of 53 would move every later code.
        {"very long run", QByteArray(60000, 'a'), 12, 0, 0, true},
        {"very long run, limit 511", QByteArray(60000, 'a'), 9, 0, 0, true},
    };
    for (const Case& c : cases) {
        const codec_test::LzwEncodeResult encoded = LzwEncode(c.data, c.exponent);
        EXPECT_EQ(Decoded(encoded.stream), c.data) << c.what;
        EXPECT_EQ(LzwDecompressReference(encoded.stream), c.data) << c.what;
        EXPECT_GE(encoded.resets, c.minResets) << c.what;
        if (c.maxWidth != 0) {
            EXPECT_EQ(encoded.maxWidth, c.maxWidth) << c.what;
        }
        EXPECT_EQ(encoded.skippedEntries > 0, c.skipsEntries) << c.what;
    }
}

TEST(Lzw, EveryDictionaryExponentFromEightToSixteen) {
    std::mt19937 rng(5);
    const QByteArray text = Text(rng, 20000, 12);
    for (int exponent = 8; exponent <= 16; ++exponent) {
        SCOPED_TRACE(exponent);
        for (const QByteArray& data : {text, QByteArray("z"), QByteArray(3000, 'q')}) {
            const codec_test::LzwEncodeResult encoded = LzwEncode(data, exponent);
            EXPECT_EQ(static_cast<uint8_t>(encoded.stream[1]), exponent);
            if (encoded.decodable) {
                EXPECT_EQ(Decoded(encoded.stream), data);
                EXPECT_EQ(LzwDecompressReference(encoded.stream), data);
            } else {
                // A limit of 255 leaves no room for the entry that a second code adds.
                EXPECT_EQ(exponent, 8);
                EXPECT_GT(data.size(), 1);
                EXPECT_EQ(ErrorNumber(encoded.stream), 9);
                EXPECT_EQ(LzwDecompressReference(encoded.stream), std::nullopt);
            }
        }
    }
}

TEST(Lzw, EntriesRightAtTheLengthCap) {
    // Codes 257..307 define runs of 2..52 a's (each code the entry being defined). The repeated
    // 307 and the 98 after it would make entries of 53 bytes: none is added, so the second 98
    // defines "bb" at 308, which the last code uses.
    std::vector<std::pair<int, int>> codes = {{97, 9}};
    for (int code = 257; code <= 307; ++code) codes.push_back({code, 9});
    for (int code : {307, 98, 98, 308, 256}) codes.push_back({code, 9});
    const QByteArray stream = Pack(12, codes);
    const QByteArray expected = QByteArray(1378 + 52, 'a') + "bbbb";
    EXPECT_EQ(Decoded(stream), expected);
    EXPECT_EQ(LzwDecompressReference(stream), expected);
}

TEST(Lzw, CodeOfTheEntryBeingDefinedAfterAReset) {
    // Two letters make "cScSc" common; the slot of such a code still holds an older text.
    std::mt19937 rng(21);
    int pending = 0;
    for (int round = 0; round < 20; ++round) {
        const QByteArray data = Text(rng, 4000, 2);
        const codec_test::LzwEncodeResult encoded = LzwEncode(data, 9);
        pending += encoded.pendingCodesAfterReset;
        EXPECT_EQ(Decoded(encoded.stream), data) << round;
        EXPECT_EQ(LzwDecompressReference(encoded.stream), data) << round;
    }
    EXPECT_GT(pending, 0);
}

TEST(Lzw, TheFirstCodeAfterTheDictionaryFilledCanBeTheEntryBeingDefined) {
    // Limit 511: "a", then 254 codes that fill slots 257 to 510 ("ab", "ba", ... the last code is
    // "a"). The next code is 257, the slot the first entry of the new cycle goes to: it is "a"
    // and its own first byte, not "ab" that the slot still holds from the cycle before.
    std::vector<std::pair<int, int>> codes = {{97, 9}};
    for (int k = 1; k <= 254; ++k) codes.push_back({k % 2 ? 98 : 97, 9});
    for (int code : {257, 256}) codes.push_back({code, 9});
    const QByteArray stream = Pack(9, codes);
    QByteArray expected = "a";
    for (int k = 0; k < 127; ++k) expected += "ba";
    expected += "aa";
    EXPECT_EQ(LzwDecompressReference(stream), expected);
    EXPECT_EQ(Decoded(stream), expected);
}

TEST(Lzw, LastCodesOneBitNarrowerAreRead) {
    // Data of every length over a range, for each code width the end can have: the streams whose
    // near-end check finds no end code after the next code end one bit narrower.
    std::mt19937 rng(8);
    std::map<int, int> narrowByWidth;
    const struct {
        int fromSize;
        int sizes;
    } ranges[] = {{700, 24}, {3000, 24}, {8000, 16}, {14000, 16}, {30000, 8}, {160000, 4}};
    for (const auto& range : ranges) {
        const QByteArray base = Text(rng, range.fromSize + range.sizes, 8);
        for (int size = range.fromSize; size < range.fromSize + range.sizes; ++size) {
            const QByteArray data = base.left(size);
            const codec_test::LzwEncodeResult narrow = LzwEncode(data, 16, true);
            EXPECT_EQ(Decoded(narrow.stream), data) << size;
            EXPECT_EQ(LzwDecompressReference(narrow.stream), data) << size;
            if (narrow.narrow) ++narrowByWidth[narrow.narrowWidth];
            const codec_test::LzwEncodeResult normal = LzwEncode(data, 16, false);
            EXPECT_EQ(Decoded(normal.stream), data) << size;
            EXPECT_EQ(LzwDecompressReference(normal.stream), data) << size;
        }
    }
    for (int width : {10, 11, 12, 13, 14, 16}) EXPECT_GT(narrowByWidth[width], 0) << width;
}

TEST(Lzw, DamagedStreamsFail) {
    const struct {
        const char* what;
        QByteArray stream;
        int error;
    } cases[] = {
        {"empty", QByteArray(), 9},
        {"header only half", Bytes({0}), 9},
        {"exponent 32", Pack(32, {{97, 9}, {256, 9}}), 6},
        {"end code first", Pack(12, {{256, 9}}), 9},
        {"first code not a byte", Pack(12, {{257, 9}, {256, 9}}), 9},
        {"code ahead of the next entry", Pack(12, {{97, 9}, {300, 9}, {256, 9}}), 9},
        {"no end code", Pack(12, {{97, 9}, {98, 9}}), 9},
        {"limit 255 needs an entry", Pack(8, {{97, 9}, {98, 9}, {256, 9}}), 9},
        {"the entry being defined would pass the length cap",
         [] {
             // Codes 257 to 307 define runs of 2 to 52 a's; 308 right after 307 would be 53.
             std::vector<std::pair<int, int>> codes = {{97, 9}};
             for (int code = 257; code <= 308; ++code) codes.push_back({code, 9});
             codes.push_back({256, 9});
             return Pack(12, codes);
         }(),
         9},
        {"header bytes only", Bytes({0, 12}), 9},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorNumber(c.stream), c.error) << c.what;

    // A limit of 255 decodes data that needs no entry.
    EXPECT_EQ(Decoded(Pack(8, {{97, 9}, {256, 9}})), "a");
    EXPECT_EQ(Decoded(Pack(31, {{97, 9}, {256, 9}})), "a");

    const QByteArray stream = Bytes({0x00, 0x0C, 0x30, 0x98, 0xA0, 0x30, 0x33, 0x14, 0x00});
    for (qsizetype n = 0; n < stream.size(); ++n) EXPECT_NE(ErrorNumber(stream.left(n)), 0) << n;
}

TEST(Lzw, MutatedStreamsDecodeAsTheReferenceDecoderDoes) {
    std::mt19937 rng(17);
    const QByteArray base = LzwEncode(Text(rng, 4000, 12), 12).stream;
    for (int round = 0; round < 2000; ++round) {
        QByteArray mutated = base;
        for (int i = 0; i < 3; ++i) mutated[2 + rng() % (mutated.size() - 2)] = static_cast<char>(rng());
        if (round % 5 == 0) mutated[1] = static_cast<char>(rng() % 40);
        if (round % 3 == 0) mutated.truncate(rng() % mutated.size());
        const std::optional<QByteArray> expected = LzwDecompressReference(mutated);
        try {
            LzwDecompress(mutated);
            ASSERT_TRUE(expected.has_value()) << round;
            ASSERT_EQ(mutated, *expected) << round;
        } catch (const vb::VbError&) {
            ASSERT_FALSE(expected.has_value()) << round;
        }
    }
}

TEST(Lzw, OutputIsBoundedByTheLimit) {
    const QByteArray stream = LzwEncode(QByteArray(100'000, 'z'), 12).stream;
    QByteArray exact = stream;
    LzwDecompress(exact, 100'000);
    EXPECT_EQ(exact.size(), 100'000);
    QByteArray over = stream;
    EXPECT_THROW(LzwDecompress(over, 99'999), vb::VbError);
}

}  // namespace
}  // namespace telvio112

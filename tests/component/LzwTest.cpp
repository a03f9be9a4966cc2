#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "Lzw.h"
#include "support/CodecLzwEncoder.h"
#include "vb/VbError.h"

namespace telvio112 {
namespace {

using codec_test::LzwEncode;

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(static_cast<char>(v));
    return out;
}

// Header bytes 0 and exponent, then the codes in the given widths, MSB first, zero-filled.
QByteArray Pack(int exponent, std::initializer_list<std::pair<int, int>> codes) {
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
        {"limit 511 with resets", Text(rng, 6000, 6), 9},
        {"limit 4095", Text(rng, 40000, 10), 12},
        {"limit 65535", Text(rng, 600000, 26), 20},
        {"long run", QByteArray(5000, 'a'), 12},
    };
    for (const Case& c : cases) {
        const codec_test::LzwEncodeResult encoded = LzwEncode(c.data, c.exponent);
        EXPECT_EQ(Decoded(encoded.stream), c.data) << c.what;
        if (c.exponent == 9) {
            EXPECT_GE(encoded.resets, 2) << c.what;
        }
        if (c.exponent == 20) {
            EXPECT_EQ(encoded.maxWidth, 16) << c.what;
        }
        if (c.data.size() == 5000) {
            EXPECT_GT(encoded.skippedEntries, 0) << c.what;
        }
    }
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
    }
    EXPECT_GT(pending, 0);
}

TEST(Lzw, LastCodesOneBitNarrowerAreRead) {
    std::mt19937 rng(8);
    int checked = 0;
    for (int size = 3000; size < 3040; ++size) {
        const QByteArray data = Text(rng, size, 8);
        const codec_test::LzwEncodeResult narrow = LzwEncode(data, 12, true);
        const QByteArray normal = LzwEncode(data, 12, false).stream;
        // Only streams whose end leaves the near-end point right before the last data code.
        if (narrow.stream.size() == normal.size()) continue;
        ++checked;
        EXPECT_EQ(Decoded(narrow.stream), data) << size;
        EXPECT_EQ(Decoded(normal), data) << size;
    }
    EXPECT_GT(checked, 0);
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
        {"header bytes only", Bytes({0, 12}), 9},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorNumber(c.stream), c.error) << c.what;

    // A limit of 255 decodes data that needs no entry.
    EXPECT_EQ(Decoded(Pack(8, {{97, 9}, {256, 9}})), "a");
    EXPECT_EQ(Decoded(Pack(31, {{97, 9}, {256, 9}})), "a");

    const QByteArray stream = Bytes({0x00, 0x0C, 0x30, 0x98, 0xA0, 0x30, 0x33, 0x14, 0x00});
    for (qsizetype n = 0; n < stream.size(); ++n) EXPECT_NE(ErrorNumber(stream.left(n)), 0) << n;
}

TEST(Lzw, MutatedStreamsNeverCrash) {
    std::mt19937 rng(17);
    const QByteArray base = LzwEncode(Text(rng, 4000, 12), 12).stream;
    for (int round = 0; round < 2000; ++round) {
        QByteArray mutated = base;
        for (int i = 0; i < 3; ++i) mutated[2 + rng() % (mutated.size() - 2)] = static_cast<char>(rng());
        if (round % 5 == 0) mutated[1] = static_cast<char>(rng() % 40);
        if (round % 3 == 0) mutated.truncate(rng() % mutated.size());
        try {
            LzwDecompress(mutated);
        } catch (const vb::VbError&) {
        }
    }
}

}  // namespace
}  // namespace telvio112

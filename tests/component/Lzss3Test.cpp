/*
 * Checks the Lzss3 compressor and decompressor against hand-written blocks and a separate
 * reference codec. Both functions under test change their argument in place and report bad input
 * by throwing vb::VbError, so small helpers take a copy and return the result. A shared check
 * compares the packed bytes with the reference's and then decodes them with both decoders. Where
 * the choice of a match matters, the packed block is opened into tokens instead. Generators have
 * fixed seeds, so adding a draw changes the data that later draws in the same test produce.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "Lzss3.h"
#include "support/CodecLzss3Reference.h"
#include "vb/VbError.h"

namespace telvio112 {
namespace {

using codec_test::Lzss3CompressReference;
using codec_test::Lzss3Token;
using codec_test::Lzss3Tokens;

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(static_cast<char>(v));
    return out;
}

QByteArray Compressed(QByteArray data) {
    Lzss3Compress(data);
    return data;
}

QByteArray Decompressed(QByteArray data) {
    Lzss3Decompress(data);
    return data;
}

// The alphabet sets how repetitive the text is: 1 gives a single run of 'a', 26 makes three-byte
// repeats rare. It is a divisor, so it must not be 0.
QByteArray Random(std::mt19937& rng, qsizetype size, int alphabet) {
    QByteArray out(size, '\0');
    for (char& c : out) c = static_cast<char>('a' + static_cast<int>(rng() % static_cast<unsigned>(alphabet)));
    return out;
}

QByteArray RandomBinary(std::mt19937& rng, qsizetype size) {
    QByteArray out(size, '\0');
    for (char& c : out) c = static_cast<char>(rng());
    return out;
}

// Numbered request-like items: length prefixes, phone numbers and short personal texts.
QByteArray RequestLike(std::mt19937& rng, qsizetype size) {
    static const char* names[] = {"Anna", "Bernd", "Carla", "Dieter", "Eva", "Frank"};
    QByteArray out;
    for (int i = 0; out.size() < size; ++i) {
        // The sum lies between 100000000 and 999999999, so the number has nine digits and the
        // whole value is 14 characters long.
        const QByteArray number = "00491" + QByteArray::number(static_cast<qulonglong>(rng() % 900000000 + 100000000));
        const QByteArray text = "Hallo " + QByteArray(names[rng() % 6]) + ", Ihr Termin am " +
                                QByteArray::number(rng() % 28 + 1) + ". ist bestaetigt.";
        for (const QByteArray& value : {number, "REF_" + QByteArray::number(i), text}) {
            // The length byte counts the "08" as well as the value: a 14-character number is
            // announced as 16.
            out += QByteArray(3, '\0') + static_cast<char>(value.size() + 2) + "08" + value;
        }
    }
    // The loop appends whole items and so overshoots; the cut gives the exact size and may fall
    // inside an item.
    out.truncate(size);
    return out;
}

// A failed ASSERT leaves only this helper, so the calling test goes on with its next data.
// Comparing the packed bytes comes first, as a round trip alone would also accept a different but
// valid choice of matches.
void ExpectSameAsReferenceAndRoundTrip(const QByteArray& data, const char* what) {
    const QByteArray fast = Compressed(data);
    ASSERT_EQ(fast, Lzss3CompressReference(data)) << what << " size " << data.size();
    ASSERT_EQ(Decompressed(fast), data) << what << " size " << data.size();
    ASSERT_EQ(codec_test::Lzss3DecompressReference(fast), data) << what << " size " << data.size();
}

TEST(Lzss3, KnownBlocks) {
    const QByteArray abc = "abcabcabcabcX";
    // Six header bytes, then flags 0x28 = 00101: literals b and c, a match, literal X, and the
    // match flag of the end marker. The first literal has no flag. The distances are 3 and 0, the
    // latter being the end marker; the length byte 6 means 9, as 3 is subtracted. The literals a,
    // b, c, X close the block.
    const QByteArray abcBlock = Bytes({0, 0, 0, 0, 0, 0, 0x28, 0, 3, 0, 0, 6, 0x10, 0x61, 0x62, 0x63, 0x58});
    EXPECT_EQ(Compressed(abc), abcBlock);
    EXPECT_EQ(Decompressed(abcBlock), abc);

    const QByteArray zeros(600, '\0');
    // One literal and three matches at distance 1 give 1 + 258 + 258 + 83 = 600. Header byte 5
    // holds the number of length bytes less one, and the lengths 0xFF, 0xFF, 0x50 are 255, 255 and
    // 80, each plus 3.
    const QByteArray zeroBlock = Bytes({0, 0, 0, 0, 0, 2, 0xF0, 0, 1, 0, 1, 0, 1, 0, 0, 0xFF, 0xFF, 0x50, 0x10, 0});
    EXPECT_EQ(Compressed(zeros), zeroBlock);
    EXPECT_EQ(Decompressed(zeroBlock), zeros);
    EXPECT_EQ(Lzss3Tokens(zeroBlock), (std::vector<Lzss3Token>{{true, 258, 1}, {true, 258, 1}, {true, 83, 1}}));
}

TEST(Lzss3, BlocksWithoutAnyMatchDecode) {
    // The distance stream holds the end marker and two padding bytes, the length stream one zero.
    EXPECT_EQ(Compressed("Z"), Bytes({0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0x10, 'Z'}));
    EXPECT_EQ(Compressed("abcd"), Bytes({0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0x10, 'a', 'b', 'c', 'd'}));
    QByteArray distinct;
    for (int i = 0; i < 256; ++i) distinct.append(static_cast<char>(i));
    // "aaaa" repeats itself but still packs as literals: after the first byte only three are left,
    // too few for a search.
    for (const QByteArray& data :
         {QByteArray("Z"), QByteArray("ab"), QByteArray("abcd"), QByteArray("aaaa"), distinct}) {
        ExpectSameAsReferenceAndRoundTrip(data, "no match");
    }
    // 256 literals give 255 tokens, because the token list leaves out the flagless first literal,
    // and the end marker too.
    EXPECT_TRUE(Lzss3Tokens(Compressed(distinct)).size() == 255);
}

TEST(Lzss3, EmptyInputRaises) {
    QByteArray empty;
    EXPECT_THROW(Lzss3Compress(empty), vb::VbError);
}

TEST(Lzss3, LongestThenNearestAtTheWindowEdge) {
    std::mt19937 rng(11);
    const QByteArray pattern = "<PATTERN-0123456789>";
    for (qsizetype distance : {qsizetype{16385}, qsizetype{16386}}) {
        // The filler is shortened by the pattern's own length, so the two copies start exactly the
        // given distance apart.
        QByteArray data = "#" + pattern + RandomBinary(rng, distance - pattern.size()) + pattern + "tail";
        ASSERT_EQ(data.indexOf(pattern, 2), 1 + distance);
        const QByteArray block = Compressed(data);
        bool found = false;
        for (const Lzss3Token& t : Lzss3Tokens(block)) {
            EXPECT_LE(t.distance, 16385);
            // The length may exceed the pattern's, since a random byte beside the first copy can
            // happen to fit and extend the match.
            if (t.match && t.distance == distance && t.length >= pattern.size()) found = true;
        }
        EXPECT_EQ(found, distance == 16385) << distance;
        ExpectSameAsReferenceAndRoundTrip(data, "window edge");
    }
    // Two equally long candidates: the nearer one wins.
    const QByteArray twice = "xyzQ1xyzR2xyz3";
    // The tokens from index 0 are y, z, Q, 1, the match for the second xyz, R, 2, and at index 7
    // the match for the third. Its candidates lie 5 and 10 bytes back.
    EXPECT_EQ(Lzss3Tokens(Compressed(twice)).at(7), (Lzss3Token{true, 3, 5}));
    // A longer match further back beats a shorter nearer one.
    EXPECT_EQ(Lzss3Tokens(Compressed("xyzQ1xyzR2xyzQ")).back(), (Lzss3Token{true, 4, 10}));
}

TEST(Lzss3, MatchesMayReachTheLastByte) {
    const QByteArray data = "abcdefabcdef";
    const std::vector<Lzss3Token> tokens = Lzss3Tokens(Compressed(data));
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(tokens.back(), (Lzss3Token{true, 6, 6}));
    // Four bytes left: still searched; three left: literals only.
    EXPECT_EQ(Lzss3Tokens(Compressed("abcdXabcd")).back(), (Lzss3Token{true, 4, 5}));
    EXPECT_EQ(Lzss3Tokens(Compressed("abcXabc")).back(), (Lzss3Token{}));
    for (const QByteArray& d : {data, QByteArray("abcdXabcd"), QByteArray("abcXabc")}) {
        ExpectSameAsReferenceAndRoundTrip(d, "tail");
    }
}

TEST(Lzss3, SameBytesAsThePlainSearch) {
    std::mt19937 rng(2026);
    for (int round = 0; round < 60; ++round) {
        // Sizes start at 1 because empty input throws.
        const qsizetype size = 1 + static_cast<qsizetype>(rng() % (round < 40 ? 300 : 6000));
        ExpectSameAsReferenceAndRoundTrip(Random(rng, size, 1 + round % 5), "small alphabet");
        ExpectSameAsReferenceAndRoundTrip(RandomBinary(rng, size), "binary");
    }
    ExpectSameAsReferenceAndRoundTrip(RequestLike(rng, 40000), "request-like");
    // Runs, periodic text around the 258 cap, and text longer than the window.
    QByteArray runs;
    // Lengths sit on both sides of one and two full matches: a run of 259 fits one literal and a
    // match of 258, while 260 leaves a byte over. Neighbouring runs get different letters, so they
    // don't merge.
    for (int len : {1, 2, 3, 4, 257, 258, 259, 260, 516, 517, 1000})
        runs += QByteArray(len, static_cast<char>('A' + len % 26));
    ExpectSameAsReferenceAndRoundTrip(runs, "runs");
    QByteArray periodic;
    for (int i = 0; i < 2000; ++i) periodic += QByteArray::number(i % 7) + "ab";
    ExpectSameAsReferenceAndRoundTrip(periodic, "periodic");
    const QByteArray base = Random(rng, 300, 26);
    // The second copy of base starts 17300 bytes after the first, outside the window of 16385; the
    // third is only 300 bytes behind the second.
    ExpectSameAsReferenceAndRoundTrip(base + Random(rng, 17000, 4) + base + base, "far repeat");
}

TEST(Lzss3, DamagedBlocksFailCleanly) {
    const QByteArray abcBlock = Compressed("abcabcabcabcX");
    const QByteArray zeroBlock = Compressed(QByteArray(600, '\0'));
    std::mt19937 rng(5);
    const QByteArray requestBlock = Compressed(RequestLike(rng, 3000));
    // Every strict prefix.
    for (const QByteArray& block : {abcBlock, zeroBlock, requestBlock}) {
        for (qsizetype n = 0; n < block.size(); ++n) {
            QByteArray prefix = block.left(n);
            EXPECT_THROW(Lzss3Decompress(prefix), vb::VbError) << n;
        }
    }
    auto expectFails = [](QByteArray block, const char* what) {
        try {
            Lzss3Decompress(block);
            ADD_FAILURE() << what;
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number(), 9) << what;
            EXPECT_FALSE(e.Description().isEmpty());
        }
    };
    // Offsets in this block: 0 to 5 header, 6 flags, 7 and 8 the first distance with its low byte
    // last.
    QByteArray bad = abcBlock;
    bad[8] = 4;  // the first match reaches back four bytes, but only three are decoded
    expectFails(bad, "distance beyond the output");
    bad = abcBlock;
    // Eight clear flags ask for eight more literals, but only b, c and X follow the first one.
    bad[6] = 0;  // no match flag at all: literals run out
    expectFails(bad, "flags without end marker");
    bad = zeroBlock;
    bad[5] = 0;  // fewer lengths announced than matches
    // 0xE0 sets three match flags, while the header now announces a single length byte.
    bad[6] = static_cast<char>(0xE0);
    expectFails(bad, "length stream overrun");
    bad = abcBlock;
    bad[2] = static_cast<char>(0xFF);  // header announces a huge flag stream
    expectFails(bad, "header beyond the block");
    expectFails(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}), "header overflow");
}

TEST(Lzss3, MutatedBlocksDecodeAsTheReferenceDecoderDoes) {
    std::mt19937 rng(99);
    const QByteArray original = RequestLike(rng, 5000);
    const QByteArray block = Compressed(original);
    int decoded = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray mutated = block;
        const int changes = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < changes; ++i) mutated[rng() % mutated.size()] = static_cast<char>(rng());
        if (rng() % 4 == 0) mutated.truncate(rng() % mutated.size());
        // The reference has to run first, because the decoder under test overwrites the block.
        const std::optional<QByteArray> expected = codec_test::Lzss3DecompressReference(mutated);
        try {
            Lzss3Decompress(mutated);
            ASSERT_TRUE(expected.has_value()) << round;
            ASSERT_EQ(mutated, *expected) << round;
            ++decoded;
        } catch (const vb::VbError&) {
            ASSERT_FALSE(expected.has_value()) << round;
        }
    }
    // Guards the test itself: if nearly all the mutated blocks were refused, the comparison of
    // decoded bytes would hardly be exercised.
    EXPECT_GT(decoded, 100);
}

TEST(Lzss3, OutputIsBoundedByTheLimit) {
    // A run expands about eighty-fold; the decoder stops at the limit instead of growing on.
    const QByteArray block = Compressed(QByteArray(1'000'000, 'z'));
    // One literal, 3875 matches of 258 and one of 249 make up the million bytes. At two distance
    // bytes, a length byte and a flag bit for each match, that is about 12,000 bytes.
    ASSERT_LT(block.size(), 20'000);
    QByteArray exact = block;
    Lzss3Decompress(exact, 1'000'000);
    EXPECT_EQ(exact, QByteArray(1'000'000, 'z'));
    QByteArray over = block;
    try {
        // The limit is inclusive: a million bytes pass at 1'000'000 and fail when it is one lower.
        Lzss3Decompress(over, 999'999);
        ADD_FAILURE() << "no failure";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 9);
        EXPECT_TRUE(e.Description().contains(QStringLiteral("limit")));
    }
}

}  // namespace
}  // namespace telvio112

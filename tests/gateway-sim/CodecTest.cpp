// The simulator's frame codec, frame reader, request items and login response.
#include <gtest/gtest.h>

#include "FrameCodec.h"
#include "FrameReader.h"
#include "LoginCheck.h"
#include "RequestItems.h"
#include "telvio112/GatewayConstants.h"

using namespace gatewaysim;

namespace {

// Taking ints lets callers write values such as 0x80 or 0xFF without a narrowing error, and zero
// bytes are kept, where a plain string literal would end at the first one.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

}  // namespace

TEST(FrameCodec, EncodesAbcWithHeaderScrambleAndChecksum) {
    const QByteArray frame = EncodeFrame("SMSDATA ", "abc");
    // Four bytes of length, eight of tag, three of payload and one of checksum; the length counts
    // itself and the checksum.
    ASSERT_EQ(frame.size(), 16);
    EXPECT_EQ(frame.left(4), Bytes({0, 0, 0, 16}));
    // The checksum adds the bytes of tag and payload before scrambling and leaves out the length:
    // 557 for "SMSDATA " plus 294 for "abc" gives 851.
    EXPECT_EQ(static_cast<unsigned char>(frame[15]), 83);  // 851 mod 256
    const QByteArray plain = "SMSDATA abc";
    for (int i = 0; i < plain.size(); ++i) {
        // The length header stays unscrambled, so tag byte 0 sits at offset 4, and it uses table
        // entry 1, not entry 0.
        EXPECT_EQ(static_cast<unsigned char>(frame[4 + i]),
                  static_cast<unsigned char>(plain[i]) ^ telvio112::constants::kScrambleTable[i + 1]);
    }
}

TEST(FrameCodec, ScrambleIndexWrapsAfter254Bytes) {
    // XOR with zero yields the table byte itself, so the frame shows directly which entry each
    // position used.
    const QByteArray payload(300, '\0');
    const QByteArray frame = EncodeFrame(QByteArray(8, '\0'), payload);
    // Byte 254 of tag and payload uses table byte 1 again, byte 255 table byte 2.
    EXPECT_EQ(static_cast<unsigned char>(frame[4 + 254]), telvio112::constants::kScrambleTable[1]);
    EXPECT_EQ(static_cast<unsigned char>(frame[4 + 255]), telvio112::constants::kScrambleTable[2]);
    EXPECT_EQ(static_cast<unsigned char>(frame[4 + 253]), telvio112::constants::kScrambleTable[254]);
}

TEST(FrameCodec, DecodesWhatItEncodesAndFlagsABadChecksum) {
    // The 5000 bytes of 0xF7 add up far beyond one byte, so both directions must reduce the sum
    // modulo 256 in the same way.
    for (const QByteArray& payload : {QByteArray(), QByteArray("Feedback OK"), QByteArray(5000, '\xF7')}) {
        QByteArray frame = EncodeFrame("RANDOM  ", payload);
        EXPECT_EQ(frame.size(), 13 + payload.size());
        DecodedFrame decoded = DecodeFrame(frame);
        EXPECT_EQ(decoded.tag, "RANDOM  ");
        EXPECT_EQ(decoded.payload, payload);
        EXPECT_TRUE(decoded.checksumOk);
        // Adding one changes the last byte whatever its value. A wrong checksum is reported by the
        // flag alone, and tag and payload are still decoded.
        frame.back() = static_cast<char>(frame.back() + 1);
        decoded = DecodeFrame(frame);
        EXPECT_EQ(decoded.payload, payload);
        EXPECT_FALSE(decoded.checksumOk);
    }
    // One byte short of the smallest frame, which has an empty payload and 13 bytes.
    EXPECT_THROW(DecodeFrame(QByteArray(12, 'x')), std::invalid_argument);
}

TEST(FrameCodec, LengthHeaderIsBigEndian) {
    EXPECT_EQ(EncodeLength4(258), Bytes({0, 0, 1, 2}));
    EXPECT_EQ(EncodeLength4(0), Bytes({0, 0, 0, 0}));
    // With the top bit set the length must stay a large unsigned number and not turn negative.
    EXPECT_EQ(DecodeLength4(Bytes({0x80, 0, 0, 1})), 0x80000001u);
}

TEST(FrameReader, CutsFramesAtTheirAnnouncedLengthWhateverTheChunks) {
    const QByteArray a = EncodeFrame("USERKEY ", "demo");
    const QByteArray b = EncodeFrame("RANDOM  ", QByteArray(512, 'r'));
    const QByteArray stream = a + b;
    FrameReader reader;
    // One byte at a time, then the rest of the second frame.
    for (int i = 0; i < a.size() + 3; ++i) {
        // The check runs before byte i is appended, so even the last one sees a frame that is one
        // byte short.
        if (i < a.size()) {
            EXPECT_FALSE(reader.TakeFrame()) << i;
        }
        reader.Append(stream.mid(i, 1));
    }
    auto first = reader.TakeFrame();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, a);
    // Twenty chunks have arrived by now, but the three that belong to the second frame are not
    // counted for the first.
    EXPECT_EQ(reader.LastFrameChunks().size(), static_cast<std::size_t>(a.size()));
    EXPECT_FALSE(reader.TakeFrame());
    reader.Append(stream.mid(a.size() + 3));
    auto second = reader.TakeFrame();
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, b);
    // The three bytes left over keep their own chunk sizes, and the final chunk adds the other 522
    // of 525.
    EXPECT_EQ(reader.LastFrameChunks(), (std::vector<int>{1, 1, 1, int(b.size()) - 3}));

    FrameReader both;
    both.Append(stream);
    EXPECT_EQ(*both.TakeFrame(), a);
    EXPECT_EQ(*both.TakeFrame(), b);

    FrameReader bad;
    // Eight bytes are present and only five announced, so the refusal comes from the impossible
    // length and not from waiting for more data.
    bad.Append(Bytes({0, 0, 0, 5, 1, 2, 3, 4}));
    EXPECT_FALSE(bad.TakeFrame());
    EXPECT_TRUE(bad.Malformed());
}

TEST(RequestItems, ParsesItemsExactlyToTheEnd) {
    // An originator of four characters: 00 00 00 06, "07", the characters.
    const QByteArray originator = Bytes({0, 0, 0, 6}) + "07" + "ABCD";
    // An item's length counts its two-digit code and its value, here 2 + 4 = 6; an empty value
    // therefore has length 2.
    const QByteArray flashing = Bytes({0, 0, 0, 6}) + "10TRUE";
    const QByteArray empty = Bytes({0, 0, 0, 2}) + "11";
    auto items = ParseRequestItems(originator + flashing + empty);
    ASSERT_TRUE(items);
    EXPECT_EQ(*items, (std::vector<RequestItem>{{"07", "ABCD"}, {"10", "TRUE"}, {"11", ""}}));
    EXPECT_EQ(SerializeRequestItems(*items), originator + flashing + empty);

    // A value may hold any byte, also what looks like a length header.
    const std::vector<RequestItem> tricky = {{"12", Bytes({0, 0, 0, 6, '0', '7', 0xFF})}, {"08", "+49"}};
    EXPECT_EQ(*ParseRequestItems(SerializeRequestItems(tricky)), tricky);

    // Parsing is all or nothing: a valid first item does not save a request with a broken rest,
    // and an empty request is refused too.
    for (const QByteArray& broken : {QByteArray(), originator + Bytes({0}),   // trailing byte
                                     originator.left(originator.size() - 1),  // value cut short
                                     Bytes({0, 0, 0, 1}) + "0",               // length below 2
                                     Bytes({0, 0, 0, 2}) + "A1",              // code not digits
                                     Bytes({0x80, 0, 0, 2}) + "01"}) {        // huge length
        EXPECT_FALSE(ParseRequestItems(broken)) << broken.toHex().constData();
    }
}

TEST(LoginCheck, ResponseIsChallengeXorFrameOfRepeatedPassword) {
    const QByteArray challenge = MakeChallenge(1024);
    ASSERT_EQ(challenge.size(), 1024);
    const QByteArray response = ExpectedLoginResponse(challenge, "abc");
    ASSERT_EQ(response.size(), 512);
    QByteArray repeated;
    // 171 x 3 = 513 characters, the first multiple of three to reach 512; the cut below then ends
    // the text on "b".
    for (int i = 0; i < 171; ++i) repeated += "abc";
    const QByteArray frame = EncodeFrame("VANTLGIN", repeated.left(512));
    ASSERT_EQ(frame.size(), 525);
    EXPECT_EQ(frame.left(4), Bytes({0, 0, 2, 13}));
    // XOR undoes itself, so response and challenge together give back the frame. Just its first
    // 512 of 525 bytes are used: header, tag and 500 payload bytes, without the checksum.
    for (int i = 0; i < 512; ++i) ASSERT_EQ(char(response[i] ^ challenge[i]), frame[i]) << i;

    // Only the first 512 characters of a password count; bytes after 512 of the challenge do not.
    const QByteArray longA = QByteArray(512, 'p') + "one";
    const QByteArray longB = QByteArray(512, 'p') + "two";
    EXPECT_EQ(ExpectedLoginResponse(challenge, longA), ExpectedLoginResponse(challenge, longB));
    EXPECT_EQ(ExpectedLoginResponse(challenge.left(512), "abc"), response);
    EXPECT_NE(ExpectedLoginResponse(challenge, "abd"), response);
    EXPECT_THROW(ExpectedLoginResponse(challenge.left(511), "abc"), std::invalid_argument);
}

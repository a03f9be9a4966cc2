/*
 * Checks how a final gateway reply becomes an error code and, for two methods, a stored value. The
 * path is: take the payload from the frame, undo LZW and then LZSS3 if their markers lead the
 * text, map the text to a code, then parse credits for method 01 or notifications for method 08.
 * Both results live in per-thread variables, which a damaged reply must leave alone and a complete
 * reply must overwrite, even one that reports a failure. Size limits derived from the request
 * bound what decoding may produce.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "FrameCodec.h"
#include "Lzss3.h"
#include "ReplyInterpretation.h"
#include "support/CodecLzwEncoder.h"
#include "vb/VbError.h"

namespace telvio112 {
namespace {

// Lzss3Compress works in place, so it gets a copy and the caller's text stays usable for the
// comparison. The marker goes in front uncompressed, since the decoder chooses the method by it.
QByteArray Lzss3Reply(const QByteArray& text) {
    QByteArray block = text;
    Lzss3Compress(block);
    return "COMPRESSEDLZSS3NEW" + block;
}

// The marker says LZSS, but what follows it is an LZW stream; the two markers must not be swapped.
QByteArray LzwReply(const QByteArray& text) {
    return "COMPRESSEDWITHLZSS" + codec_test::LzwEncode(text).stream;
}

// Each test starts from the values of a fresh thread.
class ReplyInterpretationTest : public ::testing::Test {
protected:
    // Both functions return references to variables of the current thread. Tests of one run share
    // that thread, so without the reset a value set by one test would show up in the next.
    void SetUp() override {
        CreditBalance() = 0;
        NotificationText().clear();
    }
};

// The rules are tried in a fixed order and the first text found anywhere in the reply decides. To
// show this, the table pairs neighbouring rules with the weaker text in front: "Invalid Binarydata
// Autorisation failed" gives 3, not 12, although the text for 12 comes first. Matching is
// case-sensitive, so "feedback ok" falls through to 7, which is also the code of a transmission
// error.
TEST_F(ReplyInterpretationTest, ReplyTextsToErrorCodesInRuleOrder) {
    const struct {
        QByteArray reply;
        int code;
    } cases[] = {
        {"Feedback OK", 1},
        {"xx Feedback OK Credits=3", 1},
        {"Feedback OK MSG too long OriginatorAlreadyAuthorized", 1},
        {"Autorisation failed Feedback OK", 1},
        {"feedback ok", 7},
        {"", 7},
        {"something else", 7},
        {"Autorisation failed", 3},
        {"Authorization failed", 7},
        {"Invalid Binarydata Autorisation failed", 3},
        {"Invalid Binarydata", 12},
        {"Not enough Credits available Invalid Binarydata", 12},
        {"Not enough Credits available", 5},
        {"Transmission Error Try again Not enough Credits available", 5},
        {"Transmission Error Try again", 7},
        {"UserBarring active Transmission Error Try again", 7},
        {"UserBarring active", 25},
        {"Invalid DeferredDeliveryTime UserBarring active", 25},
        {"Invalid DeferredDeliveryTime", 22},
        {"Not Authorized Invalid DeferredDeliveryTime", 22},
        {"Not Authorized", 26},
        {"MSG too long Not Authorized", 26},
        {"MSG too long", 27},
        {"NoOriginatorRestrictions MSG too long", 27},
        {"NoOriginatorRestrictions", 28},
        {"OriginatorAuthorizationPending NoOriginatorRestrictions", 28},
        {"OriginatorAuthorizationPending", 29},
        {"OriginatorNotAuthorized OriginatorAuthorizationPending", 29},
        {"OriginatorNotAuthorized", 30},  // holds no "Not Authorized" with its blank
        {"OriginatorAlreadyAuthorized OriginatorNotAuthorized", 30},
        {"OriginatorAlreadyAuthorized", 31},
        {"COMPRESSEDLZSS3NEW", 7},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplyToErrorCode(c.reply), c.code) << c.reply.constData();
}

// Credits are read only from a reply that holds "Feedback OK"; without it "Credits=12.5" gives 0.
// The number comes from the piece after the last "=": "Feedback OK=1=2,5" splits into three
// pieces, and "2,5" is read as 2. Blanks inside the number are skipped, exponents and &H
// hexadecimal are accepted, and a piece without a number gives 0.
TEST_F(ReplyInterpretationTest, CreditsParsing) {
    const struct {
        QByteArray reply;
        double credits;
    } cases[] = {
        {"Feedback OK Credits=12.5", 12.5},
        {"Feedback OK=1=2,5", 2},  // the comma ends the number
        {"Feedback OK Credits= 1 2 . 5", 12.5},
        {"Feedback OK Credits=-3e2", -300},
        {"Feedback OK Credits=&H1F", 31},
        {"Feedback OK Credits=abc", 0},
        {"Feedback OK", 0},
        {"12 Feedback OK", 12},  // no "=": the reply is the one piece
        {"Credits=12.5", 0},
        {"Not enough Credits available", 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ParseCreditsReply(c.reply), c.credits) << c.reply.constData();
}

// Unlike the credits, the notification text is everything after the first "=", so later "=" signs,
// tabs and line breaks survive. The success text may stand on either side of that sign:
// "x=Feedback OK" counts as a success and yields "Feedback OK". A reply without it yields the
// empty text.
TEST_F(ReplyInterpretationTest, NotificationParsing) {
    EXPECT_EQ(ParseNotificationInquiryReply("Feedback OK=a=b=c"), "a=b=c");
    EXPECT_EQ(ParseNotificationInquiryReply("Feedback OK="), "");
    EXPECT_EQ(ParseNotificationInquiryReply("Feedback OK"), "");
    EXPECT_EQ(ParseNotificationInquiryReply("x=Feedback OK"), "Feedback OK");
    EXPECT_EQ(ParseNotificationInquiryReply("Transmission Error=1"), "");
    const QByteArray lines = "REF_1\t1\t2\r\nREF_2\t2\t3";
    EXPECT_EQ(ParseNotificationInquiryReply("Feedback OK=" + lines), lines);
}

// Decoding is one LZW step followed by one LZSS3 step, each taken only if its marker is at the
// very start and in capitals. There is no loop, so a marker that appears in the last step's output
// is returned as plain text.
TEST_F(ReplyInterpretationTest, FinalReplyDecodingOrder) {
    const QByteArray text = "Feedback OK Credits=" + QByteArray("77.25 ") + QByteArray(300, ' ');
    EXPECT_EQ(DecodeFinalReply(Lzss3Reply(text)), text);
    EXPECT_EQ(DecodeFinalReply(LzwReply(text)), text);
    // LZW first, then LZSS3 on what the LZW output starts with.
    EXPECT_EQ(DecodeFinalReply(LzwReply(Lzss3Reply(text))), text);
    // LZSS3 output is not looked at for an LZW marker.
    EXPECT_EQ(DecodeFinalReply(Lzss3Reply("COMPRESSEDWITHLZSSabc")), "COMPRESSEDWITHLZSSabc");
    // A marker after other text is not decompressed.
    const QByteArray late = "x" + Lzss3Reply("Feedback OK");
    EXPECT_EQ(DecodeFinalReply(late), late);
    EXPECT_EQ(DecodeFinalReply("compressedlzss3newabc"), "compressedlzss3newabc");
}

// The calls build on each other: values set by the first two must survive the call for method 02
// and are then cleared by the failure replies for 01 and 08.
TEST_F(ReplyInterpretationTest, CompleteRepliesSetTheValuesOfTheirMethod) {
    EXPECT_EQ(InterpretFinalReplyPayload(Lzss3Reply("Feedback OK Credits=12.5"), "01"), 1);
    EXPECT_DOUBLE_EQ(CreditBalance(), 12.5);
    EXPECT_EQ(InterpretFinalReplyPayload(LzwReply("Feedback OK=REF\t1"), "08"), 1);
    EXPECT_EQ(NotificationText(), "REF\t1");
    // Other methods touch neither value.
    EXPECT_EQ(InterpretFinalReplyPayload("Feedback OK=99", "02"), 1);
    EXPECT_DOUBLE_EQ(CreditBalance(), 12.5);
    EXPECT_EQ(NotificationText(), "REF\t1");
    // A complete reply that reports a failure sets 0 and the empty text.
    EXPECT_EQ(InterpretFinalReplyPayload("Not enough Credits available", "01"), 5);
    EXPECT_DOUBLE_EQ(CreditBalance(), 0);
    EXPECT_EQ(InterpretFinalReplyPayload("Transmission Error Try again=x", "08"), 7);
    EXPECT_EQ(NotificationText(), "");
}

// Decoding has to finish before either value is assigned. If the values were cleared first, the
// exception would leave the caller with 0 credits instead of the 4 from before.
TEST_F(ReplyInterpretationTest, DamagedCompressedReplyLeavesTheValues) {
    CreditBalance() = 4;
    NotificationText() = "kept";
    QByteArray damaged = Lzss3Reply("Feedback OK Credits=12.5");
    damaged.chop(3);
    EXPECT_THROW(InterpretFinalReplyPayload(damaged, "01"), vb::VbError);
    EXPECT_THROW(InterpretFinalReplyPayload("COMPRESSEDWITHLZSS\x00", "08"), vb::VbError);
    EXPECT_DOUBLE_EQ(CreditBalance(), 4);
    EXPECT_EQ(NotificationText(), "kept");
}

TEST_F(ReplyInterpretationTest, ARequestTakesEveryLineItsReferencesCanGetAndNoMore) {
    // The longest line of a reference: every field at its widest.
    auto line = [](const QByteArray& reference, const QByteArray& separator) {
        // The nine fields hold 88 characters. With a one-character separator the eight gaps bring
        // a line to 96, with " ; " to 112, and each line after the first adds two for its line
        // break.
        return QList<QByteArray>{reference,        "-1",  "31122099235959", "31122099235959", "999",
                                 "31122099235959", "999", "65535",          "99999.99"}
            .join(separator);
    };
    const QByteArray reference = "20260101120000_1000000000";
    for (const QByteArray& separator : {QByteArray(), QByteArray("\t"), QByteArray(" ; ")}) {
        // An empty separator in the request means that the gateway separates with tabs, so the
        // limit for it has to cover tab-separated lines.
        SCOPED_TRACE(separator.constData());
        // Every recipient of the largest request under the one reference: a line for each.
        const QByteArray one = line(reference, separator.isEmpty() ? "\t" : separator);
        QByteArray reply = "Feedback OK=";
        for (int i = 0; i < constants::kMaxRecipientsPerRequest; ++i) reply += (i ? "\r\n" : "") + one;
        // The limit is tied to the request from both sides: large enough for the longest
        // legitimate answer, yet below twice that size, so that a small compressed reply cannot
        // expand without bound.
        const qsizetype limit = FinalReplyLimit({reference}, separator);
        EXPECT_LE(reply.size(), limit);
        EXPECT_EQ(DecodeFinalReply(LzwReply(reply), limit), reply);
        // What one reference can get is megabytes, not the component's cap.
        EXPECT_LT(limit, 2 * reply.size());
        // Named twice, it may be answered twice.
        EXPECT_GE(FinalReplyLimit({reference, reference}, separator), 2 * reply.size());
    }
    // A request without references can only get a short text back, so its limit is a constant.
    EXPECT_EQ(FinalReplyLimit({}, {}), kShortReplyLength);
    // Past a dozen references the cap, the bound of a host's own request, is reached.
    EXPECT_EQ(FinalReplyLimit(std::vector<QByteArray>(100, reference), {}), constants::kMaxReplyLength);
    // 70,000 references of 1000 bytes come to 70,000,000 bytes before any multiplication by
    // recipients; the sum must still end exactly at the cap. The list is cheap to build because
    // copies of a QByteArray share one buffer.
    const std::vector<QByteArray> many(70000, QByteArray(1000, 'r'));
    EXPECT_EQ(FinalReplyLimit(many, {}), constants::kMaxReplyLength);
}

TEST_F(ReplyInterpretationTest, EachCompressedFormDecodesUpToTheLimitAndNoFurther) {
    // A text of exactly the limit, of bytes no encoder can shorten much, in each form the gateway
    // may send; and its frame within the frame limit. One byte more is damage.
    QByteArray text = "Feedback OK=";
    // A linear congruential generator with a fixed seed, so each run gets the same text. The
    // unsigned product wraps by definition. Bits from 16 upwards are used because the low bits of
    // such a generator repeat quickly; the result lies between 32 and 121.
    quint32 x = 12345;
    while (text.size() < 200000) {
        x = x * 1103515245u + 12345u;
        text += static_cast<char>(32 + (x >> 16) % 90);
    }
    const qsizetype limit = text.size();
    auto lzss3 = [](const QByteArray& t) { return Lzss3Reply(t); };
    auto lzw = [](const QByteArray& t) { return LzwReply(t); };
    // The LZSS3 block inside can be longer than the text it holds, with its marker on top. The
    // limit is meant for the final text, so the LZW step must let this longer intermediate result
    // through.
    auto lzwAroundLzss3 = [](const QByteArray& t) { return LzwReply(Lzss3Reply(t)); };
    const std::pair<const char*, std::function<QByteArray(const QByteArray&)>> forms[] = {
        {"LZSS3", lzss3}, {"LZW", lzw}, {"LZW around LZSS3", lzwAroundLzss3}};
    for (const auto& [name, encode] : forms) {
        SCOPED_TRACE(name);
        const QByteArray payload = encode(text);
        EXPECT_LE(13 + payload.size(), FinalReplyFrameLimit(limit));
        EXPECT_EQ(DecodeFinalReply(payload, limit), text);
        // Too long a result must be an error: cutting it off would hand a shortened reply on as if
        // it were complete.
        EXPECT_THROW(DecodeFinalReply(encode(text + "x"), limit), vb::VbError);
    }
    // At the largest text limit the allowance for frame and encoding adds nothing, so the cap also
    // bounds the frame.
    EXPECT_EQ(FinalReplyFrameLimit(constants::kMaxReplyLength), constants::kMaxReplyLength);
}

TEST_F(ReplyInterpretationTest, WholeFrameAndValuesPerThread) {
    const QByteArray frame = EncodeMessageFrame("SMSDATA ", Lzss3Reply("Feedback OK Credits=8"));
    EXPECT_EQ(InterpretFinalReply(frame, "01"), 1);
    EXPECT_DOUBLE_EQ(CreditBalance(), 8);
    // Starting at -1 tells a value of 0 read in the thread from a thread body that never ran.
    double other = -1;
    // The second thread starts with its own 0 although this one already holds 8, and the 3 it then
    // stores stays there. The join makes its write to the local variable visible before the
    // checks.
    std::thread([&] {
        other = CreditBalance();
        InterpretFinalReply(EncodeMessageFrame("SMSDATA ", "Feedback OK Credits=3"), "01");
    }).join();
    EXPECT_DOUBLE_EQ(other, 0);
    EXPECT_DOUBLE_EQ(CreditBalance(), 8);
}

}  // namespace
}  // namespace telvio112

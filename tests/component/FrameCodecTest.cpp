/*
 * Checks the frame codec and its error log against exact bytes. A frame is a four-byte big-endian
 * length that counts the whole frame, then eight tag bytes and the payload, both XORed with a
 * cycling table, then one unscrambled checksum byte: 13 bytes more than the payload. Decoding
 * reports a bad checksum in its result and in error.log but still hands over the payload, so the
 * tests look at both places. The log's folder comes from an environment variable and the scramble
 * table is shared by the process, so tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <random>
#include <thread>

#include "FrameCodec.h"
#include "telvio112/GatewayConstants.h"
#include "telvio112/Yield.h"
#include "vb/VbError.h"

namespace telvio112 {
namespace {

// Takes ints so that bytes above 127, such as 0x95, can stand in a braced list without a narrowing
// error.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(static_cast<char>(v));
    return out;
}

// Points the component folder at a fresh temporary folder for the test.
class FrameCodecTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no body runs with the variable
    // unset.
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        qputenv("TELVIO112_HOME", home_.path().toUtf8());
    }
    void TearDown() override { qunsetenv("TELVIO112_HOME"); }
    QString LogPath() const { return home_.path() + "/error.log"; }
    // A missing log and an empty one both give no bytes; a test that must tell them apart asks for
    // the file itself.
    QByteArray Log() const {
        QFile file(LogPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir home_;
};

TEST_F(FrameCodecTest, EncodesTheKnownFrame) {
    // The tag's bytes add up to 557 and those of abc to 294; 851 modulo 256 is 83, the last byte.
    // The length is 13 + 3 = 16.
    const QByteArray frame = EncodeMessageFrame("SMSDATA ", "abc");
    EXPECT_EQ(frame, Bytes({0, 0, 0, 16, 0x67, 0x95, 0x11, 0x40, 0xAF, 0x60, 0xD3, 0x90, 0xE6, 0xC4, 0xD7, 83}));
    QByteArray tag;
    bool ok = false;
    EXPECT_EQ(ScrambleMessage(frame, false, tag, ok), "abc");
    EXPECT_EQ(tag, "SMSDATA ");
    EXPECT_TRUE(ok);
}

TEST_F(FrameCodecTest, EncodeSetsTheFlagAndKeepsTheTag) {
    QByteArray tag = "USERKEY ";
    bool ok = false;
    const QByteArray frame = ScrambleMessage("key", true, tag, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(tag, "USERKEY ");
    EXPECT_EQ(frame.size(), 13 + 3);
}

TEST_F(FrameCodecTest, EmptyPayloadIsThirteenBytes) {
    const QByteArray frame = EncodeMessageFrame("RANDOM  ", "");
    ASSERT_EQ(frame.size(), 13);
    EXPECT_EQ(frame.left(4), Bytes({0, 0, 0, 13}));
    const MessageFrame decoded = DecodeMessageFrame(frame);
    EXPECT_EQ(decoded.Tag, "RANDOM  ");
    EXPECT_TRUE(decoded.Payload.isEmpty());
    EXPECT_TRUE(decoded.ChecksumOk);
}

TEST_F(FrameCodecTest, KeyIndexCyclesThroughTableBytesOneTo254) {
    // Zero bytes scramble to the table bytes themselves.
    const QByteArray frame = EncodeMessageFrame(QByteArray(8, '\0'), QByteArray(600, '\0'));
    const auto& table = constants::kScrambleTable;
    // Positions count from the first tag byte, behind the four length bytes. Position 253 takes
    // table byte 254, position 254 starts again at byte 1, and 507 and 508 sit on the same seam
    // one round later.
    for (int i : {0, 1, 253, 254, 255, 507, 508}) {
        EXPECT_EQ(static_cast<uint8_t>(frame[4 + i]), table[(i % 254) + 1]) << i;
    }
    EXPECT_EQ(static_cast<uint8_t>(frame[4 + 254]), table[1]);
    EXPECT_EQ(static_cast<uint8_t>(frame.back()), 0);  // checksum of zeros
}

TEST_F(FrameCodecTest, RoundTripsEveryByteValue) {
    std::mt19937 rng(7);
    // The sizes lie around the 254-byte key cycle, and 70000 gives a length, 0x1117D, that needs a
    // third header byte. The fixed seed makes a failure repeatable.
    for (int size : {1, 253, 254, 255, 4096, 70000}) {
        QByteArray payload(size, '\0');
        for (char& c : payload) c = static_cast<char>(rng());
        const QByteArray frame = EncodeMessageFrame("SMSDATA ", payload);
        EXPECT_EQ(frame.size(), 13 + size);
        const MessageFrame decoded = DecodeMessageFrame(frame);
        EXPECT_EQ(decoded.Payload, payload) << size;
        EXPECT_EQ(decoded.Tag, "SMSDATA ");
        EXPECT_TRUE(decoded.ChecksumOk);
    }
    // Good frames must not even create the log, which an empty result of Log() could not show.
    EXPECT_FALSE(QFile::exists(LogPath()));
}

TEST_F(FrameCodecTest, BadChecksumIsLoggedAndThePayloadUsed) {
    QByteArray frame = EncodeMessageFrame("SMSDATA ", "Feedback OK");
    // The checksum byte is not scrambled, so adding one spoils only the comparison and leaves tag
    // and payload as they were.
    frame[frame.size() - 1] = static_cast<char>(frame.back() + 1);
    const QDateTime before = QDateTime::currentDateTime();
    MessageFrame decoded = DecodeMessageFrame(frame);
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_EQ(decoded.Payload, "Feedback OK");
    EXPECT_FALSE(decoded.ChecksumOk);

    // Exactly the line of the moment of decoding (the clock may have passed a second meanwhile).
    const QByteArray firstLog = Log();
    EXPECT_TRUE(firstLog == ErrorLogLine(before, "Feedback OK") || firstLog == ErrorLogLine(after, "Feedback OK"))
        << firstLog.constData();

    // A second failure appends; the file is never truncated.
    frame = EncodeMessageFrame("SMSDATA ", QByteArray("x\0y", 3));
    frame[5] = static_cast<char>(frame[5] ^ 0x01);  // damages the tag, so the sum no longer matches
    decoded = DecodeMessageFrame(frame);
    EXPECT_FALSE(decoded.ChecksumOk);
    EXPECT_EQ(decoded.Payload, QByteArray("x\0y", 3));
    const QByteArray log = Log();
    EXPECT_TRUE(log.startsWith(firstLog));
    EXPECT_TRUE(log.endsWith(QByteArray("   x\0y\r\n", 8)));
    EXPECT_EQ(log.count("\r\n"), 2);
}

// The checksum is the low byte of the sum of the plain bytes (tag and payload), written and
// compared on all eight bits: a checksum that differs in any one bit, the top one included, fails.
TEST_F(FrameCodecTest, ChecksumIsWrittenAndComparedOnAllEightBits) {
    const QByteArray tag = "SMSDATA ";
    const QByteArray payload = "Feedback OK Credits=100";
    unsigned sum = 0;
    for (char c : tag + payload) sum += static_cast<uint8_t>(c);
    // Here the sum is 557 for the tag and 1915 for the payload, 2472 in all, whose low byte is 168
    // (0xA8).
    ASSERT_GE(sum & 0xFF, 0x80u);  // the top bit is set, so a 7-bit checksum would differ
    const QByteArray frame = EncodeMessageFrame(tag, payload);
    EXPECT_EQ(static_cast<uint8_t>(frame.back()), sum & 0xFF);
    EXPECT_TRUE(DecodeMessageFrame(frame).ChecksumOk);
    for (int flip : {0x01, 0x40, 0x80, 0xFF}) {
        QByteArray damaged = frame;
        damaged[damaged.size() - 1] = static_cast<char>(damaged.back() ^ flip);
        const MessageFrame decoded = DecodeMessageFrame(damaged);
        EXPECT_FALSE(decoded.ChecksumOk) << "bits " << flip;
        EXPECT_EQ(decoded.Payload, payload);
    }
    EXPECT_EQ(Log().count("\r\n"), 4);
}

TEST(ErrorLogLine, DateWithoutLeadingZerosOnDayMonthAndHour) {
    const struct {
        QDateTime when;
        const char* line;
    } cases[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(7, 4, 9)), "5.3.2024 7:04:09   p\r\n"},
        {QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0)), "1.1.2025 0:00:00   p\r\n"},
        {QDateTime(QDate(2024, 12, 25), QTime(23, 59, 30)), "25.12.2024 23:59:30   p\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorLogLine(c.when, "p"), c.line);
    // Sixteen characters of date and time, three spaces, three payload bytes and the line end make
    // 24. The payload goes into the line raw, zero byte included.
    EXPECT_EQ(ErrorLogLine(QDateTime(QDate(2024, 3, 5), QTime(7, 4, 9)), QByteArray("a\0\xff", 3)),
              QByteArray("5.3.2024 7:04:09   a\0\xff\r\n", 24));
}

TEST_F(FrameCodecTest, LogCreatesAMissingFolderAndIgnoresAnUnusableOne) {
    const QString nested = home_.path() + "/not/yet";
    // The folder is looked up when a line is written, so a change after SetUp still takes effect.
    qputenv("TELVIO112_HOME", nested.toUtf8());
    WriteErrorLog("first");
    QFile created(nested + "/error.log");
    ASSERT_TRUE(created.open(QIODevice::ReadOnly));
    EXPECT_TRUE(created.readAll().endsWith("   first\r\n"));

    // A file where the folder should be: nothing is written and nothing fails.
    QFile blocker(home_.path() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("TELVIO112_HOME", (home_.path() + "/blocker").toUtf8());
    QByteArray frame = EncodeMessageFrame("SMSDATA ", "abc");
    // The right checksum is 83, as for the known frame, so zero forces a log line into the
    // unusable folder.
    frame[frame.size() - 1] = 0;
    MessageFrame decoded;
    EXPECT_NO_THROW(decoded = DecodeMessageFrame(frame));
    EXPECT_EQ(decoded.Payload, "abc");
    EXPECT_FALSE(decoded.ChecksumOk);
}

TEST_F(FrameCodecTest, ShortFramesRaiseRunTimeErrors) {
    for (int size = 0; size < 13; ++size) {
        try {
            DecodeMessageFrame(QByteArray(size, 'x'));
            ADD_FAILURE() << "no error for " << size;
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number(), size == 4 ? 9 : 5) << size;
        }
    }
    // The header reads 0x78787878, far more than 13, yet nothing is raised: decoding does not hold
    // the announced length against the real one.
    EXPECT_NO_THROW(DecodeMessageFrame(QByteArray(13, 'x')));
}

TEST_F(FrameCodecTest, ConfiguredTableReplacesTheDefault) {
    ScrambleTableBytes other{};
    for (size_t i = 0; i < other.size(); ++i) other[i] = static_cast<uint8_t>(i * 7 + 3);
    const QByteArray withDefault = EncodeMessageFrame("SMSDATA ", "payload");
    SetScrambleTable(other);
    EXPECT_EQ(ScrambleTable(), other);
    const QByteArray withOther = EncodeMessageFrame("SMSDATA ", "payload");
    EXPECT_NE(withDefault, withOther);
    // other[1] is 1 * 7 + 3 = 10, so the first tag byte goes out as 0x53 ^ 0x0A = 0x59.
    EXPECT_EQ(static_cast<uint8_t>(withOther[4]), uint8_t('S') ^ other[1]);
    // Another thread picks up the configured table too.
    QByteArray fromThread;
    std::thread([&] { fromThread = EncodeMessageFrame("SMSDATA ", "payload"); }).join();
    EXPECT_EQ(fromThread, withOther);
    // A frame scrambled with the other table does not check out with the default one.
    SetScrambleTable(constants::kScrambleTable);
    EXPECT_FALSE(DecodeMessageFrame(withOther).ChecksumOk);
    EXPECT_EQ(EncodeMessageFrame("SMSDATA ", "payload"), withDefault);
}

TEST_F(FrameCodecTest, YieldHookMayRunAnotherFrameMeanwhile) {
    // On a fresh thread the first yield runs the hook at once.
    QByteArray outer, inner;
    bool nested = false;
    std::thread([&] {
        SetYieldHook([&] {
            // Encoding inside the hook may yield as well; without this guard the hook could call
            // itself again.
            if (nested) return;
            nested = true;
            inner = EncodeMessageFrame("USERKEY ", "inner");
        });
        outer = EncodeMessageFrame("SMSDATA ", QByteArray(5000, 'o'));
        // The hook holds references to this test's locals, so it is cleared before they go.
        SetYieldHook({});
    }).join();
    EXPECT_TRUE(nested);
    EXPECT_EQ(DecodeMessageFrame(inner).Payload, "inner");
    EXPECT_EQ(DecodeMessageFrame(outer).Payload, QByteArray(5000, 'o'));
}

}  // namespace
}  // namespace telvio112

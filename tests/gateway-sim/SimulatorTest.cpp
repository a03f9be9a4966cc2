// The simulator on loopback, driven by a small blocking client of the tests' own.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>

#include "FrameCodec.h"
#include "GatewaySimulator.h"
#include "LoginCheck.h"
#include "Lzss3.h"
#include "Lzw.h"
#include "RequestLimits.h"
#include "SimTestInputs.h"
#include "TestClient.h"

using namespace gatewaysim;
using simtest::TestClient;

namespace {

QByteArray CreditsRequest(const QByteArray& method = "01") {
    return SerializeRequestItems({{"01", "61849177"},
                                  {"43", "0"},
                                  {"02", "1.4"},
                                  {"04", method},
                                  {"07", ""},
                                  {"08", "+4917"},
                                  {"09", "ref"},
                                  {"11", "Hello"}});
}

// The peak of the process's resident memory since ResetPeakResident, in bytes; -1 where the
// system does not tell.
qint64 PeakResident() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

bool ResetPeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Stops the simulator when it goes out of scope, however the test ends: a test whose observer or
// behaviour refers to its own locals declares one after them, so no connection ending on the
// simulator's thread reaches those locals once they are gone.
class StopsAtEnd {
public:
    explicit StopsAtEnd(GatewaySimulator& sim, std::function<void()> first = {})
        : sim_(sim), first_(std::move(first)) {}
    StopsAtEnd(const StopsAtEnd&) = delete;
    StopsAtEnd& operator=(const StopsAtEnd&) = delete;
    ~StopsAtEnd() {
        if (first_) first_();
        sim_.Stop();
    }

private:
    GatewaySimulator& sim_;
    std::function<void()> first_;
};

// Counts the transactions that have ended, as the simulator's observer, until it goes out of
// scope, where it stops the simulator (the observer refers to it).
class EndedTransactions {
public:
    explicit EndedTransactions(GatewaySimulator& sim) : stops_(sim) {
        sim.SetObserver([this](const TransactionRecord&) {
            {
                std::lock_guard lock(mutex_);
                ++ended_;
            }
            changed_.notify_all();
        });
    }
    std::size_t Count() {
        std::lock_guard lock(mutex_);
        return ended_;
    }
    // Waits up to a minute for at least count transactions to have ended.
    bool WaitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return ended_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t ended_ = 0;
    StopsAtEnd stops_;  // last, so it is the first to go
};

class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        port = sim.Start(1).front();
        sim.Model().AddAccount({"user", "secret", 25, false, false, false});
    }
    GatewaySimulator sim;
    quint16 port = 0;
    TestClient client;
};

}  // namespace

TEST_F(SimulatorTest, ListensOnLoopbackPortsOfTheSixteenBitRange) {
    const auto more = sim.Start(3);
    EXPECT_EQ(sim.Ports().size(), 4u);
    for (quint16 p : sim.Ports()) {
        EXPECT_GE(p, 1024);
        EXPECT_LE(p, 32767);
        EXPECT_TRUE(client.Connect(p));
    }
    const quint16 closed = GatewaySimulator::FindClosedPort();
    EXPECT_FALSE(client.Connect(closed));

    QTemporaryDir dir;
    const QString path = dir.filePath("smshosts01.txt");
    GatewaySimulator::WriteHostsFile(path, {port, closed});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
              "127.0.0.1:" + QByteArray::number(port) + "\r\n127.0.0.1:" + QByteArray::number(closed) + "\r\n");
}

TEST_F(SimulatorTest, CompressedAndPlainRequestsAreAnswered) {
    auto plain = client.Transact(port, "user", "secret", CreditsRequest());
    ASSERT_TRUE(plain.challenge);
    EXPECT_EQ(plain.challenge->size(), 1024);
    EXPECT_EQ(plain.loginReply, "Feedback OK");
    EXPECT_EQ(plain.finalReply, "Feedback OK Credits=25");

    auto compressed =
        client.Transact(port, "user", "secret", "COMPRESSEDLZSS3NEW" + Lzss3Compress(CreditsRequest("02")));
    EXPECT_EQ(compressed.finalReply, "Feedback OK");
    ASSERT_TRUE(sim.WaitForRecords(2));
    const auto records = sim.Records();
    ASSERT_EQ(records.size(), 2u);
    const TransactionRecord& r = records[1];
    EXPECT_EQ(r.userKey, "user");
    EXPECT_EQ(r.loginVerdict, LoginVerdict::Accepted);
    EXPECT_TRUE(r.requestCompressed);
    EXPECT_TRUE(r.itemsParsed);
    EXPECT_EQ(r.method, "02");
    EXPECT_EQ(r.items.size(), 8u);
    EXPECT_EQ(r.reply, "Feedback OK");
    ASSERT_EQ(r.received.size(), 3u);
    EXPECT_EQ(r.received[0].tag, "USERKEY ");
    EXPECT_EQ(r.received[1].tag, "RANDOM  ");
    EXPECT_EQ(r.received[2].tag, "SMSDATA ");
    ASSERT_EQ(r.sent.size(), 3u);
    EXPECT_EQ(r.sent[0].writes, std::vector<int>{1024 + 13});  // the challenge in one write
    EXPECT_EQ(sim.Model().Balance("user"), 24);
}

TEST_F(SimulatorTest, LoginIsRefusedForAWrongPasswordOrUnknownUser) {
    EXPECT_EQ(client.Transact(port, "user", "wrong", CreditsRequest()).loginReply, "Autorisation failed");
    EXPECT_TRUE(client.WaitClosed(200) == false);  // the gateway leaves the closing to the client
    client.Close();
    EXPECT_EQ(client.Transact(port, "nobody", "secret", CreditsRequest()).loginReply, "Autorisation failed");
    client.Close();
    sim.Model().AddAccount({"barred", "pw", 5, true, false, false});
    const auto barred = client.Transact(port, "barred", "pw", CreditsRequest()).loginReply;
    ASSERT_TRUE(barred);
    EXPECT_TRUE(barred->contains("UserBarring active"));
    EXPECT_FALSE(barred->contains("Feedback OK"));
    client.Close();
    ASSERT_TRUE(sim.WaitForRecords(3));
    const auto records = sim.Records();
    EXPECT_EQ(records[0].loginVerdict, LoginVerdict::WrongResponse);
    EXPECT_EQ(records[1].loginVerdict, LoginVerdict::UnknownUser);
    EXPECT_EQ(records[2].loginVerdict, LoginVerdict::Barred);
    for (const auto& r : records) EXPECT_EQ(r.received.size(), 2u);
}

TEST_F(SimulatorTest, BrokenRequestsGetTheTransmissionError) {
    QByteArray cut = CreditsRequest();
    cut.chop(1);
    EXPECT_EQ(client.Transact(port, "user", "secret", cut).finalReply, "Transmission Error Try again");
    EXPECT_EQ(client.Transact(port, "user", "secret", "COMPRESSEDLZSS3NEW" + QByteArray("\x00\x00", 2)).finalReply,
              "Transmission Error Try again");

    // A request frame whose checksum is wrong.
    ASSERT_TRUE(client.Connect(port));
    client.WriteFrame("USERKEY ", "user");
    const QByteArray challenge = DecodeFrame(*client.ReadFrame()).payload;
    client.WriteFrame("RANDOM  ", ExpectedLoginResponse(challenge, "secret"));
    ASSERT_EQ(DecodeFrame(*client.ReadFrame()).payload, "Feedback OK");
    QByteArray frame = EncodeFrame("SMSDATA ", CreditsRequest());
    frame.back() = static_cast<char>(frame.back() ^ 1);
    client.Write(frame);
    EXPECT_EQ(DecodeFrame(*client.ReadFrame()).payload, "Transmission Error Try again");
    ASSERT_TRUE(sim.WaitForRecords(3));
    EXPECT_EQ(sim.Records()[2].note, "request checksum wrong");
    client.Close();

    // A login frame whose checksum is wrong: the login is refused with the transmission error.
    ASSERT_TRUE(client.Connect(port));
    QByteArray userKey = EncodeFrame("USERKEY ", "user");
    userKey.back() = static_cast<char>(userKey.back() ^ 1);
    client.Write(userKey);
    const QByteArray challenge2 = DecodeFrame(*client.ReadFrame()).payload;
    client.WriteFrame("RANDOM  ", ExpectedLoginResponse(challenge2, "secret"));
    EXPECT_EQ(DecodeFrame(*client.ReadFrame()).payload, "Transmission Error Try again");
    ASSERT_TRUE(sim.WaitForRecords(4));
    EXPECT_EQ(sim.Records()[3].loginVerdict, LoginVerdict::BadFrame);
    client.Close();

    // Before its login a client may announce no frame longer than a login frame: the connection
    // ends at its header, before any more of it is taken.
    ASSERT_TRUE(client.Connect(port));
    client.Write(EncodeLength4(static_cast<quint32>(kMaxLoginFrameLength + 1)) + "USERKEY user");
    EXPECT_TRUE(client.WaitClosed());
    ASSERT_TRUE(sim.WaitForRecords(5));
    EXPECT_EQ(sim.Records()[4].note, "malformed frame header");
}

TEST_F(SimulatorTest, FramesMayArriveInPieces) {
    ASSERT_TRUE(client.Connect(port));
    const QByteArray userKey = EncodeFrame("USERKEY ", "user");
    for (char c : userKey) client.Write(QByteArray(1, c));
    const QByteArray challenge = DecodeFrame(*client.ReadFrame()).payload;
    const QByteArray response = EncodeFrame("RANDOM  ", ExpectedLoginResponse(challenge, "secret"));
    const QByteArray request = EncodeFrame("SMSDATA ", CreditsRequest());
    // The response in two pieces, the second carrying the start of the request too.
    client.Write(response.left(100));
    client.Write(response.mid(100));
    ASSERT_EQ(DecodeFrame(*client.ReadFrame()).payload, "Feedback OK");
    client.Write(request.left(7));
    client.Write(request.mid(7));
    EXPECT_EQ(DecodeFrame(*client.ReadFrame()).payload, "Feedback OK Credits=25");
}

TEST_F(SimulatorTest, RepliesCompressedInEachFormAndInPieces) {
    struct Case {
        ReplyCompression compression;
        QByteArray marker;
    };
    for (const Case& c : {Case{ReplyCompression::None, ""}, Case{ReplyCompression::Lzss3, "COMPRESSEDLZSS3NEW"},
                          Case{ReplyCompression::Lzw, "COMPRESSEDWITHLZSS"},
                          Case{ReplyCompression::LzwAroundLzss3, "COMPRESSEDWITHLZSS"}}) {
        Behaviour behaviour;
        behaviour.compression = c.compression;
        behaviour.replyPieces = 3;
        behaviour.pieceDelayMs = 20;
        sim.SetBehaviour(behaviour);
        auto result = client.Transact(port, "user", "secret", CreditsRequest());
        ASSERT_TRUE(result.finalReply);
        QByteArray reply = *result.finalReply;
        ASSERT_TRUE(reply.startsWith(c.marker));
        reply = reply.mid(c.marker.size());
        if (c.compression == ReplyCompression::Lzss3) reply = Lzss3Decompress(reply);
        if (c.compression == ReplyCompression::Lzw || c.compression == ReplyCompression::LzwAroundLzss3)
            reply = LzwDecompress(reply);
        if (c.compression == ReplyCompression::LzwAroundLzss3) {
            ASSERT_TRUE(reply.startsWith("COMPRESSEDLZSS3NEW"));
            reply = Lzss3Decompress(reply.mid(18));
        }
        EXPECT_EQ(reply, "Feedback OK Credits=25");
        EXPECT_GE(result.finalReads, 2);  // the pieces arrive apart
        const SentFrame sent = sim.LastRecord().sent.back();
        EXPECT_EQ(sent.writes.size(), 3u);
        EXPECT_EQ(sent.writes[0] + sent.writes[1] + sent.writes[2], sent.payload.size() + 13);
    }
}

TEST_F(SimulatorTest, FaultsAtEachStep) {
    Behaviour noAnswer;
    noAnswer.noAnswerAt = Step::FinalReply;
    sim.SetBehaviour(noAnswer);
    ASSERT_TRUE(client.Connect(port));
    client.WriteFrame("USERKEY ", "user");
    const auto silentChallenge = client.ReadFrame();
    ASSERT_TRUE(silentChallenge);
    client.WriteFrame("RANDOM  ", ExpectedLoginResponse(DecodeFrame(*silentChallenge).payload, "secret"));
    const auto silentLogin = client.ReadFrame();
    ASSERT_TRUE(silentLogin);
    EXPECT_EQ(DecodeFrame(*silentLogin).payload, "Feedback OK");
    client.WriteFrame("SMSDATA ", CreditsRequest());
    // Once the simulator has noted that it leaves the request unanswered it writes nothing more,
    // so no reply may come after that (waiting out a whole reply time would prove no more).
    QElapsedTimer waited;
    waited.start();
    const auto unanswered = [&] {
        const auto records = sim.Records();
        return !records.empty() && records.back().note.contains("(no answer)");
    };
    while (!unanswered() && waited.elapsed() < 60000) QThread::msleep(5);
    ASSERT_TRUE(unanswered());
    EXPECT_FALSE(client.ReadFrame(200));
    client.Close();

    Behaviour close;
    close.closeAt = Step::LoginReply;
    sim.SetBehaviour(close);
    auto closed = client.Transact(port, "user", "secret", CreditsRequest());
    EXPECT_TRUE(closed.challenge);
    EXPECT_FALSE(closed.loginReply);

    Behaviour onAccept;
    onAccept.closeOnAccept = true;
    sim.SetBehaviour(onAccept);
    EXPECT_FALSE(client.Transact(port, "user", "secret", CreditsRequest()).challenge);

    Behaviour shortChallenge;
    shortChallenge.challengeLength = 100;
    sim.SetBehaviour(shortChallenge);
    EXPECT_EQ(client.Transact(port, "user", "secret", CreditsRequest()).challenge->size(), 100);
    client.Close();

    Behaviour corrupt;
    corrupt.corruptChecksumAt = Step::FinalReply;
    corrupt.finalReplyText = "Not enough Credits available";
    corrupt.delayMs = {0, 0, 150};
    sim.SetBehaviour(corrupt);
    ASSERT_TRUE(client.Connect(port));
    client.WriteFrame("USERKEY ", "user");
    const QByteArray challenge = DecodeFrame(*client.ReadFrame()).payload;
    client.WriteFrame("RANDOM  ", ExpectedLoginResponse(challenge, "secret"));
    client.ReadFrame();
    QElapsedTimer sent;
    sent.start();
    client.WriteFrame("SMSDATA ", CreditsRequest("02"));
    const auto frame = client.ReadFrame();
    ASSERT_TRUE(frame);
    EXPECT_GE(sent.elapsed(), 150);  // not before its delay
    const DecodedFrame decoded = DecodeFrame(*frame);
    EXPECT_EQ(decoded.payload, "Not enough Credits available");
    EXPECT_FALSE(decoded.checksumOk);
    EXPECT_EQ(sim.Model().Balance("user"), 25);  // a chosen reply charges nothing
    client.Close();

    Behaviour login;
    login.loginReplyText = "OriginatorNotAuthorized";
    sim.SetBehaviour(login);
    EXPECT_EQ(client.Transact(port, "user", "secret", CreditsRequest()).loginReply, "OriginatorNotAuthorized");
    client.Close();
    ASSERT_TRUE(sim.WaitForRecords(6));
}

TEST_F(SimulatorTest, ObserverSeesEachFinishedTransaction) {
    std::mutex mutex;
    std::vector<int> ids;
    sim.SetObserver([&](const TransactionRecord& r) {
        std::lock_guard lock(mutex);
        ids.push_back(r.id);
    });
    client.Transact(port, "user", "secret", CreditsRequest());
    client.Transact(port, "user", "secret", CreditsRequest());
    // The observer runs on the simulator's thread once each transaction has ended.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000) {
        {
            std::lock_guard lock(mutex);
            if (ids.size() == 2) break;
        }
        QThread::msleep(10);
    }
    std::lock_guard lock(mutex);
    EXPECT_EQ(ids.size(), 2u);
    sim.ClearRecords();
    EXPECT_TRUE(sim.Records().empty());
}

// The tests' slow gateway: a connection that the client has closed ends only the close delay
// later (its record closed, the observer told), while other connections are served meanwhile.
// (Only this test's own account counts: another program may connect to a loopback port too.)
TEST_F(SimulatorTest, AClosedConnectionEndsOnlyAfterTheCloseDelay) {
    sim.Model().AddAccount({"slow", "pw", 10, false, false, false});
    std::mutex mutex;
    std::vector<int> ended;
    sim.SetObserver([&](const TransactionRecord& r) {
        std::lock_guard lock(mutex);
        if (r.userKey == "slow") ended.push_back(r.id);
    });
    struct ObserverOff {
        GatewaySimulator& sim;
        ~ObserverOff() { sim.SetObserver({}); }
    } observerOff{sim};
    const auto endedNow = [&] {
        std::lock_guard lock(mutex);
        return ended;
    };
    const auto mine = [&] {
        std::vector<TransactionRecord> records;
        for (const TransactionRecord& r : sim.Records()) {
            if (r.userKey == "slow") records.push_back(r);
        }
        return records;
    };
    Behaviour slow;
    slow.closeDelayMs = 60000;  // longer than the test
    sim.SetBehaviour(slow);
    EXPECT_EQ(client.Transact(port, "slow", "pw", CreditsRequest()).finalReply, "Feedback OK Credits=10");
    client.Close();
    EXPECT_EQ(TestClient().Transact(port, "slow", "pw", CreditsRequest()).finalReply, "Feedback OK Credits=10");
    ASSERT_EQ(mine().size(), 2u);
    for (const TransactionRecord& r : mine()) EXPECT_TRUE(r.answered && !r.closed) << r.id;
    EXPECT_TRUE(endedNow().empty());

    // With a short delay the end comes by itself.
    slow.closeDelayMs = 50;
    sim.SetBehaviour(slow);
    EXPECT_TRUE(TestClient().Transact(port, "slow", "pw", CreditsRequest()).finalReply);
    QElapsedTimer waited;
    waited.start();
    while (endedNow().empty() && waited.elapsed() < 60000) QThread::msleep(5);
    ASSERT_EQ(mine().size(), 3u);
    EXPECT_EQ(endedNow(), std::vector<int>{mine().back().id});
    EXPECT_TRUE(mine().back().closed);

    sim.Stop();  // the two slow ones end with the simulator
    EXPECT_EQ(endedNow().size(), 3u);
}

// A logged-in client's request that expands beyond the longest request a client builds is
// refused with the transmission error as soon as its decoding reaches that bound, so nothing
// near what it would expand to is ever held; an LZW request is not decoded at all. And while the
// simulator works on such a request (held there until the others are done), a client that has
// sent half a frame and waits holds up nothing either: a third client is served.
TEST_F(SimulatorTest, RequestsThatExpandPastTheBoundAreRefusedWhileOthersAreServed) {
    struct Case {
        const char* what;
        QByteArray payload;
        QByteArray note;
    };
    const Case cases[] = {
        {"LZSS3 to a gigabyte", "COMPRESSEDLZSS3NEW" + simtest::Lzss3BlockOfZeros(qint64(1) << 30),
         "request does not decompress: LZSS3 block expands beyond " + QByteArray::number(kMaxRequestLength) + " bytes"},
        {"LZW to twice the bound", "COMPRESSEDWITHLZSS" + simtest::LzwStreamOfZeros(2 * kMaxRequestLength),
         "request in the LZW form, which the gateway does not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.ClearRecords();
        std::promise<void> reached, release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> once{false};
        Behaviour hold;
        hold.beforeRequest = [&] {
            if (!once.exchange(true)) reached.set_value();
            released.wait();
        };
        sim.SetBehaviour(hold);
        TestClient hostile;
        ASSERT_TRUE(hostile.Connect(port));
        hostile.WriteFrame("USERKEY ", "user");
        const auto challenge = hostile.ReadFrame();  // accepted: the connection has its behaviour
        ASSERT_TRUE(challenge);
        sim.SetBehaviour(Behaviour{});
        hostile.WriteFrame("RANDOM  ", ExpectedLoginResponse(DecodeFrame(*challenge).payload, "secret"));
        ASSERT_EQ(DecodeFrame(*hostile.ReadFrame()).payload, "Feedback OK");
        const bool measured = ResetPeakResident();
        const qint64 peakBefore = PeakResident();
        hostile.WriteFrame("SMSDATA ", c.payload);
        ASSERT_EQ(reached.get_future().wait_for(std::chrono::minutes(1)), std::future_status::ready);

        TestClient slow;
        ASSERT_TRUE(slow.Connect(port));
        slow.Write(EncodeFrame("USERKEY ", "user").left(6));
        EXPECT_EQ(TestClient().Transact(port, "user", "secret", CreditsRequest()).finalReply, "Feedback OK Credits=25");
        release.set_value();

        const auto refused = hostile.ReadFrame();
        ASSERT_TRUE(refused);
        EXPECT_EQ(DecodeFrame(*refused).payload, "Transmission Error Try again");
        ASSERT_TRUE(sim.WaitForRecords(2));
        const TransactionRecord r = sim.Records().front();  // the hostile client came first
        ASSERT_EQ(r.received.size(), 3u);
        EXPECT_EQ(r.received[2].payload.size(), c.payload.size());
        EXPECT_EQ(r.note, c.note);
        EXPECT_TRUE(r.requestText.isEmpty());
        EXPECT_FALSE(r.itemsParsed);
        // What the simulator held meanwhile: the frame and the bounded output, far below what
        // the request would become.
        if (measured && peakBefore > 0) {
            EXPECT_LT(PeakResident() - peakBefore, 768LL * 1024 * 1024) << "peak before " << peakBefore;
        }
        EXPECT_EQ(sim.Model().Balance("user"), 25);
    }
}

// A host that gives every recipient one reference, and names it at each poll: the inquiry's reply
// has a line for each message once, the simulator's memory stays near what it was, and a balance
// query is answered while the reply is being made (held between two chunks of its lines).
TEST_F(SimulatorTest, AReferenceNamedThousandsOfTimesIsAnsweredOnceWhileOthersAreServed) {
    constexpr int kMessages = 3000;
    sim.Model().SetBalance("user", 5000);
    std::vector<RequestItem> send = {{"01", "61849177"}, {"43", "0"}, {"02", "1.4"}, {"04", "02"}, {"07", ""}};
    for (int i = 0; i < kMessages; ++i) {
        send.push_back({"08", "+49170" + QByteArray::number(100000 + i)});
        send.push_back({"09", "20261215100000_1"});
    }
    send.push_back({"11", "Hello"});
    ASSERT_EQ(client.Transact(port, "user", "secret", SerializeRequestItems(send)).finalReply, "Feedback OK");
    std::vector<RequestItem> inquiry = {{"01", "61849177"}, {"43", "0"}, {"02", "1.4"}, {"04", "08"}, {"07", ""}};
    for (int i = 0; i < kMessages; ++i) inquiry.push_back({"22", "20261215100000_1"});
    inquiry.push_back({"24", "6"});
    const QByteArray inquiryText = SerializeRequestItems(inquiry);

    std::promise<void> reached, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> freed{false};
    auto letGo = [&] {
        if (!freed.exchange(true)) release.set_value();
    };
    std::atomic<int> pauses{0};
    sim.Model().SetBetweenInquiryChunks([&] {
        if (pauses++ == 0) {
            reached.set_value();
            released.wait();
        }
    });
    std::future<TestClient::Result> answer, balance;
    StopsAtEnd stops(sim, [&] {
        letGo();
        sim.Model().SetBetweenInquiryChunks({});
    });
    const bool measured = ResetPeakResident();
    const qint64 peakBefore = PeakResident();
    answer = std::async(std::launch::async, [&] { return TestClient().Transact(port, "user", "secret", inquiryText); });
    ASSERT_EQ(reached.get_future().wait_for(std::chrono::minutes(1)), std::future_status::ready);
    // The inquiry is held between its chunks: the model's lock is free.
    balance = std::async(std::launch::async,
                         [&] { return TestClient().Transact(port, "user", "secret", CreditsRequest()); });
    const bool served = balance.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    EXPECT_TRUE(served) << "the balance query waits for the inquiry";
    letGo();
    if (served) {
        EXPECT_EQ(balance.get().finalReply, "Feedback OK Credits=2000");
    }
    const auto reply = answer.get().finalReply;
    EXPECT_EQ(pauses, 2);  // three chunks of lines
    ASSERT_TRUE(reply);
    ASSERT_TRUE(reply->startsWith("Feedback OK=20261215100000_1\t"));
    EXPECT_EQ(reply->count("\r\n"), kMessages - 1);
    // Three thousand lines, a few hundred KB, where an answer to each naming would be gigabytes.
    if (measured && peakBefore > 0) {
        EXPECT_LT(PeakResident() - peakBefore, 128LL * 1024 * 1024) << "peak before " << peakBefore;
    }
}

// A connection that sends nothing, or stops in the middle of a frame, is closed after the idle
// limit, with a note.
TEST_F(SimulatorTest, AConnectionThatSendsNothingIsClosedAfterTheIdleLimit) {
    sim.SetIdleLimit(std::chrono::milliseconds(200));
    TestClient silent, halfway;
    ASSERT_TRUE(silent.Connect(port));
    ASSERT_TRUE(halfway.Connect(port));
    halfway.Write(EncodeFrame("USERKEY ", "user").left(5));
    EXPECT_TRUE(silent.WaitClosed(30000));
    EXPECT_TRUE(halfway.WaitClosed(30000));
    ASSERT_TRUE(sim.WaitForRecords(2));
    for (const TransactionRecord& r : sim.Records())
        EXPECT_EQ(r.note, "closed: the client sent nothing within the idle limit");
}

// A record cleared while its connection is open goes once that connection ends, whatever other
// connections do meanwhile; without transaction data kept (the program's choice) a record holds
// none of the frames' bytes and goes with its connection, cleared or not.
TEST_F(SimulatorTest, ARecordGoesWhenItsConnectionEndsOnceNobodyMayAskForIt) {
    EndedTransactions ended(sim);
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "data kept" : "no data kept");
        sim.KeepTransactionData(keep);
        const std::size_t before = ended.Count();
        TestClient open;
        ASSERT_TRUE(open.Connect(port));
        open.WriteFrame("USERKEY ", "user");
        open.WriteFrame("RANDOM  ", ExpectedLoginResponse(DecodeFrame(*open.ReadFrame()).payload, "secret"));
        ASSERT_EQ(DecodeFrame(*open.ReadFrame()).payload, "Feedback OK");
        open.WriteFrame("SMSDATA ", CreditsRequest());
        ASSERT_EQ(DecodeFrame(*open.ReadFrame()).payload, "Feedback OK Credits=25");
        const TransactionRecord answered = sim.Records().back();
        EXPECT_EQ(answered.reply, "Feedback OK Credits=25");
        EXPECT_EQ(answered.recipients, 1);
        ASSERT_EQ(answered.received.size(), 3u);
        EXPECT_EQ(answered.received[2].payload.isEmpty(), !keep);
        EXPECT_EQ(answered.items.empty(), !keep);

        EXPECT_EQ(TestClient().Transact(port, "user", "secret", CreditsRequest()).finalReply, "Feedback OK Credits=25");
        ASSERT_TRUE(ended.WaitFor(before + 1));
        if (keep) sim.ClearRecords();  // the other connection has ended; this one is open
        EXPECT_EQ(sim.HeldRecords(), 1u);
        open.Close();
        ASSERT_TRUE(ended.WaitFor(before + 2));
        EXPECT_EQ(sim.HeldRecords(), 0u);
    }
}

// At its connection limit the simulator makes room for a new connection by closing the one that
// has waited longest (here one that has sent nothing since it connected); while every connection
// is at work a new one is closed at once (not left waiting in the queue, which would wake the
// simulator for nothing every turn), and new ones are taken again as soon as one may go.
TEST_F(SimulatorTest, AtItsConnectionLimitTheLongestWaitingMakesRoomAndNoneAtWork) {
    sim.SetConnectionLimit(4);
    std::mutex mutex;
    std::condition_variable changed;
    int atWork = 0;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    Behaviour hold;
    hold.beforeRequest = [&] {
        {
            std::lock_guard lock(mutex);
            ++atWork;
        }
        changed.notify_all();
        released.wait();
    };
    sim.SetBehaviour(hold);
    bool releasedYet = false;
    const StopsAtEnd stops(sim, [&] {
        if (!releasedYet) release.set_value();
    });
    TestClient silent;
    ASSERT_TRUE(silent.Connect(port));
    std::vector<std::unique_ptr<TestClient>> working;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        auto client = std::make_unique<TestClient>();
        ASSERT_TRUE(client->Connect(port));
        client->WriteFrame("USERKEY ", "user");
        const auto challenge = client->ReadFrame();
        ASSERT_TRUE(challenge);
        client->WriteFrame("RANDOM  ", ExpectedLoginResponse(DecodeFrame(*challenge).payload, "secret"));
        const auto login = client->ReadFrame();
        ASSERT_TRUE(login);
        ASSERT_EQ(DecodeFrame(*login).payload, "Feedback OK");
        client->WriteFrame("SMSDATA ", CreditsRequest());
        working.push_back(std::move(client));
        if (i == 3) {
            EXPECT_TRUE(silent.WaitClosed());  // the fifth connection: the silent one made room
        }
    }
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::minutes(1), [&] { return atWork == 4; }));
    }
    TestClient refused;
    ASSERT_TRUE(refused.Connect(port));
    refused.WriteFrame("USERKEY ", "user");
    EXPECT_FALSE(refused.ReadFrame());
    EXPECT_TRUE(refused.PeerClosed());

    release.set_value();
    releasedYet = true;
    for (auto& client : working) {
        const auto reply = client->ReadFrame();
        ASSERT_TRUE(reply);
        EXPECT_EQ(DecodeFrame(*reply).payload, "Feedback OK Credits=25");
    }
    // Answered, their connections may make room although their clients have not closed them.
    EXPECT_EQ(TestClient().Transact(port, "user", "secret", CreditsRequest()).finalReply, "Feedback OK Credits=25");
    bool noted = false;
    for (const TransactionRecord& r : sim.Records())
        noted = noted || r.note == "closed to make room for a new connection";
    EXPECT_TRUE(noted);
}

// Before its login a connection counts as waiting since it connected, however it trickles the
// bytes of its login: it makes room before a client that logged in after it connected, even one
// quiet since.
TEST_F(SimulatorTest, ATrickledLoginGainsNoTimeWhenRoomIsMade) {
    sim.SetConnectionLimit(3);
    EndedTransactions ended(sim);
    const QByteArray userKey = EncodeFrame("USERKEY ", "user");
    TestClient trickling, quiet;
    ASSERT_TRUE(trickling.Connect(port));
    trickling.Write(userKey.left(1));
    ASSERT_TRUE(quiet.Connect(port));
    quiet.WriteFrame("USERKEY ", "user");
    quiet.WriteFrame("RANDOM  ", ExpectedLoginResponse(DecodeFrame(*quiet.ReadFrame()).payload, "secret"));
    ASSERT_EQ(DecodeFrame(*quiet.ReadFrame()).payload, "Feedback OK");
    trickling.Write(userKey.mid(1, 1));  // after the quiet client's last frame
    // A whole transaction beside them: the simulator has read the trickled byte once it is answered.
    EXPECT_EQ(TestClient().Transact(port, "user", "secret", CreditsRequest()).finalReply, "Feedback OK Credits=25");
    ASSERT_TRUE(ended.WaitFor(1));
    TestClient third;
    ASSERT_TRUE(third.Connect(port));
    EXPECT_EQ(TestClient().Transact(port, "user", "secret", CreditsRequest()).finalReply, "Feedback OK Credits=25");
    EXPECT_TRUE(trickling.WaitClosed());
    quiet.WriteFrame("SMSDATA ", CreditsRequest());
    const auto reply = quiet.ReadFrame();
    ASSERT_TRUE(reply);
    EXPECT_EQ(DecodeFrame(*reply).payload, "Feedback OK Credits=25");
}

// The TCP session and login over a scripted TCP library and a clock that moves only when the
// session sleeps; one end-to-end case over real loopback sockets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <optional>
#include <thread>

#include "FrameCodec.h"
#include "GatewaySession.h"
#include "ReplyInterpretation.h"
#include "RequestRecord.h"
#include "support/SessionFakeClock.h"
#include "support/SessionFakeTcp.h"
#include "tcp/TcpClient.h"
#include "telvio112/GatewayConstants.h"
#include "vb/VbError.h"

namespace telvio112 {
namespace {

using std::chrono::milliseconds;
using testing::SessionFakeClock;
using testing::SessionFakeTcp;
using testing::SessionScriptedGateway;

// Runs sessions over fakes, so that minutes of waiting take no real time. A test sets up tcp,
// gateway and config, builds a session with MakeSession, lets Run carry a transaction through, and
// then reads the result code, the session's fields and tcp.calls, the ordered log of library
// calls. A full transaction sends the user key, answers the challenge, sends the request after a
// good login reply, and closes once the final reply is complete.
class GatewaySessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // The component folder (error.log) is the test's own.
        qputenv("TELVIO112_HOME", folder.path().toUtf8());
        // Ties the scripted replies to this tcp object. A test that assigns a fresh SessionFakeTcp
        // must attach again, unless its hosts all refuse and no reply is needed.
        gateway.Attach(tcp);
    }
    void TearDown() override { qunsetenv("TELVIO112_HOME"); }

    // Gives no bytes when the log does not exist, so an empty result stands for "nothing logged".
    QByteArray ErrorLog() const {
        QFile file(folder.filePath("error.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Writes to the same path each time, so a second call in a test replaces the first file. The
    // local QFile closes on return, which puts the content on disk before the session reads it.
    QString WriteHostsFile(const QByteArray& content) {
        const QString path = folder.filePath("hosts.txt");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Settings in config are to be made before this call. The random values stand in for the draws
    // that weight the hosts of a list.
    std::unique_ptr<GatewaySession> MakeSession(std::vector<double> random = {}) {
        return std::make_unique<GatewaySession>(testing::MakeSessionEnvironment(tcp, clock, config, std::move(random)));
    }

    // The password comes last here but third in the session's call, so that tests can leave it
    // out. An empty hostsFile means the built-in hosts. The parameter is taken by value to give
    // the session a variable of its own; the error text goes into the fixture's field.
    int16_t Run(GatewaySession& session, const QByteArray& request = "REQUEST", const QByteArray& method = "02",
                int16_t timeOut = 120, QString hostsFile = {}, const QByteArray& password = "secret") {
        return session.SendDataWithWinsockControlNew(request, "UK1", password, method, timeOut, errorDescription,
                                                     hostsFile);
    }

    // Gives 0 when the call returns normally. Exceptions of other types pass through and fail the
    // test.
    int VbErrorOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const vb::VbError& error) {
            return error.Number();
        }
        return 0;
    }

    QTemporaryDir folder;
    // A session keeps using these objects, and its destructor calls the library once more, so it
    // must go before the fixture does; sessions held by locals of the test body do. Tests renew
    // the fakes by assignment, which keeps the objects a session refers to in place.
    SessionFakeTcp tcp;
    SessionFakeClock clock;
    SessionScriptedGateway gateway;
    ComponentConfig config = ComponentConfig::Defaults();
    // The start value tells a session that leaves the text alone from one that clears it, as the
    // ending with code 2 does.
    QString errorDescription = "untouched";
};

TEST_F(GatewaySessionTest, SuccessfulTransactionSendsTheThreeFramesAndCloses) {
    auto session = MakeSession();
    EXPECT_EQ(Run(*session, "hello", "02", 77), 1);

    EXPECT_EQ(session->ErrorCode(), 1);
    EXPECT_EQ(session->SessionState(), session_state::Finished);
    EXPECT_EQ(session->UserKey(), "UK1");
    EXPECT_EQ(session->Password(), "secret");
    EXPECT_EQ(session->TimeOut(), 77);
    EXPECT_EQ(errorDescription, "untouched");

    ASSERT_EQ(tcp.writes.size(), 3u);
    EXPECT_EQ(tcp.writes[0], EncodeMessageFrame("USERKEY ", "UK1"));
    // The response is computed again from the challenge the gateway sent, so this also proves that
    // the session used the whole challenge it received.
    EXPECT_EQ(tcp.writes[1], EncodeMessageFrame("RANDOM  ", BuildLoginResponse(gateway.challenge, "secret", config)));
    EXPECT_EQ(tcp.writes[2], EncodeMessageFrame("SMSDATA ", "hello"));
    EXPECT_EQ(session->LoginChallenge(), gateway.challenge);
    EXPECT_EQ(session->LoginResponse().size(), 512);

    // One attempt, on a built-in host, port 100, TCP, the configured connect time-out.
    ASSERT_EQ(tcp.Count("connect"), 1);
    EXPECT_TRUE(tcp.calls[tcp.IndexOf("connect")].find(":100/6/10") != std::string::npos);
    // Closing: flush, abort, a 20 ms pause, nothing after it.
    const int flush = tcp.IndexOf("flush");
    ASSERT_GE(flush, 0);
    EXPECT_EQ(tcp.calls[flush + 1], "abort");
    EXPECT_EQ(tcp.calls[flush + 2], "sleep 20");
    EXPECT_EQ(static_cast<size_t>(flush + 3), tcp.calls.size());
    // The single 10 ms pause belongs to the request; the two login frames go out without one.
    EXPECT_EQ(tcp.Count("sleep 10"), 1);
    EXPECT_GT(clock.yields, 0);
}

TEST_F(GatewaySessionTest, ConfiguredConnectTimeOutAndHostsReachTheLibrary) {
    config.ConnectTimeOutSeconds = 3;
    config.BuiltInHosts = QStringList{"only.example"};
    auto session = MakeSession();
    EXPECT_EQ(Run(*session), 1);
    ASSERT_EQ(tcp.attempts.size(), 1u);
    EXPECT_EQ(tcp.calls[tcp.IndexOf("connect")], "connect only.example:100/6/3");
}

TEST_F(GatewaySessionTest, RequestFrameGoesOutInPiecesOfAThousandBytes) {
    struct Case {
        int frameSize;
        std::vector<int> pieces;
    };
    // The sizes are those of the whole frame, so the request itself is 13 bytes shorter: 2487
    // bytes make 2500 on the wire. A frame of exactly 1000 bytes must not be followed by an empty
    // piece, and one of 1001 leaves a single byte for the second.
    for (const Case& c : {Case{2500, {1000, 1000, 500}}, Case{1000, {1000}}, Case{1001, {1000, 1}}}) {
        SCOPED_TRACE(c.frameSize);
        tcp = SessionFakeTcp();
        gateway = SessionScriptedGateway();
        gateway.Attach(tcp);
        auto session = MakeSession();
        const QByteArray request(c.frameSize - kFrameOverhead, 'r');
        ASSERT_EQ(Run(*session, request), 1);
        std::vector<int> sizes = tcp.WriteSizes();
        // The first two writes are the user key and the login response; the pieces of the request
        // start at the third.
        ASSERT_EQ(sizes.size(), 2 + c.pieces.size());
        EXPECT_EQ(std::vector<int>(sizes.begin() + 2, sizes.end()), c.pieces);
        EXPECT_EQ(gateway.request, request);
        EXPECT_TRUE(session->RequestFrame().isEmpty());

        // Each piece on a turn of its own, after a writable poll; the 10 ms pause only after the last.
        std::vector<std::string> tail;
        // The search cannot stop at the login, whose frames are 16 and 525 bytes long. From the
        // first piece on, writes, pauses and read polls are kept, so a read poll or a pause
        // between two pieces would spoil the match.
        for (size_t i = tcp.IndexOf("write " + std::to_string(c.pieces[0])); i < tcp.calls.size(); ++i) {
            const std::string& call = tcp.calls[i];
            if (call.rfind("write", 0) == 0 || call.rfind("sleep", 0) == 0 || call == "isReadable")
                tail.push_back(call);
        }
        std::vector<std::string> expected;
        for (int piece : c.pieces) expected.push_back("write " + std::to_string(piece));
        expected.push_back("sleep 10");
        // Must be fatal: with a shorter tail the iterator range below would run past its end.
        ASSERT_GE(tail.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(tail.begin(), tail.begin() + expected.size()), expected);
    }
}

TEST_F(GatewaySessionTest, WritesWaitForWritableTurns) {
    // Two turns of three the connection takes nothing (both polls of a turn agree).
    tcp.writable = [&] { return (clock.now.time_since_epoch() / milliseconds(1)) % 3 == 0; };
    auto session = MakeSession();
    EXPECT_EQ(Run(*session, QByteArray(2487, 'r')), 1);
    // The user key frame is 13 + 3 bytes, the login response 13 + 512, and the request 13 + 2487 =
    // 2500. Turns without room delay the pieces but do not change their sizes.
    EXPECT_EQ(tcp.WriteSizes(), (std::vector<int>{16, 525, 1000, 1000, 500}));
}

TEST_F(GatewaySessionTest, FailoverTriesTheHostsInWeightOrder) {
    const QString hosts = WriteHostsFile("a:1\r\nb:2\r\nc:3\r\n");
    tcp.refusedHosts = {"b", "c"};
    // The lowest weight goes first, so the order is b, c, a, and only the last of them accepts.
    auto session = MakeSession({0.3, 0.1, 0.2});  // weights: a 300, b 100, c 200
    EXPECT_EQ(Run(*session, "REQUEST", "02", 120, hosts), 1);
    EXPECT_EQ(tcp.attempts, (std::vector<std::string>{"b:2", "c:3", "a:1"}));
    // The handle must be that of the attempt that succeeded, not of a refused one before it.
    EXPECT_EQ(session->ConnectionHandle(), tcp.lastHandle);
    EXPECT_EQ(errorDescription, "untouched");
}

TEST_F(GatewaySessionTest, NoHostAcceptingEndsWithCodeTwoWithoutClosingStep) {
    for (std::string_view host : constants::kBuiltInHosts) tcp.refusedHosts.insert(std::string(host));
    auto session = MakeSession();
    EXPECT_EQ(Run(*session), 2);
    EXPECT_EQ(tcp.attempts.size(), 20u);
    // Code 2 clears the caller's text, unlike the other endings checked here, which leave it as it
    // was.
    EXPECT_TRUE(errorDescription.isEmpty());
    // Nothing was connected, so there is nothing to drain or to abort.
    EXPECT_EQ(tcp.Count("flush"), 0);
    EXPECT_EQ(tcp.Count("abort"), 0);
    EXPECT_EQ(session->SessionState(), session_state::Finished);

    // A hosts file with one refusing host: one attempt.
    tcp = SessionFakeTcp();
    tcp.refusedHosts = {"lonely"};
    errorDescription = "again";
    auto second = MakeSession();
    EXPECT_EQ(Run(*second, "REQUEST", "02", 120, WriteHostsFile("lonely:4000\n")), 2);
    EXPECT_EQ(tcp.attempts, (std::vector<std::string>{"lonely:4000"}));
    EXPECT_TRUE(errorDescription.isEmpty());
}

TEST_F(GatewaySessionTest, RefusedLoginSendsNoRequestAndCloses) {
    gateway.loginReply = "Autorisation failed";
    auto session = MakeSession();
    EXPECT_EQ(Run(*session), 3);
    // The user key and the login response have gone out, but not the request. The connection
    // stood, so the closing step still runs, unlike after code 2.
    EXPECT_EQ(tcp.writes.size(), 2u);
    EXPECT_TRUE(gateway.request.isEmpty());
    EXPECT_EQ(tcp.Count("flush"), 1);
    EXPECT_EQ(tcp.Count("abort"), 1);
}

TEST_F(GatewaySessionTest, FailureReplyKeepsThreadValuesOfEarlierEnding) {
    // A successful reply under method 01 stores its credits here, as the test of cut frames shows
    // with 12.5. The planted 42 must survive, because a refused login stores nothing.
    CreditBalance() = 42.0;
    gateway.loginReply = "Autorisation failed";
    auto session = MakeSession();
    EXPECT_EQ(Run(*session, "REQUEST", "01"), 3);
    EXPECT_EQ(CreditBalance(), 42.0);
}

TEST_F(GatewaySessionTest, ShortChallengeIsRunTimeErrorFiveAndClosesTheConnection) {
    // The challenge comes once whole and once cut after 300 bytes. It is one byte short of the 512
    // that the login response needs, and that is found only when the response is built.
    for (std::vector<int> chunks : {std::vector<int>{}, std::vector<int>{300}}) {
        tcp = SessionFakeTcp();
        gateway = SessionScriptedGateway();
        gateway.challenge = QByteArray(511, 'c');
        gateway.challengeChunks = chunks;
        gateway.Attach(tcp);
        auto session = MakeSession();
        // A planted code shows that the error leaves the field alone: neither the start of the run
        // nor the exception writes to it.
        session->SetErrorCode(4);
        EXPECT_EQ(VbErrorOf([&] { Run(*session); }), 5);
        EXPECT_EQ(session->ErrorCode(), 4);  // as it stood when the error struck
        // The exception must not leave the connection open: exactly one abort, on the handle that
        // was connected.
        EXPECT_EQ(tcp.aborted, std::vector<int32_t>{tcp.lastHandle});
    }
}

TEST_F(GatewaySessionTest, FramesAreCollectedByTheirLengthHowTheyAreCut) {
    // With only two bytes the announced length is still unknown; the session has to keep them and
    // wait for the rest of the header.
    gateway.challengeChunks = {2, 600};  // the length header itself is cut
    gateway.loginReplyChunks = {5};
    // The text after the filler is 24 bytes long, so the payload has 1787 bytes and the frame
    // 1800, which is sent as 700, 700 and the remaining 400.
    const QByteArray reply = QByteArray(1763, 'x') + "Feedback OK Credits=12.5";
    ASSERT_EQ(reply.size() + kFrameOverhead, 1800);
    gateway.finalReply = reply;
    gateway.finalReplyChunks = {700, 700};
    CreditBalance() = 0;
    auto session = MakeSession();
    EXPECT_EQ(Run(*session, "REQUEST", "01"), 1);
    EXPECT_EQ(CreditBalance(), 12.5);
    EXPECT_EQ(session->LoginChallenge(), gateway.challenge);
    EXPECT_EQ(session->ReceiveBuffer().size(), 1800);
    EXPECT_EQ(session->ExpectedLength(), 1800);
    EXPECT_TRUE(session->ExpectedLengthKnown());
    std::vector<std::string> reads;
    for (const std::string& call : tcp.calls) {
        if (call.rfind("read", 0) == 0) reads.push_back(call);
    }
    // The reads add up to whole frames: 2 + 600 + 435 = 1037 for the challenge of 1024 bytes, 5 +
    // 19 = 24 for the login reply, and 700 + 700 + 400 = 1800 for the final reply.
    EXPECT_EQ(reads, (std::vector<std::string>{"read 2", "read 600", "read 435", "read 5", "read 19", "read 700",
                                               "read 700", "read 400"}));
    // The final reply counts as complete only after its third piece: closing follows that read.
    EXPECT_GT(tcp.IndexOf("flush"), static_cast<int>(tcp.calls.size()) - 5);
}

TEST_F(GatewaySessionTest, SilentGatewayEndsWithCodeSixAtTheTimeLimit) {
    gateway.answerUserKey = false;
    const auto start = clock.now;
    auto session = MakeSession();
    EXPECT_EQ(Run(*session, "REQUEST", "02", 3), 6);
    EXPECT_GE(clock.Elapsed(start), milliseconds(3000));
    // The slack of 100 ms covers the turn that notices the limit and the pauses while closing.
    EXPECT_LT(clock.Elapsed(start), milliseconds(3100));
    EXPECT_EQ(tcp.Count("flush"), 1);
    EXPECT_EQ(tcp.Count("abort"), 1);
}

TEST_F(GatewaySessionTest, TimeLimitStartsAfterTheFirstConnectionAttempt) {
    // The attempt takes 5 s against a limit of 2 s, so if it counted, the run would end with code
    // 6 instead of 1.
    tcp.onConnect = [&](const std::string&) { clock.Advance(milliseconds(5000)); };
    auto session = MakeSession();
    EXPECT_EQ(Run(*session, "REQUEST", "02", 2), 1);
}

// The first connection attempt comes before the time limit starts, a failover attempt comes
// within a poll turn before that turn's look at the limit, and every attempt is handed the
// configured connect time-out. Hosts that never complete the handshake each use up that time-out
// (the library's connecting waits for it), so the session lasts the first time-out, then attempts
// until the limit has passed, and ends with code 6 at the first look past it: at most the limit
// plus two connect time-outs, never more attempts.
TEST_F(GatewaySessionTest, HostsThatNeverCompleteTheHandshakeEndAtTheFirstLookPastTheTimeLimit) {
    config.ConnectTimeOutSeconds = 10;
    struct Case {
        int16_t timeOut;
        size_t attempts;
        milliseconds elapsedAtLeast;
        int16_t code;
    };
    // Eight hosts: a limit of 25 s sees the third failover end at 10 + 30 s (past 10 + 25 s);
    // one of 30 s sees it end at exactly 10 + 30 s; one of 100 s outlasts all eight (code 2).
    for (const Case& c : {Case{25, 4, milliseconds(40000), 6}, Case{30, 4, milliseconds(40000), 6},
                          Case{100, 8, milliseconds(80000), 2}}) {
        SCOPED_TRACE(c.timeOut);
        tcp = SessionFakeTcp();
        // Refusal together with the 10 s step below imitates a time-out: each attempt costs its
        // full time and then fails.
        tcp.refusedHosts = {"h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8"};
        tcp.onConnect = [&](const std::string&) { clock.Advance(milliseconds(10000)); };
        const auto start = clock.now;
        auto session = MakeSession();
        EXPECT_EQ(Run(*session, "REQUEST", "02", c.timeOut,
                      WriteHostsFile("h1:1\nh2:1\nh3:1\nh4:1\nh5:1\nh6:1\nh7:1\nh8:1\n")),
                  c.code);
        EXPECT_EQ(tcp.attempts.size(), c.attempts);
        for (const std::string& call : tcp.calls) {
            // Other calls are passed over. The size check comes first because substr would throw
            // on a shorter text.
            if (call.rfind("connect ", 0) != 0) continue;
            EXPECT_TRUE(call.size() > 5 && call.substr(call.size() - 5) == "/6/10") << call;
        }
        EXPECT_GE(clock.Elapsed(start), c.elapsedAtLeast);
        EXPECT_LT(clock.Elapsed(start), c.elapsedAtLeast + milliseconds(100));
        // The general bound in numbers: a limit of 25 s allows 45 s and the run takes about 40;
        // one of 100 s allows 120 s and takes about 80.
        EXPECT_LE(clock.Elapsed(start), milliseconds(1000) * (c.timeOut + 2 * 10));
    }
}

TEST_F(GatewaySessionTest, FinalReplyLongerThanAnnouncedNeverCompletes) {
    // The header announces 24 bytes and 32 arrive. Completion asks for exactly the announced
    // number, so the session waits until its limit and ends with code 6.
    gateway.finalReplyFrame = EncodeMessageFrame("FEEDBACK", "Feedback OK") + "trailing";
    auto session = MakeSession();
    EXPECT_EQ(Run(*session, "REQUEST", "02", 2), 6);
}

TEST_F(GatewaySessionTest, APeerThatKeepsSendingPastTheAnnouncedLengthIsNotKept) {
    // The final reply announces 100 bytes, then 8 MB follow: read 2048 bytes a turn until the time
    // limit, of which the session keeps only the first read.
    gateway.finalReplyFrame = EncodeLength4(100) + QByteArray(8 * 1024 * 1024, 'x');
    auto session = MakeSession();
    EXPECT_EQ(Run(*session, "REQUEST", "02", 2), 6);
    EXPECT_GT(tcp.Count("read 2048"), 1500);
    EXPECT_EQ(session->ExpectedLength(), 100);
    // Reading goes on past the announced length, but the buffer must not grow with it; otherwise a
    // peer could fill memory until the time limit.
    EXPECT_LE(session->ReceiveBuffer().size(), 2048);
}

TEST_F(GatewaySessionTest, FrameAnnouncingMoreThanItsStepTakesEndsTheSessionAtOnce) {
    // Each frame is bounded by what its step can use: the login's frames are short, the final
    // reply is as long as the request's limit (the component's largest when none is set).
    enum Step { Challenge, LoginReply, FinalReply };
    constexpr int32_t kRequestLimit = 100000;
    // The frame of a reply of that length in its longest encoding (LZW around LZSS3).
    const auto kRequestFrameLimit = static_cast<quint32>(FinalReplyFrameLimit(kRequestLimit));
    struct Case {
        const char* what;
        quint32 announced;
        Step step;
        int32_t finalLimit;  // 0: not set
        int16_t code;
    };
    // Cases come in pairs around each bound: one byte over ends at once with code 7, while the
    // bound itself is accepted and waited for, which ends with code 6 because the rest never
    // arrives. The value 0x80000010 exceeds a signed 32-bit number, and reading it as 0 must not
    // let it slip under the bound.
    const Case cases[] = {
        {"2^31 - 1 bytes", 0x7FFFFFFF, FinalReply, 0, 7},
        {"a header read as 0 because it does not fit", 0x80000010, FinalReply, 0, 7},
        {"one byte over the limit of 64 MB", 64u * 1024 * 1024 + 1, FinalReply, 0, 7},
        {"at the limit it is waited for", 64u * 1024 * 1024, FinalReply, 0, 6},
        {"a challenge of 2^31 - 1 bytes", 0x7FFFFFFF, Challenge, 0, 7},
        {"a challenge one byte over the login's limit", kMaxLoginFrameLength + 1, Challenge, 0, 7},
        {"a login reply one byte over the login's limit", kMaxLoginFrameLength + 1, LoginReply, 0, 7},
        {"a login reply at the login's limit is waited for", kMaxLoginFrameLength, LoginReply, 0, 6},
        {"a final reply one byte over the request's limit", kRequestFrameLimit + 1, FinalReply, kRequestLimit, 7},
        {"a final reply at the request's limit is waited for", kRequestFrameLimit, FinalReply, kRequestLimit, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tcp = SessionFakeTcp();
        gateway = SessionScriptedGateway();
        gateway.Attach(tcp);
        // The log grows across cases, so it is removed to let the count below stand for this case
        // alone.
        QFile::remove(folder.filePath("error.log"));
        // The 3000 bytes behind the header are more than one read of 2048 takes, so a session that
        // went on reading would show a further read.
        const QByteArray frame = EncodeLength4(c.announced) + QByteArray(3000, 'f');
        switch (c.step) {
            case Challenge:
                gateway.challengeFrame = frame;
                break;
            case LoginReply:
                gateway.loginReplyFrame = frame;
                break;
            case FinalReply:
                gateway.finalReplyFrame = frame;
                break;
        }
        const auto start = clock.now;
        auto session = MakeSession();
        if (c.finalLimit != 0) session->SetFinalReplyLimit(c.finalLimit);
        EXPECT_EQ(Run(*session, "REQUEST", "02", 2), c.code);
        EXPECT_EQ(tcp.Count("abort"), 1);
        // Waiting for a frame within its bound is an ordinary time-out and leaves no line in the
        // log.
        if (c.code == 6) {
            EXPECT_TRUE(ErrorLog().isEmpty());
            continue;
        }
        // Ended after the first piece of the frame, with nothing of it kept.
        const int frames = c.step + 1;
        EXPECT_LT(clock.Elapsed(start), milliseconds(100));
        EXPECT_EQ(tcp.Count("read"), frames);
        EXPECT_EQ(tcp.writes.size(), static_cast<size_t>(frames));
        EXPECT_TRUE(session->ReceiveBuffer().isEmpty());
        const QByteArray log = ErrorLog();
        EXPECT_EQ(log.count("\r\n"), 1);
        EXPECT_TRUE(log.contains("announces " + QByteArray::number(c.announced) + " bytes")) << log.constData();
    }
}

TEST_F(GatewaySessionTest, EveryPollTurnYieldsTwice) {
    // A gateway that never answers: every turn is a 1 ms sleep and two yields.
    gateway.answerUserKey = false;
    auto silent = MakeSession();
    EXPECT_EQ(Run(*silent, "REQUEST", "02", 1), 6);
    // Turns are counted by their 1 ms sleeps; the pauses of 10 and 20 ms are not turns and stay
    // out of the count.
    const int turns = clock.CountSleeps(milliseconds(1));
    EXPECT_GE(turns, 1000);
    EXPECT_EQ(clock.yields, 2 * turns);

    // A whole transaction yields once more, after the last piece of the request.
    tcp = SessionFakeTcp();
    gateway = SessionScriptedGateway();
    gateway.Attach(tcp);
    // A fresh clock sets sleeps and yields back to zero, so the sum below covers the second
    // session only.
    clock = SessionFakeClock();
    auto session = MakeSession();
    EXPECT_EQ(Run(*session, QByteArray(2500, 'r')), 1);
    // The request frame of 2513 bytes goes out in three pieces, yet the extra yield comes once,
    // after the last, and not once per piece.
    EXPECT_EQ(clock.yields, 2 * clock.CountSleeps(milliseconds(1)) + 1);
}

TEST_F(GatewaySessionTest, FlushIsBoundedThenTheConnectionIsAborted) {
    tcp.flushAfterwards = 100;  // never drains
    auto session = MakeSession();
    EXPECT_EQ(Run(*session), 1);  // the reply was complete: its code stands
    EXPECT_GT(tcp.Count("flush"), 100);
    EXPECT_EQ(tcp.Count("abort"), 1);
    EXPECT_EQ(session->SessionState(), session_state::Finished);
    // About five seconds went by in the closing state (each turn sleeps 1 ms).
    EXPECT_NEAR(tcp.Count("flush"), 5000, 5);
}

TEST_F(GatewaySessionTest, TheWaitForTheBeforeRequestHookCountsAgainstTheTimeLimit) {
    struct Case {
        const char* what;
        int readyAfterMs;  // the hook lets the request go once this long has passed; -1: never
        int callMs;        // how long each call of the hook takes
        int16_t code;
    };
    const Case cases[] = {
        {"ready within the limit", 1500, 0, 1},
        {"never ready", -1, 0, 6},
        {"ready only after the limit", 2500, 0, 6},
        {"one call that lasts past the limit", 0, 2500, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tcp = SessionFakeTcp();
        gateway = SessionScriptedGateway();
        gateway.Attach(tcp);
        const auto start = clock.now;
        std::optional<SessionFakeClock::Clock::time_point> firstAsked;
        int asked = 0;
        auto session = MakeSession();
        // The hook is asked once the login is through. The time of the first question is kept
        // before the clock moves, so a slow call counts toward its own waiting time. In the last
        // case one call takes 2500 ms and then says yes, but the limit of 2 s has passed
        // meanwhile, so the request must still stay back.
        session->SetBeforeRequest([&] {
            ++asked;
            if (!firstAsked) firstAsked = clock.now;
            clock.Advance(milliseconds(c.callMs));
            return c.readyAfterMs >= 0 && clock.Elapsed(*firstAsked) >= milliseconds(c.readyAfterMs);
        });
        EXPECT_EQ(Run(*session, "REQUEST", "02", 2), c.code);
        EXPECT_EQ(tcp.Count("abort"), 1);
        if (c.code == 1) {
            EXPECT_EQ(gateway.request, "REQUEST");
            EXPECT_GT(asked, 1000);  // asked again on every turn, a millisecond apart
            continue;
        }
        // Nothing of the request left, and the session ended at its limit.
        EXPECT_TRUE(gateway.request.isEmpty());
        // Only the user key and the login response were sent.
        EXPECT_EQ(tcp.writes.size(), 2u);
        if (c.callMs == 0) {
            EXPECT_GE(clock.Elapsed(start), milliseconds(2000));
            EXPECT_LT(clock.Elapsed(start), milliseconds(2100));
        } else {
            // After the slow call the session looks at the limit before doing anything else; it
            // neither sends nor asks again.
            EXPECT_EQ(asked, 1);
        }
    }
}

TEST_F(GatewaySessionTest, FailedConnectionStopsTheFlushAtOnce) {
    // A negative result means that the connection has failed, so more flushing cannot help. The
    // reply was already complete, and code 1 stands.
    tcp.flushAfterwards = -1;
    auto session = MakeSession();
    EXPECT_EQ(Run(*session), 1);
    EXPECT_EQ(tcp.Count("flush"), 1);
    EXPECT_EQ(tcp.Count("abort"), 1);
}

TEST_F(GatewaySessionTest, NoPasswordAtAllEndsWithCodeNineBeforeConnecting) {
    auto session = MakeSession();
    // The 9 here is a returned result code, not run-time error 9. This hosts file has no usable
    // port and would raise that error if it were read, so the normal return shows that the
    // password is checked first.
    EXPECT_EQ(Run(*session, "REQUEST", "02", 120, WriteHostsFile("h:70000\n"), ""), 9);
    EXPECT_TRUE(tcp.calls.empty());
    EXPECT_EQ(session->ErrorCode(), 9);
    EXPECT_EQ(errorDescription, "untouched");
}

TEST_F(GatewaySessionTest, EmptyPasswordUsesTheConfiguredDefault) {
    config.DefaultLoginPassword = "fallback";
    auto session = MakeSession();
    EXPECT_EQ(Run(*session, "REQUEST", "02", 120, {}, ""), 1);
    EXPECT_EQ(gateway.loginResponse, BuildLoginResponse(gateway.challenge, "fallback", config));
    // Guards against a pass by chance: the response must really depend on which password was
    // taken.
    EXPECT_NE(gateway.loginResponse, BuildLoginResponse(gateway.challenge, "secret", config));
}

TEST_F(GatewaySessionTest, ReadGivingNothingAfterAnnouncedBytesIsRunTimeErrorNine) {
    // The library reports bytes waiting but the read hands over none. The session raises an error
    // instead of polling on, and still aborts the connection.
    tcp.readGivesNothing = true;
    auto session = MakeSession();
    EXPECT_EQ(VbErrorOf([&] { Run(*session); }), 9);
    EXPECT_EQ(tcp.Count("abort"), 1);
}

TEST_F(GatewaySessionTest, HostsFileWithoutUsablePortIsRunTimeErrorNineWithoutAttempt) {
    auto session = MakeSession();
    const QString hosts = WriteHostsFile("gateway:70000\r\n");
    // The port 70000 does not fit a 16-bit number, which leaves the list without an entry. The
    // error comes before any connection attempt, and the same session can be run again afterwards.
    EXPECT_EQ(VbErrorOf([&] { Run(*session, "REQUEST", "02", 120, hosts); }), 9);
    EXPECT_TRUE(tcp.attempts.empty());
    // This replaces the file under the same path. Lines starting with an apostrophe or REM are
    // comments, so again no host is left.
    const QString comments = WriteHostsFile("' only a comment\r\nREM another\r\n");
    EXPECT_EQ(VbErrorOf([&] { Run(*session, "REQUEST", "02", 120, comments); }), 9);
    EXPECT_TRUE(tcp.attempts.empty());
}

TEST_F(GatewaySessionTest, ResetClearsTheFieldsAndReleasesTheLibrary) {
    {
        auto session = MakeSession();
        ASSERT_EQ(Run(*session), 1);
        session->ResetSessionAndCloseTransport();
        EXPECT_EQ(tcp.Count("uninitialize"), 1);
        EXPECT_EQ(session->ErrorCode(), 0);
        EXPECT_EQ(session->SessionState(), 0);
        EXPECT_EQ(session->TimeOut(), 0);
        EXPECT_TRUE(session->UserKey().isEmpty());
        EXPECT_TRUE(session->Password().isEmpty());
        EXPECT_TRUE(session->LoginChallenge().isEmpty());
        EXPECT_TRUE(session->LoginResponse().isEmpty());
        EXPECT_TRUE(session->ReceiveBuffer().isEmpty());
        EXPECT_TRUE(session->RequestText().isEmpty());
        EXPECT_TRUE(session->SessionMethod().isEmpty());
        EXPECT_FALSE(session->ExpectedLengthKnown());
        EXPECT_EQ(session->ExpectedLength(), 0);
    }
    EXPECT_EQ(tcp.Count("uninitialize"), 2);  // the destructor releases it too
}

// The expected response is built by hand and compared byte for byte. The frame of 525 bytes is
// XORed with the challenge from its first byte on, length header included, and cut at 512: 4
// header bytes, 8 tag bytes and 500 scrambled password bytes count, while the last 12 password
// bytes and the checksum drop out.
TEST(LoginResponse, RepeatsThePasswordToFiveHundredTwelveBytesAndXorsTheFrame) {
    const ComponentConfig config = ComponentConfig::Defaults();
    QByteArray challenge(600, '\0');
    for (int i = 0; i < challenge.size(); ++i) challenge[i] = static_cast<char>(i * 13 + 5);

    QByteArray repeated;
    // 171 times three letters are 513 bytes, the first multiple of three that reaches 512; the cut
    // leaves the last round as "ab".
    for (int i = 0; i < 171; ++i) repeated += "abc";
    repeated.truncate(512);
    const QByteArray frame = EncodeMessageFrame(config.LoginTag, repeated);
    ASSERT_EQ(frame.size(), 525);
    ASSERT_EQ(DecodeLength4(frame.left(4)), 525u);
    QByteArray expected(512, '\0');
    // Traced for i = 3: the challenge byte is 3 * 13 + 5 = 44, the frame byte is 13 (525 is
    // 0x020D), and 44 ^ 13 = 33.
    for (int i = 0; i < 512; ++i) expected[i] = static_cast<char>(challenge[i] ^ frame[i]);
    EXPECT_EQ(BuildLoginResponse(challenge, "abc", config), expected);
    EXPECT_EQ(BuildLoginResponse(challenge.left(512), "abc", config), expected);  // bytes past 512 do not count

    // The password is cut at 512 bytes, so the 88 bytes behind them must make no difference.
    const QByteArray longPassword = QByteArray(512, 'p') + QByteArray(88, 'q');
    EXPECT_EQ(BuildLoginResponse(challenge, longPassword, config),
              BuildLoginResponse(challenge, QByteArray(512, 'p'), config));

    ComponentConfig otherTag = config;
    otherTag.LoginTag = "OTHERTAG";
    // The tag is part of the XORed bytes, so a gateway expecting another tag would see another
    // response.
    EXPECT_NE(BuildLoginResponse(challenge, "abc", otherTag), expected);
}

TEST(LoginResponse, ShortChallengeOrNoPasswordIsRunTimeErrorFive) {
    const ComponentConfig config = ComponentConfig::Defaults();
    // One case is a byte short of the 512 needed; in the other the challenge is long enough but
    // the password gives nothing to repeat.
    for (const auto& [challenge, password] : {std::pair<QByteArray, QByteArray>{QByteArray(511, 'c'), "pw"},
                                              std::pair<QByteArray, QByteArray>{QByteArray(512, 'c'), ""}}) {
        try {
            BuildLoginResponse(challenge, password, config);
            ADD_FAILURE() << "no error";
        } catch (const vb::VbError& error) {
            EXPECT_EQ(error.Number(), 5);
        }
    }
}

TEST(ComponentConfig, DefaultsAndTheFileInTheComponentFolder) {
    const ComponentConfig defaults = ComponentConfig::Defaults();
    EXPECT_EQ(defaults.ConnectTimeOutSeconds, 10);
    EXPECT_TRUE(defaults.DefaultLoginPassword.isEmpty());
    EXPECT_EQ(defaults.LoginTag, QByteArray(constants::kLoginTag.data(), constants::kLoginTag.size()));
    EXPECT_EQ(defaults.BuiltInHosts.size(), 20);
    EXPECT_EQ(defaults.ScrambleTable, constants::kScrambleTable);

    QTemporaryDir folder;
    // Kept so that the variable can be put back at the end; the null check there tells an unset
    // variable from one set to an empty value.
    const QByteArray previousHome = qgetenv("TELVIO112_HOME");
    qputenv("TELVIO112_HOME", folder.path().toUtf8());
    // Current() keeps the settings it has loaded, so a change of folder or file shows only after a
    // reset.
    ComponentConfig::Reset();
    EXPECT_EQ(ComponentConfig::FilePath(), folder.filePath("telvio112.conf"));
    EXPECT_EQ(ComponentConfig::Current().ConnectTimeOutSeconds, 10);  // no file: the defaults

    QByteArray table;
    // Each byte must be two digits, hence the padding: 15 becomes 0f. The table runs from ff down
    // to 01, 255 bytes in 510 digits.
    for (int i = 0; i < 255; ++i) table += QByteArray::number(255 - i, 16).rightJustified(2, '0');
    {
        // The inner block closes the file, so that its content is on disk before the settings are
        // loaded again.
        QFile file(ComponentConfig::FilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One file carries many variations: keys in any case, blanks around key and value, lines
        // ended by CR LF, CR or LF, comments with # and ;, empty list items, an unknown key and a
        // line without an equals sign. The blank inside the password must survive.
        file.write(
            "# component settings\r\n connecttimeout = 4 \r\nDefaultLoginPassword=p\xE4ss word\r"
            "LoginTag=TESTTAG1\n; comment\nBuiltInHosts= one.example , two.example,,\n"
            "ScrambleTable=" +
            table + "\nUnknownKey=1\nno equals sign\n");
    }
    ComponentConfig::Reset();
    ComponentConfig loaded = ComponentConfig::Current();
    EXPECT_EQ(loaded.ConnectTimeOutSeconds, 4);
    EXPECT_EQ(loaded.DefaultLoginPassword, "p\xE4ss word");  // Windows-1252 file, Windows-1252 bytes
    EXPECT_EQ(loaded.LoginTag, "TESTTAG1");
    EXPECT_EQ(loaded.BuiltInHosts, (QStringList{"one.example", "two.example"}));
    EXPECT_EQ(loaded.ScrambleTable[0], 0xFF);
    EXPECT_EQ(loaded.ScrambleTable[254], 0x01);

    // Values that do not fit their key leave the defaults.
    {
        QFile file(ComponentConfig::FilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Each value breaks its key's rule: a time-out of zero, a tag of five bytes where eight
        // are needed, a list without hosts, and a table of 2 bytes instead of 255.
        file.write("ConnectTimeOut=0\nLoginTag=SHORT\nBuiltInHosts=\nScrambleTable=00ff\n");
    }
    // LoadFile reads the file anew, so no reset is needed here.
    loaded = ComponentConfig::LoadFile(ComponentConfig::FilePath());
    EXPECT_EQ(loaded.ConnectTimeOutSeconds, 10);
    EXPECT_EQ(loaded.LoginTag, defaults.LoginTag);
    EXPECT_EQ(loaded.BuiltInHosts, defaults.BuiltInHosts);
    EXPECT_EQ(loaded.ScrambleTable, constants::kScrambleTable);

    // Set in code, it stands until reset.
    ComponentConfig custom = defaults;
    // The file names no password, so this value can come only from SetCurrent.
    custom.DefaultLoginPassword = "fromcode";
    ComponentConfig::SetCurrent(custom);
    EXPECT_EQ(ComponentConfig::Current().DefaultLoginPassword, "fromcode");
    // Drops the settings made in code, so that later tests do not inherit them.
    ComponentConfig::Reset();
    if (previousHome.isNull()) {
        qunsetenv("TELVIO112_HOME");
    } else {
        qputenv("TELVIO112_HOME", previousHome);
    }
}

// A minimal gateway on a loopback port: one connection, frames collected by length, replies
// written in small pieces to exercise the real library's reads.
TEST(GatewaySessionLoopback, CompleteTransactionOverRealSockets) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Hosts-file ports are 16-bit signed: bind an explicit port below 32768.
    int port = 0;
    // The process number picks the start, so test processes running side by side seldom begin at
    // the same port: 12345 gives 22345, then 22352 and so on. If nothing can be bound, port stays
    // 0 and the test stops at the check below.
    for (int candidate = 20000 + ::getpid() % 10000; port == 0 && candidate < 32768; candidate += 7) {
        address.sin_port = htons(static_cast<uint16_t>(candidate));
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) port = candidate;
    }
    ASSERT_NE(port, 0);
    // Listening starts before the peer thread does, so the session can connect even if the peer
    // has not reached accept yet.
    ASSERT_EQ(::listen(listener, 1), 0);

    ComponentConfig config = ComponentConfig::Defaults();
    config.BuiltInHosts = QStringList{"127.0.0.1"};
    QTemporaryDir folder;
    const QString hostsPath = folder.filePath("hosts");
    {
        QFile file(hostsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("127.0.0.1:" + QByteArray::number(port) + "\n");
    }
    const QByteArray challenge(1024, 'z');
    QByteArray receivedRequest;
    // The peer works on this test's locals by reference, so it must be joined before they go and
    // before receivedRequest is read.
    std::thread peer([&] {
        int fd = ::accept(listener, nullptr, nullptr);
        // Holds received bytes that are not yet used. TCP keeps no frame borders, so one recv may
        // bring part of a frame or the start of the next.
        QByteArray pending;
        auto readFrame = [&]() -> MessageFrame {
            char buffer[4096];
            for (;;) {
                if (pending.size() >= 4) {
                    const qsizetype size = static_cast<qsizetype>(DecodeLength4(pending.left(4)));
                    if (pending.size() >= size) {
                        MessageFrame frame = DecodeMessageFrame(pending.left(size));
                        pending.remove(0, size);
                        return frame;
                    }
                }
                ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                // A closed or failed connection gives an empty frame, so the peer runs on to its
                // end instead of hanging.
                if (got <= 0) return {};
                pending.append(buffer, static_cast<qsizetype>(got));
            }
        };
        auto writeInPieces = [&](const QByteArray& frame) {
            // The pause makes it likely that the pieces arrive apart: the challenge frame of 1037
            // bytes goes out as 300, 300, 300 and 137.
            for (qsizetype at = 0; at < frame.size(); at += 300) {
                ::send(fd, frame.constData() + at, static_cast<size_t>(std::min<qsizetype>(300, frame.size() - at)), 0);
                std::this_thread::sleep_for(milliseconds(3));
            }
        };
        readFrame();  // user key
        writeInPieces(EncodeMessageFrame("RANDOM  ", challenge));
        readFrame();  // login response
        writeInPieces(EncodeMessageFrame("FEEDBACK", "Feedback OK"));
        receivedRequest = readFrame().Payload;
        writeInPieces(EncodeMessageFrame("FEEDBACK", "Feedback OK=line1"));
        char rest[16];
        // Waits until the session closes its side, so that the peer is not the one to end the
        // connection while the final reply is still being read.
        while (::recv(fd, rest, sizeof rest, 0) > 0) {
        }
        ::close(fd);
    });

    // Only the configuration is set; the other members keep their defaults, which here means real
    // sockets and real time.
    SessionEnvironment environment;
    environment.Config = config;
    GatewaySession session(environment);
    QString error = "untouched";
    QString hosts = hostsPath;
    // With its overhead the frame has 2613 bytes, so the request leaves in three pieces: 1000,
    // 1000 and 613.
    const QByteArray request(2600, 'q');
    int16_t code = 0;
    try {
        code = session.SendDataWithWinsockControlNew(request, "UK", "pw", "08", 20, error, hosts);
    } catch (const std::exception& failure) {
        // If the session failed before connecting, the peer still waits in accept. On Linux
        // shutting down the listening socket wakes it, so that the join below returns.
        ADD_FAILURE() << failure.what();
        ::shutdown(listener, SHUT_RDWR);
    }
    peer.join();
    EXPECT_EQ(code, 1);
    ::close(listener);
    EXPECT_EQ(receivedRequest, request);
    // With method 08 the text behind the equals sign of the final reply is kept for the caller:
    // "Feedback OK=line1" leaves "line1".
    EXPECT_EQ(NotificationText(), "line1");
    EXPECT_EQ(hosts, hostsPath);
}

}  // namespace
}  // namespace telvio112

// The session's frame assembly over the scripted TCP library and a clock that moves only when
// the session sleeps, with the gateway's side played by the gateway simulator's own code, which is
// written apart from the component: its frame reader takes apart what the component writes and
// its codec reads it (checksum, tag, user key, the login response its login check expects, the
// request), and its codec frames the gateway's three answers. The input gives the answers
// (frames of given payloads, or raw bytes) and how they are cut into reads. Whatever arrives, the
// session ends with one of its codes or one of its run-time errors, closes the connection exactly
// once and keeps no more than a frame announces; with well-formed frames it logs nothing and ends
// as the tests' own interpretation of the login reply and the whole final reply says
// (support/ReplyReference), however the frames were cut, leaving the balance or the notification
// text that reference gives.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <set>
#include <stdexcept>

#include "FuzzSupport.h"
#include "GatewaySession.h"
#include "ReplyInterpretation.h"
#include "support/ReplyReference.h"
#include "support/SessionFakeClock.h"
#include "support/SessionFakeTcp.h"
#include "vb/VbError.h"

// The simulator's side (its headers are reached by path: the names clash with the component's).
#include "../../tools/gateway-sim/FrameCodec.h"
#include "../../tools/gateway-sim/FrameReader.h"
#include "../../tools/gateway-sim/LoginCheck.h"

namespace {

using telvio112::testing::SessionFakeClock;
using telvio112::testing::SessionFakeTcp;

struct Outcome {
    bool fails = false;
    int number = 0;  // the code, or the run-time error's number
};

const QByteArray kUserKey = "UK";
const QByteArray kPassword = "pw";
constexpr double kCreditsBefore = -1;
const QByteArray kNotificationBefore = "before";

// A request of three pieces (the session writes 1000 bytes per turn).
const QByteArray& Request() {
    static const QByteArray request = [] {
        QByteArray text;
        for (int i = 0; text.size() < 2500; ++i) text += "REQUEST " + QByteArray::number(i) + ";";
        return text.left(2500);
    }();
    return request;
}

// What the component writes, as the simulator reads it.
struct Received {
    gatewaysim::FrameReader reader;
    std::vector<gatewaysim::DecodedFrame> frames;
    void Add(const QByteArray& bytes) {
        reader.Append(bytes);
        while (std::optional<QByteArray> frame = reader.TakeFrame()) frames.push_back(gatewaysim::DecodeFrame(*frame));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::Bytes(data, size);
    FuzzedDataProvider provider(data, size);
    static const QByteArray kMethods[] = {"02", "01", "08"};
    const QByteArray method = kMethods[provider.ConsumeIntegralInRange(0, 2)];
    const bool framed = provider.ConsumeBool();
    const bool loginOk = provider.ConsumeBool();
    std::vector<int> cuts;
    for (int i = provider.ConsumeIntegralInRange(0, 6); i > 0; --i)
        cuts.push_back(provider.ConsumeIntegralInRange(1, 3000));

    QByteArray answers[3];
    QByteArray challenge;
    QByteArray loginReply;
    QByteArray finalPayload;
    if (framed) {
        challenge = QByteArray::fromStdString(provider.ConsumeRandomLengthString(1024));
        if (challenge.isEmpty()) challenge = "c";
        while (challenge.size() < 512) challenge += challenge;
        loginReply =
            loginOk ? QByteArray("Feedback OK") : QByteArray::fromStdString(provider.ConsumeRandomLengthString(64));
        finalPayload = QByteArray::fromStdString(provider.ConsumeRemainingBytesAsString());
        answers[0] = gatewaysim::EncodeFrame("RANDOM  ", challenge);
        answers[1] = gatewaysim::EncodeFrame("SMSDATA ", loginReply);
        answers[2] = gatewaysim::EncodeFrame("SMSDATA ", finalPayload);
    } else {
        answers[0] = QByteArray::fromStdString(provider.ConsumeRandomLengthString(2048));
        answers[1] = QByteArray::fromStdString(provider.ConsumeRandomLengthString(256));
        answers[2] = QByteArray::fromStdString(provider.ConsumeRemainingBytesAsString());
    }

    SessionFakeTcp tcp;
    SessionFakeClock clock;
    Received received;
    tcp.onWrite = [&](SessionFakeTcp& fake, const QByteArray& bytes) {
        const size_t before = received.frames.size();
        received.Add(bytes);
        if (received.frames.size() == before || received.frames.size() > 3) return;
        const QByteArray& answer = answers[received.frames.size() - 1];
        for (const QByteArray& chunk : telvio112::testing::SplitChunks(answer, cuts)) fake.incoming.push_back(chunk);
    };
    telvio112::GatewaySession session(
        telvio112::testing::MakeSessionEnvironment(tcp, clock, telvio112::ComponentConfig::Defaults()));
    QString errorDescription;
    QString hosts;
    telvio112::CreditBalance() = kCreditsBefore;
    telvio112::NotificationText() = kNotificationBefore;
    Outcome outcome;
    try {
        outcome.number =
            session.SendDataWithWinsockControlNew(Request(), kUserKey, kPassword, method, 1, errorDescription, hosts);
    } catch (const vb::VbError& error) {
        outcome = {true, error.Number()};
    }
    const QByteArray log = fuzz::TakeErrorLog();

    static const std::set<int> kCodes = {1, 3, 5, 6, 7, 12, 22, 25, 26, 27, 28, 29, 30, 31};
    static const std::set<int> kErrors = {5, 6, 9};  // short frame or challenge, damaged compressed reply
    if (outcome.fails ? kErrors.count(outcome.number) == 0 : kCodes.count(outcome.number) == 0) {
        fuzz::Mismatch("unexpected session result", input, QByteArray::number(outcome.number));
    }
    if (tcp.aborted.size() != 1) fuzz::Mismatch("connection not closed exactly once", input);
    if (session.ReceiveBuffer().size() > std::max(session.ExpectedLength(), 0) + telvio112::kReadChunkSize) {
        fuzz::Mismatch("more kept than the frame announces", input);
    }

    // Every frame the component wrote is whole (unless the time limit struck between two pieces of
    // the request), in its order, with a good checksum.
    const bool timedOut = !outcome.fails && outcome.number == 6;
    if (received.reader.Malformed() || (received.reader.Pending() != 0 && !timedOut)) {
        fuzz::Mismatch("the simulator cannot take the written bytes apart into frames", input);
    }
    static const QByteArray kTags[] = {"USERKEY ", "RANDOM  ", "SMSDATA "};
    for (size_t i = 0; i < received.frames.size(); ++i) {
        const gatewaysim::DecodedFrame& frame = received.frames[i];
        if (i >= 3 || frame.tag != kTags[i] || !frame.checksumOk) {
            fuzz::Mismatch("a written frame is not the one the gateway expects", input, frame.tag + frame.payload);
        }
    }
    if (received.frames.empty() || received.frames[0].payload != kUserKey) {
        fuzz::Mismatch("the user key frame is missing or wrong", input);
    }
    if (received.frames.size() == 3 && received.frames[2].payload != Request()) {
        fuzz::Mismatch("the request arrived otherwise", input, received.frames[2].payload);
    }

    if (!framed) return 0;
    // Well-formed frames: nothing is logged, the login response is what the gateway checks for, and
    // the result is that of the login reply, or of the whole final reply.
    if (!log.isEmpty()) fuzz::Mismatch("a frame with a good checksum was logged", input, log);
    if (received.frames.size() < 2 ||
        received.frames[1].payload != gatewaysim::ExpectedLoginResponse(challenge, kPassword)) {
        fuzz::Mismatch("the login response is not the one the gateway expects", input);
    }
    Outcome expected;
    double credits = kCreditsBefore;
    QByteArray notification = kNotificationBefore;
    const int login = reply_test::ReplyCode(loginReply);
    if (login != 1) {
        expected.number = login;
        if (received.frames.size() != 2) fuzz::Mismatch("the request was sent after a refused login", input);
    } else {
        const reply_test::FinalReply reply = reply_test::InterpretFinalReply(finalPayload, method);
        expected = {reply.damaged, reply.code};
        credits = reply.credits.value_or(credits);
        notification = reply.notification.value_or(notification);
    }
    if (outcome.fails != expected.fails || (!expected.fails && outcome.number != expected.number)) {
        fuzz::Mismatch("the session ends otherwise than the reference interpretation", input,
                       QByteArray::number(outcome.number) + (outcome.fails ? " (error)" : "") + " instead of " +
                           QByteArray::number(expected.number) + (expected.fails ? " (error)" : ""));
    }
    const double balance = telvio112::CreditBalance();
    if (!(balance == credits || (std::isnan(balance) && std::isnan(credits))) ||
        telvio112::NotificationText() != notification) {
        fuzz::Mismatch("the session leaves another balance or notification text", input);
    }
    return 0;
}

// The session's frame assembly over the scripted TCP library and a clock that moves only when
// the session sleeps. The input gives the gateway's three answers (well-formed frames of given
// payloads, or raw bytes) and how they are cut into reads. Whatever arrives, the session ends with
// one of its codes or one of its run-time errors, closes the connection exactly once and keeps no
// more than a frame announces; with well-formed frames it ends as the interpretation of the whole
// final reply does, however the frames were cut.
#include <fuzzer/FuzzedDataProvider.h>

#include <set>

#include "FrameCodec.h"
#include "FuzzSupport.h"
#include "GatewaySession.h"
#include "ReplyInterpretation.h"
#include "RequestRecord.h"
#include "support/SessionFakeClock.h"
#include "support/SessionFakeTcp.h"
#include "vb/VbError.h"

namespace {

using telvio112::testing::SessionFakeClock;
using telvio112::testing::SessionFakeTcp;

struct Outcome {
    bool fails = false;
    int number = 0;  // the code, or the run-time error's number
};

// The frames the component writes, collected by their length header.
struct FrameCounter {
    QByteArray pending;
    int frames = 0;
    void Add(const QByteArray& bytes) {
        pending += bytes;
        while (pending.size() >= 4) {
            const qsizetype length = telvio112::DecodeLength4(pending.left(4));
            if (length < telvio112::kFrameOverhead || pending.size() < length) return;
            pending.remove(0, length);
            ++frames;
        }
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
    QByteArray finalPayload;
    if (framed) {
        QByteArray challenge = QByteArray::fromStdString(provider.ConsumeRandomLengthString(1024));
        if (challenge.isEmpty()) challenge = "c";
        while (challenge.size() < 512) challenge += challenge;
        const QByteArray loginReply =
            loginOk ? QByteArray("Feedback OK") : QByteArray::fromStdString(provider.ConsumeRandomLengthString(64));
        finalPayload = QByteArray::fromStdString(provider.ConsumeRemainingBytesAsString());
        answers[0] = telvio112::EncodeMessageFrame("RANDOM  ", challenge);
        answers[1] = telvio112::EncodeMessageFrame("FEEDBACK", loginReply);
        answers[2] = telvio112::EncodeMessageFrame("FEEDBACK", finalPayload);
    } else {
        answers[0] = QByteArray::fromStdString(provider.ConsumeRandomLengthString(2048));
        answers[1] = QByteArray::fromStdString(provider.ConsumeRandomLengthString(256));
        answers[2] = QByteArray::fromStdString(provider.ConsumeRemainingBytesAsString());
    }

    SessionFakeTcp tcp;
    SessionFakeClock clock;
    FrameCounter written;
    tcp.onWrite = [&](SessionFakeTcp& fake, const QByteArray& bytes) {
        const int before = written.frames;
        written.Add(bytes);
        if (written.frames == before || written.frames > 3) return;
        const QByteArray& answer = answers[written.frames - 1];
        for (const QByteArray& chunk : telvio112::testing::SplitChunks(answer, cuts)) fake.incoming.push_back(chunk);
    };
    telvio112::GatewaySession session(
        telvio112::testing::MakeSessionEnvironment(tcp, clock, telvio112::ComponentConfig::Defaults()));
    QString errorDescription;
    QString hosts;
    Outcome outcome;
    try {
        outcome.number =
            session.SendDataWithWinsockControlNew("REQUEST", "UK", "pw", method, 1, errorDescription, hosts);
    } catch (const vb::VbError& error) {
        outcome = {true, error.Number()};
    }
    fuzz::TakeErrorLog();

    static const std::set<int> kCodes = {1, 3, 5, 6, 7, 12, 22, 25, 26, 27, 28, 29, 30, 31};
    static const std::set<int> kErrors = {5, 6, 9};  // short frame or challenge, damaged compressed reply
    if (outcome.fails ? kErrors.count(outcome.number) == 0 : kCodes.count(outcome.number) == 0) {
        fuzz::Mismatch("unexpected session result", input, QByteArray::number(outcome.number));
    }
    if (tcp.aborted.size() != 1) fuzz::Mismatch("connection not closed exactly once", input);
    if (session.ReceiveBuffer().size() > std::max(session.ExpectedLength(), 0) + telvio112::kReadChunkSize) {
        fuzz::Mismatch("more kept than the frame announces", input);
    }

    if (!framed) return 0;
    // Well-formed frames: the result is that of the login reply, or of the whole final reply.
    Outcome expected;
    const int login = telvio112::ReplyToErrorCode(telvio112::DecodeMessageFrame(answers[1]).Payload);
    if (login != 1) {
        expected.number = login;
    } else {
        try {
            expected.number = telvio112::InterpretFinalReplyPayload(finalPayload, method);
        } catch (const vb::VbError& error) {
            expected = {true, error.Number()};
        }
    }
    if (outcome.fails != expected.fails || outcome.number != expected.number) {
        fuzz::Mismatch("assembled frames end otherwise than the whole reply", input,
                       QByteArray::number(outcome.number) + " instead of " + QByteArray::number(expected.number));
    }
    return 0;
}

// The interpretation of a final reply (its first input byte choosing the method): the reply is
// decompressed as the test's own decoders decompress it, markers in their order (or the
// interpretation fails exactly when they refuse it), and the code, the credit balance or the
// notification text are those of the decompressed text. The same payload inside a frame gives
// the same result.
#include <cmath>
#include <optional>

#include "FrameCodec.h"
#include "FuzzSupport.h"
#include "ReplyInterpretation.h"
#include "support/CodecLzss3Reference.h"
#include "support/CodecLzwReference.h"
#include "telvio112/GatewayConstants.h"
#include "vb/VbError.h"

namespace {

struct Outcome {
    bool fails = false;
    int code = 0;
    double credits = 0;
    QByteArray notification;
};

// The reply text after the markers, through the test's decoders; empty when they refuse it.
std::optional<QByteArray> ExpectedText(QByteArray reply) {
    const QByteArray lzw(telvio112::constants::kMarkerLzw.data(), telvio112::constants::kMarkerLzw.size());
    const QByteArray lzss3(telvio112::constants::kMarkerLzss3.data(), telvio112::constants::kMarkerLzss3.size());
    if (reply.startsWith(lzw)) {
        const std::optional<QByteArray> text = codec_test::LzwDecompressReference(reply.mid(lzw.size()));
        if (!text) return std::nullopt;
        reply = *text;
    }
    if (reply.startsWith(lzss3)) {
        const std::optional<QByteArray> text = codec_test::Lzss3DecompressReference(reply.mid(lzss3.size()));
        if (!text) return std::nullopt;
        reply = *text;
    }
    return reply;
}

Outcome Expected(const QByteArray& payload, const QByteArray& method, double credits, const QByteArray& notification) {
    const std::optional<QByteArray> text = ExpectedText(payload);
    if (!text) return {true, 0, credits, notification};
    Outcome outcome{false, telvio112::ReplyToErrorCode(*text), credits, notification};
    // Every complete reply sets the value of its method, whatever its code.
    if (method == "01") outcome.credits = telvio112::ParseCreditsReply(*text);
    if (method == "08") outcome.notification = telvio112::ParseNotificationInquiryReply(*text);
    return outcome;
}

template <typename F>
Outcome Run(F&& interpret) {
    Outcome outcome;
    try {
        outcome.code = interpret();
    } catch (const vb::VbError&) {
        outcome.fails = true;
    }
    outcome.credits = telvio112::CreditBalance();
    outcome.notification = telvio112::NotificationText();
    return outcome;
}

bool Same(const Outcome& a, const Outcome& b) {
    return a.fails == b.fails && a.code == b.code && a.notification == b.notification &&
           (a.credits == b.credits || (std::isnan(a.credits) && std::isnan(b.credits)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QByteArray input = fuzz::Bytes(data, size);
    static const QByteArray kMethods[] = {"01", "08", "02"};
    const QByteArray& method = kMethods[data[0] % 3];
    const QByteArray payload = input.mid(1);

    telvio112::CreditBalance() = -1;
    telvio112::NotificationText() = "before";
    const Outcome expected = Expected(payload, method, -1, "before");
    const Outcome direct = Run([&] { return telvio112::InterpretFinalReplyPayload(payload, method); });
    if (!Same(direct, expected)) fuzz::Mismatch("reply interpretation differs from the rules", input);

    telvio112::CreditBalance() = -1;
    telvio112::NotificationText() = "before";
    const QByteArray frame = telvio112::EncodeMessageFrame("FEEDBACK", payload);
    const Outcome framed = Run([&] { return telvio112::InterpretFinalReply(frame, method); });
    if (!Same(framed, expected)) fuzz::Mismatch("a framed reply is interpreted differently", input);
    return 0;
}

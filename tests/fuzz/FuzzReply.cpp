// The interpretation of a final reply against the tests' own (support/ReplyReference: the reply
// texts and their codes, the parsers, the tests' LZSS3 and LZW decoders), with the reply built by
// the gateway simulator, which is written apart from the component: its compressors pack the
// text and its codec frames it. The code, the credit balance and the notification text are those
// the reference gives, or both fail on a damaged compressed reply and leave the values alone;
// the payload alone and the simulator's frame of it end the same.
//
// Input: byte 0 chooses the method (% 3: "01", "08", "02"), then (/ 3 % 4) the form of the reply
// (0: the rest of the input is the payload as it arrives, markers and compressed data included;
// 1: the rest is the text, which the simulator compresses with LZSS3, 2: with LZW, 3: with LZW
// around LZSS3), then (/ 12) one of the gateway's reply texts (1 to 13 in the reference's order;
// others: none) that goes in front of the text, so that every input meets one of the rules.
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "FrameCodec.h"
#include "FuzzSupport.h"
#include "ReplyInterpretation.h"
#include "support/ReplyReference.h"
#include "telvio112/GatewayConstants.h"
#include "vb/VbError.h"

// The simulator's side (its headers are reached by path: the names clash with the component's).
#include "../../tools/gateway-sim/FrameCodec.h"
#include "../../tools/gateway-sim/Lzss3.h"
#include "../../tools/gateway-sim/Lzw.h"

namespace {

struct Outcome {
    bool fails = false;
    int code = 0;
    double credits = 0;
    QByteArray notification;
};

constexpr double kCreditsBefore = -1;
const QByteArray kNotificationBefore = "before";

Outcome Expected(const QByteArray& payload, const QByteArray& method) {
    const reply_test::FinalReply reply = reply_test::InterpretFinalReply(payload, method);
    if (reply.damaged) return {true, 0, kCreditsBefore, kNotificationBefore};
    return {false, reply.code, reply.credits.value_or(kCreditsBefore),
            reply.notification.value_or(kNotificationBefore)};
}

template <typename F>
Outcome Run(F&& interpret) {
    telvio112::CreditBalance() = kCreditsBefore;
    telvio112::NotificationText() = kNotificationBefore;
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

QByteArray Detail(const Outcome& got, const Outcome& expected) {
    auto text = [](const Outcome& o) {
        return (o.fails ? QByteArray("fails") : QByteArray("code ") + QByteArray::number(o.code)) + " credits " +
               QByteArray::number(o.credits) + " notification " + o.notification.left(40);
    };
    return text(got) + " / expected " + text(expected);
}

QByteArray FromView(std::string_view view) {
    return QByteArray(view.data(), static_cast<qsizetype>(view.size()));
}

// The payload as the simulator sends it for the given text and form; nothing when its
// compressors refuse the text (empty text).
std::optional<QByteArray> SimulatorPayload(const QByteArray& text, int form) {
    const QByteArray lzss3 = FromView(telvio112::constants::kMarkerLzss3);
    const QByteArray lzw = FromView(telvio112::constants::kMarkerLzw);
    try {
        switch (form) {
            case 1:
                return lzss3 + gatewaysim::Lzss3Compress(text);
            case 2:
                return lzw + gatewaysim::LzwCompress(text);
            case 3:
                return lzw + gatewaysim::LzwCompress(lzss3 + gatewaysim::Lzss3Compress(text));
            default:
                return text;
        }
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const QByteArray input = fuzz::Bytes(data, size);
    static const QByteArray kMethods[] = {"01", "08", "02"};
    const QByteArray& method = kMethods[data[0] % 3];
    const int form = data[0] / 3 % 4;
    const size_t rule = data[0] / 12;
    QByteArray text = input.mid(1);
    const auto& texts = reply_test::ReplyTexts();
    if (rule >= 1 && rule <= texts.size()) text.prepend(FromView(texts[rule - 1].first));

    const std::optional<QByteArray> payload = SimulatorPayload(text, form);
    if (!payload) return 0;
    const Outcome expected = Expected(*payload, method);
    // What the simulator compressed decompresses (by the tests' decoders) to the text itself
    // (unless LZW gives a text behind the LZSS3 marker, which is decompressed once more).
    const bool decodedAgain = form == 2 && text.startsWith(FromView(telvio112::constants::kMarkerLzss3));
    if (form != 0 && !decodedAgain && reply_test::DecompressReply(*payload) != text) {
        fuzz::Mismatch("the tests' decoders do not give back the simulator's text", input, *payload);
    }

    const Outcome direct = Run([&] { return telvio112::InterpretFinalReplyPayload(*payload, method); });
    if (!Same(direct, expected)) {
        fuzz::Mismatch("reply interpretation differs from the reference", input, Detail(direct, expected));
    }
    const QByteArray frame = gatewaysim::EncodeFrame("SMSDATA ", *payload);
    const Outcome framed = Run([&] { return telvio112::InterpretFinalReply(frame, method); });
    if (!Same(framed, expected)) {
        fuzz::Mismatch("the simulator's frame is interpreted otherwise", input, Detail(framed, expected));
    }
    return 0;
}

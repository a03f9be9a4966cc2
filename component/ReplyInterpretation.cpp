#include "ReplyInterpretation.h"

#include <algorithm>
#include <array>
#include <utility>

#include "FrameCodec.h"
#include "Lzss3.h"
#include "Lzw.h"
#include "telvio112/GatewayConstants.h"
#include "vb/Val.h"
#include "vb/VbError.h"

namespace telvio112 {
namespace {

constexpr char kSuccess[] = "Feedback OK";

// The rules in the order they are tried.
constexpr std::array<std::pair<const char*, int>, 13> kReplyRules = {{
    {"Feedback OK", 1},
    {"Autorisation failed", 3},
    {"Invalid Binarydata", 12},
    {"Not enough Credits available", 5},
    {"Transmission Error Try again", 7},
    {"UserBarring active", 25},
    {"Invalid DeferredDeliveryTime", 22},
    {"Not Authorized", 26},
    {"MSG too long", 27},
    {"NoOriginatorRestrictions", 28},
    {"OriginatorAuthorizationPending", 29},
    {"OriginatorNotAuthorized", 30},
    {"OriginatorAlreadyAuthorized", 31},
}};
constexpr int kUnrecognisedReply = 7;

thread_local double creditBalance = 0.0;
thread_local QByteArray notificationText;

bool StartsWithMarker(const QByteArray& reply, std::string_view marker) {
    return reply.startsWith(QByteArrayView(marker.data(), static_cast<qsizetype>(marker.size())));
}

}  // namespace

int ReplyToErrorCode(const QByteArray& reply) {
    for (const auto& [text, code] : kReplyRules) {
        if (reply.contains(text)) return code;
    }
    return kUnrecognisedReply;
}

double ParseCreditsReply(const QByteArray& reply) {
    if (!reply.contains(kSuccess)) return 0.0;
    const qsizetype lastEquals = reply.lastIndexOf('=');
    return vb::Val(reply.mid(lastEquals + 1));  // no "=": the whole reply is the one piece
}

QByteArray ParseNotificationInquiryReply(const QByteArray& reply) {
    const qsizetype firstEquals = reply.indexOf('=');
    if (firstEquals < 0 || !reply.contains(kSuccess)) return QByteArray();
    return reply.mid(firstEquals + 1);
}

qsizetype FinalReplyLimit(const std::vector<QByteArray>& references, const QByteArray& separator) {
    constexpr qsizetype kSeparatorsPerLine = 8;  // between the nine fields of a line
    constexpr qsizetype kLineEnd = 2;            // CR LF
    const qsizetype separatorLength = std::max<qsizetype>(separator.size(), 1);
    qsizetype limit = kShortReplyLength;
    for (const QByteArray& reference : references) {
        // Each term is below 2^47 (a reference is shorter than 2^31): the sum stays in range, as
        // it stops at the cap.
        limit += kInquiryLinesPerReference *
                 (reference.size() + kSeparatorsPerLine * separatorLength + kInquiryLineFieldsLength + kLineEnd);
        if (limit >= constants::kMaxReplyLength) return constants::kMaxReplyLength;
    }
    return limit;
}

namespace {

constexpr qsizetype kMarkerLength = 18;

// The longest LZSS3 block of a text of n bytes: a flag bit and the byte for each literal, the
// header, the end marker, its padding and the window byte.
qsizetype Lzss3BlockBound(qsizetype n) {
    return n + n / 8 + 32;
}

// The longest LZW stream of n bytes: a code of at most 16 bits for each, the header, the end code.
qsizetype LzwStreamBound(qsizetype n) {
    return 2 * n + 8;
}

}  // namespace

qsizetype FinalReplyFrameLimit(qsizetype textLimit) {
    constexpr qsizetype kFrameOverhead = 4 + 8 + 1;  // length header, tag, checksum
    const qsizetype cap = constants::kMaxReplyLength;
    const qsizetype text = std::clamp<qsizetype>(textLimit, 0, cap);
    const qsizetype lzwAroundLzss3 = LzwStreamBound(kMarkerLength + Lzss3BlockBound(text));
    return std::min(cap, kFrameOverhead + kMarkerLength + lzwAroundLzss3);
}

QByteArray DecodeFinalReply(const QByteArray& reply, qsizetype limit) {
    QByteArray text = reply;
    if (StartsWithMarker(text, constants::kMarkerLzw)) {
        text.remove(0, static_cast<qsizetype>(constants::kMarkerLzw.size()));
        // What LZW gives is the reply, or an LZSS3 block of it behind its marker, which may be a
        // little longer than the reply it holds.
        LzwDecompress(text, kMarkerLength + Lzss3BlockBound(limit));
        if (!StartsWithMarker(text, constants::kMarkerLzss3) && text.size() > limit)
            throw vb::VbError(vb::err::SubscriptOutOfRange,
                              QStringLiteral("Subscript out of range (damaged LZW data: decodes to more than the reply limit)"));
    }
    // Tested on the text as it now stands, so an LZW output behind this marker is decoded again.
    if (StartsWithMarker(text, constants::kMarkerLzss3)) {
        text.remove(0, static_cast<qsizetype>(constants::kMarkerLzss3.size()));
        Lzss3Decompress(text, limit);
    }
    return text;
}

double& CreditBalance() {
    return creditBalance;
}
QByteArray& NotificationText() {
    return notificationText;
}

int InterpretFinalReplyPayload(const QByteArray& payload, const QByteArray& methodCode, qsizetype limit) {
    const QByteArray reply = DecodeFinalReply(payload, limit);
    const int code = ReplyToErrorCode(reply);
    // Every complete final reply sets the value of its method, also when it reports a failure.
    if (methodCode == "01") creditBalance = ParseCreditsReply(reply);
    if (methodCode == "08") notificationText = ParseNotificationInquiryReply(reply);
    return code;
}

int InterpretFinalReply(const QByteArray& frame, const QByteArray& methodCode, qsizetype limit) {
    QByteArray tag;
    bool checksumOk = true;
    const QByteArray payload = ScrambleMessage(frame, false, tag, checksumOk);
    return InterpretFinalReplyPayload(payload, methodCode, limit);
}

}  // namespace telvio112

/*
 * Works out what a final gateway reply must lead to, as the expected side of a comparison. The
 * payload is first unpacked through up to two decoders, then the plain text is searched for known
 * phrases to get a code, and for methods "01" and "08" a value is cut out after an equals sign. A
 * payload that does not unpack ends the work before any of this.
 */
#include "ReplyReference.h"

#include <algorithm>
#include <string>

#include "support/CodecLzss3Reference.h"
#include "support/CodecLzwReference.h"
#include "vb/Val.h"

namespace reply_test {
namespace {

constexpr std::string_view kSuccess = "Feedback OK";
constexpr std::string_view kLzwMarker = "COMPRESSEDWITHLZSS";
constexpr std::string_view kLzss3Marker = "COMPRESSEDLZSS3NEW";

std::string_view View(const QByteArray& text) {
    return std::string_view(text.constData(), static_cast<size_t>(text.size()));
}

bool Holds(std::string_view text, std::string_view word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end()) != text.end();
}

}  // namespace

// The order matters, since ReplyCode returns at the first phrase found: a reply holding both
// "Feedback OK" and "MSG too long" gives 1, not 27.
const std::vector<std::pair<std::string_view, int>>& ReplyTexts() {
    static const std::vector<std::pair<std::string_view, int>> texts = {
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
    };
    return texts;
}

int ReplyCode(const QByteArray& text) {
    for (const auto& [word, code] : ReplyTexts()) {
        if (Holds(View(text), word)) return code;
    }
    return 7;
}

std::optional<QByteArray> DecompressReply(const QByteArray& payload) {
    QByteArray text = payload;
    // substr cuts at the end of a short text, so a payload shorter than the marker just compares
    // unequal.
    if (View(text).substr(0, kLzwMarker.size()) == kLzwMarker) {
        const std::optional<QByteArray> plain = codec_test::LzwDecompressReference(text.mid(kLzwMarker.size()));
        if (!plain) return std::nullopt;
        text = *plain;
    }
    // Tests the output of the first step, so a doubly packed reply is opened in this order only.
    // Each marker is handled at most once.
    if (View(text).substr(0, kLzss3Marker.size()) == kLzss3Marker) {
        const std::optional<QByteArray> plain = codec_test::Lzss3DecompressReference(text.mid(kLzss3Marker.size()));
        if (!plain) return std::nullopt;
        text = *plain;
    }
    return text;
}

FinalReply InterpretFinalReply(const QByteArray& payload, const QByteArray& method) {
    FinalReply result;
    const std::optional<QByteArray> text = DecompressReply(payload);
    if (!text) {
        result.damaged = true;
        return result;
    }
    const std::string_view reply = View(*text);
    // The same phrase heads ReplyTexts, so success is true exactly when the code is 1.
    const bool success = Holds(reply, kSuccess);
    result.code = ReplyCode(*text);
    if (method == "01") {
        // The number after the last "=" (the whole reply without one); 0 without success.
        const size_t last = reply.rfind('=');
        const std::string_view piece = last == std::string_view::npos ? reply : reply.substr(last + 1);
        result.credits = success ? vb::Val(piece) : 0.0;
    }
    if (method == "08") {
        // The first "=" counts here, not the last, so the text may hold more of them: "Feedback
        // OK=a=b" gives "a=b". Without success or without "=" the notification is set but empty,
        // which differs from the unset one of other methods.
        const size_t first = reply.find('=');
        result.notification =
            success && first != std::string_view::npos
                ? QByteArray(reply.data() + first + 1, static_cast<qsizetype>(reply.size() - first - 1))
                : QByteArray();
    }
    return result;
}

}  // namespace reply_test

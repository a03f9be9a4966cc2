#pragma once
// How the simulated gateway answers: reply compression, replies in pieces, and the faults it can
// be told to make.
#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <functional>
#include <optional>

namespace gatewaysim {

// The frames the gateway sends in a transaction, in order.
enum class Step { Challenge = 0, LoginReply = 1, FinalReply = 2 };

enum class ReplyCompression { None, Lzss3, Lzw, LzwAroundLzss3 };

// For tests: GATEWAY_SIM_CLOSE_DELAY_MS in the environment (0 to 10000) makes every simulator of
// the process slow to notice a client's close (see Behaviour::closeDelayMs), so that a whole test
// run can be made against a slow gateway. Unset, 0.
inline int DefaultCloseDelayMs() {
    return std::clamp(qEnvironmentVariableIntValue("GATEWAY_SIM_CLOSE_DELAY_MS"), 0, 10000);
}

struct Behaviour {
    ReplyCompression compression = ReplyCompression::None;
    int lzwExponent = 12;  // dictionary limit 2^n - 1 of LZW replies

    // The final reply frame goes out in this many writes, pieceDelayMs apart.
    int replyPieces = 1;
    int pieceDelayMs = 0;

    // Pause before sending each step's frame.
    std::array<int, 3> delayMs = {0, 0, 0};
    // Never send this step's frame; the connection stays open until the client closes it.
    std::optional<Step> noAnswerAt;
    // Close the connection instead of sending this step's frame.
    std::optional<Step> closeAt;
    // A slow gateway, for tests: a connection that the client has closed is ended this long after
    // (one that breaks, at once), and only then is its record marked closed and the observer
    // told; the other connections are served meanwhile. A test that needs the end of a
    // transaction waits for that record, not for the client's return.
    int closeDelayMs = DefaultCloseDelayMs();
    // Close every connection as soon as it is accepted.
    bool closeOnAccept = false;
    // Send this step's frame with a wrong checksum byte.
    std::optional<Step> corruptChecksumAt;

    // Number of random bytes in the challenge.
    int challengeLength = 1024;

    // Texts sent in place of the gateway's own answer. A chosen final reply skips the account
    // model: nothing is charged or stored.
    std::optional<QByteArray> loginReplyText;
    std::optional<QByteArray> finalReplyText;

    // Runs on the worker thread that handles a request, before any of it is read: a test holds a
    // request there to show that the other connections are served meanwhile.
    std::function<void()> beforeRequest;
};

}  // namespace gatewaysim

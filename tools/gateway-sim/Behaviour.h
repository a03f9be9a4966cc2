#pragma once
// How the simulated gateway answers: reply compression, replies in pieces, and the faults it can
// be told to make.
#include <QByteArray>
#include <array>
#include <functional>
#include <optional>

namespace gatewaysim {

// The frames the gateway sends in a transaction, in order.
enum class Step { Challenge = 0, LoginReply = 1, FinalReply = 2 };

enum class ReplyCompression { None, Lzss3, Lzw, LzwAroundLzss3 };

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

#pragma once
// Gathers received bytes and hands out complete frames, each cut at the length its 4-byte header
// announces, however the bytes arrived.
#include <QByteArray>
#include <optional>
#include <vector>

#include "RequestLimits.h"

namespace gatewaysim {

class FrameReader {
public:
    // Frames that announce less than 13 bytes or more than the limit are refused as malformed,
    // from their header on: no more of them is gathered. The limit starts at the longest frame
    // of the protocol (a request frame).
    static constexpr quint32 kMaxFrameLength = static_cast<quint32>(kMaxRequestFrameLength);
    void SetMaxFrameLength(quint32 limit) { limit_ = limit; }

    void Append(const QByteArray& chunk);
    // The next complete frame, if all its bytes are here.
    std::optional<QByteArray> TakeFrame();
    // True once a header announced an impossible length; the stream is then unusable.
    bool Malformed() const { return malformed_; }
    // The sizes of the received chunks that carried the frame last taken.
    const std::vector<int>& LastFrameChunks() const { return lastChunks_; }
    qsizetype Pending() const { return buffer_.size(); }

private:
    QByteArray buffer_;
    std::vector<int> chunks_;  // sizes of the chunks still (partly) in the buffer
    std::vector<int> lastChunks_;
    bool malformed_ = false;
    quint32 limit_ = kMaxFrameLength;
};

}  // namespace gatewaysim

#pragma once
// Gathers received bytes and hands out complete frames, each cut at the length its 4-byte header
// announces, however the bytes arrived.
#include <QByteArray>
#include <optional>
#include <vector>

namespace gatewaysim {

class FrameReader {
public:
    // Frames that announce less than 13 bytes or more than this are refused as malformed.
    static constexpr quint32 kMaxFrameLength = 16 * 1024 * 1024;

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
};

}  // namespace gatewaysim

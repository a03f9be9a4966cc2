#include "FrameReader.h"

#include "FrameCodec.h"

namespace gatewaysim {

void FrameReader::Append(const QByteArray& chunk) {
    if (chunk.isEmpty()) return;
    buffer_ += chunk;
    chunks_.push_back(static_cast<int>(chunk.size()));
}

std::optional<QByteArray> FrameReader::TakeFrame() {
    if (malformed_ || buffer_.size() < 4) return std::nullopt;
    const quint32 length = DecodeLength4(buffer_);
    if (length < 13 || length > limit_) {
        malformed_ = true;
        return std::nullopt;
    }
    if (buffer_.size() < static_cast<qsizetype>(length)) return std::nullopt;
    QByteArray frame;
    if (buffer_.size() == static_cast<qsizetype>(length)) {
        frame = std::move(buffer_);  // the usual case: nothing after the frame, nothing to copy
        buffer_ = QByteArray();
    } else {
        frame = buffer_.left(length);
        buffer_.remove(0, length);
    }

    // Attribute the chunks to this frame; a chunk that also carried the next frame's first bytes
    // stays counted with what remains.
    lastChunks_.clear();
    qsizetype covered = 0;
    std::size_t used = 0;
    while (used < chunks_.size() && covered < static_cast<qsizetype>(length)) {
        covered += chunks_[used];
        lastChunks_.push_back(chunks_[used]);
        ++used;
    }
    chunks_.erase(chunks_.begin(), chunks_.begin() + static_cast<std::ptrdiff_t>(used));
    if (covered > static_cast<qsizetype>(length)) chunks_.insert(chunks_.begin(), int(covered - length));
    return frame;
}

}  // namespace gatewaysim

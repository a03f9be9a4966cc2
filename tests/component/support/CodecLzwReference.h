#pragma once
// Test aid: an LZW reply decoder written apart from the component's, step by step from the
// format's rules and the component's documented choices (a code equal to the slot of the entry
// being defined is that entry; old entries stay after a reset until overwritten; a code whose
// entry is empty, an entry added with no room and an output over the reply limit are damage).
// For differential checks: it must decode every stream the component decodes, to the same bytes,
// and refuse every stream the component refuses.
#include <QByteArray>
#include <optional>

namespace codec_test {

// The decoded bytes, or nothing when the stream is damaged.
std::optional<QByteArray> LzwDecompressReference(const QByteArray& stream);

}  // namespace codec_test

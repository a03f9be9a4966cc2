#pragma once
// Test aid: an LZW encoder that writes the stream the component's decoder reads (9-bit codes
// growing by one bit when the entry 2^w - 1 is added, reset of the next code and width at the
// limit (the encoder starts a new dictionary; the decoder keeps the old texts until overwritten),
// entries of at most 52 bytes, the last data code and the end
// code in the same width).
#include <QByteArray>

namespace codec_test {

struct LzwEncodeResult {
    QByteArray stream;
    int maxWidth = 9;
    int resets = 0;
    int skippedEntries = 0;  // entries over the length cap
    // Codes of the entry being defined (the decoder's next slot) once a reset has happened, where
    // the slot may still hold a text of the earlier cycle.
    int pendingCodesAfterReset = 0;
};

// exponent: header byte 1 (dictionary limit 2^b - 1, b clamped to 8..16). narrowEnd: write the
// last data code and the end code one bit narrower than the decoder's width (the form the
// decoder's near-end rule accepts); only meaningful when that width is at least 10.
LzwEncodeResult LzwEncode(const QByteArray& data, int exponent = 12, bool narrowEnd = false);

}  // namespace codec_test

#pragma once
// Test aid: an LZW encoder that writes the stream the component's decoder reads (9-bit codes
// growing by one bit when the entry 2^w - 1 is added, reset of the next code and width at the
// limit (the encoder starts a new dictionary; the decoder keeps the old texts until overwritten),
// entries of at most 52 bytes). Its end follows the decoder's near-end check: the check fires
// once, when at most 2 x w + 8 bits remain, and peeks at the next two codes; when the second is
// the end code the width stays, otherwise every code from there on is one bit narrower. The
// encoder lays the end out so that the check fires where it expects it, and refuses (throws
// std::logic_error) to write a code that does not fit its width.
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
    // The stream ends in the narrow form: the near-end check found no end code after the next
    // code, so the codes from there on are one bit narrower.
    bool narrow = false;
    int narrowWidth = 0;  // the decoder's width where the narrow part starts (before shrinking)
    int narrowCodes = 0;  // data codes in the narrow part
    // False when the data needs a dictionary entry and the limit (255, exponent 8 or less) leaves
    // no room for one: the stream holds every byte as its own code, and a decoder must refuse it.
    bool decodable = true;
};

// exponent: header byte 1 (dictionary limit 2^b - 1, b clamped to 8..16; 0 to 31). narrowEnd:
// lay the end out in the narrow form when the data allows it (result.narrow says whether it
// did); otherwise the normal form, where the check finds the last data code followed by the end
// code. Where a dictionary reset right before the end makes the normal form impossible, the
// narrow form is written instead.
LzwEncodeResult LzwEncode(const QByteArray& data, int exponent = 12, bool narrowEnd = false);

}  // namespace codec_test

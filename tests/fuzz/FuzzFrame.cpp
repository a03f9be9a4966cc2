// The frame decoder: a received frame gives its tag and payload with a checksum verdict that
// re-encoding confirms, a mismatch adds exactly one error.log line, a short frame raises the
// documented error; and tag plus payload taken from the input survive an encode-decode round trip.
#include <QDateTime>

#include "FrameCodec.h"
#include "FuzzSupport.h"
#include "vb/VbError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::Bytes(data, size);
    QByteArray tag;
    bool checksumOk = true;
    if (input.size() < telvio112::kFrameOverhead) {
        try {
            telvio112::ScrambleMessage(input, false, tag, checksumOk);
            fuzz::Mismatch("a short frame decodes", input);
        } catch (const vb::VbError& error) {
            if (error.Number() != (input.size() == 4 ? 9 : 5)) fuzz::Mismatch("wrong error for a short frame", input);
        }
    } else {
        const QDateTime before = QDateTime::currentDateTime();
        const QByteArray payload = telvio112::ScrambleMessage(input, false, tag, checksumOk);
        const QDateTime after = QDateTime::currentDateTime();
        if (tag.size() != telvio112::kTagLength || payload.size() != input.size() - telvio112::kFrameOverhead) {
            fuzz::Mismatch("frame parts have the wrong sizes", input);
        }
        // Encoding the parts again gives the same scrambled bytes; the checksum byte agrees
        // exactly when the verdict says so. (The decoder does not read the length header.)
        const QByteArray again = telvio112::EncodeMessageFrame(tag, payload);
        if (again.mid(4, again.size() - 5) != input.mid(4, input.size() - 5)) {
            fuzz::Mismatch("re-encoded frame differs", input, again);
        }
        if ((again.back() == input.back()) != checksumOk) fuzz::Mismatch("checksum verdict is wrong", input, again);
        const QByteArray log = fuzz::TakeErrorLog();
        const bool logged =
            log == telvio112::ErrorLogLine(before, payload) || log == telvio112::ErrorLogLine(after, payload);
        if (checksumOk ? !log.isEmpty() : !logged) fuzz::Mismatch("error.log does not match the verdict", input, log);
    }

    const QByteArray ownTag = input.left(telvio112::kTagLength).leftJustified(telvio112::kTagLength, ' ');
    const QByteArray ownPayload = input.mid(telvio112::kTagLength);
    const QByteArray frame = telvio112::EncodeMessageFrame(ownTag, ownPayload);
    if (frame.size() != ownPayload.size() + telvio112::kFrameOverhead) fuzz::Mismatch("encoded size", input, frame);
    const telvio112::MessageFrame decoded = telvio112::DecodeMessageFrame(frame);
    if (decoded.Tag != ownTag || decoded.Payload != ownPayload || !decoded.ChecksumOk) {
        fuzz::Mismatch("frame round trip", input, frame);
    }
    if (!fuzz::TakeErrorLog().isEmpty()) fuzz::Mismatch("a good frame was logged", input);
    return 0;
}

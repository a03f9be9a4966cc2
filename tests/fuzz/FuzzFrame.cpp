// The frame codec against the gateway simulator's, which is written apart from it, in both
// directions. A received frame (the input) decodes to the tag, payload and checksum verdict the
// simulator reads from it, and a mismatch adds exactly one error.log line; a short frame raises
// the documented error. Tag and payload taken from the input encode to the very bytes the
// simulator encodes, the simulator reads them back with a good checksum, and the component reads
// the simulator's frame back without a log line.
#include <QDateTime>
#include <stdexcept>

#include "FrameCodec.h"
#include "FuzzSupport.h"
#include "vb/VbError.h"

// The simulator's side (its headers are reached by path: the names clash with the component's).
#include "../../tools/gateway-sim/FrameCodec.h"

namespace {

QByteArray Detail(const QByteArray& a, const QByteArray& b) {
    return a + QByteArray(4, '\xEE') + b;
}

void DecodeReceived(const QByteArray& input) {
    QByteArray tag;
    bool checksumOk = true;
    if (input.size() < telvio112::kFrameOverhead) {
        try {
            telvio112::ScrambleMessage(input, false, tag, checksumOk);
            fuzz::Mismatch("a short frame decodes", input);
        } catch (const vb::VbError& error) {
            if (error.Number() != (input.size() == 4 ? 9 : 5)) fuzz::Mismatch("wrong error for a short frame", input);
        }
        try {
            gatewaysim::DecodeFrame(input);
            fuzz::Mismatch("the simulator decodes a short frame", input);
        } catch (const std::invalid_argument&) {
        }
        return;
    }
    const QDateTime before = QDateTime::currentDateTime();
    const QByteArray payload = telvio112::ScrambleMessage(input, false, tag, checksumOk);
    const QDateTime after = QDateTime::currentDateTime();
    const gatewaysim::DecodedFrame peer = gatewaysim::DecodeFrame(input);
    if (tag != peer.tag) fuzz::Mismatch("decoded tag differs from the simulator's", input, Detail(tag, peer.tag));
    if (payload != peer.payload) {
        fuzz::Mismatch("decoded payload differs from the simulator's", input, Detail(payload, peer.payload));
    }
    if (checksumOk != peer.checksumOk) fuzz::Mismatch("checksum verdict differs from the simulator's", input);
    const QByteArray log = fuzz::TakeErrorLog();
    const bool logged =
        log == telvio112::ErrorLogLine(before, payload) || log == telvio112::ErrorLogLine(after, payload);
    if (checksumOk ? !log.isEmpty() : !logged) fuzz::Mismatch("error.log does not match the verdict", input, log);
}

void EncodeBothWays(const QByteArray& input) {
    const QByteArray tag = input.left(telvio112::kTagLength).leftJustified(telvio112::kTagLength, ' ');
    const QByteArray payload = input.mid(telvio112::kTagLength);

    // The component encodes: the same bytes as the simulator's frame, which the simulator reads back.
    const QByteArray frame = telvio112::EncodeMessageFrame(tag, payload);
    const QByteArray peerFrame = gatewaysim::EncodeFrame(tag, payload);
    if (frame != peerFrame)
        fuzz::Mismatch("encoded frame differs from the simulator's", input, Detail(frame, peerFrame));
    if (gatewaysim::DecodeLength4(frame) != static_cast<quint32>(frame.size())) {
        fuzz::Mismatch("the length header does not give the frame's length", input, frame);
    }
    const gatewaysim::DecodedFrame read = gatewaysim::DecodeFrame(frame);
    if (read.tag != tag || read.payload != payload || !read.checksumOk) {
        fuzz::Mismatch("the simulator does not read the component's frame back", input, frame);
    }

    // The simulator encodes: the component reads its frame back, checksum good, nothing logged.
    const telvio112::MessageFrame decoded = telvio112::DecodeMessageFrame(peerFrame);
    if (decoded.Tag != tag || decoded.Payload != payload || !decoded.ChecksumOk) {
        fuzz::Mismatch("the component does not read the simulator's frame back", input, peerFrame);
    }
    if (!fuzz::TakeErrorLog().isEmpty()) fuzz::Mismatch("a good frame was logged", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::Bytes(data, size);
    DecodeReceived(input);
    EncodeBothWays(input);
    return 0;
}

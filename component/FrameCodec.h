#pragma once
// Message frames of the gateway connection, both directions: a 4-byte big-endian total length,
// the 8-byte tag and the payload XOR-scrambled with the scramble table, and a checksum byte (the
// sum of the plain tag and payload bytes modulo 256, not scrambled). Frames whose checksum does not
// match are logged to error.log in the component folder and used all the same.
#include <QByteArray>
#include <QDateTime>
#include <array>
#include <cstdint>

namespace telvio112 {

using ScrambleTableBytes = std::array<uint8_t, 255>;

// Size of a frame without payload: length header, tag and checksum.
inline constexpr int kFrameOverhead = 13;
inline constexpr int kTagLength = 8;

// Encode (encode = true): returns the frame of tag + text; checksumOk becomes true.
// Decode (encode = false): text is a received frame; returns its payload, stores its first 8
// plain bytes in tag, and sets checksumOk to whether the checksum byte matched (a mismatch also
// appends the payload to error.log). The length header is not read: the frame is the whole text.
// A frame shorter than 13 bytes raises vb::VbError 9 when it is exactly 4 bytes long and 5 for
// every other short length. Calls telvio112::Yield() for every byte it processes.
QByteArray ScrambleMessage(const QByteArray& text, bool encode, QByteArray& tag, bool& checksumOk);

// Convenience forms of ScrambleMessage.
struct MessageFrame {
    QByteArray Tag;
    QByteArray Payload;
    bool ChecksumOk = true;
};
QByteArray EncodeMessageFrame(const QByteArray& tag, const QByteArray& payload);
MessageFrame DecodeMessageFrame(const QByteArray& frame);

// Replaces the scramble table for the whole process (the component's configuration may do so;
// both peers have to use the same table). Each thread picks up the new table before its next frame.
void SetScrambleTable(const ScrambleTableBytes& table);
// The calling thread's cached table (built on first use from the configured table, by default
// constants::kScrambleTable).
const ScrambleTableBytes& ScrambleTable();

// The line of error.log for a payload logged at the given local time: "d.M.yyyy H:mm:ss" (day,
// month and hour without leading zeros), three blanks, the payload, CR LF.
QByteArray ErrorLogLine(const QDateTime& when, const QByteArray& payload);

// Appends ErrorLogLine of the current local time and the payload to error.log in the component
// folder (created when missing). Every failure is ignored.
void WriteErrorLog(const QByteArray& payload);

}  // namespace telvio112

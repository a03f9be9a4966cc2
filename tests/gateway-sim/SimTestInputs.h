#pragma once
// Inputs the simulator's tests make themselves: compressed blocks that expand far beyond what
// they are, and a state file of many messages written directly (in the layout the simulator
// writes, without its code).
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

namespace simtest {

// An LZSS3 block of zero bytes that expands to at least atLeast bytes: one literal, then matches
// of the longest length at distance 1, then the end marker. 13 MB of it expand to a gigabyte.
inline QByteArray Lzss3BlockOfZeros(qint64 atLeast) {
    const qint64 matches = (atLeast - 1 + 257) / 258;
    const qint64 flagBytes = (matches + 1 + 7) / 8;  // a match flag per match and the end marker's
    QByteArray block;
    block.reserve(6 + flagBytes + 2 * matches + 2 + matches + 2);
    auto put3 = [&](qint64 v) {
        block += static_cast<char>((v >> 16) & 0xFF);
        block += static_cast<char>((v >> 8) & 0xFF);
        block += static_cast<char>(v & 0xFF);
    };
    put3(flagBytes - 1);
    put3(matches - 1);
    block += QByteArray(flagBytes, '\xFF');  // bits after the end marker are not read
    for (qint64 i = 0; i < matches; ++i) block += QByteArray("\x00\x01", 2);
    block += QByteArray("\x00\x00", 2);    // the end marker: distance 0
    block += QByteArray(matches, '\xFF');  // lengths 258
    block += QByteArray("\x10\x00", 2);    // window 16 KiB, the first byte 0
    return block;
}

// An LZW stream of zero bytes that expands to at least atLeast bytes: codes of 9 bits, the
// dictionary grown to its longest entry (52 zeros, code 307), then that code again and again,
// then the end code.
inline QByteArray LzwStreamOfZeros(qint64 atLeast) {
    QByteArray stream("\x00\x0C", 2);  // dictionary limit 2^12 - 1
    unsigned pending = 0;
    int bits = 0;
    auto code = [&](unsigned value) {
        pending = (pending << 9) | value;
        bits += 9;
        while (bits >= 8) {
            stream += static_cast<char>((pending >> (bits - 8)) & 0xFF);
            bits -= 8;
        }
        pending &= (1u << bits) - 1;
    };
    qint64 out = 1;
    code(0);
    for (unsigned c = 257; c <= 307; ++c) {
        code(c);
        out += c - 255;  // entry c holds c - 255 zeros
    }
    while (out < atLeast) {
        code(307);
        out += 52;
    }
    code(256);
    if (bits > 0) stream += static_cast<char>((pending << (8 - bits)) & 0xFF);
    return stream;
}

// The reference of stored message i of a state written by WriteStateOfMessages.
inline QByteArray StoredReference(qint64 i) {
    return "old" + QByteArray::number(i);
}

// A state file with the account "demo" (password "demo", the balance given) and count messages
// of it, delivered long ago.
inline bool WriteStateOfMessages(const QString& path, qint64 count, double balance) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray out = R"({"accounts":[{"balance":)" + QByteArray::number(balance, 'f', 0) +
                     R"(,"password":"demo","userKey":"demo"}],"format":1,"numbers":[],"sequence":0,"messages":[)"
                     "\n";
    for (qint64 i = 0; i < count; ++i) {
        out += R"({"credits":1,"method":"02","received":"2026-01-01T10:00:00.000Z","recipient":"+4916)" +
               QByteArray::number(1000000 + i) + R"(","reference":")" + StoredReference(i) +
               R"(","text":"An earlier message","userKey":"demo"})" + (i + 1 < count ? ",\n" : "\n");
        if (out.size() > (1 << 20)) {
            if (file.write(out) != out.size()) return false;
            out.clear();
        }
    }
    out += "]}\n";
    return file.write(out) == out.size() && file.flush();
}

}  // namespace simtest

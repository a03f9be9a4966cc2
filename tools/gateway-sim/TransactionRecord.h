#pragma once
// What the simulated gateway saw and did in one transaction (one connection).
#include <QByteArray>
#include <QDateTime>
#include <vector>

#include "RequestItems.h"

namespace gatewaysim {

struct ReceivedFrame {
    QByteArray tag;
    QByteArray payload;
    bool checksumOk = false;
    std::vector<int> chunks;  // sizes of the reads that carried the frame
};

struct SentFrame {
    QByteArray tag;
    QByteArray payload;       // as sent (compressed replies include their marker)
    std::vector<int> writes;  // sizes of the writes that carried the frame
    bool corruptChecksum = false;
};

enum class LoginVerdict { None, Accepted, UnknownUser, WrongResponse, Barred, BadFrame, Chosen };

// How much of the final reply a record keeps when it keeps no transaction data: enough for a
// log line.
inline constexpr qsizetype kReplyKeptWithoutData = 256;

struct TransactionRecord {
    int id = 0;
    quint16 port = 0;
    QDateTime started;
    QByteArray userKey;
    LoginVerdict loginVerdict = LoginVerdict::None;
    QByteArray loginReply;
    std::vector<ReceivedFrame> received;
    std::vector<SentFrame> sent;

    bool requestCompressed = false;
    QByteArray requestText;  // after decompression
    bool itemsParsed = false;
    std::vector<RequestItem> items;
    QByteArray method;
    int recipients = 0;  // the request's recipient items

    QByteArray reply;  // final reply text before compression (its start, where no data is kept)
    QByteArray note;   // why a request was refused, in plain words

    bool answered = false;  // the gateway has sent its last frame of this transaction
    bool closed = false;    // the connection has ended
    qint64 durationMs = 0;  // from accept to close

    bool Done() const { return answered || closed; }
};

const char* LoginVerdictName(LoginVerdict verdict);

}  // namespace gatewaysim

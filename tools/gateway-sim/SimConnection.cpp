/*
 * Plays the gateway's side of one transaction: it takes the user key, answers with a challenge,
 * checks the login response, then takes one request and sends the final reply. Bytes arrive in
 * OnData on the loop's thread, and state_ says which frame is expected next; only the request is
 * handed to a worker, whose outcome returns to the loop's thread to be sent. The behaviour
 * settings can delay, corrupt, withhold, replace or split what is sent. What happens is noted in a
 * shared record, which Finish closes once, whichever way the connection ends.
 */
#include "SimConnection.h"

#include <malloc.h>

#include <QDateTime>

#include "FrameCodec.h"
#include "GatewayModel.h"
#include "LoginCheck.h"
#include "Lzss3.h"
#include "Lzw.h"
#include "RequestLimits.h"
#include "telvio112/GatewayConstants.h"

namespace gatewaysim {
namespace {

QByteArray FromView(std::string_view view) {
    return QByteArray(view.data(), static_cast<qsizetype>(view.size()));
}

const QByteArray kTagChallenge = "RANDOM  ";
const QByteArray kTagReply = "SMSDATA ";

QByteArray CompressReply(const QByteArray& reply, const Behaviour& behaviour) {
    const QByteArray lzss3 = FromView(telvio112::constants::kMarkerLzss3);
    const QByteArray lzw = FromView(telvio112::constants::kMarkerLzw);
    switch (behaviour.compression) {
        case ReplyCompression::None:
            return reply;
        case ReplyCompression::Lzss3:
            return lzss3 + Lzss3Compress(reply);
        case ReplyCompression::Lzw:
            return lzw + LzwCompress(reply, behaviour.lzwExponent);
        // LZSS3 goes inside: a client undoes the LZW layer first and then finds the LZSS3 marker
        // at the start of the result.
        case ReplyCompression::LzwAroundLzss3:
            return lzw + LzwCompress(lzss3 + Lzss3Compress(reply), behaviour.lzwExponent);
    }
    return reply;
}

// What the gateway makes of a request frame: the final reply's payload, or why it closes the
// connection instead. Runs on a worker thread; the record and the model are thread-safe.
struct RequestOutcome {
    QByteArray payload;
    QByteArray closeWhy;  // not empty: close without a reply
};

// Without keep the record takes none of the request's bytes: they go with this function, once the
// request is answered.
RequestOutcome ReadAndAnswer(SimShared& shared, int record, const QByteArray& frameBytes,
                             const std::vector<int>& chunks, const QByteArray& userKey, const Behaviour& behaviour,
                             bool keep) {
    if (behaviour.beforeRequest) behaviour.beforeRequest();
    const DecodedFrame frame = DecodeFrame(frameBytes);
    shared.Update(record, [&](TransactionRecord& r) {
        r.received.push_back({frame.tag, keep ? frame.payload : QByteArray(), frame.checksumOk, chunks});
    });
    QByteArray note;
    QByteArray text = frame.payload;
    bool compressed = false;
    bool decodable = true;
    const QByteArray marker = FromView(telvio112::constants::kMarkerLzss3);
    if (text.startsWith(marker)) {
        compressed = true;
        try {
            // Bounded while it is decoded: no request of a client expands further.
            text = Lzss3Decompress(text.mid(marker.size()), kMaxRequestLength);
        } catch (const std::exception& e) {
            decodable = false;
            note = QByteArray("request does not decompress: ") + e.what();
        }
    } else if (text.startsWith(FromView(telvio112::constants::kMarkerLzw))) {
        // Clients send their requests in LZSS3 (or plain); the older form is one of replies only.
        decodable = false;
        note = "request in the LZW form, which the gateway does not read";
    } else if (text.size() > kMaxRequestLength) {
        decodable = false;
        note = "request longer than " + QByteArray::number(kMaxRequestLength) + " bytes";
    }
    std::optional<std::vector<RequestItem>> items;
    if (decodable) {
        items = ParseRequestItems(text, &note);
    }
    // A copy, so that items still tells whether the text parsed once this list has been moved into
    // the record. When nothing parsed, the list is empty and recipients stays 0.
    std::vector<RequestItem> parsed = items.value_or(std::vector<RequestItem>{});
    QByteArray method;
    int recipients = 0;
    for (const RequestItem& item : parsed) {
        if (item.code == "04") method = item.value;
        if (item.code == "08") ++recipients;
    }

    QByteArray reply;
    // The order decides: a chosen reply goes out even for a request that could not be read, and a
    // wrong checksum replaces the note about decoding. For a text that did not decode or parse,
    // the note set above stays.
    if (behaviour.finalReplyText) {
        reply = *behaviour.finalReplyText;
        note = "chosen reply";
    } else if (!frame.checksumOk) {
        reply = kTransmissionError;
        note = "request checksum wrong";
    } else if (!items) {
        reply = kTransmissionError;
    } else {
        reply = shared.model.HandleRequest(userKey, parsed, &note);
    }
    shared.Update(record, [&](TransactionRecord& r) {
        r.requestCompressed = compressed;
        if (keep && decodable) r.requestText = text;
        r.itemsParsed = items.has_value();
        if (keep) r.items = std::move(parsed);
        r.method = method;
        r.recipients = recipients;
        r.reply = keep ? reply : reply.left(kReplyKeptWithoutData);
        r.note = note;
    });
    RequestOutcome outcome;
    try {
        outcome.payload = CompressReply(reply, behaviour);
    } catch (const std::exception& e) {
        outcome.closeWhy = QByteArray("reply does not compress: ") + e.what();
    }
    return outcome;
}

}  // namespace

SimConnection::SimConnection(ConnectionIo& io, quint16 port, SimShared& shared)
    : io_(io),
      shared_(shared),
      behaviour_(shared.GetBehaviour()),
      keepData_(shared.KeepsTransactionData()),
      record_(shared.OpenRecord(port)),
      startMs_(QDateTime::currentMSecsSinceEpoch()) {
    reader_.SetMaxFrameLength(static_cast<quint32>(kMaxLoginFrameLength));
    // Put off to a turn of the loop: Close aborts the connection, and here the handler is still
    // being built.
    if (behaviour_.closeOnAccept) io_.After(0, [this] { Close("closed on accept"); });
}

SimConnection::~SimConnection() {
    OnClosed();
}

void SimConnection::OnData(const QByteArray& chunk) {
    if (finished_ || chunk.isEmpty()) return;
    if (state_ == State::Working || state_ == State::Answered) {
        // The transaction has all it takes from the client: more is noted once and let go.
        if (!extraNoted_) shared_.Update(record_, [](TransactionRecord& r) { r.note += " (bytes after the request)"; });
        extraNoted_ = true;
        return;
    }
    reader_.Append(chunk);
    // One chunk may complete several frames, or none. The state is looked at after each, since
    // OnFrame may have closed the connection or handed the request to a worker.
    while (auto frame = reader_.TakeFrame()) {
        OnFrame(*frame, reader_.LastFrameChunks());
        if (state_ == State::Working) {
            // The request is taken: nothing more is gathered, and what the reader grew to goes.
            reader_ = FrameReader();
            return;
        }
        if (finished_ || state_ == State::Answered) return;
    }
    if (reader_.Malformed()) Close("malformed frame header");
}

void SimConnection::OnClosed() {
    Finish();
}

void SimConnection::OnIdle() {
    Close("closed: the client sent nothing within the idle limit");
}

int SimConnection::PeerCloseDelayMs() const {
    return std::max(0, behaviour_.closeDelayMs);
}

bool SimConnection::MayMakeRoom() const {
    return state_ != State::Working && !finished_;
}

bool SimConnection::CountsWhatItSends() const {
    return state_ != State::WaitUserKey && state_ != State::WaitResponse;
}

void SimConnection::OnEvicted() {
    Close("closed to make room for a new connection");
}

void SimConnection::OnFrame(const QByteArray& frame, const std::vector<int>& chunks) {
    // A request frame may be some 75.9 million bytes long, so it is not decoded here on the loop's
    // thread: ReadAndAnswer decodes it on the worker and notes it as received.
    if (state_ == State::WaitRequest) {
        OnRequest(frame, chunks);
        return;
    }
    const DecodedFrame decoded = DecodeFrame(frame);
    shared_.Update(record_, [&](TransactionRecord& r) {
        r.received.push_back({decoded.tag, keepData_ ? decoded.payload : QByteArray(), decoded.checksumOk, chunks});
    });
    switch (state_) {
        case State::WaitUserKey:
            OnUserKey(decoded);
            break;
        case State::WaitResponse:
            OnLoginResponse(decoded);
            break;
        case State::WaitRequest:
        case State::Working:
        case State::Answered:
        case State::Closed:
            break;
    }
}

void SimConnection::OnUserKey(const DecodedFrame& frame) {
    userKey_ = frame.payload;
    // A wrong checksum is only remembered here; the client still gets its challenge, and the
    // refusal comes with the login reply.
    if (!frame.checksumOk) loginFramesOk_ = false;
    shared_.Update(record_, [&](TransactionRecord& r) { r.userKey = userKey_; });
    challenge_ = MakeChallenge(std::max(0, behaviour_.challengeLength));
    // Set before Send, which may close the connection at this step: set afterwards, it would
    // overwrite Closed.
    state_ = State::WaitResponse;
    Send(Step::Challenge, kTagChallenge, challenge_, false);
}

void SimConnection::OnLoginResponse(const DecodedFrame& frame) {
    if (!frame.checksumOk) loginFramesOk_ = false;
    LoginVerdict verdict = LoginVerdict::Accepted;
    QByteArray reply = kOk;
    const std::optional<Account> account = shared_.model.FindAccount(userKey_);
    // The first failure found decides the verdict: a wrong response hides a bad checksum, and only
    // a client with the right response and sound frames is told that the account is barred.
    if (!account) {
        verdict = LoginVerdict::UnknownUser;
        reply = "Autorisation failed";
    } else if (challenge_.size() < telvio112::constants::kLoginResponseLength ||
               frame.payload != ExpectedLoginResponse(challenge_, account->password)) {
        verdict = LoginVerdict::WrongResponse;
        reply = "Autorisation failed";
    } else if (!loginFramesOk_) {
        verdict = LoginVerdict::BadFrame;
        reply = kTransmissionError;
    } else if (account->barred) {
        verdict = LoginVerdict::Barred;
        reply = "UserBarring active, unable to process transaction";
    }
    if (behaviour_.loginReplyText) {
        verdict = LoginVerdict::Chosen;
        reply = *behaviour_.loginReplyText;
    }
    // The text that goes out decides, not the verdict: a chosen reply containing kOk lets even an
    // unknown user go on to the request, and after one without it no request is taken.
    const bool goOn = reply.contains(kOk);
    shared_.Update(record_, [&](TransactionRecord& r) {
        r.loginVerdict = verdict;
        r.loginReply = reply;
    });
    state_ = goOn ? State::WaitRequest : State::Answered;
    // Only a client that has logged in may send a frame as long as a request.
    if (goOn) reader_.SetMaxFrameLength(static_cast<quint32>(kMaxRequestFrameLength));
    Send(Step::LoginReply, kTagReply, reply, !goOn);
}

void SimConnection::OnRequest(const QByteArray& frame, const std::vector<int>& chunks) {
    state_ = State::Working;
    SimShared* shared = &shared_;
    const int record = record_;
    const QByteArray userKey = userKey_;
    const Behaviour behaviour = behaviour_;
    const bool keep = keepData_;
    // The worker gets copies and a pointer to the shared state, which must outlive the job,
    // because the connection may end while the job runs. The captured this is only passed on to
    // the returned function, which runs just while the connection lasts; used in the worker's own
    // part, it could point to a destroyed object.
    io_.Offload([shared, record, frame, chunks, userKey, behaviour, keep, this]() -> std::function<void()> {
        const RequestOutcome outcome = ReadAndAnswer(*shared, record, frame, chunks, userKey, behaviour, keep);
        // A large request leaves its many small pieces (the items) free in this thread's heap:
        // they go back to the system, so that what the process holds follows what it uses.
        if (frame.size() > 1024 * 1024) malloc_trim(0);
        // Back on the loop's thread, while the connection lasts.
        return [this, outcome] {
            state_ = State::Answered;
            if (!outcome.closeWhy.isEmpty()) {
                Close(outcome.closeWhy);
                return;
            }
            Send(Step::FinalReply, kTagReply, outcome.payload, true);
        };
    });
}

// Sends one frame, or does what the behaviour has chosen for this step instead; closeAt wins when
// noAnswerAt names the same step. After a withheld answer the connection stays open in the state
// the caller set, until the client goes, the idle limit closes it or it makes room.
void SimConnection::Send(Step step, const QByteArray& tag, const QByteArray& payload, bool last) {
    if (behaviour_.closeAt == step) {
        Close("closed instead of answering");
        return;
    }
    if (behaviour_.noAnswerAt == step) {
        shared_.Update(record_, [](TransactionRecord& r) { r.note += " (no answer)"; });
        return;
    }
    auto go = [this, step, tag, payload, last] {
        if (finished_) return;
        QByteArray frame = EncodeFrame(tag, payload);
        const bool corrupt = behaviour_.corruptChecksumAt == step;
        if (corrupt) frame.back() = static_cast<char>(frame.back() ^ 0x5A);
        const int pieces = step == Step::FinalReply ? std::clamp(behaviour_.replyPieces, 1, int(frame.size())) : 1;
        SentFrame sent{tag, keepData_ ? payload : QByteArray(), {}, corrupt};
        // The last piece takes the remainder: 100 bytes in 3 pieces give a base of 33 and writes
        // of 33, 33 and 34.
        const qsizetype base = frame.size() / pieces;
        for (int i = 0; i < pieces; ++i) {
            sent.writes.push_back(static_cast<int>(i + 1 == pieces ? frame.size() - base * (pieces - 1) : base));
        }
        shared_.Update(record_, [&](TransactionRecord& r) {
            r.sent.push_back(sent);
            if (last) r.answered = true;
        });
        WritePieces(frame, sent.writes);
    };
    const int delay = behaviour_.delayMs[static_cast<std::size_t>(step)];
    if (delay > 0) {
        io_.After(delay, go);
    } else {
        go();
    }
}

// Writes the first piece and leaves the rest to a timer that calls this again with what remains.
// Sizes of 33, 33 and 34 with a pause of 20 ms are written at about 0, 20 and 40 ms. The sizes
// must add up to the frame's length, or its end would not be sent.
void SimConnection::WritePieces(QByteArray frame, std::vector<int> sizes) {
    if (finished_ || sizes.empty()) return;
    const int size = sizes.front();
    sizes.erase(sizes.begin());
    io_.Write(frame.left(size));
    if (sizes.empty()) return;
    frame.remove(0, size);
    // Each later piece leaves after a pause, in a send of its own.
    io_.After(std::max(1, behaviour_.pieceDelayMs), [this, frame, sizes] { WritePieces(frame, sizes); });
}

void SimConnection::Close(const QByteArray& why) {
    // The reason is added before Finish closes the record, and behind earlier notes, so that these
    // are kept.
    shared_.Update(record_, [&](TransactionRecord& r) {
        if (!r.note.isEmpty()) r.note += "; ";
        r.note += why;
    });
    io_.Abort();
    Finish();
}

// Reached from Close, OnClosed and the destructor, so it may run more than once for a connection;
// finished_ makes sure that the record is closed and its duration taken a single time.
void SimConnection::Finish() {
    if (finished_) return;
    finished_ = true;
    state_ = State::Closed;
    const qint64 duration = QDateTime::currentMSecsSinceEpoch() - startMs_;
    shared_.Close(record_, duration);
}

}  // namespace gatewaysim

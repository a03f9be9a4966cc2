#pragma once
// One accepted gateway connection, carrying one transaction: user key frame in, challenge out,
// login response in, login reply out, request in, final reply out; then it waits for the client
// to close. Lives on the simulator's socket thread; the request is read and answered on a worker
// thread of the loop, so that a large one holds up no other connection.
#include <QByteArray>
#include <functional>

#include "Behaviour.h"
#include "FrameCodec.h"
#include "FrameReader.h"
#include "PollLoop.h"
#include "SimShared.h"

namespace gatewaysim {

class SimConnection : public ConnectionHandler {
public:
    SimConnection(ConnectionIo& io, quint16 port, SimShared& shared);
    ~SimConnection() override;

    void OnData(const QByteArray& chunk) override;
    void OnClosed() override;
    void OnIdle() override;
    int PeerCloseDelayMs() const override;
    // Any connection but one whose request is at work may make room for a new one; before its
    // login it counts as waiting since its accept.
    bool MayMakeRoom() const override;
    bool CountsWhatItSends() const override;
    void OnEvicted() override;

private:
    enum class State { WaitUserKey, WaitResponse, WaitRequest, Working, Answered, Closed };

    void OnFrame(const QByteArray& frame, const std::vector<int>& chunks);
    void OnUserKey(const DecodedFrame& frame);
    void OnLoginResponse(const DecodedFrame& frame);
    void OnRequest(const QByteArray& frame, const std::vector<int>& chunks);
    // Sends one of the gateway's frames as the behaviour says; last marks the transaction's last frame.
    void Send(Step step, const QByteArray& tag, const QByteArray& payload, bool last);
    void WritePieces(QByteArray frame, std::vector<int> sizes);
    void Close(const QByteArray& why);
    void Finish();

    ConnectionIo& io_;
    SimShared& shared_;
    Behaviour behaviour_;
    bool keepData_;  // whether the record keeps the frames (the simulator's choice at accept)
    int record_;
    State state_ = State::WaitUserKey;
    FrameReader reader_;
    QByteArray userKey_;
    QByteArray challenge_;
    bool loginFramesOk_ = true;
    qint64 startMs_;
    bool finished_ = false;
    bool extraNoted_ = false;
};

}  // namespace gatewaysim

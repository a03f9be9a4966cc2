#pragma once
// The TCP session of one gateway transaction: connect to the first host of the host list that
// accepts, identify the account by its user key, answer the login challenge, send the request in
// 1000-byte pieces, collect the final reply, have it interpreted, and close.
//
// Call contract (for the owner, a Booster):
// - One GatewaySession per Booster; it keeps the session fields between transactions.
// - The Booster keeps its UserKey, Password, TimeOut and ErrorCode properties in step with this
//   object: before the call it hands its current ErrorCode over (SetErrorCode), because a
//   run-time error leaves ErrorCode as it stood when the error struck (the previous code, or 1
//   after a successful login); after the call (returned or thrown) it reads UserKey(),
//   Password(), TimeOut() and ErrorCode() back, since the session stores its user key, password
//   and time-out arguments there.
// - SendDataWithWinsockControlNew(sSMSData, sUserkey, sPassword, sMethod, nTimeOut,
//   sErrorDescription, sHostsFile): the wire texts are bytes (Windows-1252, one byte per
//   character); the Booster converts its QString values at its interface. nTimeOut is the
//   session's time limit in seconds, counted from the first connection attempt. sHostsFile is
//   the hosts file path (Booster.Hosts; empty or missing: the built-in list) and is never
//   changed. sErrorDescription is set to the empty text when no host accepted a connection and
//   is otherwise left alone (the Booster passes its ConnectErrorText). Returns the ErrorCode the
//   session ended with, which also stays in ErrorCode():
//     1 success; 2 no host accepted a connection; 3, 5, 7, 12, 22, 25 to 31 the gateway's reply
//     (login or final reply); 6 the time limit passed; 7 also for a received frame whose header
//     announces more than its step takes (kMaxLoginFrameLength for the challenge and the login
//     reply, FinalReplyFrameLimit(FinalReplyLimit()) for the final reply; the session closes at
//     once and error.log gets a line); 9 neither a password nor a configured default login password (nothing is
//     connected).
// - Run-time errors reach the caller as vb::VbError: 9 for a hosts file without usable host lines
//   or with a port outside 16 bits (before any connection attempt) and for a read that returns
//   nothing after bytes were announced; 5 for a login challenge shorter than 512 bytes; errors of
//   the frame decoder and the reply decompression pass through. An open connection is closed
//   before the error leaves.
// - The final reply sets the thread's CreditBalance (method "01") or NotificationText ("08")
//   through InterpretFinalReply; a session that ends earlier leaves them alone.
// - Not re-entrant on one object: the owner refuses a second call while one runs. Sessions of
//   other objects may run nested from the yield hook.
// - ResetSessionAndCloseTransport() is for the owner's destructor (also run by ours).
// - Transport() gives the TCP library in use, for InetGetPhysicalAddressA of the request.
#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ComponentConfig.h"
#include "HostList.h"
#include "telvio112/GatewayConstants.h"

namespace tcp {
class TcpLibrary;
}

namespace telvio112 {

// What the session runs on; every part left empty takes the real one.
struct SessionEnvironment {
    using Clock = std::chrono::steady_clock;
    tcp::TcpLibrary* Library = nullptr;                    // not owned; null: the real sockets
    std::function<Clock::time_point()> Now;                // null: the steady clock
    std::function<void(std::chrono::milliseconds)> Sleep;  // null: sleeps the thread
    std::function<void()> YieldHook;                       // null: telvio112::Yield()
    RandomNumber Random;                                   // null: a generator seeded from the clock
    std::optional<ComponentConfig> Config;                 // unset: ComponentConfig::Current() per session
};

// States of the session machine.
namespace session_state {
inline constexpr int16_t Connecting = 1;            // waits until host k is up and writable
inline constexpr int16_t AwaitingChallenge = 2;     // collects the challenge frame
inline constexpr int16_t SendingLoginResponse = 3;  // waits to write the login response
inline constexpr int16_t AwaitingLoginReply = 4;    // collects the login reply frame
inline constexpr int16_t SendingRequest = 5;        // writes the request frame, 1000 bytes per turn
inline constexpr int16_t AwaitingFinalReply = 6;    // collects the final reply frame
inline constexpr int16_t Closing = 7;               // flushes (bounded), then aborts the connection
inline constexpr int16_t Finished = 8;
}  // namespace session_state

// Most bytes of the request frame written per turn, and most bytes read per turn.
inline constexpr int kRequestPieceSize = 1000;
inline constexpr int kReadChunkSize = 2048;
// How long the closing state keeps flushing before it aborts the connection regardless.
inline constexpr std::chrono::milliseconds kFlushLimit{5000};
// The longest frame the session takes while it logs in (the challenge, the login reply), its
// length header included: a challenge is 1024 bytes, of which the login response uses 512, and a
// login reply is a short text.
inline constexpr int32_t kMaxLoginFrameLength = 64 * 1024;

class GatewaySession {
public:
    explicit GatewaySession(SessionEnvironment environment = {});
    ~GatewaySession();
    GatewaySession(const GatewaySession&) = delete;
    GatewaySession& operator=(const GatewaySession&) = delete;

    int16_t SendDataWithWinsockControlNew(const QByteArray& sSMSData, const QByteArray& sUserkey,
                                          const QByteArray& sPassword, const QByteArray& sMethod, int16_t nTimeOut,
                                          QString& sErrorDescription, QString& sHostsFile);

    // Releases the TCP library (closing a connection still open) and clears every field.
    void ResetSessionAndCloseTransport();

    // Asked after a successful login, before the first byte of the request is written
    // (Booster::SetBeforeRequestHook), whether the request may go. False holds it: the session
    // asks again on its next turn, and its time limit runs as in every other step (when it passes
    // the session ends with code 6 and nothing of the request is written). True lets it go, unless
    // the limit passed meanwhile; it is not asked again in that session. When it throws, nothing
    // of the request is written: the connection is closed and the exception leaves the session.
    // Empty: the request goes at once.
    void SetBeforeRequest(std::function<bool()> hook) { beforeRequest_ = std::move(hook); }

    // The longest final reply text of the next sessions, the most a compressed reply may
    // decompress to (constants::kMaxReplyLength until set): what the request can use
    // (FinalReplyLimit of ReplyInterpretation.h). The frame may be as long as that text in any
    // encoding the gateway may choose (FinalReplyFrameLimit). A longer frame ends the session with
    // code 7 as soon as its header is read; a longer text raises the decompression's run-time
    // error.
    void SetFinalReplyLimit(int32_t bytes) { finalReplyLimit_ = bytes; }
    int32_t FinalReplyLimit() const { return finalReplyLimit_; }

    // The TCP library the session runs on (the injected one, else the real sockets); the owner
    // asks it for the hardware address of the request, so that tests see one library.
    tcp::TcpLibrary& Transport() { return Library(); }

    // The session fields, as the last session left them.
    const QByteArray& UserKey() const { return UserKey_; }
    void SetUserKey(const QByteArray& value) { UserKey_ = value; }
    const QByteArray& Password() const { return Password_; }
    void SetPassword(const QByteArray& value) { Password_ = value; }
    int16_t TimeOut() const { return TimeOut_; }
    void SetTimeOut(int16_t value) { TimeOut_ = value; }
    int16_t ErrorCode() const { return ErrorCode_; }
    void SetErrorCode(int16_t value) { ErrorCode_ = value; }
    int32_t ConnectionHandle() const { return ConnectionHandle_; }
    int16_t SessionState() const { return SessionState_; }
    const QByteArray& RequestText() const { return RequestText_; }
    const QByteArray& RequestFrame() const { return RequestFrame_; }
    const QByteArray& SessionMethod() const { return SessionMethod_; }
    const QByteArray& LoginChallenge() const { return LoginChallenge_; }
    const QByteArray& LoginResponse() const { return LoginResponse_; }
    const QByteArray& ReceiveBuffer() const { return ReceiveBuffer_; }
    bool ExpectedLengthKnown() const { return ExpectedLengthKnown_; }
    int32_t ExpectedLength() const { return ExpectedLength_; }

private:
    using Clock = SessionEnvironment::Clock;

    tcp::TcpLibrary& Library();
    Clock::time_point Now() const;
    void SleepFor(std::chrono::milliseconds duration) const;
    void YieldOnce() const;
    void ConnectTo(const HostEntry& host);
    void CloseConnection();

    void SendUserKey();
    void ReceiveGatewayData();
    void SendGatewayData();
    int32_t AppendReceivedData(const QByteArray& bytes);
    int32_t GetLengthOfExpectedData();
    void HandleTimeout();
    int32_t FrameLimit() const;
    bool AnnouncesTooLongFrame() const;
    void RefuseTooLongFrame();
    void CloseStep();
    void CompleteFrame();
    void StartNextFrame();
    void WriteFrame(const QByteArray& frame);

    SessionEnvironment environment_;
    std::unique_ptr<tcp::TcpLibrary> ownLibrary_;
    ComponentConfig config_;

    QByteArray UserKey_;
    QByteArray Password_;
    int16_t TimeOut_ = 0;
    int16_t ErrorCode_ = 0;
    int32_t ConnectionHandle_ = -1;
    int16_t SessionState_ = 0;
    QByteArray RequestText_;
    QByteArray RequestFrame_;
    QByteArray SessionMethod_;
    QByteArray LoginChallenge_;
    QByteArray LoginResponse_;
    QByteArray ReceiveBuffer_;
    bool ExpectedLengthKnown_ = false;
    int32_t ExpectedLength_ = 0;

    bool connectionOpen_ = false;
    Clock::time_point deadline_{};  // the session's time limit
    std::optional<Clock::time_point> closingSince_;
    std::function<bool()> beforeRequest_;
    bool requestReleased_ = false;  // the before-request hook let the request go
    int32_t finalReplyLimit_ = constants::kMaxReplyLength;
};

// The 512-byte login response: the password (or, when it is empty, the configured default login
// password) repeated to 512 bytes, framed with the login tag, XORed byte by byte with the first
// 512 bytes of the challenge. Raises vb::VbError 5 when the challenge is shorter than 512 bytes or
// there is no password at all.
QByteArray BuildLoginResponse(const QByteArray& challenge, const QByteArray& password, const ComponentConfig& config);

}  // namespace telvio112

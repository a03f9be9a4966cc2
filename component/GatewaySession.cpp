/*
 * Runs one gateway transaction as a polled state machine on the calling thread: each turn sleeps a
 * millisecond, yields, checks the time limit and does one small step for the current state. The
 * login goes user key, challenge, response, login reply, and only reply code 1 leads on to the
 * request and the final reply. Incoming bytes gather in one receive buffer until there are as many
 * as the frame's header announces. The steps share the state, the handle, the deadline and the
 * error code as members, so a step that finishes its work has to set the state that the next turn
 * acts on.
 */
#include "GatewaySession.h"

#include <algorithm>
#include <thread>

#include "FrameCodec.h"
#include "ReplyInterpretation.h"
#include "RequestRecord.h"
#include "tcp/TcpLibrary.h"
#include "telvio112/GatewayConstants.h"
#include "telvio112/Yield.h"
#include "vb/VbError.h"

namespace telvio112 {
namespace {

using std::chrono::milliseconds;

// Makes an owned copy, because ScrambleMessage takes the tag by non-const reference.
QByteArray Tag(std::string_view tag) {
    return QByteArray(tag.data(), static_cast<qsizetype>(tag.size()));
}

QByteArray EncodeFrame(const QByteArray& payload, std::string_view tagText) {
    QByteArray tag = Tag(tagText);
    bool checksumOk = true;
    return ScrambleMessage(payload, true, tag, checksumOk);
}

// The tag and the checksum result are dropped here; a mismatch has already been logged by
// ScrambleMessage. A frame under 13 bytes raises instead: a header announcing just 4 completes at
// once and ends the session with run-time error 9, not with a reply code.
QByteArray DecodePayload(const QByteArray& frame) {
    QByteArray tag;
    bool checksumOk = true;
    return ScrambleMessage(frame, false, tag, checksumOk);
}

// The announced length counts these 4 bytes too, so it compares directly with the size of the
// receive buffer.
constexpr int32_t kLengthHeaderSize = 4;
// The code of a reply the component cannot take ("Transmissionerror try again").
constexpr int16_t kDamagedReplyCode = 7;

}  // namespace

// The yield callback captures this, which stays valid because the session owns the library and can
// be neither copied nor moved.
GatewaySession::GatewaySession(SessionEnvironment environment) : environment_(std::move(environment)) {
    if (environment_.Library == nullptr) {
        ownLibrary_ = std::make_unique<tcp::SocketTcpLibrary>([this] { YieldOnce(); });
    }
}

// The reset still uses the library; members are destroyed only after this body has run.
GatewaySession::~GatewaySession() {
    ResetSessionAndCloseTransport();
}

// The constructor creates ownLibrary_ exactly when no library was injected, so one of the two is
// there to dereference.
tcp::TcpLibrary& GatewaySession::Library() {
    return environment_.Library != nullptr ? *environment_.Library : *ownLibrary_;
}

GatewaySession::Clock::time_point GatewaySession::Now() const {
    return environment_.Now ? environment_.Now() : Clock::now();
}

void GatewaySession::SleepFor(milliseconds duration) const {
    if (environment_.Sleep) {
        environment_.Sleep(duration);
    } else {
        std::this_thread::sleep_for(duration);
    }
}

void GatewaySession::YieldOnce() const {
    if (environment_.YieldHook) {
        environment_.YieldHook();
    } else {
        Yield();
    }
}

int16_t GatewaySession::SendDataWithWinsockControlNew(const QByteArray& sSMSData, const QByteArray& sUserkey,
                                                      const QByteArray& sPassword, const QByteArray& sMethod,
                                                      int16_t nTimeOut, QString& sErrorDescription,
                                                      QString& sHostsFile) {
    // The before-request hook and the final reply limit are not reset here; they carry over from
    // one session to the next.
    RequestText_ = sSMSData;
    UserKey_ = sUserkey;
    Password_ = sPassword;
    SessionMethod_ = sMethod;
    TimeOut_ = nTimeOut;
    ExpectedLengthKnown_ = false;
    ExpectedLength_ = 0;
    ReceiveBuffer_.clear();
    closingSince_.reset();
    requestReleased_ = false;
    // A copy for the whole session: a configuration set meanwhile, for instance from the yield
    // hook, does not change the login tag or default password halfway through.
    config_ = environment_.Config ? *environment_.Config : ComponentConfig::Current();

    // Without any password the login cannot be answered: end before connecting.
    if (Password_.isEmpty() && config_.DefaultLoginPassword.isEmpty()) {
        ConnectionHandle_ = tcp::kNoConnection;
        ErrorCode_ = 9;
        SessionState_ = session_state::Finished;
        return ErrorCode_;
    }

    // Has to come before the first frame is encoded. Setting the table only when it differs spares
    // every thread from copying it again, since each call starts a new generation.
    if (ScrambleTable() != config_.ScrambleTable) SetScrambleTable(config_.ScrambleTable);
    // Encoding yields for every byte, so a long request is framed here, before a connection is
    // open and before the time limit starts to run.
    RequestFrame_ = EncodeFrame(RequestText_, constants::kTagSmsData);

    const RandomNumber random = environment_.Random ? environment_.Random : ClockSeededRandom();
    const std::vector<HostEntry> hosts = LoadHostList(sHostsFile, config_.BuiltInHosts, random);

    // A run-time error leaves the session where it struck; the connection must not stay open.
    struct CloseOnError {
        GatewaySession& session;
        bool armed = true;
        // Runs while an exception unwinds, whether it came from a step, the yield hook or the
        // before-request hook.
        ~CloseOnError() {
            if (armed) session.CloseConnection();
        }
    } closeOnError{*this};

    size_t k = 0;
    ConnectTo(hosts[k]);
    SessionState_ = session_state::Connecting;
    // One limit for the whole session: moving on to another host does not extend it.
    deadline_ = Now() + std::chrono::seconds(TimeOut_);

    // Relies on the numeric order of the states: 1 to 7 keep the loop going and Finished, 8, ends
    // it. The time limit test below depends on the same order.
    while (SessionState_ <= session_state::Closing) {
        SleepFor(milliseconds(1));
        YieldOnce();
        // Only a connect call that gave no handle leads to the next host, one host per turn. With
        // three hosts that all fail, k goes 0, 1, 2 and then 3, which ends the session with code
        // 2.
        if (ConnectionHandle_ == tcp::kNoConnection) {
            ++k;
            if (k < hosts.size()) {
                ConnectTo(hosts[k]);
            } else {
                // There is no connection to flush, so the closing state is skipped.
                SessionState_ = session_state::Finished;
                ErrorCode_ = 2;
                sErrorDescription.clear();
            }
        }
        YieldOnce();
        // The state test protects a result already reached: while closing the code is decided, and
        // after Finished the code 2 has to stand.
        if (Now() >= deadline_ && SessionState_ < session_state::Closing) HandleTimeout();

        tcp::TcpLibrary& library = Library();
        // The state is read after the time limit test, so a session that has just timed out begins
        // closing in this same turn.
        switch (SessionState_) {
            case session_state::Connecting:
                if (library.InetIsConnected(ConnectionHandle_) != 0 &&
                    library.InetIsWritable(ConnectionHandle_, 0) != 0) {
                    SendUserKey();
                }
                break;
            case session_state::AwaitingChallenge:
            case session_state::AwaitingLoginReply:
            case session_state::AwaitingFinalReply: {
                int32_t waiting = 0;
                // Waiting bytes are read before the peer's close is looked at, so a reply followed
                // at once by a close is still collected.
                if (library.InetIsReadable(ConnectionHandle_, 0, waiting) != 0) {
                    ReceiveGatewayData();
                } else if (library.InetPeerClosed(ConnectionHandle_) != 0) {
                    // The gateway closed the connection: no frame can come any more, so the
                    // session ends as at its time limit, without waiting for it.
                    HandleTimeout();
                }
                break;
            }
            case session_state::SendingLoginResponse:
            case session_state::SendingRequest:
                if (library.InetIsWritable(ConnectionHandle_, 0) != 0) SendGatewayData();
                break;
            case session_state::Closing:
                CloseStep();
                break;
            default:
                break;
        }
    }
    // Nothing is left to close: either CloseStep has aborted the connection or no host gave one.
    closeOnError.armed = false;
    return ErrorCode_;
}

void GatewaySession::ConnectTo(const HostEntry& host) {
    const QByteArray name = host.host.toUtf8();
    ConnectionHandle_ = Library().InetConnectExA(name.constData(), host.port, tcp::kProtocolTcp,
                                                 config_.ConnectTimeOutSeconds, 0, 0, 0, 0);
    // Kept apart from the handle, which holds its value after closing so that ConnectionHandle()
    // can still report it.
    connectionOpen_ = ConnectionHandle_ != tcp::kNoConnection;
}

void GatewaySession::CloseConnection() {
    if (!connectionOpen_) return;
    // Cleared before the library call, so that a second call, even one made during the abort, does
    // nothing.
    connectionOpen_ = false;
    Library().InetAbortConnection(ConnectionHandle_);
}

void GatewaySession::WriteFrame(const QByteArray& frame) {
    // The count written is not examined: the library keeps what the kernel does not take.
    Library().InetWrite(ConnectionHandle_, frame.constData(), static_cast<int32_t>(frame.size()));
}

// Belongs with each change to a step that awaits a frame: a length left over from the previous
// frame would be taken for that of the next one.
void GatewaySession::StartNextFrame() {
    ReceiveBuffer_.clear();
    ExpectedLengthKnown_ = false;
    ExpectedLength_ = 0;
}

void GatewaySession::SendUserKey() {
    if (Library().InetIsWritable(ConnectionHandle_, 0) == 0) return;
    WriteFrame(EncodeFrame(UserKey_, constants::kTagUserKey));
    SessionState_ = session_state::AwaitingChallenge;
    StartNextFrame();
}

// Reads at most one chunk per turn. If the header announces 1024 and the first read brings 600
// bytes, the frame stays open; 424 more on a later turn make the sizes equal and complete it.
void GatewaySession::ReceiveGatewayData() {
    int32_t waiting = 0;
    if (Library().InetIsReadable(ConnectionHandle_, 0, waiting) == 0 || waiting <= 0) return;
    char buffer[kReadChunkSize];
    const int32_t got = Library().InetRead(ConnectionHandle_, buffer, kReadChunkSize);
    if (got <= 0) vb::Raise(vb::err::SubscriptOutOfRange);
    // The bound keeps the copy inside the local buffer whatever count the library returns.
    AppendReceivedData(QByteArray(buffer, std::min(got, kReadChunkSize)));
    // Every frame is collected by the length its header announces, however it was cut up.
    const int32_t expected = GetLengthOfExpectedData();
    // Past this point the buffer holds at least the 4 header bytes, which the two calls below read
    // by index.
    if (!ExpectedLengthKnown_) return;
    // Tested before completeness, so that an oversized frame is refused on its header alone,
    // without waiting for its body.
    if (AnnouncesTooLongFrame()) {
        RefuseTooLongFrame();
    } else if (expected == ReceiveBuffer_.size()) {
        CompleteFrame();
    }
}

// Depends on the current state, so it has to be asked before the state changes. A limit set above
// kMaxReplyLength is cut down to it.
int32_t GatewaySession::FrameLimit() const {
    // The login's frames are short whatever the request; the final reply is bounded by what the
    // request can use, in whichever form the gateway may encode it.
    return SessionState_ == session_state::AwaitingFinalReply
               ? static_cast<int32_t>(FinalReplyFrameLimit(std::min(finalReplyLimit_, constants::kMaxReplyLength)))
               : kMaxLoginFrameLength;
}

bool GatewaySession::AnnouncesTooLongFrame() const {
    // A header of 2^31 or more reads as 0 but announces even more than the limit.
    return ExpectedLength_ > FrameLimit() || static_cast<uint8_t>(ReceiveBuffer_.at(0)) >= 0x80;
}

void GatewaySession::RefuseTooLongFrame() {
    // No legitimate frame of this step comes near the limit: the frame is damaged, and waiting for
    // it (or keeping what it sends) would only let the peer fill memory.
    const quint32 announced = (quint32{static_cast<uint8_t>(ReceiveBuffer_.at(0))} << 24) |
                              (quint32{static_cast<uint8_t>(ReceiveBuffer_.at(1))} << 16) |
                              (quint32{static_cast<uint8_t>(ReceiveBuffer_.at(2))} << 8) |
                              quint32{static_cast<uint8_t>(ReceiveBuffer_.at(3))};
    WriteErrorLog("Frame refused: it announces " + QByteArray::number(announced) + " bytes, more than the limit of " +
                  QByteArray::number(FrameLimit()));
    ErrorCode_ = kDamagedReplyCode;
    SessionState_ = session_state::Closing;
    StartNextFrame();
}

int32_t GatewaySession::AppendReceivedData(const QByteArray& bytes) {
    // A frame already longer than announced can never complete; what more arrives is not kept.
    if (!ExpectedLengthKnown_ || ReceiveBuffer_.size() <= ExpectedLength_) ReceiveBuffer_.append(bytes);
    return static_cast<int32_t>(ReceiveBuffer_.size());
}

int32_t GatewaySession::GetLengthOfExpectedData() {
    if (!ExpectedLengthKnown_ && ReceiveBuffer_.size() >= kLengthHeaderSize) {
        ExpectedLength_ = static_cast<int32_t>(DecodeLength4(ReceiveBuffer_.left(kLengthHeaderSize)));
        ExpectedLengthKnown_ = true;
    }
    return ExpectedLength_;
}

void GatewaySession::CompleteFrame() {
    switch (SessionState_) {
        case session_state::AwaitingChallenge:
            LoginChallenge_ = DecodePayload(ReceiveBuffer_);
            SessionState_ = session_state::SendingLoginResponse;
            StartNextFrame();
            break;
        case session_state::AwaitingLoginReply:
            ErrorCode_ = static_cast<int16_t>(ReplyToErrorCode(DecodePayload(ReceiveBuffer_)));
            SessionState_ = ErrorCode_ == 1 ? session_state::SendingRequest : session_state::Closing;
            StartNextFrame();
            break;
        case session_state::AwaitingFinalReply:
            ErrorCode_ = static_cast<int16_t>(InterpretFinalReply(ReceiveBuffer_, SessionMethod_,
                                                                  std::min(finalReplyLimit_, constants::kMaxReplyLength)));
            SessionState_ = session_state::Closing;
            break;
        default:
            break;
    }
}

void GatewaySession::SendGatewayData() {
    if (Library().InetIsWritable(ConnectionHandle_, 0) == 0) return;
    if (SessionState_ == session_state::SendingLoginResponse) {
        LoginResponse_ = BuildLoginResponse(LoginChallenge_, Password_, config_);
        WriteFrame(EncodeFrame(LoginResponse_, constants::kTagRandom));
        SessionState_ = session_state::AwaitingLoginReply;
        StartNextFrame();
    } else if (SessionState_ == session_state::SendingRequest) {
        if (!requestReleased_) {
            // The host's last word: until it lets the request go, the state stays and the time
            // limit runs; what it throws keeps the request from leaving.
            if (beforeRequest_ && !beforeRequest_()) return;
            requestReleased_ = true;
            // A hook that took its time may have used up the limit: then nothing leaves.
            if (Now() >= deadline_) {
                HandleTimeout();
                return;
            }
        }
        if (RequestFrame_.size() > kRequestPieceSize) {
            WriteFrame(RequestFrame_.left(kRequestPieceSize));
            RequestFrame_.remove(0, kRequestPieceSize);
        } else {
            WriteFrame(RequestFrame_);
            RequestFrame_.clear();
            YieldOnce();
            SleepFor(milliseconds(10));
            SessionState_ = session_state::AwaitingFinalReply;
            StartNextFrame();
        }
    }
}

void GatewaySession::HandleTimeout() {
    ErrorCode_ = 6;
    SessionState_ = session_state::Closing;
}

void GatewaySession::CloseStep() {
    if (!closingSince_) closingSince_ = Now();
    const int32_t left = Library().InetFlush(ConnectionHandle_);
    // Flush again next turn while bytes are left, within the flush limit; a failed connection
    // (negative result) has nothing more to send.
    if (left > 0 && Now() - *closingSince_ < kFlushLimit) return;
    connectionOpen_ = false;
    Library().InetAbortConnection(ConnectionHandle_);
    SleepFor(milliseconds(20));
    SessionState_ = session_state::Finished;
}

void GatewaySession::ResetSessionAndCloseTransport() {
    CloseConnection();
    Library().InetUninitialize();
    ErrorCode_ = 0;
    SessionState_ = 0;
    ConnectionHandle_ = tcp::kNoConnection;
    UserKey_.clear();
    Password_.clear();
    LoginChallenge_.clear();
    ReceiveBuffer_.clear();
    SessionMethod_.clear();
    LoginResponse_.clear();
    RequestFrame_.clear();
    RequestText_.clear();
    TimeOut_ = 0;
    ExpectedLengthKnown_ = false;
    ExpectedLength_ = 0;
    closingSince_.reset();
}

QByteArray BuildLoginResponse(const QByteArray& challenge, const QByteArray& password, const ComponentConfig& config) {
    const QByteArray& p = password.isEmpty() ? config.DefaultLoginPassword : password;
    if (challenge.size() < constants::kLoginResponseLength || p.isEmpty()) vb::Raise(vb::err::InvalidProcedureCall);
    QByteArray repeated;
    repeated.reserve(constants::kLoginResponseLength + p.size());
    while (repeated.size() < constants::kLoginResponseLength) repeated.append(p);
    repeated.truncate(constants::kLoginResponseLength);

    QByteArray tag = config.LoginTag;
    bool checksumOk = true;
    const QByteArray frame = ScrambleMessage(repeated, true, tag, checksumOk);
    QByteArray response(constants::kLoginResponseLength, '\0');
    for (int i = 0; i < constants::kLoginResponseLength; ++i) {
        response[i] = static_cast<char>(static_cast<uint8_t>(challenge[i]) ^ static_cast<uint8_t>(frame[i]));
    }
    return response;
}

}  // namespace telvio112

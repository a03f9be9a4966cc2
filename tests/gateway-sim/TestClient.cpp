/*
 * Plays one client's side of a gateway conversation over a loopback TCP socket. Bytes received
 * collect in a buffer that outlives each read, and whole frames are cut from its front by their
 * length field. Transact chains connect, user key, challenge response and request, stopping at the
 * first step that gives no usable answer.
 */
#include "TestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "FrameCodec.h"
#include "LoginCheck.h"

namespace simtest {

TestClient::~TestClient() {
    Close();
}

bool TestClient::Connect(quint16 port) {
    // Drops bytes left from an earlier connection, which would otherwise be read as the start of
    // this one's first frame.
    Close();
    peerClosed_ = false;
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        Close();
        return false;
    }
    return true;
}

void TestClient::Write(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE,
        // which would end the test process.
        const ssize_t n = ::send(fd_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0) return;
        done += n;
    }
}

void TestClient::WriteFrame(const QByteArray& tag, const QByteArray& payload) {
    Write(gatewaysim::EncodeFrame(tag, payload));
}

std::optional<QByteArray> TestClient::ReadFrame(int timeoutMs) {
    reads_ = 0;
    for (;;) {
        if (buffer_.size() >= 4) {
            // The length counts from the frame's first byte: with 30 bytes buffered and a length
            // of 20, 20 are returned and 10 stay for the next call.
            const quint32 length = gatewaysim::DecodeLength4(buffer_);
            if (buffer_.size() >= static_cast<qsizetype>(length)) {
                QByteArray frame = buffer_.left(length);
                buffer_.remove(0, length);
                return frame;
            }
        }
        pollfd p{fd_, POLLIN, 0};
        // The time-out applies to each wait, so a frame arriving in pieces may take longer in
        // total.
        if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
        char chunk[2048];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            peerClosed_ = true;
            return std::nullopt;
        }
        ++reads_;
        buffer_.append(chunk, n);
    }
}

// Discards whatever still arrives, bypassing the buffer.
bool TestClient::WaitClosed(int timeoutMs) {
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        char chunk[2048];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return true;
    }
}

void TestClient::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
}

TestClient::Result TestClient::Transact(quint16 port, const QByteArray& userKey, const QByteArray& password,
                                        const QByteArray& request) {
    Result result;
    if (!Connect(port)) return result;
    WriteFrame("USERKEY ", userKey);
    auto challenge = ReadFrame();
    if (!challenge) return result;
    result.challenge = gatewaysim::DecodeFrame(*challenge).payload;
    // A shorter challenge goes unanswered but stays in the result for the caller to inspect.
    if (result.challenge->size() < 512) return result;
    WriteFrame("RANDOM  ", gatewaysim::ExpectedLoginResponse(*result.challenge, password));
    auto login = ReadFrame();
    if (!login) return result;
    result.loginReply = gatewaysim::DecodeFrame(*login).payload;
    if (!result.loginReply->contains("Feedback OK")) return result;
    WriteFrame("SMSDATA ", request);
    auto reply = ReadFrame();
    result.finalReads = reads_;
    if (reply) result.finalReply = gatewaysim::DecodeFrame(*reply).payload;
    Close();
    return result;
}

}  // namespace simtest

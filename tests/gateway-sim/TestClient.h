#pragma once
// A minimal blocking gateway client over POSIX sockets for the simulator's self-tests: it speaks
// the client side of a transaction with the simulator's own frame codec.
#include <QByteArray>
#include <optional>

namespace simtest {

class TestClient {
public:
    ~TestClient();
    bool Connect(quint16 port);
    void Write(const QByteArray& bytes);
    void WriteFrame(const QByteArray& tag, const QByteArray& payload);
    // One whole frame (gathered over as many reads as it takes), or nothing on time-out or close.
    std::optional<QByteArray> ReadFrame(int timeoutMs = 60000);
    // True when the peer closed the connection within the time.
    bool WaitClosed(int timeoutMs = 60000);
    int ReadsOfLastFrame() const { return reads_; }
    // True once a read found the connection closed by the peer (not merely a time-out).
    bool PeerClosed() const { return peerClosed_; }
    void Close();

    // A whole transaction: user key, login with password, request frame payload. Returns the
    // decoded payloads of the login reply and final reply (either may be missing).
    struct Result {
        std::optional<QByteArray> challenge, loginReply, finalReply;
        int finalReads = 0;
    };
    Result Transact(quint16 port, const QByteArray& userKey, const QByteArray& password, const QByteArray& request);

private:
    int fd_ = -1;
    QByteArray buffer_;
    int reads_ = 0;
    bool peerClosed_ = false;
};

}  // namespace simtest

#pragma once
// The TCP client library as an interface, so that a caller can run over the real sockets
// (SocketTcpLibrary) or over a scripted stand-in in tests. The operations and their results are
// those of TcpClient.h.
#include <cstdint>

#include "tcp/TcpClient.h"

namespace tcp {

class TcpLibrary {
public:
    virtual ~TcpLibrary() = default;

    virtual int32_t InetConnectExA(const char* hostName, int32_t port, int32_t protocol, int32_t timeOutSeconds,
                                   int32_t reserved1, int32_t reserved2, int32_t reserved3, int32_t reserved4) = 0;
    virtual int32_t InetIsConnected(int32_t handle) = 0;
    virtual int32_t InetIsWritable(int32_t handle, int32_t waitMilliseconds) = 0;
    virtual int32_t InetIsReadable(int32_t handle, int32_t waitMilliseconds, int32_t& count) = 0;
    // Of the library's own: a stand-in that does not say keeps the connection open.
    virtual int32_t InetPeerClosed(int32_t /*handle*/) { return 0; }
    virtual int32_t InetRead(int32_t handle, char* buffer, int32_t size) = 0;
    virtual int32_t InetWrite(int32_t handle, const char* bytes, int32_t count) = 0;
    virtual int32_t InetFlush(int32_t handle) = 0;
    virtual int32_t InetAbortConnection(int32_t handle) = 0;
    virtual int32_t InetUninitialize() = 0;
    virtual int32_t InetGetPhysicalAddressA(char* buffer, int32_t size) = 0;
};

// The library over the real sockets. Connection attempts call the given wait hook while they
// wait (instead of the thread's hook of SetWaitHook).
class SocketTcpLibrary final : public TcpLibrary {
public:
    explicit SocketTcpLibrary(WaitHook waitHook = {});

    int32_t InetConnectExA(const char* hostName, int32_t port, int32_t protocol, int32_t timeOutSeconds,
                           int32_t reserved1, int32_t reserved2, int32_t reserved3, int32_t reserved4) override;
    int32_t InetIsConnected(int32_t handle) override;
    int32_t InetIsWritable(int32_t handle, int32_t waitMilliseconds) override;
    int32_t InetIsReadable(int32_t handle, int32_t waitMilliseconds, int32_t& count) override;
    int32_t InetPeerClosed(int32_t handle) override;
    int32_t InetRead(int32_t handle, char* buffer, int32_t size) override;
    int32_t InetWrite(int32_t handle, const char* bytes, int32_t count) override;
    int32_t InetFlush(int32_t handle) override;
    int32_t InetAbortConnection(int32_t handle) override;
    int32_t InetUninitialize() override;
    int32_t InetGetPhysicalAddressA(char* buffer, int32_t size) override;

private:
    WaitHook waitHook_;
};

}  // namespace tcp

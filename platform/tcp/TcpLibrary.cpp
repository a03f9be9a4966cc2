/*
 * Offers the socket functions of namespace tcp as methods of an object. Connecting uses the hook
 * given to the constructor instead of the calling thread's hook; the other calls pass straight
 * through. Handles live in the registry shared by the whole process, so they are not tied to the
 * object that made them.
 */
#include "tcp/TcpLibrary.h"

#include <utility>

namespace tcp {

SocketTcpLibrary::SocketTcpLibrary(WaitHook waitHook) : waitHook_(std::move(waitHook)) {}

int32_t SocketTcpLibrary::InetConnectExA(const char* hostName, int32_t port, int32_t protocol, int32_t timeOutSeconds,
                                         int32_t, int32_t, int32_t, int32_t) {
    if (protocol != kProtocolTcp) return kNoConnection;
    // Calls ConnectWithTimeOut directly, since tcp::InetConnectExA would take the thread's hook.
    return ConnectWithTimeOut(hostName, port, static_cast<int64_t>(timeOutSeconds) * 1000, waitHook_);
}

int32_t SocketTcpLibrary::InetIsConnected(int32_t handle) {
    // The tcp:: prefix is needed here and in the methods below: without it the name would find the
    // method itself and recurse without end.
    return tcp::InetIsConnected(handle);
}

int32_t SocketTcpLibrary::InetIsWritable(int32_t handle, int32_t waitMilliseconds) {
    return tcp::InetIsWritable(handle, waitMilliseconds);
}

int32_t SocketTcpLibrary::InetIsReadable(int32_t handle, int32_t waitMilliseconds, int32_t& count) {
    return tcp::InetIsReadable(handle, waitMilliseconds, count);
}

int32_t SocketTcpLibrary::InetPeerClosed(int32_t handle) {
    return tcp::InetPeerClosed(handle);
}

int32_t SocketTcpLibrary::InetRead(int32_t handle, char* buffer, int32_t size) {
    return tcp::InetRead(handle, buffer, size);
}

int32_t SocketTcpLibrary::InetWrite(int32_t handle, const char* bytes, int32_t count) {
    return tcp::InetWrite(handle, bytes, count);
}

int32_t SocketTcpLibrary::InetFlush(int32_t handle) {
    return tcp::InetFlush(handle);
}

int32_t SocketTcpLibrary::InetAbortConnection(int32_t handle) {
    return tcp::InetAbortConnection(handle);
}

int32_t SocketTcpLibrary::InetUninitialize() {
    return tcp::InetUninitialize();
}

int32_t SocketTcpLibrary::InetGetPhysicalAddressA(char* buffer, int32_t size) {
    return tcp::InetGetPhysicalAddressA(buffer, size);
}

}  // namespace tcp

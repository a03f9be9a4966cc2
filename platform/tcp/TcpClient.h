#pragma once
// The component's TCP client library over POSIX sockets. Connections are named by 32-bit handles
// (never reused within a process); -1 names no connection, and every operation is safe on it.
// Nothing blocks for long: connecting waits for its outcome with a time-out of its own and calls
// the wait hook of the calling thread meanwhile; reads and writes never wait.
#include <cstdint>
#include <functional>

namespace tcp {

inline constexpr int32_t kNoConnection = -1;
// The protocol argument of InetConnectExA: TCP is the only one served.
inline constexpr int32_t kProtocolTcp = 6;

// Called repeatedly, every few milliseconds, while a connection attempt waits.
using WaitHook = std::function<void()>;

// Sets the wait hook of the calling thread (empty: none).
void SetWaitHook(WaitHook hook);

// Connects to host:port, waiting at most timeOutMilliseconds for the name lookup and the
// connection together and calling waitHook meanwhile. Returns a handle, or -1 when the name
// cannot be resolved, every address refuses, the port is not 1..65535 or the time runs out.
int32_t ConnectWithTimeOut(const char* hostName, int32_t port, int64_t timeOutMilliseconds, const WaitHook& waitHook);

// ConnectWithTimeOut with the calling thread's wait hook; protocol must be 6 (TCP) and
// timeOutSeconds is the connect time-out in seconds. The reserved arguments are not used.
int32_t InetConnectExA(const char* hostName, int32_t port, int32_t protocol, int32_t timeOutSeconds, int32_t reserved1,
                       int32_t reserved2, int32_t reserved3, int32_t reserved4);
// Non-zero while the handle names an established connection that has not failed.
int32_t InetIsConnected(int32_t handle);
// Non-zero when a write can go out at once: the connection is up, nothing kept back by an
// earlier InetWrite is still waiting, and the kernel takes data. waitMilliseconds > 0 waits that
// long at most for the socket to become writable.
int32_t InetIsWritable(int32_t handle, int32_t waitMilliseconds);
// Non-zero when bytes are waiting to be read; count receives their number (0 when none, also at
// the end of the stream). waitMilliseconds > 0 waits that long at most.
int32_t InetIsReadable(int32_t handle, int32_t waitMilliseconds, int32_t& count);
// Non-zero when the peer has closed the connection (or it has failed) and no byte is left to
// read: nothing more can arrive. 0 while the connection is open, and for -1 or an unknown handle.
int32_t InetPeerClosed(int32_t handle);
// Reads what is waiting, at most size bytes, without waiting. Returns the count read, 0 when
// nothing is waiting or the peer has closed, -1 on an error or an unknown handle.
int32_t InetRead(int32_t handle, char* buffer, int32_t size);
// Hands count bytes to the connection: the kernel takes what it can at once, the library keeps
// the rest (in order) and sends it on later writes, polls and flushes. Returns count, or -1 when
// the handle is unknown or the connection has failed.
int32_t InetWrite(int32_t handle, const char* bytes, int32_t count);
// Sends what the library still keeps; returns the number of bytes still kept (0 once all went
// to the kernel, and for -1 or an unknown handle), or -1 when the connection has failed and the
// kept bytes cannot be sent any more.
int32_t InetFlush(int32_t handle);
// Closes the connection and forgets the handle; bytes the kernel already took still go out.
// Returns 0, or -1 for an unknown handle.
int32_t InetAbortConnection(int32_t handle);
// The library needs no set-up; releasing it leaves open connections alone. Returns 0.
int32_t InetUninitialize();
// Writes the hardware address of the first non-loopback network interface (in interface index
// order) into buffer as text such as "00-1A-2B-3C-4D-5E" followed by a zero byte. Returns
// non-zero on success; 0 when no such interface exists or the text does not fit in size bytes
// (the buffer is then left as it was).
int32_t InetGetPhysicalAddressA(char* buffer, int32_t size);

}  // namespace tcp

/*
 * Carries TCP streams over non-blocking POSIX sockets behind integer handles. Connecting resolves
 * the host, tries its addresses in turn under one deadline and registers the first socket that
 * connects; later calls look the handle up and work on the shared connection under its own lock.
 * Outgoing bytes pass through a queue per connection, so what the kernel refuses now goes out on a
 * later write, writability check or flush. The registry lock covers map access alone and is let go
 * before a connection's lock is taken, so waiting on one connection does not hold up the others.
 */
#include "tcp/TcpClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tcp {
namespace {

using Clock = std::chrono::steady_clock;

// How long one wait slice lasts before the wait hook runs again.
constexpr int kWaitSliceMilliseconds = 2;

// Read by InetConnectExA on the same thread; a hook set on one thread has no effect on connection
// attempts made by another.
thread_local WaitHook threadWaitHook;

// Owns the socket: the descriptor is closed when the last shared pointer goes, so a call still
// running on another thread never sees its descriptor closed or reused under it.
struct Connection {
    explicit Connection(int fd) : fd(fd) {}
    ~Connection() { ::close(fd); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int fd;
    // Set once a send fails for good and never cleared; from then on writes and flushes return -1.
    bool failed = false;
    std::string kept;  // bytes handed to InetWrite that the kernel has not taken yet
    std::mutex lock;
};

// The lock guards both the map and nextHandle.
struct Registry {
    std::mutex lock;
    int32_t nextHandle = 1;
    std::map<int32_t, std::shared_ptr<Connection>> connections;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// Returns a share rather than a plain pointer, which keeps the connection alive after the registry
// lock is released, even if the handle is aborted meanwhile.
std::shared_ptr<Connection> Find(int32_t handle) {
    if (handle == kNoConnection) return nullptr;
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    auto it = registry.connections.find(handle);
    return it == registry.connections.end() ? nullptr : it->second;
}

int32_t Register(int fd) {
    auto connection = std::make_shared<Connection>(fd);
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    int32_t handle = registry.nextHandle;
    // Handles count up and wrap to 1 past the largest value, skipping handles still in use.
    do {
        handle = registry.nextHandle;
        // INT32_MAX is tested before adding, as signed overflow is undefined; handles thus stay in
        // 1..INT32_MAX and never equal kNoConnection. With nextHandle 5 and handle 5 in use, the
        // loop passes on to 6 and leaves nextHandle at 7.
        registry.nextHandle = registry.nextHandle == INT32_MAX ? 1 : registry.nextHandle + 1;
    } while (registry.connections.count(handle) != 0);
    registry.connections.emplace(handle, std::move(connection));
    return handle;
}

void CallHook(const WaitHook& hook) {
    if (hook) hook();
}

// The length of the next wait, capped at one slice so that the hook keeps running: 1500 ms left
// gives 2, 1 ms gives 1. A remainder under 1 ms is cut to 0, so callers test the clock themselves
// instead of taking 0 for the end.
int RemainingMilliseconds(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, kWaitSliceMilliseconds));
}

struct AddressList {
    addrinfo* head = nullptr;
    ~AddressList() {
        if (head != nullptr) freeaddrinfo(head);
    }
};

// A name lookup that may outlive the wait for it: the thread that runs getaddrinfo owns a share.
struct Lookup {
    // Guards the fields below while the lookup thread may still write them; once finished is true
    // nothing changes them, and the addresses can be read without it.
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    int result = EAI_FAIL;
    AddressList addresses;
};

addrinfo Hints(int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = flags;
    return hints;
}

// Resolves the host; a numeric address is answered at once, a name by a lookup thread waited
// for until the deadline, calling the hook meanwhile.
std::shared_ptr<Lookup> Resolve(const std::string& host, const std::string& service, Clock::time_point deadline,
                                const WaitHook& hook) {
    auto lookup = std::make_shared<Lookup>();
    // AI_NUMERICHOST keeps getaddrinfo from asking a name server, so this first try cannot block
    // on the network.
    addrinfo hints = Hints(AI_NUMERICHOST | AI_NUMERICSERV);
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) == 0) {
        lookup->addresses.head = found;
        lookup->result = 0;
        lookup->finished = true;
        return lookup;
    }
    try {
        // getaddrinfo cannot be interrupted, so it runs on a detached thread with its own copies
        // of the strings. If the waiter gives up first, the thread's share keeps the Lookup valid,
        // and the addresses are freed with the last share.
        std::thread([lookup, host, service] {
            addrinfo nameHints = Hints(AI_NUMERICSERV);
            addrinfo* result = nullptr;
            int rc = getaddrinfo(host.c_str(), service.c_str(), &nameHints, &result);
            std::lock_guard guard(lookup->lock);
            lookup->result = rc;
            lookup->addresses.head = rc == 0 ? result : nullptr;
            lookup->finished = true;
            lookup->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    for (;;) {
        {
            std::unique_lock guard(lookup->lock);
            // The predicate covers a result that arrived before the wait began as well as spurious
            // wake-ups.
            lookup->done.wait_for(guard, std::chrono::milliseconds(RemainingMilliseconds(deadline)),
                                  [&] { return lookup->finished; });
            if (lookup->finished) return lookup->result == 0 ? lookup : nullptr;
        }
        if (Clock::now() >= deadline) return nullptr;
        // Runs after the inner block has released the lock, so a slow hook does not keep the
        // lookup thread from storing its result.
        CallHook(hook);
    }
}

// Connects one address; returns the connected socket or -1.
int ConnectAddress(const addrinfo& address, Clock::time_point deadline, const WaitHook& hook) {
    int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) return -1;
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        // On a non-blocking socket EINPROGRESS means the handshake has started; any other error
        // ends this address.
        if (errno != EINPROGRESS) {
            ::close(fd);
            return -1;
        }
        for (;;) {
            pollfd entry{fd, POLLOUT, 0};
            int ready = ::poll(&entry, 1, RemainingMilliseconds(deadline));
            // An interrupted poll is no failure: it falls through to the deadline test and the
            // hook, then polls again.
            if (ready < 0 && errno != EINTR) {
                ::close(fd);
                return -1;
            }
            if (ready > 0) break;
            if (Clock::now() >= deadline) {
                ::close(fd);
                return -1;
            }
            CallHook(hook);
        }
        int error = 0;
        socklen_t length = sizeof error;
        // poll also wakes when the attempt was refused, so SO_ERROR decides whether the connection
        // was made.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            ::close(fd);
            return -1;
        }
    }
    // Frames go out whole and the peer answers each: no reason to hold small writes back.
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// Hands the kept bytes to the kernel as far as it takes them. False when the connection failed.
bool SendKept(Connection& connection) {
    // The caller must hold the connection's lock. True means no failure, not that the queue is
    // empty: if the kernel takes 6 of 10 bytes and then reports EAGAIN, the last 4 stay in kept.
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that could
    // end the process.
    while (!connection.kept.empty()) {
        ssize_t sent =
            ::send(connection.fd, connection.kept.data(), connection.kept.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            connection.kept.erase(0, static_cast<size_t>(sent));
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        } else {
            connection.failed = true;
            connection.kept.clear();
            return false;
        }
    }
    return true;
}

}  // namespace

void SetWaitHook(WaitHook hook) {
    threadWaitHook = std::move(hook);
}

int32_t ConnectWithTimeOut(const char* hostName, int32_t port, int64_t timeOutMilliseconds, const WaitHook& waitHook) {
    if (hostName == nullptr || *hostName == '\0' || port <= 0 || port > 65535) return kNoConnection;
    // A negative time-out counts as 0. The deadline has then passed by the first check in the
    // address loop, so no connection is tried.
    auto deadline = Clock::now() + std::chrono::milliseconds(std::max<int64_t>(timeOutMilliseconds, 0));
    auto lookup = Resolve(hostName, std::to_string(port), deadline, waitHook);
    if (!lookup) return kNoConnection;
    // The list belongs to lookup, which has to stay in scope for the whole walk.
    for (const addrinfo* address = lookup->addresses.head; address != nullptr; address = address->ai_next) {
        if (Clock::now() >= deadline) break;
        int fd = ConnectAddress(*address, deadline, waitHook);
        if (fd >= 0) return Register(fd);
    }
    return kNoConnection;
}

int32_t InetConnectExA(const char* hostName, int32_t port, int32_t protocol, int32_t timeOutSeconds, int32_t, int32_t,
                       int32_t, int32_t) {
    if (protocol != kProtocolTcp) return kNoConnection;
    // Widened before multiplying: 3000000 seconds make 3000000000 ms, more than an int32_t holds.
    return ConnectWithTimeOut(hostName, port, static_cast<int64_t>(timeOutSeconds) * 1000, threadWaitHook);
}

int32_t InetIsConnected(int32_t handle) {
    auto connection = Find(handle);
    if (!connection) return 0;
    std::lock_guard guard(connection->lock);
    if (connection->failed) return 0;
    // With no events requested, poll still reports errors. The peer ending its stream does not
    // count here; InetPeerClosed answers that.
    pollfd entry{connection->fd, 0, 0};
    if (::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLERR | POLLNVAL)) != 0) return 0;
    return 1;
}

int32_t InetIsWritable(int32_t handle, int32_t waitMilliseconds) {
    auto connection = Find(handle);
    if (!connection) return 0;
    std::lock_guard guard(connection->lock);
    // Kept bytes go first; if some remain the answer is 0 at once, without using waitMilliseconds.
    if (connection->failed || !SendKept(*connection) || !connection->kept.empty()) return 0;
    pollfd entry{connection->fd, POLLOUT, 0};
    int ready = ::poll(&entry, 1, std::max(waitMilliseconds, 0));
    return ready > 0 && (entry.revents & POLLOUT) != 0 && (entry.revents & (POLLERR | POLLNVAL)) == 0 ? 1 : 0;
}

int32_t InetIsReadable(int32_t handle, int32_t waitMilliseconds, int32_t& count) {
    count = 0;
    auto connection = Find(handle);
    if (!connection) return 0;
    std::lock_guard guard(connection->lock);
    pollfd entry{connection->fd, POLLIN, 0};
    // The connection's lock is held during this wait, so other calls on the same handle wait too.
    if (::poll(&entry, 1, std::max(waitMilliseconds, 0)) <= 0) return 0;
    int waiting = 0;
    // poll also reports the end of the stream as readable; FIONREAD then gives 0, which tells it
    // apart from real data.
    if (::ioctl(connection->fd, FIONREAD, &waiting) != 0 || waiting <= 0) return 0;
    count = waiting;
    return 1;
}

int32_t InetPeerClosed(int32_t handle) {
    auto connection = Find(handle);
    if (!connection) return 0;
    std::lock_guard guard(connection->lock);
    if (connection->failed) return 1;
    pollfd entry{connection->fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&entry, 1, 0) <= 0) return 0;
    // Readable with nothing waiting: the end of the stream, or an error.
    int waiting = 0;
    // Bytes that arrived before the peer closed still count, so the caller can read them before
    // being told of the end.
    if (::ioctl(connection->fd, FIONREAD, &waiting) == 0 && waiting > 0) return 0;
    return 1;
}

int32_t InetRead(int32_t handle, char* buffer, int32_t size) {
    auto connection = Find(handle);
    if (!connection || buffer == nullptr || size < 0) return -1;
    std::lock_guard guard(connection->lock);
    for (;;) {
        ssize_t got = ::recv(connection->fd, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
        // 0 can mean the end of the stream here or nothing waiting below; InetPeerClosed tells the
        // two apart.
        if (got >= 0) return static_cast<int32_t>(got);
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

int32_t InetWrite(int32_t handle, const char* bytes, int32_t count) {
    auto connection = Find(handle);
    if (!connection || count < 0 || (bytes == nullptr && count > 0)) return -1;
    std::lock_guard guard(connection->lock);
    if (connection->failed) return -1;
    // New bytes join the end of the queue before anything is sent, which keeps the stream in
    // order. The count returned means accepted, not sent.
    connection->kept.append(bytes, static_cast<size_t>(count));
    return SendKept(*connection) ? count : -1;
}

int32_t InetFlush(int32_t handle) {
    auto connection = Find(handle);
    if (!connection) return 0;
    std::lock_guard guard(connection->lock);
    if (connection->failed || !SendKept(*connection)) return -1;
    return static_cast<int32_t>(std::min<size_t>(connection->kept.size(), INT32_MAX));
}

int32_t InetAbortConnection(int32_t handle) {
    if (handle == kNoConnection) return -1;
    Registry& registry = TheRegistry();
    // Declared outside the block so that, if this is the last share, the socket closes after the
    // registry lock is released. Bytes still in kept are dropped, so flush until InetFlush returns
    // 0 if they matter.
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard guard(registry.lock);
        auto it = registry.connections.find(handle);
        if (it == registry.connections.end()) return -1;
        connection = std::move(it->second);
        registry.connections.erase(it);
    }
    return 0;  // the socket closes when the last user lets go of the connection
}

int32_t InetUninitialize() {
    return 0;
}

int32_t InetGetPhysicalAddressA(char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return 0;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return 0;
    std::string best;
    int bestIndex = 0;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // AF_PACKET entries are the ones that carry a hardware address; an interface's IP entries
        // are passed over.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) continue;
        if ((entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_halen == 0) continue;
        bool allZero =
            std::all_of(link->sll_addr, link->sll_addr + link->sll_halen, [](unsigned char b) { return b == 0; });
        if (allZero) continue;
        // Keeps the lowest interface index, whatever order the list comes in.
        if (!best.empty() && link->sll_ifindex >= bestIndex) continue;
        std::string text;
        for (int i = 0; i < link->sll_halen; ++i) {
            // Room for a dash, two hex digits and the closing zero.
            char part[4];
            std::snprintf(part, sizeof part, i == 0 ? "%02X" : "-%02X", link->sll_addr[i]);
            text += part;
        }
        best = text;
        bestIndex = link->sll_ifindex;
    }
    ::freeifaddrs(list);
    // A 6-byte address makes 17 characters, so size must be at least 18.
    if (best.empty() || best.size() + 1 > static_cast<size_t>(size)) return 0;
    std::memcpy(buffer, best.c_str(), best.size() + 1);
    return 1;
}

}  // namespace tcp

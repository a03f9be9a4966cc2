// The TCP client library against real sockets on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tcp/TcpClient.h"
#include "tcp/TcpLibrary.h"

namespace {

using Clock = std::chrono::steady_clock;

// A loopback listener on a free port; accepts on demand.
class Listener {
public:
    explicit Listener(int backlog = 4) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd_, backlog), 0);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~Listener() {
        for (int peer : peers_) ::close(peer);
        if (fd_ >= 0) ::close(fd_);
    }
    int Port() const { return port_; }
    int Accept() {
        int peer = ::accept(fd_, nullptr, nullptr);
        peers_.push_back(peer);
        return peer;
    }
    void Close() {
        ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> peers_;
};

int FreePort() {
    Listener listener;
    return listener.Port();  // closed again when the listener goes
}

int32_t Connect(int port, int32_t seconds = 5) {
    return tcp::InetConnectExA("127.0.0.1", port, tcp::kProtocolTcp, seconds, 0, 0, 0, 0);
}

// Waits (briefly, really) until the client sees at least `want` bytes waiting.
int32_t WaitReadable(int32_t handle, int32_t want) {
    int32_t count = 0;
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        if (tcp::InetIsReadable(handle, 10, count) != 0 && count >= want) break;
    }
    return count;
}

TEST(TcpConnect, RefusedPortFailsAtOnce) {
    int port = FreePort();
    auto start = Clock::now();
    EXPECT_EQ(Connect(port, 60), -1);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));  // at the refusal, not at the time-out
}

TEST(TcpConnect, BadArgumentsFail) {
    Listener listener;
    EXPECT_EQ(tcp::InetConnectExA("127.0.0.1", listener.Port(), 17, 5, 0, 0, 0, 0), -1);  // not TCP
    EXPECT_EQ(tcp::InetConnectExA("127.0.0.1", 0, tcp::kProtocolTcp, 5, 0, 0, 0, 0), -1);
    EXPECT_EQ(tcp::InetConnectExA("127.0.0.1", -80, tcp::kProtocolTcp, 5, 0, 0, 0, 0), -1);
    EXPECT_EQ(tcp::InetConnectExA("", listener.Port(), tcp::kProtocolTcp, 5, 0, 0, 0, 0), -1);
    EXPECT_EQ(tcp::InetConnectExA(nullptr, listener.Port(), tcp::kProtocolTcp, 5, 0, 0, 0, 0), -1);
}

TEST(TcpConnect, UnresolvableNameFails) {
    EXPECT_EQ(tcp::InetConnectExA("no-such-host.invalid", 100, tcp::kProtocolTcp, 3, 0, 0, 0, 0), -1);
}

TEST(TcpConnect, NameAndAddressConnect) {
    Listener listener;
    int32_t byAddress = Connect(listener.Port());
    int32_t byName = tcp::InetConnectExA("localhost", listener.Port(), tcp::kProtocolTcp, 5, 0, 0, 0, 0);
    ASSERT_GT(byAddress, 0);
    EXPECT_NE(tcp::InetIsConnected(byAddress), 0);
    EXPECT_NE(tcp::InetIsWritable(byAddress, 0), 0);
    if (byName != -1) {  // "localhost" may resolve to ::1 first where IPv6 loopback is off; then 127.0.0.1 serves
        EXPECT_NE(byName, byAddress);
        EXPECT_EQ(tcp::InetAbortConnection(byName), 0);
    }
    EXPECT_EQ(tcp::InetAbortConnection(byAddress), 0);
}

// A listener whose accept queue is full drops further connection requests: the attempt has to
// end by its own time-out. While it waits it yields to the wait hook, again and again: the hook
// makes room in the queue only at its fiftieth call, and the attempt that waits (its time-out only
// a guard against a hang) then gets through when the kernel sends its request again.
TEST(TcpConnect, UnansweredAttemptEndsAtTheTimeOutAndYieldsMeanwhile) {
    Listener listener(0);
    std::vector<int32_t> filling;
    bool full = false;
    for (int i = 0; i < 8 && !full; ++i) {
        auto start = Clock::now();
        int32_t handle = tcp::ConnectWithTimeOut("127.0.0.1", listener.Port(), 300, {});
        auto took = Clock::now() - start;
        if (handle != -1) {
            filling.push_back(handle);
            continue;
        }
        full = true;
        EXPECT_GE(took, std::chrono::milliseconds(290));
        EXPECT_LT(took, std::chrono::seconds(30));  // not the kernel's own give-up, minutes later
    }
    ASSERT_TRUE(full) << "the listener never stopped answering";

    int calls = 0;
    const int32_t handle = tcp::ConnectWithTimeOut("127.0.0.1", listener.Port(), 60000, [&] {
        if (++calls == 50) listener.Accept();
    });
    EXPECT_NE(handle, -1);
    EXPECT_GE(calls, 50);
    tcp::InetAbortConnection(handle);
    for (int32_t h : filling) tcp::InetAbortConnection(h);
}

TEST(TcpHandles, EveryOperationIsSafeOnMinusOneAndUnknownHandles) {
    char buffer[16] = {};
    int32_t count = 7;
    for (int32_t handle : {-1, 0, 123456}) {
        EXPECT_EQ(tcp::InetIsConnected(handle), 0);
        EXPECT_EQ(tcp::InetIsWritable(handle, 0), 0);
        EXPECT_EQ(tcp::InetIsReadable(handle, 0, count), 0);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(tcp::InetRead(handle, buffer, sizeof buffer), -1);
        EXPECT_EQ(tcp::InetWrite(handle, "abc", 3), -1);
        EXPECT_EQ(tcp::InetFlush(handle), 0);
        EXPECT_EQ(tcp::InetAbortConnection(handle), -1);
    }
    EXPECT_EQ(tcp::InetUninitialize(), 0);
}

TEST(TcpHandles, AbortedHandleIsDeadAndNotReused) {
    Listener listener;
    int32_t first = Connect(listener.Port());
    ASSERT_GT(first, 0);
    EXPECT_EQ(tcp::InetAbortConnection(first), 0);
    EXPECT_EQ(tcp::InetIsConnected(first), 0);
    EXPECT_EQ(tcp::InetWrite(first, "x", 1), -1);
    int32_t second = Connect(listener.Port());
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    tcp::InetAbortConnection(second);
}

TEST(TcpTransfer, ReadableCountAndReads) {
    Listener listener;
    int32_t handle = Connect(listener.Port());
    ASSERT_GT(handle, 0);
    int peer = listener.Accept();
    int32_t count = -5;
    EXPECT_EQ(tcp::InetIsReadable(handle, 0, count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(tcp::InetPeerClosed(handle), 0);

    std::string sent(3000, '\0');
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7);
    ASSERT_EQ(::send(peer, sent.data(), sent.size(), 0), static_cast<ssize_t>(sent.size()));
    EXPECT_EQ(WaitReadable(handle, 3000), 3000);

    std::string received;
    char buffer[2048];
    int32_t got = tcp::InetRead(handle, buffer, sizeof buffer);
    EXPECT_EQ(got, 2048);
    received.append(buffer, got);
    got = tcp::InetRead(handle, buffer, sizeof buffer);
    EXPECT_EQ(got, 952);
    received.append(buffer, got);
    EXPECT_EQ(received, sent);
    EXPECT_EQ(tcp::InetRead(handle, buffer, sizeof buffer), 0);  // nothing waiting: no wait either
    EXPECT_EQ(tcp::InetPeerClosed(handle), 0);

    // The peer's last bytes and its close: readable until they are read, closed after.
    ASSERT_EQ(::send(peer, "end", 3, 0), 3);
    ::shutdown(peer, SHUT_WR);
    ASSERT_NE(tcp::InetIsReadable(handle, 60000, count), 0);  // waits for the bytes, however late
    EXPECT_EQ(count, 3);
    EXPECT_EQ(tcp::InetPeerClosed(handle), 0);
    EXPECT_EQ(tcp::InetRead(handle, buffer, sizeof buffer), 3);
    EXPECT_EQ(tcp::InetIsReadable(handle, 60000, count), 0);  // end of stream: nothing to read, no wait
    EXPECT_EQ(count, 0);
    EXPECT_NE(tcp::InetPeerClosed(handle), 0);
    tcp::InetAbortConnection(handle);
    EXPECT_EQ(tcp::InetPeerClosed(handle), 0);  // an unknown handle
}

// A peer that stops reading: the kernel takes what fits, the library keeps the rest and reports
// it until it is out; nothing is lost or reordered.
TEST(TcpTransfer, PeerThatStopsReadingLosesNoBytes) {
    Listener listener;
    int32_t handle = Connect(listener.Port());
    ASSERT_GT(handle, 0);
    int peer = listener.Accept();

    const size_t total = 16 * 1024 * 1024;
    std::string data(total, '\0');
    for (size_t i = 0; i < total; ++i) data[i] = static_cast<char>((i * 131) ^ (i >> 9));
    EXPECT_EQ(tcp::InetWrite(handle, data.data(), static_cast<int32_t>(total)), static_cast<int32_t>(total));
    int32_t kept = tcp::InetFlush(handle);
    EXPECT_GT(kept, 0);
    EXPECT_LE(kept, static_cast<int32_t>(total));
    EXPECT_EQ(tcp::InetIsWritable(handle, 0), 0);  // nothing new may go out while bytes are kept
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GT(tcp::InetFlush(handle), 0);  // still nobody reading

    std::string received;
    received.reserve(total);
    std::thread reader([&] {
        char buffer[65536];
        while (received.size() < total) {
            ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            received.append(buffer, static_cast<size_t>(got));
        }
    });
    auto deadline = Clock::now() + std::chrono::seconds(60);
    int32_t left = 1;
    while (left != 0 && Clock::now() < deadline) {
        left = tcp::InetFlush(handle);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(left, 0);
    EXPECT_EQ(tcp::InetAbortConnection(handle), 0);  // what the kernel holds still goes out
    reader.join();
    ASSERT_EQ(received.size(), total);
    EXPECT_TRUE(received == data);
}

TEST(TcpTransfer, WriteToClosedPeerFailsWithoutSignal) {
    Listener listener;
    int32_t handle = Connect(listener.Port());
    ASSERT_GT(handle, 0);
    ::close(listener.Accept());
    std::string block(65536, 'x');
    int32_t result = 0;
    auto deadline = Clock::now() + std::chrono::seconds(60);
    while (result != -1 && Clock::now() < deadline) {
        result = tcp::InetWrite(handle, block.data(), static_cast<int32_t>(block.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(tcp::InetIsConnected(handle), 0);
    EXPECT_EQ(tcp::InetFlush(handle), -1);
    tcp::InetAbortConnection(handle);
}

TEST(TcpPhysicalAddress, TextFormAndSmallBuffer) {
    std::string buffer(512, ' ');
    if (tcp::InetGetPhysicalAddressA(buffer.data(), 512) == 0) GTEST_SKIP() << "no network interface besides loopback";
    std::string text(buffer.c_str());
    EXPECT_TRUE(std::regex_match(text, std::regex("[0-9A-F]{2}(-[0-9A-F]{2})+"))) << text;
    std::string small(4, ' ');
    EXPECT_EQ(tcp::InetGetPhysicalAddressA(small.data(), 4), 0);
    EXPECT_EQ(small, "    ");
}

TEST(TcpLibraryInterface, SocketLibraryConnectsWithItsOwnHook) {
    Listener listener;
    tcp::SocketTcpLibrary library([] {});
    int32_t handle = library.InetConnectExA("127.0.0.1", listener.Port(), tcp::kProtocolTcp, 5, 0, 0, 0, 0);
    ASSERT_GT(handle, 0);
    int peer = listener.Accept();
    EXPECT_EQ(library.InetWrite(handle, "hello", 5), 5);
    EXPECT_EQ(library.InetFlush(handle), 0);
    char buffer[8] = {};
    EXPECT_EQ(::recv(peer, buffer, sizeof buffer, 0), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(library.InetAbortConnection(handle), 0);
}

}  // namespace

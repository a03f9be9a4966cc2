#pragma once
// The simulator's socket thread: a poll() loop over non-blocking POSIX sockets with its own
// timers, so that it needs no Qt event loop (and no application object) in any thread.
#include <QByteArray>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace gatewaysim {

// What a connection's logic may do with its socket; used only on the loop's thread.
class ConnectionIo {
public:
    virtual ~ConnectionIo() = default;
    // Hands bytes to the socket in one send (what the kernel does not take at once follows later).
    virtual void Write(const QByteArray& bytes) = 0;
    // Ends the connection at once.
    virtual void Abort() = 0;
    // Runs fn on the loop's thread after ms milliseconds, unless the connection has ended.
    virtual void After(int ms, std::function<void()> fn) = 0;
};

// The logic of one accepted connection.
class ConnectionHandler {
public:
    virtual ~ConnectionHandler() = default;
    virtual void OnData(const QByteArray& chunk) = 0;
    // The peer closed the connection, or it broke.
    virtual void OnClosed() = 0;
};

class PollLoop {
public:
    using HandlerFactory = std::function<std::unique_ptr<ConnectionHandler>(ConnectionIo& io, quint16 port)>;

    explicit PollLoop(HandlerFactory factory);
    ~PollLoop();  // stops the loop and closes every socket

    // Opens a listener on 127.0.0.1:port; false when the port cannot be bound.
    bool Listen(quint16 port);
    void Stop();

private:
    struct Connection;
    struct Timer {
        std::chrono::steady_clock::time_point due;
        int connection;
        std::function<void()> fn;
    };

    void Run();
    void Wake();
    void Accept(int listenFd, quint16 port);
    void ReadFrom(Connection& c);
    void FlushTo(Connection& c);
    void Drop(int id);
    int NextTimeoutMs() const;
    void RunDueTimers();

    HandlerFactory factory_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    int wakePipe_[2] = {-1, -1};

    std::mutex mutex_;  // guards newListeners_
    std::vector<std::pair<int, quint16>> newListeners_;

    // Loop-thread state.
    std::vector<std::pair<int, quint16>> listeners_;
    std::map<int, std::unique_ptr<Connection>> connections_;
    std::vector<Timer> timers_;
    int nextId_ = 1;
};

}  // namespace gatewaysim

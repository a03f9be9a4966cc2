#pragma once
// The simulator's socket thread: a poll() loop over non-blocking POSIX sockets with its own
// timers, so that it needs no Qt event loop (and no application object) in any thread.
//
// No connection holds up the others: each turn reads a bounded amount from each connection and
// accepts a bounded number of new ones, and the work of a request (decoding, the model) runs on
// worker threads of the loop, its outcome coming back to the loop's thread. A connection that
// sends nothing for the idle limit is closed.
//
// A flood of connections does not keep others out: the loop holds at most as many connections as
// the process's descriptor limit leaves beside a reserve for its own files, and a new connection
// beyond that takes the place of the one that has waited longest (see
// ConnectionHandler::MayMakeRoom; not one with bytes still to send). Only when none may go is a
// new one accepted on a descriptor kept spare for it and closed at once (so that it does not wait
// in the listen queue, waking every turn); the loop takes new connections again as soon as
// descriptors are free.
#include <QByteArray>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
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
    // Runs work on a worker thread; what it returns then runs on the loop's thread, unless the
    // connection has ended meanwhile. work must not touch the connection itself.
    virtual void Offload(std::function<std::function<void()>()> work) = 0;
};

// The logic of one accepted connection.
class ConnectionHandler {
public:
    virtual ~ConnectionHandler() = default;
    virtual void OnData(const QByteArray& chunk) = 0;
    // The peer closed the connection, or it broke.
    virtual void OnClosed() = 0;
    // The peer sent nothing for the idle limit; the connection ends after this.
    virtual void OnIdle() {}
    // How long the loop waits, once the peer has closed the connection, before it ends it (and
    // calls OnClosed); meanwhile the connection is neither read nor closed for being idle.
    virtual int PeerCloseDelayMs() const { return 0; }
    // Whether the connection may be closed to make room for a new one (not while it is at work).
    virtual bool MayMakeRoom() const { return false; }
    // From when the connection counts as waiting: what it last sent, or, while this is false,
    // only its accept (a client that trickles the bytes of its login gains no time by them).
    virtual bool CountsWhatItSends() const { return true; }
    // The connection is closed to make room for a new one; it ends after this.
    virtual void OnEvicted() {}
};

class PollLoop {
public:
    using HandlerFactory = std::function<std::unique_ptr<ConnectionHandler>(ConnectionIo& io, quint16 port)>;

    explicit PollLoop(HandlerFactory factory);
    ~PollLoop();  // stops the loop and closes every socket

    // Opens a listener on 127.0.0.1:port; false when the port cannot be bound.
    bool Listen(quint16 port);
    void Stop();
    // How long a connection may send nothing before it is closed.
    void SetIdleLimit(std::chrono::milliseconds limit);
    // Holds at most this many connections (fewer when the descriptor limit leaves fewer).
    void SetConnectionLimit(std::size_t limit);

private:
    struct Connection;
    struct Timer {
        std::chrono::steady_clock::time_point due;
        int connection;
        std::function<void()> fn;
    };
    struct Job {
        int connection;
        std::function<std::function<void()>()> work;
    };

    void Run();
    void Wake();
    void Accept(int listenFd, quint16 port);
    // Accepts one waiting connection on the spare descriptor and closes it; false when none waits,
    // or when not even that can be done (the loop then waits a moment before it accepts again).
    bool RefuseOne(int listenFd);
    // Closes the connection that has waited longest of those that may go; false when none may.
    bool EvictOne();
    // How many connections the loop holds at most.
    std::size_t ConnectionLimit() const;
    void ReadFrom(Connection& c);
    void FlushTo(Connection& c);
    void Drop(int id);
    int NextTimeoutMs() const;
    void RunDueTimers();
    void CloseIdle();
    void RunFinishedJobs();
    void StartJob(int connection, std::function<std::function<void()>()> work);
    void WorkerLoop();

    HandlerFactory factory_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    int wakePipe_[2] = {-1, -1};
    int spareFd_ = -1;               // a descriptor given up to accept a connection when none is left
    long long descriptorLimit_ = 0;  // the process's (soft) limit when the loop started
    std::atomic<long long> idleLimitMs_;
    std::atomic<std::size_t> connectionLimit_{SIZE_MAX};

    std::mutex mutex_;  // guards newListeners_
    std::vector<std::pair<int, quint16>> newListeners_;

    // The workers: jobs waiting, threads that wait for one, results for the loop's thread.
    std::mutex jobMutex_;
    std::condition_variable jobReady_;
    std::deque<Job> jobs_;
    std::vector<std::thread> workers_;
    int idleWorkers_ = 0;
    bool workersStopping_ = false;
    std::vector<std::pair<int, std::function<void()>>> finished_;

    // Loop-thread state.
    std::vector<std::pair<int, quint16>> listeners_;
    std::map<int, std::unique_ptr<Connection>> connections_;
    std::vector<Timer> timers_;
    int nextId_ = 1;
    std::chrono::steady_clock::time_point acceptAgain_{};  // no accepting before this
};

}  // namespace gatewaysim

#include "PollLoop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "RequestLimits.h"

namespace gatewaysim {
namespace {

using Clock = std::chrono::steady_clock;

// What one connection may take of one turn of the loop: a client that sends without pause (or a
// flood of new connections) gets its share, and the others theirs, every turn.
constexpr int kReadsPerTurn = 4;  // of 64 KiB each
constexpr int kAcceptsPerTurn = 64;
// How long the loop waits before it accepts again when not even the spare descriptor helps.
constexpr std::chrono::milliseconds kAcceptPause{100};
// Workers are started as requests wait for one, up to this many; they stay for later requests.
constexpr std::size_t kMaxWorkers = 32;

// The descriptors the loop leaves to the rest of the process (its standard streams, pipes, the
// state file and its change file, a file written whole, the threads' own) beside the listeners:
// an eighth of the limit, at least 16.
long long ReservedDescriptors(long long limit) {
    return std::max<long long>(16, limit / 8);
}

void SetNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

int OpenSpare() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

}  // namespace

struct PollLoop::Connection : ConnectionIo {
    PollLoop* loop = nullptr;
    int id = 0;
    int fd = -1;
    QByteArray outgoing;  // bytes the kernel has not taken yet
    bool dead = false;
    bool peerClosed = false;      // the peer has closed; the connection ends after the handler's delay
    Clock::time_point accepted;
    Clock::time_point lastHeard;  // when the peer last sent something (or connected)
    std::unique_ptr<ConnectionHandler> handler;

    void Write(const QByteArray& bytes) override {
        if (dead || bytes.isEmpty()) return;
        if (!outgoing.isEmpty()) {
            outgoing += bytes;
            return;
        }
        const ssize_t n = ::send(fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            dead = true;
            return;
        }
        const qsizetype sent = n < 0 ? 0 : n;
        if (sent < bytes.size()) outgoing = bytes.mid(sent);
    }
    void Abort() override { dead = true; }
    void After(int ms, std::function<void()> fn) override {
        if (dead) return;
        loop->timers_.push_back({Clock::now() + std::chrono::milliseconds(ms), id, std::move(fn)});
    }
    void Offload(std::function<std::function<void()>()> work) override {
        if (dead) return;
        loop->StartJob(id, std::move(work));
    }
};

PollLoop::PollLoop(HandlerFactory factory) : factory_(std::move(factory)), idleLimitMs_(kIdleLimitMs) {
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot create the wake-up pipe");
    spareFd_ = OpenSpare();
    rlimit limit{};
    descriptorLimit_ = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                           ? static_cast<long long>(limit.rlim_cur)
                           : 1LL << 20;
    thread_ = std::thread([this] { Run(); });
}

PollLoop::~PollLoop() {
    Stop();
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
    if (spareFd_ >= 0) ::close(spareFd_);
}

bool PollLoop::Listen(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // No SO_REUSEADDR: a port that a test has just given up stays distinct from a fresh listener.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return false;
    }
    SetNonBlocking(fd);
    {
        std::lock_guard lock(mutex_);
        newListeners_.push_back({fd, port});
    }
    Wake();
    return true;
}

void PollLoop::SetIdleLimit(std::chrono::milliseconds limit) {
    idleLimitMs_ = std::max<long long>(1, limit.count());
    Wake();
}

void PollLoop::Stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    Wake();
    thread_.join();
    // A request being worked on finishes; those still waiting are dropped.
    {
        std::lock_guard lock(jobMutex_);
        workersStopping_ = true;
        jobs_.clear();
    }
    jobReady_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    finished_.clear();
    for (auto& [fd, port] : listeners_) ::close(fd);
    listeners_.clear();
    {
        std::lock_guard lock(mutex_);
        for (auto& [fd, port] : newListeners_) ::close(fd);
        newListeners_.clear();
    }
    // Handlers see their connections end.
    while (!connections_.empty()) Drop(connections_.begin()->first);
}

void PollLoop::Wake() {
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(wakePipe_[1], &c, 1);
}

int PollLoop::NextTimeoutMs() const {
    const auto now = Clock::now();
    auto due = now + std::chrono::milliseconds(1000);
    for (const Timer& t : timers_) due = std::min(due, t.due);
    const auto idle = std::chrono::milliseconds(idleLimitMs_.load());
    for (const auto& [id, c] : connections_) {
        if (!c->peerClosed) due = std::min(due, c->lastHeard + idle);
    }
    if (acceptAgain_ > now) due = std::min(due, acceptAgain_);
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - now);
    // Rounded up, so that the loop does not wake just before a deadline and turn idly until it.
    return static_cast<int>(std::clamp<long long>(wait.count() + 1, 0, 1000));
}

void PollLoop::RunDueTimers() {
    const auto now = Clock::now();
    std::vector<Timer> due;
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->due <= now) {
            due.push_back(std::move(*it));
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
    for (Timer& t : due) {
        auto it = connections_.find(t.connection);
        if (it == connections_.end() || it->second->dead) continue;
        t.fn();
    }
}

void PollLoop::CloseIdle() {
    const auto now = Clock::now();
    const auto idle = std::chrono::milliseconds(idleLimitMs_.load());
    for (auto& [id, c] : connections_) {
        if (c->dead || c->peerClosed || now - c->lastHeard < idle) continue;
        if (c->handler) c->handler->OnIdle();
        c->dead = true;
    }
}

void PollLoop::Run() {
    std::vector<pollfd> fds;
    std::vector<int> ids;  // connection id per entry of fds (0 for listeners and the pipe)
    while (!stopping_) {
        {
            std::lock_guard lock(mutex_);
            listeners_.insert(listeners_.end(), newListeners_.begin(), newListeners_.end());
            newListeners_.clear();
        }
        fds.clear();
        ids.clear();
        fds.push_back({wakePipe_[0], POLLIN, 0});
        ids.push_back(0);
        // While accepting pauses, the listeners are left out (they would report ready every turn).
        const bool accepting = Clock::now() >= acceptAgain_;
        for (auto& [fd, port] : listeners_) {
            fds.push_back({fd, static_cast<short>(accepting ? POLLIN : 0), 0});
            ids.push_back(0);
        }
        for (auto& [id, c] : connections_) {
            if (c->peerClosed) continue;  // it would report its end every turn
            fds.push_back({c->fd, static_cast<short>(POLLIN | (c->outgoing.isEmpty() ? 0 : POLLOUT)), 0});
            ids.push_back(id);
        }
        ::poll(fds.data(), fds.size(), NextTimeoutMs());
        if (stopping_) break;
        if (fds[0].revents & POLLIN) {
            char buffer[64];
            while (::read(wakePipe_[0], buffer, sizeof buffer) > 0) {
            }
        }
        for (std::size_t i = 1; i <= listeners_.size() && i < fds.size(); ++i) {
            if (fds[i].revents & POLLIN) Accept(listeners_[i - 1].first, listeners_[i - 1].second);
        }
        for (std::size_t i = 1 + listeners_.size(); i < fds.size(); ++i) {
            auto it = connections_.find(ids[i]);
            if (it == connections_.end()) continue;
            Connection& c = *it->second;
            if (!c.dead && (fds[i].revents & POLLOUT)) FlushTo(c);
            if (!c.dead && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) ReadFrom(c);
        }
        RunFinishedJobs();
        RunDueTimers();
        CloseIdle();
        std::vector<int> deadIds;
        for (auto& [id, c] : connections_) {
            if (c->dead) deadIds.push_back(id);
        }
        for (int id : deadIds) Drop(id);
    }
}

void PollLoop::SetConnectionLimit(std::size_t limit) {
    connectionLimit_ = std::max<std::size_t>(1, limit);
}

std::size_t PollLoop::ConnectionLimit() const {
    const long long left =
        descriptorLimit_ - ReservedDescriptors(descriptorLimit_) - static_cast<long long>(listeners_.size());
    return std::min(connectionLimit_.load(), static_cast<std::size_t>(std::max<long long>(1, left)));
}

bool PollLoop::EvictOne() {
    Connection* chosen = nullptr;
    Clock::time_point chosenSince;
    for (auto& [id, c] : connections_) {
        if (c->dead) {
            Drop(id);  // it ends this turn anyway
            return true;
        }
        if (!c->outgoing.isEmpty() || !c->handler || !c->handler->MayMakeRoom()) continue;
        const Clock::time_point since = c->handler->CountsWhatItSends() ? c->lastHeard : c->accepted;
        if (!chosen || since < chosenSince) {
            chosen = c.get();
            chosenSince = since;
        }
    }
    if (!chosen) return false;
    chosen->handler->OnEvicted();
    Drop(chosen->id);  // its descriptor is free at once
    return true;
}

void PollLoop::Accept(int listenFd, quint16 port) {
    for (int accepted = 0; accepted < kAcceptsPerTurn; ++accepted) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                if (EvictOne() || RefuseOne(listenFd)) continue;
            }
            return;  // none waiting (or an error of the listener that the next turn sees again)
        }
        // A new connection beyond the limit takes the place of the one that has waited longest;
        // while every connection is at work, the client sees its connection end at once.
        if (connections_.size() >= ConnectionLimit() && !EvictOne()) {
            ::close(fd);
            continue;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Connection>();
        c->loop = this;
        c->id = nextId_++;
        c->fd = fd;
        c->accepted = c->lastHeard = Clock::now();
        Connection& ref = *c;
        connections_[c->id] = std::move(c);
        ref.handler = factory_(ref, port);
    }
}

bool PollLoop::RefuseOne(int listenFd) {
    if (spareFd_ < 0) spareFd_ = OpenSpare();
    int fd = -1;
    int error = EMFILE;
    if (spareFd_ >= 0) {
        ::close(spareFd_);
        fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        error = errno;
        if (fd >= 0) ::close(fd);  // the client sees its connection end at once
        spareFd_ = OpenSpare();
    }
    // Not even that: the loop waits a moment before it accepts again.
    if (fd < 0 && error != EAGAIN && error != EWOULDBLOCK) acceptAgain_ = Clock::now() + kAcceptPause;
    return fd >= 0;
}

void PollLoop::ReadFrom(Connection& c) {
    char buffer[65536];
    for (int reads = 0; reads < kReadsPerTurn; ++reads) {
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            c.lastHeard = Clock::now();
            c.handler->OnData(QByteArray(buffer, n));
            if (c.dead) return;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
            const int delay = c.handler->PeerCloseDelayMs();
            if (delay > 0) {
                c.peerClosed = true;
                c.After(delay, [&c] { c.dead = true; });
                return;
            }
        }
        c.dead = true;  // closed by the peer, or broken
        return;
    }
}

void PollLoop::FlushTo(Connection& c) {
    const ssize_t n = ::send(c.fd, c.outgoing.constData(), static_cast<size_t>(c.outgoing.size()), MSG_NOSIGNAL);
    if (n > 0) {
        c.outgoing.remove(0, n);
    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        c.dead = true;
    }
}

void PollLoop::Drop(int id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    std::unique_ptr<Connection> c = std::move(it->second);
    connections_.erase(it);
    c->dead = true;
    ::close(c->fd);
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.connection == id; }),
                  timers_.end());
    if (c->handler) c->handler->OnClosed();
}

void PollLoop::StartJob(int connection, std::function<std::function<void()>()> work) {
    {
        std::lock_guard lock(jobMutex_);
        jobs_.push_back({connection, std::move(work)});
        // A request never waits for another one while a worker can still be started.
        if (jobs_.size() > static_cast<std::size_t>(idleWorkers_) && workers_.size() < kMaxWorkers)
            workers_.emplace_back([this] { WorkerLoop(); });
    }
    jobReady_.notify_one();
}

void PollLoop::WorkerLoop() {
    std::unique_lock lock(jobMutex_);
    for (;;) {
        ++idleWorkers_;
        jobReady_.wait(lock, [this] { return workersStopping_ || !jobs_.empty(); });
        --idleWorkers_;
        if (workersStopping_) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        std::function<void()> then;
        try {
            then = job.work();
        } catch (const std::exception&) {
            then = nullptr;  // the connection's own logic reports its failures; this one ends it
        }
        lock.lock();
        finished_.push_back({job.connection, std::move(then)});
        lock.unlock();
        Wake();
        lock.lock();
    }
}

void PollLoop::RunFinishedJobs() {
    std::vector<std::pair<int, std::function<void()>>> done;
    {
        std::lock_guard lock(jobMutex_);
        done.swap(finished_);
    }
    for (auto& [id, then] : done) {
        auto it = connections_.find(id);
        if (it == connections_.end() || it->second->dead) continue;
        if (then) {
            then();
        } else {
            it->second->dead = true;
        }
    }
}

}  // namespace gatewaysim

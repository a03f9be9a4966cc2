#include "PollLoop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

namespace gatewaysim {

struct PollLoop::Connection : ConnectionIo {
    PollLoop* loop = nullptr;
    int id = 0;
    int fd = -1;
    QByteArray outgoing;  // bytes the kernel has not taken yet
    bool dead = false;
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
        loop->timers_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), id, std::move(fn)});
    }
};

namespace {

void SetNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

PollLoop::PollLoop(HandlerFactory factory) : factory_(std::move(factory)) {
    if (::pipe(wakePipe_) != 0) throw std::runtime_error("cannot create the wake-up pipe");
    SetNonBlocking(wakePipe_[0]);
    SetNonBlocking(wakePipe_[1]);
    thread_ = std::thread([this] { Run(); });
}

PollLoop::~PollLoop() {
    Stop();
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
}

bool PollLoop::Listen(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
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

void PollLoop::Stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    Wake();
    thread_.join();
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
    if (timers_.empty()) return 1000;
    auto due = timers_.front().due;
    for (const Timer& t : timers_) due = std::min(due, t.due);
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(wait.count(), 0, 1000));
}

void PollLoop::RunDueTimers() {
    const auto now = std::chrono::steady_clock::now();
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
        for (auto& [fd, port] : listeners_) {
            fds.push_back({fd, POLLIN, 0});
            ids.push_back(0);
        }
        for (auto& [id, c] : connections_) {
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
        RunDueTimers();
        std::vector<int> deadIds;
        for (auto& [id, c] : connections_) {
            if (c->dead) deadIds.push_back(id);
        }
        for (int id : deadIds) Drop(id);
    }
}

void PollLoop::Accept(int listenFd, quint16 port) {
    for (;;) {
        const int fd = ::accept(listenFd, nullptr, nullptr);
        if (fd < 0) return;
        SetNonBlocking(fd);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Connection>();
        c->loop = this;
        c->id = nextId_++;
        c->fd = fd;
        Connection& ref = *c;
        connections_[c->id] = std::move(c);
        ref.handler = factory_(ref, port);
    }
}

void PollLoop::ReadFrom(Connection& c) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            c.handler->OnData(QByteArray(buffer, n));
            if (c.dead) return;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0 && errno == EINTR) continue;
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

}  // namespace gatewaysim

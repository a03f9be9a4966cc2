/*
 * Runs a gateway simulator on loopback ports: one poll loop accepts connections, and each
 * connection it makes works on a shared state holding the model, the behaviour and the transaction
 * records. Start creates the loop on first use and adds ports to it; Stop ends the loop but leaves
 * the shared state, so accounts and records carry over to a later Start. A mutex guards the loop,
 * its limits and the port list, while calls about the model, behaviour and records go straight to
 * the shared state without it.
 */
#include "GatewaySimulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QFile>
#include <QRandomGenerator>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "PollLoop.h"
#include "SimConnection.h"
#include "SimShared.h"
#include "os/WholeFile.h"

namespace gatewaysim {
namespace {

quint16 RandomPort() {
    // The upper bound of bounded() is exclusive, so the + 1 lets kLastPort itself be drawn.
    return static_cast<quint16>(
        QRandomGenerator::global()->bounded(int(GatewaySimulator::kFirstPort), int(GatewaySimulator::kLastPort) + 1));
}

}  // namespace

GatewaySimulator::GatewaySimulator() : shared_(std::make_unique<SimShared>()) {}

// Stopping here ends the loop while shared_ still exists, as the connections hold a reference to
// it.
GatewaySimulator::~GatewaySimulator() {
    Stop();
}

// May be called again while running: the new ports join the same loop, and only those opened by
// this call are returned. A firstPort of 0 picks random ports, any other value asks for
// consecutive ones.
std::vector<quint16> GatewaySimulator::Start(int count, quint16 firstPort) {
    std::lock_guard lock(mutex_);
    if (!loop_) {
        SimShared* shared = shared_.get();
        loop_ = std::make_unique<PollLoop>(
            [shared](ConnectionIo& io, quint16 port) { return std::make_unique<SimConnection>(io, port, *shared); });
        // Limits set before the loop existed, or kept from before a Stop, take effect here.
        if (idleLimit_) loop_->SetIdleLimit(*idleLimit_);
        if (connectionLimit_) loop_->SetConnectionLimit(*connectionLimit_);
    }
    std::vector<quint16> opened;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        quint16 port = 0;
        if (firstPort != 0) {
            // Computed as int so that the range check sees the true number: 65535 + 1 stays 65536
            // here, but would be 0 as a quint16.
            const int wanted = firstPort + i;
            port = static_cast<quint16>(wanted);
            ok = wanted >= kFirstPort && wanted <= kLastPort && loop_->Listen(port);
        } else {
            for (int attempt = 0; attempt < 500 && !ok; ++attempt) {
                port = RandomPort();
                ok = loop_->Listen(port);
            }
        }
        if (!ok) {
            // Ports opened before the failure go on listening, so they are listed in Ports() even
            // though the caller gets an exception; Stop closes them with the loop.
            ports_.insert(ports_.end(), opened.begin(), opened.end());
            throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
        }
        opened.push_back(port);
    }
    ports_.insert(ports_.end(), opened.begin(), opened.end());
    return opened;
}

void GatewaySimulator::Stop() {
    std::lock_guard lock(mutex_);
    if (!loop_) return;
    loop_->Stop();
    loop_.reset();
    ports_.clear();
}

std::vector<quint16> GatewaySimulator::Ports() const {
    std::lock_guard lock(mutex_);
    return ports_;
}

quint16 GatewaySimulator::FindClosedPort() {
    // The port stays bound by a socket that never listens until the process ends: a connection to
    // it is refused, and no other listener (of this process or another; this socket does not
    // allow its address to be shared) can take it in the meantime.
    static std::mutex heldMutex;
    static std::vector<int> held;
    for (int attempt = 0; attempt < 500; ++attempt) {
        const quint16 port = RandomPort();
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Without a socket another port number would not help, so the search ends in the same
        // exception as 500 taken ports.
        if (fd < 0) break;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            std::lock_guard lock(heldMutex);
            held.push_back(fd);
            return port;
        }
        ::close(fd);
    }
    throw std::runtime_error("no free loopback port found");
}

void GatewaySimulator::WriteHostsFile(const QString& path, const std::vector<quint16>& ports) {
    // Whole or not at all, also after a power cut: a client that reads the file while it is
    // replaced, or after the machine went down, finds the earlier hosts or the new ones.
    QByteArray lines;
    for (quint16 port : ports) lines += "127.0.0.1:" + QByteArray::number(port) + "\r\n";
    const os::WholeFileWriter::Result written = os::WriteFileWhole(path, lines);
    if (!written.Ok()) throw std::runtime_error(os::WholeFileFailureDescription(path, written).toStdString());
}

void GatewaySimulator::SetIdleLimit(std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    idleLimit_ = limit;
    if (loop_) loop_->SetIdleLimit(limit);
}

void GatewaySimulator::SetConnectionLimit(std::size_t limit) {
    std::lock_guard lock(mutex_);
    connectionLimit_ = limit;
    if (loop_) loop_->SetConnectionLimit(limit);
}

GatewayModel& GatewaySimulator::Model() {
    return shared_->model;
}

void GatewaySimulator::SetBehaviour(const Behaviour& behaviour) {
    shared_->SetBehaviour(behaviour);
}

Behaviour GatewaySimulator::GetBehaviour() const {
    return shared_->GetBehaviour();
}

void GatewaySimulator::KeepTransactionData(bool keep) {
    shared_->KeepTransactionData(keep);
}

std::vector<TransactionRecord> GatewaySimulator::Records() const {
    return shared_->Records();
}

TransactionRecord GatewaySimulator::LastRecord() const {
    // Works on one copy, so the check and back() see the same list even if records are cleared
    // meanwhile.
    auto records = shared_->Records();
    if (records.empty()) throw std::out_of_range("no transaction recorded");
    return records.back();
}

void GatewaySimulator::ClearRecords() {
    shared_->ClearRecords();
}

std::size_t GatewaySimulator::HeldRecords() const {
    return shared_->HeldRecords();
}

bool GatewaySimulator::WaitForRecords(std::size_t count, int timeoutMs) const {
    return shared_->WaitForDone(count, timeoutMs);
}

void GatewaySimulator::SetObserver(std::function<void(const TransactionRecord&)> observer) {
    shared_->SetObserver(std::move(observer));
}

}  // namespace gatewaysim

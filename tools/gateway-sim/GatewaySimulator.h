#pragma once
// The simulated gateway: listeners on loopback ports, served by a thread of their own, so that a
// caller can run a blocking client on its own thread meanwhile. Every member is thread-safe.
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Behaviour.h"
#include "GatewayModel.h"
#include "TransactionRecord.h"

namespace gatewaysim {

class PollLoop;
class SimShared;

class GatewaySimulator {
public:
    // Ports of hosts files are 16-bit signed: listeners stay in this range.
    static constexpr quint16 kFirstPort = 1024;
    static constexpr quint16 kLastPort = 32767;

    GatewaySimulator();
    ~GatewaySimulator();
    GatewaySimulator(const GatewaySimulator&) = delete;
    GatewaySimulator& operator=(const GatewaySimulator&) = delete;

    // Starts count listeners on 127.0.0.1 and returns their ports. With firstPort 0 each listener
    // takes a free port of the range; otherwise the ports firstPort, firstPort + 1, ...
    // Throws std::runtime_error when a listener cannot be opened.
    std::vector<quint16> Start(int count = 1, quint16 firstPort = 0);
    // Closes the listeners and every open connection.
    void Stop();
    std::vector<quint16> Ports() const;

    // A port of the range on which nothing listens (for failover tests); it stays reserved, bound
    // but never listening, until the process ends, so that no listener takes it meanwhile.
    static quint16 FindClosedPort();
    // Writes a hosts file with one line "127.0.0.1:port" per port (CR LF line ends).
    static void WriteHostsFile(const QString& path, const std::vector<quint16>& ports);

    // How long a connection may send nothing before it is closed (kIdleLimitMs unless set).
    void SetIdleLimit(std::chrono::milliseconds limit);
    // The most connections held at once (unless set: what the process's descriptor limit leaves
    // beside a reserve); a new one beyond takes the place of the one that has waited longest.
    void SetConnectionLimit(std::size_t limit);

    GatewayModel& Model();
    // A connection keeps the behaviour in force when it was accepted.
    void SetBehaviour(const Behaviour& behaviour);
    Behaviour GetBehaviour() const;

    // With false (the program's choice) a record keeps no frame bytes, request text or items,
    // and only the start of the final reply: a transaction's data goes as soon as it is
    // answered, and its record when its connection has ended (after the observer has seen it).
    // Applies to the connections accepted from then on; the default is true, for tests.
    void KeepTransactionData(bool keep);

    // The records since the last ClearRecords, in the order their connections came.
    std::vector<TransactionRecord> Records() const;
    // The latest record; throws std::out_of_range when there is none.
    TransactionRecord LastRecord() const;
    // Lets go of the records: those of connections still open are hidden at once and go when
    // their connections end.
    void ClearRecords();
    // The records the simulator holds, those that ClearRecords hid with them: what it keeps of
    // earlier transactions.
    std::size_t HeldRecords() const;
    // Waits until count records (counted since the last ClearRecords) are done. The default bound,
    // a minute, only ends a test whose simulator hangs, never one whose simulator is slow.
    bool WaitForRecords(std::size_t count, int timeoutMs = 60000) const;
    // Called on the simulator's thread when a connection has ended.
    void SetObserver(std::function<void(const TransactionRecord&)> observer);

private:
    std::unique_ptr<SimShared> shared_;
    mutable std::mutex mutex_;
    std::unique_ptr<PollLoop> loop_;  // the socket thread
    std::vector<quint16> ports_;
    std::optional<std::chrono::milliseconds> idleLimit_;
    std::optional<std::size_t> connectionLimit_;
};

}  // namespace gatewaysim

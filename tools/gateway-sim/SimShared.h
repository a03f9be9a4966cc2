#pragma once
// State that the simulator's socket thread and the thread of its owner share, behind one lock.
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "Behaviour.h"
#include "GatewayModel.h"
#include "TransactionRecord.h"

namespace gatewaysim {

class SimShared {
public:
    GatewayModel model;

    Behaviour GetBehaviour() const;
    void SetBehaviour(const Behaviour& behaviour);

    // Whether records keep the frames, the request text and the items (see
    // GatewaySimulator::KeepTransactionData).
    void KeepTransactionData(bool keep);
    bool KeepsTransactionData() const;

    // Opens a record for a new connection and returns its number.
    int OpenRecord(quint16 port);
    // Changes a record under the lock and wakes the threads that wait for records.
    void Update(int index, const std::function<void(TransactionRecord&)>& change);
    std::vector<TransactionRecord> Records() const;
    // Lets go of every closed record; those of connections still open are hidden, and go as soon
    // as their connections end.
    void ClearRecords();
    // The records held, those hidden by ClearRecords with them.
    std::size_t HeldRecords() const;
    // Waits until at least count records are done (see TransactionRecord::Done).
    bool WaitForDone(std::size_t count, int timeoutMs) const;

    void SetObserver(std::function<void(const TransactionRecord&)> observer);
    // Marks a record closed and runs the observer for it (on the calling thread); a record that
    // nobody may ask for any more (cleared, or no data kept) goes before the observer runs.
    void Close(int index, qint64 durationMs);

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Behaviour behaviour_;
    bool keepData_ = true;
    // The records by number, in the order their connections came; those numbered below
    // clearedBelow_ are hidden (cleared while their connections were open).
    std::map<int, TransactionRecord> records_;
    int nextNumber_ = 0;
    int clearedBelow_ = 0;
    int nextId_ = 1;
    std::function<void(const TransactionRecord&)> observer_;
};

}  // namespace gatewaysim

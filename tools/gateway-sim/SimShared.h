#pragma once
// State that the simulator's socket thread and the thread of its owner share, behind one lock.
#include <condition_variable>
#include <functional>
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

    // Opens a record for a new connection and returns its index.
    int OpenRecord(quint16 port);
    // Changes a record under the lock and wakes the threads that wait for records.
    void Update(int index, const std::function<void(TransactionRecord&)>& change);
    TransactionRecord Record(int index) const;
    std::vector<TransactionRecord> Records() const;
    void ClearRecords();
    // Waits until at least count records are done (see TransactionRecord::Done).
    bool WaitForDone(std::size_t count, int timeoutMs) const;

    void SetObserver(std::function<void(const TransactionRecord&)> observer);
    // Runs the observer (on the calling thread) for a finished record.
    void Notify(int index) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Behaviour behaviour_;
    std::vector<TransactionRecord> records_;
    std::size_t cleared_ = 0;  // records before this index were cleared
    int nextId_ = 1;
    std::function<void(const TransactionRecord&)> observer_;
};

}  // namespace gatewaysim

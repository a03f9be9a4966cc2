/*
 * Keeps the transaction records and the settings that the simulator's threads share, with one
 * mutex around each access made here. OpenRecord numbers a record, Update changes it by that
 * number, and Close ends it and hands a copy to the observer. Update and Close also wake
 * WaitForDone, which then counts again. Numbers only grow, so a late call for an erased record
 * finds nothing and returns.
 */
#include "SimShared.h"

#include <chrono>

namespace gatewaysim {

Behaviour SimShared::GetBehaviour() const {
    std::lock_guard lock(mutex_);
    return behaviour_;
}

void SimShared::SetBehaviour(const Behaviour& behaviour) {
    std::lock_guard lock(mutex_);
    behaviour_ = behaviour;
}

void SimShared::KeepTransactionData(bool keep) {
    std::lock_guard lock(mutex_);
    keepData_ = keep;
}

bool SimShared::KeepsTransactionData() const {
    std::lock_guard lock(mutex_);
    return keepData_;
}

int SimShared::OpenRecord(quint16 port) {
    std::lock_guard lock(mutex_);
    TransactionRecord record;
    record.id = nextId_++;
    record.port = port;
    record.started = QDateTime::currentDateTimeUtc();
    const int number = nextNumber_++;
    records_.emplace(number, std::move(record));
    return number;
}

void SimShared::Update(int index, const std::function<void(TransactionRecord&)>& change) {
    {
        std::lock_guard lock(mutex_);
        auto it = records_.find(index);
        if (it == records_.end()) return;
        // Runs with the mutex held, and it is not recursive: change must not call this object's
        // methods.
        change(it->second);
    }
    changed_.notify_all();
}

std::vector<TransactionRecord> SimShared::Records() const {
    std::lock_guard lock(mutex_);
    std::vector<TransactionRecord> out;
    for (auto it = records_.lower_bound(clearedBelow_); it != records_.end(); ++it) out.push_back(it->second);
    return out;
}

void SimShared::ClearRecords() {
    std::lock_guard lock(mutex_);
    for (auto it = records_.begin(); it != records_.end();) {
        it = it->second.closed ? records_.erase(it) : std::next(it);
    }
    // With records 0, 1 and 2 and only 1 still open, 0 and 2 go and this becomes 3; record 1 stays
    // hidden until Close erases it, as 1 < 3.
    clearedBelow_ = nextNumber_;
}

std::size_t SimShared::HeldRecords() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

bool SimShared::WaitForDone(std::size_t count, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    // The wait releases the mutex, so records can change meanwhile; a ClearRecords during it makes
    // the count start over.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        std::size_t done = 0;
        for (auto it = records_.lower_bound(clearedBelow_); it != records_.end(); ++it) {
            if (it->second.Done()) ++done;
        }
        return done >= count;
    });
}

void SimShared::SetObserver(std::function<void(const TransactionRecord&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

void SimShared::Close(int index, qint64 durationMs) {
    std::function<void(const TransactionRecord&)> observer;
    TransactionRecord record;
    {
        std::lock_guard lock(mutex_);
        auto it = records_.find(index);
        if (it == records_.end()) return;
        it->second.closed = true;
        it->second.durationMs = durationMs;
        observer = observer_;
        // Copied before the erase below, which would leave nothing to show the observer.
        if (observer) record = it->second;
        if (index < clearedBelow_ || !keepData_) records_.erase(it);  // nobody asks for it any more
    }
    changed_.notify_all();
    // Called without the mutex, so the observer may use this object's methods.
    if (observer) observer(record);
}

}  // namespace gatewaysim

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

int SimShared::OpenRecord(quint16 port) {
    std::lock_guard lock(mutex_);
    TransactionRecord record;
    record.id = nextId_++;
    record.port = port;
    record.started = QDateTime::currentDateTimeUtc();
    records_.push_back(std::move(record));
    return static_cast<int>(records_.size() - 1);
}

void SimShared::Update(int index, const std::function<void(TransactionRecord&)>& change) {
    {
        std::lock_guard lock(mutex_);
        change(records_[static_cast<std::size_t>(index)]);
    }
    changed_.notify_all();
}

TransactionRecord SimShared::Record(int index) const {
    std::lock_guard lock(mutex_);
    return records_[static_cast<std::size_t>(index)];
}

std::vector<TransactionRecord> SimShared::Records() const {
    std::lock_guard lock(mutex_);
    return {records_.begin() + static_cast<std::ptrdiff_t>(cleared_), records_.end()};
}

void SimShared::ClearRecords() {
    std::lock_guard lock(mutex_);
    // Records stay in place (connections still update them by index); they are only hidden, and
    // the finished ones let go of their frames and texts.
    for (std::size_t i = cleared_; i < records_.size(); ++i) {
        if (!records_[i].closed) continue;
        TransactionRecord emptied;
        emptied.id = records_[i].id;
        emptied.port = records_[i].port;
        emptied.closed = true;
        records_[i] = std::move(emptied);
    }
    cleared_ = records_.size();
}

bool SimShared::WaitForDone(std::size_t count, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        std::size_t done = 0;
        for (std::size_t i = cleared_; i < records_.size(); ++i) {
            if (records_[i].Done()) ++done;
        }
        return done >= count;
    });
}

void SimShared::SetObserver(std::function<void(const TransactionRecord&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

void SimShared::Notify(int index) const {
    std::function<void(const TransactionRecord&)> observer;
    TransactionRecord record;
    {
        std::lock_guard lock(mutex_);
        if (!observer_) return;
        observer = observer_;
        record = records_[static_cast<std::size_t>(index)];
    }
    observer(record);
}

}  // namespace gatewaysim

#pragma once
// Positions of a recordset whose every key is read when it is opened, in the query's order: an
// order SQLite gives only by sorting (several terms, an expression, a column without an index, or
// few rows of a condition), or the rows of a read-only recordset (keys 0..n-1).
#include <utility>
#include <vector>

#include "db/RowPositions.h"

namespace db {

class KeyList final : public RowPositions {
public:
    explicit KeyList(std::vector<int64_t> keys);

    int64_t Known() const override { return static_cast<int64_t>(keys_.size()); }
    bool Counted() const override { return true; }
    int64_t Count() override { return Known(); }
    bool Reach(int64_t p) override { return p >= 0 && p < Known(); }
    int64_t KeyAt(int64_t p) override { return keys_[static_cast<size_t>(p)]; }
    SlotState StateAt(int64_t p) override { return state_[static_cast<size_t>(p)]; }
    void MarkGone(int64_t p) override;
    int64_t Dead() const override { return dead_; }
    int64_t PositionOf(int64_t key) override;
    int64_t MaxKey() const override { return maxKey_; }

private:
    std::vector<int64_t> keys_;
    std::vector<SlotState> state_;
    std::vector<std::pair<int64_t, int64_t>> byKey_;  // (key, position), made at the first lookup
    int64_t dead_ = 0;
    int64_t maxKey_ = INT64_MIN;
};

}  // namespace db

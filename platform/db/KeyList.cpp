/*
 * Holds all keys in memory by position and finds a key's position through a sorted copy made on
 * first use.
 */
#include "db/KeyList.h"

#include <algorithm>

namespace db {

// state_ takes its size from keys_, so keys_ must stay declared before it.
KeyList::KeyList(std::vector<int64_t> keys) : keys_(std::move(keys)), state_(keys_.size(), SlotState::Live) {
    for (const int64_t k : keys_) maxKey_ = std::max(maxKey_, k);
}

void KeyList::MarkGone(int64_t p) {
    SlotState& s = state_[static_cast<size_t>(p)];
    // Counts a position once, however often it is marked.
    if (s != SlotState::Live) return;
    s = SlotState::Gone;
    ++dead_;
}

int64_t KeyList::PositionOf(int64_t key) {
    if (byKey_.empty() && !keys_.empty()) {
        byKey_.reserve(keys_.size());
        for (size_t p = 0; p < keys_.size(); ++p) byKey_.emplace_back(keys_[p], static_cast<int64_t>(p));
        std::sort(byKey_.begin(), byKey_.end());
    }
    // INT64_MIN sorts before every position, so a repeated key gives its lowest one.
    const auto it = std::lower_bound(byKey_.begin(), byKey_.end(), std::pair<int64_t, int64_t>(key, INT64_MIN));
    return it != byKey_.end() && it->first == key ? it->second : -1;
}

}  // namespace db

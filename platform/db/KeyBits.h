#pragma once
// A growing set of row keys: a bitmap for the keys of a table (small, not negative, close to
// dense), a hash set for any others.
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace db {

class KeyBits {
public:
    void Insert(int64_t key) {
        empty_ = false;
        if (key >= 0 && key < kBitmapLimit) {
            const auto k = static_cast<uint64_t>(key);
            if (k / 64 >= bits_.size()) bits_.resize(k / 64 + 1 + bits_.size() / 2, 0);
            bits_[k / 64] |= uint64_t{1} << (k % 64);
        } else {
            others_.insert(key);
        }
    }
    bool Contains(int64_t key) const {
        if (key >= 0 && key < kBitmapLimit) {
            const auto k = static_cast<uint64_t>(key);
            return k / 64 < bits_.size() && (bits_[k / 64] >> (k % 64) & 1) != 0;
        }
        return others_.count(key) != 0;
    }
    bool Empty() const { return empty_; }

private:
    static constexpr int64_t kBitmapLimit = int64_t{1} << 26;  // at most 8 MiB of bits, grown as used
    std::vector<uint64_t> bits_;
    std::unordered_set<int64_t> others_;
    bool empty_ = true;
};

}  // namespace db

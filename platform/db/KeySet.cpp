/*
 * Answers, from inside an SQL statement, whether a row key belongs to a set held in memory. The
 * constructor sorts the keys and, when they lie close enough together, builds a bitmap that
 * lookups then use. A bound set travels as a typed pointer, which the SQL function turns back into
 * an object to query. Registration on the connection must precede preparing a statement that calls
 * the function.
 */
#include "db/KeySet.h"

#include <sqlite3.h>

#include <algorithm>

namespace db {

namespace {

constexpr const char* kPointerType = "smsvantor-keyset";
constexpr const char* kBitsPointerType = "smsvantor-keybits";

void ContainsFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // A NULL, text or real key gives 0, not NULL or an error.
    const bool isKey = sqlite3_value_type(argv[1]) == SQLITE_INTEGER;
    // SQLite returns null when the type string differs, so neither class is cast to the other.
    if (const auto* set = static_cast<const KeySet*>(sqlite3_value_pointer(argv[0], kPointerType))) {
        sqlite3_result_int(ctx, isKey && set->Contains(sqlite3_value_int64(argv[1])));
        return;
    }
    if (const auto* bits = static_cast<const KeyBits*>(sqlite3_value_pointer(argv[0], kBitsPointerType))) {
        sqlite3_result_int(ctx, isKey && bits->Contains(sqlite3_value_int64(argv[1])));
        return;
    }
    sqlite3_result_error(ctx, "keyset_contains: no key set bound", -1);
}

}  // namespace

KeySet::KeySet(std::vector<int64_t> keys) : sorted_(std::move(keys)) {
    // Keys of a scan come in key order already.
    if (!std::is_sorted(sorted_.begin(), sorted_.end())) std::sort(sorted_.begin(), sorted_.end());
    sorted_.erase(std::unique(sorted_.begin(), sorted_.end()), sorted_.end());
    if (sorted_.empty()) return;
    // A bitmap over the keys' range when it costs at most a few bytes per key (keys of one table
    // are close to dense); a binary search otherwise.
    const long double span = static_cast<long double>(sorted_.back()) - static_cast<long double>(sorted_.front());
    // For 1000 keys the span may reach 129536, a bitmap of 2025 words.
    if (span > 64.0L * static_cast<long double>(sorted_.size()) + 65536.0L) return;
    base_ = sorted_.front();
    bits_.assign(static_cast<size_t>(span) / 64 + 1, 0);
    for (const int64_t k : sorted_) {
        const auto offset = static_cast<uint64_t>(k - base_);
        // Offset 70 sets bit 6 of word 1.
        bits_[offset / 64] |= uint64_t{1} << (offset % 64);
    }
}

bool KeySet::Contains(int64_t key) const {
    // No bitmap means sparse keys or an empty set; the search handles both.
    if (!bits_.empty()) {
        if (key < base_) return false;
        const auto offset = static_cast<uint64_t>(key - base_);
        return offset / 64 < bits_.size() && (bits_[offset / 64] >> (offset % 64) & 1) != 0;
    }
    return std::binary_search(sorted_.begin(), sorted_.end(), key);
}

void KeySet::Bind(sqlite3_stmt* statement, int index) const {
    // With no destructor passed, SQLite never frees the set.
    sqlite3_bind_pointer(statement, index, const_cast<KeySet*>(this), kPointerType, nullptr);
}

void KeySet::BindKeys(sqlite3_stmt* statement, int index, const KeyBits& keys) {
    sqlite3_bind_pointer(statement, index, const_cast<KeyBits*>(&keys), kBitsPointerType, nullptr);
}

void KeySet::Register(sqlite3* handle) {
    sqlite3_create_function_v2(handle, "keyset_contains", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, ContainsFunction,
                               nullptr, nullptr, nullptr);
}

}  // namespace db

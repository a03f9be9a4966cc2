#pragma once
// A fixed set of row keys that SQL can test against: the rows a condition gave when a recordset
// was opened, so that pages of them can be read in the order of an index without evaluating the
// condition again.
//
//   KeySet rows(std::move(keys));
//   Statement st(handle, "SELECT _rowid_ FROM Phonebook WHERE keyset_contains(:set, _rowid_) ...");
//   rows.Bind(st.Get(), st.ParameterIndex(":set"));
//
// A growing set (KeyBits, the rows a recordset has placed so far) binds the same way, through
// KeySet::BindKeys. A set must outlive every step of the statements it is bound to.
#include <cstdint>
#include <vector>

#include "db/KeyBits.h"

struct sqlite3;
struct sqlite3_stmt;

namespace db {

class KeySet {
public:
    explicit KeySet(std::vector<int64_t> keys);  // any order; repeated keys count once

    bool Contains(int64_t key) const;
    int64_t Size() const { return static_cast<int64_t>(sorted_.size()); }
    const std::vector<int64_t>& Keys() const { return sorted_; }  // ascending

    // Binds the set to a parameter of a statement for keyset_contains(set, key).
    void Bind(sqlite3_stmt* statement, int index) const;
    // Binds a growing set of keys to a parameter for keyset_contains(set, key).
    static void BindKeys(sqlite3_stmt* statement, int index, const KeyBits& keys);
    // Installs keyset_contains on a connection.
    static void Register(sqlite3* handle);

private:
    std::vector<int64_t> sorted_;
    std::vector<uint64_t> bits_;  // one bit per key from base_ when the keys are dense enough
    int64_t base_ = 0;
};

}  // namespace db

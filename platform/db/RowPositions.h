#pragma once
// How an updatable recordset keeps the positions of its query's rows: position -> key, key ->
// position, what is known so far, and what other writers changed meanwhile. The recordset's
// moves, finds and edits are written once above this; each way of keeping positions is one unit:
//  - KeyList: every key read when the recordset is opened, in the query's order;
//  - OrderedPages: keys read a page at a time in an order (the table's key, or a column with an
//    index), found from the pages already read or from either end of the order.
//
// A position keeps the key it was given for good. Its row may be gone since (deleted through the
// recordset or by another writer), and a position the table has no row for any more (other
// writers deleted rows before it was read) is a hole. Rows of the query that a unit meets beyond
// the positions it counted (another writer added or moved them) are handed to its Found hook: the
// recordset shows them after its other rows, so that a sweep gives every row once.
#include <cstdint>
#include <functional>

namespace db {

enum class SlotState : uint8_t {
    Live,  // a row of the query
    Gone,  // deleted since it was read
    Hole,  // the table had no row left for the position when it was read
};

class RowPositions {
public:
    // Rows per page where a unit reads in pages.
    static constexpr int64_t kPageSize = 256;

    // What a unit asks of the recordset that holds it.
    struct Hooks {
        // A row of the query without a position (shown after the others, once).
        std::function<void(int64_t key)> found;
        // True for a key the recordset shows elsewhere (a row it added itself).
        std::function<bool(int64_t key)> placedElsewhere;
        // True when the file may have changed since the recordset was opened (by this connection
        // or another).
        std::function<bool()> changed;
    };

    virtual ~RowPositions() = default;

    // Positions known now, without reading or counting further (all of them once counted).
    virtual int64_t Known() const = 0;
    virtual bool Counted() const = 0;
    // The number of positions; counts them once when needed.
    virtual int64_t Count() = 0;
    // True when position p exists; reads what is needed to know its key.
    virtual bool Reach(int64_t p) = 0;
    // Key and state of an existing position (Reach(p) was true).
    virtual int64_t KeyAt(int64_t p) = 0;
    virtual SlotState StateAt(int64_t p) = 0;
    // The row at p is gone (deleted through the recordset, or found missing when read).
    virtual void MarkGone(int64_t p) = 0;
    // Positions that hold no row (gone or holes) among those known.
    virtual int64_t Dead() const = 0;
    // The position of the query's row with this key; -1 when it has none (not a row of the query,
    // or handed to Found).
    virtual int64_t PositionOf(int64_t key) = 0;
    // The largest key a row of the query can have; rows added later have larger keys.
    virtual int64_t MaxKey() const = 0;
};

}  // namespace db

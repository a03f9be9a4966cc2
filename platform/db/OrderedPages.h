#pragma once
// Positions of a recordset read a page at a time in an order (PageOrder): opening reads nothing;
// while the rows are not counted, pages are read on from the start; once they are counted, any
// page is read from the nearest page read before or after it, or from either end, so a jump to
// the last of a million rows reads one page.
//
// Every page is read between the rows that bound the unread positions around it (the last row
// of the page read before them, the first of the page read after them), so pages never overlap
// and every row of the query lies on one page or between two. The unread positions are those of
// the rows there that have no place yet: a row read before and moved into the range since (an
// edit of the column ordered by, here or by another writer) keeps its place and is neither read
// again nor counted there, so the rows around it keep theirs. Where those positions turn out to
// be more than the rows between their bounds (other writers deleted rows), the rest are holes;
// where they are fewer (others added rows inside the range, or moved them there by changing the
// column ordered by), the rows beyond go to the Found hook. In an order by a column, a row read
// once is not read again where it has moved to, and once every page is read the query's keys are
// compared with those placed (when the file changed meanwhile), so that nothing is passed over.
#include <map>
#include <memory>
#include <vector>

#include "db/KeyBits.h"
#include "db/PageOrder.h"
#include "db/RowPositions.h"

namespace db {

class OrderedPages final : public RowPositions {
public:
    // total: the number of rows when the caller knows it already (-1: counted when needed).
    OrderedPages(std::unique_ptr<PageOrder> order, Hooks hooks, int64_t total = -1);

    int64_t Known() const override;
    bool Counted() const override { return total_ >= 0; }
    int64_t Count() override;
    bool Reach(int64_t p) override;
    int64_t KeyAt(int64_t p) override;
    SlotState StateAt(int64_t p) override;
    void MarkGone(int64_t p) override;
    int64_t Dead() const override { return dead_; }
    int64_t PositionOf(int64_t key) override;
    int64_t MaxKey() const override { return order_->MaxKey(); }

private:
    struct Page {
        std::vector<int64_t> keys;  // a hole holds the key before it, so keys never decrease in key order
        std::vector<SlotState> state;
        OrderBound lo, hi;  // its first and last rows; a page without rows: the bound it was read towards
    };
    // Unread positions [begin, end) between two pages read (or an end of the order) and the
    // bounds of their rows; end is -1 after the last page while the rows are not counted.
    struct Gap {
        int64_t begin = 0;
        int64_t end = -1;
        OrderBound from, to;
    };
    // Where a point of the order lies: on the range of a page read (its index in numbers_), or
    // in the gap after the page of index `page` (-1: before the first page).
    struct Place {
        bool onPage = false;
        int page = -1;
        Gap gap;
    };

    Gap GapAfter(int index) const;
    Place Where(const OrderPoint& point);
    int CompareToBound(const OrderPoint& point, const OrderBound& bound);
    int64_t FindOnPages(const Place& place, const OrderPoint& point);
    Page* PageAt(int64_t p);

    void ReadNext();
    void ReadPage(int64_t number);
    void ReadPageAround(int64_t position, const OrderPoint& point, const Gap& gap);
    std::vector<OrderPoint> ReadUnplaced(OrderBound from, OrderBound to, bool reversed, int64_t skip, int64_t want);
    void Store(int64_t number, int64_t size, const std::vector<OrderPoint>& rows, int64_t firstSlot, const Gap& gap,
               const OrderBound& emptyBound);
    void HandOver(const std::vector<OrderPoint>& rows, size_t from);
    bool Taken(int64_t key) const;
    const KeyBits* Moved() const;
    void CheckComplete();

    std::unique_ptr<PageOrder> order_;
    Hooks hooks_;
    std::map<int64_t, Page> pages_;
    std::vector<int64_t> numbers_;  // numbers of the pages read, ascending
    int64_t total_ = -1;
    int64_t readSlots_ = 0;
    int64_t dead_ = 0;
    KeyBits placed_;  // keys on pages, in orders in which rows move
    bool checked_ = false;
};

}  // namespace db

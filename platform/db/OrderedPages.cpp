#include "db/OrderedPages.h"

#include <algorithm>

namespace db {

namespace {

constexpr int64_t kPage = RowPositions::kPageSize;
// Rows read beyond those wanted, for rows that turn out to be placed already.
constexpr int64_t kSpare = 16;

}  // namespace

OrderedPages::OrderedPages(std::unique_ptr<PageOrder> order, Hooks hooks, int64_t total)
    : order_(std::move(order)), hooks_(std::move(hooks)), total_(total) {}

int64_t OrderedPages::Known() const {
    return total_ >= 0 ? total_ : static_cast<int64_t>(numbers_.size()) * kPage;
}

int64_t OrderedPages::Count() {
    if (total_ < 0) {
        // Rows read already and moved on since (an edit of the column ordered by) are not counted
        // again where they stand now.
        const OrderBound from = pages_.empty() ? OrderBound::AtStart() : pages_.rbegin()->second.hi;
        total_ = Known() + order_->Count(from, OrderBound::AtEnd(), Moved());
        CheckComplete();
    }
    return total_;
}

bool OrderedPages::Reach(int64_t p) {
    if (p < 0) return false;
    if (total_ >= 0) return p < total_;
    if (p < Known()) return true;
    // The next page is read on without counting; beyond it the rows are counted.
    if (p < Known() + kPage) {
        ReadNext();
        if (total_ < 0 && p < Known()) return true;
    }
    return p < Count();
}

OrderedPages::Page* OrderedPages::PageAt(int64_t p) {
    const int64_t number = p / kPage;
    auto it = pages_.find(number);
    if (it == pages_.end() && total_ >= 0) {
        ReadPage(number);
        it = pages_.find(number);
    }
    if (it == pages_.end() || static_cast<size_t>(p % kPage) >= it->second.keys.size()) return nullptr;
    return &it->second;
}

int64_t OrderedPages::KeyAt(int64_t p) {
    const Page* page = PageAt(p);
    return page ? page->keys[static_cast<size_t>(p % kPage)] : INT64_MIN;
}

SlotState OrderedPages::StateAt(int64_t p) {
    const Page* page = PageAt(p);
    return page ? page->state[static_cast<size_t>(p % kPage)] : SlotState::Hole;
}

void OrderedPages::MarkGone(int64_t p) {
    Page* page = PageAt(p);
    if (!page) return;
    SlotState& s = page->state[static_cast<size_t>(p % kPage)];
    if (s != SlotState::Live) return;
    s = SlotState::Gone;
    ++dead_;
}

bool OrderedPages::Taken(int64_t key) const {
    return (!order_->ByKey() && placed_.Contains(key)) || (hooks_.placedElsewhere && hooks_.placedElsewhere(key));
}

// The rows placed so far, when some of them may stand in a range not read yet: in an order by a
// column, once the file has changed (by this connection or another) since the recordset was
// opened. Reads and counts of a range leave them out, so that a range's positions are counted by
// the rows that have none yet.
const KeyBits* OrderedPages::Moved() const {
    if (order_->ByKey() || placed_.Empty()) return nullptr;
    if (hooks_.changed && !hooks_.changed()) return nullptr;
    return &placed_;
}

// --- reading pages -------------------------------------------------------------------------------

// The rows strictly between from and to that have no place yet, in the order (or reversed), up
// to `want` of them (-1: all); the first `skip` of those rows are left out.
std::vector<OrderPoint> OrderedPages::ReadUnplaced(OrderBound from, OrderBound to, bool reversed, int64_t skip,
                                                   int64_t want) {
    std::vector<OrderPoint> out;
    if (want == 0) return out;
    const KeyBits* moved = Moved();
    for (;;) {
        const int64_t limit = want < 0 ? -1 : want - static_cast<int64_t>(out.size()) + kSpare;
        const std::vector<OrderPoint> rows = order_->Read(from, to, reversed, skip, limit, moved);
        for (const OrderPoint& r : rows) {
            if (Taken(r.key)) continue;
            out.push_back(r);
            if (want >= 0 && static_cast<int64_t>(out.size()) == want) return out;
        }
        if (limit < 0 || rows.empty() || static_cast<int64_t>(rows.size()) < limit) return out;
        // All read were placed already: on from the last one read.
        (reversed ? to : from) = OrderBound::At(rows.back());
        skip = 0;
    }
}

// Rows of a range that have no position left: shown after the others.
void OrderedPages::HandOver(const std::vector<OrderPoint>& rows, size_t from) {
    for (size_t i = from; i < rows.size(); ++i) {
        if (!order_->ByKey()) placed_.Insert(rows[i].key);
        if (hooks_.found) hooks_.found(rows[i].key);
    }
}

// Stores page `number` of `size` slots: the rows (in the order) from slot firstSlot on, holes
// before and after them.
void OrderedPages::Store(int64_t number, int64_t size, const std::vector<OrderPoint>& rows, int64_t firstSlot,
                         const Gap& gap, const OrderBound& emptyBound) {
    Page page;
    const auto n = static_cast<size_t>(size);
    page.keys.resize(n);
    page.state.assign(n, SlotState::Hole);
    const int64_t before = gap.from.kind == OrderBound::Point ? gap.from.point.key : INT64_MIN;
    size_t s = 0;
    for (; s < static_cast<size_t>(firstSlot); ++s) page.keys[s] = before;
    for (const OrderPoint& r : rows) {
        page.keys[s] = r.key;
        page.state[s++] = SlotState::Live;
        if (!order_->ByKey()) placed_.Insert(r.key);
    }
    const int64_t last = rows.empty() ? before : rows.back().key;
    for (; s < n; ++s) page.keys[s] = last;
    page.lo = rows.empty() ? emptyBound : OrderBound::At(rows.front());
    page.hi = rows.empty() ? emptyBound : OrderBound::At(rows.back());
    dead_ += size - static_cast<int64_t>(rows.size());
    readSlots_ += size;
    pages_.emplace(number, std::move(page));
    numbers_.insert(std::lower_bound(numbers_.begin(), numbers_.end(), number), number);
    CheckComplete();
}

// While the rows are not counted: the page after those read from the start.
void OrderedPages::ReadNext() {
    const auto number = static_cast<int64_t>(numbers_.size());
    Gap gap;
    gap.begin = number * kPage;
    gap.from = pages_.empty() ? OrderBound::AtStart() : pages_.rbegin()->second.hi;
    gap.to = OrderBound::AtEnd();
    const std::vector<OrderPoint> rows = ReadUnplaced(gap.from, gap.to, false, 0, kPage);
    const auto got = static_cast<int64_t>(rows.size());
    if (got < kPage) total_ = gap.begin + got;
    if (got > 0) Store(number, got, rows, 0, gap, gap.to);
}

OrderedPages::Gap OrderedPages::GapAfter(int index) const {
    Gap gap;
    if (index >= 0) {
        const int64_t left = numbers_[static_cast<size_t>(index)];
        gap.begin = (left + 1) * kPage;
        gap.from = pages_.at(left).hi;
    }
    if (index + 1 < static_cast<int>(numbers_.size())) {
        const int64_t right = numbers_[static_cast<size_t>(index + 1)];
        gap.end = right * kPage;
        gap.to = pages_.at(right).lo;
    } else {
        gap.end = total_;
        gap.to = OrderBound::AtEnd();
    }
    return gap;
}

// Once counted: page `number`, read from the nearer side of the gap that holds it.
void OrderedPages::ReadPage(int64_t number) {
    const int64_t start = number * kPage;
    const int64_t size = std::min(kPage, total_ - start);
    if (size <= 0) return;
    const int index =
        static_cast<int>(std::lower_bound(numbers_.begin(), numbers_.end(), number) - numbers_.begin()) - 1;
    const Gap gap = GapAfter(index);
    const int64_t before = start - gap.begin;
    const int64_t after = gap.end - (start + size);
    if (before <= after) {
        // A page that ends the gap reads every row up to its bound: those beyond are handed over.
        std::vector<OrderPoint> rows = ReadUnplaced(gap.from, gap.to, false, before, after == 0 ? -1 : size);
        if (static_cast<int64_t>(rows.size()) > size) {
            HandOver(rows, static_cast<size_t>(size));
            rows.resize(static_cast<size_t>(size));
        }
        Store(number, size, rows, 0, gap, gap.to);
    } else {
        std::vector<OrderPoint> rows = ReadUnplaced(gap.from, gap.to, true, after, before == 0 ? -1 : size);
        if (static_cast<int64_t>(rows.size()) > size) {
            HandOver(rows, static_cast<size_t>(size));
            rows.resize(static_cast<size_t>(size));
        }
        std::reverse(rows.begin(), rows.end());
        Store(number, size, rows, size - static_cast<int64_t>(rows.size()), gap, gap.from);
    }
}

// The page of `position` read so that the row at `point` lands there: the rows before it read
// backwards from it, those after it forwards.
void OrderedPages::ReadPageAround(int64_t position, const OrderPoint& point, const Gap& gap) {
    const int64_t number = position / kPage;
    const int64_t start = number * kPage;
    const int64_t size = std::min(kPage, total_ - start);
    const int64_t before = position - start;
    const int64_t after = start + size - position - 1;
    std::vector<OrderPoint> left =
        ReadUnplaced(gap.from, OrderBound::At(point), true, 0, start == gap.begin ? -1 : before);
    std::vector<OrderPoint> right =
        ReadUnplaced(OrderBound::At(point), gap.to, false, 0, start + size == gap.end ? -1 : after);
    if (static_cast<int64_t>(left.size()) > before) {
        HandOver(left, static_cast<size_t>(before));
        left.resize(static_cast<size_t>(before));
    }
    if (static_cast<int64_t>(right.size()) > after) {
        HandOver(right, static_cast<size_t>(after));
        right.resize(static_cast<size_t>(after));
    }
    std::vector<OrderPoint> rows(left.rbegin(), left.rend());
    rows.push_back(point);
    rows.insert(rows.end(), right.begin(), right.end());
    Store(number, size, rows, before - static_cast<int64_t>(left.size()), gap, OrderBound::At(point));
}

// Once every position is read: rows of the query that no page holds (moved by another writer
// into a range read before) are handed over, when the file changed since the order was made.
void OrderedPages::CheckComplete() {
    if (checked_ || total_ < 0 || readSlots_ < total_ || order_->ByKey()) return;
    checked_ = true;
    if (hooks_.changed && !hooks_.changed()) return;
    std::vector<OrderPoint> missing;
    for (const int64_t key : order_->AllKeys()) {
        if (!Taken(key)) missing.push_back({key, {}});
    }
    HandOver(missing, 0);
}

// --- keys to positions ---------------------------------------------------------------------------

int OrderedPages::CompareToBound(const OrderPoint& point, const OrderBound& bound) {
    if (bound.kind == OrderBound::Start) return 1;
    if (bound.kind == OrderBound::End) return -1;
    return order_->Compare(point, bound.point);
}

OrderedPages::Place OrderedPages::Where(const OrderPoint& point) {
    // The last page whose first row is not after the point (pages' bounds never decrease).
    int lo = 0, hi = static_cast<int>(numbers_.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (CompareToBound(point, pages_.at(numbers_[static_cast<size_t>(mid)]).lo) >= 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    Place place;
    place.page = lo - 1;
    if (place.page >= 0 && CompareToBound(point, pages_.at(numbers_[static_cast<size_t>(place.page)]).hi) <= 0) {
        place.onPage = true;
        return place;
    }
    place.gap = GapAfter(place.page);
    return place;
}

// The position of the point's row on the page the point lies on, or on a page before it that
// ends at the same bound; -1 when none holds it.
int64_t OrderedPages::FindOnPages(const Place& place, const OrderPoint& point) {
    for (int index = place.page; index >= 0; --index) {
        const int64_t number = numbers_[static_cast<size_t>(index)];
        const Page& page = pages_.at(number);
        if (index < place.page && CompareToBound(point, page.hi) > 0) break;
        size_t s = 0;
        if (order_->ByKey()) {
            s = static_cast<size_t>(std::lower_bound(page.keys.begin(), page.keys.end(), point.key) -
                                    page.keys.begin());
        }
        for (; s < page.keys.size(); ++s) {
            if (page.keys[s] == point.key && page.state[s] != SlotState::Hole) return number * kPage + s;
            if (order_->ByKey() && page.keys[s] > point.key) break;
        }
    }
    return -1;
}

int64_t OrderedPages::PositionOf(int64_t key) {
    if (hooks_.placedElsewhere && hooks_.placedElsewhere(key)) return -1;
    if (!order_->ByKey() && placed_.Contains(key)) {
        // Placed on a page (perhaps moved in the order since, by an edit).
        for (const auto& [number, page] : pages_) {
            for (size_t s = 0; s < page.keys.size(); ++s) {
                if (page.keys[s] == key && page.state[s] != SlotState::Hole) return number * kPage + s;
            }
        }
        return -1;  // handed over
    }
    if (order_->ByKey()) {
        // In key order a key inside the range of a page read is on it, or was no row of the query.
        const OrderPoint point{key, {}};
        const Place place = Where(point);
        if (place.onPage) return FindOnPages(place, point);
    }
    OrderPoint point;
    if (!order_->Locate(key, &point)) return -1;
    for (int round = 0; round < 8; ++round) {
        const Place place = Where(point);
        if (place.onPage) {
            const int64_t p = FindOnPages(place, point);
            if (p >= 0 || order_->ByKey()) return p;
            // Moved into a range read before (another writer changed its value): shown with the
            // rows found beyond the positions.
            HandOver({point}, 0);
            return -1;
        }
        const Gap& gap = place.gap;
        if (total_ < 0) {
            // After the pages read from the start: read on while that is cheap, else count.
            if (round < 4) {
                ReadNext();
                continue;
            }
            Count();
            continue;
        }
        if (gap.begin >= gap.end) {
            HandOver({point}, 0);  // no position is left for it
            return -1;
        }
        // Its position from the rows between it and the nearer bound of the gap (in key order by
        // the keys, as journal keys are close to dense), and its page read around it.
        bool fromLeft = true;
        if (order_->ByKey() && gap.from.kind == OrderBound::Point && gap.to.kind == OrderBound::Point) {
            fromLeft =
                static_cast<long double>(key) - gap.from.point.key <= static_cast<long double>(gap.to.point.key) - key;
        } else if (order_->ByKey() && gap.to.kind == OrderBound::Point) {
            fromLeft = false;
        }
        const KeyBits* moved = Moved();
        int64_t i = fromLeft ? gap.begin + order_->Count(gap.from, OrderBound::At(point), moved)
                             : gap.end - 1 - order_->Count(OrderBound::At(point), gap.to, moved);
        i = std::clamp(i, gap.begin, gap.end - 1);
        ReadPageAround(i, point, gap);
    }
    return -1;
}

}  // namespace db

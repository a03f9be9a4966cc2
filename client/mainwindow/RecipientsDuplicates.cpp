/*
 * Orders recipient records by a key read through a function pointer, then splits them in one pass.
 * Both public sorts share one recursive quicksort and differ only in the key function. The split
 * needs equal numbers side by side, since it compares a record only with the number before it.
 */
#include "mainwindow/RecipientsDuplicates.h"

#include <utility>

namespace client {
namespace {

using Key = const QString& (*)(const RecipientRecord&);

const QString& NormalizedNumberKey(const RecipientRecord& r) {
    return r.sNormalizedNumber;
}
const QString& NameKey(const RecipientRecord& r) {
    return r.sName;
}

// (first + last) / 2 rounded to the nearest integer, halves to the even one.
int PivotIndex(int first, int last) {
    const int sum = first + last;
    if (sum % 2 == 0) return sum / 2;
    const int lower = (sum - 1) / 2;  // sum is odd: the two neighbours are lower and lower + 1
    // From 0 and 3, lower is 1 (odd), giving 2; from 0 and 5, lower is 2 and stays.
    return lower % 2 == 0 ? lower : lower + 1;
}

void QuickSort(std::vector<RecipientRecord>& a, int first, int last, Key key) {
    if (first < 0 || last >= static_cast<int>(a.size()) || first >= last) return;
    // A copy, because the swaps below can put another record in the pivot's place.
    const QString pivot = key(a[PivotIndex(first, last)]);
    int low = first;
    int high = last;
    while (low <= high) {
        while (key(a[low]) < pivot && low < last) ++low;
        while (pivot < key(a[high]) && high > first) --high;
        // The scans may have crossed; a swap now would undo the partition.
        if (high < low) break;
        std::swap(a[low], a[high]);
        ++low;
        --high;
    }
    if (first < high) QuickSort(a, first, high, key);
    if (low < last) QuickSort(a, low, last, key);
}

}  // namespace

void QuickSortRecipientRecordsByNormalizedNumber(std::vector<RecipientRecord>& records, int first, int last) {
    QuickSort(records, first, last, &NormalizedNumberKey);
}

void QuickSortRecipientRecordsByFirstField(std::vector<RecipientRecord>& records, int first, int last) {
    QuickSort(records, first, last, &NameKey);
}

RecipientRepeats FindRecipientRepeats(std::vector<RecipientRecord> records) {
    RecipientRepeats result;
    QuickSortRecipientRecordsByNormalizedNumber(records, 0, static_cast<int>(records.size()) - 1);
    // Empty numbers sort first and equal this, so even the first one counts as a repeat.
    QString previous;  // before the first record: the empty text
    for (RecipientRecord& r : records) {
        if (r.sNormalizedNumber == previous) {
            ++result.count;
            if (static_cast<int>(result.shown.size()) < kShownRepeats) result.shown.push_back(r);
        } else {
            // Must come before the move, which takes the record's strings.
            previous = r.sNormalizedNumber;
            result.kept.push_back(std::move(r));
            continue;
        }
        previous = r.sNormalizedNumber;
    }
    return result;
}

}  // namespace client

#pragma once
// The search for repeated numbers among the current recipients: one record per recipient row,
// sorted by the normalized number with an in-place quicksort; of each group of records that share
// a normalized number the first in sorted order stays and the others are repeats. Records whose
// number holds no digit (normalized number empty) are all repeats.
#include <QString>
#include <cstdint>
#include <vector>

namespace client {

// One recipient row taken out of the recipients grid.
struct RecipientRecord {
    QString sName;
    QString sNumber;
    QString sNormalizedNumber;
    QString sVariable1;
    QString sVariable2;
    QString sVariable3;
};

// Sort records[first..last] in place, comparing the key in code unit order. The pivot is the
// element at (first + last) / 2 rounded half to even; which record of a group of equal keys ends
// first follows from these steps, and the search relies on it.
void QuickSortRecipientRecordsByNormalizedNumber(std::vector<RecipientRecord>& records, int first, int last);
void QuickSortRecipientRecordsByFirstField(std::vector<RecipientRecord>& records, int first, int last);

// Repeats shown to the user at most.
inline constexpr int kShownRepeats = 20;

struct RecipientRepeats {
    // The records that stay, in normalized-number order.
    std::vector<RecipientRecord> kept;
    // The first kShownRepeats repeats, in normalized-number order.
    std::vector<RecipientRecord> shown;
    int32_t count = 0;
};

// Sorts the records by normalized number and splits them into those that stay and the repeats.
RecipientRepeats FindRecipientRepeats(std::vector<RecipientRecord> records);

}  // namespace client

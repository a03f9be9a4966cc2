#pragma once
// Selections that begin, end or lie beside empty lines, for the tests of every grid over a query.
//
// The grid shows 600 records with the keys 1 to 600 in key order (more than two pages of the
// recordset's keys); then another program deletes the records 100, 101, 200 and 400 before the
// grid has read their rows. The grid shows empty lines at rows 100, 101 and 200 (their keys came
// with the first page when the grid opened) and at row 600: from row 400 on, the page read later
// holds the keys after 400, one row up.
//
//   for (const mwtest::EmptyLineSelection& s : mwtest::EmptyLineSelections()) {
//       ... 600 records, the window open ...
//       other.Execute(QStringLiteral("DELETE FROM Phonebook WHERE ID ") + mwtest::kUnreadRecordsDeleted);
//       mwtest::ExpectEmptyLines(grid);
//       mwtest::Select(grid, s, 0, 1);
//       ... the command; what it took must be s.keys ...
//   }
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "ui/FlexGrid.h"

namespace mwtest {

inline constexpr int kEmptyLineRecords = 600;
// The condition on the key that another program deletes by.
inline constexpr const char* kUnreadRecordsDeleted = "IN (100, 101, 200, 400)";

struct EmptyLineSelection {
    const char* what;
    int row = 0;     // Row, the anchor
    int rowSel = 0;  // RowSel
    // The blocks, set with SelectRowBlocks instead of Row and RowSel when there are any.
    std::vector<ui::FlexGrid::RowBlock> blocks = {};
    // The keys of the records the selection holds, top to bottom.
    std::vector<int> keys = {};
};

// The keys first to last, after those given.
inline std::vector<int> Keys(std::vector<int> keys, int first, int last) {
    for (int k = first; k <= last; ++k) keys.push_back(k);
    return keys;
}

inline std::vector<EmptyLineSelection> EmptyLineSelections() {
    return {
        {"beginning at an empty line", 100, 130, {}, Keys({}, 102, 130)},
        {"ending at an empty line", 80, 101, {}, Keys({}, 80, 99)},
        {"an empty line inside, from the lower end", 210, 190, {}, Keys(Keys({}, 190, 199), 201, 210)},
        {"between two empty lines", 102, 199, {}, Keys({}, 102, 199)},
        {"empty lines alone", 100, 101, {}, {}},
        {"across the pages to the empty last row", 390, 600, {}, Keys(Keys({}, 390, 399), 401, 600)},
        {"two blocks ending at empty lines", 0, 0, {{95, 101}, {198, 200}}, Keys(Keys({}, 95, 99), 198, 199)},
    };
}

// The keys of the records left after a command took those given (and another program deleted its
// four), in key order.
inline std::vector<int> KeysLeftAfter(const std::vector<int>& taken) {
    std::vector<int> left;
    for (int k = 1; k <= kEmptyLineRecords; ++k) {
        if (k != 100 && k != 101 && k != 200 && k != 400 && std::find(taken.begin(), taken.end(), k) == taken.end())
            left.push_back(k);
    }
    return left;
}

// The key of the record the grid shows at a row; none for an empty line.
inline std::optional<int> KeyShownAt(int row) {
    if (row == 100 || row == 101 || row == 200 || row >= kEmptyLineRecords || row < 1) return std::nullopt;
    return row < 400 ? row : row + 1;
}

// The grid shows the empty lines where another program's deleting left them, and the rows from 400
// on one key up (KeyShownAt).
inline void ExpectEmptyLines(const ui::FlexGrid& grid) {
    ASSERT_EQ(grid.Rows(), 1 + kEmptyLineRecords);
    // From the top down, as a user scrolls: the pages of keys are read in this order.
    for (const int row : {99, 100, 101, 102, 199, 200, 201, 399, 400, 599, 600}) {
        const std::optional<int> key = KeyShownAt(row);
        ASSERT_EQ(grid.TextMatrix(row, 0), key ? QString::number(*key) : QString()) << row;
    }
}

// Selects it over the columns from col to colSel.
inline void Select(ui::FlexGrid& grid, const EmptyLineSelection& s, int col, int colSel) {
    if (!s.blocks.empty()) {
        grid.SelectRowBlocks(s.blocks, false, col, colSel);
        return;
    }
    grid.SetRow(s.row);
    grid.SetCol(col);
    grid.SetRowSel(s.rowSel);
    grid.SetColSel(colSel);
}

}  // namespace mwtest

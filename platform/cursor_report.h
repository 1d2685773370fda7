// The answer a terminal gives to the cursor position request (ESC [ 6 n):
// ESC [ row ; column R, each number one to five digits.
#pragma once

#include <cstddef>
#include <string_view>

namespace folvane {

// Parses a cursor report that starts at `at` in `s`. Returns its length and
// sets *row and *column; 0 (and both left alone) when none starts there,
// also when one starts but is not complete yet.
std::size_t parseCursorReport(std::string_view s, std::size_t at, int* row, int* column);

// Whether `s` is a cursor report or the start of one: ESC, [, the row's
// digits, ;, the column's digits and R in that order, as far as `s` goes.
// False for an empty `s`, for a sixth digit and for any byte past the R.
bool mayBeCursorReport(std::string_view s);

}  // namespace folvane

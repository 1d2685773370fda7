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

}  // namespace folvane

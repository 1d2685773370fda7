#include "platform/cursor_report.h"

namespace folvane {

std::size_t parseCursorReport(std::string_view s, std::size_t at, int* row, int* column) {
  std::size_t i = at;
  if (i + 1 >= s.size() || s[i] != '\x1b' || s[i + 1] != '[') return 0;
  i += 2;
  int values[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < 5) {
      values[k] = values[k] * 10 + (s[i] - '0');
      ++i;
    }
    if (i == start || i >= s.size()) return 0;
    if (s[i] != (k == 0 ? ';' : 'R')) return 0;
    ++i;
  }
  *row = values[0];
  *column = values[1];
  return i - at;
}

}  // namespace folvane

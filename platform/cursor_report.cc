/*
 * Recognises a terminal's cursor position report by reading its two numbers in one pass.
 * parseCursorReport takes a complete report out of a longer text, while mayBeCursorReport judges
 * whether a text read so far could still turn into one.
 */
#include "platform/cursor_report.h"

namespace folvane {

std::size_t parseCursorReport(std::string_view s, std::size_t at, int* row, int* column) {
  std::size_t i = at;
  if (i + 1 >= s.size() || s[i] != '\x1b' || s[i + 1] != '[') return 0;
  i += 2;
  int values[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const std::size_t start = i;
    // The loop stops before a sixth digit, which then fails the separator test below; this also
    // keeps a value to 99999 at most.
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

bool mayBeCursorReport(std::string_view s) {
  if (s.empty() || s[0] != '\x1b') return false;
  if (s.size() == 1) return true;
  if (s[1] != '[') return false;
  std::size_t i = 2;
  for (int k = 0; k < 2; ++k) {
    const std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (i - start == 5) return false;
      ++i;
    }
    // Tested before the digits are judged: ESC [ alone may still go on, but ESC [ ; has no row.
    if (i == s.size()) return true;
    if (i == start || s[i] != (k == 0 ? ';' : 'R')) return false;
    ++i;
  }
  return i == s.size();
}

}  // namespace folvane

/*
 * Finds an item's value as offsets into the caller's bytes with a single scan, which extraction
 * and the trailing check both run, so they agree on where the value ends.
 */
#include "runtime/item_value.h"

namespace folvane {

ValueBounds valueBounds(std::string_view collected) noexcept {
  const std::size_t size = collected.size();
  std::size_t begin = 0;
  while (begin < size &&
         (collected[begin] == ' ' || collected[begin] == '\t' || collected[begin] == '\n')) {
    ++begin;
  }
  if (begin < size && collected[begin] == '"') {
    const std::size_t close = collected.find('"', begin + 1);
    // An unclosed quote runs to the end: a lone quote gives {1, 1, 1}, an empty value with nothing
    // after it.
    if (close == std::string_view::npos) return {begin + 1, size, size};
    return {begin + 1, close, close + 1};
  }
  const std::size_t comma = collected.find(',', begin);
  const std::size_t stop = comma == std::string_view::npos ? size : comma;
  std::size_t end = stop;
  while (end > begin && collected[end - 1] == ' ') --end;
  // The comma stays in the rest, so "a,b" gives {0, 1, 1} and the blanks check fails on it.
  return {begin, end, stop};
}

Text itemValue(std::string_view collected, CallSite site) {
  const ValueBounds bounds = valueBounds(collected);
  return makeText(collected.substr(bounds.begin, bounds.end - bounds.begin), site);
}

bool onlyBlanksFollowValue(std::string_view collected) noexcept {
  const ValueBounds bounds = valueBounds(collected);
  for (std::size_t i = bounds.rest; i < collected.size(); ++i) {
    const char c = collected[i];
    if (c != ' ' && c != '\t' && c != '\n') return false;
  }
  return true;
}

}  // namespace folvane

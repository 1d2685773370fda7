#include "runtime/text.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace folvane {

Text makeText(std::string_view bytes, CallSite site) {
  try {
    return Text(bytes);
  } catch (const std::bad_alloc&) {
    raiseError(err::outOfStringSpace, site);
  }
}

int position(std::string_view text, std::string_view pattern) noexcept {
  if (text.empty()) return 0;
  if (pattern.empty()) return 1;
  const std::size_t n = text.size();
  const std::size_t m = pattern.size();
  if (m > n) return 0;
  if (m == 1) {
    const void* at = std::memchr(text.data(), pattern[0], n);
    return at == nullptr ? 0 : static_cast<int>(static_cast<const char*>(at) - text.data()) + 1;
  }
  // The starts where the pattern's first two bytes stand, sixteen at a
  // time, each then compared in full: the leftmost match, as a scan for the
  // first byte would find it. The scanner's texts are short items, where
  // a library search per candidate byte would cost more than the groups.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const auto* wanted = reinterpret_cast<const unsigned char*>(pattern.data());
  groups::Lanes first;
  groups::Lanes second;
  first.fill(wanted[0]);
  second.fill(wanted[1]);
  int found = 0;
  groups::forEachPairWhere(
      bytes, n, n - m + 1,
      [&](auto here, auto next) {
        return groups::equals(here, first) & groups::equals(next, second);
      },
      [&](std::size_t at) {
        std::size_t j = 2;
        while (j < m && bytes[at + j] == wanted[j]) ++j;
        if (j < m) return true;
        found = static_cast<int>(at) + 1;
        return false;
      });
  return found;
}

std::string_view leftView(std::string_view text, int n, CallSite site) {
  if (n < 0) raiseError(err::illegalFunctionCall, site);
  return text.substr(0, static_cast<std::size_t>(n));
}

Text left(std::string_view text, int n, CallSite site) {
  return makeText(leftView(text, n, site), site);
}

Text right(std::string_view text, int n, CallSite site) {
  if (n < 0) raiseError(err::illegalFunctionCall, site);
  const std::size_t count = std::min(text.size(), static_cast<std::size_t>(n));
  return makeText(text.substr(text.size() - count), site);
}

std::string_view middleView(std::string_view text, int start, int n, CallSite site) {
  if (n < 0) raiseError(err::illegalFunctionCall, site);
  if (start < 1) raiseError(err::illegalFunctionCall, site);
  const std::size_t from = static_cast<std::size_t>(start) - 1;
  if (from >= text.size()) return {};
  return text.substr(from, static_cast<std::size_t>(n));
}

Text middle(std::string_view text, int start, int n, CallSite site) {
  return makeText(middleView(text, start, n, site), site);
}

void assign(Text& destination, std::string_view source, CallSite site) {
  try {
    destination.assign(source);
  } catch (const std::bad_alloc&) {
    raiseError(err::outOfStringSpace, site);
  }
}

int length(std::string_view text) noexcept { return static_cast<int>(text.size()); }

std::strong_ordering compareText(std::string_view a, std::string_view b) noexcept {
  const std::size_t common = std::min(a.size(), b.size());
  const int bytes = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  if (bytes != 0) return bytes < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.size() <=> b.size();
}

}  // namespace folvane

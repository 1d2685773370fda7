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
  const std::size_t starts = n - m + 1;
  // Whether the pattern stands whole at a start where its first two do.
  const auto restStandsAt = [&](std::size_t at) {
    std::size_t j = 2;
    while (j < m && bytes[at + j] == wanted[j]) ++j;
    return j == m;
  };
#if FOLVANE_BYTE_GROUPS
  if (n >= groups::kLanes + 1) {
    const groups::Group first = groups::Group{} + wanted[0];
    const groups::Group second = groups::Group{} + wanted[1];
    // The starts of the group at `from`, less those before `begin`, which
    // an earlier group has looked at; a start past the last is no match.
    const auto group = [&](std::size_t from, std::size_t begin, int& found) {
      unsigned bits = groups::laneBits((groups::load(bytes + from) == first) &
                                       (groups::load(bytes + from + 1) == second));
      bits &= ~0u << (begin - from);
      for (; bits != 0; bits &= bits - 1) {
        const std::size_t at = from + static_cast<std::size_t>(std::countr_zero(bits));
        if (at >= starts) {
          found = 0;
          return true;
        }
        if (restStandsAt(at)) {
          found = static_cast<int>(at) + 1;
          return true;
        }
      }
      return false;
    };
    int found = 0;
    std::size_t begin = 0;
    for (; begin + groups::kLanes + 1 <= n; begin += groups::kLanes) {
      if (group(begin, begin, found)) return found;
    }
    // The last starts, in a group moved back to end at the text's last byte.
    if (begin < starts && group(n - groups::kLanes - 1, begin, found)) return found;
    return 0;
  }
#endif
  for (std::size_t at = 0; at < starts; ++at) {
    if (bytes[at] == wanted[0] && bytes[at + 1] == wanted[1] && restStandsAt(at)) {
      return static_cast<int>(at) + 1;
    }
  }
  return 0;
}

Text left(std::string_view text, int n, CallSite site) {
  return makeText(leftView(text, n, site), site);
}

Text right(std::string_view text, int n, CallSite site) {
  if (n < 0) raiseError(err::illegalFunctionCall, site);
  const std::size_t count = std::min(text.size(), static_cast<std::size_t>(n));
  return makeText(text.substr(text.size() - count), site);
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

std::strong_ordering compareText(std::string_view a, std::string_view b) noexcept {
  const std::size_t common = std::min(a.size(), b.size());
  const int bytes = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  if (bytes != 0) return bytes < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.size() <=> b.size();
}

}  // namespace folvane

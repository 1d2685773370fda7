#include "runtime/text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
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

namespace {

// Whether the pattern p[0, m) stands whole at t, told by its first and
// its last Word of bytes (overlapping when m < 2 * sizeof(Word)): for
// 2 <= m <= 2 * sizeof(Word). Only t[0, m) is read.
template <typename Word>
class PatternWords {
 public:
  PatternWords(const unsigned char* p, std::size_t m) noexcept : backAt_(m - sizeof(Word)) {
    std::memcpy(&front_, p, sizeof front_);
    std::memcpy(&back_, p + backAt_, sizeof back_);
  }
  bool standsAt(const unsigned char* t) const noexcept {
    Word front;
    Word back;
    std::memcpy(&front, t, sizeof front);
    std::memcpy(&back, t + backAt_, sizeof back);
    return front == front_ && back == back_;
  }

 private:
  std::size_t backAt_;
  Word front_;
  Word back_;
};

// The same for a pattern of more than 16 bytes, byte by byte after its
// first two.
class PatternBytes {
 public:
  PatternBytes(const unsigned char* p, std::size_t m) noexcept : p_(p), m_(m) {}
  bool standsAt(const unsigned char* t) const noexcept {
    return std::memcmp(t + 2, p_ + 2, m_ - 2) == 0;
  }

 private:
  const unsigned char* p_;
  std::size_t m_;
};

// The search for a pattern of 2 bytes or more, m <= n: the starts where its
// first two bytes stand, sixteen at a time, each then compared in full by
// `Rest`: the leftmost match, as a scan for the first byte would find it.
// The scanner's texts are short items, where a library search per
// candidate byte would cost more than the groups. Every read lies within
// the text: a group of starts at `from` reads t[from, from + 17), and the
// last group is moved back to end at the text's last byte.
template <typename Rest>
int searchPairs(const unsigned char* t, std::size_t n, const unsigned char* p,
                std::size_t m) noexcept {
  const Rest rest(p, m);
  const std::size_t starts = n - m + 1;
#if FOLVANE_BYTE_GROUPS
  if (n >= groups::kLanes + 1) {
    // The first two bytes each in every lane: one load of both, spread.
    groups::Group both{};
    std::memcpy(&both, p, 2);
    const groups::Group first =
        __builtin_shufflevector(both, both, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const groups::Group second =
        __builtin_shufflevector(both, both, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
    // The match among the starts of `bits` (from `from` on), or 0.
    const auto matchIn = [&](unsigned bits, std::size_t from) {
      for (; bits != 0; bits &= bits - 1) {
        const std::size_t at = from + static_cast<std::size_t>(std::countr_zero(bits));
        if (at >= starts) return 0;
        if (rest.standsAt(t + at)) return static_cast<int>(at) + 1;
      }
      return 0;
    };
    const auto pairsAt = [&](std::size_t from) {
      return groups::laneBits((groups::load(t + from) == first) &
                              (groups::load(t + from + 1) == second));
    };
    // The group that ends at the text's last byte.
    const std::size_t back = n - groups::kLanes - 1;
    // Up to 33 bytes, two groups hold every start: the first and the last,
    // which may overlap (their bits then agree).
    if (n <= 2 * groups::kLanes + 1) return matchIn(pairsAt(0) | pairsAt(back) << back, 0);
    // Longer, the first two groups are taken as one: a pattern near the
    // text's front, as the scanner's markers are, is found by one walk of
    // its candidates whichever of the two it starts in, with no branch on
    // that.
    if (const int found = matchIn(pairsAt(0) | pairsAt(groups::kLanes) << groups::kLanes, 0)) {
      return found;
    }
    std::size_t from = 2 * groups::kLanes;
    for (; from <= back; from += groups::kLanes) {
      if (const int found = matchIn(pairsAt(from), from)) return found;
    }
    if (from >= starts) return 0;
    // The starts left, in the last group, less those that the groups
    // before it have looked at.
    return matchIn(pairsAt(back) & (~0u << (from - back)), back);
  }
#endif
  for (std::size_t at = 0; at < starts; ++at) {
    if (t[at] == p[0] && t[at + 1] == p[1] && rest.standsAt(t + at)) {
      return static_cast<int>(at) + 1;
    }
  }
  return 0;
}

// Everything but a pattern of 2 to 8 bytes in a text that can hold it,
// out of line: the common searches then need no more registers saved.
[[gnu::noinline]] int positionOfOther(const unsigned char* t, std::size_t n, const unsigned char* p,
                                      std::size_t m) noexcept {
  if (n == 0) return 0;
  if (m == 0) return 1;
  if (m > n) return 0;
  if (m == 1) {
    const void* at = std::memchr(t, p[0], n);
    return at == nullptr ? 0 : static_cast<int>(static_cast<const unsigned char*>(at) - t) + 1;
  }
  if (m <= 16) return searchPairs<PatternWords<std::uint64_t>>(t, n, p, m);
  return searchPairs<PatternBytes>(t, n, p, m);
}

}  // namespace

int position(std::string_view text, std::string_view pattern) noexcept {
  const std::size_t n = text.size();
  const std::size_t m = pattern.size();
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const auto* p = reinterpret_cast<const unsigned char*>(pattern.data());
  if (m - 2 <= 6 && m <= n) {
    if (m <= 3) return searchPairs<PatternWords<std::uint16_t>>(t, n, p, m);
    return searchPairs<PatternWords<std::uint32_t>>(t, n, p, m);
  }
  return positionOfOther(t, n, p, m);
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

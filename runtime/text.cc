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

// The search of a pattern of 2 bytes or more, m <= n, with the start
// confirmed by `Rest` (runtime/text.h).
template <typename Rest>
int searchPairs(const unsigned char* t, std::size_t n, const unsigned char* p,
                std::size_t m) noexcept {
  return text_detail::searchPairs(t, n, m, p[0], p[1], Rest(p, m));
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

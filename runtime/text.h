// Texts: byte strings of 0 to 32,767 bytes that carry their length, and the
// operations with which the program searches and cuts them.
//
// Every operation is a function of its arguments and yields a new text,
// but for the views below. Positions are 1-based; a pattern that does not occur has the position 0.
// Counts and starts are the program's 16-bit integers; a bad one raises
// error 5 and memory that cannot be had raises error 14.
#pragma once

#include <array>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runtime/byte_groups.h"
#include "runtime/run_time_error.h"

namespace folvane {

// Any byte value, NUL included; compared as unsigned bytes.
using Text = std::string;

inline constexpr int kMaxTextLength = 32767;

// Where `pattern` first occurs in `text`; 0 when it does not. An empty text
// gives 0 whatever the pattern; an empty pattern in a non-empty text gives 1.
int position(std::string_view text, std::string_view pattern) noexcept;

// The first / last n bytes (the whole text when n reaches past it).
Text left(std::string_view text, int n, CallSite site = CallSite::current());
Text right(std::string_view text, int n, CallSite site = CallSite::current());

// n bytes from position `start`, cut at the end of the text. n < 0 is tested
// before start < 1; both raise error 5.
Text middle(std::string_view text, int start, int n, CallSite site = CallSite::current());

inline int length(std::string_view text) noexcept { return static_cast<int>(text.size()); }

// left and middle as views into text, for a result that is read only while
// text stands: the same bytes and the same error 5 in the same cases; no
// memory is needed, so never error 14. Expanded where they are called: the
// scanner cuts every marked item with them.
inline std::string_view leftView(std::string_view text, int n,
                                 CallSite site = CallSite::current()) {
  if (n < 0) raiseError(err::illegalFunctionCall, site);
  return text.substr(0, static_cast<std::size_t>(n));
}
inline std::string_view middleView(std::string_view text, int start, int n,
                                   CallSite site = CallSite::current()) {
  if (n < 0) raiseError(err::illegalFunctionCall, site);
  if (start < 1) raiseError(err::illegalFunctionCall, site);
  const std::size_t from = static_cast<std::size_t>(start) - 1;
  if (from >= text.size()) return {};
  return text.substr(from, static_cast<std::size_t>(n));
}

// destination holds a copy of source, in the storage it already has where
// that is large enough; error 14 when memory cannot be had.
void assign(Text& destination, std::string_view source, CallSite site = CallSite::current());

// Byte-wise comparison of unsigned values; the longer text is greater when
// one is a prefix of the other.
std::strong_ordering compareText(std::string_view a, std::string_view b) noexcept;

// A copy of bytes as a new text; error 14 when there is no memory for it.
Text makeText(std::string_view bytes, CallSite site = CallSite::current());

namespace text_detail {

// The search of position() for a pattern of m >= 2 bytes, m <= n, whose
// first two bytes are first and second: the starts where those stand,
// sixteen at a time, each then confirmed by rest.standsAt (given the
// pattern's first two bytes stand there): the leftmost match, as a scan
// for the first byte would find it. The scanner's texts are short items,
// where a library search per candidate byte would cost more than the
// groups. Every read lies within the text: a group of starts at `from`
// reads t[from, from + 17), and the last group is moved back to end at the
// text's last byte. The first 32 starts are looked at as one mask: a
// pattern near the front, as the scanner's are, is then found by one walk
// whichever group it starts in, with no branch on that (callers' names
// put "called" in the first or the second group about as often).
template <typename Rest>
[[gnu::always_inline]] inline int searchPairs(const unsigned char* t, std::size_t n, std::size_t m,
                                              unsigned char first, unsigned char second,
                                              const Rest& rest) noexcept {
  const std::size_t starts = n - m + 1;
#if FOLVANE_BYTE_GROUPS
  if (n >= groups::kLanes + 1) {
    const groups::Group firsts = groups::Group{} + first;
    const groups::Group seconds = groups::Group{} + second;
    // The match among the starts of `bits` (from `from` on), or 0.
    const auto matchIn = [&](std::uint32_t bits, std::size_t from) {
      for (; bits != 0; bits &= bits - 1) {
        const std::size_t at = from + static_cast<std::size_t>(std::countr_zero(bits));
        if (at >= starts) return 0;
        if (rest.standsAt(t + at)) return static_cast<int>(at) + 1;
      }
      return 0;
    };
    const auto pairsAt = [&](std::size_t from) -> std::uint32_t {
      return groups::laneBits((groups::load(t + from) == firsts) &
                              (groups::load(t + from + 1) == seconds));
    };
    constexpr std::size_t kLanes = groups::kLanes;
    // The group that ends at the text's last byte.
    const std::size_t back = n - kLanes - 1;
    // Up to 33 bytes, two groups hold every start: the first and the last,
    // which may overlap (their bits then agree).
    if (n <= 2 * kLanes + 1) return matchIn(pairsAt(0) | pairsAt(back) << back, 0);
    if (const int found = matchIn(pairsAt(0) | pairsAt(kLanes) << kLanes, 0)) return found;
    std::size_t from = 2 * kLanes;
    for (; from <= back; from += kLanes) {
      if (const int found = matchIn(pairsAt(from), from)) return found;
    }
    if (from >= starts) return 0;
    // The starts left, in the last group, less those that the groups
    // before it have looked at.
    return matchIn(pairsAt(back) & (~0u << (from - back)), back);
  }
#endif
  for (std::size_t at = 0; at < starts; ++at) {
    if (t[at] == first && t[at + 1] == second && rest.standsAt(t + at)) {
      return static_cast<int>(at) + 1;
    }
  }
  return 0;
}

}  // namespace text_detail

// A pattern of 2 to 8 bytes searched for in many texts, as position()
// searches for it but with nothing set up at each search, and expanded
// where it is called: the scanner looks for the same two patterns in
// every marked item. A start where its first two bytes stand is confirmed
// by the pattern's first and last 4 bytes (which overlap in a pattern of
// fewer than 8), or in a pattern of 2 or 3 bytes by its third byte alone.
// Only the text's own bytes are read.
class FixedPattern {
 public:
  constexpr explicit FixedPattern(std::string_view pattern) : size_(pattern.size()) {
    if (size_ < 2 || size_ > 8) throw std::invalid_argument("FixedPattern: 2 to 8 bytes");
    std::array<unsigned char, 8> bytes{};
    for (std::size_t j = 0; j < size_; ++j) bytes[j] = static_cast<unsigned char>(pattern[j]);
    first_ = bytes[0];
    second_ = bytes[1];
    third_ = bytes[2];
    const std::size_t backAt = size_ >= 4 ? size_ - 4 : 0;
    front_ = std::bit_cast<std::uint32_t>(
        std::array<unsigned char, 4>{bytes[0], bytes[1], bytes[2], bytes[3]});
    back_ = std::bit_cast<std::uint32_t>(std::array<unsigned char, 4>{
        bytes[backAt], bytes[backAt + 1], bytes[backAt + 2], bytes[backAt + 3]});
  }

  // position(text, pattern).
  [[gnu::always_inline]] int positionIn(std::string_view text) const noexcept {
    if (text.size() < size_) return 0;
    return text_detail::searchPairs(reinterpret_cast<const unsigned char*>(text.data()),
                                    text.size(), size_, first_, second_, *this);
  }

  // Whether the pattern stands at bytes, where its first two bytes stand
  // and size() bytes are readable.
  bool standsAt(const unsigned char* bytes) const noexcept {
    if (size_ < 4) return size_ == 2 || bytes[2] == third_;
    std::uint32_t front;
    std::uint32_t back;
    std::memcpy(&front, bytes, sizeof front);
    std::memcpy(&back, bytes + size_ - 4, sizeof back);
    return front == front_ && back == back_;
  }

 private:
  std::size_t size_;
  unsigned char third_ = 0;
  std::uint32_t front_ = 0;
  std::uint32_t back_ = 0;
  unsigned char first_ = 0;
  unsigned char second_ = 0;
};

// A few fixed markers looked for together. One pass over a text finds the
// starts where the first two bytes of some marker stand and compares the
// whole marker only there, instead of one search per marker. The answer for
// each marker is exactly whether position(text, marker) > 0.
//
// Meant to be a constexpr constant built from literals. The first and second
// bytes of every marker are kept once per lane of a 16-byte group, so that a
// group of starts is compared with them directly.
template <std::size_t N>
class MarkerSet {
  static_assert(N >= 1 && N <= 32, "1 to 32 markers: one bit each");

 public:
  // Markers of at least 2 bytes each; the bytes they view must outlive the
  // set (literals do).
  constexpr explicit MarkerSet(const std::string_view (&markers)[N]) {
    shortest_ = markers[0].size();
    for (std::size_t k = 0; k < N; ++k) {
      if (markers[k].size() < 2)
        throw std::invalid_argument("MarkerSet: a marker of 2 bytes or more");
      if (markers[k].size() < shortest_) shortest_ = markers[k].size();
      markers_[k] = markers[k];
      std::array<unsigned char, 8> head{};
      for (std::size_t j = 0; j < head.size() && j < markers[k].size(); ++j) {
        head[j] = static_cast<unsigned char>(markers[k][j]);
      }
      heads_[k] = std::bit_cast<std::uint64_t>(head);
      pairs_[k] = std::bit_cast<std::uint16_t>(std::array<unsigned char, 2>{head[0], head[1]});
      for (std::size_t e = 0; e < k; ++e) {
        if (pairs_[e] == pairs_[k]) pairsDistinct_ = false;
      }
      firstBytes_[k].fill(static_cast<unsigned char>(markers[k][0]));
      secondBytes_[k].fill(static_cast<unsigned char>(markers[k][1]));
    }
    startingWith_.fill(static_cast<std::uint8_t>(N));
    for (std::size_t k = 0; k < N; ++k) {
      std::uint8_t& start = startingWith_[static_cast<unsigned char>(markers[k][0])];
      if (start != N) firstBytesDistinct_ = false;
      start = static_cast<std::uint8_t>(k);
    }
  }

  static constexpr unsigned bit(std::size_t k) noexcept { return 1u << k; }

  // The markers' first and second bytes, each repeated in the 16 lanes of a
  // group, for a search of another kind (passing over items without them).
  constexpr groups::MarkerLanes lanes() const noexcept {
    return {firstBytes_.data(), secondBytes_.data(), N};
  }

  // Bit k is set when the k-th marker (in the order given) occurs in text.
  // Expanded where it is called, in the loop that asks it for every item.
  [[gnu::always_inline]] unsigned heldBy(std::string_view text) const noexcept;

  std::string_view marker(std::size_t k) const noexcept { return markers_[k]; }

  // The first two bytes of marker k as one number, as a load of two bytes
  // from memory gives them.
  std::uint16_t pair(std::size_t k) const noexcept { return pairs_[k]; }
  // No two markers begin with the same two bytes: at most one can stand at
  // a place.
  constexpr bool pairsDistinct() const noexcept { return pairsDistinct_; }
  // No two markers begin with the same byte: at most one can stand at a
  // place, and startingWith tells which.
  constexpr bool firstBytesDistinct() const noexcept { return firstBytesDistinct_; }
  // The marker that begins with byte (the last of them), N where none does.
  std::size_t startingWith(unsigned char byte) const noexcept { return startingWith_[byte]; }

  // Whether marker k stands at bytes, which hold at least its length. A
  // marker of 8 bytes or more is compared first as one word of its first 8
  // bytes (a candidate usually differs there), then the rest byte by byte;
  // a shorter one byte by byte. A library call would cost more than either.
  bool standsAt(const unsigned char* bytes, std::size_t k) const noexcept {
    const std::string_view marker = markers_[k];
    std::size_t j = 0;
    if (marker.size() >= 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes, 8);
      if (word != heads_[k]) return false;
      j = 8;
    }
    for (; j < marker.size(); ++j) {
      if (bytes[j] != static_cast<unsigned char>(marker[j])) return false;
    }
    return true;
  }

 private:
  // The markers not yet held that stand in full at `at`, added to held.
  void confirm(const unsigned char* bytes, std::size_t n, std::size_t at,
               unsigned& held) const noexcept {
    for (std::size_t k = 0; k < N; ++k) {
      const std::string_view marker = markers_[k];
      if ((held & bit(k)) == 0 && at + marker.size() <= n && standsAt(bytes + at, k)) {
        held |= bit(k);
      }
    }
  }

  std::array<std::string_view, N> markers_{};
  // The first 8 bytes of each marker as a word, as a load of them from
  // memory gives it (fewer, and zeros after them, for a shorter one).
  std::array<std::uint64_t, N> heads_{};
  std::array<std::uint16_t, N> pairs_{};
  bool pairsDistinct_ = true;
  bool firstBytesDistinct_ = true;
  std::array<std::uint8_t, 256> startingWith_{};
  std::size_t shortest_ = 0;
  // The first and the second byte of each marker, once per lane of a group.
  alignas(16) std::array<groups::Lanes, N> firstBytes_{};
  alignas(16) std::array<groups::Lanes, N> secondBytes_{};
};

template <std::size_t N>
inline unsigned MarkerSet<N>::heldBy(std::string_view text) const noexcept {
  const std::size_t n = text.size();
  if (n < shortest_) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  constexpr unsigned kAll = N == 32 ? ~0u : bit(N) - 1;
  unsigned held = 0;
  // The starts where the first two bytes of some marker stand, each then
  // confirmed in full; no marker begins after n - shortest_.
  groups::forEachPairWhere(
      bytes, n, n - shortest_ + 1,
      [this](auto here, auto next) {
        auto hits = groups::equals(here, firstBytes_[0]) & groups::equals(next, secondBytes_[0]);
        for (std::size_t k = 1; k < N; ++k) {
          hits |= groups::equals(here, firstBytes_[k]) & groups::equals(next, secondBytes_[k]);
        }
        return hits;
      },
      [&](std::size_t at) {
        confirm(bytes, n, at, held);
        return held != kAll;
      });
  return held;
}

}  // namespace folvane

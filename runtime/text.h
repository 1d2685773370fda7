// Texts: byte strings of 0 to 32,767 bytes that carry their length, and the
// operations with which the program searches and cuts them.
//
// Every operation is a function of its arguments and yields a new text.
// Positions are 1-based; a pattern that does not occur has the position 0.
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

int length(std::string_view text) noexcept;

// Byte-wise comparison of unsigned values; the longer text is greater when
// one is a prefix of the other.
std::strong_ordering compareText(std::string_view a, std::string_view b) noexcept;

// A copy of bytes as a new text; error 14 when there is no memory for it.
Text makeText(std::string_view bytes, CallSite site = CallSite::current());

// The first and second bytes of `count` markers, each repeated in the 16
// lanes of a group.
struct MarkerLanes {
  const std::array<unsigned char, 16>* first;
  const std::array<unsigned char, 16>* second;
  std::size_t count;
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
      firstBytes_[k].fill(static_cast<unsigned char>(markers[k][0]));
      secondBytes_[k].fill(static_cast<unsigned char>(markers[k][1]));
    }
  }

  static constexpr unsigned bit(std::size_t k) noexcept { return 1u << k; }

  // The markers' first and second bytes, each repeated in the 16 lanes of a
  // group, for a search of another kind (passing over items without them).
  constexpr MarkerLanes lanes() const noexcept {
    return {firstBytes_.data(), secondBytes_.data(), N};
  }

  // Bit k is set when the k-th marker (in the order given) occurs in text.
  // Expanded where it is called, in the loop that asks it for every item.
  [[gnu::always_inline]] unsigned heldBy(std::string_view text) const noexcept;

 private:
  // The markers not yet held that stand in full at `at`, added to held.
  void confirm(const unsigned char* bytes, std::size_t n, std::size_t at,
               unsigned& held) const noexcept {
    for (std::size_t k = 0; k < N; ++k) {
      const std::string_view marker = markers_[k];
      if ((held & bit(k)) == 0 && at + marker.size() <= n && standsAt(bytes + at, marker)) {
        held |= bit(k);
      }
    }
  }

  // Byte by byte: a candidate usually differs in its first bytes, and a
  // library call would cost more than the loop.
  static bool standsAt(const unsigned char* bytes, std::string_view marker) noexcept {
    for (std::size_t j = 0; j < marker.size(); ++j) {
      if (bytes[j] != static_cast<unsigned char>(marker[j])) return false;
    }
    return true;
  }

  // Whether the first two bytes of some marker stand at `at` (at + 1 < n).
  bool candidateAt(const unsigned char* bytes, std::size_t at) const noexcept {
    for (std::size_t k = 0; k < N; ++k) {
      if (bytes[at] == firstBytes_[k][0] && bytes[at + 1] == secondBytes_[k][0]) {
        return true;
      }
    }
    return false;
  }

  std::array<std::string_view, N> markers_{};
  std::size_t shortest_ = 0;
  // The first and the second byte of each marker, once per lane of a group.
  using Lanes = std::array<unsigned char, 16>;
  alignas(16) std::array<Lanes, N> firstBytes_{};
  alignas(16) std::array<Lanes, N> secondBytes_{};
};

template <std::size_t N>
inline unsigned MarkerSet<N>::heldBy(std::string_view text) const noexcept {
  const std::size_t n = text.size();
  if (n < shortest_) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t lastStart = n - shortest_;  // no marker begins after it
  constexpr unsigned kAll = N == 32 ? ~0u : bit(N) - 1;
  unsigned held = 0;
#if defined(__GNUC__) && defined(__SSE2__)
  // Sixteen starts at a time. A group of starts from..from+15 compares the
  // bytes from..from+15 (here) and from+1..from+16 (next) with the first and
  // second bytes of every marker; each lane where both agree is confirmed.
  // Starts before `begin` (looked at already) and past lastStart are
  // dropped.
  using Bytes16 = unsigned char __attribute__((vector_size(16)));
  using Words2 = std::uint64_t __attribute__((vector_size(16)));
  using Char16 = char __attribute__((vector_size(16)));
  constexpr std::size_t kLanes = 16;
  const auto scanGroup = [&](Bytes16 here, Bytes16 next, std::size_t from, std::size_t begin) {
    Bytes16 hits = {};
    for (std::size_t k = 0; k < N; ++k) {
      Bytes16 first;
      Bytes16 second;
      std::memcpy(&first, firstBytes_[k].data(), kLanes);
      std::memcpy(&second, secondBytes_[k].data(), kLanes);
      hits |= reinterpret_cast<Bytes16>((here == first) & (next == second));
    }
    auto lanes = static_cast<unsigned>(__builtin_ia32_pmovmskb128(reinterpret_cast<Char16>(hits)));
    lanes &= ~((1u << (begin - from)) - 1);
    if (lastStart - from < kLanes - 1) lanes &= (2u << (lastStart - from)) - 1;
    for (; lanes != 0 && held != kAll; lanes &= lanes - 1) {
      confirm(bytes, n, from + static_cast<std::size_t>(__builtin_ctz(lanes)), held);
    }
  };
  if (n >= kLanes + 1) {
    // Groups loaded straight from the text; the last one is moved back to
    // end at the text's last byte.
    const auto groupAt = [&](std::size_t from, std::size_t begin) {
      Bytes16 here;
      Bytes16 next;
      std::memcpy(&here, bytes + from, kLanes);
      std::memcpy(&next, bytes + from + 1, kLanes);
      scanGroup(here, next, from, begin);
    };
    std::size_t begin = 0;
    for (; begin + kLanes + 1 <= n && held != kAll; begin += kLanes) groupAt(begin, begin);
    if (begin <= lastStart && held != kAll) groupAt(n - kLanes - 1, begin);
    return held;
  }
  if (n >= 8 && std::endian::native == std::endian::little) {
    // A text of 8 to 16 bytes is one group, built in registers from its
    // first and its last 8 bytes, with zeros after its end. (Copying it to
    // a padded array instead would stall the loads on the copy's stores.)
    std::uint64_t low;
    std::uint64_t high;
    std::memcpy(&low, bytes, 8);
    std::memcpy(&high, bytes + n - 8, 8);
    high = n == 8 ? 0 : high >> (8 * (16 - n));  // bytes 8..n-1
    const Words2 here = {low, high};
    const Words2 next = {(low >> 8) | (high << 56), high >> 8};
    scanGroup(reinterpret_cast<Bytes16>(here), reinterpret_cast<Bytes16>(next), 0, 0);
    return held;
  }
#endif
  for (std::size_t at = 0; at <= lastStart && held != kAll; ++at) {
    if (candidateAt(bytes, at)) confirm(bytes, n, at, held);
  }
  return held;
}

}  // namespace folvane

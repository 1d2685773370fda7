// Searches that test sixteen bytes at a time. A test is written once, as a
// generic callable of == < & | that works on one byte and on a group of
// sixteen (a compiler vector, whose comparisons give a lane mask): the
// search runs it on groups where the compiler offers vectors (and on the
// bytes of a text too short for a group), and byte by byte in a plain loop
// otherwise. Both give the same answer; the tests hold the one against the
// other.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define FOLVANE_BYTE_GROUPS 1
#else
#define FOLVANE_BYTE_GROUPS 0
#endif

namespace folvane::groups {

inline constexpr std::size_t kLanes = 16;

// A byte repeated in the sixteen lanes of a group: one of the two bytes that
// a pair search compares with (the first and second byte of a marker).
using Lanes = std::array<unsigned char, kLanes>;

// The first and second bytes of `count` markers, each in the lanes of a
// group.
struct MarkerLanes {
  const Lanes* first;
  const Lanes* second;
  std::size_t count;
};

// The plain loops, the fallback of the group searches below: the index of
// the first i in [0, n) at which test(p[i]) holds, or n.
template <typename Test>
std::size_t plainFirstWhere(const unsigned char* p, std::size_t n, Test test) {
  for (std::size_t i = 0; i < n; ++i) {
    if (test(p[i])) return i;
  }
  return n;
}

// The same for a test of a byte and the byte after it: test(p[i], p[i+1]).
// p[n] is read.
template <typename Test>
std::size_t plainFirstPairWhere(const unsigned char* p, std::size_t n, Test test) {
  for (std::size_t i = 0; i < n; ++i) {
    if (test(p[i], p[i + 1])) return i;
  }
  return n;
}

// The index of the last i in [0, n) at which test(p[i]) holds, or n when
// there is none; the plain loop of lastWhere below.
template <typename Test>
std::size_t plainLastWhere(const unsigned char* p, std::size_t n, Test test) {
  for (std::size_t i = n; i > 0; --i) {
    if (test(p[i - 1])) return i - 1;
  }
  return n;
}

// One bit per lane of a lane mask (lanes of all ones or all zeros), lane 0
// in bit 0, gathered with plain integer operations. What the host's own
// instruction gives, where there is one.
inline unsigned portableLaneBits(const void* mask) noexcept {
  // The top bit of each byte of a word, gathered into its top byte.
  constexpr std::uint64_t kTopBits = 0x8080808080808080u;
  constexpr std::uint64_t kGather = 0x0002040810204081u;
  std::uint64_t low;
  std::uint64_t high;
  std::memcpy(&low, mask, 8);
  std::memcpy(&high, static_cast<const char*>(mask) + 8, 8);
  const auto lowBits = static_cast<unsigned>(((low & kTopBits) * kGather) >> 56);
  const auto highBits = static_cast<unsigned>(((high & kTopBits) * kGather) >> 56);
  return lowBits | highBits << 8;
}

#if FOLVANE_BYTE_GROUPS

using Group = unsigned char __attribute__((vector_size(16)));

inline Group load(const unsigned char* p) noexcept {
  Group group;
  std::memcpy(&group, p, sizeof group);
  return group;
}

// The lane mask of a comparison of groups as 16 bits, lane 0 in bit 0.
template <typename Mask>
inline unsigned laneBits(Mask hits) noexcept {
  static_assert(sizeof(Mask) == kLanes);
#if defined(__SSE2__)
  using Char16 = char __attribute__((vector_size(16)));
  return static_cast<unsigned>(__builtin_ia32_pmovmskb128(reinterpret_cast<Char16>(hits)));
#else
  return portableLaneBits(&hits);
#endif
}

#endif

// Whether `here` (a byte or a group) equals the byte of `lanes`, lane by
// lane.
template <typename Bytes>
inline auto equals(Bytes here, const Lanes& lanes) noexcept {
#if FOLVANE_BYTE_GROUPS
  if constexpr (std::is_same_v<Bytes, Group>) {
    return here == load(lanes.data());
  } else
#endif
  {
    // An int, not a bool, so that tests combine it with & and | alike.
    return static_cast<int>(here == lanes[0]);
  }
}

// The index of the first i in [0, n) at which test(p[i]) holds, or n. The
// last group may read up to 15 bytes past p[n - 1]; they must be readable
// (a buffer's padding), and what the test finds there is not taken.
template <typename Test>
std::size_t firstWhere(const unsigned char* p, std::size_t n, Test test) {
#if FOLVANE_BYTE_GROUPS
  for (std::size_t i = 0; i < n; i += kLanes) {
    const unsigned bits = laneBits(test(load(p + i)));
    if (bits != 0) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(bits));
      return at < n ? at : n;
    }
  }
  return n;
#else
  return plainFirstWhere(p, n, test);
#endif
}

// The index of the last i in [0, n) at which test(p[i]) holds, or n when
// there is none. Reads only p[0, n): groups that end at n, n - 16, ...,
// then the bytes before the last whole group one by one.
template <typename Test>
std::size_t lastWhere(const unsigned char* p, std::size_t n, Test test) {
#if FOLVANE_BYTE_GROUPS
  std::size_t end = n;
  for (; end >= kLanes; end -= kLanes) {
    const unsigned bits = laneBits(test(load(p + end - kLanes)));
    if (bits != 0) return end - kLanes + static_cast<std::size_t>(std::bit_width(bits) - 1);
  }
  const std::size_t at = plainLastWhere(p, end, test);
  return at == end ? n : at;
#else
  return plainLastWhere(p, n, test);
#endif
}

// The index of the first i in [0, n) at which test(p[i], p[i + 1]) holds,
// or n. p[n] is read; the last group may read up to 16 bytes past p[n - 1],
// which must be readable.
template <typename Test>
std::size_t firstPairWhere(const unsigned char* p, std::size_t n, Test test) {
#if FOLVANE_BYTE_GROUPS
  for (std::size_t i = 0; i < n; i += kLanes) {
    const unsigned bits = laneBits(test(load(p + i), load(p + i + 1)));
    if (bits != 0) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(bits));
      return at < n ? at : n;
    }
  }
  return n;
#else
  return plainFirstPairWhere(p, n, test);
#endif
}

// Calls hit(i), in order, for every start i in [0, starts) at which
// test(p[i], p[i + 1]) holds, for as long as hit returns true. Reads only
// p[0, n), so starts < n. A text of 17 bytes or more is read in groups
// loaded straight from it, the last one moved back to end at its last
// byte; a text of 8 to 16 bytes is one group built in registers from its
// first and last 8 bytes, with zeros after its end (copying it to a padded
// array instead would stall the loads on the copy's stores).
template <typename Test, typename Hit>
[[gnu::always_inline]] inline void forEachPairWhere(const unsigned char* p, std::size_t n,
                                                    std::size_t starts, Test test, Hit hit) {
  if (starts == 0) return;
#if FOLVANE_BYTE_GROUPS
  const std::size_t last = starts - 1;
  // Hits of the group of starts from..from+15; those before `begin` (looked
  // at already) and past `last` are dropped. False when hit said stop.
  const auto group = [&](Group here, Group next, std::size_t from, std::size_t begin) {
    auto bits = laneBits(test(here, next));
    bits &= ~((1u << (begin - from)) - 1);
    if (last - from < kLanes - 1) bits &= (2u << (last - from)) - 1;
    for (; bits != 0; bits &= bits - 1) {
      if (!hit(from + static_cast<std::size_t>(std::countr_zero(bits)))) return false;
    }
    return true;
  };
  if (n >= kLanes + 1) {
    std::size_t begin = 0;
    for (; begin + kLanes + 1 <= n; begin += kLanes) {
      if (!group(load(p + begin), load(p + begin + 1), begin, begin)) return;
    }
    if (begin <= last) group(load(p + n - kLanes - 1), load(p + n - kLanes), n - kLanes - 1, begin);
    return;
  }
  if (n >= 8) {
    using Words2 = std::uint64_t __attribute__((vector_size(16)));
    std::uint64_t low;
    std::uint64_t high;
    std::memcpy(&low, p, 8);
    std::memcpy(&high, p + n - 8, 8);
    high = n == 8 ? 0 : high >> (8 * (16 - n));  // bytes 8..n-1
    const Words2 here = {low, high};
    const Words2 next = {(low >> 8) | (high << 56), high >> 8};
    group(reinterpret_cast<Group>(here), reinterpret_cast<Group>(next), 0, 0);
    return;
  }
#endif
  // Short texts, and every text where groups are not offered.
  for (std::size_t i = 0; i < starts; ++i) {
    if (test(p[i], p[i + 1]) && !hit(i)) return;
  }
}

}  // namespace folvane::groups

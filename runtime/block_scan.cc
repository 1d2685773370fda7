#include "runtime/block_scan.h"

#include <atomic>
#include <cstring>

namespace folvane {

namespace {

using block_scan_detail::Way;

// What every way gathers for a group of 64 bytes, in masks of one bit a
// byte: the candidates with every line feed among them, the separators,
// and the carriage returns that a line feed follows. Each line feed right
// after a carriage return (of this group or, by `carry`, of the group
// before) is then taken out of the candidates; bits at and past n are
// cleared by `keep`.
inline void storeGroup(std::uint64_t candidates, std::uint64_t separators, std::uint64_t lineEnds,
                       std::uint64_t& carry, std::uint64_t keep, std::uint64_t* separatorOut,
                       std::uint64_t* candidateOut) {
  *candidateOut = candidates & ~((lineEnds << 1) | carry) & keep;
  *separatorOut = separators & keep;
  carry = lineEnds >> 63;
}

// The bits of the group at w that lie before n.
inline std::uint64_t keptBits(std::size_t w, std::size_t n) {
  const std::size_t rest = n - w * 64;
  return rest >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << rest) - 1;
}

template <std::size_t K>
void plainScan(const std::uint8_t* p, std::size_t n, groups::MarkerLanes markers,
               std::uint64_t* separators, std::uint64_t* candidates) {
  std::uint64_t carry = 0;
  for (std::size_t w = 0; w < mapWords(n); ++w) {
    std::uint64_t cands = 0, seps = 0, lineEnds = 0;
    for (std::size_t j = 0; j < 64; ++j) {
      const std::uint8_t here = p[w * 64 + j];
      const std::uint8_t next = p[w * 64 + j + 1];
      bool candidate = here == 0 || here == 26 || here == 34 || here == 10;
      for (std::size_t k = 0; k < K; ++k) {
        candidate |= here == markers.first[k][0] && next == markers.second[k][0];
      }
      const std::uint64_t bit = std::uint64_t{1} << j;
      if (candidate) cands |= bit;
      if (here == 13 || here == 44) seps |= bit;
      if (here == 13 && next == 10) lineEnds |= bit;
    }
    storeGroup(cands, seps, lineEnds, carry, keptBits(w, n), separators + w, candidates + w);
  }
}

#if FOLVANE_BYTE_GROUPS && (defined(__x86_64__) || defined(__i386__))
#define FOLVANE_SCAN_GROUPS 1

// Sixteen bytes at a time in SSE2 registers (the baseline of x86-64).
template <std::size_t K>
[[gnu::target("sse2")]] void sse2Scan(const std::uint8_t* p, std::size_t n,
                                      groups::MarkerLanes markers, std::uint64_t* separators,
                                      std::uint64_t* candidates) {
  using Group = unsigned char __attribute__((vector_size(16)));
  using GroupChars = char __attribute__((vector_size(16)));
  Group first[K];
  Group second[K];
  for (std::size_t k = 0; k < K; ++k) {
    first[k] = Group{} + markers.first[k][0];
    second[k] = Group{} + markers.second[k][0];
  }
  const auto bitsOf = [](auto lanes) {
    return static_cast<std::uint64_t>(
        static_cast<unsigned>(__builtin_ia32_pmovmskb128(reinterpret_cast<GroupChars>(lanes))));
  };
  std::uint64_t carry = 0;
  for (std::size_t w = 0; w < mapWords(n); ++w) {
    std::uint64_t cands = 0, seps = 0, lineEnds = 0;
    for (std::size_t part = 0; part < 4; ++part) {
      Group here;
      Group next;
      std::memcpy(&here, p + w * 64 + part * 16, sizeof here);
      std::memcpy(&next, p + w * 64 + part * 16 + 1, sizeof next);
      auto hits = (here == 0) | (here == 26) | (here == 34) | (here == 10);
      for (std::size_t k = 0; k < K; ++k) hits |= (here == first[k]) & (next == second[k]);
      const auto cr = here == 13;
      const unsigned shift = static_cast<unsigned>(part * 16);
      cands |= bitsOf(hits) << shift;
      seps |= bitsOf(cr | (here == 44)) << shift;
      lineEnds |= bitsOf(cr & (next == 10)) << shift;
    }
    storeGroup(cands, seps, lineEnds, carry, keptBits(w, n), separators + w, candidates + w);
  }
}

// Thirty-two bytes at a time in AVX2 registers. Written out in full, with
// nothing called that is not expanded here: code outside this function is
// built for the baseline processor and must not see these registers.
//
// A byte is told by a table look-up on its low four bits (vpshufb; a byte
// of 128 or more looks up 0): it is the one byte of a table's set with
// those low bits exactly when the table's entry is the byte itself. Every
// entry that stands for no byte holds a value whose low bits differ from
// its index, so no byte equals it. Two tables of that kind:
// - the separators, 13 and 44;
// - the starts: the bytes 0, 10 and 34, 13 (for a carriage return that a
//   line feed follows) and each marker's first byte, with two more tables
//   on the same index: the byte that must come after it, and whether any
//   byte may (for 0, 10 and 34).
// Byte 26 shares its low bits with 10 and is compared on its own. The
// starts and byte 26 go to one mask a half, the separators to another. No
// marker begins with 13 or 44, so the bits of the first mask that stand on
// separators are the line ends, and every other bit of it is a candidate.
//
// Markers that do not fit the tables (a first byte of 128 or more, or 13
// or 44, or one whose low bits 0, 10, 34, 13 or another marker's first
// byte has, unless the two begin with the same two bytes) are compared
// each on its own by the second loop: 2K compares a half.
template <std::size_t K>
[[gnu::target("avx2")]] void avx2Scan(const std::uint8_t* p, std::size_t n,
                                      groups::MarkerLanes markers, std::uint64_t* separators,
                                      std::uint64_t* candidates) {
  using Wide = unsigned char __attribute__((vector_size(32)));
  using WideChars = char __attribute__((vector_size(32)));
  constexpr Wide kByteRuleTable = {0x00, 0x00, 0x22, 0x02, 0x05, 0x04, 0x07, 0x06, 0x09, 0x08, 0x0A,
                                   0x0A, 0x0D, 0x0C, 0x0F, 0x0E, 0x00, 0x00, 0x22, 0x02, 0x05, 0x04,
                                   0x07, 0x06, 0x09, 0x08, 0x0A, 0x0A, 0x0D, 0x0C, 0x0F, 0x0E};
  constexpr Wide kAnySecondTable = {0xFF, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0,
                                    0xFF, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0};
  constexpr Wide kSeparatorTable = {0x01, 0x00, 0x03, 0x02, 0x05, 0x04, 0x07, 0x06,
                                    0x09, 0x08, 0x0B, 0x0A, 0x2C, 0x0D, 0x0F, 0x0E,
                                    0x01, 0x00, 0x03, 0x02, 0x05, 0x04, 0x07, 0x06,
                                    0x09, 0x08, 0x0B, 0x0A, 0x2C, 0x0D, 0x0F, 0x0E};
  // The pairs' tables, 16 entries repeated in both halves.
  alignas(32) unsigned char firstTable[32];
  alignas(32) unsigned char secondTable[32];
  for (unsigned j = 0; j < 16; ++j) {
    firstTable[j] = static_cast<unsigned char>(j ^ 1);
    secondTable[j] = 0;
  }
  firstTable[0] = 0;
  firstTable[2] = 34;
  firstTable[10] = 10;
  firstTable[13] = 13;
  secondTable[13] = 10;
  bool fit = true;
  for (std::size_t k = 0; k < K; ++k) {
    const unsigned char f = markers.first[k][0];
    const unsigned char s = markers.second[k][0];
    const unsigned at = f & 15u;
    const bool free = firstTable[at] == (at ^ 1);
    const bool same = firstTable[at] == f && secondTable[at] == s;
    if (f >= 128 || f == 13 || f == 44 || (!free && !same)) fit = false;
    firstTable[at] = f;
    secondTable[at] = s;
  }
  std::memcpy(firstTable + 16, firstTable, 16);
  std::memcpy(secondTable + 16, secondTable, 16);
  const std::size_t words = mapWords(n);
  std::uint64_t carry = 0;
  if (fit) {
    Wide firsts;
    Wide seconds;
    std::memcpy(&firsts, firstTable, sizeof firsts);
    std::memcpy(&seconds, secondTable, sizeof seconds);
    for (std::size_t w = 0; w < words; ++w) {
      std::uint64_t marks = 0, seps = 0;
      for (std::size_t part = 0; part < 2; ++part) {
        Wide here;
        Wide next;
        std::memcpy(&here, p + w * 64 + part * 32, sizeof here);
        std::memcpy(&next, p + w * 64 + part * 32 + 1, sizeof next);
        const WideChars index = reinterpret_cast<WideChars>(here);
        const Wide firstLooked = reinterpret_cast<Wide>(
            __builtin_ia32_pshufb256(reinterpret_cast<WideChars>(firsts), index));
        const Wide secondLooked = reinterpret_cast<Wide>(
            __builtin_ia32_pshufb256(reinterpret_cast<WideChars>(seconds), index));
        const Wide anyLooked = reinterpret_cast<Wide>(
            __builtin_ia32_pshufb256(reinterpret_cast<WideChars>(kAnySecondTable), index));
        const Wide separatorLooked = reinterpret_cast<Wide>(
            __builtin_ia32_pshufb256(reinterpret_cast<WideChars>(kSeparatorTable), index));
        const auto hits =
            ((firstLooked == here) & ((secondLooked == next) | anyLooked)) | (here == 26);
        const unsigned shift = static_cast<unsigned>(part * 32);
        marks |= static_cast<std::uint64_t>(static_cast<unsigned>(
                     __builtin_ia32_pmovmskb256(reinterpret_cast<WideChars>(hits))))
                 << shift;
        seps |= static_cast<std::uint64_t>(static_cast<unsigned>(__builtin_ia32_pmovmskb256(
                    reinterpret_cast<WideChars>(separatorLooked == here))))
                << shift;
      }
      const std::uint64_t lineEnds = marks & seps;
      candidates[w] = marks & ~(seps | (lineEnds << 1) | carry);
      separators[w] = seps;
      carry = lineEnds >> 63;
    }
  } else {
    Wide first[K];
    Wide second[K];
    for (std::size_t k = 0; k < K; ++k) {
      first[k] = Wide{} + markers.first[k][0];
      second[k] = Wide{} + markers.second[k][0];
    }
    for (std::size_t w = 0; w < words; ++w) {
      std::uint64_t cands = 0, seps = 0, lineEnds = 0;
      for (std::size_t part = 0; part < 2; ++part) {
        Wide here;
        Wide next;
        std::memcpy(&here, p + w * 64 + part * 32, sizeof here);
        std::memcpy(&next, p + w * 64 + part * 32 + 1, sizeof next);
        const Wide looked = reinterpret_cast<Wide>(__builtin_ia32_pshufb256(
            reinterpret_cast<WideChars>(kByteRuleTable), reinterpret_cast<WideChars>(here)));
        auto hits = (looked == here) | (here == 26);
        for (std::size_t k = 0; k < K; ++k) hits |= (here == first[k]) & (next == second[k]);
        const auto cr = here == 13;
        const unsigned shift = static_cast<unsigned>(part * 32);
        cands |= static_cast<std::uint64_t>(static_cast<unsigned>(
                     __builtin_ia32_pmovmskb256(reinterpret_cast<WideChars>(hits))))
                 << shift;
        seps |= static_cast<std::uint64_t>(static_cast<unsigned>(
                    __builtin_ia32_pmovmskb256(reinterpret_cast<WideChars>(cr | (here == 44)))))
                << shift;
        lineEnds |= static_cast<std::uint64_t>(static_cast<unsigned>(
                        __builtin_ia32_pmovmskb256(reinterpret_cast<WideChars>(cr & (next == 10)))))
                    << shift;
      }
      candidates[w] = cands & ~((lineEnds << 1) | carry);
      separators[w] = seps;
      carry = lineEnds >> 63;
    }
  }
  // The bits at and past n, of the last word only.
  if (words != 0) {
    const std::uint64_t keep = keptBits(words - 1, n);
    candidates[words - 1] &= keep;
    separators[words - 1] &= keep;
  }
}

bool processorHasAvx2() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}
#else
#define FOLVANE_SCAN_GROUPS 0
#endif

using Scan = void (*)(const std::uint8_t*, std::size_t, groups::MarkerLanes, std::uint64_t*,
                      std::uint64_t*);
using Scans = std::array<Scan, 4>;

constexpr Scans kPlainScans = {plainScan<1>, plainScan<2>, plainScan<3>, plainScan<4>};
#if FOLVANE_SCAN_GROUPS
constexpr Scans kSse2Scans = {sse2Scan<1>, sse2Scan<2>, sse2Scan<3>, sse2Scan<4>};
constexpr Scans kAvx2Scans = {avx2Scan<1>, avx2Scan<2>, avx2Scan<3>, avx2Scan<4>};
#endif

const Scans& scansOf(Way way) {
  switch (way) {
#if FOLVANE_SCAN_GROUPS
    case Way::sse2:
      return kSse2Scans;
    case Way::avx2:
      return kAvx2Scans;
#endif
    default:
      return kPlainScans;
  }
}

Way bestWay() noexcept {
  if (block_scan_detail::offered(Way::avx2)) return Way::avx2;
  if (block_scan_detail::offered(Way::sse2)) return Way::sse2;
  return Way::plain;
}

// The scans of the program's way. Until the first scan they are the ones
// that choose the way: each puts the chosen way's scans in place, then
// scans by it. The table is set up before anything runs (constant
// initialisation), so a scan from another file's static initialiser finds
// it ready. Its places are atomic only so that two first scans at once are
// no race; a relaxed load is a plain load.
template <std::size_t K>
void chooseWayAndScan(const std::uint8_t* p, std::size_t n, groups::MarkerLanes markers,
                      std::uint64_t* separators, std::uint64_t* candidates);

constinit std::array<std::atomic<Scan>, 4> gScans = {chooseWayAndScan<1>, chooseWayAndScan<2>,
                                                     chooseWayAndScan<3>, chooseWayAndScan<4>};

template <std::size_t K>
void chooseWayAndScan(const std::uint8_t* p, std::size_t n, groups::MarkerLanes markers,
                      std::uint64_t* separators, std::uint64_t* candidates) {
  const Scans& chosen = scansOf(bestWay());
  for (std::size_t k = 0; k < gScans.size(); ++k) {
    gScans[k].store(chosen[k], std::memory_order_relaxed);
  }
  chosen[K - 1](p, n, markers, separators, candidates);
}

// No candidates and no separators: more than 4 markers, or none.
void scanNothing(std::size_t n, std::uint64_t* separators, std::uint64_t* candidates) {
  std::memset(separators, 0, mapWords(n) * sizeof *separators);
  std::memset(candidates, 0, mapWords(n) * sizeof *candidates);
}

}  // namespace

namespace block_scan_detail {

bool offered(Way way) noexcept {
  switch (way) {
    case Way::plain:
      return true;
#if FOLVANE_SCAN_GROUPS
    case Way::sse2:
      return true;
    case Way::avx2: {
      static const bool offered = processorHasAvx2();
      return offered;
    }
#endif
    default:
      return false;
  }
}

void scanBlock(Way way, const std::uint8_t* p, std::size_t n, groups::MarkerLanes markers,
               std::uint64_t* separators, std::uint64_t* candidates) {
  if (markers.count - 1 >= 4) return scanNothing(n, separators, candidates);
  scansOf(way)[markers.count - 1](p, n, markers, separators, candidates);
}

}  // namespace block_scan_detail

void scanBlock(const std::uint8_t* p, std::size_t n, groups::MarkerLanes markers,
               std::uint64_t* separators, std::uint64_t* candidates) {
  if (markers.count - 1 >= gScans.size()) return scanNothing(n, separators, candidates);
  gScans[markers.count - 1].load(std::memory_order_relaxed)(p, n, markers, separators, candidates);
}

}  // namespace folvane

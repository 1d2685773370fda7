#include "runtime/block_scan.h"

#include <atomic>
#include <cstring>

#if FOLVANE_BYTE_GROUPS && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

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

// The tables of the AVX2 and AVX-512 ways. A byte is told by a table
// look-up on its low four bits (vpshufb, 16 entries, the same in each lane
// of 16 bytes; a byte of 128 or more looks up 0): it is the one byte of a
// table's set with those low bits exactly when the table's entry is the
// byte itself. Every entry that stands for no byte holds a value whose low
// bits differ from its index, so no byte equals it. Two tables of that
// kind:
// - the separators, 13 and 44;
// - the starts: the bytes 0, 10 and 34, 13 (for a carriage return that a
//   line feed follows) and each marker's first byte, with two more tables
//   on the same index: the byte that must come after it, and whether any
//   byte may (for 0, 10 and 34).
// Byte 26 shares its low bits with 10 and is compared on its own. The
// starts and byte 26 go to one mask, the separators to another. No marker
// begins with 13 or 44, so the bits of the first mask that stand on
// separators are the line ends, and every other bit of it is a candidate.
//
// Markers that do not fit the tables (a first byte of 128 or more, or 13
// or 44, or one whose low bits 0, 10, 34, 13 or another marker's first
// byte has, unless the two begin with the same two bytes) are compared
// each on its own by a second loop: 2K compares a group, with the rule's
// bytes 0, 10 and 34 told by one more table.
constexpr unsigned char kSeparatorTable[16] = {0x01, 0x00, 0x03, 0x02, 0x05, 0x04, 0x07, 0x06,
                                               0x09, 0x08, 0x0B, 0x0A, 0x2C, 0x0D, 0x0F, 0x0E};
constexpr unsigned char kAnySecondTable[16] = {0xFF, 0, 0xFF, 0, 0, 0, 0, 0,
                                               0,    0, 0xFF, 0, 0, 0, 0, 0};
constexpr unsigned char kByteRuleTable[16] = {0x00, 0x00, 0x22, 0x02, 0x05, 0x04, 0x07, 0x06,
                                              0x09, 0x08, 0x0A, 0x0A, 0x0D, 0x0C, 0x0F, 0x0E};

// The starts' table and the table of the bytes after them, for K markers,
// and whether the markers fit them. Expanded into each way: as a call of
// its own it cost the AVX2 way's loop one more instruction a group.
struct PairTables {
  unsigned char first[16];
  unsigned char second[16];
  bool fit;
};

template <std::size_t K>
[[gnu::always_inline]] inline PairTables pairTablesOf(groups::MarkerLanes markers) {
  PairTables tables{};
  for (unsigned j = 0; j < 16; ++j) tables.first[j] = static_cast<unsigned char>(j ^ 1);
  tables.first[0] = 0;
  tables.first[2] = 34;
  tables.first[10] = 10;
  tables.first[13] = 13;
  tables.second[13] = 10;
  tables.fit = true;
  for (std::size_t k = 0; k < K; ++k) {
    const unsigned char f = markers.first[k][0];
    const unsigned char s = markers.second[k][0];
    const unsigned at = f & 15u;
    const bool free = tables.first[at] == (at ^ 1);
    const bool same = tables.first[at] == f && tables.second[at] == s;
    if (f >= 128 || f == 13 || f == 44 || (!free && !same)) tables.fit = false;
    tables.first[at] = f;
    tables.second[at] = s;
  }
  return tables;
}

// Thirty-two bytes at a time in AVX2 registers, by the tables above.
// Written out in full, with nothing called that is not expanded here: code
// outside this function is built for the baseline processor and must not
// see these registers.
template <std::size_t K>
[[gnu::target("avx2")]] void avx2Scan(const std::uint8_t* p, std::size_t n,
                                      groups::MarkerLanes markers, std::uint64_t* separators,
                                      std::uint64_t* candidates) {
  using Wide = unsigned char __attribute__((vector_size(32)));
  using WideChars = char __attribute__((vector_size(32)));
  const PairTables tables = pairTablesOf<K>(markers);
  // Each table of 16 in both halves.
  unsigned char twice[4][32];
  const unsigned char* const halves[4] = {tables.first, tables.second, kSeparatorTable,
                                          kAnySecondTable};
  for (std::size_t t = 0; t < 4; ++t) {
    std::memcpy(twice[t], halves[t], 16);
    std::memcpy(twice[t] + 16, halves[t], 16);
  }
  const std::size_t words = mapWords(n);
  std::uint64_t carry = 0;
  if (tables.fit) {
    Wide firsts;
    Wide seconds;
    Wide separatorTable;
    Wide anySecondTable;
    std::memcpy(&firsts, twice[0], sizeof firsts);
    std::memcpy(&seconds, twice[1], sizeof seconds);
    std::memcpy(&separatorTable, twice[2], sizeof separatorTable);
    std::memcpy(&anySecondTable, twice[3], sizeof anySecondTable);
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
            __builtin_ia32_pshufb256(reinterpret_cast<WideChars>(anySecondTable), index));
        const Wide separatorLooked = reinterpret_cast<Wide>(
            __builtin_ia32_pshufb256(reinterpret_cast<WideChars>(separatorTable), index));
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
    Wide byteRuleTable;
    std::memcpy(&byteRuleTable, kByteRuleTable, 16);
    std::memcpy(reinterpret_cast<unsigned char*>(&byteRuleTable) + 16, kByteRuleTable, 16);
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
            reinterpret_cast<WideChars>(byteRuleTable), reinterpret_cast<WideChars>(here)));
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

// Sixty-four bytes at a time in AVX-512 (BW) registers, by the same tables
// as the AVX2 way, each in the four lanes of 16 bytes, and the same rule of
// what fits them. The maps come straight from compares into mask registers
// (one bit a byte, no gathering of lane masks), and only two or three a
// group: each test is first made a difference that is 0 where it holds (a
// xor, and three-way logic to join the differences of a pair), the
// differences of the tests of one map are joined by their least, and one
// compare with 0 makes the map. On AMD Zen 4 the compares into mask
// registers are the narrow step: the same loops with a compare into a mask
// for each test scanned about as fast as the AVX2 way. Written out in
// full, as the AVX2 way is.
template <std::size_t K>
[[gnu::target("avx512f,avx512bw")]] void avx512Scan(const std::uint8_t* p, std::size_t n,
                                                    groups::MarkerLanes markers,
                                                    std::uint64_t* separators,
                                                    std::uint64_t* candidates) {
  const PairTables tables = pairTablesOf<K>(markers);
  // Each table of 16 in the four lanes (a plain copy: GCC 12's broadcast
  // intrinsic of a lane warns of an uninitialised operand).
  unsigned char lanes[5][64];
  const unsigned char* const sixteen[5] = {tables.first, tables.second, kSeparatorTable,
                                           kAnySecondTable, kByteRuleTable};
  for (std::size_t t = 0; t < 5; ++t) {
    for (std::size_t lane = 0; lane < 4; ++lane) std::memcpy(lanes[t] + lane * 16, sixteen[t], 16);
  }
  const std::size_t words = mapWords(n);
  std::uint64_t carry = 0;
  if (tables.fit) {
    const __m512i firsts = _mm512_loadu_si512(lanes[0]);
    const __m512i seconds = _mm512_loadu_si512(lanes[1]);
    const __m512i separatorTable = _mm512_loadu_si512(lanes[2]);
    const __m512i anySecondTable = _mm512_loadu_si512(lanes[3]);
    const __m512i substitutes = _mm512_set1_epi8(26);
    for (std::size_t w = 0; w < words; ++w) {
      const __m512i here = _mm512_loadu_si512(p + w * 64);
      const __m512i next = _mm512_loadu_si512(p + w * 64 + 1);
      // A start is a byte that equals its entry in the first table, with
      // a byte after it that equals its entry in the second, unless any
      // byte may follow: the differences, ored, are 0 (0x14 is the
      // three-way logic (a ^ b) & ~c, 0xF6 is a | (b ^ c)).
      const __m512i secondMiss =
          _mm512_ternarylogic_epi32(_mm512_shuffle_epi8(seconds, here), next,
                                    _mm512_shuffle_epi8(anySecondTable, here), 0x14);
      const __m512i miss =
          _mm512_ternarylogic_epi32(secondMiss, _mm512_shuffle_epi8(firsts, here), here, 0xF6);
      const __m512i markMiss = _mm512_min_epu8(miss, _mm512_xor_si512(here, substitutes));
      const std::uint64_t marks = _mm512_testn_epi8_mask(markMiss, markMiss);
      const std::uint64_t seps =
          _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(separatorTable, here), here);
      const std::uint64_t lineEnds = marks & seps;
      candidates[w] = marks & ~(seps | (lineEnds << 1) | carry);
      separators[w] = seps;
      carry = lineEnds >> 63;
    }
  } else {
    const __m512i byteRuleTable = _mm512_loadu_si512(lanes[4]);
    const __m512i separatorTable = _mm512_loadu_si512(lanes[2]);
    const __m512i substitutes = _mm512_set1_epi8(26);
    const __m512i returns = _mm512_set1_epi8(13);
    const __m512i feeds = _mm512_set1_epi8(10);
    __m512i first[K];
    __m512i second[K];
    for (std::size_t k = 0; k < K; ++k) {
      first[k] = _mm512_set1_epi8(static_cast<char>(markers.first[k][0]));
      second[k] = _mm512_set1_epi8(static_cast<char>(markers.second[k][0]));
    }
    for (std::size_t w = 0; w < words; ++w) {
      const __m512i here = _mm512_loadu_si512(p + w * 64);
      const __m512i next = _mm512_loadu_si512(p + w * 64 + 1);
      // Each test as a difference that is 0 where it holds; the least of
      // them is 0 where one does.
      __m512i miss =
          _mm512_min_epu8(_mm512_xor_si512(_mm512_shuffle_epi8(byteRuleTable, here), here),
                          _mm512_xor_si512(here, substitutes));
      for (std::size_t k = 0; k < K; ++k) {
        miss = _mm512_min_epu8(miss, _mm512_ternarylogic_epi32(_mm512_xor_si512(here, first[k]),
                                                               next, second[k], 0xF6));
      }
      const __m512i lineEndMiss =
          _mm512_ternarylogic_epi32(_mm512_xor_si512(here, returns), next, feeds, 0xF6);
      const std::uint64_t cands = _mm512_testn_epi8_mask(miss, miss);
      const std::uint64_t lineEnds = _mm512_testn_epi8_mask(lineEndMiss, lineEndMiss);
      candidates[w] = cands & ~((lineEnds << 1) | carry);
      separators[w] = _mm512_cmpeq_epi8_mask(_mm512_shuffle_epi8(separatorTable, here), here);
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

// GCC's check of a feature of AVX-512 also asks the system (xgetbv) whether
// it keeps the mask and the wide registers across a switch of tasks.
bool processorHasAvx512() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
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
constexpr Scans kAvx512Scans = {avx512Scan<1>, avx512Scan<2>, avx512Scan<3>, avx512Scan<4>};
#endif

const Scans& scansOf(Way way) {
  switch (way) {
#if FOLVANE_SCAN_GROUPS
    case Way::sse2:
      return kSse2Scans;
    case Way::avx2:
      return kAvx2Scans;
    case Way::avx512:
      return kAvx512Scans;
#endif
    default:
      return kPlainScans;
  }
}

Way bestWay() noexcept {
  if (block_scan_detail::offered(Way::avx512)) return Way::avx512;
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
    case Way::avx512: {
      static const bool offered = processorHasAvx512();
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

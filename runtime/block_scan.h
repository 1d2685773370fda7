// The block scan: one pass over a block read marks two kinds of bytes, one
// bit per byte (bit i % 64 of word i / 64):
// - the separators: every carriage return and comma;
// - the candidates: every byte 0, 26 and 34; every line feed whose byte
//   before it in the block is not a carriage return (a line feed at the
//   first byte always, since what stood before it is not known); and every
//   start at which the first two bytes of one of the markers stand (up to
//   4). The pair at the last byte is tested with the byte after the block,
//   whatever stands there, so the last byte may be a candidate for nothing.
//
// What follows for the items of the block: an item that holds no candidate
// and ends at a separator is plain (no quote, no byte 0, 10 or 26 in it),
// its value is a piece of the bytes as they stand, and no marker is in it,
// for every marker stands on a candidate. The item reader passes over such
// items without looking at them, and cuts an item that holds candidates of
// markers alone from the maps. Everything else it leaves to its byte rule:
// an item with a byte 0, 26 or 34 or a lone line feed in it, the items at
// the end of the data, an item that crosses into the next block, one that
// begins with a tab, and one of 32 KiB or more.
//
// The scan reads 64 bytes at a time, with SSE2, or AVX2 or AVX-512 (BW)
// where the processor has it. The processor is asked once, by the first scan of the run,
// whenever that comes, and the way chosen then serves every later scan.
// Every way gives the same maps, and the tests hold each against the plain
// loop.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "runtime/byte_groups.h"

namespace folvane {

// The bytes that must be readable after p[n - 1] for a scan of p[0, n): the
// rest of the last group of 64 and the byte after it.
inline constexpr std::size_t kBlockScanReadAhead = 64;

// The words of maps for n bytes.
constexpr std::size_t mapWords(std::size_t n) { return (n + 63) / 64; }

// Sets separators and candidates, mapWords(n) words each, for p[0, n); the
// bits past n are 0. Nothing is set for more than 4 markers.
void scanBlock(const std::uint8_t* p, std::size_t n, groups::MarkerLanes markers,
               std::uint64_t* separators, std::uint64_t* candidates);

// The index of the first bit set in map within [from, to), or to.
[[gnu::always_inline]] inline std::size_t firstBitIn(const std::uint64_t* map, std::size_t from,
                                                     std::size_t to) {
  std::size_t w = from / 64;
  std::uint64_t bits = map[w] & (~std::uint64_t{0} << (from % 64));
  const std::size_t last = (to + 63) / 64;
  while (bits == 0) {
    if (++w >= last) return to;
    bits = map[w];
  }
  const std::size_t at = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
  return at < to ? at : to;
}

// The index of the last bit set in map within [from, to), or to when none
// is.
inline std::size_t lastBitIn(const std::uint64_t* map, std::size_t from, std::size_t to) {
  if (to <= from) return to;
  std::size_t w = (to - 1) / 64;
  std::uint64_t bits = map[w] & (~std::uint64_t{0} >> (63 - (to - 1) % 64));
  while (bits == 0) {
    if (w == 0 || w * 64 <= from) return to;
    bits = map[--w];
  }
  const std::size_t at = w * 64 + 63 - static_cast<std::size_t>(std::countl_zero(bits));
  return at >= from ? at : to;
}

// The maps of an input channel's block, what they were made of, and how
// much of the block they served.
struct BlockMaps {
  static constexpr std::size_t kMaxBytes = 64 * 1024;
  std::uint64_t block = 0;                 // InputBuffer::blocks() of the block; 0: none yet
  bool made = false;                       // maps were made for the block
  const groups::Lanes* markers = nullptr;  // the markers' first bytes
  std::size_t markerCount = 0;
  std::uint32_t fill = 0;            // the block's bytes
  std::uint32_t served = 0;          // the bytes passed over or cut from the maps
  std::uint32_t unmappedBlocks = 0;  // blocks in a row without maps
  // The maps, and the word of the bit after the last byte, where the item
  // reader sets a stop bit in both.
  std::array<std::uint64_t, mapWords(kMaxBytes + 1)> separators{};
  std::array<std::uint64_t, mapWords(kMaxBytes + 1)> candidates{};
};

// Each way of the scan on its own, for the tests.
namespace block_scan_detail {
enum class Way { plain, sse2, avx2, avx512 };
// Whether the way can run on this processor and in this build.
bool offered(Way way) noexcept;
void scanBlock(Way way, const std::uint8_t* p, std::size_t n, groups::MarkerLanes markers,
               std::uint64_t* separators, std::uint64_t* candidates);
}  // namespace block_scan_detail

}  // namespace folvane

// The search of the pass over unmarked items for the first place a passed
// item must not reach (a stop): a start at which the first two bytes of a
// marker stand, a byte 0, 26 or 34, or a line feed not directly after a
// carriage return. It tests sixteen starts at a time, and thirty-two where
// the processor offers AVX2. The processor is asked once, by the first
// search of the run, whenever that comes (before main too), and the way
// chosen then serves every later search. Every way gives the same answer,
// and the tests hold each against the plain loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/byte_groups.h"

namespace folvane {

// The bytes that must be readable after p[n - 1] for a search of p[0, n):
// the last group of 32 and the byte after it.
inline constexpr std::size_t kStopSearchReadAhead = 32;

// The index of the first stop in p[0, n), or n; 0 for more than 4 markers
// (nothing is passed). The line feed test of p[0] takes it for one that no
// carriage return consumed.
std::size_t firstStop(const std::uint8_t* p, std::size_t n, groups::MarkerLanes markers);

// Each way of the search on its own, for the tests.
namespace stop_search_detail {
enum class Way { plain, groups, wide };
// Whether the wide way can run on this processor.
bool wideOffered() noexcept;
std::size_t firstStop(Way way, const std::uint8_t* p, std::size_t n, groups::MarkerLanes markers);
}  // namespace stop_search_detail

}  // namespace folvane

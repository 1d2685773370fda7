#include "runtime/stop_search.h"

#include <array>
#include <atomic>
#include <cstring>

namespace folvane {

namespace {

using stop_search_detail::Way;

// Whether the stop test holds at a start: `here` is its byte (or group of
// bytes), `next` the one after it.
template <std::size_t K, typename Bytes>
inline auto stopsAt(Bytes here, Bytes next, groups::MarkerLanes markers) {
  auto stops = (here == 0) | (here == 26) | (here == 34) | ((next == 10) & (here != 13));
  for (std::size_t k = 0; k < K; ++k) {
    stops |= groups::equals(here, markers.first[k]) & groups::equals(next, markers.second[k]);
  }
  return stops;
}

template <std::size_t K>
std::size_t plainStop(const std::uint8_t* p, std::size_t n, groups::MarkerLanes markers) {
  return groups::plainFirstPairWhere(
      p, n, [&](auto here, auto next) { return stopsAt<K>(here, next, markers); });
}

template <std::size_t K>
std::size_t groupStop(const std::uint8_t* p, std::size_t n, groups::MarkerLanes markers) {
  return groups::firstPairWhere(
      p, n, [&](auto here, auto next) { return stopsAt<K>(here, next, markers); });
}

#if FOLVANE_BYTE_GROUPS && (defined(__x86_64__) || defined(__i386__))
#define FOLVANE_WIDE_STOPS 1

// Thirty-two starts at a time in AVX2 registers. Written out in full, with
// nothing called that is not expanded here: code outside this function is
// built for the baseline processor and must not see these registers.
template <std::size_t K>
[[gnu::target("avx2")]] std::size_t wideStop(const std::uint8_t* p, std::size_t n,
                                             groups::MarkerLanes markers) {
  using Wide = unsigned char __attribute__((vector_size(32)));
  using WideChars = char __attribute__((vector_size(32)));
  // Each marker byte in every lane (a scalar added to a vector is added
  // to each lane).
  Wide first[K];
  Wide second[K];
  for (std::size_t k = 0; k < K; ++k) {
    first[k] = Wide{} + markers.first[k][0];
    second[k] = Wide{} + markers.second[k][0];
  }
  for (std::size_t i = 0; i < n; i += sizeof(Wide)) {
    Wide here;
    Wide next;
    std::memcpy(&here, p + i, sizeof here);
    std::memcpy(&next, p + i + 1, sizeof next);
    auto stops = (here == 0) | (here == 26) | (here == 34) | ((next == 10) & (here != 13));
    for (std::size_t k = 0; k < K; ++k) stops |= (here == first[k]) & (next == second[k]);
    const auto bits =
        static_cast<unsigned>(__builtin_ia32_pmovmskb256(reinterpret_cast<WideChars>(stops)));
    if (bits != 0) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(bits));
      return at < n ? at : n;
    }
  }
  return n;
}

bool processorHasAvx2() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}
#else
#define FOLVANE_WIDE_STOPS 0
#endif

// One way of the search for K markers.
template <std::size_t K, Way kWay>
std::size_t stopBy(const std::uint8_t* p, std::size_t n, groups::MarkerLanes markers) {
  // A line feed at the first start: its carriage return, if any, lies
  // before p and has not consumed it.
  if (n != 0 && p[0] == 10) return 0;
  if constexpr (kWay == Way::plain) {
    return plainStop<K>(p, n, markers);
#if FOLVANE_WIDE_STOPS
  } else if constexpr (kWay == Way::wide) {
    return wideStop<K>(p, n, markers);
#endif
  } else {
    return groupStop<K>(p, n, markers);
  }
}

// The searches of one way, by the count of markers less one.
using StopSearch = std::size_t (*)(const std::uint8_t*, std::size_t, groups::MarkerLanes);
using StopSearches = std::array<StopSearch, 4>;
template <Way kWay>
constexpr StopSearches kSearches = {stopBy<1, kWay>, stopBy<2, kWay>, stopBy<3, kWay>,
                                    stopBy<4, kWay>};

const StopSearches& searchesOf(Way way) {
  switch (way) {
    case Way::plain:
      return kSearches<Way::plain>;
#if FOLVANE_WIDE_STOPS
    case Way::wide:
      return kSearches<Way::wide>;
#endif
    default:
      return kSearches<Way::groups>;
  }
}

std::size_t search(const StopSearches& searches, const std::uint8_t* p, std::size_t n,
                   groups::MarkerLanes markers) {
  if (markers.count - 1 >= searches.size()) return 0;  // nothing is passed
  return searches[markers.count - 1](p, n, markers);
}

// The searches of the program's way. Until the first search they are the
// ones that choose the way: each puts the chosen way's searches in place,
// then searches by it. The table is set up before anything runs (constant
// initialisation), so a search from another file's static initialiser
// finds it ready, and afterwards a search costs what a table set up before
// main would. Its places are atomic only so that two first searches at once
// are no race; a relaxed load is a plain load.
template <std::size_t K>
std::size_t chooseWayAndStop(const std::uint8_t* p, std::size_t n, groups::MarkerLanes markers);

constinit std::array<std::atomic<StopSearch>, 4> gSearches = {
    chooseWayAndStop<1>, chooseWayAndStop<2>, chooseWayAndStop<3>, chooseWayAndStop<4>};

template <std::size_t K>
std::size_t chooseWayAndStop(const std::uint8_t* p, std::size_t n, groups::MarkerLanes markers) {
  const StopSearches& chosen =
      searchesOf(stop_search_detail::wideOffered() ? Way::wide : Way::groups);
  for (std::size_t k = 0; k < gSearches.size(); ++k) {
    gSearches[k].store(chosen[k], std::memory_order_relaxed);
  }
  return chosen[K - 1](p, n, markers);
}

}  // namespace

namespace stop_search_detail {

bool wideOffered() noexcept {
#if FOLVANE_WIDE_STOPS
  static const bool offered = processorHasAvx2();
  return offered;
#else
  return false;
#endif
}

std::size_t firstStop(Way way, const std::uint8_t* p, std::size_t n, groups::MarkerLanes markers) {
  return search(searchesOf(way), p, n, markers);
}

}  // namespace stop_search_detail

std::size_t firstStop(const std::uint8_t* p, std::size_t n, groups::MarkerLanes markers) {
  if (markers.count - 1 >= gSearches.size()) return 0;  // nothing is passed
  return gSearches[markers.count - 1].load(std::memory_order_relaxed)(p, n, markers);
}

}  // namespace folvane

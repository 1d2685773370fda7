#include "runtime/stop_search.h"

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

template <std::size_t K>
std::size_t stopBy(Way way, const std::uint8_t* p, std::size_t n, groups::MarkerLanes markers) {
  // A line feed at the first start: its carriage return, if any, lies
  // before p and has not consumed it.
  if (n != 0 && p[0] == 10) return 0;
  switch (way) {
    case Way::plain:
      return plainStop<K>(p, n, markers);
#if FOLVANE_WIDE_STOPS
    case Way::wide:
      return wideStop<K>(p, n, markers);
#endif
    default:
      return groupStop<K>(p, n, markers);
  }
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
  switch (markers.count) {
    case 1:
      return stopBy<1>(way, p, n, markers);
    case 2:
      return stopBy<2>(way, p, n, markers);
    case 3:
      return stopBy<3>(way, p, n, markers);
    case 4:
      return stopBy<4>(way, p, n, markers);
    default:
      return 0;
  }
}

}  // namespace stop_search_detail

std::size_t firstStop(const std::uint8_t* p, std::size_t n, groups::MarkerLanes markers) {
  static const Way way = stop_search_detail::wideOffered() ? Way::wide : Way::groups;
  return stop_search_detail::firstStop(way, p, n, markers);
}

}  // namespace folvane

// The marker search of the scanner: `position` of its markers in the items of
// a typical callers log. Most items hold no marker at all, so the cost of a
// miss over a short item is what counts.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/text.h"

namespace {

// Items as the item reader hands them out: trimmed, cut at commas.
constexpr std::array<std::string_view, 16> kItems = {
    "******************* CALLER #1234 *******************",
    "JOHN DOE called at 10:01:02 on 01-02-1994",
    "Connected at 14400 bps using Node 1",
    "From HOUSTON",
    "TX",
    "Read messages in conference 3",
    "12 new",
    "Downloaded FOO.ZIP",
    "Opened door 4",
    "returned at 10:04:11",
    "Read bulletin 7",
    "Uploaded GAME.ZIP at 10:05:06",
    "123456 bytes",
    "Time on line: 12 minutes",
    "3 seconds",
    "Logged off at 10:30:00",
};

std::int64_t itemBytes() {
  std::int64_t bytes = 0;
  for (std::string_view item : kItems) bytes += static_cast<std::int64_t>(item.size());
  return bytes;
}

void searchAll(benchmark::State& state, std::string_view marker) {
  for (auto _ : state) {
    int found = 0;
    for (std::string_view item : kItems) {
      benchmark::DoNotOptimize(item);
      found += folvane::position(item, marker);
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kItems.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * itemBytes());
}

void BM_PositionCallerHeader(benchmark::State& state) { searchAll(state, "CALLER #"); }
BENCHMARK(BM_PositionCallerHeader);

void BM_PositionUploaded(benchmark::State& state) { searchAll(state, "Uploaded"); }
BENCHMARK(BM_PositionUploaded);

void BM_PositionLogEnded(benchmark::State& state) {
  searchAll(state, "This callers log was ended");
}
BENCHMARK(BM_PositionLogEnded);

// What the scanner asks of an ordinary item: the header marker, then the
// upload and the closing markers.
void BM_PositionThreeMarkersPerItem(benchmark::State& state) {
  for (auto _ : state) {
    int found = 0;
    for (std::string_view item : kItems) {
      benchmark::DoNotOptimize(item);
      found += folvane::position(item, "CALLER #");
      found += folvane::position(item, "Uploaded");
      found += folvane::position(item, "This callers log was ended");
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kItems.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * itemBytes());
}
BENCHMARK(BM_PositionThreeMarkersPerItem);

// The same three questions in one pass, as the scanner asks them.
void BM_MarkerSetThreeMarkersPerItem(benchmark::State& state) {
  static constexpr std::string_view kMarkers[] = {"CALLER #", "Uploaded",
                                                  "This callers log was ended"};
  static constexpr folvane::MarkerSet markers(kMarkers);
  for (auto _ : state) {
    unsigned found = 0;
    for (std::string_view item : kItems) {
      benchmark::DoNotOptimize(item);
      found += markers.heldBy(item);
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kItems.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * itemBytes());
}
BENCHMARK(BM_MarkerSetThreeMarkersPerItem);

// The cuts: "at" in an upload item, "called" in a name item.
void BM_PositionCuts(benchmark::State& state) {
  constexpr std::string_view upload = "Uploaded GAME.ZIP at 10:05:06";
  constexpr std::string_view name = "JOHN DOE called at 10:01:02 on 01-02-1994";
  for (auto _ : state) {
    std::string_view u = upload, n = name;
    benchmark::DoNotOptimize(u);
    benchmark::DoNotOptimize(n);
    int found = folvane::position(u, "at") + folvane::position(n, "called");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_PositionCuts);

}  // namespace

// The block scan by each way the processor offers, on 64 KiB blocks of a
// typical callers log: the choice of the program's way rests on it. The
// usual 3 markers fit the tables of the AVX2 and AVX-512 ways; the 4
// before the start is known ("using Node" shares its first byte's low bits
// with "Uploaded") take their loops of one compare per marker byte.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/block_scan.h"
#include "runtime/input_buffer.h"
#include "runtime/text.h"

namespace {

using folvane::block_scan_detail::Way;

constexpr std::string_view kMarkers[] = {"CALLER #", "Uploaded", "This callers log was ended"};
constexpr folvane::MarkerSet kMarkerSet(kMarkers);
constexpr std::string_view kMarkersBeforeTheStart[] = {"CALLER #", "Uploaded",
                                                       "This callers log was ended", "using Node"};
constexpr folvane::MarkerSet kMarkerSetBeforeTheStart(kMarkersBeforeTheStart);

std::vector<std::uint8_t> typicalBlock() {
  const std::string caller =
      "******************* CALLER #1 *******************\r\n"
      "ROGER JONES called at 10:06:35 on 01-02-1994\r\n"
      "Connected at 14400 bps using Node 4\r\n"
      "From AUSTIN, TX\r\n"
      "Uploaded BNLTOQ.LZH at 10:11, 120331 bytes\r\n"
      "Read messages in conference 10, 0 new\r\n"
      "Time on line: 12 minutes, 16 seconds\r\n"
      "Logged off at 10:32:57\r\n\r\n";
  std::vector<std::uint8_t> block;
  while (block.size() < 65536) block.insert(block.end(), caller.begin(), caller.end());
  block.resize(65536 + folvane::InputBuffer::kPadding);
  return block;
}

void scanByWay(benchmark::State& state, Way way, folvane::groups::MarkerLanes markers) {
  if (!folvane::block_scan_detail::offered(way)) {
    state.SkipWithError("not offered here");
    return;
  }
  const std::vector<std::uint8_t> block = typicalBlock();
  static folvane::BlockMaps maps;
  for (auto _ : state) {
    folvane::block_scan_detail::scanBlock(way, block.data(), 65536, markers, maps.separators.data(),
                                          maps.candidates.data());
    benchmark::DoNotOptimize(maps.candidates[100]);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 65536);
}

BENCHMARK_CAPTURE(scanByWay, plain, Way::plain, kMarkerSet.lanes());
BENCHMARK_CAPTURE(scanByWay, sse2, Way::sse2, kMarkerSet.lanes());
BENCHMARK_CAPTURE(scanByWay, avx2, Way::avx2, kMarkerSet.lanes());
BENCHMARK_CAPTURE(scanByWay, avx2_4_markers, Way::avx2, kMarkerSetBeforeTheStart.lanes());
BENCHMARK_CAPTURE(scanByWay, avx512, Way::avx512, kMarkerSet.lanes());
BENCHMARK_CAPTURE(scanByWay, avx512_4_markers, Way::avx512, kMarkerSetBeforeTheStart.lanes());

}  // namespace

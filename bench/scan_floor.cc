// The floor under a scan of the log, for bench/run.sh: the same file read
// in blocks of the size the program reads, and nothing else done ("read"),
// or each block also marked by the block scan over every byte, as the
// program's scan does first ("scan"). Prints a count so that no work is
// left out.
//
//   scan_floor read|scan FILE
#include <cstdio>
#include <cstring>
#include <string_view>

#include "runtime/block_scan.h"
#include "runtime/file_channels.h"
#include "runtime/input_buffer.h"
#include "runtime/text.h"

namespace {

constexpr std::string_view kMarkers[] = {"CALLER #", "Uploaded", "This callers log was ended"};
constexpr folvane::MarkerSet kMarkerSet(kMarkers);

}  // namespace

int main(int argc, char** argv) {
  const std::string_view what = argc == 3 ? argv[1] : "";
  if (what != "read" && what != "scan") {
    std::fprintf(stderr, "usage: scan_floor read|scan FILE\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[2], "rb");
  if (file == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  // No stdio buffer: each read is one host read of a block.
  std::setvbuf(file, nullptr, _IONBF, 0);
  folvane::InputBuffer buffer;
  if (!buffer.allocate(folvane::kInputBlockSize)) return 1;
  static folvane::BlockMaps maps;
  unsigned long long count = 0;
  for (;;) {
    const std::size_t got = std::fread(buffer.storage(), 1, buffer.size(), file);
    if (got == 0) break;
    buffer.filled(static_cast<std::uint32_t>(got));
    if (what == "scan") {
      folvane::scanBlock(buffer.data(), got, kMarkerSet.lanes(), maps.separators.data(),
                         maps.candidates.data());
      for (std::size_t w = 0; w < folvane::mapWords(got); ++w) {
        count += static_cast<unsigned>(__builtin_popcountll(maps.candidates[w]));
      }
    } else {
      count += buffer.data()[got - 1];
    }
  }
  std::fclose(file);
  std::printf("%llu\n", count);
  return 0;
}

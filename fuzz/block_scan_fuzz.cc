// The scan of a callers log with the block maps against the scan by the
// byte rule alone, on arbitrary bytes: the whole run in memory, once each
// way, must end with the same status, the same console and the same report.
//
// The first byte of the input chooses the block size of the host reads and
// the next one how many blanks (which the item rule drops before the first
// item) shift the log across the block boundaries; the rest is the log,
// repeated to fill a few blocks of the smaller sizes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/clock.h"
#include "platform/file_system_memory_fake.h"
#include "runtime/item_reader.h"
#include "tests/support/in_process_run.h"

namespace folvane::fuzz {
namespace {

constexpr std::size_t kChunks[] = {65536, 4096, 1000, 97, 64, 7};

struct Outcome {
  int status = -1;
  std::string console;
  std::string report;
};

Outcome run(const std::string& log, std::size_t chunk, bool maps) {
  MemoryFileSystem memory;
  memory.readChunk = chunk;
  memory.workingDirectory = "/BBS";
  memory.addDirectory("/BBS");
  memory.addFile("/BBS/CALLERS.LOG", log);
  item_reader_detail::useBlockMaps(maps);
  const testsupport::InProcessRun result =
      testsupport::runInProcess(memory, ClockReading{1995, 1, 2, 3, 4, 5, 0});
  item_reader_detail::useBlockMaps(true);
  Outcome outcome{result.status, result.console, {}};
  if (const std::string* report = memory.file("/BBS/UPLOADS.TXT")) outcome.report = *report;
  return outcome;
}

}  // namespace
}  // namespace folvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace folvane::fuzz;
  if (size < 2) return 0;
  const std::size_t chunk = kChunks[bytes[0] % std::size(kChunks)];
  std::string log(bytes[1] % 160, ' ');
  const std::string_view rest(reinterpret_cast<const char*>(bytes + 2), size - 2);
  // Small inputs are repeated, so that their items meet block boundaries at
  // every place.
  do {
    log += rest;
  } while (!rest.empty() && log.size() < 3 * chunk && log.size() < 20000);

  const Outcome byRule = run(log, chunk, false);
  const Outcome withMaps = run(log, chunk, true);
  FUZZ_CHECK(withMaps.status == byRule.status,
             std::to_string(withMaps.status) + " against " + std::to_string(byRule.status));
  FUZZ_CHECK(withMaps.console == byRule.console, withMaps.console);
  FUZZ_CHECK(withMaps.report == byRule.report, withMaps.report);
  return 0;
}

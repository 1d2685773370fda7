// The item reader on arbitrary bytes, checked against a plain byte-by-byte
// reading of the item rule: every item, every end-of-file answer and the
// error that ends the reading must agree, whatever the block boundaries.
//
// Input: one byte that picks how many bytes each host read hands out (and,
// by its top bit, whether items without a marker are passed over before
// each read), one byte whose bits ask for an end-of-file test before a
// read, then the file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/clock_fake.h"
#include "platform/environment.h"
#include "platform/file_system_memory_fake.h"
#include "platform/terminal_fake.h"
#include "runtime/file_channels.h"
#include "runtime/file_channels_testing.h"
#include "runtime/item_reader.h"
#include "runtime/run_state.h"
#include "runtime/run_time_error.h"
#include "tests/support/item_rule_model.h"

namespace folvane::fuzz {
namespace {

using Model = testsupport::ItemRuleModel;

constexpr std::size_t kChunks[] = {1, 2, 3, 5, 16, 255, 256, 511, 512, 513, 4096, 1 << 20};

// Markers for the passing over: short ones, so that random bytes hold them.
constexpr std::string_view kMarkers[] = {"ab", "Up", "\t\t", "CA"};
constexpr MarkerSet kSkipMarkers(kMarkers);

bool holdsMarker(std::string_view item) {
  for (const std::string_view marker : kMarkers) {
    if (item.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace
}  // namespace folvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace folvane;
  using namespace folvane::fuzz;
  if (size < 2) return 0;
  const std::size_t chunk = kChunks[(bytes[0] & 0x7f) % std::size(kChunks)];
  const bool skipping = (bytes[0] & 0x80) != 0;
  const std::uint8_t eofTests = bytes[1];
  const std::string_view data(reinterpret_cast<const char*>(bytes + 2), size - 2);

  resetRunState();
  MemoryFileSystem fs;
  fs.readChunk = chunk;
  fs.addFile("/LOG.TXT", std::string(data));
  FakeTerminal terminal;
  FakeClock clock;
  setEnvironment(Environment{&fs, &terminal, &clock, {}, {}});

  openFile("I", 1, "\\LOG.TXT");
  Model reference{std::string(data)};
  Text reused = "left over from an earlier item";
  bool ended = false;
  // Where the channel's next byte stands in the file.
  const auto offset = [&fs] {
    const FileChannel* channel = findChannel(1);
    return fs.bytesRead - channel->input.left();
  };
  for (std::size_t round = 0; round <= data.size() + 1; ++round) {
    if (skipping && round > 0) {
      // The items passed are the reference's next ones, hold no marker,
      // and the end test after each but the last gives 0.
      const std::size_t from = offset();
      bool passed = false;
      try {
        passed = skipItemsWithout(1, kSkipMarkers);
      } catch (const RunTimeError& e) {
        FUZZ_CHECK(false, "a skip raised " + std::to_string(e.number()));
      }
      const std::size_t to = offset();
      FUZZ_CHECK(passed ? to > from : to == from, std::to_string(round));
      while (reference.position() < to) {
        const Model::Result item = reference.read();
        FUZZ_CHECK(item.error == 0 && !holdsMarker(item.item), "passed " + item.item);
        FUZZ_CHECK(reference.position() <= to, std::to_string(round));
        if (reference.position() < to)
          FUZZ_CHECK(reference.endOfFile() == 0, std::to_string(round));
      }
    }
    if ((eofTests >> (round % 8)) & 1) {
      const int expected = reference.endOfFile();
      FUZZ_CHECK(endOfFile(1) == expected, std::to_string(round));
    }
    const Model::Result expected = reference.read();
    std::optional<int> error;
    Text item;
    try {
      if (round % 2 == 0) {
        item = readItem(1);
      } else {
        readItem(1, reused);
        item = reused;
      }
    } catch (const RunTimeError& e) {
      error = e.number();
    }
    if (expected.error != 0) {
      FUZZ_CHECK(error && *error == expected.error, std::to_string(round));
      ended = expected.error == 62;
      break;
    }
    FUZZ_CHECK(!error, std::to_string(*error) + " at round " + std::to_string(round));
    FUZZ_CHECK(item == expected.item, item + " | " + expected.item);
  }
  if (ended) {
    // The end is for good.
    FUZZ_CHECK(endOfFile(1) == -1, "");
    bool raised = false;
    try {
      readItem(1);
    } catch (const RunTimeError& e) {
      raised = e.number() == 62;
    }
    FUZZ_CHECK(raised, "");
  }
  closeAll();
  FUZZ_CHECK(fs.openHandles() == 0, "");
  FUZZ_CHECK(*fs.file("/LOG.TXT") == data, "");
  resetRunState();
  return 0;
}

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
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/terminal_fake.h"
#include "runtime/file_channels.h"
#include "runtime/run_time_error.h"

namespace folvane::fuzz {
namespace {

constexpr int kEnd = -1;
constexpr std::size_t kItemLimit = 32767;

// The item rule read straight off the bytes of a disk file.
class ReferenceReader {
 public:
  explicit ReferenceReader(std::string_view data) : data_(data) {}

  // The next item, or the error number that the read raises.
  struct Result {
    int error = 0;
    std::string item;
  };

  Result readItem() {
    Result result;
    collected_.clear();
    int first;
    do {
      first = take();
    } while (first == ' ');
    if (first == kEnd) return {62, {}};
    if (first == '"') {
      if (!collect('"')) return {5, {}};
      for (;;) {
        const int b = take();
        if (b == kEnd || b == '"') break;
        if (b == 0) continue;
        if (!collect(static_cast<char>(b))) return {5, {}};
      }
      int next;
      do {
        next = take();
      } while (next == ' ');
      if (next == 13) {
        afterCarriageReturn();
      } else if (next != ',' && next != kEnd) {
        untake();
      }
    } else {
      untake();
      for (;;) {
        const int b = take();
        if (b == kEnd || b == ',') break;
        if (b == 13) {
          afterCarriageReturn();
          break;
        }
        if (b == 0) continue;
        if (b == 10) {
          int next;
          do {
            next = take();
          } while (next == 10);
          if (next != 13 && next != kEnd) untake();
          continue;
        }
        if (!collect(static_cast<char>(b))) return {5, {}};
      }
    }
    result.item = value(collected_);
    return result;
  }

  int endOfFile() {
    if (take() == kEnd) return -1;
    untake();
    return 0;
  }

  // How many bytes of the file are behind the reading.
  std::size_t position() const { return pos_; }

 private:
  int take() {
    if (!more_) return kEnd;
    if (pos_ == data_.size()) {
      more_ = false;
      return kEnd;
    }
    const auto b = static_cast<unsigned char>(data_[pos_++]);
    if (b == 26) {
      --pos_;
      more_ = false;
      return kEnd;
    }
    return b;
  }
  void untake() { --pos_; }
  void afterCarriageReturn() {
    const int next = take();
    if (next != 10 && next != kEnd) untake();
  }
  bool collect(char c) {
    collected_.push_back(c);
    return collected_.size() < kItemLimit;
  }

  static std::string value(const std::string& collected) {
    std::size_t begin = 0;
    while (begin < collected.size() &&
           (collected[begin] == ' ' || collected[begin] == '\t' || collected[begin] == '\n')) {
      ++begin;
    }
    if (begin < collected.size() && collected[begin] == '"') {
      const std::size_t close = collected.find('"', begin + 1);
      return collected.substr(begin + 1,
                              close == std::string::npos ? std::string::npos : close - begin - 1);
    }
    std::size_t end = collected.find(',', begin);
    if (end == std::string::npos) end = collected.size();
    while (end > begin && collected[end - 1] == ' ') --end;
    return collected.substr(begin, end - begin);
  }

  std::string_view data_;
  std::size_t pos_ = 0;
  bool more_ = true;
  std::string collected_;
};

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
  setEnvironment(Environment{&fs, &terminal, &clock, {}});

  openFile("I", 1, "\\LOG.TXT");
  ReferenceReader reference(data);
  Text reused = "left over from an earlier item";
  bool ended = false;
  // Where the channel's next byte stands in the file.
  const auto offset = [&fs] {
    const FileChannel* channel = findChannel(1);
    return fs.bytesRead - (channel->bufferFill - channel->bufferPos);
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
        const ReferenceReader::Result item = reference.readItem();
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
    const ReferenceReader::Result expected = reference.readItem();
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

#include "runtime/stop_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string_view>
#include <vector>

#include "runtime/text.h"

namespace folvane {
namespace {

using stop_search_detail::Way;

constexpr std::string_view kMarkers[] = {"CALLER #", "Uploaded", "This log", "using Node"};
constexpr std::string_view kOne[] = {"CALLER #"};
constexpr std::string_view kTwo[] = {"CALLER #", "Uploaded"};
constexpr std::string_view kThree[] = {"CALLER #", "Uploaded", "This log"};
constexpr MarkerSet kSetOf1(kOne);
constexpr MarkerSet kSetOf2(kTwo);
constexpr MarkerSet kSetOf3(kThree);
constexpr MarkerSet kSetOf4(kMarkers);

constexpr std::size_t kMaxLength = 140;  // several wide groups

// Bytes over the few values the search picks out, the markers' first two
// bytes among them, dense or sparse; room before them for every alignment
// and readable bytes after them.
std::vector<std::uint8_t> randomBytes(std::mt19937& random, bool sparse) {
  const std::uint8_t alphabet[] = {'C', 'A', 'U', 'p', 'T', 'h', 'u', 's', 'x',
                                   0,   10,  13,  26,  34,  44,  32,  200, 255};
  std::vector<std::uint8_t> bytes(32 + kMaxLength + kStopSearchReadAhead + 1);
  for (auto& byte : bytes) {
    byte = sparse && random() % 40 != 0 ? 'x' : alphabet[random() % std::size(alphabet)];
  }
  return bytes;
}

// A search from a static initialiser, which may run before those of the
// search's own file: the way is chosen then, and the stop is found.
const std::size_t gStopFoundBeforeMain = [] {
  std::vector<std::uint8_t> bytes(64, ' ');
  const std::string_view text = "Logged off\r\n******* CALLER #2";
  std::copy(text.begin(), text.end(), bytes.begin());
  return firstStop(bytes.data(), 40, kSetOf3.lanes());
}();

TEST(StopSearch, ASearchBeforeMainFindsItsStop) { EXPECT_EQ(gStopFoundBeforeMain, 20u); }

TEST(StopSearch, EveryWayFindsWhatThePlainLoopFinds) {
  const groups::MarkerLanes sets[] = {kSetOf1.lanes(), kSetOf2.lanes(), kSetOf3.lanes(),
                                      kSetOf4.lanes()};
  std::vector<Way> ways = {Way::groups};
  if (stop_search_detail::wideOffered()) ways.push_back(Way::wide);
  std::mt19937 random(1994);
  for (int round = 0; round < 40; ++round) {
    const std::vector<std::uint8_t> bytes = randomBytes(random, round % 2 == 1);
    for (const groups::MarkerLanes& markers : sets) {
      for (std::size_t align = 0; align < 32; ++align) {
        const std::uint8_t* p = bytes.data() + align;
        for (std::size_t n = 0; n <= kMaxLength; ++n) {
          const std::size_t expected = stop_search_detail::firstStop(Way::plain, p, n, markers);
          for (const Way way : ways) {
            ASSERT_EQ(stop_search_detail::firstStop(way, p, n, markers), expected)
                << "way " << static_cast<int>(way) << ", " << markers.count << " markers, round "
                << round << ", at " << align << ", length " << n;
          }
        }
      }
    }
  }
}

TEST(StopSearch, StopsAtEachKindOfStop) {
  struct Case {
    std::string_view bytes;
    std::size_t stop;
  };
  // Each case padded with blanks past a wide group; the stop is its index.
  const Case cases[] = {
      {"Connected at 2400 bps\r\nFrom", 40},      // no stop within the length
      {"Logged off\r\n******* CALLER #2", 20},    // a marker's first two bytes
      {"TX\r\nCA, but not a caller", 4},          // the two bytes alone are a stop
      {"Read bulletin 8\r\nUploaded X.ZIP", 17},  // a marker at a line's start
      {"plain \"quoted\"", 6},                    // a quote
      {std::string_view("nul\0byte", 8), 3},      // a byte 0
      {"ctrl-z\x1a", 6},                          // a byte 26
      {"line feed\nalone", 8},                    // before a line feed no CR consumed
      {"\nat the start", 0},                      // a line feed at the first start
      {"CR LF\r\nis not a stop, nor is , or CR", 40},
      {"Time on line: 12 minutes, 16 seconds\r\n", 40},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    bytes.resize(40 + 64, ' ');
    for (const Way way : {Way::plain, Way::groups, Way::wide}) {
      if (way == Way::wide && !stop_search_detail::wideOffered()) continue;
      EXPECT_EQ(stop_search_detail::firstStop(way, bytes.data(), 40, kSetOf3.lanes()), c.stop)
          << "way " << static_cast<int>(way) << ": " << c.bytes;
    }
    EXPECT_EQ(firstStop(bytes.data(), 40, kSetOf3.lanes()), c.stop) << c.bytes;
  }
}

TEST(StopSearch, MoreMarkersThanOffered) {
  const std::uint8_t bytes[64] = {'x'};
  const groups::Lanes lanes[5] = {};
  EXPECT_EQ(firstStop(bytes, 16, groups::MarkerLanes{lanes, lanes, 5}), 0u);
}

}  // namespace
}  // namespace folvane

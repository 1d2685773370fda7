#include "runtime/block_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string_view>
#include <vector>

#include "runtime/text.h"

namespace folvane {
namespace {

using block_scan_detail::Way;

constexpr std::string_view kOne[] = {"CALLER #"};
constexpr std::string_view kTwo[] = {"CALLER #", "Uploaded"};
constexpr std::string_view kThree[] = {"CALLER #", "Uploaded", "This log"};
constexpr std::string_view kFour[] = {"CALLER #", "Uploaded", "This log", "using Node"};
constexpr MarkerSet kSetOf1(kOne);
constexpr MarkerSet kSetOf2(kTwo);
constexpr MarkerSet kSetOf3(kThree);
constexpr MarkerSet kSetOf4(kFour);

// Marker sets of every shape the scan's ways tell apart: first bytes that
// share their low or high four bits with each other or with the bytes of
// the rule (0, 10, 13, 26, 34, 44), first bytes that are such a byte or of
// 128 or more, two markers on the same first byte, with the same second
// byte or another, and second bytes of every kind.
using namespace std::string_view_literals;
constexpr std::string_view kSharedLow[] = {"Uploaded", "using Node", "CALLER #"};  // U, u
constexpr std::string_view kSharedHigh[] = {"CALLER #", "AB", "Oz"};          // 0x43, 0x41, 0x4F
constexpr std::string_view kRuleLows[] = {"Px", "*y", "Lz", "B\x80"sv};       // 0 A C 2
constexpr std::string_view kRuleBytes[] = {"\"A", "\x1a\x1a"sv, "\0\n"sv};    // 34 26 0
constexpr std::string_view kRuleStarts[] = {"\"\0"sv, "\0\0"sv, "CALLER #"};  // 34 0, then 0
constexpr std::string_view kSeparatorFirst[] = {",C", "CA"};                  // 44
constexpr std::string_view kReturnFirst[] = {"\r\nT", "Th"};                  // 13 10
constexpr std::string_view kReturnLow[] = {"MA", "]\r"};                      // low D
constexpr std::string_view kHighFirst[] = {"\xc8\xc9",
                                           "\x80"
                                           "A",
                                           "CA"};
constexpr std::string_view kSameFirstTwo[] = {"CALLER #", "CAT", "Th"};
constexpr std::string_view kSameFirst[] = {"CALLER #", "Connected", "Th", "Up"};
constexpr std::string_view kOddSeconds[] = {"A\xff", "B\0"sv, "C\r", "D,"};
constexpr MarkerSet kSharedLowSet(kSharedLow);
constexpr MarkerSet kSharedHighSet(kSharedHigh);
constexpr MarkerSet kRuleLowsSet(kRuleLows);
constexpr MarkerSet kRuleBytesSet(kRuleBytes);
constexpr MarkerSet kRuleStartsSet(kRuleStarts);
constexpr MarkerSet kSeparatorFirstSet(kSeparatorFirst);
constexpr MarkerSet kReturnFirstSet(kReturnFirst);
constexpr MarkerSet kReturnLowSet(kReturnLow);
constexpr MarkerSet kHighFirstSet(kHighFirst);
constexpr MarkerSet kSameFirstTwoSet(kSameFirstTwo);
constexpr MarkerSet kSameFirstSet(kSameFirst);
constexpr MarkerSet kOddSecondsSet(kOddSeconds);
const groups::MarkerLanes kEverySet[] = {kSetOf1.lanes(),         kSetOf2.lanes(),
                                         kSetOf3.lanes(),         kSetOf4.lanes(),
                                         kSharedLowSet.lanes(),   kSharedHighSet.lanes(),
                                         kRuleLowsSet.lanes(),    kRuleBytesSet.lanes(),
                                         kRuleStartsSet.lanes(),  kSeparatorFirstSet.lanes(),
                                         kReturnFirstSet.lanes(), kReturnLowSet.lanes(),
                                         kHighFirstSet.lanes(),   kSameFirstTwoSet.lanes(),
                                         kSameFirstSet.lanes(),   kOddSecondsSet.lanes()};

std::vector<Way> offeredWays() {
  std::vector<Way> ways;
  for (const Way way : {Way::plain, Way::sse2, Way::avx2, Way::avx512}) {
    if (block_scan_detail::offered(way)) ways.push_back(way);
  }
  return ways;
}

constexpr std::size_t kMaxLength = 300;  // several groups of 64

// The maps straight from what they mean, one byte at a time.
struct Maps {
  std::vector<std::uint64_t> separators;
  std::vector<std::uint64_t> candidates;
  bool operator==(const Maps&) const = default;
};
Maps mapsByDefinition(const std::uint8_t* p, std::size_t n, groups::MarkerLanes markers) {
  Maps maps{std::vector<std::uint64_t>(mapWords(n)), std::vector<std::uint64_t>(mapWords(n))};
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << (i % 64);
    if (p[i] == 13 || p[i] == 44) maps.separators[i / 64] |= bit;
    bool candidate =
        p[i] == 0 || p[i] == 26 || p[i] == 34 || (p[i] == 10 && (i == 0 || p[i - 1] != 13));
    for (std::size_t k = 0; k < markers.count; ++k) {
      candidate |= p[i] == markers.first[k][0] && p[i + 1] == markers.second[k][0];
    }
    if (candidate) maps.candidates[i / 64] |= bit;
  }
  return maps;
}

Maps scanned(Way way, const std::uint8_t* p, std::size_t n, groups::MarkerLanes markers) {
  // One word more than the maps, to show that nothing is written past them.
  Maps maps{std::vector<std::uint64_t>(mapWords(n) + 1, 0x5a5a),
            std::vector<std::uint64_t>(mapWords(n) + 1, 0xa5a5)};
  block_scan_detail::scanBlock(way, p, n, markers, maps.separators.data(), maps.candidates.data());
  EXPECT_EQ(maps.separators.back(), 0x5a5au);
  EXPECT_EQ(maps.candidates.back(), 0xa5a5u);
  maps.separators.pop_back();
  maps.candidates.pop_back();
  return maps;
}

// Bytes over the few values the scan picks out, the markers' first two
// bytes among them, dense or sparse; room before them for every alignment
// and readable bytes after them.
std::vector<std::uint8_t> randomBytes(std::mt19937& random, bool sparse,
                                      groups::MarkerLanes markers) {
  std::vector<std::uint8_t> alphabet = {'x', 0, 10, 13, 26, 34, 44, 32, 9, 128, 200, 255};
  for (std::size_t k = 0; k < markers.count; ++k) {
    alphabet.push_back(markers.first[k][0]);
    alphabet.push_back(markers.second[k][0]);
    alphabet.push_back(markers.first[k][0] ^ 0x80);
    alphabet.push_back(markers.second[k][0] ^ 0x10);
  }
  std::vector<std::uint8_t> bytes(64 + kMaxLength + kBlockScanReadAhead + 1);
  for (auto& byte : bytes) {
    byte = sparse && random() % 30 != 0 ? 'x' : alphabet[random() % alphabet.size()];
  }
  return bytes;
}

TEST(BlockScan, EveryWayMakesTheMapsOfTheDefinition) {
  const std::vector<Way> ways = offeredWays();
  std::mt19937 random(1994);
  for (std::size_t set = 0; set < std::size(kEverySet); ++set) {
    const groups::MarkerLanes& markers = kEverySet[set];
    for (int round = 0; round < 4; ++round) {
      const std::vector<std::uint8_t> bytes = randomBytes(random, round % 2 == 1, markers);
      for (std::size_t align = 0; align < 64; align += 7) {
        const std::uint8_t* p = bytes.data() + align;
        for (std::size_t n = 1; n <= kMaxLength; ++n) {
          const Maps expected = mapsByDefinition(p, n, markers);
          for (const Way way : ways) {
            ASSERT_TRUE(scanned(way, p, n, markers) == expected)
                << "way " << static_cast<int>(way) << ", set " << set << ", round " << round
                << ", at " << align << ", length " << n;
          }
          Maps chosen{std::vector<std::uint64_t>(mapWords(n)),
                      std::vector<std::uint64_t>(mapWords(n))};
          scanBlock(p, n, markers, chosen.separators.data(), chosen.candidates.data());
          ASSERT_TRUE(chosen == expected) << "the chosen way, set " << set << ", length " << n;
        }
      }
    }
  }
}

// Every byte value at every place of two groups of 64, after and before
// bytes that the scan tells apart (a carriage return, a line feed, the
// markers' first and second bytes, the value with one bit changed): a scan
// that tells bytes apart by parts of their bits (a table of their low four
// bits, say) must still mark exactly the bytes of the definition, and a
// pair must be found across the halves of a group and across groups.
TEST(BlockScan, EveryWayTellsEveryByteValueApart) {
  const std::vector<Way> ways = offeredWays();
  constexpr std::size_t kLength = 128;
  std::vector<std::uint8_t> bytes(kLength + kBlockScanReadAhead + 1, 'x');
  std::vector<std::size_t> everyPlace;
  for (std::size_t at = 1; at <= kLength; ++at) everyPlace.push_back(at);
  const std::vector<std::size_t> edgePlaces = {1, 31, 32, 63, 64, 95, 127, 128};
  for (std::size_t set = 0; set < std::size(kEverySet); ++set) {
    const groups::MarkerLanes& markers = kEverySet[set];
    for (unsigned value = 0; value < 256; ++value) {
      std::vector<unsigned> befores = {'x', 13u, value ^ 0x10u, value ^ 0x80u};
      std::vector<unsigned> afters = {'x', 10u};
      for (std::size_t k = 0; k < markers.count; ++k) {
        befores.push_back(markers.first[k][0]);
        afters.push_back(markers.second[k][0]);
      }
      for (const unsigned before : befores) {
        for (const unsigned after : afters) {
          // Every place between plain bytes; the places at the ends of the
          // halves and groups between the others.
          const bool plain = before == 'x' && after == 'x';
          for (const std::size_t at : plain ? everyPlace : edgePlaces) {
            std::fill(bytes.begin(), bytes.end(), 'x');
            bytes[at - 1] = static_cast<std::uint8_t>(before);
            bytes[at] = static_cast<std::uint8_t>(value);
            bytes[at + 1] = static_cast<std::uint8_t>(after);
            const Maps expected = mapsByDefinition(bytes.data(), kLength, markers);
            for (const Way way : ways) {
              ASSERT_TRUE(scanned(way, bytes.data(), kLength, markers) == expected)
                  << "way " << static_cast<int>(way) << ", set " << set << ", byte " << value
                  << " after " << before << " before " << after << " at " << at;
            }
          }
        }
      }
    }
  }
}

TEST(BlockScan, MarksEachKindOfByte) {
  struct Case {
    std::string_view bytes;
    std::string_view separators;  // 's' under each separator
    std::string_view candidates;  // 'c' under each candidate
  };
  using namespace std::string_view_literals;
  const Case cases[] = {
      {"ab,cd\r\nef", "  s  s   ", "         "},
      {"\nab\r\n\n", "   s  ", "c    c"},  // the first byte's line feed, a lone one
      {"a\"b\0c\x1a"sv, "      ", " c c c"},
      {"xCALLER #, CAx", "         s    ", " c         c  "},
      {"xCALLER #, Cx", "         s   ", " c           "},  // "CA" only
      {"\r\r\n\n\r", "ss  s", "   c "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    bytes.resize(bytes.size() + kBlockScanReadAhead + 1, 'x');
    std::uint64_t separators[1];
    std::uint64_t candidates[1];
    scanBlock(bytes.data(), c.bytes.size(), kSetOf1.lanes(), separators, candidates);
    for (std::size_t i = 0; i < c.bytes.size(); ++i) {
      EXPECT_EQ((separators[0] >> i) & 1, c.separators[i] == 's' ? 1u : 0u) << "at " << i;
      EXPECT_EQ((candidates[0] >> i) & 1, c.candidates[i] == 'c' ? 1u : 0u) << "at " << i;
    }
  }
}

TEST(BlockScan, MoreMarkersThanItTakesMarkNothing) {
  constexpr std::string_view kFive[] = {"ab", "cd", "ef", "gh", "ij"};
  constexpr MarkerSet kSetOf5(kFive);
  std::vector<std::uint8_t> bytes(200, '\r');
  std::vector<std::uint64_t> separators(mapWords(100), 1);
  std::vector<std::uint64_t> candidates(mapWords(100), 1);
  scanBlock(bytes.data(), 100, kSetOf5.lanes(), separators.data(), candidates.data());
  for (std::size_t w = 0; w < separators.size(); ++w) {
    EXPECT_EQ(separators[w], 0u);
    EXPECT_EQ(candidates[w], 0u);
  }
}

TEST(BlockScan, BitSearchesFindWhatTheLoopsFind) {
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    std::vector<std::uint64_t> map(5);
    for (auto& word : map) {
      // Empty words, full words and sparse ones.
      const auto kind = random() % 3;
      word = kind == 0 ? 0 : kind == 1 ? ~std::uint64_t{0} : (std::uint64_t{1} << (random() % 64));
    }
    const auto bit = [&](std::size_t i) { return ((map[i / 64] >> (i % 64)) & 1) != 0; };
    for (std::size_t from = 0; from <= 320; from += 3) {
      for (std::size_t to = from; to <= 320; to += 5) {
        std::size_t first = to;
        for (std::size_t i = from; i < to; ++i) {
          if (bit(i)) {
            first = i;
            break;
          }
        }
        std::size_t last = to;
        for (std::size_t i = to; i > from; --i) {
          if (bit(i - 1)) {
            last = i - 1;
            break;
          }
        }
        ASSERT_EQ(firstBitIn(map.data(), from, to), first) << from << ".." << to;
        ASSERT_EQ(lastBitIn(map.data(), from, to), last) << from << ".." << to;
      }
    }
  }
}

}  // namespace
}  // namespace folvane

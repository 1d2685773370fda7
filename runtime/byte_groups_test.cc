/*
 * Runs each group search and its plain loop on the same random bytes and compares the answers,
 * then holds both ways of gathering lane bits against a mask built lane by lane. The searches run
 * from sixteen start offsets and at lengths up to kMaxLength, so hits fall in different lanes and
 * in the short tails. Fixed seeds make a failure repeatable.
 */
#include "runtime/byte_groups.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

namespace folvane::groups {
namespace {

constexpr std::size_t kMaxLength = 80;
constexpr Lanes lanesOf(unsigned char byte) {
  Lanes lanes{};
  for (auto& lane : lanes) lane = byte;
  return lanes;
}
constexpr Lanes kFirst = lanesOf('a');
constexpr Lanes kSecond = lanesOf('b');

// The tests of the item reader and of a marker search, each written once
// for a byte and for a group.
const auto kControlOrComma = [](auto v) { return (v < 32) | (v == 44); };
// Combines with | and & because a group's comparisons give lane masks, which || and && would not
// join lane by lane. The third clause stops one byte before a line feed: x, 10 stops at the x,
// while 13, 10 does not stop at the 13.
const auto kStop = [](auto here, auto next) {
  return (here == 0) | (here == 26) | ((next == 10) & (here != 13)) |
         (equals(here, kFirst) & equals(next, kSecond));
};

// Random bytes over a few values that the tests pick out, dense or sparse,
// with room before them for every alignment and readable bytes after them.
std::vector<unsigned char> randomBytes(std::mt19937& random, bool sparse) {
  // 31 and 32 lie on either side of the control test's limit; 200 and 255 would fall below 32 if
  // lanes were compared as signed bytes.
  const unsigned char alphabet[] = {'a', 'b', 'x', 0, 10, 13, 26, 44, 31, 32, 200, 255};
  std::vector<unsigned char> bytes(16 + kMaxLength + 32);
  for (auto& byte : bytes) {
    byte = sparse && random() % 20 != 0 ? 'x' : alphabet[random() % std::size(alphabet)];
  }
  return bytes;
}

TEST(ByteGroups, FindsWhatThePlainLoopFindsAtEveryAlignmentAndLength) {
  std::mt19937 random(2024);
  for (int round = 0; round < 60; ++round) {
    const std::vector<unsigned char> bytes = randomBytes(random, round % 2 == 1);
    for (std::size_t align = 0; align < 16; ++align) {
      const unsigned char* p = bytes.data() + align;
      for (std::size_t n = 0; n <= kMaxLength; ++n) {
        ASSERT_EQ(firstWhere(p, n, kControlOrComma), plainFirstWhere(p, n, kControlOrComma))
            << "round " << round << ", at " << align << ", length " << n;
        ASSERT_EQ(lastWhere(p, n, kControlOrComma), plainLastWhere(p, n, kControlOrComma))
            << "round " << round << ", at " << align << ", length " << n;
        ASSERT_EQ(firstPairWhere(p, n, kStop), plainFirstPairWhere(p, n, kStop))
            << "round " << round << ", at " << align << ", length " << n;
      }
    }
  }
}

TEST(ByteGroups, VisitsThePairsThePlainLoopFindsInOrder) {
  std::mt19937 random(1995);
  for (int round = 0; round < 40; ++round) {
    const std::vector<unsigned char> bytes = randomBytes(random, round % 2 == 1);
    for (std::size_t align = 0; align < 16; ++align) {
      const unsigned char* p = bytes.data() + align;
      for (std::size_t n = 1; n <= kMaxLength; ++n) {
        // Every start, or all but the last few (a longer marker); all hits,
        // or only the first two.
        for (const std::size_t starts : {n - 1, n > 4 ? n - 4 : 0}) {
          for (const std::size_t wanted : {std::size_t{1000}, std::size_t{2}}) {
            std::vector<std::size_t> expected;
            for (std::size_t i = 0; i < starts && expected.size() < wanted; ++i) {
              if (kStop(p[i], p[i + 1])) expected.push_back(i);
            }
            std::vector<std::size_t> got;
            // The hit that fills got is stored before false is returned, so a search that went on
            // after the stop would make got longer than expected.
            forEachPairWhere(p, n, starts, kStop, [&](std::size_t i) {
              got.push_back(i);
              return got.size() < wanted;
            });
            ASSERT_EQ(got, expected) << "round " << round << ", at " << align << ", length " << n
                                     << ", starts " << starts;
          }
        }
      }
    }
  }
}

#if FOLVANE_BYTE_GROUPS
TEST(ByteGroups, ThePortableLaneBitsAgreeWithTheHosts) {
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    unsigned char bytes[16];
    for (auto& byte : bytes) byte = random() % 2 == 0 ? 0 : 0xff;
    const auto mask = load(bytes) != 0;
    unsigned expected = 0;
    for (unsigned lane = 0; lane < 16; ++lane) expected |= (bytes[lane] != 0 ? 1u : 0u) << lane;
    ASSERT_EQ(laneBits(mask), expected);
    // Without SSE2, laneBits itself calls portableLaneBits, and both checks run the same code.
    ASSERT_EQ(portableLaneBits(&mask), expected);
  }
}
#endif

}  // namespace
}  // namespace folvane::groups

#include "runtime/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string_view>

namespace folvane {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

struct PositionCase {
  std::string text;
  std::string pattern;
  int expected;
};

TEST(Position, FindsTheFirstOccurrenceByteForByte) {
  const PositionCase cases[] = {
      {"CALLER #12", "CALLER #", 1},
      {"Caller #12", "CALLER #", 0},
      {"", "x", 0},
      {"", "", 0},
      {"abc", "", 1},
      {"ab", "abc", 0},
      {"aab", "ab", 2},
      {"aaab", "aab", 2},  // the match overlaps a failed candidate
      {"Uploaded GAME.ZIP at 10:05", "at", 19},
      {"Saturday at noon", "at", 2},
      {"x\0y\0z"s, "\0z"s, 4},  // NUL is an ordinary byte
      {"\xff\xfe", "\xfe", 2},
  };
  for (const PositionCase& c : cases) {
    EXPECT_EQ(position(c.text, c.pattern), c.expected) << '"' << c.text << "\" / " << c.pattern;
  }
}

// Expected text, or nullopt for error 5.
struct CutCase {
  const char* name;
  std::string text;
  int start;  // middle only
  int n;
  std::optional<std::string> expected;
};

void expectCut(const CutCase& c, const std::function<Text()>& cut) {
  if (c.expected) {
    EXPECT_EQ(cut(), *c.expected) << c.name;
  } else {
    try {
      cut();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::error) << c.name;
      EXPECT_EQ(e.number(), 5) << c.name;
    }
  }
}

// The search as the rules describe it: the first byte, then the rest.
int positionByBytes(std::string_view text, std::string_view pattern) {
  if (text.empty()) return 0;
  if (pattern.empty()) return 1;
  for (std::size_t p = 0; p + pattern.size() <= text.size(); ++p) {
    if (text[p] != pattern[0]) continue;
    std::size_t j = 1;
    while (j < pattern.size() && text[p + j] == pattern[j]) ++j;
    if (j == pattern.size()) return static_cast<int>(p) + 1;
  }
  return 0;
}

// Random texts of a few bytes, so that patterns occur often, overlap and
// stand at every place of a group, at both ends and across group edges.
TEST(Position, AgreesWithTheByteByByteSearch) {
  std::mt19937 random(1994);
  const std::string alphabet("aat\0\xff", 5);
  const auto draw = [&](std::size_t size) {
    std::string s;
    for (std::size_t i = 0; i < size; ++i) s += alphabet[random() % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string text = draw(random() % 40);
    const std::string pattern = draw(random() % 5);
    // The text alone in its allocation, so that a read past it shows in
    // the sanitizer build.
    const std::unique_ptr<char[]> exact(new char[text.size()]);
    std::memcpy(exact.get(), text.data(), text.size());
    const std::string_view view(exact.get(), text.size());
    ASSERT_EQ(position(view, pattern), positionByBytes(text, pattern))
        << '"' << text << "\" / \"" << pattern << '"';
  }
}

// The model: std::string_view::find, but an empty text holds nothing.
int positionByFind(std::string_view text, std::string_view pattern) {
  if (text.empty()) return 0;
  const std::size_t at = text.find(pattern);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// Patterns of every length that the search compares by words of 2, 4 and
// 8 bytes or byte by byte, planted at every place of texts of 0 to 80
// bytes (within one group of starts, across groups and in the last group,
// moved back), among bytes of the pattern itself: repeats, overlapping
// matches and partial ones (the pattern with one byte changed, its first
// two bytes alone). A fixed pattern of 2 to 8 bytes gives the same.
TEST(Position, AgreesWithFindAtEveryPlace) {
  std::mt19937 random(2026);
  const std::string shapes[] = {"aab", "called", "\x80\xff\x7f\x00"s};
  for (std::size_t m = 1; m <= 20; ++m) {
    for (const std::string& shape : shapes) {
      std::string pattern;
      for (std::size_t j = 0; j < m; ++j) pattern += shape[random() % shape.size()];
      std::string partial = pattern;
      partial[random() % m] ^= 0x01;
      for (std::size_t n = 0; n <= 80; ++n) {
        // -1: the pattern planted nowhere.
        for (long place = -1; place + static_cast<long>(m) <= static_cast<long>(n); ++place) {
          std::string text;
          for (std::size_t i = 0; i < n; ++i) text += pattern[random() % m];
          const auto plant = [&](const std::string& what, std::size_t size) {
            if (size <= n) text.replace(random() % (n - size + 1), size, what, 0, size);
          };
          plant(partial, m);
          plant(pattern, std::min<std::size_t>(2, m));
          if (place >= 0) text.replace(static_cast<std::size_t>(place), m, pattern);
          const std::unique_ptr<char[]> exact(new char[n]);
          std::memcpy(exact.get(), text.data(), n);
          const std::string_view view(exact.get(), n);
          ASSERT_EQ(position(view, pattern), positionByFind(text, pattern))
              << "pattern of " << m << ", text of " << n << ", planted at " << place;
          if (m >= 2 && m <= 8) {
            ASSERT_EQ(FixedPattern(pattern).positionIn(view), positionByFind(text, pattern))
                << "fixed pattern of " << m << ", text of " << n << ", planted at " << place;
          }
        }
      }
    }
  }
}

TEST(LeftRight, CutOrRaiseError5) {
  const CutCase leftCases[] = {
      {"left 0", "abc", 0, 0, ""},
      {"left 2", "abc", 0, 2, "ab"},
      {"left past end", "abc", 0, 5, "abc"},
      {"left negative", "abc", 0, -1, std::nullopt},
      {"left negative on empty", "", 0, -1, std::nullopt},
  };
  for (const CutCase& c : leftCases) {
    expectCut(c, [&] { return left(c.text, c.n); });
    expectCut(c, [&] { return Text(leftView(c.text, c.n)); });
  }

  const CutCase rightCases[] = {
      {"right 2", "abc", 0, 2, "bc"},
      {"right past end", "abc", 0, 9, "abc"},
      {"right 0", "abc", 0, 0, ""},
      {"right negative on empty", "", 0, -1, std::nullopt},
  };
  for (const CutCase& c : rightCases) expectCut(c, [&] { return right(c.text, c.n); });
}

TEST(Middle, CutsTestsCountBeforeStart) {
  const CutCase cases[] = {
      {"inside", "abcdef", 2, 3, "bcd"},
      {"cut at end", "abcdef", 5, 10, "ef"},
      {"start just past end", "abcdef", 7, 1, ""},
      {"zero count", "abcdef", 3, 0, ""},
      {"empty text", "", 1, 5, ""},
      {"start 1 is left", "abcdef", 1, 4, "abcd"},
      {"start 0", "abcdef", 0, 1, std::nullopt},
      {"start 0, count 0", "abcdef", 0, 0, std::nullopt},
      {"negative count past end", "abcdef", 9, -1, std::nullopt},
      {"negative start", "abcdef", -19, 20, std::nullopt},
  };
  for (const CutCase& c : cases) {
    expectCut(c, [&] { return middle(c.text, c.start, c.n); });
    expectCut(c, [&] { return Text(middleView(c.text, c.start, c.n)); });
  }
}

TEST(Views, LieInTheirText) {
  const std::string_view text = "Uploaded A.ZIP at 10:00";
  const std::string_view part = leftView(text, 15);
  EXPECT_EQ(part.data(), text.data());
  const std::string_view file = middleView(part, 10, 5);
  EXPECT_EQ(file, "A.ZIP");
  EXPECT_EQ(file.data(), text.data() + 9);
}

TEST(Assign, CopiesIntoTheStorageItHas) {
  Text destination(40, 'x');
  const char* storage = destination.data();
  Text source = "JOHN DOE ";
  assign(destination, source);
  source[0] = 'X';
  EXPECT_EQ(destination, "JOHN DOE ");
  EXPECT_EQ(destination.data(), storage);  // no new storage for a shorter text
  assign(destination, "");
  EXPECT_EQ(destination, "");
}

TEST(Middle, ResultIsANewText) {
  Text source = "JOHN DOE called";
  Text cut = middle(source, 1, 4);
  source[0] = 'X';
  EXPECT_EQ(cut, "JOHN");
}

TEST(Length, CountsEveryByte) {
  EXPECT_EQ(length(""), 0);
  EXPECT_EQ(length("a\0b"s), 3);
}

TEST(CompareText, NoFoldingNoTrimming) {
  EXPECT_EQ(compareText("JOHN", "JOHN"), std::strong_ordering::equal);
  EXPECT_EQ(compareText("JOHN", "JOHN "), std::strong_ordering::less);
  EXPECT_EQ(compareText("john", "JOHN"), std::strong_ordering::greater);
  EXPECT_EQ(compareText("", ""), std::strong_ordering::equal);
  EXPECT_EQ(compareText("\x80", "\x7f"), std::strong_ordering::greater);  // unsigned bytes
  EXPECT_EQ(compareText("ab", "b"), std::strong_ordering::less);
}

// The scanner's markers and a set that holds a short, a NUL-led, a
// high-byte and an overlapping-prefix marker.
constexpr std::string_view kScannerMarkers[] = {"CALLER #", "Uploaded",
                                                "This callers log was ended"};
constexpr std::string_view kOddMarkers[] = {"ab", "\0\x01"sv, "\xff\xfe\xff", "aab", "abab"};

// What heldBy must say: one position per marker.
template <std::size_t N>
unsigned heldByPosition(std::string_view text, const std::string_view (&markers)[N]) {
  unsigned held = 0;
  for (std::size_t k = 0; k < N; ++k) {
    if (position(text, markers[k]) > 0) held |= 1u << k;
  }
  return held;
}

TEST(MarkerSet, TellsWhichMarkersAnItemHolds) {
  constexpr MarkerSet markers(kScannerMarkers);
  struct Case {
    std::string text;
    unsigned held;
  };
  const Case cases[] = {
      {"", 0},
      {"CALLER ", 0},
      {"CALLER #", 1},
      {"******************* CALLER #1 *******************", 1},
      {"caller #1", 0},
      {"CALLER#1", 0},
      {"Uploaded GAME.ZIP at 10:05:06", 2},
      {"UploadedUploaded", 2},
      {"Uploade", 0},
      {"CALLER #1 Uploaded X", 3},
      {"This callers log was ended 01-03-1994 10:00:00!<<<<<<<<<<<<", 4},
      {"This callers log was ende", 0},
      {"xThis callers log was ended", 4},
      {"CACACALLER #", 1},  // the pair stands before the marker too
      {"UpUpUploaded", 2},
      {std::string(40, 'x') + "Uploaded", 2},  // at the very end of a long text
      {std::string(17, 'x') + "CALLER #", 1},
      {std::string(9, 'x') + "Uploaded", 2},  // in the group moved back to the end
      {"Uploaded" + std::string(9, 'x'), 2},
      {"\0CALLER #\0"s, 1},
      {"CALLER #This callers log was endedUploaded", 7},
  };
  for (const Case& c : cases) EXPECT_EQ(markers.heldBy(c.text), c.held) << '"' << c.text << '"';
}

// Random texts of every length up to a few groups, built from pieces of the
// markers so that pairs, prefixes and whole markers stand everywhere,
// including across the groups and at the ends.
template <std::size_t N>
void agreesWithPosition(const std::string_view (&list)[N], std::uint32_t seed) {
  const MarkerSet<N> markers(list);
  std::mt19937 random(seed);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t size = random() % 70;
    while (text.size() < size) {
      const std::string_view marker = list[random() % N];
      switch (random() % 4) {
        case 0:
          text += marker;
          break;
        case 1:
          text += marker.substr(0, 1 + random() % (marker.size() - 1));
          break;
        case 2:
          text += static_cast<char>(random() % 256);
          break;
        default:
          text += marker.substr(random() % marker.size());
      }
    }
    text.resize(size);
    ASSERT_EQ(markers.heldBy(text), heldByPosition(text, list)) << '"' << text << '"';
  }
}

TEST(MarkerSet, AgreesWithPositionOnRandomTexts) {
  agreesWithPosition(kScannerMarkers, 1994);
  agreesWithPosition(kOddMarkers, 1995);
}

// A text that ends right at the end of a page followed by one that cannot
// be read: the search reads no byte past the text (the sanitizer build
// checks this on every text above).
TEST(MarkerSet, ReadsOnlyTheTextItself) {
  constexpr MarkerSet markers(kScannerMarkers);
  for (std::size_t size = 0; size <= 40; ++size) {
    const std::unique_ptr<char[]> exact(new char[size]);
    std::memset(exact.get(), 'U', size);
    if (size >= 8) std::memcpy(exact.get() + size - 8, "Uploaded", 8);
    EXPECT_EQ(markers.heldBy(std::string_view(exact.get(), size)), size >= 8 ? 2u : 0u) << size;
  }
}

}  // namespace
}  // namespace folvane

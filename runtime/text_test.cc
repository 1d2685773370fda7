#include "runtime/text.h"

#include <gtest/gtest.h>

#include <optional>

namespace folvane {
namespace {

using namespace std::string_literals;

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

TEST(LeftRight, CutOrRaiseError5) {
  const CutCase leftCases[] = {
      {"left 0", "abc", 0, 0, ""},
      {"left 2", "abc", 0, 2, "ab"},
      {"left past end", "abc", 0, 5, "abc"},
      {"left negative", "abc", 0, -1, std::nullopt},
      {"left negative on empty", "", 0, -1, std::nullopt},
  };
  for (const CutCase& c : leftCases) expectCut(c, [&] { return left(c.text, c.n); });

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
  for (const CutCase& c : cases) expectCut(c, [&] { return middle(c.text, c.start, c.n); });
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

}  // namespace
}  // namespace folvane

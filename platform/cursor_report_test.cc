#include "platform/cursor_report.h"

#include <gtest/gtest.h>

#include <string>

namespace folvane {
namespace {

TEST(CursorReport, ParsesAReportWhereItStarts) {
  struct Case {
    std::string text;
    std::size_t at;
    std::size_t length;  // 0: no report there
    int row;
    int column;
  };
  const Case cases[] = {
      {"\x1b[1;1R", 0, 6, 1, 1},
      {"\x1b[25;80R", 0, 8, 25, 80},
      {"\x1b[12345;54321R", 0, 14, 12345, 54321},  // five digits each at most
      {"ab\x1b[3;7Rcd", 2, 6, 3, 7},               // keys typed before and after
      {"\x1b[3;7R\x1b[4;8R", 6, 6, 4, 8},
      {"\x1b[0;0R", 0, 6, 0, 0},  // parsed; the caller judges the cell
      // Not a report: an incomplete one waits for more bytes, a key
      // sequence that looks alike is left for the key decoder.
      {"\x1b[", 0, 0, 0, 0},
      {"\x1b[12", 0, 0, 0, 0},
      {"\x1b[12;", 0, 0, 0, 0},
      {"\x1b[12;4", 0, 0, 0, 0},
      {"\x1b[;4R", 0, 0, 0, 0},
      {"\x1b[4;R", 0, 0, 0, 0},
      {"\x1b[1;5A", 0, 0, 0, 0},  // Ctrl-Up
      {"\x1b[2~", 0, 0, 0, 0},
      {"\x1b[123456;1R", 0, 0, 0, 0},  // six digits
      {"\x1bO3;4R", 0, 0, 0, 0},
      {"x\x1b[3;4R", 0, 0, 0, 0},  // the report starts later
      {"\x1b[3;4R", 6, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int row = 0;
    int column = 0;
    EXPECT_EQ(parseCursorReport(c.text, c.at, &row, &column), c.length)
        << testing::PrintToString(c.text) << " at " << c.at;
    EXPECT_EQ(row, c.row) << testing::PrintToString(c.text);
    EXPECT_EQ(column, c.column) << testing::PrintToString(c.text);
  }
}

// The bytes read after an escape are held back only while they may still
// become a report: a key sequence is known as one at its first byte that
// no report has.
TEST(CursorReport, TellsTheStartOfAReport) {
  const struct {
    std::string text;
    bool mayBe;
  } cases[] = {
      {"\x1b", true},
      {"\x1b[", true},
      {"\x1b[12", true},
      {"\x1b[12;", true},
      {"\x1b[12;4", true},
      {"\x1b[12;40R", true},
      {"\x1b[12345;54321R", true},
      {"", false},
      {"x", false},
      {"\x1bO", false},        // an application key
      {"\x1b[D", false},       // Left
      {"\x1b[1;5D", false},    // Ctrl-Left
      {"\x1b[2~", false},      // Ins
      {"\x1b[;", false},       // no row
      {"\x1b[4;R", false},     // no column
      {"\x1b[123456", false},  // a sixth digit
      {"\x1b[1;123456", false},
      {"\x1b[3;4Rx", false},  // a key after the report
      {"\x1b\x1b", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mayBeCursorReport(c.text), c.mayBe) << testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace folvane

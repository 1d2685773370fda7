/*
 * Drives the model with text and control bytes and compares cells, cursor, pending wrap and
 * observer calls with the expected ones. Most tests share a fixture with a 25 by 80 screen, whose
 * text area is rows 1 to 24, and a counting observer. Tests of small screens build their own model
 * without an observer.
 */
#include "runtime/screen_model.h"

#include <gtest/gtest.h>

#include <string>

namespace folvane {
namespace {

// Counts the calls and ignores their arguments; cells goes up once per changed run, not once per
// cell.
struct Counter final : ScreenObserver {
  int cells = 0, scrolls = 0, clears = 0, bells = 0;
  void cellsChanged(int, int, std::string_view) override { ++cells; }
  void scrolled() override { ++scrolls; }
  void cleared() override { ++clears; }
  void bell() override { ++bells; }
};

class ScreenModelTest : public ::testing::Test {
 protected:
  ScreenModelTest() { screen.setObserver(&counter); }
  // The row without trailing blanks. For a blank row the search returns npos, and npos + 1 wraps
  // to 0, so the whole string is erased.
  std::string row(int r) const {
    std::string s(screen.rowBytes(r));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  void expectCursor(int r, int c, bool pending = false) const {
    EXPECT_EQ(screen.cursorRow(), r);
    EXPECT_EQ(screen.cursorColumn(), c);
    EXPECT_EQ(screen.wrapPending(), pending);
  }
  ScreenModel screen{25, 80};
  Counter counter;
};

TEST_F(ScreenModelTest, FullRowWaitsForTheNextShownCharacter) {
  screen.write(std::string(80, 'x'));
  expectCursor(1, 80, true);
  EXPECT_EQ(screen.position(), 80);
  screen.lineEnd();  // no empty row after an exactly full row
  expectCursor(2, 1);
  screen.write(std::string(80, 'y'));
  // The wrap held back by the 80 y's happens here, putting z on row 3 and the cursor on column 2.
  screen.write("z");
  expectCursor(3, 2);
  EXPECT_EQ(row(2), std::string(80, 'y'));
  EXPECT_EQ(row(3), "z");
}

TEST_F(ScreenModelTest, LongTextRunsOnToTheNextRow) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += static_cast<char>('0' + i % 10);
  screen.write(text);
  EXPECT_EQ(row(1), text.substr(0, 80));
  EXPECT_EQ(row(2), text.substr(80));
  // 100 characters fill row 1 and leave 20 on row 2, so the cursor stands on column 21.
  expectCursor(2, 21);
}

TEST_F(ScreenModelTest, LineEndOnTheLastTextRowScrolls) {
  for (int r = 1; r <= 24; ++r) {
    screen.write("row " + std::to_string(r));
    // No line end after row 24, so the scroll counted below comes from the single call that
    // follows.
    if (r < 24) screen.lineEnd();
  }
  EXPECT_EQ(counter.scrolls, 0);
  screen.lineEnd();
  EXPECT_EQ(counter.scrolls, 1);
  expectCursor(24, 1);
  EXPECT_EQ(row(1), "row 2");
  EXPECT_EQ(row(23), "row 24");
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(row(25), "");
  // A shown character after a full last row scrolls too.
  screen.write(std::string(81, 'q'));
  // The first 80 characters fill row 24 without scrolling; the 81st takes the pending line end and
  // scrolls once more.
  EXPECT_EQ(counter.scrolls, 2);
  EXPECT_EQ(row(23), std::string(80, 'q'));
  EXPECT_EQ(row(24), "q");
  EXPECT_EQ(row(25), "");
}

TEST_F(ScreenModelTest, TwoRowScreenScrollsItsOneTextRow) {
  ScreenModel small(2, 10);
  // The carriage return is a full line end, so on the only text row it scrolls abc away before def
  // is shown.
  small.write("abc\rdef");
  EXPECT_EQ(small.rowBytes(1), "def       ");
  EXPECT_EQ(small.rowBytes(2), "          ");
  EXPECT_EQ(small.cursorRow(), 1);
}

TEST_F(ScreenModelTest, EveryOtherByteIsShown) {
  // Built from a list of characters because a plain literal would end at the zero byte.
  const std::string bytes = {'\0', '\x08', '\x1B', '\x7F', '\x80', '\xFF', '\x01', '\x0E'};
  screen.write(bytes);
  EXPECT_EQ(screen.rowBytes(1).substr(0, bytes.size()), bytes);
  expectCursor(1, 9);
}

TEST_F(ScreenModelTest, ControlBytes) {
  struct Case {
    const char* name;
    int startRow, startColumn;
    std::string bytes;
    int row, column;
    bool pending;
  };
  // Start cursor, bytes, then expected cursor and pending wrap. The cases that begin with x at
  // column 80 first make the row full: left then only drops the pending wrap, while right goes to
  // column 2 of the next row.
  const Case cases[] = {
      {"bell keeps the cursor", 3, 5, "\x07", 3, 5, false},
      {"tab from column 1", 1, 1, "\t", 1, 9, false},
      {"tab from column 8", 1, 8, "\t", 1, 9, false},
      {"tab on a stop moves a whole stop", 1, 9, "\t", 1, 17, false},
      {"tab at column 80 fills the row", 1, 80, "\t", 1, 80, true},
      {"line feed", 3, 5, "\n", 4, 1, false},
      {"carriage return", 3, 5, "\r", 4, 1, false},
      {"cursor home", 10, 30, "\x0B", 1, 1, false},
      {"right", 3, 5, "\x1C", 3, 6, false},
      {"right from column 80", 3, 80, "\x1C", 4, 1, false},
      {"right at the end of the text area", 24, 80, "\x1C", 24, 80, false},
      {"left", 3, 5, "\x1D", 3, 4, false},
      {"left from column 1", 3, 1, "\x1D", 2, 80, false},
      {"left at home", 1, 1, "\x1D", 1, 1, false},
      {"up", 3, 5, "\x1E", 2, 5, false},
      {"up from row 1", 1, 5, "\x1E", 1, 5, false},
      {"down", 3, 5, "\x1F", 4, 5, false},
      {"down never scrolls", 24, 5, "\x1F", 24, 5, false},
      {"left from a full row lands on its last cell", 3, 80, "x\x1D", 3, 80, false},
      {"right from a full row", 3, 80, "x\x1C", 4, 2, false},
      {"left and right undo each other", 3, 80, "x\x1D\x1C", 4, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one screen; placing the cursor also drops a wrap left pending by the case
    // before.
    screen.setCursor(c.startRow, c.startColumn);
    screen.write(c.bytes);
    expectCursor(c.row, c.column, c.pending);
    EXPECT_EQ(counter.scrolls, 0);
  }
  // Only the first case rings, and the counter runs across all of them.
  EXPECT_EQ(counter.bells, 1);
}

// A screen narrower than one tab stop: the tab fills the row and ends
// there, whatever column it starts on.
TEST(ScreenModelNarrow, TabEndsAtTheRowEnd) {
  // With width 5 and start column 2, blanks fill columns 2 to 5 and the tab stops at position 5,
  // short of the stop at 8.
  for (int width = 1; width < 8; ++width) {
    for (int start = 1; start <= width; ++start) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", column " << start);
      ScreenModel screen(5, width);
      screen.setCursor(2, start);
      screen.write("\t");
      EXPECT_EQ(screen.cursorRow(), 2);
      EXPECT_EQ(screen.cursorColumn(), width);
      EXPECT_TRUE(screen.wrapPending());
    }
  }
}

TEST_F(ScreenModelTest, TabShowsBlanks) {
  screen.write("abcdefgh");
  screen.setCursor(1, 3);
  screen.write("\t");
  // The tab overwrites columns 3 to 8 with blanks rather than skipping over them, so only ab is
  // left.
  EXPECT_EQ(row(1), "ab");
}

TEST_F(ScreenModelTest, FormFeedClears) {
  // Both \r and \n end a line, so world stands on row 3.
  screen.write("hello\r\nworld");
  screen.write("\x0C");
  EXPECT_EQ(counter.clears, 1);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(r), "");
  expectCursor(1, 1);
}

TEST_F(ScreenModelTest, CursorOnTheBottomRowStartsAboveIt) {
  screen.setCursor(25, 10);
  // Row 25 is outside the text area, so the cursor is clamped to row 24, where the next line end
  // scrolls.
  expectCursor(24, 10);
  screen.write("\n");
  EXPECT_EQ(counter.scrolls, 1);
  expectCursor(24, 1);
}

}  // namespace
}  // namespace folvane

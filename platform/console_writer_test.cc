/*
 * Runs the console writer against a grid of cells and compares the text, colours and cursor it
 * leaves there. The fixture attaches one writer to a window that is smaller than its buffer and
 * set off from the corner, so a mistake in mapping window cells to buffer cells shows up as
 * changed dots around it. The tests go through attaching, delayed glyphs, cursor limits,
 * scrolling, clearing and the one-time restore; the last one checks the UTF-8 conversion by
 * itself.
 */
#include "platform/console_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console_calls_fake.h"

namespace folvane {
namespace {

// A 4 x 6 window at column 2, row 1 of an 8 x 10 buffer, the cursor on the
// window's row 2, column 3, its colours 0x1E; the cells outside the window
// hold '.' to show what a call leaves there.
class ConsoleWriterTest : public ::testing::Test {
 protected:
  static constexpr ConsoleCoord kOrigin{2, 1};
  // The cells and the cursor are set before attach, which reads the window's state once. Buffer
  // cell {4, 2} is window column 4 - 2 + 1 = 3 and row 2 - 1 + 1 = 2.
  ConsoleWriterTest() {
    for (short y = 0; y < 8; ++y) grid.fill({0, y}, 10, u'.', 0x07);
    for (short y = 1; y <= 4; ++y) grid.fill({2, y}, 6, u' ', 0x07);
    grid.cursor = {4, 2};
    writer.attach(grid);
  }
  // A window row (1-based) as text.
  std::u16string row(int r) const { return grid.row(kOrigin.y + r - 1).substr(2, 6); }
  // The buffer's row y whole.
  std::u16string line(int y) const { return grid.row(y); }
  // The grid's cursor in 1-based window cells, x being the column and y the row; expected values
  // are therefore written column first, the reverse of cursorTo's arguments.
  ConsoleCoord cursor() const {
    return {static_cast<short>(grid.cursor.x - kOrigin.x + 1),
            static_cast<short>(grid.cursor.y - kOrigin.y + 1)};
  }

  ConsoleGrid grid{8, 10, kOrigin, 4, 6};
  ConsoleWriter writer;
};

TEST_F(ConsoleWriterTest, TakesTheWindowAsItStands) {
  EXPECT_TRUE(writer.attached());
  EXPECT_EQ(writer.rows(), 4);
  EXPECT_EQ(writer.columns(), 6);
  EXPECT_EQ(writer.row(), 2);
  EXPECT_EQ(writer.column(), 3);
  // A console that cannot report its window: attach returns early and the writer stays unattached.
  ConsoleGrid silent(8, 10, kOrigin, 4, 6);
  silent.answers = false;
  ConsoleWriter other;
  other.attach(silent);
  EXPECT_FALSE(other.attached());
}

TEST_F(ConsoleWriterTest, GlyphsWaitForTheNextOperationAndStopAtTheRowsEnd) {
  writer.cursorTo(1, 4);
  writer.glyphs("ab");
  // The heart is three bytes of UTF-8 but one UTF-16 unit, so the two calls gather four units for
  // the three cells from column 4 on, and the z is cut off.
  writer.glyphs("\xE2\x99\xA5z");  // U+2665
  EXPECT_EQ(row(1), u"      ") << "written before a flush";
  writer.flush();
  EXPECT_EQ(row(1), u"   ab\u2665");
  EXPECT_EQ(line(1), u"..   ab\u2665..") << "a run past the window's edge";
  EXPECT_EQ(writer.column(), 6);
  EXPECT_EQ(cursor(), (ConsoleCoord{6, 1}));
  EXPECT_EQ(grid.attributesAt({5, 1}), 0x1E) << "in the window's colours";
}

TEST_F(ConsoleWriterTest, CursorMovesStayOnTheWindow) {
  // Positions outside the window are pulled to its nearest cell, each coordinate by itself: row
  // -3, column 2 becomes row 1, column 2.
  const struct {
    int row, column;
    ConsoleCoord at;
  } cases[] = {{1, 1, {1, 1}}, {4, 6, {6, 4}}, {0, 0, {1, 1}}, {9, 99, {6, 4}}, {-3, 2, {2, 1}}};
  for (const auto& c : cases) {
    writer.cursorTo(c.row, c.column);
    EXPECT_EQ(cursor(), c.at) << c.row << "," << c.column;
  }
}

TEST_F(ConsoleWriterTest, ScrollUpOnTheAreasLastRowMovesItsRowsUp) {
  for (int r = 1; r <= 4; ++r) {
    writer.cursorTo(r, 1);
    writer.glyphs(std::string(6, static_cast<char>('0' + r)));
  }
  // Also writes out the fourth row's digits, which were still waiting after the loop.
  writer.setScrollArea(3);
  writer.cursorTo(3, 2);
  // The cursor is on row 3, the area's last, so rows 2 and 3 move to 1 and 2 and row 3 is blanked.
  // Row 4 and the dots around the window must not change.
  writer.scrollUp();
  EXPECT_EQ(row(1), u"222222");
  EXPECT_EQ(row(2), u"333333");
  EXPECT_EQ(row(3), u"      ");
  EXPECT_EQ(row(4), u"444444") << "below the area";
  EXPECT_EQ(line(0), u"..........") << "above the window";
  EXPECT_EQ(line(3), u"..      ..") << "beside the window";
  EXPECT_EQ(grid.attributesAt({4, 3}), 0x1E);
  EXPECT_EQ(cursor(), (ConsoleCoord{2, 3})) << "the cursor stays";
}

TEST_F(ConsoleWriterTest, ScrollUpOffTheAreasLastRowMovesTheCursorDown) {
  writer.cursorTo(1, 1);
  writer.glyphs("top");
  writer.setScrollArea(2);
  writer.cursorTo(3, 4);  // below the area
  writer.scrollUp();
  EXPECT_EQ(cursor(), (ConsoleCoord{4, 4}));
  // The writer asks for row 5 and moveTo holds it at 4. The area ends at row 2, so being on the
  // window's last row does not scroll.
  writer.scrollUp();  // on the window's last row: nowhere to go
  EXPECT_EQ(cursor(), (ConsoleCoord{4, 4}));
  EXPECT_EQ(row(1), u"top   ") << "nothing scrolled";
}

TEST_F(ConsoleWriterTest, AScrollAreaOutsideTheWindowIsTheWholeWindow) {
  // One value below the smallest area and one past the window's 4 rows; both have to give an area
  // that ends at row 4.
  for (const int lastRow : {1, 5}) {
    writer.cursorTo(1, 1);
    writer.glyphs("first");
    writer.setScrollArea(lastRow);
    EXPECT_EQ(cursor(), (ConsoleCoord{1, 1})) << "the cursor goes home";
    writer.cursorTo(4, 1);
    // Row 4 scrolls only if it is the area's last row. Had the area ended at row 1, the cursor
    // would just have been held and "first" would still be there.
    writer.scrollUp();
    EXPECT_EQ(row(1), u"      ") << lastRow;
    EXPECT_EQ(row(4), u"      ") << lastRow;
  }
}

TEST_F(ConsoleWriterTest, ClearBlankRowAndBell) {
  writer.cursorTo(2, 1);
  writer.glyphs("second");
  writer.cursorTo(3, 1);
  writer.glyphs("third");
  writer.cursorTo(2, 3);
  // The cursor is in the middle of the row, yet the whole row is blanked, from column 1.
  writer.blankRow();
  EXPECT_EQ(row(2), u"      ");
  EXPECT_EQ(row(3), u"third ");
  writer.bell();
  EXPECT_EQ(grid.bells, 1);
  writer.clear();
  EXPECT_EQ(row(3), u"      ");
  EXPECT_EQ(line(3), u"..      ..");
  EXPECT_EQ(cursor(), (ConsoleCoord{1, 1}));
}

TEST_F(ConsoleWriterTest, PutBackRestoresTheCursorOnce) {
  // No restore has been set, so the cursor stays where attach found it, at column 3 of row 2.
  writer.putBack();
  EXPECT_EQ(cursor(), (ConsoleCoord{3, 2})) << "nothing held";
  writer.setRestore(4, 5);
  // Moves away from the held cell, so that the restore is seen to move the cursor.
  writer.cursorTo(1, 1);
  writer.putBack();
  EXPECT_EQ(cursor(), (ConsoleCoord{5, 4}));
  writer.cursorTo(1, 1);
  writer.putBack();
  EXPECT_EQ(cursor(), (ConsoleCoord{1, 1})) << "a second time";
  writer.setRestore(2, 2);
  // A row or column of 0 drops the restore held before it.
  writer.setRestore(0, 0);
  writer.putBack();
  EXPECT_EQ(cursor(), (ConsoleCoord{1, 1})) << "row 0: nothing";
}

// The malformed cases give one U+FFFD for each byte that cannot be decoded, since the conversion
// moves on by a single byte after a failure.
TEST(Utf16FromUtf8, Examples) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"plain", u"plain"},
      {"\xC2\xA0\xE2\x96\x91", u"\u00A0\u2591"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},      // a surrogate pair
      {"a\x80z", u"a\uFFFDz"},                  // a continuation byte alone
      {"\xE2\x96", u"\uFFFD\uFFFD"},            // cut short
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // an overlong form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate's own code
  };
  for (const auto& c : cases) EXPECT_EQ(utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
}

}  // namespace
}  // namespace folvane

/*
 * Pins down the exact bytes, rows and cursor positions that printing items produces, on the
 * console and on file channels. The first fixture runs the console in two forms: as a screen,
 * judged through its screen model, and redirected, judged by the bytes the fake terminal collects.
 * The second prints to files and a device in memory and compares their bytes once everything is
 * closed. A statement on a file begins with selectOutput, prints its items and finishes with a
 * line end or endStatement, after which the console is current again. The print position outlives
 * the statement, so many expectations depend on what was printed before.
 */
#include "runtime/print_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/file_system_fake.h"
#include "platform/terminal_fake.h"
#include "runtime/console.h"
#include "runtime/file_channels.h"
#include "runtime/screen_model.h"
#include "tests/support/memory_files.h"
#include "tests/support/run_state.h"

namespace folvane {
namespace {

using Sep = ItemSeparator;

class PrintTest : public testsupport::RunStateTest {
 protected:
  // Can be called again within a test: the set-up and the clearing put the cursor back at row 1,
  // column 1, so table-driven cases do not inherit a position from the case before.
  void screen(int rows = 25, int columns = 80) {
    terminal.outputIsTerminal = true;
    terminal.terminalSize = {rows, columns};
    setUpConsole(terminal);
    clearScreen();
  }
  void redirected() {
    terminal.outputIsTerminal = false;
    setUpConsole(terminal);
  }
  // Dereferences consoleScreen() without a check, so it is for tests that have called screen()
  // first.
  const ScreenModel& model() const { return *consoleScreen(); }
  std::string row(int r) const {
    std::string s(model().rowBytes(r));
    // On a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string
    // is erased and the row reads as "". Trailing blanks that were really printed are dropped as
    // well, so a test cannot see them through this helper.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  int cursorRow() const { return model().cursorRow(); }

  FakeTerminal terminal;
};

// A number item carries its own blanks, one in the sign's place and one after the digits, so 0
// comes out as " 0 " and texts on either side need none of their own.
TEST_F(PrintTest, NumberItemsAndFollowingText) {
  redirected();
  printNumber(0, Sep::none);
  printText("|", Sep::endOfLine);
  printText("uploaded the following", Sep::none);
  printNumber(12, Sep::none);
  printText("files:", Sep::endOfLine);
  EXPECT_EQ(terminal.output, " 0 |\r\nuploaded the following 12 files:\r\n");
}

TEST_F(PrintTest, CountsAreNeverRounded) {
  redirected();
  printCount(5, Sep::none);
  printCount(9999999, Sep::none);
  printCount(12345678, Sep::none);
  printCount(-20000001, Sep::none);
  // The lowest long long has no positive counterpart in its type, so a conversion that simply
  // negated the count would overflow here. The five items take 53 columns together, which keeps
  // the fit rule from putting a line end between them.
  printCount(std::numeric_limits<long long>::min(), Sep::none);
  endStatement();
  EXPECT_EQ(terminal.output, " 5  9999999  12345678 -20000001 -9223372036854775808 ");
}

TEST_F(PrintTest, CountsUpTo9999999AreTheirNumberItems) {
  redirected();
  // Each item at the start of a line of its own.
  const auto itemOf = [&](auto print) {
    // The empty text with a line end brings the position back to 0. Without it the items would add
    // up along the line, and the fit rule would put a line end into some of the compared outputs.
    printText("", Sep::endOfLine);
    terminal.output.clear();
    print();
    return terminal.output;
  };
  // The last count reached is -9,999,999 + 4000 * 4999 = 9,996,001, so count + 1 also stays within
  // the seven digits that a Number holds exactly. The odd step makes the counts alternate between
  // odd and even.
  for (long long count = -9999999; count <= 9999999; count += 4999) {
    for (const long long c : {count, count + 1}) {
      ASSERT_EQ(itemOf([c] { printCount(c, Sep::none); }),
                itemOf([c] { printNumber(static_cast<Number>(c), Sep::none); }))
          << c;
    }
  }
  endStatement();
}

TEST_F(PrintTest, ConsoleZoneAdvance) {
  struct Case {
    int position;
    int blanks;  // -1: a line end instead
  };
  // The blanks are 14 - position % 14: from 41 it is 1, from 42 a whole zone. From 55 the next
  // zone starts at 56 and ends at 70, which fits in 80 columns. From 56 on, the next zone would
  // start at 70 and end at 84, so the line ends instead.
  const Case cases[] = {{0, 14}, {1, 13},  {13, 1},  {14, 14}, {41, 1},  {42, 14},
                        {55, 1}, {56, -1}, {60, -1}, {69, -1}, {70, -1}, {79, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    screen();
    printText(std::string(static_cast<std::size_t>(c.position), 'x'), Sep::nextZone);
    endStatement();
    if (c.blanks < 0) {
      EXPECT_EQ(cursorRow(), 2);
      EXPECT_EQ(consolePosition(), 0);
    } else {
      EXPECT_EQ(cursorRow(), 1);
      EXPECT_EQ(consolePosition(), c.position + c.blanks);
    }
  }
}

// An empty item still takes its zone: the position goes from 0 to 14 and then to 28, all on row 1.
TEST_F(PrintTest, ConsoleZoneAdvanceFromAnEmptyRowNeverEndsTheLine) {
  screen();
  printText("", Sep::nextZone);
  printText("", Sep::nextZone);
  endStatement();
  EXPECT_EQ(consolePosition(), 28);
  EXPECT_EQ(cursorRow(), 1);
}

TEST_F(PrintTest, TabToOnTheConsole) {
  struct Case {
    int from;
    int n;
    bool lineEnd;
    int position;  // after the tab
  };
  // Column n is position n - 1, and a position already beyond it causes a line end first. An n
  // below 1 counts as 1, and an n above 80 is reduced by multiples of 80: 81 becomes 1, 100
  // becomes 20, and 32767 becomes 47, hence position 46. 80 itself is kept, so from a full row the
  // tab goes to position 79 of the next one.
  const Case cases[] = {
      {0, 1, false, 0},   {5, 1, true, 0},     {0, 0, false, 0},      {5, 0, true, 0},
      {0, -7, false, 0},  {5, -7, true, 0},    {9, 10, false, 9},     {0, 20, false, 19},
      {30, 20, true, 19}, {0, 81, false, 0},   {10, 81, true, 0},     {0, 100, false, 19},
      {80, 80, true, 79}, {79, 80, false, 79}, {0, 32767, false, 46},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "printTab(" << c.n << ") at " << c.from);
    screen();
    printText(std::string(static_cast<std::size_t>(c.from), 'x'), Sep::none);
    printTab(c.n);
    endStatement();
    EXPECT_EQ(cursorRow(), c.lineEnd ? 2 : 1);
    EXPECT_EQ(consolePosition(), c.position);
  }
}

TEST_F(PrintTest, TextEndingInColumn80ThenTheNextItem) {
  screen();
  printText(std::string(70, 'a'), Sep::none);
  printText("0123456789", Sep::none);  // ends exactly in column 80
  EXPECT_EQ(cursorRow(), 1);
  EXPECT_EQ(consolePosition(), 80);
  printText("", Sep::none);  // an empty item never ends a line
  EXPECT_EQ(cursorRow(), 1);
  // 80 + 4 is more than 80, so a line end goes out before the item. The row change waits for this
  // item; it did not happen when column 80 was filled.
  printText("next", Sep::endOfLine);
  EXPECT_EQ(row(1), std::string(70, 'a') + "0123456789");
  EXPECT_EQ(row(2), "next");
  EXPECT_EQ(row(3), "");
  EXPECT_EQ(cursorRow(), 3);
}

// The line end after 80 characters is the only one. If filling column 80 had already moved the
// cursor to row 2, this line end would move it on to row 3 and "b" would appear there.
TEST_F(PrintTest, FullRowThenLineEndLeavesNoEmptyRow) {
  screen();
  printText(std::string(80, 'a'), Sep::endOfLine);
  printText("b", Sep::endOfLine);
  EXPECT_EQ(row(2), "b");
  EXPECT_EQ(cursorRow(), 3);
}

TEST_F(PrintTest, LongTextMovesToTheNextRowUnlessAtTheStart) {
  screen();
  printText("abc", Sep::none);
  printText(std::string(78, 'm'), Sep::none);  // 3 + 78 > 80
  EXPECT_EQ(row(1), "abc");
  EXPECT_EQ(row(2), std::string(78, 'm'));
  endStatement();

  // At position 0 a line end would gain nothing for a text longer than a row, so none is written
  // and the text runs on after column 80. The repeating alphabet shows a lost or doubled character
  // at the break: row 2 has to start with 'c'.
  screen();
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('a' + i % 26);
  printText(hundred, Sep::endOfLine);
  EXPECT_EQ(row(1), hundred.substr(0, 80));
  EXPECT_EQ(row(2), hundred.substr(80));
  EXPECT_EQ(cursorRow(), 3);
}

// The tab and "Reading " end at position 17, and 17 + 70 is over 80, so the name moves to row 2.
// There 70 + 13 is over 80 again, so the last text moves to row 3, and its own line end leaves the
// cursor on row 4.
TEST_F(PrintTest, ReadingPleaseWaitGivesThreeRows) {
  screen();
  const std::string name(70, 'N');
  printTab(10);
  printText("Reading ", Sep::none);
  printText(name, Sep::none);
  printText(", Please Wait", Sep::endOfLine);
  EXPECT_EQ(row(1), "         Reading");  // from column 10
  EXPECT_EQ(row(2), name);
  EXPECT_EQ(row(3), ", Please Wait");
  EXPECT_EQ(cursorRow(), 4);
}

TEST_F(PrintTest, LineEndOnTheLastTextRowScrolls) {
  screen();
  for (int i = 1; i <= 24; ++i) printText("line " + std::to_string(i), Sep::endOfLine);
  EXPECT_EQ(row(1), "line 2");
  EXPECT_EQ(row(23), "line 24");
  EXPECT_EQ(row(24), "");
  EXPECT_EQ(row(25), "");
  EXPECT_EQ(cursorRow(), 24);
}

TEST_F(PrintTest, EmptyItems) {
  screen();
  printText("", Sep::endOfLine);
  EXPECT_EQ(cursorRow(), 2);
  printText(std::string(80, 'f'), Sep::none);
  printText("", Sep::none);
  endStatement();
  EXPECT_EQ(cursorRow(), 2);
  EXPECT_EQ(consolePosition(), 80);
}

TEST_F(PrintTest, ClearScreen) {
  screen();
  printText("something", Sep::endOfLine);
  printText("more", Sep::none);
  endStatement();
  clearScreen();
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(cursorRow(), 1);
  EXPECT_EQ(consolePosition(), 0);

  // The same fake terminal served the screen part, so its collected bytes are dropped before the
  // redirected part is compared.
  terminal.output.clear();
  redirected();
  printText("abc", Sep::none);
  endStatement();
  clearScreen();
  EXPECT_EQ(terminal.output, "abc");
  // With nothing blanked, the position has to stay as well, since the fit rule goes on counting
  // from it.
  EXPECT_EQ(consolePosition(), 3);
}

// Each carriage return and each line feed inside a text becomes a full line end by itself, so the
// pair "\r\n" gives two.
TEST_F(PrintTest, RedirectedLineEnds) {
  redirected();
  printText("a\rb\nc\r\nd", Sep::endOfLine);
  EXPECT_EQ(terminal.output, "a\r\nb\r\nc\r\n\r\nd\r\n");
}

TEST_F(PrintTest, RedirectedFitRuleUsesTheWidth80) {
  terminal.terminalSize = {50, 132};
  redirected();
  // 75 + 10 is over 80, so a line end comes before the digits, although the terminal reports 132
  // columns. The 90 characters then get a line end before them too, because the position is 10.
  printText(std::string(75, 'x'), Sep::none);
  printText("0123456789", Sep::none);
  printText(std::string(90, 'y'), Sep::none);  // too long even alone: runs on
  printText("z", Sep::endOfLine);              // position 90 > 80: a line end first
  EXPECT_EQ(terminal.output,
            std::string(75, 'x') + "\r\n0123456789\r\n" + std::string(90, 'y') + "\r\nz\r\n");
}

TEST_F(PrintTest, RedirectedZoneAdvanceAtTheEdge) {
  redirected();
  printText(std::string(56, 'x'), Sep::nextZone);
  printText("y", Sep::endOfLine);
  EXPECT_EQ(terminal.output, std::string(56, 'x') + "\r\ny\r\n");
}

// Counts flushes, not bytes: an item that fits has to reach the screen in one step, not character
// by character.
TEST_F(PrintTest, ConsoleShowsAWholeItemInOneWrite) {
  screen();
  const int before = terminal.screen.flushes;
  printText("a fitting item", Sep::none);
  EXPECT_EQ(terminal.screen.flushes, before + 1);
  endStatement();
}

TEST_F(PrintTest, SelectOutputNeedsAnOpenOutputFile) {
  redirected();
  for (int n : {0, -1, 256, 3}) {
    try {
      selectOutput(n);
      ADD_FAILURE() << "no error for " << n;
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.number(), err::badFileNameOrNumber) << n;
    }
  }
  // A selection that fails leaves the console as the current channel, so this text has to arrive
  // there.
  printText("still console", Sep::endOfLine);
  EXPECT_EQ(terminal.output, "still console\r\n");
}

}  // namespace
}  // namespace folvane

namespace folvane {
namespace {

// The report channel on a file in memory, the console redirected.
class FilePrintTest : public testsupport::MemoryFilesTest {
 protected:
  void SetUp() override {
    MemoryFilesTest::SetUp();
    setUpConsole(terminal);
    openFile("O", 2, "REPORT.TXT");
  }
  // Closes every file and returns the report's bytes.
  std::string report() {
    // Closing writes out what the channel still buffers, so the bytes are complete only after it.
    // File 2 is closed from then on, which is why tests call this last.
    closeAll();
    return get("REPORT.TXT");
  }
  // One statement to the report: the text, then the separator.
  void put(const std::string& text, ItemSeparator separator) {
    selectOutput(2);
    printText(text, separator);
    // An item with a line end finishes its statement by itself; the other separators leave it
    // open.
    if (separator != ItemSeparator::endOfLine) endStatement();
  }
  // A character device, as file number 3.
  void openDevice() {
    memory_.addDevice(kDevicePath);
    openFile("O", 3, "C:\\DEV\\NULL");
  }

  static inline const std::string kDevicePath = kHostHasDriveLetters ? "C:/dev/null" : "/dev/null";
  FakeTerminal terminal;
};

// A file without a line width has no right edge. Where the console would end the line, at 56, 70
// and 79, the blanks are still 14 - position % 14: 14, 14 and 5.
TEST_F(FilePrintTest, ZoneAdvanceAlwaysWritesItsBlanks) {
  struct Case {
    int position;
    int blanks;
  };
  const Case cases[] = {{0, 14}, {13, 1}, {14, 14}, {27, 1}, {56, 14}, {70, 14}, {79, 5}};
  std::string want;
  for (const Case& c : cases) {
    const std::string text(static_cast<std::size_t>(c.position), 'x');
    put(text, Sep::nextZone);
    put("|", Sep::endOfLine);
    want += text + std::string(static_cast<std::size_t>(c.blanks), ' ') + "|\r\n";
  }
  EXPECT_EQ(report(), want);
}

TEST_F(FilePrintTest, ItemsOfAnyLengthEndTheirLines) {
  // Around the length up to which an item and its line end go out together,
  // with a carriage return and other control bytes inside some items: each
  // line end leaves the position at 0, so a zone advance writes 14 blanks.
  const std::string items[] = {"",
                               " ",
                               std::string(126, 'a'),
                               std::string(127, 'b'),
                               std::string(300, 'c'),
                               "ab\rcd",
                               std::string("x\0\x1a\ny", 5),
                               std::string(125, 'd') + "\r"};
  std::string want;
  for (const std::string& item : items) {
    put(item, Sep::endOfLine);
    // "Z" fills column 1 and 13 blanks complete the zone. Had the position stayed at 127 after the
    // item of that length, "Z" would end at 128 and only 12 blanks would follow.
    put("Z", Sep::nextZone);
    put("|", Sep::endOfLine);
    want += item + "\r\nZ" + std::string(13, ' ') + "|\r\n";
  }
  EXPECT_EQ(report(), want);
}

TEST_F(FilePrintTest, ZonesOfFileNames) {
  selectOutput(2);
  printText("ABCDEF", Sep::nextZone);          // 6 + 8 blanks: 14 columns
  printText("ABCDEFGHIJKLMN", Sep::nextZone);  // 14 + 14 blanks: 28
  printText("X", Sep::endOfLine);
  EXPECT_EQ(report(), "ABCDEF        ABCDEFGHIJKLMN              X\r\n");
}

TEST_F(FilePrintTest, TabTo) {
  struct Case {
    int from;
    int n;
    std::string bytes;  // what the tab writes
  };
  // As on the console, an n below 1 counts as 1 and a position beyond the column causes a line end
  // first. The reduction differs: 81 is kept as it is, and 300 becomes 300 - 255 = 45, which takes
  // 44 blanks from position 0.
  const Case cases[] = {
      {0, 1, ""},
      {5, 1, "\r\n"},
      {0, 0, ""},
      {5, 0, "\r\n"},
      {0, -3, ""},
      {5, -3, "\r\n"},
      {9, 10, ""},
      {0, 20, std::string(19, ' ')},
      {20, 10, "\r\n" + std::string(9, ' ')},
      {0, 300, std::string(44, ' ')},
      {100, 81, "\r\n" + std::string(80, ' ')},
      {70, 81, std::string(10, ' ')},
  };
  std::string want;
  for (const Case& c : cases) {
    const std::string text(static_cast<std::size_t>(c.from), 'x');
    selectOutput(2);
    printText(text, Sep::none);
    tabTo(c.n);
    printText("", Sep::none);
    printText("|", Sep::endOfLine);
    want += text + c.bytes + "|\r\n";
  }
  EXPECT_EQ(report(), want);
}

// The blanks show the wrap: from 134 the next zone is 6 away, while an unwrapped 390 would need
// only 2.
TEST_F(FilePrintTest, NoLineIsEverBrokenAndThePositionWraps) {
  const std::string long300(300, 'L');
  selectOutput(2);
  printText(long300, Sep::none);
  printText(std::string(90, 'M'), Sep::nextZone);  // position 390 mod 256 = 134: 6 blanks
  printNumber(5, Sep::endOfLine);
  EXPECT_EQ(report(), long300 + std::string(90, 'M') + std::string(6, ' ') + " 5 \r\n");
}

TEST_F(FilePrintTest, StatementEndsReturnToTheConsole) {
  put("to the file", Sep::none);
  printText("to the console", Sep::endOfLine);
  // The file's line is still open from the first statement, and the console text printed in
  // between has not disturbed it.
  selectOutput(2);
  printText(" and on", Sep::endOfLine);
  printText("console again", Sep::endOfLine);
  EXPECT_EQ(report(), "to the file and on\r\n");
  EXPECT_EQ(terminal.output, "to the console\r\nconsole again\r\n");
}

TEST_F(FilePrintTest, CountsAndNumbersInTheReport) {
  selectOutput(2);
  printText("uploaded the following", Sep::none);
  printCount(12, Sep::none);
  printText("files:", Sep::endOfLine);
  EXPECT_EQ(report(), "uploaded the following 12 files:\r\n");
}

TEST_F(FilePrintTest, AFileOpenForInputCannotBeSelected) {
  closeAll();
  // The put of this fixture hides the inherited one, so the qualified name is needed to store a
  // file's contents directly.
  MemoryFilesTest::put("CALLERS.LOG", "x\r\n");
  openFile("I", 1, "CALLERS.LOG");
  try {
    // The number is open this time, so the error concerns the mode, unlike the error for a number
    // that is not open.
    selectOutput(1);
    ADD_FAILURE() << "no error";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.number(), err::badFileMode);
  }
}

TEST_F(FilePrintTest, FileBytesGoOutInWholeWrites) {
  selectOutput(2);
  for (int i = 0; i < 5000; ++i) {
    printText("FILE" + std::to_string(i) + ".ZIP", Sep::nextZone);
    if (i % 5 == 4) {
      printText("", Sep::endOfLine);
      // The line end has finished the statement and made the console current, so the file has to
      // be selected again. After the last item this opens one more statement, which the
      // endStatement below the loop finishes.
      selectOutput(2);
    }
  }
  endStatement();
  const std::string bytes = report();
  // All writes but the last must have the full size. Comparing i + 1 with the size, instead of
  // subtracting 1 from it, keeps the unsigned arithmetic from wrapping when there are no writes.
  for (std::size_t i = 0; i + 1 < fs_.writeSizes().size(); ++i) {
    EXPECT_EQ(fs_.writeSizes()[i], kOutputWriteSize);
  }
  EXPECT_EQ(fs_.writeSizes().size(), 2u);
  // The longest name, FILE4999.ZIP, has 12 characters, so every name takes exactly one zone: 5 *
  // 14 + 2 bytes a line, 72,000 in all.
  EXPECT_EQ(bytes.size(), 1000u * (5 * 14 + 2));
}

// A run of items to their zones in one step gives the bytes of a
// statement for each: short and long items, control bytes, columns that
// wrap, across the file's writes; the console is the output again after it.
TEST_F(FilePrintTest, EachToZoneIsAStatementForEachItem) {
  openFile("O", 3, "APART.TXT");
  const std::vector<std::vector<std::string>> runs = {
      {},
      {"A"},
      {"FILE0001.ZIP", "B.ARC", "LONGNAME.LZH", "X", "Y.Z"},
      {std::string(16, 's'), std::string(17, 't'), std::string(90, 'u')},
      {"ab\rcd", std::string("\0\t", 2), "\x1a", ""},
  };
  for (int line = 0; line < 3000; ++line) {
    const std::vector<std::string>& run = runs[static_cast<std::size_t>(line) % runs.size()];
    const std::vector<std::string_view> views(run.begin(), run.end());
    printEachToZone(2, views);
    for (const std::string& item : run) {
      selectOutput(3);
      printText(item, Sep::nextZone);
      endStatement();
    }
    // 5 runs and a line end after every 7th pass share no factor, so the line ends fall after each
    // of the runs in turn. In between, the columns keep adding up from run to run.
    if (line % 7 == 0) {
      for (const int n : {2, 3}) {
        selectOutput(n);
        printText(" ", Sep::endOfLine);
      }
    }
  }
  printText("console", Sep::endOfLine);
  EXPECT_EQ(terminal.output, "console\r\n");
  const std::string bytes = report();  // every file closed
  // More than two full writes are required, so that the comparison covers items around the places
  // where one write ends and the next begins.
  EXPECT_GT(bytes.size(), 2 * kOutputWriteSize);
  EXPECT_EQ(bytes, get("APART.TXT"));
}

TEST_F(FilePrintTest, EachToZoneOnADeviceEndsEveryStatement) {
  openDevice();
  const std::vector<std::string_view> run = {"ab", "c", "def"};
  const int before = fs_.calls(FileOperation::write);
  for (const std::string_view item : run) {
    selectOutput(3);
    printText(item, Sep::nextZone);
    endStatement();
  }
  const int apart = fs_.calls(FileOperation::write) - before;
  printEachToZone(3, run);
  // Taking away the writes made before and those of the separate statements leaves the writes of
  // the single call, which must be just as many.
  EXPECT_EQ(fs_.calls(FileOperation::write) - before - apart, apart);
  EXPECT_EQ(apart, 3 * 14);  // every byte written, the last at its statement's end
  const std::string line =
      "ab" + std::string(12, ' ') + "c" + std::string(13, ' ') + "def" + std::string(11, ' ');
  EXPECT_EQ(*memory_.file(kDevicePath), line + line);
}

TEST_F(FilePrintTest, ADeviceIsFlushedAtEveryStatementEnd) {
  openDevice();
  ChannelInfo info{};
  ASSERT_TRUE(channelInfo(3, &info));
  ASSERT_TRUE(info.isDevice);
  const int before = fs_.calls(FileOperation::write);
  selectOutput(3);
  printText("abc", Sep::none);
  const int during = fs_.calls(FileOperation::write);
  endStatement();
  // "a" and "b" were pushed out by the bytes after them, but "c" has no successor in this
  // statement, so only the statement's end can write it.
  EXPECT_EQ(fs_.calls(FileOperation::write), during + 1);
  EXPECT_EQ(during - before, 2);  // a 1-byte buffer: each byte pushes out the one before
  EXPECT_EQ(*memory_.file(kDevicePath), "abc");
}

// How a statement's items go out is decided once, when its channel is
// selected; builds with assertions (the sanitizer build) check at every
// item that the channel still gives the same answer. Here the channel is
// closed and opened again as a device within one statement: taken as the
// disk file it was, the device's last byte would stay unwritten at the
// statement's end.
TEST_F(FilePrintTest, AChannelReplacedWithinAStatementFailsTheCheck) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are off in this build";
#endif
  selectOutput(2);
  printText("a", Sep::none);
  // The death test runs its block in a child process. The closing and reopening happen there
  // alone, so here file 2 is still the open report with its statement in progress, and the lines
  // below can finish it and find just "a".
  EXPECT_DEATH(
      {
        closeAll();
        memory_.addDevice(kDevicePath);
        openFile("O", 2, "C:\\DEV\\NULL");
        printText("b", Sep::none);
      },
      "routeHolds");
  endStatement();
  EXPECT_EQ(report(), "a");
}

}  // namespace
}  // namespace folvane

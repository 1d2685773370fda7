#include "runtime/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal_fake.h"
#include "runtime/cp437.h"
#include "runtime/screen_model.h"
#include "tests/support/run_state.h"
#include "tests/support/shown_screen.h"

namespace folvane {
namespace {

using testsupport::ShownScreen;

class ConsoleTest : public testsupport::RunStateTest {
 protected:
  void start(bool screen, int rows = 25, int columns = 80) {
    terminal.outputIsTerminal = screen;
    terminal.terminalSize = {rows, columns};
    terminal.screen = RecordingScreenDevice{};
    setUpConsole(terminal);
  }

  // The renderer's calls carried out on a screen of that size show the model.
  void expectTerminalShowsModel() {
    const ScreenModel& model = *consoleScreen();
    ShownScreen shown(terminal.terminalSize.rows, terminal.terminalSize.columns);
    shown.replay(terminal.screen.calls);
    ASSERT_FALSE(HasFatalFailure());
    for (int r = 1; r <= model.rows(); ++r)
      for (int c = 1; c <= model.columns(); ++c)
        ASSERT_EQ(shown.at(r, c), cp437ToUnicode(model.cell(r, c))) << "row " << r << " col " << c;
    EXPECT_EQ(shown.row, model.cursorRow());
    EXPECT_EQ(shown.column, model.cursorColumn());
  }

  FakeTerminal terminal;
};

TEST_F(ConsoleTest, RedirectedBytesAndPosition) {
  start(false, 50, 132);
  EXPECT_FALSE(stdoutIsConsole());
  EXPECT_EQ(consoleScreen(), nullptr);
  EXPECT_EQ(consoleWidth(), 80);  // never the terminal's size
  writeConsoleBytes("ab\rc\nd");
  EXPECT_EQ(terminal.output, "ab\r\nc\r\nd");
  EXPECT_EQ(consolePosition(), 1);
  consoleLineEnd();
  EXPECT_EQ(terminal.output, "ab\r\nc\r\nd\r\n");
  EXPECT_EQ(consolePosition(), 0);
}

// A terminal that shows text only (TERM=dumb) gets the bytes a redirected
// output gets, and is neither drawn on nor asked where its cursor is; its
// keys are read in raw mode as at any terminal.
TEST_F(ConsoleTest, ATerminalWithoutAScreenGetsTheRedirectedBytes) {
  terminal.inputIsTerminal = true;
  terminal.outputIsScreen = false;
  terminal.cursorRow = 7;
  terminal.cursorColumn = 12;
  start(true, 50, 132);
  EXPECT_TRUE(stdoutIsConsole());
  EXPECT_TRUE(stdinIsConsole());
  EXPECT_TRUE(terminal.rawMode);
  EXPECT_EQ(consoleScreen(), nullptr);
  EXPECT_EQ(consoleWidth(), 80);
  EXPECT_EQ(terminal.cursorQueries, 0);
  writeConsoleBytes("ab\rc");
  consoleLineEnd();
  clearConsoleScreen();
  EXPECT_EQ(terminal.output, "ab\r\nc\r\n");
  EXPECT_EQ(consolePosition(), 0);
  EXPECT_TRUE(terminal.screen.calls.empty());
  restoreConsole();
  EXPECT_FALSE(terminal.rawMode);
}

TEST_F(ConsoleTest, RedirectedPositionCount) {
  struct Case {
    std::string bytes;
    int position;
  };
  const Case cases[] = {
      {"abc", 3},
      {"1234567\t", 8},
      {"12345678\t", 16},
      {"abc\x0B", 0},
      {"abc\x0C", 0},
      {"ab\x07\x1C", 4},
      {std::string(255, 'x') + "y", 0},  // an 8-bit count wraps
      {std::string(300, 'x'), 44},
  };
  for (const Case& c : cases) {
    start(false);
    writeConsoleBytes(c.bytes);
    EXPECT_EQ(consolePosition(), c.position) << c.bytes;
    EXPECT_EQ(terminal.output, c.bytes);  // every other byte unchanged
    terminal.output.clear();
  }
}

TEST_F(ConsoleTest, RedirectedClearWritesNothing) {
  start(false);
  writeConsoleBytes("abc");
  clearConsoleScreen();
  EXPECT_EQ(terminal.output, "abc");
  EXPECT_EQ(consolePosition(), 3);
}

TEST_F(ConsoleTest, ScreenSizeFromTheTerminal) {
  struct Case {
    int rows, columns, wantRows, wantColumns;
  };
  const Case cases[] = {{25, 80, 25, 80}, {50, 132, 50, 132}, {1, 80, 2, 80}, {40, 300, 40, 254}};
  for (const Case& c : cases) {
    start(true, c.rows, c.columns);
    EXPECT_EQ(consoleRows(), c.wantRows);
    EXPECT_EQ(consoleWidth(), c.wantColumns);
    ASSERT_NE(consoleScreen(), nullptr);
    EXPECT_EQ(consoleScreen()->columns(), c.wantColumns);
  }
}

TEST_F(ConsoleTest, RawModeForTheRunWhenInputIsTheTerminal) {
  terminal.inputIsTerminal = true;
  start(true);
  EXPECT_TRUE(stdinIsConsole());
  EXPECT_TRUE(terminal.rawMode);
  restoreConsole();
  EXPECT_FALSE(terminal.rawMode);
  restoreConsole();
  EXPECT_EQ(terminal.rawModeEntries, 1);

  FakeTerminal piped;
  setUpConsole(piped);
  EXPECT_FALSE(stdinIsConsole());
  EXPECT_EQ(piped.rawModeEntries, 0);
}

TEST_F(ConsoleTest, CursorStartsWhereTheTerminalsStands) {
  terminal.inputIsTerminal = true;
  terminal.cursorRow = 7;
  terminal.cursorColumn = 12;
  start(true);
  EXPECT_EQ(consoleScreen()->cursorRow(), 7);
  EXPECT_EQ(consolePosition(), 11);
  EXPECT_EQ(terminal.screen.log(), "");  // nothing is written at start-up

  writeConsoleBytes("here");
  EXPECT_EQ(terminal.screen.log(), "here");  // the terminal's cursor is already there

  terminal.cursorRow = 25;
  start(true);
  EXPECT_EQ(consoleScreen()->cursorRow(), 24);
}

TEST_F(ConsoleTest, AScreenNeverWrittenToIsLeftAlone) {
  terminal.inputIsTerminal = true;
  start(true);
  restoreConsole();
  EXPECT_EQ(terminal.screen.log(), "");
  EXPECT_EQ(terminal.screen.flushes, 0);
  EXPECT_FALSE(terminal.rawMode);
}

TEST_F(ConsoleTest, TerminalShowsTheModel) {
  start(true);
  clearConsoleScreen();
  std::string all;
  for (int b = 0; b < 256; ++b)
    if (isShownByte(static_cast<unsigned char>(b))) all += static_cast<char>(b);
  writeConsoleBytes(all);  // every glyph, over several rows
  consoleLineEnd();
  writeConsoleBytes(std::string(80, '=') + "after a full row");
  writeConsoleBytes("\ttab\x1D\x1Dxy\x1E\x1Cup\x1F\x1F");
  writeConsoleBytes("\x07");
  expectTerminalShowsModel();
  // Scroll many times, with full rows and the deferred wrap on the last row.
  for (int i = 0; i < 60; ++i) {
    writeConsoleBytes("line " + std::to_string(i) + std::string(static_cast<std::size_t>(i), '.'));
    if (i % 3 == 0) consoleLineEnd();
  }
  writeConsoleBytes(std::string(80 - consolePosition(), '#'));
  expectTerminalShowsModel();
  writeConsoleBytes("\x0B home \x0C cleared");
  expectTerminalShowsModel();
  const std::string cursor = "[at " + std::to_string(consoleScreen()->cursorRow()) + "," +
                             std::to_string(consoleScreen()->cursorColumn()) + "]";
  EXPECT_EQ(terminal.screen.restore, "[area all]" + cursor);
  restoreConsole();
  EXPECT_EQ(terminal.screen.restore, "");
  expectTerminalShowsModel();
  const std::string end = "[area all][at 1," + std::to_string(consolePosition() + 1) + "]";
  const std::string log = terminal.screen.log();
  EXPECT_EQ(log.substr(log.size() - end.size()), end);
}

TEST_F(ConsoleTest, SmallAndWideScreensShowTheModel) {
  const TerminalSize sizes[] = {{2, 10}, {3, 5}, {10, 300}};
  for (const TerminalSize& size : sizes) {
    start(true, size.rows, size.columns);
    clearConsoleScreen();
    for (int i = 0; i < 30; ++i) {
      writeConsoleBytes("item" + std::to_string(i) + "\xDB\x03");
      if (i % 4 == 0) writeConsoleBytes("\r");
    }
    expectTerminalShowsModel();
  }
}

// Lines that scroll the text area several times, rows of different
// lengths, a full row, and the cursor left inside a line.
void writeScrollingText() {
  clearConsoleScreen();
  for (int i = 0; i < 40; ++i) {
    writeConsoleBytes("line " + std::to_string(i) + " " +
                      std::string(static_cast<std::size_t>(i * 3 % 90), '\xB1'));
    consoleLineEnd();
  }
  writeConsoleBytes(std::string(80, '#'));
  writeConsoleBytes("newest");
}

// What a window of rows x columns shows after the output from `from` on,
// drawn over a screen full of the shell's text, compared with the model: the
// window's row 1 shows model row `offset` + 1, each row cut at the window's
// right edge and blank beyond the model; the cursor on the model's.
void expectWindowShows(const FakeTerminal& terminal, std::size_t from, int rows, int columns,
                       int offset) {
  const ScreenModel& model = *consoleScreen();
  ShownScreen shown(rows, columns);
  shown.fill(U'%');
  shown.replay(terminal.screen.calls, from);
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      const int m = r + offset;
      const char32_t want =
          m <= model.rows() && c <= model.columns() ? cp437ToUnicode(model.cell(m, c)) : U' ';
      ASSERT_EQ(shown.at(r, c), want) << "window row " << r << " column " << c;
    }
  }
  EXPECT_EQ(shown.row, model.cursorRow() - offset);
  EXPECT_EQ(shown.column, std::min(model.cursorColumn(), columns));
}

// After a suspension the shell has had the terminal; the redraw puts the
// whole model back, and the run goes on changing it as before.
TEST_F(ConsoleTest, ARedrawShowsTheModelAgain) {
  start(true);
  writeScrollingText();
  terminal.redrawRequested = true;
  const std::size_t from = terminal.screen.calls.size();
  checkTerminalRequests();
  expectWindowShows(terminal, from, 25, 80, 0);
  for (int i = 0; i < 30; ++i) {
    writeConsoleBytes("after " + std::to_string(i));
    consoleLineEnd();
  }
  writeConsoleBytes("end");
  expectWindowShows(terminal, from, 25, 80, 0);
  EXPECT_FALSE(terminal.redrawRequested);
}

// The model keeps its start-up size; a resized window shows it drawn anew at
// the next output: a smaller window the rows up to the cursor's, cut at its
// right edge; a larger one the model in its top left corner.
TEST_F(ConsoleTest, AResizedWindowShowsTheNewestRows) {
  struct Case {
    const char* what;
    TerminalSize window;
    int offsetAtEnd;  // the cursor stands on model row 24
  };
  const Case cases[] = {
      {"fewer rows", {10, 80}, 14},        {"fewer columns", {25, 40}, 0},
      {"both smaller", {8, 30}, 16},       {"larger", {40, 120}, 0},
      {"one row, one column", {1, 1}, 23}, {"taller, narrower", {50, 20}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    terminal.terminalSize = {25, 80};
    start(true);
    writeScrollingText();
    terminal.terminalSize = c.window;
    terminal.redrawRequested = true;
    const std::size_t from = terminal.screen.calls.size();
    writeConsoleBytes(" and more");
    EXPECT_EQ(consoleScreen()->rows(), 25);
    EXPECT_EQ(consoleScreen()->columns(), 80);
    expectWindowShows(terminal, from, c.window.rows, c.window.columns, c.offsetAtEnd);
    for (int i = 0; i < 12; ++i) {
      writeConsoleBytes("more " + std::to_string(i) + std::string(50, '='));
      consoleLineEnd();
    }
    writeConsoleBytes("last text");
    expectWindowShows(terminal, from, c.window.rows, c.window.columns, c.offsetAtEnd);
    // Back to the model's own size: incremental again, and right.
    terminal.terminalSize = {25, 80};
    terminal.redrawRequested = true;
    const std::size_t back = terminal.screen.calls.size();
    writeConsoleBytes("!");
    consoleLineEnd();
    writeConsoleBytes("x");
    expectWindowShows(terminal, back, 25, 80, 0);
  }
}

// Near the top of a cleared screen a smaller window shows rows from 1 on,
// and follows the cursor down once it passes the window's last row.
TEST_F(ConsoleTest, ASmallerWindowFollowsTheCursorDown) {
  start(true);
  clearConsoleScreen();
  writeConsoleBytes("first");
  terminal.terminalSize = {5, 80};
  terminal.redrawRequested = true;
  const std::size_t from = terminal.screen.calls.size();
  consoleLineEnd();
  writeConsoleBytes("second");
  expectWindowShows(terminal, from, 5, 80, 0);
  for (int i = 3; i <= 7; ++i) {
    consoleLineEnd();
    writeConsoleBytes("row " + std::to_string(i));
  }
  expectWindowShows(terminal, from, 5, 80, 2);  // cursor on model row 7
}

// Suspended, the shell gets a screen without the scroll region and the
// cursor on a fresh line; at the end nothing is left to write.
TEST_F(ConsoleTest, SuspendOutputLeavesTheCursorOnAFreshLine) {
  start(true);
  writeScrollingText();
  const std::string where = "[at 24," + std::to_string(consoleScreen()->cursorColumn()) + "]";
  EXPECT_EQ(terminal.screen.suspend, "[area all]" + where + "[new line]");
  consoleLineEnd();
  EXPECT_EQ(terminal.screen.suspend, "[area all][at 24,1]");
  restoreConsole();
  EXPECT_EQ(terminal.screen.suspend, "");
}

// A break requested while the run works is raised by the next console
// output, before it writes; once the run stops, a request is dropped.
TEST_F(ConsoleTest, ABreakIsRaisedByTheNextOutput) {
  start(true);
  EXPECT_TRUE(terminal.breakRequests);
  writeConsoleBytes("before");
  const std::string before = terminal.screen.log();
  terminal.breakRequested = true;
  try {
    writeConsoleBytes("after");
    ADD_FAILURE() << "no break";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::breakKey);
  }
  EXPECT_EQ(terminal.screen.log(), before);
  writeConsoleBytes("goes on");  // taken once
  terminal.breakRequested = true;
  stopBreakRequests();
  EXPECT_FALSE(terminal.breakRequests);
  writeConsoleBytes(kBreakText);
  EXPECT_EQ(consoleScreen()->rowBytes(1).substr(0, 20), "beforegoes on*Break*");
}

TEST_F(ConsoleTest, OneWritePerConsoleCall) {
  start(true);
  clearConsoleScreen();
  for (int i = 0; i < 100; ++i) {
    writeConsoleBytes("a line of text");
    consoleLineEnd();
  }
  EXPECT_EQ(terminal.screen.flushes, 201);
  EXPECT_LT(terminal.screen.log().size(), 100u * 30u);
}

}  // namespace
}  // namespace folvane

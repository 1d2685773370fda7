#include "runtime/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal_fake.h"
#include "runtime/cp437.h"
#include "runtime/screen_model.h"
#include "tests/support/run_state.h"

namespace folvane {
namespace {

// A terminal that understands exactly the sequences the renderer may write
// (and wraps like an xterm), so that what it shows can be compared with the
// model. Anything else in the output fails the test.
class MiniTerminal {
 public:
  MiniTerminal(int rows, int columns)
      : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns), U' ') {
    bottom_ = rows;
  }

  void feed(const std::string& out) {
    std::size_t i = 0;
    while (i < out.size()) {
      const auto b = static_cast<unsigned char>(out[i]);
      if (b == 0x1B) {
        i = escape(out, i);
      } else if (b == 0x07) {
        ++bells;
        ++i;
      } else {
        ASSERT_GE(b, 0x20) << "raw control byte " << int(b) << " at " << i;
        char32_t c = 0;
        int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        c = n == 1 ? b : b & (0x3F >> (n - 1));
        for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(out[i + k]) & 0x3F);
        i += static_cast<std::size_t>(n);
        print(c);
      }
    }
  }

  char32_t at(int r, int c) const { return cells_[idx(r, c)]; }
  int row = 1, column = 1, bells = 0;
  int rows_, columns_;

 private:
  std::size_t idx(int r, int c) const {
    return static_cast<std::size_t>((r - 1) * columns_ + c - 1);
  }

  void print(char32_t c) {
    if (pending_) {
      pending_ = false;
      column = 1;
      index();
    }
    cells_[idx(row, column)] = c;
    if (column == columns_) {
      pending_ = true;
    } else {
      ++column;
    }
  }

  void index() {
    if (row == bottom_) {
      for (int r = top_; r < bottom_; ++r)
        for (int c = 1; c <= columns_; ++c) cells_[idx(r, c)] = cells_[idx(r + 1, c)];
      for (int c = 1; c <= columns_; ++c) cells_[idx(bottom_, c)] = U' ';
    } else if (row < rows_) {
      ++row;
    }
  }

  std::size_t escape(const std::string& out, std::size_t i) {
    pending_ = false;
    if (i + 1 < out.size() && out[i + 1] == 'D') {
      index();
      return i + 2;
    }
    EXPECT_EQ(out[i + 1], '[');
    std::size_t j = i + 2;
    std::vector<int> args{0};
    bool any = false;
    while (j < out.size() && (std::isdigit(static_cast<unsigned char>(out[j])) || out[j] == ';')) {
      if (out[j] == ';') {
        args.push_back(0);
      } else {
        args.back() = args.back() * 10 + (out[j] - '0');
        any = true;
      }
      ++j;
    }
    const char final = out[j];
    auto arg = [&](std::size_t k, int dflt) {
      return k < args.size() && args[k] > 0 ? args[k] : dflt;
    };
    switch (final) {
      case 'H':
        row = arg(0, 1);
        column = arg(1, 1);
        break;
      case 'J':
        EXPECT_EQ(args[0], 2);
        for (auto& cell : cells_) cell = U' ';
        break;
      case 'K':
        EXPECT_EQ(args[0], 2);
        for (int c = 1; c <= columns_; ++c) cells_[idx(row, c)] = U' ';
        break;
      case 'r':
        top_ = any ? arg(0, 1) : 1;
        bottom_ = any ? arg(1, rows_) : rows_;
        row = 1;
        column = 1;
        break;
      default:
        ADD_FAILURE() << "unexpected sequence ending in " << final;
    }
    return j + 1;
  }

  std::vector<char32_t> cells_;
  bool pending_ = false;
  int top_ = 1, bottom_;
};

class ConsoleTest : public ::testing::Test {
 protected:
  void start(bool screen, int rows = 25, int columns = 80) {
    terminal.outputIsTerminal = screen;
    terminal.terminalSize = {rows, columns};
    setUpConsole(terminal);
  }
  void TearDown() override { testsupport::clearRunState(); }

  // The fake terminal's output shown on a terminal of that size equals the model.
  void expectTerminalShowsModel() {
    const ScreenModel& model = *consoleScreen();
    MiniTerminal shown(terminal.terminalSize.rows, terminal.terminalSize.columns);
    shown.feed(terminal.output);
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
  EXPECT_EQ(terminal.output, "");  // nothing is written at start-up

  writeConsoleBytes("here");
  EXPECT_EQ(terminal.output, "here");  // the terminal's cursor is already there

  terminal.output.clear();
  terminal.cursorRow = 25;
  start(true);
  EXPECT_EQ(consoleScreen()->cursorRow(), 24);
}

TEST_F(ConsoleTest, AScreenNeverWrittenToIsLeftAlone) {
  terminal.inputIsTerminal = true;
  start(true);
  restoreConsole();
  EXPECT_EQ(terminal.output, "");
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
  EXPECT_EQ(terminal.restoreOutput.substr(0, 3), "\x1b[r");
  restoreConsole();
  EXPECT_EQ(terminal.restoreOutput, "");
  expectTerminalShowsModel();
  const std::string end = "\x1b[r\x1b[1;" + std::to_string(consolePosition() + 1) + "H";
  EXPECT_EQ(terminal.output.substr(terminal.output.size() - end.size()), end);
}

TEST_F(ConsoleTest, SmallAndWideScreensShowTheModel) {
  const TerminalSize sizes[] = {{2, 10}, {3, 5}, {10, 300}};
  for (const TerminalSize& size : sizes) {
    terminal.output.clear();
    start(true, size.rows, size.columns);
    clearConsoleScreen();
    for (int i = 0; i < 30; ++i) {
      writeConsoleBytes("item" + std::to_string(i) + "\xDB\x03");
      if (i % 4 == 0) writeConsoleBytes("\r");
    }
    expectTerminalShowsModel();
  }
}

TEST_F(ConsoleTest, OneWritePerConsoleCall) {
  start(true);
  clearConsoleScreen();
  for (int i = 0; i < 100; ++i) {
    writeConsoleBytes("a line of text");
    consoleLineEnd();
  }
  EXPECT_EQ(terminal.writes, 201);
  EXPECT_LT(terminal.output.size(), 100u * 30u);
}

}  // namespace
}  // namespace folvane

// The screen device of a console that is driven by cell operations (the
// Windows console's classic API): each operation carried out through the
// few console calls of ConsoleCalls, never as VT sequences; consoles differ
// in how they take those (wine's counts the bytes of a sequence as printed
// cells). The Windows host gives it the calls on its console's handle
// (platform/console_screen_win32.h); tests give it a grid of cells
// (platform/console_calls_fake.h). Rows and columns count from the top left
// cell of the console window as it stood when the screen was attached.
//
// Consecutive runs of glyphs are written as one run of UTF-16, in one call,
// at the next other operation or flush; a run stops at the row's last cell
// (the console's own wrap is off, see the terminal's output modes). The
// operations before are carried out at once. A cursor below the scroll
// area's last row is moved down by scrollUp rather than scrolling.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen_device.h"

namespace folvane {

// A cell of the console's screen buffer, 0-based, as its API counts them.
struct ConsoleCoord {
  short x = 0;
  short y = 0;
  bool operator==(const ConsoleCoord&) const = default;
};

// A rectangle of cells, first and last included.
struct ConsoleRect {
  ConsoleCoord first;
  ConsoleCoord last;
};

// The console's window within its screen buffer, as it stands.
struct ConsoleWindow {
  ConsoleCoord origin;  // the window's top left cell
  int rows = 0;
  int columns = 0;
  std::uint16_t attributes = 0x07;  // the colours text is written in
  ConsoleCoord cursor;
};

// The console calls the screen makes; each is one call of the console API.
class ConsoleCalls {
 public:
  virtual ~ConsoleCalls() = default;
  // GetConsoleScreenBufferInfo; false when the console cannot tell.
  virtual bool window(ConsoleWindow* window) = 0;
  // SetConsoleCursorPosition.
  virtual void setCursor(ConsoleCoord at) = 0;
  // WriteConsoleW at the cursor, which moves past the text.
  virtual void write(std::u16string_view text) = 0;
  // FillConsoleOutputCharacterW and FillConsoleOutputAttribute: count
  // cells from `at` on, row after row, hold c in these colours.
  virtual void fill(ConsoleCoord at, int count, char16_t c, std::uint16_t attributes) = 0;
  // ScrollConsoleScreenBufferW: the cells of `moved` go to the rectangle
  // that starts at `to`, nothing outside `clip` changes, and the cells of
  // `moved` that nothing covers then hold blanks in these colours.
  virtual void scroll(ConsoleRect moved, ConsoleRect clip, ConsoleCoord to,
                      std::uint16_t attributes) = 0;
};

class ConsoleWriter : public ScreenDevice {
 public:
  // Takes the screen over from the console's window as it stands now (its
  // size, origin, colours and cursor); again after a resize. Nothing is
  // attached when the console cannot tell.
  void attach(ConsoleCalls& calls);

  bool attached() const { return attached_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int row() const { return row_; }
  int column() const { return column_; }

  void cursorTo(int row, int column) override;
  void glyphs(std::string_view utf8) override;
  void setScrollArea(int lastRow) override;
  void resetScrollArea() override;
  void scrollUp() override;
  void clear() override;
  void blankRow() override;
  void bell() override;
  void flush() override;
  void setRestore(int row, int column) override;
  // A console program is never suspended: nothing to leave.
  void setSuspend(int, int, bool) override {}

  // Carries out the restore that setRestore holds, once: the scroll area
  // the whole window, the cursor on its cell. Safe from the console's
  // control handler while the main thread waits.
  void putBack() noexcept;

 private:
  void writeText();
  void blank(int row);
  void moveTo(int row, int column);
  ConsoleCoord cell(int row, int column) const;

  ConsoleCalls* calls_ = nullptr;
  bool attached_ = false;
  ConsoleCoord origin_;
  int rows_ = 25;
  int columns_ = 80;
  std::uint16_t attributes_ = 0x07;  // the window's colours: grey on black until attached
  int row_ = 1;
  int column_ = 1;
  int bottom_ = 25;  // the scroll area's last row; it starts at row 1
  std::u16string text_;
  // The restore: row << 16 | column; 0 for none.
  std::atomic<std::uint32_t> restore_{0};
};

// UTF-8 as UTF-16; a byte that begins no UTF-8 sequence becomes U+FFFD.
std::u16string utf16FromUtf8(std::string_view utf8);

}  // namespace folvane

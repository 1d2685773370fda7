// The screen device of the Windows console (used by platform/terminal_win32.cc
// only): each operation carried out with the classic console API
// (SetConsoleCursorPosition, WriteConsoleW, ScrollConsoleScreenBufferW,
// FillConsoleOutputCharacterW), never as VT sequences; consoles differ in
// how they take those (wine's counts the bytes of a sequence as printed
// cells). Rows and columns count from the top left cell of the console
// window as it stood when the screen was attached.
//
// Consecutive runs of glyphs are written as one run of UTF-16, in one call,
// at the next other operation or flush; a run stops at the row's last cell
// (the console's own wrap is off, see the terminal's output modes). The
// operations before are carried out at once.
//
// The header names no Windows type: the console's handle is a void*.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen_device.h"

namespace folvane {

class ConsoleScreen final : public ScreenDevice {
 public:
  // Takes the screen over from the window of the console `out` as it stands
  // now (its size, origin, colours and cursor); again after a resize.
  void attach(void* out);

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
  // Windows suspends no console program: nothing to leave.
  void setSuspend(int, int, bool) override {}

  // Carries out the restore that setRestore holds, once: the scroll area
  // the whole window, the cursor on its cell. Safe from the console's
  // control handler while the main thread waits.
  void putBack() noexcept;

 private:
  struct Cell {
    short x;
    short y;
  };

  void writeText();
  void blank(int row);
  void moveTo(int row, int column);
  Cell cell(int row, int column) const;

  void* out_ = nullptr;
  bool attached_ = false;
  Cell origin_{0, 0};
  int rows_ = 25;
  int columns_ = 80;
  std::uint16_t attributes_ = 0x07;  // the window's colours: grey on black until attached
  int row_ = 1;
  int column_ = 1;
  int bottom_ = 25;  // the scroll area's last row; it starts at row 1
  std::wstring text_;
  // The restore: row << 16 | column; 0 for none.
  std::atomic<std::uint32_t> restore_{0};
};

}  // namespace folvane

// The screen of the terminal on standard output, as the screen renderer
// drives it: a few operations on cells, not a byte stream. A POSIX terminal
// gets them as VT sequences (platform/vt_screen_writer.h); the Windows
// console carries them out with its own API; tests record them.
//
// Rows and columns count from 1 at the top left cell of the screen. The
// caller keeps every cell it names on the screen, and keeps the cursor's
// place known before an operation that uses it: after setScrollArea,
// resetScrollArea and a run of glyphs that reaches the row's last column,
// the device may have put the cursor anywhere (a VT terminal homes it, or
// holds a wrap pending), so the next cursorTo comes first.
#pragma once

#include <string_view>

namespace folvane {

class ScreenDevice {
 public:
  virtual ~ScreenDevice() = default;

  // The cursor to a cell.
  virtual void cursorTo(int row, int column) = 0;

  // A run of glyphs from the cursor on, as UTF-8 without any control
  // character, within the cursor's row; the cursor moves past it.
  virtual void glyphs(std::string_view utf8) = 0;

  // Rows 1 to lastRow (at least 2) become the scroll area; resetScrollArea
  // makes it the whole screen again.
  virtual void setScrollArea(int lastRow) = 0;
  virtual void resetScrollArea() = 0;

  // With the cursor on the scroll area's last row: the area's rows move up
  // one, and its last row is blank. The cursor stays.
  virtual void scrollUp() = 0;

  // The whole screen blank, the cursor home.
  virtual void clear() = 0;

  // The cursor's row blank; the cursor stays.
  virtual void blankRow() = 0;

  virtual void bell() = 0;

  // What was asked so far reaches the screen, at once where the device
  // collects it.
  virtual void flush() = 0;

  // How the screen is left if the process ends before the renderer
  // finishes (at exit, by a signal that ends it): the scroll area the whole
  // screen again, the cursor on (row, column). Row 0: nothing to put back.
  virtual void setRestore(int row, int column) = 0;

  // How it is left while the process is suspended and the shell has the
  // terminal: the scroll area the whole screen, the cursor on (row, column)
  // and, with freshLine, at the start of the next row (at the last row the
  // screen scrolls). Row 0: nothing.
  virtual void setSuspend(int row, int column, bool freshLine) = 0;
};

}  // namespace folvane

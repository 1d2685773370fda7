// Shows the screen model on a real terminal. It follows the model's changes
// and writes them as a handful of ANSI/VT100 sequences, all of them here:
//
//   ESC [ row ; column H   cursor to a cell (CUP)
//   ESC [ H  ESC [ 2 J     clear the screen, cursor home (cleared)
//   ESC [ 1 ; R-1 r        scroll region over the text area (DECSTBM), set at
//                          the first scroll only
//   ESC D                  scroll the region up one row, cursor on row R-1 (IND)
//   ESC [ 2 K              blank the one-row text area of a 2-row screen (EL)
//   ESC [ r                scroll region back to the whole screen, at the end
//   BEL (7)                the bell
//
// The host terminal asks for the cursor at start-up with ESC [ 6 n (DSR)
// and reads the answer ESC [ row ; column R.
//
// Every cell byte is written as the UTF-8 form of its code page 437 glyph,
// so no byte of a text ever reaches the terminal as a control code. Glyphs
// are written in runs and positioned with CUP; the terminal's own wrap is
// never relied on. Output is collected and written once per flush.
//
// The model keeps its size; the window may change its own (a resize) or
// hold the shell's lines (after a suspension). redraw clears the window and
// draws the model anew. A window at least as large as the model shows it in
// its top left corner and follows it change by change as above. In a
// smaller one the model is shown through a view: the rows up to the
// cursor's row, as many as the window has (from row 1 while the cursor is
// within them), each cut at the window's right edge; every flush then
// rewrites the window rows that differ from what the window shows, and the
// scroll region is never set. Nothing of the model is drawn outside the
// window, and the cursor's row is always in it.
#pragma once

#include <string>
#include <vector>

#include "runtime/screen_model.h"

namespace folvane {

class Terminal;

class ScreenRenderer final : public ScreenObserver {
 public:
  ScreenRenderer(Terminal& terminal, const ScreenModel& model);

  void cellsChanged(int row, int column, std::string_view bytes) override;
  void scrolled() override;
  void cleared() override;
  void bell() override;

  // The terminal's cursor stands where the model's does (start-up, after
  // asking the terminal).
  void terminalCursorIsOnModel();

  // Writes what is pending and puts the terminal's cursor on the model's.
  void flush();

  // End of the run: the scroll region back to the whole screen and the
  // cursor where the output ended; the content stays.
  void finish();

  // The window now has this size (a size below 1 is taken as 1) and holds
  // what is unknown: the next flush clears it and draws the model anew.
  void redraw(int windowRows, int windowColumns);

  // The first model row shown on the window's row 1, less one (0 while the
  // window is as large as the model).
  int viewOffset() const noexcept { return fits_ ? 0 : offset_; }

  // Whether anything was written to the terminal yet.
  bool hasWritten() const noexcept { return written_; }

 private:
  void moveTo(int row, int column);
  void updateRestoreOutput();
  // The model's cursor on the window.
  int shownCursorRow() const noexcept;
  int shownCursorColumn() const noexcept;
  // Blanks the window, cursor home; the scroll region first put back to the
  // whole window if asked.
  void clearWindow(bool resetRegion);
  void drawAll();
  void drawView();

  Terminal& terminal_;
  const ScreenModel& model_;
  std::string out_;
  bool cursorKnown_ = false;  // the terminal's cursor is at row_, column_
  int row_ = 1;
  int column_ = 1;
  bool regionSet_ = false;
  bool restoreSet_ = false;
  bool written_ = false;
  // The window: its size, whether the model fits in it, and for a smaller
  // one the view's offset and what each of its rows shows.
  int windowRows_;
  int windowColumns_;
  bool fits_ = true;
  bool redrawPending_ = false;
  int offset_ = 0;
  std::vector<std::string> shown_;
};

}  // namespace folvane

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
#pragma once

#include <string>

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

  // Whether anything was written to the terminal yet.
  bool hasWritten() const noexcept { return written_; }

 private:
  void moveTo(int row, int column);
  void updateRestoreOutput();

  Terminal& terminal_;
  const ScreenModel& model_;
  std::string out_;
  bool cursorKnown_ = false;  // the terminal's cursor is at row_, column_
  int row_ = 1;
  int column_ = 1;
  bool regionSet_ = false;
  bool restoreSet_ = false;
  bool written_ = false;
};

}  // namespace folvane

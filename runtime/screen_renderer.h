// Shows the screen model on a real terminal, through its screen device
// (platform/screen_device.h). It follows the model's changes and passes
// them on as few device operations as it can:
//
//   cursorTo          only where the cursor is not known to stand already
//   glyphs            the UTF-8 form of each cell byte's code page 437 glyph,
//                     so no byte of a text reaches the terminal as a control
//                     code; one run per change, positioned with cursorTo (the
//                     terminal's own wrap is never relied on)
//   setScrollArea     rows 1 to R-1 (the text area), at the first scroll only
//   scrollUp          the text area up one row, the cursor on row R-1
//   blankRow          the one-row text area of a 2-row screen, in place of a
//                     scroll
//   clear             the screen cleared, cursor home
//   resetScrollArea   at the end, and before a full redraw
//   bell              the bell
//
// Operations are collected by the device and flushed once per flush. After
// each flush the device learns how to leave the screen at an early end (the
// scroll area back, while one is set) and while suspended.
//
// The host terminal asks for the cursor at start-up (Terminal::queryCursor).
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

class ScreenDevice;

class ScreenRenderer final : public ScreenObserver {
 public:
  ScreenRenderer(ScreenDevice& device, const ScreenModel& model);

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

  // Whether anything was sent to the device yet.
  bool hasWritten() const noexcept { return written_; }

 private:
  void moveTo(int row, int column);
  void glyphs(std::string_view bytes);
  // How the device is to leave the screen; told only when it changes.
  struct Leave {
    int row = 0;  // 0: nothing to do
    int column = 0;
    bool freshLine = false;
    bool operator==(const Leave&) const = default;
  };
  void updateRestoreOutput();
  void setRestore(const Leave& leave);
  void setSuspend(const Leave& leave);
  // The model's cursor on the window.
  int shownCursorRow() const noexcept;
  int shownCursorColumn() const noexcept;
  // Blanks the window, cursor home; the scroll region first put back to the
  // whole window if asked.
  void clearWindow(bool resetRegion);
  void drawAll();
  void drawView();

  ScreenDevice& device_;
  const ScreenModel& model_;
  bool pending_ = false;      // operations since the last flush
  std::string glyphs_;        // the UTF-8 of a run, reused
  bool cursorKnown_ = false;  // the terminal's cursor is at row_, column_
  int row_ = 1;
  int column_ = 1;
  bool regionSet_ = false;
  Leave restore_;  // as the device was last told
  Leave suspend_;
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

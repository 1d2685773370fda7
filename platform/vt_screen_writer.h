// The screen device of a POSIX terminal: each operation as its ANSI/VT100
// sequence, all of them here:
//
//   cursorTo          ESC [ row ; column H   (CUP)
//   glyphs            the UTF-8 bytes as they are
//   setScrollArea     ESC [ 1 ; last r       (DECSTBM; homes the cursor)
//   resetScrollArea   ESC [ r
//   scrollUp          ESC D                  (IND at the region's last row)
//   clear             ESC [ H  ESC [ 2 J
//   blankRow          ESC [ 2 K              (EL)
//   bell              BEL (7)
//
// The bytes are collected and written at flush, in one write. The restore
// and suspend texts are ESC [ r and the cursor's CUP, the suspend text then
// CR LF for a fresh line; they are handed over at once, as they are kept
// for a signal handler to write.
#pragma once

#include <string>
#include <string_view>

#include "platform/screen_device.h"

namespace folvane {

// Where a VtScreenWriter's bytes go.
class VtOutput {
 public:
  virtual ~VtOutput() = default;
  // Bytes for the terminal now.
  virtual void write(std::string_view bytes) = 0;
  // The texts to write at an end before the screen is finished and while
  // suspended; empty: nothing. At most 64 bytes each.
  virtual void setRestoreText(std::string_view bytes) = 0;
  virtual void setSuspendText(std::string_view bytes) = 0;
};

class VtScreenWriter final : public ScreenDevice {
 public:
  explicit VtScreenWriter(VtOutput& output) : output_(output) {}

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
  void setSuspend(int row, int column, bool freshLine) override;

 private:
  // ESC [ r and the CUP of a cell: the restore and the suspend texts of a
  // flush name the same cell, and often the one of the flush before.
  const std::string& leaveText(int row, int column);

  VtOutput& output_;
  std::string pending_;
  int leaveRow_ = 0;
  int leaveColumn_ = 0;
  std::string leaveText_;
};

}  // namespace folvane

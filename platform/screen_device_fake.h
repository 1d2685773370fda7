// A screen device for tests: records every operation, in order, and how it
// was told to leave the screen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/screen_device.h"

namespace folvane {

struct ScreenCall {
  enum class Kind {
    cursorTo,
    glyphs,
    setScrollArea,
    resetScrollArea,
    scrollUp,
    clear,
    blankRow,
    bell
  };
  Kind kind;
  int row = 0;       // cursorTo; the last row of setScrollArea
  int column = 0;    // cursorTo
  std::string text;  // glyphs
};

class RecordingScreenDevice final : public ScreenDevice {
 public:
  std::vector<ScreenCall> calls;
  int flushes = 0;  // flushes with calls before them since the last one
  // How the screen would be left, written as the calls that do it (see
  // log): empty for nothing.
  std::string restore;
  std::string suspend;

  // The calls from `from` on as text: a glyph run as its UTF-8, every other
  // call in brackets: [at row,column] [area last] [area all] [up] [clear]
  // [blank row] [bell].
  std::string log(std::size_t from = 0) const;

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
  std::size_t flushedUpTo_ = 0;
};

}  // namespace folvane

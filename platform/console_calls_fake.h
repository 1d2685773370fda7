// A console for tests of the console writer: a screen buffer of cells
// (characters and colours) with a window in it and a cursor, on which the
// console calls act as the Windows console's do with its wrap off.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_writer.h"

namespace folvane {

class ConsoleGrid final : public ConsoleCalls {
 public:
  // A buffer of bufferRows x bufferColumns blank cells; the window, of
  // windowRows x windowColumns, has its top left cell at origin.
  ConsoleGrid(int bufferRows, int bufferColumns, ConsoleCoord origin, int windowRows,
              int windowColumns);

  ConsoleCoord cursor;
  std::uint16_t attributes = 0x1E;  // the colours the window reports
  int bells = 0;                    // BEL characters written
  bool answers = true;              // window() tells the window

  // A row of the buffer (0-based) as UTF-16, trailing blanks kept.
  std::u16string row(int y) const;
  std::uint16_t attributesAt(ConsoleCoord at) const;

  bool window(ConsoleWindow* window) override;
  void setCursor(ConsoleCoord at) override;
  void write(std::u16string_view text) override;
  void fill(ConsoleCoord at, int count, char16_t c, std::uint16_t attributes) override;
  void scroll(ConsoleRect moved, ConsoleRect clip, ConsoleCoord to,
              std::uint16_t attributes) override;

 private:
  struct Cell {
    char16_t c = u' ';
    std::uint16_t attributes = 0x07;
  };
  bool inBuffer(int x, int y) const { return x >= 0 && y >= 0 && x < columns_ && y < rows_; }
  Cell& at(int x, int y) { return cells_[static_cast<std::size_t>(y * columns_ + x)]; }
  const Cell& at(int x, int y) const { return cells_[static_cast<std::size_t>(y * columns_ + x)]; }

  int rows_;
  int columns_;
  ConsoleCoord origin_;
  int windowRows_;
  int windowColumns_;
  std::vector<Cell> cells_;
};

}  // namespace folvane

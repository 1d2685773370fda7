// The console screen as the program sees it: R rows of W byte cells and a
// cursor. Rows 1..R-1 are the text area, in which line ends move down and
// scroll; row R stays blank. This model is the truth of what the console
// shows; a renderer mirrors its changes on a real terminal.
#pragma once

#include <string_view>
#include <vector>

namespace folvane {

// Told of every change of the model, in order, so that a terminal can show it.
class ScreenObserver {
 public:
  virtual ~ScreenObserver() = default;
  // Cells row, column .. column + bytes.size() - 1 now hold these bytes.
  virtual void cellsChanged(int row, int column, std::string_view bytes) = 0;
  // The text area moved up one row; its last row is blank.
  virtual void scrolled() = 0;
  // Every cell is blank; the cursor is at row 1, column 1.
  virtual void cleared() = 0;
  virtual void bell() = 0;
};

class ScreenModel {
 public:
  // rows is at least 2, columns at least 1 (smaller values are raised).
  ScreenModel(int rows, int columns);

  int rows() const noexcept { return rows_; }
  int columns() const noexcept { return columns_; }

  // The cursor, 1-based. While the current row is full (its W-th cell was
  // just filled) the cursor shows on column W and wrapPending() is true: the
  // move to the next row waits for the next shown character.
  int cursorRow() const noexcept { return row_; }
  int cursorColumn() const noexcept { return column_; }
  bool wrapPending() const noexcept { return wrapPending_; }

  // Columns used on the current row, 0..W (W: the row is full).
  int position() const noexcept { return column_ - 1 + (wrapPending_ ? 1 : 0); }

  unsigned char cell(int row, int column) const noexcept { return cells_[index(row, column)]; }
  // The W bytes of a row.
  std::string_view rowBytes(int row) const noexcept {
    return {reinterpret_cast<const char*>(&cells_[index(row, 1)]),
            static_cast<std::size_t>(columns_)};
  }

  void setObserver(ScreenObserver* observer) noexcept { observer_ = observer; }

  // Places the cursor (start-up); a row past the text area becomes R - 1,
  // values are clamped to the screen.
  void setCursor(int row, int column) noexcept;

  // Each byte by the console's byte rules:
  //   7 bell; 9 blanks to the next multiple of 8; 10 and 13 a line end;
  //   11 cursor home; 12 clear; 28/29/30/31 cursor right/left/up/down in
  //   the text area without scrolling; every other byte is shown.
  // Right and left step through the text area as one line of cells: right
  // from column W goes to column 1 of the next row, left from column 1 to
  // column W of the row above; a full row (wrapPending) counts as standing
  // on column 1 of the next row, so left from there goes onto column W
  // itself and right to column 2 of the next row. Up and down keep the
  // column. A move that would leave the text area does nothing.
  void write(std::string_view bytes);
  void writeByte(unsigned char byte);

  // Cursor to column 1 of the next row; from row R - 1 (or R) the text area
  // scrolls and the cursor stays on (goes to) row R - 1.
  void lineEnd();

  // Blanks every cell; cursor to row 1, column 1.
  void clear();

 private:
  std::size_t index(int row, int column) const noexcept {
    return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) +
           static_cast<std::size_t>(column - 1);
  }
  void showRun(std::string_view bytes);
  void scroll();
  void moveRight();
  void moveLeft();
  void tab();

  int rows_;
  int columns_;
  int row_ = 1;
  int column_ = 1;
  bool wrapPending_ = false;
  std::vector<unsigned char> cells_;
  ScreenObserver* observer_ = nullptr;
};

// True for the bytes that the screen shows as characters (all but 7, 9..13
// and 28..31).
constexpr bool isShownByte(unsigned char b) noexcept {
  return !(b == 7 || (b >= 9 && b <= 13) || (b >= 28 && b <= 31));
}

}  // namespace folvane

#include "platform/console_screen_win32.h"

#include <windows.h>

#include "platform/text_win32.h"

namespace folvane {

namespace {

COORD coord(short x, short y) { return {x, y}; }

}  // namespace

void ConsoleScreen::attach(void* out) {
  out_ = out;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(out_, &info)) return;
  origin_ = {info.srWindow.Left, info.srWindow.Top};
  rows_ = info.srWindow.Bottom - info.srWindow.Top + 1;
  columns_ = info.srWindow.Right - info.srWindow.Left + 1;
  attributes_ = info.wAttributes;
  row_ = info.dwCursorPosition.Y - origin_.y + 1;
  column_ = info.dwCursorPosition.X - origin_.x + 1;
  bottom_ = rows_;
  text_.clear();
  attached_ = true;
}

ConsoleScreen::Cell ConsoleScreen::cell(int row, int column) const {
  return {static_cast<short>(origin_.x + column - 1), static_cast<short>(origin_.y + row - 1)};
}

void ConsoleScreen::moveTo(int row, int column) {
  row_ = row < 1 ? 1 : row > rows_ ? rows_ : row;
  column_ = column < 1 ? 1 : column > columns_ ? columns_ : column;
  const Cell at = cell(row_, column_);
  SetConsoleCursorPosition(out_, coord(at.x, at.y));
}

void ConsoleScreen::blank(int row) {
  const Cell at = cell(row, 1);
  DWORD n = 0;
  FillConsoleOutputCharacterW(out_, L' ', static_cast<DWORD>(columns_), coord(at.x, at.y), &n);
  FillConsoleOutputAttribute(out_, attributes_, static_cast<DWORD>(columns_), coord(at.x, at.y),
                             &n);
}

void ConsoleScreen::writeText() {
  if (text_.empty()) return;
  const std::size_t room = static_cast<std::size_t>(columns_ - column_ + 1);
  const DWORD length = static_cast<DWORD>(text_.size() < room ? text_.size() : room);
  DWORD n = 0;
  WriteConsoleW(out_, text_.data(), length, &n, nullptr);
  text_.clear();
  column_ += static_cast<int>(length);
  if (column_ > columns_) column_ = columns_;
  const Cell at = cell(row_, column_);
  SetConsoleCursorPosition(out_, coord(at.x, at.y));
}

void ConsoleScreen::cursorTo(int row, int column) {
  writeText();
  moveTo(row, column);
}

void ConsoleScreen::glyphs(std::string_view utf8) { text_ += wideFromUtf8(utf8); }

void ConsoleScreen::setScrollArea(int lastRow) {
  writeText();
  bottom_ = lastRow < 2 || lastRow > rows_ ? rows_ : lastRow;
  moveTo(1, 1);
}

void ConsoleScreen::resetScrollArea() {
  writeText();
  bottom_ = rows_;
  moveTo(1, 1);
}

void ConsoleScreen::scrollUp() {
  writeText();
  if (row_ != bottom_) {
    moveTo(row_ + 1, column_);  // off the area's last row: a move down, as on a terminal
    return;
  }
  if (bottom_ > 1) {
    const Cell first = cell(1, 1);
    const Cell second = cell(2, 1);
    const Cell last = cell(bottom_, columns_);
    const SMALL_RECT moved = {second.x, second.y, last.x, last.y};
    const SMALL_RECT area = {first.x, first.y, last.x, last.y};
    CHAR_INFO fill{};
    fill.Char.UnicodeChar = L' ';
    fill.Attributes = attributes_;
    ScrollConsoleScreenBufferW(out_, &moved, &area, coord(first.x, first.y), &fill);
  }
  blank(bottom_);
}

void ConsoleScreen::clear() {
  writeText();
  moveTo(1, 1);
  for (int row = 1; row <= rows_; ++row) blank(row);
}

void ConsoleScreen::blankRow() {
  writeText();
  blank(row_);
}

void ConsoleScreen::bell() {
  writeText();
  DWORD n = 0;
  WriteConsoleW(out_, L"\a", 1, &n, nullptr);
}

void ConsoleScreen::flush() { writeText(); }

void ConsoleScreen::setRestore(int row, int column) {
  restore_ = row > 0 && column > 0 ? static_cast<std::uint32_t>(row) << 16 |
                                         static_cast<std::uint32_t>(column & 0xFFFF)
                                   : 0;
}

void ConsoleScreen::putBack() noexcept {
  const std::uint32_t restore = restore_.exchange(0);
  if (restore == 0 || !attached_) return;
  bottom_ = rows_;
  moveTo(static_cast<int>(restore >> 16), static_cast<int>(restore & 0xFFFF));
}

}  // namespace folvane

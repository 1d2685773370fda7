/*
 * Keeps its own idea of the window's size, cursor and scroll area, and turns screen operations
 * into console calls on buffer cells. Glyphs only gather in text_; the operations that draw or
 * move write them out first, so that they land at the cursor they were meant for. Rows and columns
 * are 1-based within the window until cell maps them to the buffer. attach has to come first,
 * since the other operations call through calls_.
 */
#include "platform/console_writer.h"

namespace folvane {

void ConsoleWriter::attach(ConsoleCalls& calls) {
  calls_ = &calls;
  ConsoleWindow window;
  if (!calls.window(&window)) return;
  origin_ = window.origin;
  rows_ = window.rows;
  columns_ = window.columns;
  attributes_ = window.attributes;
  // From 0-based buffer cells to 1-based window cells: a cursor at y 2 in a window that starts at
  // y 1 is on row 2.
  row_ = window.cursor.y - origin_.y + 1;
  column_ = window.cursor.x - origin_.x + 1;
  bottom_ = rows_;
  text_.clear();
  attached_ = true;
}

ConsoleCoord ConsoleWriter::cell(int row, int column) const {
  return {static_cast<short>(origin_.x + column - 1), static_cast<short>(origin_.y + row - 1)};
}

void ConsoleWriter::moveTo(int row, int column) {
  row_ = row < 1 ? 1 : row > rows_ ? rows_ : row;
  column_ = column < 1 ? 1 : column > columns_ ? columns_ : column;
  calls_->setCursor(cell(row_, column_));
}

void ConsoleWriter::blank(int row) { calls_->fill(cell(row, 1), columns_, u' ', attributes_); }

void ConsoleWriter::writeText() {
  if (text_.empty()) return;
  // The cells from the cursor to the row's end, its own included: column 4 of 6 leaves room for 3
  // units, and the rest of the run is dropped.
  const std::size_t room = static_cast<std::size_t>(columns_ - column_ + 1);
  const std::size_t length = text_.size() < room ? text_.size() : room;
  calls_->write(std::u16string_view(text_).substr(0, length));
  text_.clear();
  column_ += static_cast<int>(length);
  // A full row would leave column_ one past the window; it stays on the last cell, and the
  // console's cursor is then set to match.
  if (column_ > columns_) column_ = columns_;
  calls_->setCursor(cell(row_, column_));
}

void ConsoleWriter::cursorTo(int row, int column) {
  writeText();
  moveTo(row, column);
}

// Each call is converted by itself, so a UTF-8 sequence must not be split between two calls.
void ConsoleWriter::glyphs(std::string_view utf8) { text_ += utf16FromUtf8(utf8); }

void ConsoleWriter::setScrollArea(int lastRow) {
  writeText();
  // An area needs at least two rows; a last row below 2 or past the window selects the whole
  // window.
  bottom_ = lastRow < 2 || lastRow > rows_ ? rows_ : lastRow;
  moveTo(1, 1);
}

void ConsoleWriter::resetScrollArea() {
  writeText();
  bottom_ = rows_;
  moveTo(1, 1);
}

void ConsoleWriter::scrollUp() {
  writeText();
  if (row_ != bottom_) {
    moveTo(row_ + 1, column_);  // off the area's last row: a move down, as on a terminal
    return;
  }
  // With a single row there is nothing to move, and the rectangle starting at row 2 would end
  // before it begins.
  if (bottom_ > 1) {
    const ConsoleRect moved{cell(2, 1), cell(bottom_, columns_)};
    const ConsoleRect area{cell(1, 1), cell(bottom_, columns_)};
    calls_->scroll(moved, area, area.first, attributes_);
  }
  blank(bottom_);
}

void ConsoleWriter::clear() {
  writeText();
  moveTo(1, 1);
  for (int row = 1; row <= rows_; ++row) blank(row);
}

void ConsoleWriter::blankRow() {
  writeText();
  blank(row_);
}

void ConsoleWriter::bell() {
  writeText();
  // Written directly rather than through text_, where it would count as a cell and advance
  // column_.
  calls_->write(u"\a");
}

void ConsoleWriter::flush() { writeText(); }

void ConsoleWriter::setRestore(int row, int column) {
  restore_ = row > 0 && column > 0 ? static_cast<std::uint32_t>(row) << 16 |
                                         static_cast<std::uint32_t>(column & 0xFFFF)
                                   : 0;
}

void ConsoleWriter::putBack() noexcept {
  // Taking the value and clearing it in one atomic step means that a held restore is carried out
  // once, even if two calls meet.
  const std::uint32_t restore = restore_.exchange(0);
  if (restore == 0 || !attached_) return;
  bottom_ = rows_;
  moveTo(static_cast<int>(restore >> 16), static_cast<int>(restore & 0xFFFF));
}

std::u16string utf16FromUtf8(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // C0 and C1 could only begin overlong forms, and F5 and above would pass U+10FFFF, so they get
    // length 0 like a lone continuation byte.
    const int length = lead < 0x80                   ? 1
                       : lead >= 0xC2 && lead < 0xE0 ? 2
                       : lead >= 0xE0 && lead < 0xF0 ? 3
                       : lead >= 0xF0 && lead < 0xF5 ? 4
                                                     : 0;
    // The mask keeps the lead byte's payload: 0x1F for length 2, 0x0F for 3 and 0x07 for 4.
    char32_t c = length <= 1 ? lead : lead & (0x7F >> length);
    bool whole = length > 0 && i + static_cast<std::size_t>(length) <= utf8.size();
    for (int k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      whole = (next & 0xC0) == 0x80;
      c = c << 6 | (next & 0x3F);
    }
    if (!whole || (length == 3 && (c < 0x800 || (c >= 0xD800 && c < 0xE000))) ||
        (length == 4 && (c < 0x10000 || c > 0x10FFFF))) {
      out += u'\uFFFD';
      // Only one byte is skipped, so decoding resumes at the very next one: E2 96 cut short gives
      // two U+FFFD.
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D and lower bits 0x200 give
      // DE00.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += static_cast<std::size_t>(length);
  }
  return out;
}

}  // namespace folvane

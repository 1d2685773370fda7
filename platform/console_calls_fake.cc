/*
 * Plays the console calls on a grid of cells held row by row in one vector, so that a test can
 * read back what was drawn. Text goes to the cursor in the current attributes, while a fill or a
 * scroll brings its own position and colours and leaves the cursor alone. Coordinates count from
 * the buffer's top left cell; the window is only reported and limits no drawing.
 */
#include "platform/console_calls_fake.h"

namespace folvane {

namespace {

bool within(const ConsoleRect& r, int x, int y) {
  return x >= r.first.x && x <= r.last.x && y >= r.first.y && y <= r.last.y;
}

}  // namespace

ConsoleGrid::ConsoleGrid(int bufferRows, int bufferColumns, ConsoleCoord origin, int windowRows,
                         int windowColumns)
    : rows_(bufferRows),
      columns_(bufferColumns),
      origin_(origin),
      windowRows_(windowRows),
      windowColumns_(windowColumns),
      cells_(static_cast<std::size_t>(bufferRows * bufferColumns)) {}

std::u16string ConsoleGrid::row(int y) const {
  std::u16string out;
  for (int x = 0; x < columns_; ++x) out += at(x, y).c;
  return out;
}

std::uint16_t ConsoleGrid::attributesAt(ConsoleCoord c) const { return at(c.x, c.y).attributes; }

bool ConsoleGrid::window(ConsoleWindow* window) {
  if (!answers) return false;
  window->origin = origin_;
  window->rows = windowRows_;
  window->columns = windowColumns_;
  window->attributes = attributes;
  window->cursor = cursor;
  return true;
}

void ConsoleGrid::setCursor(ConsoleCoord at) {
  // A position outside the buffer is dropped, since write indexes the cell under the cursor
  // without a check.
  if (inBuffer(at.x, at.y)) cursor = at;
}

// With the console's wrap off, a character past the row's last cell is
// written over that cell, and the cursor stays on it.
void ConsoleGrid::write(std::u16string_view text) {
  for (const char16_t c : text) {
    if (c == u'\a') {
      ++bells;
      continue;
    }
    at(cursor.x, cursor.y) = {c, attributes};
    if (cursor.x < columns_ - 1) ++cursor.x;
  }
}

void ConsoleGrid::fill(ConsoleCoord from, int count, char16_t c, std::uint16_t colours) {
  int x = from.x;
  int y = from.y;
  // Runs on into the next row: with 80 columns, 4 cells from x = 78 cover 78 and 79, then 0 and 1
  // below. The buffer's end cuts the rest off.
  for (int i = 0; i < count && inBuffer(x, y); ++i) {
    at(x, y) = {c, colours};
    if (++x == columns_) {
      x = 0;
      ++y;
    }
  }
}

void ConsoleGrid::scroll(ConsoleRect moved, ConsoleRect clip, ConsoleCoord to,
                         std::uint16_t colours) {
  // The source is blanked before the copy, so the copy must read this snapshot. Moving rows 1 to 3
  // to row 0 (dy = -1) fills rows 0 to 2 and leaves row 3 blank.
  const std::vector<Cell> before = cells_;
  const int dx = to.x - moved.first.x;
  const int dy = to.y - moved.first.y;
  for (int y = moved.first.y; y <= moved.last.y; ++y) {
    for (int x = moved.first.x; x <= moved.last.x; ++x) {
      if (inBuffer(x, y) && within(clip, x, y)) at(x, y) = {u' ', colours};
    }
  }
  for (int y = moved.first.y; y <= moved.last.y; ++y) {
    for (int x = moved.first.x; x <= moved.last.x; ++x) {
      const int tx = x + dx;
      const int ty = y + dy;
      if (inBuffer(x, y) && inBuffer(tx, ty) && within(clip, tx, ty)) {
        at(tx, ty) = before[static_cast<std::size_t>(y * columns_ + x)];
      }
    }
  }
}

}  // namespace folvane

/*
 * Keeps the cells and cursor of the screen and applies output bytes to them. write splits its
 * input into runs of shown bytes, which showRun copies row by row, and single control bytes, which
 * writeByte carries out. A full row only sets wrapPending_; the next shown byte then takes the
 * line end, which may scroll. The observer is called after the cells have changed, so it can read
 * the new contents from the model.
 */
#include "runtime/screen_model.h"

#include <algorithm>
#include <cstring>

namespace folvane {

// Two rows leave at least one text row above the bottom one, which the clamp in setCursor relies
// on. cells_ is sized from the raised members, so they must stay declared before it.
ScreenModel::ScreenModel(int rows, int columns)
    : rows_(std::max(rows, 2)),
      columns_(std::max(columns, 1)),
      cells_(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_), ' ') {}

void ScreenModel::setCursor(int row, int column) noexcept {
  row_ = std::clamp(row, 1, rows_ - 1);
  column_ = std::clamp(column, 1, columns_);
  wrapPending_ = false;
}

void ScreenModel::write(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t j = i;
    while (j < bytes.size() && isShownByte(static_cast<unsigned char>(bytes[j]))) ++j;
    if (j > i) {
      showRun(bytes.substr(i, j - i));
      i = j;
    } else {
      writeByte(static_cast<unsigned char>(bytes[i]));
      ++i;
    }
  }
}

void ScreenModel::writeByte(unsigned char b) {
  switch (b) {
    case 7:
      if (observer_) observer_->bell();
      break;
    case 9:
      tab();
      break;
    case 10:
    case 13:
      lineEnd();
      break;
    case 11:
      row_ = 1;
      column_ = 1;
      wrapPending_ = false;
      break;
    case 12:
      clear();
      break;
    case 28:
      moveRight();
      break;
    case 29:
      moveLeft();
      break;
    case 30:
      // wrapPending_ is kept here and for cursor down: after row 3 is full, up gives row 2 still
      // pending, and the next shown byte lands on row 3, column 1.
      if (row_ > 1) --row_;
      break;
    case 31:
      if (row_ < rows_ - 1) ++row_;
      break;
    default: {
      const char c = static_cast<char>(b);
      showRun(std::string_view(&c, 1));
    }
  }
}

void ScreenModel::showRun(std::string_view bytes) {
  while (!bytes.empty()) {
    if (wrapPending_) lineEnd();
    // At least 1, since column_ never passes columns_, so each pass consumes bytes and the copy
    // stays within the row.
    const std::size_t room = static_cast<std::size_t>(columns_ - column_ + 1);
    const std::size_t n = std::min(room, bytes.size());
    std::memcpy(&cells_[index(row_, column_)], bytes.data(), n);
    if (observer_) observer_->cellsChanged(row_, column_, bytes.substr(0, n));
    column_ += static_cast<int>(n);
    if (column_ > columns_) {
      column_ = columns_;
      wrapPending_ = true;
    }
    bytes.remove_prefix(n);
  }
}

// Blanks up to the next stop. A screen narrower than 8 columns has no stop
// after its first column, so there the tab ends where it fills the row;
// without that end the blanks would wrap and scroll for ever.
void ScreenModel::tab() {
  // A blank is shown before the test, so a tab on a stop moves on: position 8 goes to 16.
  do {
    showRun(" ");
  } while (position() % 8 != 0 && !(columns_ < 8 && position() == columns_));
}

void ScreenModel::lineEnd() {
  wrapPending_ = false;
  column_ = 1;
  if (row_ >= rows_ - 1) {
    row_ = rows_ - 1;
    scroll();
  } else {
    ++row_;
  }
}

void ScreenModel::scroll() {
  const std::size_t w = static_cast<std::size_t>(columns_);
  const std::size_t textRows = static_cast<std::size_t>(rows_ - 1);
  // The ranges overlap, hence memmove; with a single text row it moves nothing and that row is
  // just blanked.
  std::memmove(cells_.data(), cells_.data() + w, (textRows - 1) * w);
  std::memset(cells_.data() + (textRows - 1) * w, ' ', w);
  if (observer_) observer_->scrolled();
}

void ScreenModel::clear() {
  std::fill(cells_.begin(), cells_.end(), static_cast<unsigned char>(' '));
  row_ = 1;
  column_ = 1;
  wrapPending_ = false;
  if (observer_) observer_->cleared();
}

void ScreenModel::moveRight() {
  if (wrapPending_) {
    // Standing on column 1 of the next row: one further.
    if (row_ < rows_ - 1) {
      ++row_;
      column_ = std::min(2, columns_);
      // With one column, the cell after next is expressed as a full row: cursor on column 1, wrap
      // pending.
      wrapPending_ = columns_ == 1;
      if (wrapPending_) column_ = 1;
    }
    return;
  }
  if (column_ < columns_) {
    ++column_;
  } else if (row_ < rows_ - 1) {
    ++row_;
    column_ = 1;
  }
}

void ScreenModel::moveLeft() {
  if (wrapPending_) {
    wrapPending_ = false;  // onto column W itself
    return;
  }
  if (column_ > 1) {
    --column_;
  } else if (row_ > 1) {
    --row_;
    column_ = columns_;
  }
}

}  // namespace folvane

#include "runtime/screen_renderer.h"

#include <algorithm>

#include "platform/terminal.h"
#include "runtime/cp437.h"

namespace folvane {

namespace {

void appendCursorTo(std::string& out, int row, int column) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
}

}  // namespace

ScreenRenderer::ScreenRenderer(Terminal& terminal, const ScreenModel& model)
    : terminal_(terminal),
      model_(model),
      windowRows_(model.rows()),
      windowColumns_(model.columns()) {}

int ScreenRenderer::shownCursorRow() const noexcept {
  return fits_ ? model_.cursorRow() : model_.cursorRow() - offset_;
}

int ScreenRenderer::shownCursorColumn() const noexcept {
  return fits_ ? model_.cursorColumn() : std::min(model_.cursorColumn(), windowColumns_);
}

void ScreenRenderer::redraw(int windowRows, int windowColumns) {
  windowRows_ = std::max(windowRows, 1);
  windowColumns_ = std::max(windowColumns, 1);
  fits_ = windowRows_ >= model_.rows() && windowColumns_ >= model_.columns();
  redrawPending_ = true;
  out_.clear();  // changes collected for the old window
}

// The window cleared, then every row of the model that is not blank.
void ScreenRenderer::drawAll() {
  clearWindow(true);
  for (int r = 1; r <= model_.rows(); ++r) {
    std::string_view row = model_.rowBytes(r);
    const std::size_t used = row.find_last_not_of(' ');
    if (used == std::string_view::npos) continue;
    cellsChanged(r, 1, row.substr(0, used + 1));
  }
}

// The view of a window smaller than the model: the rows that differ from
// what the window shows, each written across the window's width.
void ScreenRenderer::drawView() {
  const int rows = std::min(windowRows_, model_.rows());
  const auto columns = static_cast<std::size_t>(std::min(windowColumns_, model_.columns()));
  offset_ = std::clamp(model_.cursorRow() - rows, 0, model_.rows() - rows);
  if (shown_.size() != static_cast<std::size_t>(rows))
    shown_.assign(static_cast<std::size_t>(rows), {});
  for (int r = 1; r <= rows; ++r) {
    const std::string_view want = model_.rowBytes(r + offset_).substr(0, columns);
    std::string& has = shown_[static_cast<std::size_t>(r - 1)];
    if (has == want) continue;
    has = want;
    appendCursorTo(out_, r, 1);
    for (char c : want) appendGlyph(out_, static_cast<unsigned char>(c));
    cursorKnown_ = false;
  }
}

void ScreenRenderer::moveTo(int row, int column) {
  if (cursorKnown_ && row == row_ && column == column_) return;
  appendCursorTo(out_, row, column);
  cursorKnown_ = true;
  row_ = row;
  column_ = column;
}

void ScreenRenderer::cellsChanged(int row, int column, std::string_view bytes) {
  if (!fits_ || redrawPending_) return;  // the next flush draws it
  moveTo(row, column);
  for (char c : bytes) appendGlyph(out_, static_cast<unsigned char>(c));
  column_ += static_cast<int>(bytes.size());
  // After the last column the terminal's own wrap state is in doubt.
  if (column_ > model_.columns()) cursorKnown_ = false;
}

void ScreenRenderer::scrolled() {
  if (!fits_ || redrawPending_) return;
  const int last = model_.rows() - 1;
  if (last == 1) {
    moveTo(1, 1);
    out_ += "\x1b[2K";
    return;
  }
  if (!regionSet_) {
    out_ += "\x1b[1;";
    out_ += std::to_string(last);
    out_ += 'r';
    regionSet_ = true;
    cursorKnown_ = false;  // setting the region homes the cursor
  }
  if (!cursorKnown_ || row_ != last) moveTo(last, 1);
  out_ +=
      "\x1b"
      "D";
}

void ScreenRenderer::cleared() {
  if (!fits_ || redrawPending_) return;
  clearWindow(false);
}

void ScreenRenderer::clearWindow(bool resetRegion) {
  if (resetRegion && regionSet_) {
    out_ += "\x1b[r";
    regionSet_ = false;
  }
  out_ += "\x1b[H\x1b[2J";
  cursorKnown_ = true;
  row_ = 1;
  column_ = 1;
}

void ScreenRenderer::bell() { out_ += '\a'; }

void ScreenRenderer::flush() {
  if (redrawPending_) {
    redrawPending_ = false;
    if (fits_) {
      drawAll();
    } else {
      clearWindow(true);
      shown_.assign(
          static_cast<std::size_t>(std::min(windowRows_, model_.rows())),
          std::string(static_cast<std::size_t>(std::min(windowColumns_, model_.columns())), ' '));
    }
  }
  if (!fits_) drawView();
  moveTo(shownCursorRow(), shownCursorColumn());
  if (out_.empty()) return;
  terminal_.writeOutput(out_);
  out_.clear();
  written_ = true;
  updateRestoreOutput();
}

void ScreenRenderer::updateRestoreOutput() {
  std::string restore = "\x1b[r";
  appendCursorTo(restore, shownCursorRow(), shownCursorColumn());
  if (regionSet_) {
    terminal_.setRestoreOutput(restore);
    restoreSet_ = true;
  } else if (restoreSet_) {
    terminal_.setRestoreOutput({});  // a redraw put the region back
    restoreSet_ = false;
  }
  // While suspended the shell has the terminal: its whole screen scrolls,
  // and it writes on a fresh line.
  if (shownCursorColumn() > 1 || model_.wrapPending()) restore += "\r\n";
  terminal_.setSuspendOutput(restore);
}

void ScreenRenderer::terminalCursorIsOnModel() {
  cursorKnown_ = true;
  row_ = model_.cursorRow();
  column_ = model_.cursorColumn();
}

void ScreenRenderer::finish() {
  if (!written_ && out_.empty()) return;  // a screen never written to is left alone
  if (regionSet_) {
    out_ += "\x1b[r";
    regionSet_ = false;
    cursorKnown_ = false;
  }
  flush();
  if (restoreSet_) terminal_.setRestoreOutput({});
  restoreSet_ = false;
  terminal_.setSuspendOutput({});
}

}  // namespace folvane

#include "runtime/screen_renderer.h"

#include <algorithm>
#include <cassert>

#include "platform/screen_device.h"
#include "runtime/cp437.h"

namespace folvane {

ScreenRenderer::ScreenRenderer(ScreenDevice& device, const ScreenModel& model)
    : device_(device), model_(model), windowRows_(model.rows()), windowColumns_(model.columns()) {}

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
  // Every console call flushes before it returns, so nothing of the old
  // window is still waiting in the device.
  assert(!pending_);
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
    device_.cursorTo(r, 1);
    pending_ = true;
    glyphs(want);
    cursorKnown_ = false;
  }
}

void ScreenRenderer::moveTo(int row, int column) {
  if (cursorKnown_ && row == row_ && column == column_) return;
  device_.cursorTo(row, column);
  pending_ = true;
  cursorKnown_ = true;
  row_ = row;
  column_ = column;
}

void ScreenRenderer::cellsChanged(int row, int column, std::string_view bytes) {
  if (!fits_ || redrawPending_) return;  // the next flush draws it
  moveTo(row, column);
  glyphs(bytes);
  column_ += static_cast<int>(bytes.size());
  // After the last column the terminal's own wrap state is in doubt.
  if (column_ > model_.columns()) cursorKnown_ = false;
}

void ScreenRenderer::glyphs(std::string_view bytes) {
  glyphs_.clear();
  for (char c : bytes) appendGlyph(glyphs_, static_cast<unsigned char>(c));
  if (glyphs_.empty()) return;
  device_.glyphs(glyphs_);
  pending_ = true;
}

void ScreenRenderer::scrolled() {
  if (!fits_ || redrawPending_) return;
  const int last = model_.rows() - 1;
  if (last == 1) {
    moveTo(1, 1);
    device_.blankRow();
    pending_ = true;
    return;
  }
  if (!regionSet_) {
    device_.setScrollArea(last);
    pending_ = true;
    regionSet_ = true;
    cursorKnown_ = false;  // the device may move the cursor
  }
  if (!cursorKnown_ || row_ != last) moveTo(last, 1);
  device_.scrollUp();
}

void ScreenRenderer::cleared() {
  if (!fits_ || redrawPending_) return;
  clearWindow(false);
}

void ScreenRenderer::clearWindow(bool resetRegion) {
  if (resetRegion && regionSet_) {
    device_.resetScrollArea();
    regionSet_ = false;
  }
  device_.clear();
  pending_ = true;
  cursorKnown_ = true;
  row_ = 1;
  column_ = 1;
}

void ScreenRenderer::bell() {
  device_.bell();
  pending_ = true;
}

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
  if (!pending_) return;
  device_.flush();
  pending_ = false;
  written_ = true;
  updateRestoreOutput();
}

void ScreenRenderer::updateRestoreOutput() {
  const int row = shownCursorRow();
  const int column = shownCursorColumn();
  // Without the region (never set, or put back by a redraw) there is
  // nothing to put back.
  setRestore(regionSet_ ? Leave{row, column, false} : Leave{});
  // While suspended the shell has the terminal: its whole screen scrolls,
  // and it writes on a fresh line.
  setSuspend({row, column, column > 1 || model_.wrapPending()});
}

void ScreenRenderer::setRestore(const Leave& leave) {
  if (leave == restore_) return;
  restore_ = leave;
  device_.setRestore(leave.row, leave.column);
}

void ScreenRenderer::setSuspend(const Leave& leave) {
  if (leave == suspend_) return;
  suspend_ = leave;
  device_.setSuspend(leave.row, leave.column, leave.freshLine);
}

void ScreenRenderer::terminalCursorIsOnModel() {
  cursorKnown_ = true;
  row_ = model_.cursorRow();
  column_ = model_.cursorColumn();
}

void ScreenRenderer::finish() {
  if (!written_ && !pending_) return;  // a screen never written to is left alone
  if (regionSet_) {
    device_.resetScrollArea();
    pending_ = true;
    regionSet_ = false;
    cursorKnown_ = false;
  }
  flush();
  setRestore({});
  setSuspend({});
}

}  // namespace folvane

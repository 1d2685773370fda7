#include "runtime/screen_renderer.h"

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
    : terminal_(terminal), model_(model) {}

void ScreenRenderer::moveTo(int row, int column) {
  if (cursorKnown_ && row == row_ && column == column_) return;
  appendCursorTo(out_, row, column);
  cursorKnown_ = true;
  row_ = row;
  column_ = column;
}

void ScreenRenderer::cellsChanged(int row, int column, std::string_view bytes) {
  moveTo(row, column);
  for (char c : bytes) appendGlyph(out_, static_cast<unsigned char>(c));
  column_ += static_cast<int>(bytes.size());
  // After the last column the terminal's own wrap state is in doubt.
  if (column_ > model_.columns()) cursorKnown_ = false;
}

void ScreenRenderer::scrolled() {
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
  out_ += "\x1b[H\x1b[2J";
  cursorKnown_ = true;
  row_ = 1;
  column_ = 1;
}

void ScreenRenderer::bell() { out_ += '\a'; }

void ScreenRenderer::flush() {
  moveTo(model_.cursorRow(), model_.cursorColumn());
  if (out_.empty()) return;
  terminal_.writeOutput(out_);
  out_.clear();
  written_ = true;
  if (regionSet_) updateRestoreOutput();
}

void ScreenRenderer::updateRestoreOutput() {
  std::string restore = "\x1b[r";
  appendCursorTo(restore, model_.cursorRow(), model_.cursorColumn());
  terminal_.setRestoreOutput(restore);
  restoreSet_ = true;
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
}

}  // namespace folvane

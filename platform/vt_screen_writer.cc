#include "platform/vt_screen_writer.h"

namespace folvane {

namespace {

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

void appendCursorTo(std::string& out, int row, int column) {
  out += "\x1b[";
  appendNumber(out, row);
  out += ';';
  appendNumber(out, column);
  out += 'H';
}

}  // namespace

void VtScreenWriter::cursorTo(int row, int column) { appendCursorTo(pending_, row, column); }

void VtScreenWriter::glyphs(std::string_view utf8) { pending_ += utf8; }

void VtScreenWriter::setScrollArea(int lastRow) {
  pending_ += "\x1b[1;";
  appendNumber(pending_, lastRow);
  pending_ += 'r';
}

void VtScreenWriter::resetScrollArea() { pending_ += "\x1b[r"; }

void VtScreenWriter::scrollUp() {
  pending_ +=
      "\x1b"
      "D";
}

void VtScreenWriter::clear() { pending_ += "\x1b[H\x1b[2J"; }

void VtScreenWriter::blankRow() { pending_ += "\x1b[2K"; }

void VtScreenWriter::bell() { pending_ += '\a'; }

void VtScreenWriter::flush() {
  if (pending_.empty()) return;
  output_.write(pending_);
  pending_.clear();
}

void VtScreenWriter::setRestore(int row, int column) {
  if (row <= 0) {
    output_.setRestoreText({});
    return;
  }
  std::string text = "\x1b[r";
  appendCursorTo(text, row, column);
  output_.setRestoreText(text);
}

void VtScreenWriter::setSuspend(int row, int column, bool freshLine) {
  if (row <= 0) {
    output_.setSuspendText({});
    return;
  }
  std::string text = "\x1b[r";
  appendCursorTo(text, row, column);
  if (freshLine) text += "\r\n";
  output_.setSuspendText(text);
}

}  // namespace folvane

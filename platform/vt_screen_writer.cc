/*
 * Operations append their escape sequences to one pending string. Flush hands it over in a single
 * write and empties it. The restore and suspend texts skip it and reach the output at once.
 */
#include "platform/vt_screen_writer.h"

#include <charconv>

namespace folvane {

namespace {

void appendNumber(std::string& out, int n) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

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
  // The literal is split because D is a hex digit and would otherwise be read as part of the \x1b
  // escape.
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

const std::string& VtScreenWriter::leaveText(int row, int column) {
  // The cached cell starts as row 0, which the callers never pass, so the first request builds the
  // text.
  if (row != leaveRow_ || column != leaveColumn_) {
    leaveRow_ = row;
    leaveColumn_ = column;
    // The reset comes first since it homes the cursor, which the move after it then places.
    leaveText_ = "\x1b[r";
    appendCursorTo(leaveText_, row, column);
  }
  return leaveText_;
}

void VtScreenWriter::setRestore(int row, int column) {
  output_.setRestoreText(row > 0 ? std::string_view(leaveText(row, column)) : std::string_view());
}

void VtScreenWriter::setSuspend(int row, int column, bool freshLine) {
  if (row <= 0) {
    output_.setSuspendText({});
  } else if (!freshLine) {
    output_.setSuspendText(leaveText(row, column));
  } else {
    output_.setSuspendText(leaveText(row, column) + "\r\n");
  }
}

}  // namespace folvane

/*
 * Each drawing operation appends one entry to calls in the order made, and log turns that list
 * into text a test can compare. flush, setRestore and setSuspend add no entry: the first only
 * counts, and the other two overwrite a string in log's notation.
 */
#include "platform/screen_device_fake.h"

namespace folvane {

namespace {

std::string at(int row, int column) {
  return "[at " + std::to_string(row) + "," + std::to_string(column) + "]";
}

}  // namespace

// Nothing separates the pieces: cursorTo(2, 5) and then glyphs("Hi") read as "[at 2,5]Hi". A
// `from` at or past the end gives an empty string, so a test can note calls.size() before a step
// and read only what it added.
std::string RecordingScreenDevice::log(std::size_t from) const {
  std::string out;
  for (std::size_t i = from; i < calls.size(); ++i) {
    const ScreenCall& call = calls[i];
    switch (call.kind) {
      case ScreenCall::Kind::cursorTo:
        out += at(call.row, call.column);
        break;
      case ScreenCall::Kind::glyphs:
        out += call.text;
        break;
      case ScreenCall::Kind::setScrollArea:
        out += "[area " + std::to_string(call.row) + "]";
        break;
      case ScreenCall::Kind::resetScrollArea:
        out += "[area all]";
        break;
      case ScreenCall::Kind::scrollUp:
        out += "[up]";
        break;
      case ScreenCall::Kind::clear:
        out += "[clear]";
        break;
      case ScreenCall::Kind::blankRow:
        out += "[blank row]";
        break;
      case ScreenCall::Kind::bell:
        out += "[bell]";
        break;
    }
  }
  return out;
}

void RecordingScreenDevice::cursorTo(int row, int column) {
  calls.push_back({ScreenCall::Kind::cursorTo, row, column, {}});
}

void RecordingScreenDevice::glyphs(std::string_view utf8) {
  calls.push_back({ScreenCall::Kind::glyphs, 0, 0, std::string(utf8)});
}

void RecordingScreenDevice::setScrollArea(int lastRow) {
  calls.push_back({ScreenCall::Kind::setScrollArea, lastRow, 0, {}});
}

void RecordingScreenDevice::resetScrollArea() {
  calls.push_back({ScreenCall::Kind::resetScrollArea, 0, 0, {}});
}

void RecordingScreenDevice::scrollUp() { calls.push_back({ScreenCall::Kind::scrollUp, 0, 0, {}}); }

void RecordingScreenDevice::clear() { calls.push_back({ScreenCall::Kind::clear, 0, 0, {}}); }

void RecordingScreenDevice::blankRow() { calls.push_back({ScreenCall::Kind::blankRow, 0, 0, {}}); }

void RecordingScreenDevice::bell() { calls.push_back({ScreenCall::Kind::bell, 0, 0, {}}); }

void RecordingScreenDevice::flush() {
  // With three calls recorded, the first flush counts and a second straight after it does not.
  if (calls.size() == flushedUpTo_) return;
  flushedUpTo_ = calls.size();
  ++flushes;
}

void RecordingScreenDevice::setRestore(int row, int column) {
  // Row 24, column 1 gives "[area all][at 24,1]"; row 0 wipes an earlier setting.
  restore = row > 0 ? "[area all]" + at(row, column) : "";
}

void RecordingScreenDevice::setSuspend(int row, int column, bool freshLine) {
  // "[new line]" occurs only here, as log has no such mark.
  suspend = row > 0 ? "[area all]" + at(row, column) + (freshLine ? "[new line]" : "") : "";
}

}  // namespace folvane

/*
 * Reads and requests are answered at once from fields the test fills, so nothing waits and the
 * timeout is ignored.
 */
#include "platform/terminal_fake.h"

namespace folvane {

void FakeTerminal::queueInput(std::string_view bytes) {
  // Without the cast, byte 0xFF would be -1 where char is signed, and read as kTimeout.
  for (char c : bytes) input.push_back(static_cast<unsigned char>(c));
}

void FakeTerminal::writeOutput(std::string_view bytes) {
  output.append(bytes);
  ++writes;
}

void FakeTerminal::enterRawMode() {
  if (!inputIsTerminal || rawMode) return;
  rawMode = true;
  ++rawModeEntries;
}

int FakeTerminal::readInputByte(int) {
  if (input.empty()) return inputIsTerminal ? kTimeout : kEndOfInput;
  const int b = input.front();
  input.pop_front();
  return b;
}

void FakeTerminal::discardInput() {
  ++discards;
  // Input that is no terminal keeps its queue, though the call is counted.
  if (inputIsTerminal) input.clear();
}

void FakeTerminal::setBreakRequests(bool on) {
  breakRequests = on;
  if (!on) breakRequested = false;
}

bool FakeTerminal::takeBreakRequest() {
  if (!breakRequests) return false;
  // With breakAtLook 3 and no other request, two looks return false and the third true.
  if (++breakLooks == breakAtLook) breakRequested = true;
  const bool taken = breakRequested;
  if (taken) breakRequested = false;
  return taken;
}

bool FakeTerminal::takeRedrawRequest() {
  const bool taken = redrawRequested;
  redrawRequested = false;
  return taken;
}

bool FakeTerminal::queryCursor(int* row, int* column) {
  ++cursorQueries;
  if (!inputIsTerminal || !stdoutIsScreen() || !rawMode || cursorRow <= 0) return false;
  *row = cursorRow;
  *column = cursorColumn;
  return true;
}

}  // namespace folvane

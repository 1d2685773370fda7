// A terminal for tests: queued input, recorded output and screen calls,
// settable size and is-a-terminal flags.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "platform/screen_device_fake.h"
#include "platform/terminal.h"

namespace folvane {

class FakeTerminal final : public Terminal {
 public:
  // What the test sets.
  bool inputIsTerminal = false;
  bool outputIsTerminal = false;
  // A terminal output that shows text only (TERM=dumb) when false.
  bool outputIsScreen = true;
  // A background job of the terminal on standard input.
  bool background = false;
  TerminalSize terminalSize{};
  // The answer to queryCursor; row 0 means the terminal does not answer.
  int cursorRow = 0;
  int cursorColumn = 0;
  // Bytes 0..255, or kTimeout / kInterrupted / kEndOfInput / kRedraw
  // markers; an empty queue reads as kEndOfInput (or kTimeout when
  // inputIsTerminal).
  std::deque<int> input;
  // Requests the next take returns (as a signal would make them); a break
  // request counts only while break requests are on.
  bool breakRequested = false;
  bool redrawRequested = false;
  // The nth look for a break while break requests are on (1 = the next)
  // finds one requested; 0: none.
  int breakAtLook = 0;

  // What the code did.
  std::string output;
  RecordingScreenDevice screen;
  bool breakRequests = false;
  int breakLooks = 0;  // looks for a break while break requests were on
  bool rawMode = false;
  int rawModeEntries = 0;
  bool interruptIsBreak = false;
  int discards = 0;
  int writes = 0;
  int cursorQueries = 0;

  void queueInput(std::string_view bytes);

  bool stdinIsTerminal() override { return inputIsTerminal; }
  bool stdoutIsTerminal() override { return outputIsTerminal; }
  bool stdoutIsScreen() override { return outputIsTerminal && outputIsScreen; }
  bool inBackground() override { return inputIsTerminal && background; }
  TerminalSize size() override { return terminalSize; }
  void writeOutput(std::string_view bytes) override;
  ScreenDevice& screenDevice() override { return screen; }
  void enterRawMode() override;
  void leaveRawMode() override { rawMode = false; }
  int readInputByte(int timeoutMs) override;
  void discardInput() override;
  void setInterruptIsBreak(bool on) override { interruptIsBreak = on; }
  bool queryCursor(int* row, int* column) override;
  void setBreakRequests(bool on) override;
  bool takeBreakRequest() override;
  bool takeRedrawRequest() override;
};

}  // namespace folvane

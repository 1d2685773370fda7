// The terminal on standard input and output, behind an interface: the host
// one talks to a real tty; tests use a fake with queued input and recorded
// output.
#pragma once

#include <string_view>

namespace folvane {

struct TerminalSize {
  int rows = 25;
  int columns = 80;
};

class Terminal {
 public:
  // Results of readInputByte besides a byte 0..255.
  static constexpr int kTimeout = -1;
  static constexpr int kEndOfInput = -2;
  static constexpr int kInterrupted = -3;  // SIGINT while interrupts are taken as a break

  virtual ~Terminal() = default;

  // Decided once at start-up; a pipe, a file or /dev/null is no terminal.
  virtual bool stdinIsTerminal() = 0;
  virtual bool stdoutIsTerminal() = 0;

  // Rows and columns of the terminal on standard output; 25 x 80 when unknown.
  virtual TerminalSize size() = 0;

  // Writes all bytes to standard output; a refused or short write is dropped.
  virtual void writeOutput(std::string_view bytes) = 0;

  // Raw mode on a terminal standard input (no echo, no line editing, no
  // signals from keys, no output post-processing). Entering again is a no-op;
  // leaving puts back the modes found before. The host terminal also leaves
  // it on SIGTERM, SIGHUP, SIGINT outside entry and fatal signals.
  virtual void enterRawMode() = 0;
  virtual void leaveRawMode() = 0;

  // One byte of standard input, waiting at most timeoutMs (negative: no
  // limit). Returns the byte, kTimeout, kEndOfInput or kInterrupted.
  virtual int readInputByte(int timeoutMs) = 0;

  // Throws away the keys typed so far.
  virtual void discardInput() = 0;

  // While set, a SIGINT does not end the process: the next (or pending)
  // readInputByte returns kInterrupted instead.
  virtual void setInterruptIsBreak(bool on) = 0;

  // Where the cursor of the terminal on standard output stands (1-based),
  // asked of the terminal itself; needs raw mode on a terminal standard
  // input and waits briefly for the answer. Keys typed meanwhile stay queued
  // for readInputByte. False when it cannot be known.
  virtual bool queryCursor(int* row, int* column) {
    (void)row;
    (void)column;
    return false;
  }

  // Bytes that put the screen back (scroll region, cursor), written to
  // standard output if the process ends before the console is restored: at
  // exit or on a fatal signal. Empty: nothing to put back. At most 64 bytes.
  virtual void setRestoreOutput(std::string_view bytes) { (void)bytes; }
};

// The terminal of this process.
Terminal& hostTerminal();

// Puts the terminal's modes back; used by the raw-mode guard.
class RawModeGuard {
 public:
  explicit RawModeGuard(Terminal& terminal) : terminal_(terminal) { terminal_.enterRawMode(); }
  ~RawModeGuard() { terminal_.leaveRawMode(); }
  RawModeGuard(const RawModeGuard&) = delete;
  RawModeGuard& operator=(const RawModeGuard&) = delete;

 private:
  Terminal& terminal_;
};

}  // namespace folvane

// The terminal on standard input and output, behind an interface: the host
// one talks to a real tty; tests use a fake with queued input and recorded
// output.
#pragma once

#include <string_view>

#include "platform/screen_device.h"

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
  // The screen must be drawn anew before the read goes on (see
  // takeRedrawRequest); the request is taken by this result.
  static constexpr int kRedraw = -4;

  virtual ~Terminal() = default;

  // Decided once at start-up; a pipe, a file or /dev/null is no terminal.
  // A terminal counts whether or not it is the process's controlling one
  // (one passed in by a supervisor, or under setsid), and also while the
  // process is in the background (see inBackground).
  virtual bool stdinIsTerminal() = 0;
  virtual bool stdoutIsTerminal() = 0;

  // Whether the terminal on standard output is drawn on as a screen
  // (screenDevice, queryCursor). A terminal that shows text only (TERM
  // dumb or unset) gets the console's text as a redirected output does, and
  // never an escape sequence; its keys are read as at any terminal.
  virtual bool stdoutIsScreen() = 0;

  // Whether the process is a background job of the terminal on standard
  // input, its controlling terminal: started with & or sent there with bg.
  // Its modes are taken only once it is in the foreground, and a read of a
  // key waits, stopped as the shell stops any job that reads its terminal,
  // until then. False for no terminal and for a terminal that is not the
  // controlling one (no job control there).
  virtual bool inBackground() = 0;

  // Rows and columns of the terminal on standard output now; 25 x 80 when
  // unknown.
  virtual TerminalSize size() = 0;

  // Writes all bytes to standard output as they are (the console's output
  // when standard output is no terminal; a terminal's screen goes through
  // screenDevice); a refused or short write is dropped. A terminal of which
  // the process is not in the foreground gets nothing: the screen is the
  // shell's until the process is resumed in the foreground, and a redraw
  // request follows then. A pipe that nobody reads holds the write only
  // until a break is requested or, during keyboard entry, the interrupt
  // comes (the rest of the bytes is dropped); after a break is taken it gets
  // only what it takes at once. A terminal that does not drain (a stalled
  // line, XOFF) holds it as long, and is then given a moment to take the
  // rest; one that takes nothing within it gets only what it takes at once.
  virtual void writeOutput(std::string_view bytes) = 0;

  // The screen of a terminal standard output, for the screen renderer; only
  // while stdoutIsTerminal. The host terminal carries out how the device
  // leaves the screen at an early end and while suspended.
  virtual ScreenDevice& screenDevice() = 0;

  // Raw mode on a terminal standard input (no echo, no line editing, no
  // output post-processing; keys raise no signals unless break requests are
  // on). Entering again is a no-op; leaving puts back the modes found
  // before. The host terminal also puts them back when a signal ends the
  // process, and while it is suspended.
  virtual void enterRawMode() = 0;
  virtual void leaveRawMode() = 0;

  // One byte of standard input, waiting at most timeoutMs (negative: no
  // limit). Returns the byte, kTimeout, kEndOfInput, kInterrupted or kRedraw.
  // A cursor report that comes after queryCursor stopped waiting for it is
  // no key: it is dropped, and the keys around it are read.
  virtual int readInputByte(int timeoutMs) = 0;

  // Throws away the keys typed so far.
  virtual void discardInput() = 0;

  // While set, a SIGINT does not end the process: the next (or pending)
  // readInputByte returns kInterrupted instead.
  virtual void setInterruptIsBreak(bool on) = 0;

  // While on (the run is working: opening, scanning, writing), the keys that
  // stop a program act as they do for any program at the terminal: the
  // interrupt key (Ctrl-C), like an interrupt from outside, requests a break
  // (takeBreakRequest) and cuts short a file operation that waits (it fails
  // as interrupted, see FileSystem), and the suspend key (Ctrl-Z) suspends
  // the process. setInterruptIsBreak wins while it is set. Off (the start,
  // and once the run stops), every key is read as a key and an interrupt
  // from outside ends the process.
  virtual void setBreakRequests(bool on) = 0;

  // True once for each break requested since the last call; switching break
  // requests off drops one not yet taken.
  virtual bool takeBreakRequest() = 0;

  // True once after the screen must be drawn anew in full: the process was
  // suspended and has been resumed (the shell had the terminal meanwhile),
  // it is in the foreground again after output for the terminal was
  // dropped in the background, or the window changed its size (size()
  // tells the new one). A suspension happens at any time: the terminal's
  // modes are put back and the screen is left as the screen device's
  // setSuspend has it first, and on resumption the modes the run had are
  // taken again, before this request is made.
  virtual bool takeRedrawRequest() = 0;

  // Where the cursor of the terminal on standard output stands (1-based),
  // asked of the terminal itself; needs raw mode on a terminal standard
  // input and a screen on standard output, and waits briefly for the
  // answer. Keys typed meanwhile stay queued for readInputByte. False when
  // it cannot be known. An answer that comes later never reaches a reader:
  // readInputByte drops it, and leaving raw mode gives the terminal a short
  // time more to answer and takes the answer out of the keys typed ahead.
  virtual bool queryCursor(int* row, int* column) = 0;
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

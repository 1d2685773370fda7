// The console's control handler and the exit and crash paths of the host
// terminal on Windows (used by platform/terminal_win32.cc only).
//
// Ctrl-C and Ctrl-Break. While the run works with break requests on,
// Ctrl-C requests a break and cancels a read or write of the main thread
// that waits, again and again until the break is taken, so that a wait
// that had not quite begun is cut short too. Otherwise in raw mode the
// handler queues an interrupt behind the keys typed so far (wine and
// Ctrl-Break come here even while processed input is off) and signals
// `wake`; a write of standard output that the main thread waits in
// meanwhile (a pipe nobody reads, a console whose output is blocked) is
// cancelled the same way, until the interrupt is taken. Outside raw mode they end the process with
// status 130, the status of a run ended by the interrupt on Linux, after the console is put back.
//
// The console's modes are put back on every way out: the end of the
// process (atexit), the control handler (Ctrl-C outside raw mode, the
// console's close, logoff and shutdown: status 129, the status of a hang-up
// on Linux), abort and an unhandled exception (a crash).
//
// The header names no Windows type: a HANDLE is a void*, a DWORD an
// unsigned long.
#pragma once

#include <atomic>

namespace folvane::console_control {

// What the control handler, the exit and the crash paths share with the
// terminal. The handler runs on a thread of its own.
struct ConsoleState {
  void* in = nullptr;
  void* out = nullptr;
  std::atomic<bool> rawActive{false};
  unsigned long savedInputMode = 0;
  std::atomic<bool> outputModeSet{false};
  unsigned long savedOutputMode = 0;
  // Signalled by the control handler when it queues a Ctrl-C.
  void* wake = nullptr;
  std::atomic<int> interruptsPending{0};
  std::atomic<bool> interruptIsBreak{false};
  // While the main thread waits in a write of standard output: an
  // interrupt at a prompt (the line editor's break) cancels that write, and
  // says so here, since the output does not drain.
  std::atomic<bool> outputWaiting{false};
  std::atomic<bool> outputCancelled{false};
  // While the run works (setBreakRequests): Ctrl-C requests a break and cuts
  // short a read of the main thread that waits.
  std::atomic<bool> breakRequests{false};
  std::atomic<int> breaksPending{0};
  void* mainThread = nullptr;
  // Set once the console is put back; raw mode entered again clears it.
  std::atomic<bool> putBack{false};
  // Puts the screen back (the terminal's restore), between the input and
  // the output modes; none while it is null.
  std::atomic<void (*)() noexcept> putScreenBack{nullptr};
};

// Constant-initialised: ready before any static initialiser runs.
extern constinit ConsoleState state;

// Installs the handlers, the wake event and the main thread's handle;
// later calls do nothing.
void installConsoleHandlers();

// The console as it was found: its input mode, the screen, its output
// mode; once (until raw mode is entered again).
void putConsoleBack() noexcept;

}  // namespace folvane::console_control

#include "runtime/run_control.h"

#include <chrono>
#include <new>
#include <string_view>
#include <thread>

#include "platform/environment.h"
#include "platform/terminal.h"
#include "runtime/console.h"
#include "runtime/file_channels.h"
#include "runtime/print_output.h"

namespace folvane {

namespace {

// The main program's module name: eight characters, blank-padded.
constexpr std::string_view kModuleName = "FOLVANE ";

// A short wait that lets keys typed just before the pause arrive, so that
// they are thrown away and not taken as the answer.
constexpr auto kKeyPauseDelay = std::chrono::milliseconds(200);
// How long the rest of a key's escape sequence may take to arrive.
constexpr int kKeyTailMs = 30;

// "Hit any key": only at the console, both ways, and not in a background
// job, whose keys are the shell's.
void keyPause() {
  if (!stdinIsConsole() || !stdoutIsConsole()) return;
  Terminal& terminal = *environment().terminal;
  if (terminal.inBackground()) return;
  consoleLineEnd();
  writeConsoleBytes(kHitAnyKey);
  std::this_thread::sleep_for(kKeyPauseDelay);
  terminal.discardInput();
  int got = Terminal::kRedraw;
  while (got == Terminal::kRedraw) {
    got = terminal.readInputByte(-1);
    if (got == Terminal::kRedraw) redrawConsole();
  }
  if (got >= 0) {
    while (terminal.readInputByte(kKeyTailMs) >= 0) {
    }
  }
  consoleLineEnd();
}

void writeErrorLine(const RunTimeError& error) {
  consoleLineEnd();
  std::string line = messageText(error.number());
  line += " in ";
  line += "module ";
  line += kModuleName;
  line += " at address ";
  line += placeText(error.site());
  writeConsoleBytes(line);
  consoleLineEnd();
}

// Closes every file; a failure while a file's last block is written is
// reported like any other error, and the closing goes on with the rest.
// Returns the number of the last error met, or `status` when none. After a
// break a file that would make the write wait gets only what it takes at
// once: the break stops the run now, whoever reads the report.
int closeAllReporting(int status, const CallSite& site, bool afterBreak = false) {
  for (;;) {
    try {
      if (afterBreak) {
        closeAllWithoutWaiting(site);
      } else {
        closeAll(site);
      }
      return status;
    } catch (const RunTimeError& error) {
      writeErrorLine(error);
      status = error.number();
    }
  }
}

// The statement in progress is dropped and the console is the current
// channel again; a device it was writing to gets its pending byte first.
// Returns the number of an error met doing so, or `status`.
int abandonStatement(int status, const CallSite& site) {
  const int selected = abandonOutputStatement();
  // A channel whose write failed is gone already; only a device holds a
  // pending byte.
  ChannelInfo info{};
  if (selected == 0 || !channelInfo(selected, &info) || !info.isDevice) return status;
  try {
    endOutputStatement(selected, site);
  } catch (const RunTimeError& error) {
    writeErrorLine(error);
    return error.number();
  }
  return status;
}

int stop(const RunTimeError& error) {
  // From here the keys are keys again, and a further interrupt ends the
  // process.
  stopBreakRequests();
  switch (error.kind()) {
    case ErrorKind::breakKey: {
      environment().terminal->discardInput();
      // A break during a statement (the scan, the report) abandons it.
      int status = abandonStatement(kExitBreak, error.site());
      writeConsoleBytes(kBreakText);
      status = closeAllReporting(status, error.site(), true);
      keyPause();
      return status;
    }
    case ErrorKind::startUpFailure:
      consoleLineEnd();
      writeConsoleBytes(kStartUpFailureText);
      consoleLineEnd();
      return kExitStartUpFailure;
    case ErrorKind::error:
      break;
  }
  int status = abandonStatement(error.number(), error.site());
  writeErrorLine(error);
  status = closeAllReporting(status, error.site());
  keyPause();
  return status;
}

}  // namespace

void resetRun(CallSite site) { closeAll(site); }

void endRun(CallSite site) { closeAll(site); }

int runProgram(int (*mainLine)()) {
  setUpConsole(*environment().terminal);
  // The terminal is put back however the run ends, an unexpected exception
  // included.
  struct ConsoleRestorer {
    ~ConsoleRestorer() { restoreConsole(); }
  } restorer;
  int status;
  try {
    try {
      status = mainLine();
    } catch (const std::bad_alloc&) {
      // Memory ran out outside the text operations, which raise 14 themselves.
      raiseError(err::outOfMemory);
    }
  } catch (const RunTimeError& error) {
    status = stop(error);
  }
  return status;
}

}  // namespace folvane

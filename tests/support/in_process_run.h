// Test support: the whole program run in this process, on a file system the
// test prepares, with standard output redirected to a fake terminal and a
// fake clock at a fixed reading. The command line names the log CALLERS.LOG
// and the report UPLOADS.TXT. What the run leaves in the channel table, the
// print layer and the console is cleared after it, so runs can follow one
// another; `beforeClearing` may look first (at the handles left open, say).
// `prepareTerminal` may set the fake terminal up before the run (a break to
// request, say).
#pragma once

#include <functional>
#include <string>

#include "app/program_run.h"
#include "platform/clock_fake.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/terminal_fake.h"
#include "runtime/run_control.h"
#include "runtime/run_state.h"

namespace folvane::testsupport {

struct InProcessRun {
  int status = -1;           // the exit status
  std::string console;       // every byte written to standard output
  bool rawModeLeft = false;  // the terminal was left in raw mode
};

inline InProcessRun runInProcess(FileSystem& files, const ClockReading& reading,
                                 const std::function<void()>& beforeClearing = {},
                                 const std::function<void(FakeTerminal&)>& prepareTerminal = {}) {
  FakeTerminal terminal;
  if (prepareTerminal) prepareTerminal(terminal);
  FakeClock clock(reading);
  setEnvironment(
      Environment{&files, &terminal, &clock, {"/I", "CALLERS.LOG", "/O", "UPLOADS.TXT"}, {}});
  InProcessRun run;
  run.status = runProgram(runMainLine);
  run.console = terminal.output;
  run.rawModeLeft = terminal.rawMode;
  if (beforeClearing) beforeClearing();
  resetRunState();
  setEnvironment(Environment{});
  return run;
}

}  // namespace folvane::testsupport

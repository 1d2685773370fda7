// Start-up, the normal end of a run, and the stops that end it on an error
// or a break: the message line, the closing of every file, the key pause and
// the exit status.
#pragma once

#include <string>

#include "runtime/run_time_error.h"

namespace folvane {

// Exit statuses besides an error's own number.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitStartUpFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitBreak = 130;

// Sets up the console, runs the main line and turns any RunTimeError into
// its stop; the terminal is put back on every way out. Returns the exit
// status: the main line's own, or the stop's.
int runProgram(int (*mainLine)());

// Closes every open file; called as the run starts.
void resetRun(CallSite site = CallSite::current());

// The normal end: every file flushed and closed.
void endRun(CallSite site = CallSite::current());

}  // namespace folvane

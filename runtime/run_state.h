// The state that one run keeps from one service call to the next, in one
// object: the channel table, the output statement in progress and the console.
// Each part is read and written only by the files named beside it;
// resetRunState is the one place that puts all of them back as they are before
// a run (fuzz targets call it between inputs; the tests' fixture base is
// tests/support/run_state.h).
//
// What stays global beside it, and why:
// - the run's Environment (platform/environment.h): plain values (the host's
//   file system, terminal and clock, the command line, the drive variables)
//   set once before the run and only read during it; tests put in fakes;
// - the block scan's choice of way (runtime/block_scan.cc), made once per
//   process from what the processor offers, the same for every run;
// - the host layer's own objects (the host file system, terminal and clock
//   that hostEnvironment hands out), which are the host, not the run;
// - constants (error texts, tables of bytes), which no run changes.
#pragma once

#include "runtime/channel_table.h"
#include "runtime/console_state.h"
#include "runtime/output_statement.h"

namespace folvane {

class RunState {
 public:
  // runtime/file_channels.cc and channel_open.cc; looked up by number
  // through runtime/file_channel.h.
  ChannelTable channels;
  OutputStatement statement;  // runtime/print_output.cc
  ConsoleState console;       // runtime/console.cc

  // The run's one state. Inline: the channel lookups of every item pass
  // here.
  static RunState& current() noexcept { return current_; }

 private:
  static RunState current_;
};

inline RunState& runState() noexcept { return RunState::current(); }

// Closes every channel without writing anything, drops the statement in
// progress (the console is the current channel) and forgets the terminal
// (the console then counts as redirected to nowhere, 80 columns wide).
void resetRunState() noexcept;

}  // namespace folvane

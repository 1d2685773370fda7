// The output statement in progress, as the run state holds it
// (runtime/run_state.h). Only runtime/print_output.cc reads or writes it.
#pragma once

namespace folvane {

// How the items of a statement go out: the functions of one route
// (the console, a file, a device, a file with a line width), in
// runtime/print_output.cc.
struct PrintRoute;
extern const PrintRoute kConsoleRoute;

struct OutputStatement {
  // The file number of the statement's channel; 0: the console.
  int channel = 0;
  // Chosen when the channel is selected, kept to the statement's end (why
  // it cannot go stale: runtime/print_output.h).
  const PrintRoute* route = &kConsoleRoute;
};

}  // namespace folvane

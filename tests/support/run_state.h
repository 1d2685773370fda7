// Test support: forgets everything an earlier test or fuzz input left
// behind in the run's state: open channels (closed without writing), the
// print layer's pending output statement, the console.
#pragma once

#include "runtime/console.h"
#include "runtime/file_channels.h"
#include "runtime/print_output.h"

namespace folvane::testsupport {

inline void clearRunState() {
  resetChannels();
  abandonOutputStatement();
  releaseConsole();
}

}  // namespace folvane::testsupport

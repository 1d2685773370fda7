// Opening a numbered file channel. The checks run in a fixed order, and the
// first that fails raises its error: the mode letter, the name (made
// canonical), the number, the name against the open channels, the host
// path, the host open, the opened file, the channel's memory. A failed open
// leaves no channel and no host file open.
#pragma once

#include <string_view>

#include "runtime/run_time_error.h"

namespace folvane {

// mode "I" or "O" (first letter, any case); number 1..255; name as typed.
// The name is looked up in environment().fileSystem, or the host's when
// none is set.
void openFile(std::string_view mode, int number, std::string_view name,
              CallSite site = CallSite::current());

}  // namespace folvane

#include "runtime/run_state.h"

#include "runtime/file_channel.h"
#include "runtime/screen_model.h"
#include "runtime/screen_renderer.h"

namespace folvane {

// Defined where the channel and the screen are whole types, for its
// destructor.
RunState RunState::current_;

void resetRunState() noexcept {
  RunState& run = runState();
  run.channels.closeWithoutWriting();
  run.statement = OutputStatement{};
  run.console = ConsoleState{};
}

}  // namespace folvane

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/terminal.h"

namespace folvane {

Environment hostEnvironment(int argc, char** argv) {
  Environment env;
  env.fileSystem = &hostFileSystem();
  env.terminal = &hostTerminal();
  env.clock = &hostClock();
  for (int i = 1; i < argc; ++i) env.arguments.emplace_back(argv[i]);
  return env;
}

}  // namespace folvane

/*
 * Builds the POSIX environment from the host's services, the arguments and the drive variables,
 * and ties file system waits to the terminal's signals.
 */
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/file_system_posix.h"
#include "platform/terminal.h"
#include "platform/terminal_signals_posix.h"

namespace folvane {

Environment hostEnvironment(int argc, char** argv) {
  Environment env;
  env.fileSystem = &hostFileSystem();
  env.terminal = &hostTerminal();
  // The file system's waits end at the requests of the terminal's signal
  // handlers.
  setHostWakeSource(&terminal_signals::wakeSource());
  env.clock = &hostClock();
  for (int i = 1; i < argc; ++i) env.arguments.emplace_back(argv[i]);
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string name = std::string(kDriveVariablePrefix) + letter;
    // getenv gives null for an unset variable, which gets no entry; one set to an empty string is
    // still recorded.
    if (const char* value = std::getenv(name.c_str())) env.driveVariables[letter] = value;
  }
  return env;
}

}  // namespace folvane

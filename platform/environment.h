// The outside world of one run: files, terminal, clock and the command
// line. The program uses the host's; tests put in fakes.
#pragma once

#include <string>
#include <vector>

namespace folvane {

class Clock;
class FileSystem;
class Terminal;

struct Environment {
  FileSystem* fileSystem = nullptr;
  Terminal* terminal = nullptr;
  Clock* clock = nullptr;
  // The process arguments after the program's name.
  std::vector<std::string> arguments;
};

// The environment the services use; set once before the run starts.
Environment& environment();
void setEnvironment(Environment env);

// The host's file system, terminal and clock with these arguments.
Environment hostEnvironment(int argc, char** argv);

}  // namespace folvane

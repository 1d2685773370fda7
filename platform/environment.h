// The outside world of one run: files, terminal, clock, the command line
// and the drive variables. The program uses the host's; tests put in fakes.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace folvane {

class Clock;
class FileSystem;
class Terminal;

// FOLVANE_DRIVE_<letter> names the host folder that is the root of that
// DOS drive.
inline constexpr std::string_view kDriveVariablePrefix = "FOLVANE_DRIVE_";

struct Environment {
  FileSystem* fileSystem = nullptr;
  Terminal* terminal = nullptr;
  Clock* clock = nullptr;
  // The process arguments after the program's name.
  std::vector<std::string> arguments;
  // The values of the variables FOLVANE_DRIVE_A to FOLVANE_DRIVE_Z that are
  // set, by their letter, in the host's form of its paths (checked later,
  // not here).
  std::map<char, std::string> driveVariables;
  // The same values as they were set, for the letters whose host form
  // differs (on Windows: "." and ".." resolved, forward slashes); a message
  // about a variable quotes this value.
  std::map<char, std::string> driveValuesAsSet = {};
};

// The environment the services use; set once before the run starts.
Environment& environment();
void setEnvironment(Environment env);

// The host's file system, terminal and clock with these arguments, and the
// drive variables of the process environment, read once here.
Environment hostEnvironment(int argc, char** argv);

}  // namespace folvane

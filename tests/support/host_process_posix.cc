// The POSIX side of host_process.h: programs run by the shell, the stop by
// SIGTERM.
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "tests/support/host_process.h"

namespace folvane::testsupport {

namespace {

// The word `text` quoted for the shell.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

int runBuiltProgram(const std::string& program, const ProgramRunSetup& setup) {
  // The shell leaves the program's exit status in this file of the folder.
  const std::string status = ".host_process_status";
  std::string command = "cd " + quoted(setup.folder.string()) + " && ";
  for (const auto& [name, value] : setup.variables) command += name + "=" + quoted(value) + " ";
  if (setup.timeLimitSeconds > 0) {
    command += "timeout " + std::to_string(setup.timeLimitSeconds) + " ";
  }
  command += quoted(program) + " " + setup.arguments;
  command += " <" + (setup.input.empty() ? std::string("/dev/null") : quoted(setup.input));
  command += setup.consoleClosed ? std::string(" >&-") : " >" + quoted(setup.console);
  command += " 2>" + quoted(setup.errors);
  command += "; echo $? >" + status;
  if (std::system(command.c_str()) != 0) return -1;
  std::ifstream in(setup.folder / status);
  int exitStatus = -1;
  in >> exitStatus;
  in.close();
  std::error_code ignored;
  std::filesystem::remove(setup.folder / status, ignored);
  return exitStatus;
}

void endByTerminateSignal() {
  std::raise(SIGTERM);
  std::_Exit(128 + SIGTERM);
}

// raise() returns only after the handler of the signal has run.
void interruptThisProcess() { std::raise(SIGINT); }

bool makeFifo(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

}  // namespace folvane::testsupport

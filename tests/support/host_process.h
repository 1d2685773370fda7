// Test support: what the tests ask of the host's processes, behind one header
// so that each host supplies its own implementation (host_process_posix.cc).
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace folvane::testsupport {

// How one run of a program is set up: the folder it runs in, the files
// (in that folder, or absolute paths) its standard streams go to, and the
// variables set in its environment besides the test's own.
struct ProgramRunSetup {
  std::filesystem::path folder;
  // The command line as a POSIX shell takes it (words split at blanks,
  // single quotes around blanks that stay); every host splits it so.
  std::string arguments;
  std::string input;         // standard input; empty: an empty input
  std::string console;       // standard output
  std::string errors;        // standard error
  int timeLimitSeconds = 0;  // 0: no limit; past it the run is stopped with status 124
  std::map<std::string, std::string> variables = {};  // name and value
  // Standard output closed (a POSIX shell's `>&-`; on Windows no handle)
  // instead of going to `console`.
  bool consoleClosed = false;
};

// Runs `program` as `setup` says and returns its exit status.
int runBuiltProgram(const std::string& program, const ProgramRunSetup& setup);

// Ends this process by the signal the host sends a program it stops, without
// any of the program's own clean-up.
[[noreturn]] void endByTerminateSignal();

// Sends this process the interrupt signal (SIGINT) and returns once its
// handler has run. POSIX hosts only.
void interruptThisProcess();

// Makes a FIFO at path; false when the host refuses. POSIX hosts only.
bool makeFifo(const std::filesystem::path& path);

}  // namespace folvane::testsupport

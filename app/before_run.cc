/*
 * Picks between an immediate answer and a normal run, using the argument list and drive variables
 * held by the environment. A lone help or version word is matched first and yields status 0 with
 * text for standard output. Otherwise a drive variable problem becomes the error text, and an
 * empty optional lets the run start.
 */
#include "app/before_run.h"

#include <string_view>
#include <vector>

#include "platform/environment.h"
#include "runtime/drive_map.h"

namespace folvane {

// The statuses are typed by hand: 78 repeats kExitBadDriveVariable, so change both together.
std::string helpText() {
  return "Usage: folvane /I <callers log> /O <report file>\n"
         "       folvane /M\n"
         "       folvane --help | -h | --version\n"
         "\n"
         "Reads a Spitfire 3.0 callers log and writes a plain text report of every\n"
         "uploaded file, grouped under the caller who uploaded it.\n"
         "\n"
         "  /I, /O  the log to read and the report to write. The form is exact: /I\n"
         "          first, one blank after each switch, one blank between the log's\n"
         "          name and /O. Either case.\n"
         "  /M      ask for both names at the keyboard; wins over /I and /O.\n"
         "\n"
         "File names follow the board's DOS rules (C:\\SF\\CALLERS.LOG, callers.log).\n"
         "FOLVANE_DRIVE_<letter>=<folder> makes that drive's root a host folder, for\n"
         "example FOLVANE_DRIVE_C=$HOME/.dosemu/drive_c; without it C: is /.\n"
         "\n"
         "Exit status: 0 the report was written; 2 the usage message was shown;\n"
         "78 a FOLVANE_DRIVE_ variable names no folder; 130 the break (Ctrl-C);\n"
         "128+n ended by signal n; 1 the program could not start; any other: the\n"
         "error number of the stop (53 File not found, 62 Input past end of file,\n"
         "61 Disk full, ...).\n"
         "\n"
         "More in the manual page: man folvane\n";
}

// FOLVANE_VERSION must be a string literal, because it is joined to its neighbours at compile
// time.
std::string versionLine() { return "folvane " FOLVANE_VERSION "\n"; }

// Words match exactly and only alone: "--HELP" or "--help x" falls through to the drive check.
std::optional<EarlyAnswer> answerBeforeRun() {
  const Environment& env = environment();
  const std::vector<std::string>& arguments = env.arguments;
  if (arguments.size() == 1) {
    const std::string_view word = arguments.front();
    if (word == "--help" || word == "-h") return EarlyAnswer{0, helpText(), {}};
    if (word == "--version") return EarlyAnswer{0, versionLine(), {}};
  }
  // Comes after the help words, so "--help" still answers when FOLVANE_DRIVE_C is "relative". The
  // file system pointer must be set by this point.
  std::string problem = driveVariableProblem(*env.fileSystem);
  if (!problem.empty()) return EarlyAnswer{kExitBadDriveVariable, {}, std::move(problem)};
  return std::nullopt;
}

}  // namespace folvane

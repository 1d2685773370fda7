// What the program answers before a run starts, the way a Linux tool does:
// "--help" (or "-h") and "--version" as the whole command line, and a drive
// variable that names no folder. Nothing is opened and the terminal is left
// as it is; the caller writes the texts and ends with the status.
#pragma once

#include <optional>
#include <string>

namespace folvane {

// The status when a drive variable does not name an existing folder by its
// absolute path (a configuration error, as in sysexits.h; no error number of
// the run is 78).
inline constexpr int kExitBadDriveVariable = 78;

struct EarlyAnswer {
  int status = 0;
  std::string output;  // for standard output
  std::string errors;  // for standard error
};

// The help, the version line or the drive variable's problem; nothing when
// the run is to start. Reads the command line and the drive variables of
// the environment.
std::optional<EarlyAnswer> answerBeforeRun();

// The help text and the version line, each ended by a line feed.
std::string helpText();
std::string versionLine();

}  // namespace folvane

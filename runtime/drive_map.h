// DOS drives on the host, the way DOS emulators mount them: the root of a
// drive is a host folder. FOLVANE_DRIVE_<letter> names the folder of that
// letter's drive; without FOLVANE_DRIVE_C, C: is the host's "/". Every other
// letter names no drive. A host with drive letters of its own
// (kHostHasDriveLetters: Windows, whose paths begin "D:/") keeps them: a
// letter that no variable maps is that host drive, rooted at "D:/", when it
// exists.
//
// The current drive is the one whose folder holds the host's working
// directory (the deepest such folder; among letters mapped to that one
// folder, the first in the alphabet), and its current directory is the rest
// of the working directory below that folder. Every other drive's current
// directory is its root. When the working directory lies in no drive's
// folder, the current drive is C: and its current directory cannot be had.
//
// The variables come from the Environment, read once at start-up; they are
// checked at start-up (driveVariableProblem) and looked at again whenever a
// name is made canonical, so a test may change them between runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace folvane {

// C:, the drive that is the host's "/" unless mapped elsewhere, and the
// current drive when none holds the host's working directory.
inline constexpr char kHostDrive = 'C';

// The first drive variable, by letter, whose value is not an absolute path
// to an existing folder, as one line that names it (ended by a line feed);
// empty when every one is good.
std::string driveVariableProblem(FileSystem& fs);

// The host folder that is the root of the drive (a to z taken as A to Z),
// without a trailing slash unless it is "/"; nothing when the letter names
// no drive.
std::optional<std::string> driveFolder(char drive, FileSystem& fs);

struct CurrentDirectory {
  char drive = kHostDrive;
  // False when the host's working directory lies in no drive's folder or
  // cannot be had: the drive's current directory is then unknown.
  bool known = false;
  // The host's names of the folders from the drive's root down to the
  // working directory.
  std::vector<std::string> components;
};

// The current drive and its current directory.
CurrentDirectory currentDirectory(FileSystem& fs);

}  // namespace folvane

#include "runtime/drive_map.h"

#include <cstddef>
#include <map>
#include <string_view>
#include <utility>

#include "platform/environment.h"

namespace folvane {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The length of the root of an absolute host path: 1 for "/...", 3 for a
// host with drive letters of its own ("D:/..."); 0 for any other path.
std::size_t rootLength(std::string_view path) {
  if (!path.empty() && path.front() == '/') return 1;
  if (path.size() >= 3 && path[1] == ':' && path[2] == '/' && upper(path[0]) >= 'A' &&
      upper(path[0]) <= 'Z') {
    return 3;
  }
  return 0;
}

// The folder without its trailing slashes (a root stays as it is).
std::string withoutTrailingSlashes(std::string folder) {
  const std::size_t root = rootLength(folder);
  while (folder.size() > root && folder.back() == '/') folder.pop_back();
  return folder;
}

// Whether a variable's value is an absolute path to an existing folder.
bool isFolder(const std::string& value, FileSystem& fs, FileStatus* status) {
  if (rootLength(value) == 0) return false;
  return fs.statusOfPath(value, status) == FileFailure::none && status->isDirectory;
}

// The folder of a drive that no variable maps: on a host with drive letters
// that host drive ("D:/"), when it exists; otherwise "/" for C: alone.
std::optional<std::string> unmappedFolder(char letter, FileSystem& fs, FileStatus* status) {
  if (kHostHasDriveLetters) {
    std::string folder{letter, ':', '/'};
    if (fs.statusOfPath(folder, status) != FileFailure::none) return std::nullopt;
    return folder;
  }
  if (letter != kHostDrive) return std::nullopt;
  if (fs.statusOfPath("/", status) != FileFailure::none) *status = {};
  return std::string("/");
}

std::vector<std::string> splitHostPath(std::string_view path) {
  std::vector<std::string> components;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view component = path.substr(0, slash);
    if (!component.empty()) components.emplace_back(component);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return components;
}

struct MappedDrive {
  char letter;
  std::string folder;
  FileStatus status;
};

// Every drive that exists, by letter.
std::vector<MappedDrive> mappedDrives(FileSystem& fs) {
  const std::map<char, std::string>& variables = environment().driveVariables;
  std::vector<MappedDrive> drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const auto it = variables.find(letter);
    MappedDrive drive{letter, {}, {}};
    if (it != variables.end()) {
      if (!isFolder(it->second, fs, &drive.status)) continue;
      drive.folder = withoutTrailingSlashes(it->second);
    } else if (std::optional<std::string> folder = unmappedFolder(letter, fs, &drive.status)) {
      drive.folder = std::move(*folder);
    } else {
      continue;
    }
    drives.push_back(std::move(drive));
  }
  return drives;
}

bool sameFolder(const FileStatus& a, const FileStatus& b) {
  return a.isDirectory && b.isDirectory && a.device == b.device && a.inode == b.inode;
}

}  // namespace

std::string driveVariableProblem(FileSystem& fs) {
  const Environment& env = environment();
  for (const auto& [letter, value] : env.driveVariables) {
    FileStatus status;
    if (isFolder(value, fs, &status)) continue;
    // The value as the user set it, not as the host took it.
    const auto asSet = env.driveValuesAsSet.find(letter);
    const std::string& shown = asSet != env.driveValuesAsSet.end() ? asSet->second : value;
    std::string line = "folvane: ";
    line += kDriveVariablePrefix;
    line += letter;
    line += "=\"";
    // Control bytes shown as '?', so that the message stays one line.
    for (char c : shown) line += static_cast<unsigned char>(c) < 32 ? '?' : c;
    line += "\" does not name an existing folder by its absolute path\n";
    return line;
  }
  return {};
}

std::optional<std::string> driveFolder(char drive, FileSystem& fs) {
  drive = upper(drive);
  const std::map<char, std::string>& variables = environment().driveVariables;
  const auto it = variables.find(drive);
  FileStatus status;
  if (it == variables.end()) return unmappedFolder(drive, fs, &status);
  if (!isFolder(it->second, fs, &status)) return std::nullopt;
  return withoutTrailingSlashes(it->second);
}

CurrentDirectory currentDirectory(FileSystem& fs) {
  CurrentDirectory result;
  std::string working;
  if (fs.currentDirectory(&working) != FileFailure::none) return result;
  const std::size_t root = rootLength(working);
  if (root == 0) return result;
  // "/" or "D:/", then the folders below it.
  const std::string hostRoot = working.substr(0, root);
  std::vector<std::string> components = splitHostPath(std::string_view(working).substr(root));
  if (environment().driveVariables.empty()) {
    // Only the host's own drives: C: as "/", or the drive of the letter.
    result.drive = root == 3 ? upper(working[0]) : kHostDrive;
    result.known = true;
    result.components = std::move(components);
    return result;
  }

  // From the working directory up to its root: the first folder that is a
  // drive's root is the deepest. A folder counts by its name or, through
  // links and other spellings, as the same folder on the disk.
  const std::vector<MappedDrive> drives = mappedDrives(fs);
  for (std::size_t depth = components.size() + 1; depth-- > 0;) {
    std::string folder = hostRoot;
    for (std::size_t i = 0; i < depth; ++i) folder += (i > 0 ? "/" : "") + components[i];
    FileStatus status;
    const bool known = fs.statusOfPath(folder, &status) == FileFailure::none;
    for (const MappedDrive& drive : drives) {
      if (drive.folder == folder || (known && sameFolder(drive.status, status))) {
        result.drive = drive.letter;
        result.known = true;
        result.components.assign(components.begin() + static_cast<std::ptrdiff_t>(depth),
                                 components.end());
        return result;
      }
    }
  }
  return result;
}

}  // namespace folvane

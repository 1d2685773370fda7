#include "runtime/drive_map.h"

#include <cstddef>
#include <map>
#include <string_view>
#include <utility>

#include "platform/environment.h"

namespace folvane {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The folder without its trailing slashes ("/" stays "/").
std::string withoutTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Whether a variable's value is an absolute path to an existing folder.
bool isFolder(const std::string& value, FileSystem& fs, FileStatus* status) {
  if (value.empty() || value.front() != '/') return false;
  return fs.statusOfPath(value, status) == FileFailure::none && status->isDirectory;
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
    } else if (letter == kHostDrive) {
      drive.folder = "/";
      if (fs.statusOfPath(drive.folder, &drive.status) != FileFailure::none) drive.status = {};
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
  for (const auto& [letter, value] : environment().driveVariables) {
    FileStatus status;
    if (isFolder(value, fs, &status)) continue;
    std::string line = "folvane: ";
    line += kDriveVariablePrefix;
    line += letter;
    line += "=\"";
    // Control bytes shown as '?', so that the message stays one line.
    for (char c : value) line += static_cast<unsigned char>(c) < 32 ? '?' : c;
    line += "\" does not name an existing folder by its absolute path\n";
    return line;
  }
  return {};
}

std::optional<std::string> driveFolder(char drive, FileSystem& fs) {
  drive = upper(drive);
  const std::map<char, std::string>& variables = environment().driveVariables;
  const auto it = variables.find(drive);
  if (it == variables.end()) {
    if (drive == kHostDrive) return std::string("/");
    return std::nullopt;
  }
  FileStatus status;
  if (!isFolder(it->second, fs, &status)) return std::nullopt;
  return withoutTrailingSlashes(it->second);
}

CurrentDirectory currentDirectory(FileSystem& fs) {
  CurrentDirectory result;
  std::string working;
  if (fs.currentDirectory(&working) != FileFailure::none || working.empty() ||
      working.front() != '/') {
    return result;
  }
  std::vector<std::string> components = splitHostPath(working);
  if (environment().driveVariables.empty()) {
    // Only C:, the host's "/": it holds every working directory.
    result.known = true;
    result.components = std::move(components);
    return result;
  }

  // From the working directory up to "/": the first folder that is a
  // drive's root is the deepest. A folder counts by its name or, through
  // links and other spellings, as the same folder on the disk.
  const std::vector<MappedDrive> drives = mappedDrives(fs);
  for (std::size_t depth = components.size() + 1; depth-- > 0;) {
    std::string folder;
    for (std::size_t i = 0; i < depth; ++i) folder += "/" + components[i];
    if (folder.empty()) folder = "/";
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

// Test support: paths and names in the form the host file system reports
// them, so that file-system tests hold on every host.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace folvane::testsupport {

// A folder as the host's currentDirectory reports it: "/tmp/x" on POSIX,
// "C:/Users/x/Temp/x" (forward slashes) on Windows.
inline std::string hostPath(const std::filesystem::path& path) { return path.generic_string(); }

// Whether the host finds a name whatever its case (NTFS, and wine on any
// disk): one entry per name, so case variants of a name cannot coexist.
inline bool namesIgnoreCase(const std::filesystem::path& folder) {
  const std::filesystem::path probe = folder / "case-probe";
  std::ofstream(probe) << "x";
  const bool ignores = std::filesystem::exists(folder / "CASE-PROBE");
  std::filesystem::remove(probe);
  return ignores;
}

// A host path as it names its entry: as it stands, or in upper case where
// the host ignores case.
inline std::string entryName(std::string path, bool ignoreCase) {
  if (ignoreCase) {
    std::transform(path.begin(), path.end(), path.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  }
  return path;
}

}  // namespace folvane::testsupport

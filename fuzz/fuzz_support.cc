/*
 * Prints the detail of a broken check and aborts, confines file access to one folder, and makes
 * temporary folders. Paths given to the file system pass through inside(), which puts the root in
 * front before the call is forwarded to the host. Temporary folders go into one process-wide list,
 * which an exit handler walks to delete them.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>

#include "runtime/run_time_error.h"

namespace folvane::fuzz {

void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  if (!detail.empty()) {
    std::fprintf(stderr, "  detail (%zu bytes): ", detail.size());
    for (unsigned char c : detail.substr(0, 400)) {
      // The backslash is escaped too, so a printed \x0A can only mean the byte 10.
      if (c >= 32 && c < 127 && c != '\\') {
        std::fputc(c, stderr);
      } else {
        std::fprintf(stderr, "\\x%02X", c);
      }
    }
    std::fputc('\n', stderr);
  }
  std::abort();
}

// ---------------------------------------------------------------------------
// RootedFileSystem

RootedFileSystem::RootedFileSystem(std::filesystem::path root, std::string workingDirectory)
    : ForwardingFileSystem(hostFileSystem()),
      root_(std::move(root)),
      workingDirectory_(std::move(workingDirectory)) {}

std::string RootedFileSystem::inside(const std::string& path) const {
  if (path.empty() || path.front() != '/') fail("a relative host path", path);
  // Nothing that the lookup hands over may climb out of the folder.
  std::size_t start = 1;
  // Compares whole components: "/a/../b" yields "a", then ".." and stops the target, while "/a..b"
  // passes.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) fail("a host path that climbs", path);
    start = end + 1;
  }
  // Joined as strings, since path's operator/ would drop the root before an absolute path.
  return root_.string() + path;
}

std::filesystem::path RootedFileSystem::hostPath(const std::string& path) const {
  return inside(path);
}

FileFailure RootedFileSystem::openForReading(const std::string& path, FileHandle* handle) {
  return ForwardingFileSystem::openForReading(inside(path), handle);
}
FileFailure RootedFileSystem::openForWriting(const std::string& path, bool create,
                                             FileHandle* handle) {
  return ForwardingFileSystem::openForWriting(inside(path), create, handle);
}
FileFailure RootedFileSystem::statusOfPath(const std::string& path, FileStatus* status) {
  return ForwardingFileSystem::statusOfPath(inside(path), status);
}
FileFailure RootedFileSystem::listDirectory(const std::string& path,
                                            std::vector<std::string>* names) {
  return ForwardingFileSystem::listDirectory(inside(path), names);
}
// Answers without the root, because inside() adds it when the path comes back.
FileFailure RootedFileSystem::currentDirectory(std::string* path) {
  *path = workingDirectory_;
  return FileFailure::none;
}

// ---------------------------------------------------------------------------

namespace {

std::vector<std::filesystem::path>& temporaryFolders() {
  static std::vector<std::filesystem::path> folders;
  return folders;
}

void removeTemporaryFolders() {
  for (const auto& folder : temporaryFolders()) {
    // With an error code, a failed removal does not throw out of the exit handler, which would
    // terminate the process.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}

}  // namespace

std::filesystem::path makeTemporaryFolder(std::string_view prefix) {
  std::random_device seed;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   (std::string(prefix) + "-" + std::to_string(seed()));
    // False means the name is already taken, so another number is tried.
    if (std::filesystem::create_directory(folder)) {
      // Calling empty() first constructs the static list before the handler is registered, so at
      // exit the handler runs before the list is destroyed.
      if (temporaryFolders().empty()) std::atexit(removeTemporaryFolders);
      temporaryFolders().push_back(folder);
      return folder;
    }
  }
  fail("no temporary folder could be made");
}

bool isCatalogueNumber(int number) {
  // The string_view makes this compare characters, not pointers.
  return std::string_view(messageText(number)) != "Unprintable error";
}

}  // namespace folvane::fuzz

// What the fuzz targets share: a file system confined to one host folder,
// and the check that stops a target on a broken rule. (A file system held
// in memory: platform/file_system_memory_fake.h; a clean run state for
// every input: resetRunState, runtime/run_state.h.)
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/file_system_fake.h"

namespace folvane::fuzz {

// Stops the target with a message: libFuzzer keeps the input as a crash.
[[noreturn]] void fail(const char* what, std::string_view detail = {});

#define FUZZ_CHECK(condition, detail)                              \
  do {                                                             \
    if (!(condition)) ::folvane::fuzz::fail(#condition, (detail)); \
  } while (false)

// The host's file system seen through one folder: the host path "/x" is
// "<root>/x", so no name can reach outside the folder. The working
// directory is a path inside it.
class RootedFileSystem final : public ForwardingFileSystem {
 public:
  RootedFileSystem(std::filesystem::path root, std::string workingDirectory);

  const std::filesystem::path& root() const { return root_; }
  // The host path of a path inside the folder.
  std::filesystem::path hostPath(const std::string& path) const;

  FileFailure openForReading(const std::string& path, FileHandle* handle) override;
  FileFailure openForWriting(const std::string& path, bool create, FileHandle* handle) override;
  FileFailure statusOfPath(const std::string& path, FileStatus* status) override;
  FileFailure listDirectory(const std::string& path, std::vector<std::string>* names) override;
  FileFailure currentDirectory(std::string* path) override;

 private:
  std::string inside(const std::string& path) const;

  std::filesystem::path root_;
  std::string workingDirectory_;
};

// A new, empty folder under the system's temporary folder, removed when the
// process exits.
std::filesystem::path makeTemporaryFolder(std::string_view prefix);

// Whether the error number has a row of its own in the message catalogue.
bool isCatalogueNumber(int number);

}  // namespace folvane::fuzz

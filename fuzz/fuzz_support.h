// What the fuzz targets share: a file system held in memory, a file system
// confined to one host folder, and the check that stops a target on a
// broken rule. (A clean run state for every input: tests/support/run_state.h.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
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

// Files and folders in memory. Paths are absolute host-style paths; every
// read hands out at most `readChunk` bytes, the way a pipe or a slow disk
// does, so that the readers meet every block boundary.
class MemoryFileSystem final : public FileSystem {
 public:
  MemoryFileSystem();

  void addDirectory(const std::string& path);
  void addFile(const std::string& path, std::string bytes);
  // The bytes of a file, or nullptr when there is none.
  const std::string* file(const std::string& path) const;
  std::size_t openHandles() const { return handles_.size(); }

  std::size_t readChunk = 1 << 20;
  std::string workingDirectory = "/";
  std::size_t bytesRead = 0;  // handed out by all reads so far

  FileFailure openForReading(const std::string& path, FileHandle* handle) override;
  FileFailure openForWriting(const std::string& path, bool create, FileHandle* handle) override;
  FileFailure read(FileHandle handle, void* buffer, std::size_t size, std::size_t* got) override;
  FileFailure write(FileHandle handle, const void* bytes, std::size_t size,
                    std::size_t* written) override;
  FileFailure truncate(FileHandle handle) override;
  FileFailure close(FileHandle handle) override;
  FileFailure status(FileHandle handle, FileStatus* status) override;
  FileFailure statusOfPath(const std::string& path, FileStatus* status) override;
  FileFailure listDirectory(const std::string& path, std::vector<std::string>* names) override;
  FileFailure currentDirectory(std::string* path) override;

 private:
  struct Entry {
    bool isDirectory = false;
    std::string bytes;
    std::uint64_t inode = 0;
  };
  struct Open {
    std::string path;
    bool writing = false;
    std::size_t offset = 0;
  };

  static std::string normal(const std::string& path);
  static std::string parentOf(const std::string& path);
  void fillStatus(const Entry& entry, FileStatus* status) const;

  std::map<std::string, Entry> entries_;
  std::map<FileHandle, Open> handles_;
  FileHandle nextHandle_ = 3;
  std::uint64_t nextInode_ = 1;
};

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

// A test double for the file system: it passes every call on to another file
// system (the host's, in a temporary folder) and makes one chosen call fail,
// the way a full disk, a read-only medium or a broken device would.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace folvane {

enum class FileOperation {
  openForReading,
  openExisting,  // openForWriting without create
  create,        // openForWriting with create
  read,
  write,
  truncate,
  close,
  status,
  statusOfPath,
  listDirectory,
  currentDirectory,
};
inline constexpr std::size_t kFileOperationCount = 11;

class FakeFileSystem final : public FileSystem {
 public:
  explicit FakeFileSystem(FileSystem& inner) : inner_(inner) {}

  // The nth call of `operation` from now on (1 = the next one) fails with
  // hostError (an errno value) instead of reaching the inner file system.
  // For a write, the first `stored` bytes of the block do reach the file
  // first; hostError 0 then makes it a short write without an error.
  void injectFault(FileOperation operation, int nth, int hostError, std::size_t stored = 0);

  // Calls of `operation` so far, the failed one included.
  int calls(FileOperation operation) const { return counts_[index(operation)]; }
  // The sizes of all write calls so far, in order.
  const std::vector<std::size_t>& writeSizes() const { return writeSizes_; }
  // The bytes all read calls so far have handed out.
  std::size_t bytesRead() const { return bytesRead_; }

  // currentDirectory answers with this path (or with hostError when set)
  // instead of asking the inner file system.
  void setCurrentDirectory(std::string path, int hostError = 0);

  int openForReading(const std::string& path, FileHandle* handle) override;
  int openForWriting(const std::string& path, bool create, FileHandle* handle) override;
  int read(FileHandle handle, void* buffer, std::size_t size, std::size_t* got) override;
  int write(FileHandle handle, const void* bytes, std::size_t size, std::size_t* written) override;
  int truncate(FileHandle handle) override;
  int close(FileHandle handle) override;
  int status(FileHandle handle, FileStatus* status) override;
  int statusOfPath(const std::string& path, FileStatus* status) override;
  int listDirectory(const std::string& path, std::vector<std::string>* names) override;
  int currentDirectory(std::string* path) override;

 private:
  struct Fault {
    FileOperation operation;
    int callNumber;  // the value of calls(operation) at which it strikes
    int hostError;
    std::size_t stored;
  };

  static std::size_t index(FileOperation operation) { return static_cast<std::size_t>(operation); }
  // Counts the call; the fault when this call is the chosen one.
  std::optional<Fault> count(FileOperation operation);

  FileSystem& inner_;
  std::array<int, kFileOperationCount> counts_{};
  std::optional<Fault> fault_;
  std::vector<std::size_t> writeSizes_;
  std::size_t bytesRead_ = 0;
  std::optional<std::string> currentDirectory_;
  int currentDirectoryError_ = 0;
};

}  // namespace folvane

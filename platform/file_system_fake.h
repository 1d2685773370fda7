// Test doubles for the file system. ForwardingFileSystem passes every call
// on to another file system; a double that changes a few calls derives from
// it and overrides only those. FaultInjectingFileSystem makes one chosen
// call fail, the way a full disk, a read-only medium or a broken device
// would.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace folvane {

class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  FileSystem& inner() const { return inner_; }

  FileFailure openForReading(const std::string& path, FileHandle* handle) override {
    return inner_.openForReading(path, handle);
  }
  FileFailure openForWriting(const std::string& path, bool create, FileHandle* handle) override {
    return inner_.openForWriting(path, create, handle);
  }
  FileFailure read(FileHandle handle, void* buffer, std::size_t size, std::size_t* got) override {
    return inner_.read(handle, buffer, size, got);
  }
  FileFailure write(FileHandle handle, const void* bytes, std::size_t size,
                    std::size_t* written) override {
    return inner_.write(handle, bytes, size, written);
  }
  FileFailure writeWithoutWaiting(FileHandle handle, const void* bytes, std::size_t size,
                                  std::size_t* written) override {
    return inner_.writeWithoutWaiting(handle, bytes, size, written);
  }
  FileFailure truncate(FileHandle handle) override { return inner_.truncate(handle); }
  FileFailure close(FileHandle handle) override { return inner_.close(handle); }
  FileFailure status(FileHandle handle, FileStatus* status) override {
    return inner_.status(handle, status);
  }
  FileFailure statusOfPath(const std::string& path, FileStatus* status) override {
    return inner_.statusOfPath(path, status);
  }
  FileFailure listDirectory(const std::string& path, std::vector<std::string>* names) override {
    return inner_.listDirectory(path, names);
  }
  FileFailure currentDirectory(std::string* path) override { return inner_.currentDirectory(path); }

 private:
  FileSystem& inner_;
};

// Passes every call on and counts the handles that are open, so that a run
// that leaves a file open is seen.
class HandleCountingFileSystem final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;

  int openHandles() const { return open_; }

  FileFailure openForReading(const std::string& path, FileHandle* handle) override {
    return counted(ForwardingFileSystem::openForReading(path, handle));
  }
  FileFailure openForWriting(const std::string& path, bool create, FileHandle* handle) override {
    return counted(ForwardingFileSystem::openForWriting(path, create, handle));
  }
  FileFailure close(FileHandle handle) override {
    --open_;
    return ForwardingFileSystem::close(handle);
  }

 private:
  FileFailure counted(FileFailure result) {
    if (result == FileFailure::none) ++open_;
    return result;
  }
  int open_ = 0;
};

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

class FaultInjectingFileSystem final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;

  // The nth call of `operation` from now on (1 = the next one) fails with
  // `failure` instead of reaching the inner file system. For a write, the
  // first `stored` bytes of the block do reach the file first; a failure of
  // none then makes it a short write.
  void injectFault(FileOperation operation, int nth, FileFailure failure, std::size_t stored = 0);

  // Calls of `operation` so far, the failed one included.
  int calls(FileOperation operation) const { return counts_[index(operation)]; }
  // The sizes of all write calls so far, in order.
  const std::vector<std::size_t>& writeSizes() const { return writeSizes_; }
  // The bytes all read calls so far have handed out.
  std::size_t bytesRead() const { return bytesRead_; }

  // From now on writeWithoutWaiting stores at most `bytes` bytes of each
  // call, as a pipe that nobody reads takes only what it has room for
  // (nullopt: all of it again).
  void takeAtOnce(std::optional<std::size_t> bytes) { takenAtOnce_ = bytes; }
  // Calls of writeWithoutWaiting so far (each counts as a write too).
  int callsWithoutWaiting() const { return callsWithoutWaiting_; }

  // currentDirectory answers with this path (or with `failure` when that is
  // not none) instead of asking the inner file system.
  void setCurrentDirectory(std::string path, FileFailure failure = FileFailure::none);

  // Another holder locks the existing file at path from now on, shared or
  // exclusive: an open that its lock stands against (any open against an
  // exclusive lock, an open for writing against a shared one) fails with
  // sharingConflict, as the host's does, after the inner open and its close.
  void holdLock(const std::string& path, bool exclusive);
  void releaseLocks() { heldLocks_.clear(); }

  FileFailure openForReading(const std::string& path, FileHandle* handle) override;
  FileFailure openForWriting(const std::string& path, bool create, FileHandle* handle) override;
  FileFailure read(FileHandle handle, void* buffer, std::size_t size, std::size_t* got) override;
  FileFailure write(FileHandle handle, const void* bytes, std::size_t size,
                    std::size_t* written) override;
  FileFailure writeWithoutWaiting(FileHandle handle, const void* bytes, std::size_t size,
                                  std::size_t* written) override;
  FileFailure truncate(FileHandle handle) override;
  FileFailure close(FileHandle handle) override;
  FileFailure status(FileHandle handle, FileStatus* status) override;
  FileFailure statusOfPath(const std::string& path, FileStatus* status) override;
  FileFailure listDirectory(const std::string& path, std::vector<std::string>* names) override;
  FileFailure currentDirectory(std::string* path) override;

 private:
  struct Fault {
    FileOperation operation;
    int callNumber;  // the value of calls(operation) at which it strikes
    FileFailure failure;
    std::size_t stored;
  };

  struct HeldLock {
    std::uint64_t device;
    std::uint64_t inode;
    bool exclusive;
  };

  static std::size_t index(FileOperation operation) { return static_cast<std::size_t>(operation); }
  // The inner open's result, or sharingConflict (the handle closed again)
  // when a held lock stands against it.
  FileFailure lockedAgainst(FileFailure opened, FileHandle handle, bool forWriting);
  // Counts the call; the fault when this call is the chosen one.
  std::optional<Fault> count(FileOperation operation);

  std::array<int, kFileOperationCount> counts_{};
  std::optional<Fault> fault_;
  std::vector<std::size_t> writeSizes_;
  std::optional<std::size_t> takenAtOnce_;
  int callsWithoutWaiting_ = 0;
  std::size_t bytesRead_ = 0;
  std::optional<std::string> currentDirectory_;
  FileFailure currentDirectoryFailure_ = FileFailure::none;
  std::vector<HeldLock> heldLocks_;
};

}  // namespace folvane

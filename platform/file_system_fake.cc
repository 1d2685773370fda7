/*
 * Wraps another file system and changes chosen results on the way through. A call is counted
 * first; if its number matches the armed fault, the fault is returned, otherwise the call goes to
 * the inner file system. A successful open is then checked against the held locks, which can still
 * turn it into a sharing conflict. The counters, the single fault and the locks are shared state,
 * so what a call does depends on the calls before it.
 */
#include "platform/file_system_fake.h"

#include <utility>

namespace folvane {

// Turns the relative nth into an absolute call number: after 3 reads, nth 2 arms call 5. A second
// injection replaces a fault that has not struck yet.
void FaultInjectingFileSystem::injectFault(FileOperation operation, int nth, FileFailure failure,
                                           std::size_t stored) {
  fault_ = Fault{operation, counts_[index(operation)] + nth, failure, stored};
}

void FaultInjectingFileSystem::setCurrentDirectory(std::string path, FileFailure failure) {
  currentDirectory_ = std::move(path);
  currentDirectoryFailure_ = failure;
}

// The counter goes up before the comparison, so nth 1 hits the very next call. The fault is copied
// out and cleared, so it strikes once.
std::optional<FaultInjectingFileSystem::Fault> FaultInjectingFileSystem::count(
    FileOperation operation) {
  const int call = ++counts_[index(operation)];
  if (fault_ && fault_->operation == operation && fault_->callNumber == call) {
    const Fault strike = *fault_;
    fault_.reset();
    return strike;
  }
  return std::nullopt;
}

// Asks inner() directly, so the lookup is not counted and cannot use up a fault. The lock is kept
// by device and inode, so it also holds for another path to the same file; a path whose status
// fails adds no lock.
void FaultInjectingFileSystem::holdLock(const std::string& path, bool exclusive) {
  FileStatus status;
  if (inner().statusOfPath(path, &status) == FileFailure::none) {
    heldLocks_.push_back({status.device, status.inode, exclusive});
  }
}

FileFailure FaultInjectingFileSystem::lockedAgainst(FileFailure opened, FileHandle handle,
                                                    bool forWriting) {
  if (opened != FileFailure::none || heldLocks_.empty()) return opened;
  FileStatus status;
  if (inner().status(handle, &status) != FileFailure::none || !status.isRegular) {
    return FileFailure::none;
  }
  // A shared lock lets a reader through and stops a writer; an exclusive one stops both. The inner
  // handle is closed here because the caller is told that the open failed.
  for (const HeldLock& lock : heldLocks_) {
    if (lock.device == status.device && lock.inode == status.inode &&
        (lock.exclusive || forWriting)) {
      inner().close(handle);
      return FileFailure::sharingConflict;
    }
  }
  return FileFailure::none;
}

FileFailure FaultInjectingFileSystem::openForReading(const std::string& path, FileHandle* handle) {
  if (auto fault = count(FileOperation::openForReading)) return fault->failure;
  const FileFailure opened = ForwardingFileSystem::openForReading(path, handle);
  return lockedAgainst(opened, *handle, false);
}

FileFailure FaultInjectingFileSystem::openForWriting(const std::string& path, bool create,
                                                     FileHandle* handle) {
  // The two forms of opening have separate counters, so a fault armed for create is not struck by
  // opening with create unset.
  if (auto fault = count(create ? FileOperation::create : FileOperation::openExisting)) {
    return fault->failure;
  }
  const FileFailure opened = ForwardingFileSystem::openForWriting(path, create, handle);
  return lockedAgainst(opened, *handle, true);
}

FileFailure FaultInjectingFileSystem::read(FileHandle handle, void* buffer, std::size_t size,
                                           std::size_t* got) {
  if (auto fault = count(FileOperation::read)) {
    *got = 0;
    return fault->failure;
  }
  const FileFailure failure = ForwardingFileSystem::read(handle, buffer, size, got);
  // Added whatever the result, so the inner read must set *got on a failure too.
  bytesRead_ += *got;
  return failure;
}

FileFailure FaultInjectingFileSystem::write(FileHandle handle, const void* bytes, std::size_t size,
                                            std::size_t* written) {
  writeSizes_.push_back(size);
  if (auto fault = count(FileOperation::write)) {
    *written = 0;
    // With size 512 and stored 100, 100 bytes go to the inner file and the armed failure is
    // returned; a stored value above size is cut to size.
    const std::size_t stored = fault->stored < size ? fault->stored : size;
    if (stored > 0) {
      const FileFailure result = ForwardingFileSystem::write(handle, bytes, stored, written);
      // A real failure of the partial write takes precedence over the armed one.
      if (result != FileFailure::none) return result;
    }
    return fault->failure;
  }
  return ForwardingFileSystem::write(handle, bytes, size, written);
}

FileFailure FaultInjectingFileSystem::writeWithoutWaiting(FileHandle handle, const void* bytes,
                                                          std::size_t size, std::size_t* written) {
  ++callsWithoutWaiting_;
  if (takenAtOnce_ && *takenAtOnce_ < size) size = *takenAtOnce_;
  // Goes through this class's write, so the call is counted there, can meet a write fault and is
  // recorded with its reduced size. With a limit of 10, a block of 25 becomes a write of 10 and
  // the caller has 15 left to send.
  return write(handle, bytes, size, written);
}

FileFailure FaultInjectingFileSystem::truncate(FileHandle handle) {
  if (auto fault = count(FileOperation::truncate)) return fault->failure;
  return ForwardingFileSystem::truncate(handle);
}

FileFailure FaultInjectingFileSystem::close(FileHandle handle) {
  if (auto fault = count(FileOperation::close)) {
    // The handle is released all the same, as the host does.
    ForwardingFileSystem::close(handle);
    return fault->failure;
  }
  return ForwardingFileSystem::close(handle);
}

FileFailure FaultInjectingFileSystem::status(FileHandle handle, FileStatus* status) {
  if (auto fault = count(FileOperation::status)) return fault->failure;
  return ForwardingFileSystem::status(handle, status);
}

FileFailure FaultInjectingFileSystem::statusOfPath(const std::string& path, FileStatus* status) {
  if (auto fault = count(FileOperation::statusOfPath)) return fault->failure;
  return ForwardingFileSystem::statusOfPath(path, status);
}

FileFailure FaultInjectingFileSystem::listDirectory(const std::string& path,
                                                    std::vector<std::string>* names) {
  if (auto fault = count(FileOperation::listDirectory)) return fault->failure;
  return ForwardingFileSystem::listDirectory(path, names);
}

FileFailure FaultInjectingFileSystem::currentDirectory(std::string* path) {
  if (auto fault = count(FileOperation::currentDirectory)) return fault->failure;
  // An armed fault comes before the path set by the test, and on either failure *path is left
  // untouched.
  if (currentDirectory_) {
    if (currentDirectoryFailure_ != FileFailure::none) return currentDirectoryFailure_;
    *path = *currentDirectory_;
    return FileFailure::none;
  }
  return ForwardingFileSystem::currentDirectory(path);
}

}  // namespace folvane

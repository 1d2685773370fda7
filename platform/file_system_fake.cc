#include "platform/file_system_fake.h"

#include <utility>

namespace folvane {

void FakeFileSystem::injectFault(FileOperation operation, int nth, int hostError,
                                 std::size_t stored) {
  fault_ = Fault{operation, counts_[index(operation)] + nth, hostError, stored};
}

void FakeFileSystem::setCurrentDirectory(std::string path, int hostError) {
  currentDirectory_ = std::move(path);
  currentDirectoryError_ = hostError;
}

std::optional<FakeFileSystem::Fault> FakeFileSystem::count(FileOperation operation) {
  const int call = ++counts_[index(operation)];
  if (fault_ && fault_->operation == operation && fault_->callNumber == call) {
    const Fault strike = *fault_;
    fault_.reset();
    return strike;
  }
  return std::nullopt;
}

int FakeFileSystem::openForReading(const std::string& path, FileHandle* handle) {
  if (auto fault = count(FileOperation::openForReading)) return fault->hostError;
  return inner_.openForReading(path, handle);
}

int FakeFileSystem::openForWriting(const std::string& path, bool create, FileHandle* handle) {
  if (auto fault = count(create ? FileOperation::create : FileOperation::openExisting)) {
    return fault->hostError;
  }
  return inner_.openForWriting(path, create, handle);
}

int FakeFileSystem::read(FileHandle handle, void* buffer, std::size_t size, std::size_t* got) {
  if (auto fault = count(FileOperation::read)) {
    *got = 0;
    return fault->hostError;
  }
  const int failure = inner_.read(handle, buffer, size, got);
  bytesRead_ += *got;
  return failure;
}

int FakeFileSystem::write(FileHandle handle, const void* bytes, std::size_t size,
                          std::size_t* written) {
  writeSizes_.push_back(size);
  if (auto fault = count(FileOperation::write)) {
    *written = 0;
    const std::size_t stored = fault->stored < size ? fault->stored : size;
    if (stored > 0) {
      const int result = inner_.write(handle, bytes, stored, written);
      if (result != 0) return result;
    }
    return fault->hostError;
  }
  return inner_.write(handle, bytes, size, written);
}

int FakeFileSystem::truncate(FileHandle handle) {
  if (auto fault = count(FileOperation::truncate)) return fault->hostError;
  return inner_.truncate(handle);
}

int FakeFileSystem::close(FileHandle handle) {
  if (auto fault = count(FileOperation::close)) {
    // The descriptor is released all the same, as the host does.
    inner_.close(handle);
    return fault->hostError;
  }
  return inner_.close(handle);
}

int FakeFileSystem::status(FileHandle handle, FileStatus* status) {
  if (auto fault = count(FileOperation::status)) return fault->hostError;
  return inner_.status(handle, status);
}

int FakeFileSystem::statusOfPath(const std::string& path, FileStatus* status) {
  if (auto fault = count(FileOperation::statusOfPath)) return fault->hostError;
  return inner_.statusOfPath(path, status);
}

int FakeFileSystem::listDirectory(const std::string& path, std::vector<std::string>* names) {
  if (auto fault = count(FileOperation::listDirectory)) return fault->hostError;
  return inner_.listDirectory(path, names);
}

int FakeFileSystem::currentDirectory(std::string* path) {
  if (auto fault = count(FileOperation::currentDirectory)) return fault->hostError;
  if (currentDirectory_) {
    if (currentDirectoryError_ != 0) return currentDirectoryError_;
    *path = *currentDirectory_;
    return 0;
  }
  return inner_.currentDirectory(path);
}

}  // namespace folvane

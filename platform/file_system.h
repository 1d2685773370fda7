// The host file system behind an interface, so that tests can put in a fake
// or inject one fault. Every operation returns 0 or the host's errno value;
// turning those into the program's error numbers happens in one table in
// the file channels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace folvane {

using FileHandle = int;

struct FileStatus {
  bool isDirectory = false;
  bool isCharDevice = false;
  bool isRegular = false;  // an ordinary file (not a directory, device, pipe or socket)
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual int openForReading(const std::string& path, FileHandle* handle) = 0;
  // Opens an existing file for writing without touching its content; with
  // create set, a missing file is created empty first (ordinary permissions).
  virtual int openForWriting(const std::string& path, bool create, FileHandle* handle) = 0;
  // Reads up to size bytes; *got 0 with result 0 is the end of the data.
  virtual int read(FileHandle handle, void* buffer, std::size_t size, std::size_t* got) = 0;
  // Writes all bytes unless the host refuses; *written is what the host
  // stored, also when the result is an error. A result 0 with *written below
  // size is a short write.
  virtual int write(FileHandle handle, const void* bytes, std::size_t size,
                    std::size_t* written) = 0;
  // Cuts the file at its current position.
  virtual int truncate(FileHandle handle) = 0;
  virtual int close(FileHandle handle) = 0;
  virtual int status(FileHandle handle, FileStatus* status) = 0;
  // Follows symbolic links.
  virtual int statusOfPath(const std::string& path, FileStatus* status) = 0;
  // The names in a directory, without "." and "..", in no particular order.
  virtual int listDirectory(const std::string& path, std::vector<std::string>* names) = 0;
  // The absolute path of the working directory, as the host reports it.
  virtual int currentDirectory(std::string* path) = 0;
};

// The host's file system.
FileSystem& hostFileSystem();

}  // namespace folvane

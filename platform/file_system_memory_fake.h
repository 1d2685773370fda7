// A file system held in memory, for tests and fuzzers that need files but
// not the disk. It keeps the promises of the FileSystem interface the way
// the host keeps them:
//
// - Paths are absolute, with forward slashes: "/" is the root, and so is
//   each drive root "D:/" that a path below it brings in. Doubled and
//   trailing slashes mean nothing; names are compared byte for byte (as on
//   a POSIX host: case counts). Relative paths and "." or ".." are not
//   resolved: every path the program hands down is absolute.
// - A missing entry, or a missing folder on the way, is notFound; a file
//   where a folder should stand on the way is noSuchFolder; a folder opened
//   for writing is isFolder (opened for reading, its reads fail so).
// - An open of an ordinary file takes the lock the interface describes
//   (shared for reading, exclusive for writing), held by its handle until
//   close: an open that another handle's lock stands against fails with
//   sharingConflict and changes nothing. Folders and devices are not
//   locked.
// - A handle opened for writing starts at the file's first byte and keeps
//   the content until written over or cut by truncate. Reads on a writing
//   handle, writes and truncates on a reading one fail with other, as the
//   host's do on a descriptor opened the other way.
// - A device (addDevice) reads as empty, keeps every byte written to it in
//   order, is never cut (truncate fails with other) and reports
//   isCharDevice.
//
// Every read hands out at most `readChunk` bytes, the way a pipe or a slow
// disk does, so that readers meet every block boundary. A call on a handle
// that is not open is a fault of the caller: it stops the process with a
// message, whatever test or fuzzer runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace folvane {

class MemoryFileSystem final : public FileSystem {
 public:
  MemoryFileSystem();

  // Each of these makes the folders on the way that are missing. A file or
  // a device added where an entry stands replaces it; addDirectory keeps a
  // folder that stands and its content.
  void addDirectory(const std::string& path);
  void addFile(const std::string& path, std::string bytes);
  void addDevice(const std::string& path);
  // The bytes of a file or of what was written to a device, or nullptr when
  // there is neither.
  const std::string* file(const std::string& path) const;
  // The writes and truncates that reached the entry since it was added or
  // created (what would change its modification time on a disk); 0 when
  // there is no such entry.
  std::size_t changes(const std::string& path) const;
  std::size_t openHandles() const { return handles_.size(); }

  std::size_t readChunk = 1 << 20;
  std::string workingDirectory = "/";
  std::size_t bytesRead = 0;  // handed out by all reads so far

  FileFailure openForReading(const std::string& path, FileHandle* handle) override;
  FileFailure openForWriting(const std::string& path, bool create, FileHandle* handle) override;
  FileFailure read(FileHandle handle, void* buffer, std::size_t size, std::size_t* got) override;
  FileFailure write(FileHandle handle, const void* bytes, std::size_t size,
                    std::size_t* written) override;
  // Every file here takes its bytes at once.
  FileFailure writeWithoutWaiting(FileHandle handle, const void* bytes, std::size_t size,
                                  std::size_t* written) override {
    return write(handle, bytes, size, written);
  }
  FileFailure truncate(FileHandle handle) override;
  FileFailure close(FileHandle handle) override;
  FileFailure status(FileHandle handle, FileStatus* status) override;
  FileFailure statusOfPath(const std::string& path, FileStatus* status) override;
  FileFailure listDirectory(const std::string& path, std::vector<std::string>* names) override;
  FileFailure currentDirectory(std::string* path) override;

 private:
  enum class Kind : std::uint8_t { file, directory, device };
  struct Entry {
    Kind kind = Kind::file;
    std::string bytes;
    std::uint64_t inode = 0;
    std::size_t changes = 0;
  };
  struct Open {
    std::string path;
    bool writing = false;
    std::size_t offset = 0;
  };

  static std::string normal(const std::string& path);
  static bool isRoot(const std::string& path);
  static std::string parentOf(const std::string& path);
  // The entry at the normal path, or why there is none: notFound, or
  // noSuchFolder when a file stands where a folder should on the way.
  FileFailure lookUp(const std::string& path, Entry** entry);
  Entry& place(const std::string& path, Kind kind);
  // Whether another handle's lock stands against an open of the path.
  bool lockedAgainst(const std::string& path, bool writing) const;
  Open& openOf(FileHandle handle, const char* call);
  static void fillStatus(const Entry& entry, FileStatus* status);

  std::map<std::string, Entry> entries_;
  std::map<FileHandle, Open> handles_;
  FileHandle nextHandle_ = 3;
  std::uint64_t nextInode_ = 1;
};

}  // namespace folvane

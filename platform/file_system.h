// The host file system behind an interface, so that tests can put in a fake
// or inject one fault. Every operation returns FileFailure::none or the kind
// of failure the host reported, in words that every host can give: each
// host implementation turns its own error codes into a kind in one place,
// and the program turns a kind into its error number in one table above
// this layer. An open, a read or a write that waits (a FIFO, a pipe, a
// device) and is cut short by a signal, or by a break requested just before
// the wait began, fails as interrupted and is not made again here, so that
// the caller can look for a break requested meanwhile first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace folvane {

using FileHandle = int;

// Whether the host names its folders from drive letters of its own, as
// Windows does: its paths then begin "D:/" (forward slashes, as every path
// of this interface has them) instead of "/".
#ifdef _WIN32
inline constexpr bool kHostHasDriveLetters = true;
#else
inline constexpr bool kHostHasDriveLetters = false;
#endif

// Why a file operation failed, whatever the host.
enum class FileFailure : std::uint8_t {
  none,              // it did not fail
  notFound,          // no file or entry of that name
  noSuchFolder,      // a folder on the way is missing or no folder, or the path cannot be followed
  isFolder,          // a file operation on a folder
  accessRefused,     // no permission, or a read-only file
  sharingConflict,   // another holder's lock or use
  writeProtected,    // the medium takes no writes
  noSpace,           // the disk or the file is full
  tooManyOpenFiles,  // no free handle
  outOfMemory,       // the host had no memory for the call
  noDevice,          // a unit that no driver serves
  noMedium,          // no medium in the drive
  mediaError,        // a medium the drive cannot use
  deviceError,       // the device failed to read or write
  interrupted,       // a wait in an open, a read or a write was cut short by a signal
  other,             // any failure not named above
};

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

  // Opening an ordinary file locks it against other holders until the
  // handle is closed: a shared lock for reading, an exclusive one for
  // writing, taken without waiting. Where another holder's lock stands
  // against it, the open fails with sharingConflict and leaves the file as
  // it was. The locks are advisory: they bind other holders that lock,
  // never plain reads and writes. Where the file system cannot lock, the
  // file is opened without a lock. Devices, pipes and folders are never
  // locked.
  virtual FileFailure openForReading(const std::string& path, FileHandle* handle) = 0;
  // Opens an existing file for writing without touching its content; with
  // create set, a missing file is created empty first (ordinary permissions).
  // A read-only file (the read-only attribute, or on POSIX no write bit for
  // anyone) fails with accessRefused and stays as it was, even for a user
  // whom the host would let write it.
  virtual FileFailure openForWriting(const std::string& path, bool create, FileHandle* handle) = 0;
  // Reads up to size bytes; *got 0 without a failure is the end of the data.
  virtual FileFailure read(FileHandle handle, void* buffer, std::size_t size, std::size_t* got) = 0;
  // Writes all bytes unless the host refuses; *written is what the host
  // stored, also after a failure (interrupted included: the caller writes
  // the rest). No failure with *written below size is a short write.
  virtual FileFailure write(FileHandle handle, const void* bytes, std::size_t size,
                            std::size_t* written) = 0;
  // The same, but a file that would make the write wait (a pipe or a device
  // not taking bytes now) gets only what it takes at once, without a
  // failure: *written tells how much. A disk file is written as by write.
  virtual FileFailure writeWithoutWaiting(FileHandle handle, const void* bytes, std::size_t size,
                                          std::size_t* written) = 0;
  // Cuts the file at its current position.
  virtual FileFailure truncate(FileHandle handle) = 0;
  virtual FileFailure close(FileHandle handle) = 0;
  virtual FileFailure status(FileHandle handle, FileStatus* status) = 0;
  // Follows symbolic links.
  virtual FileFailure statusOfPath(const std::string& path, FileStatus* status) = 0;
  // The names in a directory, without "." and "..", in no particular order.
  // A long listing is cut short by a break requested meanwhile, as
  // interrupted (and no names): the caller looks for the break first.
  virtual FileFailure listDirectory(const std::string& path, std::vector<std::string>* names) = 0;
  // The absolute path of the working directory, as the host reports it.
  virtual FileFailure currentDirectory(std::string* path) = 0;
};

// The host's file system.
FileSystem& hostFileSystem();

}  // namespace folvane

// The host file system on POSIX: plain file descriptors, no buffering of
// its own (the file channels keep the buffers).
#include "platform/file_system_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace folvane {

FileFailure fileFailureOfErrno(int hostError) noexcept {
  switch (hostError) {
    case 0:
      return FileFailure::none;
    case ENOENT:
      return FileFailure::notFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return FileFailure::noSuchFolder;
    case EISDIR:
      return FileFailure::isFolder;
    case EACCES:
    case EPERM:
      return FileFailure::accessRefused;
    case ETXTBSY:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EBUSY:
      return FileFailure::sharingConflict;
    case EROFS:
      return FileFailure::writeProtected;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
      return FileFailure::noSpace;
    case EMFILE:
    case ENFILE:
      return FileFailure::tooManyOpenFiles;
    case ENOMEM:
      return FileFailure::outOfMemory;
    case ENXIO:
    case ENODEV:
      return FileFailure::noDevice;
#ifdef ENOMEDIUM
    case ENOMEDIUM:
      return FileFailure::noMedium;
#endif
#ifdef EMEDIUMTYPE
    case EMEDIUMTYPE:
      return FileFailure::mediaError;
#endif
    case EIO:
      return FileFailure::deviceError;
    case EINTR:
      return FileFailure::interrupted;
    default:
      return FileFailure::other;
  }
}

namespace {

FileFailure lastFailure() noexcept { return fileFailureOfErrno(errno); }

void fillStatus(const struct stat& info, FileStatus* status) {
  status->isDirectory = S_ISDIR(info.st_mode);
  status->isCharDevice = S_ISCHR(info.st_mode);
  status->isRegular = S_ISREG(info.st_mode);
  status->device = static_cast<std::uint64_t>(info.st_dev);
  status->inode = static_cast<std::uint64_t>(info.st_ino);
}

class PosixFileSystem final : public FileSystem {
 public:
  FileFailure openForReading(const std::string& path, FileHandle* handle) override {
    return openWith(path, O_RDONLY | O_CLOEXEC | O_NOCTTY, handle);
  }

  FileFailure openForWriting(const std::string& path, bool create, FileHandle* handle) override {
    // Never O_TRUNC: the previous content goes only when the first block is
    // written.
    return openWith(path, O_WRONLY | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0), handle);
  }

  FileFailure read(FileHandle handle, void* buffer, std::size_t size, std::size_t* got) override {
    *got = 0;
    const ssize_t n = ::read(handle, buffer, size);
    if (n < 0) return lastFailure();  // interrupted too: see openWith
    *got = static_cast<std::size_t>(n);
    return FileFailure::none;
  }

  FileFailure write(FileHandle handle, const void* bytes, std::size_t size,
                    std::size_t* written) override {
    *written = 0;
    const char* from = static_cast<const char*>(bytes);
    while (*written < size) {
      const ssize_t n = ::write(handle, from + *written, size - *written);
      if (n < 0) {
        if (errno == EINTR) continue;
        return lastFailure();
      }
      // A write that stores nothing without an error would repeat forever.
      if (n == 0) return FileFailure::none;
      *written += static_cast<std::size_t>(n);
    }
    return FileFailure::none;
  }

  FileFailure truncate(FileHandle handle) override {
    const off_t at = ::lseek(handle, 0, SEEK_CUR);
    if (at < 0) return lastFailure();
    for (;;) {
      if (::ftruncate(handle, at) == 0) return FileFailure::none;
      if (errno != EINTR) return lastFailure();
    }
  }

  FileFailure close(FileHandle handle) override {
    // After EINTR the descriptor is gone on Linux; retrying could close
    // another file's.
    if (::close(handle) == 0 || errno == EINTR) return FileFailure::none;
    return lastFailure();
  }

  FileFailure status(FileHandle handle, FileStatus* status) override {
    struct stat info;
    if (::fstat(handle, &info) != 0) return lastFailure();
    fillStatus(info, status);
    return FileFailure::none;
  }

  FileFailure statusOfPath(const std::string& path, FileStatus* status) override {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return lastFailure();
    fillStatus(info, status);
    return FileFailure::none;
  }

  FileFailure listDirectory(const std::string& path, std::vector<std::string>* names) override {
    names->clear();
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return lastFailure();
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) break;
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      names->emplace_back(entry->d_name);
    }
    const FileFailure failure = lastFailure();
    ::closedir(dir);
    return failure;
  }

  FileFailure currentDirectory(std::string* path) override {
    std::string buffer(256, '\0');
    for (;;) {
      if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
        buffer.resize(std::strlen(buffer.c_str()));
        *path = std::move(buffer);
        return FileFailure::none;
      }
      if (errno != ERANGE) return lastFailure();
      buffer.resize(buffer.size() * 2);
    }
  }

 private:
  // A wait (a FIFO without its other end) that a signal cuts short fails
  // as interrupted: the caller looks for a break before it tries again.
  static FileFailure openWith(const std::string& path, int flags, FileHandle* handle) {
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return lastFailure();
    *handle = fd;
    return FileFailure::none;
  }
};

}  // namespace

FileSystem& hostFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace folvane

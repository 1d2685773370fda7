// The host file system on POSIX: plain file descriptors, no buffering of
// its own (the file channels keep the buffers).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/file_system.h"

namespace folvane {
namespace {

void fillStatus(const struct stat& info, FileStatus* status) {
  status->isDirectory = S_ISDIR(info.st_mode);
  status->isCharDevice = S_ISCHR(info.st_mode);
  status->isRegular = S_ISREG(info.st_mode);
  status->device = static_cast<std::uint64_t>(info.st_dev);
  status->inode = static_cast<std::uint64_t>(info.st_ino);
}

class PosixFileSystem final : public FileSystem {
 public:
  int openForReading(const std::string& path, FileHandle* handle) override {
    return openWith(path, O_RDONLY | O_CLOEXEC | O_NOCTTY, handle);
  }

  int openForWriting(const std::string& path, bool create, FileHandle* handle) override {
    // Never O_TRUNC: the previous content goes only when the first block is
    // written.
    return openWith(path, O_WRONLY | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0), handle);
  }

  int read(FileHandle handle, void* buffer, std::size_t size, std::size_t* got) override {
    *got = 0;
    for (;;) {
      const ssize_t n = ::read(handle, buffer, size);
      if (n >= 0) {
        *got = static_cast<std::size_t>(n);
        return 0;
      }
      if (errno != EINTR) return errno;
    }
  }

  int write(FileHandle handle, const void* bytes, std::size_t size, std::size_t* written) override {
    *written = 0;
    const char* from = static_cast<const char*>(bytes);
    while (*written < size) {
      const ssize_t n = ::write(handle, from + *written, size - *written);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      // A write that stores nothing without an error would repeat forever.
      if (n == 0) return 0;
      *written += static_cast<std::size_t>(n);
    }
    return 0;
  }

  int truncate(FileHandle handle) override {
    const off_t at = ::lseek(handle, 0, SEEK_CUR);
    if (at < 0) return errno;
    for (;;) {
      if (::ftruncate(handle, at) == 0) return 0;
      if (errno != EINTR) return errno;
    }
  }

  int close(FileHandle handle) override {
    // After EINTR the descriptor is gone on Linux; retrying could close
    // another file's.
    if (::close(handle) == 0 || errno == EINTR) return 0;
    return errno;
  }

  int status(FileHandle handle, FileStatus* status) override {
    struct stat info;
    if (::fstat(handle, &info) != 0) return errno;
    fillStatus(info, status);
    return 0;
  }

  int statusOfPath(const std::string& path, FileStatus* status) override {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return errno;
    fillStatus(info, status);
    return 0;
  }

  int listDirectory(const std::string& path, std::vector<std::string>* names) override {
    names->clear();
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return errno;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) break;
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      names->emplace_back(entry->d_name);
    }
    const int failure = errno;
    ::closedir(dir);
    return failure;
  }

  int currentDirectory(std::string* path) override {
    std::string buffer(256, '\0');
    for (;;) {
      if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
        buffer.resize(std::strlen(buffer.c_str()));
        *path = std::move(buffer);
        return 0;
      }
      if (errno != ERANGE) return errno;
      buffer.resize(buffer.size() * 2);
    }
  }

 private:
  static int openWith(const std::string& path, int flags, FileHandle* handle) {
    for (;;) {
      const int fd = ::open(path.c_str(), flags, 0666);
      if (fd >= 0) {
        *handle = fd;
        return 0;
      }
      if (errno != EINTR) return errno;
    }
  }
};

}  // namespace

FileSystem& hostFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace folvane

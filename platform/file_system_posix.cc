// The host file system on POSIX: plain file descriptors, no buffering of
// its own (the file channels keep the buffers).
//
// A read or write of a descriptor that can wait (a FIFO, a pipe, a socket,
// a character device) first waits for it in poll, together with the wake
// pipe of the signal handlers: a request that a handler makes (a break, a
// redraw) ends the wait as interrupted, also when the signal came just
// before the wait began; so does the return to the foreground of a process
// whose output was dropped in the background. Once poll says the descriptor is ready, the read
// or write is one that does not wait: a read takes what is there, a write
// puts in at most PIPE_BUF bytes, which a ready pipe always takes whole.
// The descriptors of ordinary files keep the plain calls.
#include "platform/file_system_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/terminal_signals_posix.h"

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

FileFailure lockFailureOfErrno(int hostError) noexcept {
  // A lock call refuses a lock that another holder's stands against with
  // EAGAIN or EACCES (POSIX allows either, flock says EWOULDBLOCK); every
  // other failure (ENOLCK, EOPNOTSUPP, EINVAL from a kernel without OFD
  // locks, ...) says that this file system cannot lock.
  switch (hostError) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EACCES:
      return FileFailure::sharingConflict;
    default:
      return FileFailure::none;
  }
}

namespace {

FileFailure lastFailure() noexcept { return fileFailureOfErrno(errno); }

// The lock of an open file: an advisory lock of the whole file that belongs
// to the open file description (an OFD lock), not to the process. Unlike a
// process's record lock, a second descriptor that this process opens on the
// same file meets it, and closing some other descriptor of the file does not
// drop it; it is in the same table as record locks (fcntl, lockf), so the
// programs that lock that way see it, and a network file system hands it
// to its lock server like them. It lives as long as the description: a
// child made by fork shares it, and no program started later inherits the
// descriptor (close-on-exec). Only ordinary files are locked. The lock
// call never waits, so a signal that cuts it short is simply answered by
// trying again.
FileFailure lockOpenFile(int fd, bool exclusive) {
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return FileFailure::none;
#ifdef F_OFD_SETLK
  struct flock lock {};
  lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end of the file, however far it grows
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return FileFailure::none;
    if (errno != EINTR) return lockFailureOfErrno(errno);
  }
#else
  // Without OFD locks: whole-file locks of the description as well.
  for (;;) {
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return FileFailure::none;
    if (errno != EINTR) return lockFailureOfErrno(errno);
  }
#endif
}

// An ordinary file without a write bit for anyone is read-only, as the DOS
// attribute makes a file: it is never written, not even by a user whom the
// host lets write it all the same (root). Asked of the open file, so that
// the file checked is the file written.
bool isReadOnlyFile(int fd) {
  struct stat info;
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
         (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// What a wait in poll for `events` on fd ended with: none when fd is
// ready, interrupted when a signal or a request of its handlers came first
// (the wake pipe is emptied then: the caller looks at the requests).
FileFailure waitUntilReady(int fd, short events) {
  const int wake = terminal_signals::wakeDescriptor();
  pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
  for (;;) {
    // While the screen waits for the process to be in the foreground again,
    // the wait looks for that now and then: the caller draws it anew.
    const int look = terminal_signals::foregroundLookMs();
    const int r = ::poll(fds, wake >= 0 ? 2 : 1, look);
    if (r < 0) {
      if (errno == EINTR) return FileFailure::interrupted;
      return lastFailure();
    }
    if (r == 0) {
      if (terminal_signals::outputInForeground()) return FileFailure::interrupted;
      continue;
    }
    if (wake >= 0 && fds[1].revents != 0) {
      terminal_signals::drainWake();
      return FileFailure::interrupted;
    }
    // An error or a hang-up is ready too: the call itself reports it.
    if (fds[0].revents != 0) return FileFailure::none;
  }
}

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
    return openWith(path, O_RDONLY | O_CLOEXEC | O_NOCTTY, false, false, handle);
  }

  FileFailure openForWriting(const std::string& path, bool create, FileHandle* handle) override {
    // Never O_TRUNC: the previous content goes only when the first block is
    // written, so a refused lock or a read-only file leaves it whole.
    constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
    if (create) {
      // A file made here is an ordinary one, whatever bits the umask left
      // it; one that came into being meanwhile is opened as it stands.
      const int fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
      if (fd >= 0) return adopt(fd, true, false, handle);
      if (errno != EEXIST) return lastFailure();
    }
    return openWith(path, kFlags | (create ? O_CREAT : 0), true, true, handle);
  }

  FileFailure read(FileHandle handle, void* buffer, std::size_t size, std::size_t* got) override {
    *got = 0;
    if (canWait(handle)) {
      if (const FileFailure failure = waitUntilReady(handle, POLLIN);
          failure != FileFailure::none) {
        return failure;
      }
    }
    const ssize_t n = ::read(handle, buffer, size);
    if (n < 0) return lastFailure();  // interrupted too: see openWith
    *got = static_cast<std::size_t>(n);
    return FileFailure::none;
  }

  FileFailure write(FileHandle handle, const void* bytes, std::size_t size,
                    std::size_t* written) override {
    if (canWait(handle)) return writeWaiting(handle, bytes, size, written, true);
    *written = 0;
    const char* from = static_cast<const char*>(bytes);
    while (*written < size) {
      const ssize_t n = ::write(handle, from + *written, size - *written);
      if (n < 0) {
        // A disk file's write is cut short only between its pieces; the
        // rest is written at once.
        if (errno == EINTR) continue;
        return lastFailure();
      }
      // A write that stores nothing without an error would repeat forever.
      if (n == 0) return FileFailure::none;
      *written += static_cast<std::size_t>(n);
    }
    return FileFailure::none;
  }

  FileFailure writeWithoutWaiting(FileHandle handle, const void* bytes, std::size_t size,
                                  std::size_t* written) override {
    if (canWait(handle)) return writeWaiting(handle, bytes, size, written, false);
    return write(handle, bytes, size, written);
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
    if (handle >= 0 && static_cast<std::size_t>(handle) < canWait_.size()) {
      canWait_[static_cast<std::size_t>(handle)] = false;
    }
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
  bool canWait(FileHandle handle) const noexcept {
    return handle >= 0 && static_cast<std::size_t>(handle) < canWait_.size() &&
           canWait_[static_cast<std::size_t>(handle)];
  }

  // A write to a descriptor that can wait: pieces of at most PIPE_BUF bytes,
  // each once poll says the descriptor is ready. With `wait` off, poll
  // does not wait, and the write ends (without a failure) at the first
  // piece the descriptor would have to wait for.
  static FileFailure writeWaiting(int fd, const void* bytes, std::size_t size, std::size_t* written,
                                  bool wait) {
    *written = 0;
    const char* from = static_cast<const char*>(bytes);
    while (*written < size) {
      if (wait) {
        if (const FileFailure failure = waitUntilReady(fd, POLLOUT); failure != FileFailure::none) {
          return failure;
        }
      } else {
        pollfd ready{fd, POLLOUT, 0};
        const int r = ::poll(&ready, 1, 0);
        if (r < 0 && errno != EINTR) return lastFailure();
        if (r <= 0) return FileFailure::none;
      }
      const std::size_t left = size - *written;
      const ssize_t n = ::write(fd, from + *written, left < PIPE_BUF ? left : PIPE_BUF);
      if (n < 0) {
        if (errno == EINTR) return FileFailure::interrupted;
        if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return lastFailure();
      }
      if (n == 0) return FileFailure::none;
      *written += static_cast<std::size_t>(n);
    }
    return FileFailure::none;
  }

  // A wait (a FIFO without its other end) that a signal cuts short fails
  // as interrupted: the caller looks for a break before it tries again.
  FileFailure openWith(const std::string& path, int flags, bool exclusive, bool refuseReadOnly,
                       FileHandle* handle) {
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return lastFailure();
    return adopt(fd, exclusive, refuseReadOnly, handle);
  }

  // An open file made this file system's handle: locked, or closed again
  // when the lock is refused or it is read-only and refuseReadOnly is set.
  FileFailure adopt(int fd, bool exclusive, bool refuseReadOnly, FileHandle* handle) {
    if (refuseReadOnly && isReadOnlyFile(fd)) {
      ::close(fd);
      return FileFailure::accessRefused;
    }
    if (const FileFailure refused = lockOpenFile(fd, exclusive); refused != FileFailure::none) {
      ::close(fd);
      return refused;
    }
    noteWhetherItCanWait(fd);
    *handle = fd;
    return FileFailure::none;
  }

  void noteWhetherItCanWait(int fd) {
    struct stat info;
    if (::fstat(fd, &info) != 0) return;
    const auto at = static_cast<std::size_t>(fd);
    const bool waits = S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode);
    if (at >= canWait_.size()) {
      if (!waits) return;
      canWait_.resize(at + 1, false);
    }
    canWait_[at] = waits;
  }
  // By descriptor: whether it can wait (set at the open, cleared at the
  // close), so that a disk file's read or write asks nothing more.
  std::vector<bool> canWait_;
};

}  // namespace

FileSystem& hostFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace folvane

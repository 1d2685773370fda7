// The host file system on POSIX: plain file descriptors, no buffering of
// its own (the file channels keep the buffers).
//
// A read or write of a descriptor that can wait (a FIFO, a pipe, a socket,
// a character device) first waits for it in poll, together with the wake
// source that it is given (setHostWakeSource): a request that a signal
// handler makes (a break, a redraw) ends the wait as interrupted, also when
// the signal came just before the wait began; so does the return to the
// foreground of a process whose output was dropped in the background. Once
// poll says the descriptor is ready, the read or write is one that does not
// wait: a read takes what is there, a write puts in at most PIPE_BUF bytes,
// which a ready pipe always takes whole. The descriptors of ordinary files
// keep the plain calls.
//
// Every open is made without waiting (O_NONBLOCK), and the descriptor is
// made a waiting one again before it is handed out. The waits of an open
// are then polls that the same requests end: the read end of a FIFO waits
// for its writer (see waitForWriter; the descriptor, held across an
// interrupted open and its retry, keeps a reader there all the while, so a
// writer is never left without one); the write end of a FIFO is tried
// again every kFifoRetryMs while it has no reader. A folder listing looks
// at the requests every kListingLookEntries entries.
#include "platform/file_system_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace folvane {

namespace {

// What ends the waits; none until the host environment sets it.
WakeSource* gWake = nullptr;

// How often the open of a FIFO's write end is tried again while the FIFO
// has no reader, and how many entries of a folder are listed between two
// looks at the requests.
constexpr int kFifoRetryMs = 20;
constexpr std::size_t kListingLookEntries = 1024;

}  // namespace

void setHostWakeSource(WakeSource* source) noexcept { gWake = source; }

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
// (the wake pipe is emptied then: the caller looks at the requests). A
// request made before the wait, whose wake another wait may have taken,
// ends it before it begins. A negative fd waits for the requests alone, at
// most timeoutMs, and ends with none then.
FileFailure waitUntilReady(int fd, short events, int timeoutMs = -1) {
  WakeSource* const source = gWake;
  if (source != nullptr && source->requestPending()) {
    source->drain();
    return FileFailure::interrupted;
  }
  const int wake = source != nullptr ? source->descriptor() : -1;
  pollfd fds[2] = {{wake, POLLIN, 0}, {fd, events, 0}};
  const int first = wake >= 0 ? 0 : 1;
  const int count = (wake >= 0 ? 1 : 0) + (fd >= 0 ? 1 : 0);
  if (count == 0) {
    ::poll(nullptr, 0, timeoutMs);  // nothing to wake it: a pause
    return FileFailure::none;
  }
  for (;;) {
    // While the screen waits for the process to be in the foreground again,
    // the wait looks for that now and then: the caller draws it anew.
    const int look = source != nullptr ? source->lookMs() : -1;
    const int wait = look >= 0 && (timeoutMs < 0 || look < timeoutMs) ? look : timeoutMs;
    const int r = ::poll(fds + first, static_cast<nfds_t>(count), wait);
    if (r < 0) {
      if (errno == EINTR) return FileFailure::interrupted;
      return lastFailure();
    }
    if (r == 0) {
      if (look >= 0 && source->lookEndsWait()) return FileFailure::interrupted;
      if (wait == timeoutMs) return FileFailure::none;  // the time limit
      continue;
    }
    if (wake >= 0 && fds[0].revents != 0) {
      source->drain();
      return FileFailure::interrupted;
    }
    // An error or a hang-up is ready too: the call itself reports it.
    if (fd >= 0 && fds[1].revents != 0) return FileFailure::none;
  }
}

bool isFifo(int fd) {
  struct stat info;
  return ::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
}

bool isFifoPath(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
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
    for (std::size_t seen = 1;; ++seen) {
      // A long listing (a slow or a very large folder) is cut short by a
      // request; the caller lists it again after a redraw.
      if (seen % kListingLookEntries == 0 && gWake != nullptr && gWake->requestPending()) {
        ::closedir(dir);
        names->clear();
        return FileFailure::interrupted;
      }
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

  // A wait (a FIFO without its other end) that a signal or a request of
  // its handlers cuts short fails as interrupted: the caller looks for a
  // break before it tries again.
  FileFailure openWith(const std::string& path, int flags, bool exclusive, bool refuseReadOnly,
                       FileHandle* handle) {
    int fd = -1;
    if (const FileFailure failure = openWithoutHanging(path, flags, &fd);
        failure != FileFailure::none) {
      return failure;
    }
    return adopt(fd, exclusive, refuseReadOnly, handle);
  }

  // The open, made without waiting (see the top of this file); the
  // descriptor it gives waits again as any other.
  FileFailure openWithoutHanging(const std::string& path, int flags, int* opened) {
    const bool reading = (flags & O_ACCMODE) == O_RDONLY;
    int fd = -1;
    // A FIFO's read end kept from an open cut short: the same open again
    // goes on with it, any other drops it.
    if (held_.reader >= 0) {
      if (held_.path == path && held_.flags == flags) {
        fd = held_.reader;
        held_.reader = -1;
      } else {
        dropHeldReader();
      }
    }
    while (fd < 0) {
      fd = ::open(path.c_str(), flags | O_NONBLOCK, 0666);
      if (fd >= 0) break;
      // The write end of a FIFO that has no reader yet.
      if (errno != ENXIO || reading || !isFifoPath(path)) return lastFailure();
      if (const FileFailure failure = waitUntilReady(-1, 0, kFifoRetryMs);
          failure != FileFailure::none) {
        return failure;
      }
    }
    if (reading && isFifo(fd)) {
      if (const FileFailure failure = waitForWriter(path, flags, fd);
          failure != FileFailure::none) {
        if (failure == FileFailure::interrupted) {
          held_.reader = fd;
          held_.path = path;
          held_.flags = flags;
        } else {
          dropWriterWait(path, fd);
        }
        return failure;
      }
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    *opened = fd;
    return FileFailure::none;
  }

  // The wait of a FIFO's read end `reader` for a writer: none once one has
  // come. A writer seen at once (its bytes, or its close) needs no more.
  // Otherwise a thread of its own makes the open that waits (the kernel
  // ends it when a writer opens the FIFO, also one that writes nothing yet)
  // and says so through a pipe, for which this thread waits beside the wake
  // source. The reader stays open all the while, so that a writer that
  // comes meanwhile always finds one.
  FileFailure waitForWriter(const std::string& path, int flags, int reader) {
    pollfd ready{reader, POLLIN, 0};
    if (::poll(&ready, 1, 0) > 0) {
      // A thread of an earlier try ends by itself (the writer has come).
      if (writerCame_ >= 0) ::close(writerCame_);
      writerCame_ = -1;
      return FileFailure::none;
    }
    if (writerCame_ < 0 && !startOpenerThread(path, flags)) {
      // No thread: the first bytes or the close of the writer are waited
      // for instead.
      return waitUntilReady(reader, POLLIN);
    }
    const FileFailure failure = waitUntilReady(writerCame_, POLLIN);
    if (failure == FileFailure::none) {
      ::close(writerCame_);
      writerCame_ = -1;
    }
    return failure;
  }

  // Starts the thread that opens path with flags, waiting, and writes a
  // byte to the pipe writerCame_ reads once the open is made; the thread
  // takes no signal (they go to this one). False when it cannot be had.
  bool startOpenerThread(const std::string& path, int flags) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    bool started = false;
    try {
      std::thread([path, flags, told = ends[1]] {
        const int fd = ::open(path.c_str(), (flags & ~O_NONBLOCK) | O_CLOEXEC, 0666);
        if (fd >= 0) ::close(fd);
        const char byte = 0;
        (void)!::write(told, &byte, 1);
        ::close(told);
      }).detach();
      started = true;
    } catch (...) {
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (!started) {
      ::close(ends[0]);
      ::close(ends[1]);
      return false;
    }
    writerCame_ = ends[0];
    return true;
  }

  // Ends the wait for a writer that is no longer wanted: the thread's open
  // is ended by a writer of this process's own, opened without waiting
  // (the reader is still open, so it can be), and the reader goes.
  void dropWriterWait(const std::string& path, int reader) {
    if (writerCame_ >= 0) {
      const int kick = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      pollfd done{writerCame_, POLLIN, 0};
      ::poll(&done, 1, 1000);
      if (kick >= 0) ::close(kick);
      ::close(writerCame_);
      writerCame_ = -1;
    }
    ::close(reader);
  }

  void dropHeldReader() {
    dropWriterWait(held_.path, held_.reader);
    held_.reader = -1;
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
  // A FIFO's read end whose open was cut short, for the open made again.
  struct HeldReader {
    int reader = -1;
    std::string path;
    int flags = 0;
  };
  HeldReader held_;
  // The pipe by which the opener thread tells that a writer has come; -1
  // while there is no such thread.
  int writerCame_ = -1;
};

}  // namespace

FileSystem& hostFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace folvane

#include "platform/file_system_posix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal_signals_posix.h"
#include "tests/support/host_process.h"
#include "tests/support/temp_folder.h"

namespace folvane {
namespace {

TEST(PosixFileSystem, EveryErrnoValueHasItsKind) {
  struct Case {
    int hostError;
    FileFailure failure;
  };
  const Case cases[] = {
      {0, FileFailure::none},
      {ENOENT, FileFailure::notFound},
      {ENOTDIR, FileFailure::noSuchFolder},
      {ELOOP, FileFailure::noSuchFolder},
      {ENAMETOOLONG, FileFailure::noSuchFolder},
      {EISDIR, FileFailure::isFolder},
      {EACCES, FileFailure::accessRefused},
      {EPERM, FileFailure::accessRefused},
      {ETXTBSY, FileFailure::sharingConflict},
      {EAGAIN, FileFailure::sharingConflict},
      {EBUSY, FileFailure::sharingConflict},
      {EROFS, FileFailure::writeProtected},
      {ENOSPC, FileFailure::noSpace},
#ifdef EDQUOT
      {EDQUOT, FileFailure::noSpace},
#endif
      {EFBIG, FileFailure::noSpace},
      {EMFILE, FileFailure::tooManyOpenFiles},
      {ENFILE, FileFailure::tooManyOpenFiles},
      {ENOMEM, FileFailure::outOfMemory},
      {ENXIO, FileFailure::noDevice},
      {ENODEV, FileFailure::noDevice},
#ifdef ENOMEDIUM
      {ENOMEDIUM, FileFailure::noMedium},
#endif
#ifdef EMEDIUMTYPE
      {EMEDIUMTYPE, FileFailure::mediaError},
#endif
      {EIO, FileFailure::deviceError},
      {EINTR, FileFailure::interrupted},
      {EOVERFLOW, FileFailure::other},
      {EINVAL, FileFailure::other},
      {EBADF, FileFailure::other},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fileFailureOfErrno(c.hostError), c.failure) << "errno " << c.hostError;
  }
}

// A lock that another holder's stands against is a sharing conflict; any
// other refusal says that the file system cannot lock, and the file is
// used without the lock.
TEST(PosixFileSystem, ARefusedLockIsAConflictOrNoLockAtAll) {
  struct Case {
    int hostError;
    FileFailure failure;
  };
  const Case cases[] = {
      {EAGAIN, FileFailure::sharingConflict},
      {EWOULDBLOCK, FileFailure::sharingConflict},
      {EACCES, FileFailure::sharingConflict},
      {ENOLCK, FileFailure::none},
      {EOPNOTSUPP, FileFailure::none},
      {ENOTSUP, FileFailure::none},
      {EINVAL, FileFailure::none},
      {ENOSYS, FileFailure::none},
      {EBADF, FileFailure::none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lockFailureOfErrno(c.hostError), c.failure) << "errno " << c.hostError;
  }
}

TEST(PosixFileSystem, TheHostsFailuresArriveAsKinds) {
  FileSystem& fs = hostFileSystem();
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  FileHandle handle = -1;
  EXPECT_EQ(fs.openForReading((folder / "folvane-no-such-file").string(), &handle),
            FileFailure::notFound);
  FileStatus status;
  EXPECT_EQ(fs.statusOfPath((folder / "folvane-no-such-folder" / "x").string(), &status),
            FileFailure::notFound);
  EXPECT_EQ(fs.openForWriting(folder.string(), false, &handle), FileFailure::isFolder);
  EXPECT_EQ(fs.statusOfPath(folder.string(), &status), FileFailure::none);
  EXPECT_TRUE(status.isDirectory);
}

// A read or a write of a FIFO waits beside the wake pipe of the signal
// handlers: a break requested just before the wait began ends it as
// interrupted, and a write keeps what it stored. Without waiting, a full
// FIFO takes what it has room for, and every byte it took reads back.
TEST(PosixFileSystem, AWaitForAFifoEndsAtABreakRequestedJustBeforeIt) {
  const testsupport::TempFolder temp("folvane-fifo-");
  const std::string path = (temp.path() / "REPORT.FIFO").string();
  ASSERT_TRUE(testsupport::makeFifo(path));
  FileSystem& fs = hostFileSystem();
  FileHandle reader = -1;
  FileHandle writer = -1;
  // The open for reading waits for a writer: one opened by another thread,
  // outside the file system, for that open only.
  std::optional<std::ofstream> firstWriter;
  std::thread opener([&] { firstWriter.emplace(path); });
  ASSERT_EQ(fs.openForReading(path, &reader), FileFailure::none);
  ASSERT_EQ(fs.openForWriting(path, false, &writer), FileFailure::none);
  opener.join();
  firstWriter.reset();

  terminal_signals::install();
  setHostWakeSource(&terminal_signals::wakeSource());
  terminal_signals::setBreakRequests(true);
  // The break is requested before the call starts; the call must still end.
  const auto afterABreak = [](auto call) {
    testsupport::interruptThisProcess();
    const FileFailure failure = call();
    EXPECT_TRUE(terminal_signals::takeBreakRequest());
    return failure;
  };

  char small[16];
  std::size_t got = 99;
  EXPECT_EQ(afterABreak([&] { return fs.read(reader, small, sizeof small, &got); }),
            FileFailure::interrupted);
  EXPECT_EQ(got, 0u);

  const std::string block(1 << 20, 'x');
  std::size_t held = 0;
  EXPECT_EQ(fs.writeWithoutWaiting(writer, block.data(), block.size(), &held), FileFailure::none);
  EXPECT_GT(held, 0u);
  EXPECT_LT(held, block.size());
  std::size_t written = 99;
  EXPECT_EQ(afterABreak([&] { return fs.write(writer, block.data(), block.size(), &written); }),
            FileFailure::interrupted);
  EXPECT_EQ(written, 0u);
  terminal_signals::setBreakRequests(false);

  std::string back(block.size(), '\0');
  std::size_t total = 0;
  while (total < held) {
    ASSERT_EQ(fs.read(reader, back.data() + total, back.size() - total, &got), FileFailure::none);
    ASSERT_GT(got, 0u);
    total += got;
  }
  EXPECT_EQ(total, held);
  EXPECT_EQ(back.substr(0, held), block.substr(0, held));
  EXPECT_EQ(fs.close(writer), FileFailure::none);
  EXPECT_EQ(fs.read(reader, small, sizeof small, &got), FileFailure::none);
  EXPECT_EQ(got, 0u);  // the writer has gone: the end of the data
  EXPECT_EQ(fs.close(reader), FileFailure::none);
}

// A wake source of the test's own: no pipe, and a request that stands or
// not as the test sets it.
class StandingRequest final : public WakeSource {
 public:
  int descriptor() const noexcept override { return -1; }
  void drain() noexcept override {}
  bool requestPending() const noexcept override { return pending.load(); }
  int lookMs() const noexcept override { return -1; }
  bool lookEndsWait() const noexcept override { return false; }
  std::atomic<bool> pending{false};
};

// The host file system with `source` as its wake source for the test.
class WithWakeSource {
 public:
  explicit WithWakeSource(WakeSource* source) { setHostWakeSource(source); }
  ~WithWakeSource() { setHostWakeSource(nullptr); }
  WithWakeSource(const WithWakeSource&) = delete;
  WithWakeSource& operator=(const WithWakeSource&) = delete;
};

// The opens of a FIFO without its other end, and a long folder listing,
// end as interrupted when a request stands before they begin; the open
// made again goes on waiting for the writer, and ends when one opens the
// FIFO, before it has written anything. What the writer then writes is
// read.
TEST(PosixFileSystem, TheWaitsOfAnOpenAndAListingEndAtARequest) {
  const testsupport::TempFolder temp("folvane-fifo-open-");
  const std::string path = (temp.path() / "log.fifo").string();
  ASSERT_TRUE(testsupport::makeFifo(path));
  for (int i = 0; i < 3000; ++i) {
    std::ofstream((temp.path() / ("f" + std::to_string(i))).string());
  }
  StandingRequest request;
  const WithWakeSource wake(&request);
  FileSystem& fs = hostFileSystem();

  request.pending = true;
  FileHandle reader = -1;
  FileHandle writer = -1;
  EXPECT_EQ(fs.openForReading(path, &reader), FileFailure::interrupted);
  EXPECT_EQ(fs.openForWriting(path, false, &writer), FileFailure::interrupted);
  std::vector<std::string> names{"left over"};
  EXPECT_EQ(fs.listDirectory(temp.path().string(), &names), FileFailure::interrupted);
  EXPECT_TRUE(names.empty());
  request.pending = false;
  EXPECT_EQ(fs.listDirectory(temp.path().string(), &names), FileFailure::none);
  EXPECT_EQ(names.size(), 3001u);

  // A writer that comes later and writes nothing at first.
  std::atomic<bool> opened{false};
  std::optional<std::ofstream> lateWriter;
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    lateWriter.emplace(path, std::ios::binary);
    opened = true;
  });
  ASSERT_EQ(fs.openForReading(path, &reader), FileFailure::none);
  EXPECT_TRUE(opened.load());
  opener.join();
  *lateWriter << "abc" << std::flush;
  char got[8] = {};
  std::size_t n = 0;
  ASSERT_EQ(fs.read(reader, got, sizeof got, &n), FileFailure::none);
  EXPECT_EQ(std::string(got, n), "abc");
  lateWriter.reset();
  EXPECT_EQ(fs.read(reader, got, sizeof got, &n), FileFailure::none);
  EXPECT_EQ(n, 0u);  // the writer has gone: the end of the data
  EXPECT_EQ(fs.close(reader), FileFailure::none);
}

// A SIGINT that comes while the open of a FIFO waits for its other end
// (either end) ends the wait: the signal handling's wake source is the
// file system's.
TEST(PosixFileSystem, ASignalEndsTheWaitOfAFifosOpen) {
  const testsupport::TempFolder temp("folvane-fifo-signal-");
  const std::string path = (temp.path() / "REPORT.FIFO").string();
  ASSERT_TRUE(testsupport::makeFifo(path));
  terminal_signals::install();
  const WithWakeSource wake(&terminal_signals::wakeSource());
  terminal_signals::setBreakRequests(true);
  FileSystem& fs = hostFileSystem();
  for (const bool reading : {true, false}) {
    std::thread interrupter([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      testsupport::interruptThisProcess();
    });
    FileHandle handle = -1;
    const FileFailure failure =
        reading ? fs.openForReading(path, &handle) : fs.openForWriting(path, false, &handle);
    interrupter.join();
    EXPECT_EQ(failure, FileFailure::interrupted) << (reading ? "reading" : "writing");
    EXPECT_TRUE(terminal_signals::takeBreakRequest());
  }
  terminal_signals::setBreakRequests(false);
}

}  // namespace
}  // namespace folvane

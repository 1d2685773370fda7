#include "platform/file_system_posix.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace folvane

// Placeholder until the host file system lands.
#include <cerrno>

#include "platform/file_system.h"

namespace folvane {
namespace {
class NoFileSystem final : public FileSystem {
 public:
  int openForReading(const std::string&, FileHandle*) override { return ENOSYS; }
  int openForWriting(const std::string&, bool, FileHandle*) override { return ENOSYS; }
  int read(FileHandle, void*, std::size_t, std::size_t*) override { return ENOSYS; }
  int write(FileHandle, const void*, std::size_t, std::size_t*) override { return ENOSYS; }
  int truncate(FileHandle) override { return ENOSYS; }
  int close(FileHandle) override { return ENOSYS; }
  int status(FileHandle, FileStatus*) override { return ENOSYS; }
  int statusOfPath(const std::string&, FileStatus*) override { return ENOSYS; }
  int listDirectory(const std::string&, std::vector<std::string>*) override { return ENOSYS; }
  int currentDirectory(std::string*) override { return ENOSYS; }
};
}  // namespace
FileSystem& hostFileSystem() {
  static NoFileSystem fs;
  return fs;
}
}  // namespace folvane

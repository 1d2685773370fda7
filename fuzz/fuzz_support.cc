#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>

#include "runtime/run_time_error.h"

namespace folvane::fuzz {

void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  if (!detail.empty()) {
    std::fprintf(stderr, "  detail (%zu bytes): ", detail.size());
    for (unsigned char c : detail.substr(0, 400)) {
      if (c >= 32 && c < 127 && c != '\\') {
        std::fputc(c, stderr);
      } else {
        std::fprintf(stderr, "\\x%02X", c);
      }
    }
    std::fputc('\n', stderr);
  }
  std::abort();
}

// ---------------------------------------------------------------------------
// MemoryFileSystem

MemoryFileSystem::MemoryFileSystem() { entries_["/"].isDirectory = true; }

std::string MemoryFileSystem::normal(const std::string& path) {
  // Doubled and trailing slashes mean nothing to the host either.
  std::string out;
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string MemoryFileSystem::parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == 0 || slash == std::string::npos) return "/";
  return path.substr(0, slash);
}

void MemoryFileSystem::addDirectory(const std::string& path) {
  Entry& entry = entries_[normal(path)];
  entry.isDirectory = true;
  entry.inode = nextInode_++;
}

void MemoryFileSystem::addFile(const std::string& path, std::string bytes) {
  Entry& entry = entries_[normal(path)];
  entry.isDirectory = false;
  entry.bytes = std::move(bytes);
  entry.inode = nextInode_++;
}

const std::string* MemoryFileSystem::file(const std::string& path) const {
  const auto found = entries_.find(normal(path));
  if (found == entries_.end() || found->second.isDirectory) return nullptr;
  return &found->second.bytes;
}

void MemoryFileSystem::fillStatus(const Entry& entry, FileStatus* status) const {
  *status = FileStatus{};
  status->isDirectory = entry.isDirectory;
  status->isRegular = !entry.isDirectory;
  status->device = 1;
  status->inode = entry.inode;
}

FileFailure MemoryFileSystem::openForReading(const std::string& path, FileHandle* handle) {
  const std::string name = normal(path);
  const auto found = entries_.find(name);
  if (found == entries_.end()) {
    const auto parent = entries_.find(parentOf(name));
    return parent != entries_.end() && !parent->second.isDirectory ? FileFailure::noSuchFolder
                                                                   : FileFailure::notFound;
  }
  *handle = nextHandle_++;
  handles_[*handle] = Open{name, false, 0};
  return FileFailure::none;
}

FileFailure MemoryFileSystem::openForWriting(const std::string& path, bool create,
                                             FileHandle* handle) {
  const std::string name = normal(path);
  auto found = entries_.find(name);
  if (found == entries_.end()) {
    const auto parent = entries_.find(parentOf(name));
    if (parent == entries_.end()) return FileFailure::notFound;
    if (!parent->second.isDirectory) return FileFailure::noSuchFolder;
    if (!create) return FileFailure::notFound;
    addFile(name, {});
    found = entries_.find(name);
  }
  if (found->second.isDirectory) return FileFailure::isFolder;
  *handle = nextHandle_++;
  handles_[*handle] = Open{name, true, 0};
  return FileFailure::none;
}

FileFailure MemoryFileSystem::read(FileHandle handle, void* buffer, std::size_t size,
                                   std::size_t* got) {
  *got = 0;
  const auto open = handles_.find(handle);
  if (open == handles_.end()) fail("read on a handle that is not open");
  if (open->second.writing) return FileFailure::other;
  const Entry& entry = entries_.at(open->second.path);
  if (entry.isDirectory) return FileFailure::isFolder;
  const std::size_t left =
      open->second.offset < entry.bytes.size() ? entry.bytes.size() - open->second.offset : 0;
  std::size_t n = size < left ? size : left;
  if (n > readChunk) n = readChunk;
  std::memcpy(buffer, entry.bytes.data() + open->second.offset, n);
  open->second.offset += n;
  bytesRead += n;
  *got = n;
  return FileFailure::none;
}

FileFailure MemoryFileSystem::write(FileHandle handle, const void* bytes, std::size_t size,
                                    std::size_t* written) {
  *written = 0;
  const auto open = handles_.find(handle);
  if (open == handles_.end()) fail("write on a handle that is not open");
  if (!open->second.writing) return FileFailure::other;
  std::string& data = entries_.at(open->second.path).bytes;
  if (data.size() < open->second.offset + size) data.resize(open->second.offset + size);
  std::memcpy(data.data() + open->second.offset, bytes, size);
  open->second.offset += size;
  *written = size;
  return FileFailure::none;
}

FileFailure MemoryFileSystem::truncate(FileHandle handle) {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) fail("truncate on a handle that is not open");
  if (!open->second.writing) return FileFailure::other;
  std::string& data = entries_.at(open->second.path).bytes;
  if (data.size() > open->second.offset) data.resize(open->second.offset);
  return FileFailure::none;
}

FileFailure MemoryFileSystem::close(FileHandle handle) {
  if (handles_.erase(handle) == 0) fail("close of a handle that is not open");
  return FileFailure::none;
}

FileFailure MemoryFileSystem::status(FileHandle handle, FileStatus* status) {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) fail("status of a handle that is not open");
  fillStatus(entries_.at(open->second.path), status);
  return FileFailure::none;
}

FileFailure MemoryFileSystem::statusOfPath(const std::string& path, FileStatus* status) {
  const auto found = entries_.find(normal(path));
  if (found == entries_.end()) return FileFailure::notFound;
  fillStatus(found->second, status);
  return FileFailure::none;
}

FileFailure MemoryFileSystem::listDirectory(const std::string& path,
                                            std::vector<std::string>* names) {
  const std::string name = normal(path);
  const auto found = entries_.find(name);
  if (found == entries_.end()) return FileFailure::notFound;
  if (!found->second.isDirectory) return FileFailure::noSuchFolder;
  names->clear();
  const std::string prefix = name == "/" ? "/" : name + "/";
  for (auto it = entries_.upper_bound(prefix); it != entries_.end(); ++it) {
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    const std::string rest = it->first.substr(prefix.size());
    if (!rest.empty() && rest.find('/') == std::string::npos) names->push_back(rest);
  }
  return FileFailure::none;
}

FileFailure MemoryFileSystem::currentDirectory(std::string* path) {
  *path = workingDirectory;
  return FileFailure::none;
}

// ---------------------------------------------------------------------------
// RootedFileSystem

RootedFileSystem::RootedFileSystem(std::filesystem::path root, std::string workingDirectory)
    : ForwardingFileSystem(hostFileSystem()),
      root_(std::move(root)),
      workingDirectory_(std::move(workingDirectory)) {}

std::string RootedFileSystem::inside(const std::string& path) const {
  if (path.empty() || path.front() != '/') fail("a relative host path", path);
  // Nothing that the lookup hands over may climb out of the folder.
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) fail("a host path that climbs", path);
    start = end + 1;
  }
  return root_.string() + path;
}

std::filesystem::path RootedFileSystem::hostPath(const std::string& path) const {
  return inside(path);
}

FileFailure RootedFileSystem::openForReading(const std::string& path, FileHandle* handle) {
  return ForwardingFileSystem::openForReading(inside(path), handle);
}
FileFailure RootedFileSystem::openForWriting(const std::string& path, bool create,
                                             FileHandle* handle) {
  return ForwardingFileSystem::openForWriting(inside(path), create, handle);
}
FileFailure RootedFileSystem::statusOfPath(const std::string& path, FileStatus* status) {
  return ForwardingFileSystem::statusOfPath(inside(path), status);
}
FileFailure RootedFileSystem::listDirectory(const std::string& path,
                                            std::vector<std::string>* names) {
  return ForwardingFileSystem::listDirectory(inside(path), names);
}
FileFailure RootedFileSystem::currentDirectory(std::string* path) {
  *path = workingDirectory_;
  return FileFailure::none;
}

// ---------------------------------------------------------------------------

namespace {

std::vector<std::filesystem::path>& temporaryFolders() {
  static std::vector<std::filesystem::path> folders;
  return folders;
}

void removeTemporaryFolders() {
  for (const auto& folder : temporaryFolders()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}

}  // namespace

std::filesystem::path makeTemporaryFolder(std::string_view prefix) {
  std::random_device seed;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   (std::string(prefix) + "-" + std::to_string(seed()));
    if (std::filesystem::create_directory(folder)) {
      if (temporaryFolders().empty()) std::atexit(removeTemporaryFolders);
      temporaryFolders().push_back(folder);
      return folder;
    }
  }
  fail("no temporary folder could be made");
}

bool isCatalogueNumber(int number) {
  return std::string_view(messageText(number)) != "Unprintable error";
}

}  // namespace folvane::fuzz

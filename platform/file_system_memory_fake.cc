/*
 * Holds a whole file tree in memory as an ordered map from normal path to entry. Public calls
 * bring their path into normal form first, because entries and open handles are matched by exact
 * string. An open adds a record of path, mode and offset, and read, write and truncate go from the
 * handle to that record and on to the entry. The open records also serve as the lock table, so a
 * file stays locked until its handle is closed. The add calls create missing parents, whereas
 * openForWriting creates a file only in a folder that exists.
 */
#include "platform/file_system_memory_fake.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace folvane {

namespace {

// The length of the root that begins a normal path: "/" or "D:/".
std::size_t rootLength(const std::string& path) {
  if (path.size() >= 3 && path[1] == ':' && path[2] == '/') return 3;
  // 0 means that the path has no root: it is empty or relative.
  return path.empty() || path.front() != '/' ? 0 : 1;
}

}  // namespace

MemoryFileSystem::MemoryFileSystem() { place("/", Kind::directory); }

std::string MemoryFileSystem::normal(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  if (out.size() > 1 && out.back() == '/' && !isRoot(out)) out.pop_back();
  return out;
}

bool MemoryFileSystem::isRoot(const std::string& path) {
  // Without the test for empty, "" would pass as a root, since its root length and its size are
  // both 0.
  return !path.empty() && rootLength(path) == path.size();
}

std::string MemoryFileSystem::parentOf(const std::string& path) {
  const std::size_t root = rootLength(path);
  const std::size_t slash = path.rfind('/');
  // The last slash of "D:/BBS" belongs to the root, so the parent is "D:/" with its slash; for
  // "D:/BBS/LOGS" it is "D:/BBS".
  if (slash == std::string::npos || slash < root) return path.substr(0, root);
  return path.substr(0, slash);
}

FileFailure MemoryFileSystem::lookUp(const std::string& path, Entry** entry) {
  *entry = nullptr;
  // Each folder on the way, from the root down, then the entry itself.
  std::size_t end = rootLength(path);
  for (;;) {
    // For "/A/B" the first step is "/A", which must be a folder, and the second is the whole path.
    // A bare root is the last step at once.
    const std::size_t next = path.find('/', end + 1);
    const bool last = next == std::string::npos || end == path.size();
    const std::string step = last ? path : path.substr(0, next);
    const auto found = entries_.find(step);
    if (found == entries_.end()) return FileFailure::notFound;
    if (last) {
      *entry = &found->second;
      return FileFailure::none;
    }
    if (found->second.kind != Kind::directory) return FileFailure::noSuchFolder;
    end = next;
  }
}

// Needs a path that begins with a root, because the recursion through missing parents ends there.
// A file standing where a parent folder is needed is replaced by a folder.
MemoryFileSystem::Entry& MemoryFileSystem::place(const std::string& path, Kind kind) {
  if (!isRoot(path)) {
    const std::string parent = parentOf(path);
    const auto found = entries_.find(parent);
    if (found == entries_.end() || found->second.kind != Kind::directory)
      place(parent, Kind::directory);
  }
  Entry& entry = entries_[path];
  // An existing folder keeps its inode; the inode test tells it from an entry that the line above
  // has just made. Anything else starts afresh with a new inode, no bytes and no changes.
  if (kind == Kind::directory && entry.kind == Kind::directory && entry.inode != 0) return entry;
  entry = Entry{kind, {}, nextInode_++, 0};
  return entry;
}

void MemoryFileSystem::addDirectory(const std::string& path) {
  place(normal(path), Kind::directory);
}

void MemoryFileSystem::addFile(const std::string& path, std::string bytes) {
  place(normal(path), Kind::file).bytes = std::move(bytes);
}

void MemoryFileSystem::addDevice(const std::string& path) { place(normal(path), Kind::device); }

// For a device this gives the bytes written to it so far. The pointer leads into the live entry,
// so later writes show through it.
const std::string* MemoryFileSystem::file(const std::string& path) const {
  const auto found = entries_.find(normal(path));
  if (found == entries_.end() || found->second.kind == Kind::directory) return nullptr;
  return &found->second.bytes;
}

std::size_t MemoryFileSystem::changes(const std::string& path) const {
  const auto found = entries_.find(normal(path));
  return found == entries_.end() ? 0 : found->second.changes;
}

bool MemoryFileSystem::lockedAgainst(const std::string& path, bool writing) const {
  for (const auto& [handle, open] : handles_) {
    // Any number of readers may share a file, but a writer tolerates no other handle on it.
    // Callers ask this for ordinary files only, which leaves devices unlocked.
    if (open.path == path && (writing || open.writing)) return true;
  }
  return false;
}

// Aborts on an unknown handle, so a second close or a use after close stops the run at that call.
// Handle numbers only go up, so a closed number does not come back for another file.
MemoryFileSystem::Open& MemoryFileSystem::openOf(FileHandle handle, const char* call) {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) {
    std::fprintf(stderr, "MemoryFileSystem: %s on handle %d, which is not open\n", call, handle);
    std::abort();
  }
  return open->second;
}

void MemoryFileSystem::fillStatus(const Entry& entry, FileStatus* status) {
  *status = FileStatus{};
  status->isDirectory = entry.kind == Kind::directory;
  status->isCharDevice = entry.kind == Kind::device;
  status->isRegular = entry.kind == Kind::file;
  // All entries are on one device, so the inode alone tells them apart.
  status->device = 1;
  status->inode = entry.inode;
}

FileFailure MemoryFileSystem::openForReading(const std::string& path, FileHandle* handle) {
  const std::string name = normal(path);
  Entry* entry = nullptr;
  if (const FileFailure failure = lookUp(name, &entry); failure != FileFailure::none)
    return failure;
  // A folder passes and gets a handle; the refusal comes from read, as isFolder.
  if (entry->kind == Kind::file && lockedAgainst(name, false)) return FileFailure::sharingConflict;
  *handle = nextHandle_++;
  handles_[*handle] = Open{name, false, 0};
  return FileFailure::none;
}

FileFailure MemoryFileSystem::openForWriting(const std::string& path, bool create,
                                             FileHandle* handle) {
  const std::string name = normal(path);
  Entry* entry = nullptr;
  FileFailure failure = lookUp(name, &entry);
  if (failure == FileFailure::notFound && create && !isRoot(name)) {
    // Created only in a folder that stands.
    Entry* parent = nullptr;
    if (lookUp(parentOf(name), &parent) != FileFailure::none) return failure;
    if (parent->kind != Kind::directory) return FileFailure::noSuchFolder;
    entry = &place(name, Kind::file);
    failure = FileFailure::none;
  }
  if (failure != FileFailure::none) return failure;
  if (entry->kind == Kind::directory) return FileFailure::isFolder;
  if (entry->kind == Kind::file && lockedAgainst(name, true)) return FileFailure::sharingConflict;
  *handle = nextHandle_++;
  handles_[*handle] = Open{name, true, 0};
  return FileFailure::none;
}

FileFailure MemoryFileSystem::read(FileHandle handle, void* buffer, std::size_t size,
                                   std::size_t* got) {
  *got = 0;
  Open& open = openOf(handle, "read");
  // A handle opened for writing cannot read, and write refuses a reading handle in the same way.
  if (open.writing) return FileFailure::other;
  const Entry& entry = entries_.at(open.path);
  if (entry.kind == Kind::directory) return FileFailure::isFolder;
  if (entry.kind == Kind::device) return FileFailure::none;
  // The comparison keeps the unsigned subtraction from wrapping when addFile has put a shorter
  // file under an open handle.
  const std::size_t left = open.offset < entry.bytes.size() ? entry.bytes.size() - open.offset : 0;
  std::size_t n = size < left ? size : left;
  // Limits one call to readChunk bytes, so a caller must go on until *got is 0. With 10 bytes left
  // and a chunk of 4, the reads give 4, 4, 2 and then 0.
  if (n > readChunk) n = readChunk;
  if (n > 0) std::memcpy(buffer, entry.bytes.data() + open.offset, n);
  open.offset += n;
  bytesRead += n;
  *got = n;
  return FileFailure::none;
}

FileFailure MemoryFileSystem::write(FileHandle handle, const void* bytes, std::size_t size,
                                    std::size_t* written) {
  *written = 0;
  Open& open = openOf(handle, "write");
  if (!open.writing) return FileFailure::other;
  Entry& entry = entries_.at(open.path);
  const char* from = static_cast<const char*>(bytes);
  ++entry.changes;
  if (entry.kind == Kind::device) {
    // A device has no position: its output is appended and the offset stays at 0.
    entry.bytes.append(from, size);
  } else {
    // Grows the file only when the block reaches past its end. Writing 3 bytes at offset 4 of a
    // 10-byte file leaves the size at 10 and the tail intact.
    if (entry.bytes.size() < open.offset + size) entry.bytes.resize(open.offset + size);
    if (size > 0) std::memcpy(entry.bytes.data() + open.offset, from, size);
    open.offset += size;
  }
  *written = size;
  return FileFailure::none;
}

FileFailure MemoryFileSystem::truncate(FileHandle handle) {
  Open& open = openOf(handle, "truncate");
  Entry& entry = entries_.at(open.path);
  if (!open.writing || entry.kind != Kind::file) return FileFailure::other;
  // Counted even when there is nothing to cut, so changes() tells of calls, not of altered bytes.
  ++entry.changes;
  if (entry.bytes.size() > open.offset) entry.bytes.resize(open.offset);
  return FileFailure::none;
}

FileFailure MemoryFileSystem::close(FileHandle handle) {
  // Called for its check alone, since erase would silently accept an unknown handle.
  openOf(handle, "close");
  handles_.erase(handle);
  return FileFailure::none;
}

FileFailure MemoryFileSystem::status(FileHandle handle, FileStatus* status) {
  fillStatus(entries_.at(openOf(handle, "status").path), status);
  return FileFailure::none;
}

FileFailure MemoryFileSystem::statusOfPath(const std::string& path, FileStatus* status) {
  Entry* entry = nullptr;
  if (const FileFailure failure = lookUp(normal(path), &entry); failure != FileFailure::none)
    return failure;
  fillStatus(*entry, status);
  return FileFailure::none;
}

FileFailure MemoryFileSystem::listDirectory(const std::string& path,
                                            std::vector<std::string>* names) {
  names->clear();
  const std::string name = normal(path);
  Entry* entry = nullptr;
  if (const FileFailure failure = lookUp(name, &entry); failure != FileFailure::none)
    return failure;
  if (entry->kind != Kind::directory) return FileFailure::noSuchFolder;
  const std::string prefix = isRoot(name) ? name : name + "/";
  // Paths with the same prefix lie together in the map, so the scan ends at the first that
  // differs. With "/A/B", "/A/B/C" and "/A/D", listing "/A" gives B and D; "B/C" still holds a
  // slash and is passed over.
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

}  // namespace folvane

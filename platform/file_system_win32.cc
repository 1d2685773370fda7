// The host file system on Windows: Win32 file handles, no buffering of its
// own (the file channels keep the buffers).
//
// Paths arrive as "X:/folder/name" in code page 437 bytes. Each is opened
// as the long path "\\?\X:\folder\name", so that no name is taken for a
// device ("NUL", "CON", "COM1" are ordinary files there), no trailing dot or
// blank is dropped and no length limit of 260 applies.
//
// Sharing stands for locking: the log is opened so that others may still
// read and write it (a board appends to its log while the report is made),
// the report with no sharing at all, so that a file another program holds
// open, or a second run's log or report, is a sharing conflict.
//
// Every failure is GetLastError's code turned into its kind, in one
// function (failureOf).
#include <windows.h>

#include <string>

#include "platform/file_system.h"
#include "platform/text_win32.h"

namespace folvane {
namespace {

// Not in every SDK's headers: "the specified device does not exist".
constexpr DWORD kNoSuchDevice = 433;

HANDLE handleOf(FileHandle handle) { return LongToHandle(handle); }

// The kind of a failure that GetLastError reported.
FileFailure failureOf(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return FileFailure::none;
    case ERROR_FILE_NOT_FOUND:
      return FileFailure::notFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return FileFailure::noSuchFolder;
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_ACCESS:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return FileFailure::accessRefused;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return FileFailure::sharingConflict;
    case ERROR_WRITE_PROTECT:
      return FileFailure::writeProtected;
    case ERROR_TOO_MANY_OPEN_FILES:
      return FileFailure::tooManyOpenFiles;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
    case ERROR_CANNOT_MAKE:  // a full directory
      return FileFailure::noSpace;
    case ERROR_NOT_READY:
      return FileFailure::noMedium;
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRONG_DISK:
    case ERROR_UNRECOGNIZED_MEDIA:
      return FileFailure::mediaError;
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return FileFailure::deviceError;
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case kNoSuchDevice:
      return FileFailure::noDevice;
    case ERROR_OPERATION_ABORTED:  // a read cut short by Ctrl-C (CancelSynchronousIo)
      return FileFailure::interrupted;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return FileFailure::outOfMemory;
    default:
      return FileFailure::other;
  }
}

// The failure of the call that just failed. A path on a drive that does not
// exist is a missing unit, not a missing folder.
FileFailure lastFailure(const std::wstring& path = {}) {
  const DWORD error = GetLastError();
  if ((error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND) && path.size() >= 7 &&
      path.compare(0, 4, L"\\\\?\\") == 0 && path[5] == L':') {
    const wchar_t root[] = {path[4], L':', L'\\', L'\0'};
    if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) return FileFailure::noDevice;
  }
  return failureOf(error);
}

// "X:/a//b/" as "\\?\X:\a\b"; a path in any other form keeps its own. The
// long form takes the path as it stands, so repeated and trailing
// separators go here.
std::wstring longPath(const std::string& path) {
  const std::wstring given = wideFromBytes(path);
  std::wstring wide;
  for (wchar_t c : given) {
    if (c == L'/') c = L'\\';
    if (c == L'\\' && !wide.empty() && wide.back() == L'\\') continue;
    wide.push_back(c);
  }
  if (wide.size() > 3 && wide.back() == L'\\') wide.pop_back();
  if (wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\') wide.insert(0, L"\\\\?\\");
  return wide;
}

FileFailure fillStatus(HANDLE handle, FileStatus* status) {
  const DWORD type = GetFileType(handle);
  *status = FileStatus{};
  if (type == FILE_TYPE_CHAR) {
    status->isCharDevice = true;
    return FileFailure::none;
  }
  if (type != FILE_TYPE_DISK) return FileFailure::none;  // a pipe: neither a file nor a device
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return lastFailure();
  status->isDirectory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  status->isRegular = !status->isDirectory;
  // The same file, whatever name reached it: its volume and its index there.
  status->device = info.dwVolumeSerialNumber;
  status->inode = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  return FileFailure::none;
}

class WindowsFileSystem final : public FileSystem {
 public:
  FileFailure openForReading(const std::string& path, FileHandle* handle) override {
    return openWith(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, handle);
  }

  FileFailure openForWriting(const std::string& path, bool create, FileHandle* handle) override {
    // Never truncated here: the previous content goes only when the first
    // block is written.
    const FileFailure opened =
        openWith(path, GENERIC_WRITE, 0, create ? OPEN_ALWAYS : OPEN_EXISTING, handle);
    if (opened != FileFailure::none) return opened;
    // Windows refuses to open a read-only file for writing; asked again of
    // the open file for hosts that let some users do it all the same.
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handleOf(*handle)) == FILE_TYPE_DISK &&
        GetFileInformationByHandle(handleOf(*handle), &info) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) ==
            FILE_ATTRIBUTE_READONLY) {
      CloseHandle(handleOf(*handle));
      return FileFailure::accessRefused;
    }
    return FileFailure::none;
  }

  FileFailure read(FileHandle handle, void* buffer, std::size_t size, std::size_t* got) override {
    *got = 0;
    DWORD n = 0;
    const DWORD ask = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (ReadFile(handleOf(handle), buffer, ask, &n, nullptr)) {
      *got = n;
      return FileFailure::none;
    }
    const DWORD error = GetLastError();
    // A pipe whose writer has gone, or the end of a file: no more data.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return FileFailure::none;
    return failureOf(error);
  }

  FileFailure write(FileHandle handle, const void* bytes, std::size_t size,
                    std::size_t* written) override {
    *written = 0;
    const char* from = static_cast<const char*>(bytes);
    while (*written < size) {
      const std::size_t left = size - *written;
      const DWORD ask = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
      DWORD n = 0;
      if (!WriteFile(handleOf(handle), from + *written, ask, &n, nullptr)) {
        *written += n;
        return lastFailure();
      }
      // A write that stores nothing without an error would repeat forever.
      if (n == 0) return FileFailure::none;
      *written += n;
    }
    return FileFailure::none;
  }

  // Written as by write: a pipe or a device here is not asked whether it
  // takes the bytes at once.
  FileFailure writeWithoutWaiting(FileHandle handle, const void* bytes, std::size_t size,
                                  std::size_t* written) override {
    return write(handle, bytes, size, written);
  }

  FileFailure truncate(FileHandle handle) override {
    if (!SetEndOfFile(handleOf(handle))) return lastFailure();
    return FileFailure::none;
  }

  FileFailure close(FileHandle handle) override {
    if (!CloseHandle(handleOf(handle))) return lastFailure();
    return FileFailure::none;
  }

  FileFailure status(FileHandle handle, FileStatus* status) override {
    return fillStatus(handleOf(handle), status);
  }

  FileFailure statusOfPath(const std::string& path, FileStatus* status) override {
    // Opened for no access at all, which needs no sharing from the file's
    // holders; a folder needs backup semantics to be opened.
    const std::wstring wide = longPath(path);
    const HANDLE handle =
        CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastFailure(wide);
    const FileFailure failure = fillStatus(handle, status);
    CloseHandle(handle);
    return failure;
  }

  FileFailure listDirectory(const std::string& path, std::vector<std::string>* names) override {
    names->clear();
    std::wstring pattern = longPath(path);
    if (!pattern.empty() && pattern.back() != L'\\') pattern.push_back(L'\\');
    pattern.push_back(L'*');
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
      // An empty folder (even its root) has no entry at all.
      const FileFailure failure = lastFailure(pattern);
      return failure == FileFailure::notFound ? FileFailure::none : failure;
    }
    FileFailure failure = FileFailure::none;
    for (;;) {
      const std::wstring_view name = entry.cFileName;
      if (name != L"." && name != L"..") names->push_back(bytesFromWide(name));
      if (!FindNextFileW(find, &entry)) {
        if (GetLastError() != ERROR_NO_MORE_FILES) failure = lastFailure();
        break;
      }
    }
    FindClose(find);
    return failure;
  }

  FileFailure currentDirectory(std::string* path) override {
    DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0) return lastFailure();
    std::wstring wide(size, L'\0');
    size = GetCurrentDirectoryW(size, wide.data());
    if (size == 0 || size >= wide.size()) return lastFailure();
    wide.resize(size);
    if (wide.compare(0, 4, L"\\\\?\\") == 0) wide.erase(0, 4);
    std::string bytes = bytesFromWide(wide);
    for (char& c : bytes) {
      if (c == '\\') c = '/';
    }
    if (bytes.size() == 2 && bytes[1] == ':') bytes.push_back('/');
    *path = std::move(bytes);
    return FileFailure::none;
  }

 private:
  static FileFailure openWith(const std::string& path, DWORD access, DWORD sharing,
                              DWORD disposition, FileHandle* handle) {
    const std::wstring wide = longPath(path);
    const HANDLE opened = CreateFileW(wide.c_str(), access, sharing, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return lastFailure(wide);
    *handle = HandleToLong(opened);
    return FileFailure::none;
  }
};

}  // namespace

FileSystem& hostFileSystem() {
  static WindowsFileSystem fs;
  return fs;
}

}  // namespace folvane

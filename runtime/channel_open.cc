#include "runtime/channel_open.h"

#include <memory>
#include <new>
#include <utility>

#include "platform/environment.h"
#include "runtime/drive_map.h"
#include "runtime/file_channel.h"
#include "runtime/file_errors.h"
#include "runtime/file_name.h"
#include "runtime/run_state.h"

namespace folvane {

namespace {

ChannelTable& channels() { return runState().channels; }

FileSystem& currentFileSystem() {
  FileSystem* fs = environment().fileSystem;
  return fs != nullptr ? *fs : hostFileSystem();
}

// The mode's first letter in upper case: error 54 for an empty mode and for
// a letter other than I, O, R, A and B.
char modeLetter(std::string_view mode, const CallSite& site) {
  if (mode.empty()) raiseError(err::badFileMode, site);
  char letter = mode.front();
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (std::string_view("IORAB").find(letter) == std::string_view::npos) {
    raiseError(err::badFileMode, site);
  }
  return letter;
}

// The name made canonical: error 52 for an empty name, 68 for a device
// word (not offered on this host), and the canonical form's own errors.
CanonicalName canonicalOf(std::string_view name, FileSystem& fs, const CallSite& site) {
  if (name.empty()) raiseError(err::badFileNameOrNumber, site);
  if (isDeviceName(name)) raiseError(err::deviceUnavailable, site);
  return canonicalName(name, fs, site);
}

// The mode of a channel under a free number: error 52 for a number outside
// 1..255, 55 for one that has a channel, 54 for the letters R, A and B
// (they pass the mode check, but this program's channels read and write
// sequential text only).
FileMode modeForNumber(char letter, int number, const CallSite& site) {
  if (number < 1 || number > kMaxFileNumber) raiseError(err::badFileNameOrNumber, site);
  if (channels().find(number) != nullptr) raiseError(err::fileAlreadyOpen, site);
  if (letter != 'I' && letter != 'O') raiseError(err::badFileMode, site);
  return letter == 'I' ? FileMode::input : FileMode::output;
}

// Where the canonical name lies on the host. An output name that an open
// disk channel has already, by its canonical name or as the same host file
// under another name (a hard link, a symbolic link, a second spelling),
// raises 55: an output channel must not overwrite an open one.
HostPath resolveName(const CanonicalName& canonical, FileMode mode, FileSystem& fs,
                     const CallSite& site) {
  if (mode == FileMode::output && channels().holdsName(canonical.text)) {
    raiseError(err::fileAlreadyOpen, site);
  }
  if (!driveFolder(canonical.drive, fs)) raiseError(err::deviceUnavailable, site);
  HostPath where = findHostPath(canonical, fs, site);
  if (where.kind == HostPath::Kind::missingPath) raiseError(err::pathNotFound, site);
  // A name that could mean several files opens none of them.
  if (where.kind == HostPath::Kind::ambiguous) raiseError(err::pathFileAccessError, site);
  if (where.kind == HostPath::Kind::noFreeHandle) raiseError(err::tooManyFiles, site);
  if (mode == FileMode::input && where.kind == HostPath::Kind::missingFile) {
    raiseError(err::fileNotFound, site);
  }
  if (mode == FileMode::output && where.kind == HostPath::Kind::found) {
    FileStatus status;
    if (fs.statusOfPath(where.path, &status) == FileFailure::none && channels().holdsFile(status)) {
      raiseError(err::fileAlreadyOpen, site);
    }
  }
  return where;
}

// Opens the host file: an input file for reading, an existing output file
// for writing (its content stays for now), a missing one created. The call
// is made again while a signal cuts it short; a failure raises the number
// its kind gives at that step.
FileHandle openHostFile(const HostPath& where, FileMode mode, FileSystem& fs,
                        const CallSite& site) {
  FileHandle handle = -1;
  FileStep step = FileStep::openInput;
  FileFailure failure;
  if (mode == FileMode::input) {
    failure = untilNotInterrupted([&] { return fs.openForReading(where.path, &handle); }, site);
  } else {
    const bool create = where.kind != HostPath::Kind::found;
    step = create ? FileStep::create : FileStep::openOutput;
    failure =
        untilNotInterrupted([&] { return fs.openForWriting(where.path, create, &handle); }, site);
  }
  if (failure != FileFailure::none) raiseError(fileErrorNumber(failure, step), site);
  return handle;
}

// A file opened but not made a channel is closed before its error leaves.
[[noreturn]] void closeAndRaise(FileSystem& fs, FileHandle handle, int error,
                                const CallSite& site) {
  fs.close(handle);
  raiseError(error, site);
}

// What the host says of the opened file. A directory raises 75; an output
// file that an open channel has already raises 55, checked again on the
// open file because the name may have changed under us.
FileStatus statusOfOpened(FileHandle handle, FileMode mode, FileSystem& fs, const CallSite& site) {
  FileStatus status;
  if (const FileFailure failure = fs.status(handle, &status); failure != FileFailure::none) {
    const FileStep step = mode == FileMode::input ? FileStep::openInput : FileStep::openOutput;
    closeAndRaise(fs, handle, fileErrorNumber(failure, step), site);
  }
  if (status.isDirectory) closeAndRaise(fs, handle, err::pathFileAccessError, site);
  if (mode == FileMode::output && channels().holdsFile(status)) {
    closeAndRaise(fs, handle, err::fileAlreadyOpen, site);
  }
  return status;
}

// The channel of an opened file, with its buffer: a block of a disk file,
// one byte of a device. Error 7 when there is no memory for it.
std::unique_ptr<FileChannel> makeChannel(int number, FileMode mode, FileHandle handle,
                                         const FileStatus& status, Text& name, FileSystem& fs,
                                         const CallSite& site) {
  auto channel = std::unique_ptr<FileChannel>(new (std::nothrow) FileChannel);
  if (!channel) closeAndRaise(fs, handle, err::outOfMemory, site);
  channel->number = static_cast<std::uint8_t>(number);
  channel->mode = mode;
  channel->handle = handle;
  channel->fileSystem = &fs;
  channel->isDevice = status.isCharDevice;
  channel->moreData = true;
  // Only an ordinary file can be cut; a pipe is written as it comes.
  channel->truncatePending = mode == FileMode::output && status.isRegular;
  if (mode == FileMode::output) {
    if (!channel->output.allocate(channel->isDevice ? 1 : kOutputWriteSize)) {
      closeAndRaise(fs, handle, err::outOfMemory, site);
    }
  } else {
    if (!channel->input.allocate(channel->isDevice ? 1 : kInputBlockSize)) {
      closeAndRaise(fs, handle, err::outOfMemory, site);
    }
  }
  try {
    channel->name = std::move(name);
  } catch (const std::bad_alloc&) {
    closeAndRaise(fs, handle, err::outOfMemory, site);
  }
  channel->device = status.device;
  channel->inode = status.inode;
  return channel;
}

}  // namespace

void openFile(std::string_view mode, int number, std::string_view name, CallSite site) {
  const char letter = modeLetter(mode, site);
  FileSystem& fs = currentFileSystem();
  CanonicalName canonical = canonicalOf(name, fs, site);
  const FileMode fileMode = modeForNumber(letter, number, site);
  const HostPath where = resolveName(canonical, fileMode, fs, site);
  const FileHandle handle = openHostFile(where, fileMode, fs, site);
  const FileStatus status = statusOfOpened(handle, fileMode, fs, site);
  channels().add(makeChannel(number, fileMode, handle, status, canonical.text, fs, site));
}

}  // namespace folvane

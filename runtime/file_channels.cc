#include "runtime/file_channels.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>

#include "platform/environment.h"
#include "runtime/file_channel.h"
#include "runtime/file_channels_testing.h"
#include "runtime/file_errors.h"
#include "runtime/file_name.h"

namespace folvane {

// ---------------------------------------------------------------------------
// The channel table.

std::array<std::unique_ptr<FileChannel>, kMaxFileNumber + 1> gChannels;

namespace {

FileSystem& currentFileSystem() {
  FileSystem* fs = environment().fileSystem;
  return fs != nullptr ? *fs : hostFileSystem();
}

// Removes the channel and closes its file; the close's own result is
// returned for the caller to judge.
FileFailure removeChannel(int number) {
  std::unique_ptr<FileChannel> channel = std::move(gChannels[number]);
  if (!channel) return FileFailure::none;
  return channel->fileSystem->close(channel->handle);
}

// ---------------------------------------------------------------------------
// Output.

// How a block is written: waiting for a file that makes the write wait (a
// pipe, a device), or, in a break stop, only what it takes at once.
enum class Waiting : bool { allowed, none };

// Writes the held bytes, cutting away the file's old content first when
// that is still pending. Returns 0 or the error number; a failed channel is
// not touched here. A write that a signal cuts short keeps the bytes not
// yet written as the block, and looks at the terminal's requests: a break
// leaves here with the rest held for the stop; otherwise the rest is
// written. Without waiting, what the file does not take at once is dropped.
int flushBlock(FileChannel& channel, const CallSite& site, Waiting waiting = Waiting::allowed) {
  FileSystem& fs = *channel.fileSystem;
  if (channel.truncatePending) {
    channel.truncatePending = false;
    if (const FileFailure failure = fs.truncate(channel.handle); failure != FileFailure::none) {
      return fileErrorNumber(failure, writeStep(channel.isDevice));
    }
  }
  OutputBuffer& output = channel.output;
  for (;;) {
    const std::size_t size = output.size();
    std::size_t written = 0;
    const FileFailure failure =
        waiting == Waiting::allowed
            ? fs.write(channel.handle, output.data(), size, &written)
            : fs.writeWithoutWaiting(channel.handle, output.data(), size, &written);
    if (failure == FileFailure::interrupted) {
      output.dropFront(std::min(written, size));
      checkTerminalRequests(site);
      continue;
    }
    output.clear();
    if (failure != FileFailure::none) return fileErrorNumber(failure, writeStep(channel.isDevice));
    if (written < size && waiting == Waiting::allowed) {
      return channel.isDevice ? err::deviceIoError : err::diskFull;
    }
    return 0;
  }
}

// Flushes; on a failure the channel is closed and removed (what the host
// stored stays; the failed block is dropped, never written twice) and the
// error is raised.
void flushOrFail(FileChannel& channel, CallSite site) {
  // Each block written is a point where a break is seen; the block stays
  // held for the stop to write out.
  checkTerminalRequests(site);
  if (const int failure = flushBlock(channel, site); failure != 0) {
    removeChannel(channel.number);
    raiseError(failure, site);
  }
}

}  // namespace

// ---------------------------------------------------------------------------

void ChannelBufferDelete::operator()(std::uint8_t* bytes) const noexcept {
  ::operator delete[](bytes, std::align_val_t{kBufferAlignment});
}

void openFile(std::string_view mode, int number, std::string_view name, CallSite site) {
  if (mode.empty()) raiseError(err::badFileMode, site);
  char letter = mode.front();
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (std::string_view("IORAB").find(letter) == std::string_view::npos) {
    raiseError(err::badFileMode, site);
  }

  if (name.empty()) raiseError(err::badFileNameOrNumber, site);
  // The device words are not offered on this host.
  if (isDeviceName(name)) raiseError(err::deviceUnavailable, site);
  FileSystem& fs = currentFileSystem();
  CanonicalName canonical = canonicalName(name, fs, site);

  if (number < 1 || number > kMaxFileNumber) raiseError(err::badFileNameOrNumber, site);
  if (gChannels[number]) raiseError(err::fileAlreadyOpen, site);
  // Random, append and binary files pass the mode check, but this
  // program's channels read and write sequential text only.
  if (letter != 'I' && letter != 'O') raiseError(err::badFileMode, site);
  const FileMode fileMode = letter == 'I' ? FileMode::input : FileMode::output;

  if (fileMode == FileMode::output) {
    for (const auto& open : gChannels) {
      if (open && !open->isDevice && open->name == canonical.text) {
        raiseError(err::fileAlreadyOpen, site);
      }
    }
  }

  // The same file under another name: a hard link, a symbolic link or a
  // second spelling must not let an output channel overwrite an open one.
  const auto sameAsOpen = [](const FileStatus& status) {
    if (status.isCharDevice) return false;
    for (const auto& open : gChannels) {
      if (open && !open->isDevice && open->device == status.device && open->inode == status.inode) {
        return true;
      }
    }
    return false;
  };

  if (!driveFolder(canonical.drive, fs)) raiseError(err::deviceUnavailable, site);
  const HostPath where = findHostPath(canonical, fs, site);
  if (where.kind == HostPath::Kind::missingPath) raiseError(err::pathNotFound, site);
  // A name that could mean several files opens none of them.
  if (where.kind == HostPath::Kind::ambiguous) raiseError(err::pathFileAccessError, site);
  if (where.kind == HostPath::Kind::noFreeHandle) raiseError(err::tooManyFiles, site);

  FileHandle handle = -1;
  if (fileMode == FileMode::input) {
    if (where.kind == HostPath::Kind::missingFile) raiseError(err::fileNotFound, site);
    if (const FileFailure failure =
            untilNotInterrupted([&] { return fs.openForReading(where.path, &handle); }, site);
        failure != FileFailure::none) {
      raiseError(fileErrorNumber(failure, FileStep::openInput), site);
    }
  } else if (where.kind == HostPath::Kind::found) {
    FileStatus status;
    if (fs.statusOfPath(where.path, &status) == FileFailure::none && sameAsOpen(status)) {
      raiseError(err::fileAlreadyOpen, site);
    }
    if (const FileFailure failure = untilNotInterrupted(
            [&] { return fs.openForWriting(where.path, false, &handle); }, site);
        failure != FileFailure::none) {
      raiseError(fileErrorNumber(failure, FileStep::openOutput), site);
    }
  } else {
    if (const FileFailure failure =
            untilNotInterrupted([&] { return fs.openForWriting(where.path, true, &handle); }, site);
        failure != FileFailure::none) {
      raiseError(fileErrorNumber(failure, FileStep::create), site);
    }
  }

  const FileStep openStep =
      fileMode == FileMode::input ? FileStep::openInput : FileStep::openOutput;
  const auto fail = [&](int failure) {
    fs.close(handle);
    raiseError(failure, site);
  };
  FileStatus status;
  if (const FileFailure failure = fs.status(handle, &status); failure != FileFailure::none) {
    fail(fileErrorNumber(failure, openStep));
  }
  if (status.isDirectory) fail(err::pathFileAccessError);
  // Checked again on the open file: the name may have changed under us.
  if (fileMode == FileMode::output && sameAsOpen(status)) fail(err::fileAlreadyOpen);

  auto channel = std::unique_ptr<FileChannel>(new (std::nothrow) FileChannel);
  if (!channel) fail(err::outOfMemory);
  channel->number = static_cast<std::uint8_t>(number);
  channel->mode = fileMode;
  channel->handle = handle;
  channel->fileSystem = &fs;
  channel->isDevice = status.isCharDevice;
  channel->moreData = true;
  // Only an ordinary file can be cut; a pipe is written as it comes.
  channel->truncatePending = fileMode == FileMode::output && status.isRegular;
  if (fileMode == FileMode::output) {
    if (!channel->output.allocate(channel->isDevice ? 1 : kOutputWriteSize)) {
      fail(err::outOfMemory);
    }
  } else {
    channel->bufferSize = channel->isDevice ? 1 : kInputBlockSize;
    channel->buffer.reset(new (std::align_val_t{kBufferAlignment}, std::nothrow)
                              std::uint8_t[channel->bufferSize + kPadding]());
    if (!channel->buffer) fail(err::outOfMemory);
  }
  try {
    channel->name = std::move(canonical.text);
  } catch (const std::bad_alloc&) {
    fail(err::outOfMemory);
  }
  channel->device = status.device;
  channel->inode = status.inode;
  gChannels[number] = std::move(channel);
}

void writeByte(int number, std::uint8_t byte, CallSite site) {
  FileChannel& channel = channelOfMode(number, FileMode::output, site);
  if (byte == 26 && channel.isDevice) return;
  if (channel.output.room() == 0) flushOrFail(channel, site);
  channel.output.appendByte(byte);
}

namespace {

// writeBytes past its common case: a device, or a block to write on the way.
[[gnu::noinline]] std::uint8_t writeBytesSlowly(FileChannel& channel, std::string_view bytes,
                                                CallSite site) {
  OutputBuffer& output = channel.output;
  if (channel.isDevice) {
    for (char c : bytes) writeByte(channel.number, static_cast<std::uint8_t>(c), site);
    return output.column();
  }
  while (!bytes.empty()) {
    if (output.room() == 0) flushOrFail(channel, site);
    const std::string_view piece = bytes.substr(0, output.room());
    output.append(piece);
    bytes.remove_prefix(piece.size());
  }
  return output.column();
}

}  // namespace

std::uint8_t writeBytes(int number, std::string_view bytes, CallSite site) {
  FileChannel& channel = channelOfMode(number, FileMode::output, site);
  // Most writes fit in the block being filled: one copy, no flush. A block
  // that they fill exactly is written when the next byte arrives.
  if (!channel.isDevice && bytes.size() <= channel.output.room()) {
    channel.output.append(bytes);
    return channel.output.column();
  }
  return writeBytesSlowly(channel, bytes, site);
}

std::uint8_t writeBlanks(int number, std::size_t count, CallSite site) {
  FileChannel& channel = channelOfMode(number, FileMode::output, site);
  OutputBuffer& output = channel.output;
  if (channel.isDevice) {
    for (; count > 0; --count) writeByte(number, ' ', site);
    return output.column();
  }
  while (count > output.room()) {
    if (output.room() == 0) flushOrFail(channel, site);
    const std::size_t n = std::min<std::size_t>(count, output.room());
    output.appendBlanks(n);
    count -= n;
  }
  output.appendBlanks(count);
  return output.column();
}

namespace {

// writeLine past its common case: a device, or a block to write on the way.
[[gnu::noinline]] void writeLineSlowly(FileChannel& channel, std::string_view bytes,
                                       CallSite site) {
  writeBytes(channel.number, bytes, site);
  writeBytes(channel.number, "\r\n", site);
}

}  // namespace

void writeLine(int number, std::string_view bytes, CallSite site) {
  FileChannel& channel = channelOfMode(number, FileMode::output, site);
  // Mostly both fit in the buffer: one copy.
  if (!channel.isDevice && bytes.size() + 2 <= channel.output.room()) {
    channel.output.appendLine(bytes);
    return;
  }
  writeLineSlowly(channel, bytes, site);
}

std::uint8_t writeBytesToZone(int number, std::string_view bytes, int zoneWidth, CallSite site) {
  return writeEachToZone(number, std::span(&bytes, 1), zoneWidth, site);
}

namespace {

// Whether the items of a run to zones of this width may be stored in the
// buffer (room permitting) rather than written as the item and its blanks.
bool zonesStored(const FileChannel& channel, int zoneWidth) {
  return !channel.isDevice && zoneWidth >= 1 && zoneWidth <= ZoneStep::kMaxWidth;
}

// writeEachToZone for every other run, from its first item that the common
// case left.
[[gnu::noinline]] std::uint8_t writeEachToZoneSlowly(FileChannel& channel,
                                                     std::span<const std::string_view> items,
                                                     int zoneWidth, CallSite site) {
  OutputBuffer& output = channel.output;
  const bool stored = zonesStored(channel, zoneWidth);
  const ZoneStep zone(stored ? zoneWidth : 1);
  for (const std::string_view bytes : items) {
    // Mostly the item and its blanks fit in the buffer.
    if (stored && bytes.size() + OutputBuffer::kZoneRoom <= output.room()) {
      output.appendToZone(bytes, zone);
      continue;
    }
    // A write of the buffer on the way, or a device: the channel stays the
    // same object unless a write fails, and then the error leaves here.
    const std::uint8_t column = writeBytes(channel.number, bytes, site);
    writeBlanks(channel.number, static_cast<std::size_t>(zoneWidth - column % zoneWidth), site);
  }
  return output.column();
}

}  // namespace

std::uint8_t writeEachToZone(int number, std::span<const std::string_view> items, int zoneWidth,
                             CallSite site) {
  FileChannel& channel = channelOfMode(number, FileMode::output, site);
  std::size_t done = 0;
  if (zonesStored(channel, zoneWidth)) {
    done = channel.output.appendShortPlainToZone(items, ZoneStep(zoneWidth));
    if (done == items.size()) return channel.output.column();
  }
  return writeEachToZoneSlowly(channel, items.subspan(done), zoneWidth, site);
}

void endOutputStatement(int number, CallSite site) {
  FileChannel& channel = openChannel(number, site);
  if (channel.mode == FileMode::output && channel.isDevice && channel.output.size() > 0) {
    flushOrFail(channel, site);
  }
}

void flushFile(int number, CallSite site) {
  FileChannel& channel = channelOfMode(number, FileMode::output, site);
  if (channel.output.size() > 0) flushOrFail(channel, site);
}

bool channelInfo(int number, ChannelInfo* info) noexcept {
  if (number < 1 || number > kMaxFileNumber || !gChannels[number]) return false;
  const FileChannel& channel = *gChannels[number];
  *info = ChannelInfo{channel.mode, channel.isDevice, channel.output.column(), channel.width};
  return true;
}

const FileChannel* findChannel(int number) noexcept {
  if (number < 1 || number > kMaxFileNumber) return nullptr;
  return gChannels[number].get();
}

namespace {

// closeAll and closeAllWithoutWaiting.
void closeEvery(const CallSite& site, Waiting waiting) {
  for (int number = 1; number <= kMaxFileNumber; ++number) {
    if (!gChannels[number]) continue;
    FileChannel& channel = *gChannels[number];
    int failure = 0;
    // An output file that received no byte keeps its previous content: it
    // is cut only when real bytes are written.
    if (channel.mode == FileMode::output && channel.output.size() > 0) {
      failure = flushBlock(channel, site, waiting);
    }
    const bool output = channel.mode == FileMode::output;
    const bool device = channel.isDevice;
    const FileFailure closeFailure = removeChannel(number);
    // A host that reports a failure only at the close (a network disk) has
    // lost output bytes.
    if (failure == 0 && output && closeFailure != FileFailure::none) {
      failure = fileErrorNumber(closeFailure, writeStep(device));
    }
    if (failure != 0) raiseError(failure, site);
  }
}

}  // namespace

void closeAll(CallSite site) { closeEvery(site, Waiting::allowed); }

void closeAllWithoutWaiting(CallSite site) { closeEvery(site, Waiting::none); }

void resetChannels() noexcept {
  for (auto& channel : gChannels) {
    if (channel) channel->fileSystem->close(channel->handle);
    channel.reset();
  }
}

}  // namespace folvane

#include "runtime/file_channels.h"

#include <algorithm>
#include <memory>
#include <span>

#include "runtime/file_channel.h"
#include "runtime/file_channels_testing.h"
#include "runtime/file_errors.h"
#include "runtime/run_state.h"

namespace folvane {

namespace {

ChannelTable& channels() { return runState().channels; }

// Removes the channel and closes its file; the close's own result is
// returned for the caller to judge.
FileFailure removeChannel(int number) {
  std::unique_ptr<FileChannel> channel = channels().take(number);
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
  const FileChannel* found = channels().find(number);
  if (found == nullptr) return false;
  const FileChannel& channel = *found;
  *info = ChannelInfo{channel.mode, channel.isDevice, channel.output.column(), channel.width};
  return true;
}

const FileChannel* findChannel(int number) noexcept { return channels().find(number); }

namespace {

// closeAll and closeAllWithoutWaiting.
void closeEvery(const CallSite& site, Waiting waiting) {
  for (int number = 1; number <= kMaxFileNumber; ++number) {
    FileChannel* found = channels().find(number);
    if (found == nullptr) continue;
    FileChannel& channel = *found;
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

}  // namespace folvane

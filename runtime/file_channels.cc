#include "runtime/file_channels.h"

#include <algorithm>
#include <array>
#include <cstring>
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

// Keeps the bytes of the held block from `done` on as the block.
void keepRest(FileChannel& channel, std::size_t done) {
  const std::size_t rest = channel.bufferPos - done;
  if (done > 0 && rest > 0) std::memmove(channel.buffer.get(), channel.buffer.get() + done, rest);
  channel.bufferPos = static_cast<std::uint32_t>(rest);
}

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
  for (;;) {
    const std::size_t size = channel.bufferPos;
    std::size_t written = 0;
    const FileFailure failure =
        waiting == Waiting::allowed
            ? fs.write(channel.handle, channel.buffer.get(), size, &written)
            : fs.writeWithoutWaiting(channel.handle, channel.buffer.get(), size, &written);
    if (failure == FileFailure::interrupted) {
      keepRest(channel, std::min(written, size));
      checkTerminalRequests(site);
      continue;
    }
    channel.bufferPos = 0;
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

// closeAll and closeAllWithoutWaiting.
void closeEvery(const CallSite& site, Waiting waiting) {
  for (int number = 1; number <= kMaxFileNumber; ++number) {
    if (!gChannels[number]) continue;
    FileChannel& channel = *gChannels[number];
    int failure = 0;
    // An output file that received no byte keeps its previous content: it
    // is cut only when real bytes are written.
    if (channel.mode == FileMode::output && channel.bufferPos > 0) {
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

// The column after one byte: bytes of 32 and above move it on, a CR sets
// it to 0, every other byte leaves it. The 8-bit column wraps.
constexpr std::uint8_t columnAfter(std::uint8_t column, std::uint8_t byte) {
  return byte == '\r' ? 0 : static_cast<std::uint8_t>(column + (byte >= 32 ? 1 : 0));
}

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;
constexpr std::uint64_t kEightBlanks = 0x2020202020202020u;
// Blanks stored at once for a zone; they may run into the buffer's padding.
constexpr std::size_t kBlankGroup = 16;
static_assert(kPadding >= kBlankGroup);

// 32 blanks, stored as they are.
constexpr std::uint64_t kBlankWords[4] = {kEightBlanks, kEightBlanks, kEightBlanks, kEightBlanks};
static_assert(sizeof kBlankWords == 2 * kBlankGroup);

// Nonzero exactly when some byte of the group is below 32.
constexpr std::uint64_t controlBytesIn(std::uint64_t group) {
  return (group - 32 * kOnes) & ~group & kHighBits;
}

// The column after n bytes stored at `stored` in a channel's buffer, from
// the column before them. Eight bytes at a time: a group without a byte
// below 32 moves the column on by eight; only the other groups go byte by
// byte. The last group is read whole (the buffer's padding follows it), its
// bytes past n taken as blanks.
std::uint8_t columnAfterStored(std::uint8_t column, const std::uint8_t* stored, std::size_t n) {
  const std::uint8_t* p = stored;
  for (; n > 0; p += 8, n -= std::min<std::size_t>(n, 8)) {
    std::uint64_t group;
    std::memcpy(&group, p, 8);
    const std::size_t count = std::min<std::size_t>(n, 8);
    if (count < 8) {
      const std::uint64_t kept = (std::uint64_t{1} << (8 * count)) - 1;
      group = (group & kept) | (kEightBlanks & ~kept);
    }
    if (controlBytesIn(group) == 0) {
      column = static_cast<std::uint8_t>(column + count);
    } else {
      for (std::size_t i = 0; i < count; ++i) column = columnAfter(column, p[i]);
    }
  }
  return column;
}

// Copies sizeof(Word) <= n <= 2 * sizeof(Word) bytes as two words that
// overlap: no library call for a size known only now. Returns true when a
// byte copied is below 32, told from the two words: every byte copied is in
// one of them, and reading the stored bytes back across the two stores
// would wait for both.
template <typename Word>
inline bool copyAsTwoWords(std::uint8_t* to, const char* from, std::size_t n) {
  Word head;
  Word tail;
  std::memcpy(&head, from, sizeof head);
  std::memcpy(&tail, from + n - sizeof tail, sizeof tail);
  std::memcpy(to, &head, sizeof head);
  std::memcpy(to + n - sizeof tail, &tail, sizeof tail);
  if constexpr (sizeof(Word) == 8) {
    return (controlBytesIn(head) | controlBytesIn(tail)) != 0;
  } else {
    return controlBytesIn(head | (std::uint64_t{tail} << 32)) != 0;
  }
}

// Copies n <= 16 bytes; returns true when one of them is below 32.
inline bool copyShort(std::uint8_t* to, const char* from, std::size_t n) {
  if (n >= 8) return copyAsTwoWords<std::uint64_t>(to, from, n);
  if (n >= 4) return copyAsTwoWords<std::uint32_t>(to, from, n);
  bool control = false;
  for (std::size_t i = 0; i < n; ++i) {
    to[i] = static_cast<std::uint8_t>(from[i]);
    control |= to[i] < 32;
  }
  return control;
}

// The longest copy made without a library call.
constexpr std::size_t kSmallCopy = 32;

// Copies n <= 32 bytes; returns true when one of them is below 32. Past 16
// bytes, as two 16-byte pieces that overlap, kept as words for the test.
inline bool copySmall(std::uint8_t* to, const char* from, std::size_t n) {
  if (n <= 16) return copyShort(to, from, n);
  std::uint64_t words[4];
  std::memcpy(&words[0], from, 16);
  std::memcpy(&words[2], from + n - 16, 16);
  std::memcpy(to, &words[0], 16);
  std::memcpy(to + n - 16, &words[2], 16);
  return (controlBytesIn(words[0]) | controlBytesIn(words[1]) | controlBytesIn(words[2]) |
          controlBytesIn(words[3])) != 0;
}

// storeBytes for a long text, or one with a control byte.
[[gnu::noinline]] void storeBytesAtLength(FileChannel& channel, std::uint8_t* at,
                                          std::string_view bytes) {
  std::memcpy(at, bytes.data(), bytes.size());
  channel.column = columnAfterStored(channel.column, at, bytes.size());
}

// Appends bytes that fit in the rest of the buffer.
inline void storeBytes(FileChannel& channel, std::string_view bytes) {
  std::uint8_t* const at = channel.buffer.get() + channel.bufferPos;
  channel.bufferPos += static_cast<std::uint32_t>(bytes.size());
  // Most texts of a report line are short, and have no control byte: they
  // go without a call, so that writeBytes needs no frame of its own.
  if (bytes.size() <= kSmallCopy && !copySmall(at, bytes.data(), bytes.size())) {
    channel.column = static_cast<std::uint8_t>(channel.column + bytes.size());
    return;
  }
  storeBytesAtLength(channel, at, bytes);
}

// The zone advance from a column: the blanks (1 to width) to the next
// multiple of the width. The remainder comes from a multiply by a rounded-up
// inverse, not a division: a run of file names is a chain of these steps,
// each waiting for the column the one before left.
class ZoneStep {
 public:
  // width: 1 to 16.
  explicit constexpr ZoneStep(int width)
      : width_(static_cast<std::uint32_t>(width)), inverse_(kInverses[width_]) {}
  constexpr std::uint32_t blanksFrom(std::uint8_t column) const {
    const std::uint32_t quotient = (column * inverse_) >> 16;
    return width_ - (column - quotient * width_);
  }

 private:
  // Looked up, not divided: a division would hold up the first item of a run.
  static constexpr std::array<std::uint32_t, kBlankGroup + 1> kInverses = [] {
    std::array<std::uint32_t, kBlankGroup + 1> inverses{};
    for (std::uint32_t width = 1; width <= kBlankGroup; ++width) {
      inverses[width] = 65536 / width + 1;
    }
    return inverses;
  }();

  std::uint32_t width_;
  std::uint32_t inverse_;
};

// Exact for every 8-bit column: the inverse's excess times 255 stays below
// 1 / width, so the quotient never reaches the next whole number.
constexpr bool zoneStepsExact() {
  for (int width = 1; width <= static_cast<int>(kBlankGroup); ++width) {
    const ZoneStep step(width);
    for (int column = 0; column < 256; ++column) {
      const auto c = static_cast<std::uint8_t>(column);
      if (step.blanksFrom(c) != static_cast<std::uint32_t>(width - column % width)) return false;
    }
  }
  return true;
}
static_assert(zoneStepsExact());

// The end of what a channel's buffer holds, kept apart from the channel
// while a run of items is stored: the stores into the buffer's bytes could
// otherwise change the channel's own fields, for all the compiler knows, and
// each item would wait to read them back.
struct BufferEnd {
  std::uint32_t pos;
  std::uint8_t column;
};

// Moves the end past an item of n bytes that left the column `column`, and
// past its zone's blanks, which stand after it already.
inline void passItemAndZone(BufferEnd& end, std::size_t n, std::uint8_t column,
                            const ZoneStep& zone) {
  const std::uint32_t blanks = zone.blanksFrom(column);
  end.pos += static_cast<std::uint32_t>(n) + blanks;
  end.column = static_cast<std::uint8_t>(column + blanks);
}

// An item of at most 16 bytes with room for it and its zone's blanks (into
// the padding at worst): the 32 bytes from the end become blanks, and the
// item is copied over the first of them, so the blanks of the zone are the
// ones after it. False, with the end where it was, when a byte of the item
// is below 32: the bytes stand there, but the column is still to be found.
inline bool storePlainShortToZone(std::uint8_t* buffer, BufferEnd& end, std::string_view bytes,
                                  const ZoneStep& zone) {
  static_assert(kPadding >= 2 * kBlankGroup);
  std::uint8_t* const at = buffer + end.pos;
  std::memcpy(at, kBlankWords, sizeof kBlankWords);
  if (copyShort(at, bytes.data(), bytes.size())) return false;
  passItemAndZone(end, bytes.size(), static_cast<std::uint8_t>(end.column + bytes.size()), zone);
  return true;
}

// The same for any item of at most 16 bytes.
inline void storeShortToZone(std::uint8_t* buffer, BufferEnd& end, std::string_view bytes,
                             const ZoneStep& zone) {
  if (storePlainShortToZone(buffer, end, bytes, zone)) return;
  passItemAndZone(end, bytes.size(), columnAfterStored(end.column, buffer + end.pos, bytes.size()),
                  zone);
}

// An item and its zone's blanks on a disk channel whose buffer has room for
// the item and 16 bytes more: one copy, and the blanks stored sixteen at
// once as in writeBlanks.
inline void storeToZone(std::uint8_t* buffer, BufferEnd& end, std::string_view bytes,
                        const ZoneStep& zone) {
  if (bytes.size() <= kBlankGroup) {
    // A short item, as most file names are: blanks stored first over its
    // place and its zone's, the item copied over them a word at a time,
    // and its column found from those words.
    storeShortToZone(buffer, end, bytes, zone);
    return;
  }
  std::uint8_t* const at = buffer + end.pos;
  std::memcpy(at, bytes.data(), bytes.size());
  std::memcpy(at + bytes.size(), kBlankWords, kBlankGroup);
  passItemAndZone(end, bytes.size(), columnAfterStored(end.column, at, bytes.size()), zone);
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
  const HostPath where = findHostPath(canonical, fs);
  if (where.kind == HostPath::Kind::missingPath) raiseError(err::pathNotFound, site);
  // A name that could mean several files opens none of them.
  if (where.kind == HostPath::Kind::ambiguous) raiseError(err::pathFileAccessError, site);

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
  channel->bufferSize = channel->isDevice              ? 1
                        : fileMode == FileMode::output ? kOutputWriteSize
                                                       : kInputBlockSize;
  channel->buffer.reset(new (std::align_val_t{kBufferAlignment}, std::nothrow)
                            std::uint8_t[channel->bufferSize + kPadding]());
  if (!channel->buffer) fail(err::outOfMemory);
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
  if (channel.bufferPos == channel.bufferSize) flushOrFail(channel, site);
  channel.buffer[channel.bufferPos++] = byte;
  channel.column = columnAfter(channel.column, byte);
}

namespace {

// writeBytes past its common case: a device, or a block to write on the way.
[[gnu::noinline]] std::uint8_t writeBytesSlowly(FileChannel& channel, std::string_view bytes,
                                                CallSite site) {
  if (channel.isDevice) {
    for (char c : bytes) writeByte(channel.number, static_cast<std::uint8_t>(c), site);
    return channel.column;
  }
  while (!bytes.empty()) {
    if (channel.bufferPos == channel.bufferSize) flushOrFail(channel, site);
    const std::string_view piece = bytes.substr(0, channel.bufferSize - channel.bufferPos);
    storeBytes(channel, piece);
    bytes.remove_prefix(piece.size());
  }
  return channel.column;
}

}  // namespace

std::uint8_t writeBytes(int number, std::string_view bytes, CallSite site) {
  FileChannel& channel = channelOfMode(number, FileMode::output, site);
  // Most writes fit in the block being filled: one copy, no flush. A block
  // that they fill exactly is written when the next byte arrives.
  if (!channel.isDevice && bytes.size() <= channel.bufferSize - channel.bufferPos) {
    storeBytes(channel, bytes);
    return channel.column;
  }
  return writeBytesSlowly(channel, bytes, site);
}

std::uint8_t writeBlanks(int number, std::size_t count, CallSite site) {
  FileChannel& channel = channelOfMode(number, FileMode::output, site);
  if (channel.isDevice) {
    for (; count > 0; --count) writeByte(number, ' ', site);
    return channel.column;
  }
  // A zone's blanks, mostly: sixteen stored at once, into the padding at
  // the buffer's end at worst, and as many kept as asked for.
  if (count <= kBlankGroup && count <= channel.bufferSize - channel.bufferPos) {
    std::memcpy(channel.buffer.get() + channel.bufferPos, kBlankWords, kBlankGroup);
    channel.bufferPos += static_cast<std::uint32_t>(count);
    channel.column = static_cast<std::uint8_t>(channel.column + count);
    return channel.column;
  }
  while (count > 0) {
    if (channel.bufferPos == channel.bufferSize) flushOrFail(channel, site);
    const std::size_t n = std::min<std::size_t>(count, channel.bufferSize - channel.bufferPos);
    std::memset(channel.buffer.get() + channel.bufferPos, ' ', n);
    channel.bufferPos += static_cast<std::uint32_t>(n);
    // A blank is a byte of 32 and above: one column each, wrapping at 256.
    channel.column = static_cast<std::uint8_t>(channel.column + n);
    count -= n;
  }
  return channel.column;
}

namespace {

// writeLine past its common case: a long line, a device, or a block to
// write on the way.
[[gnu::noinline]] void writeLineSlowly(FileChannel& channel, std::string_view bytes,
                                       CallSite site) {
  if (!channel.isDevice && bytes.size() + 2 <= channel.bufferSize - channel.bufferPos) {
    std::uint8_t* const at = channel.buffer.get() + channel.bufferPos;
    std::memcpy(at, bytes.data(), bytes.size());
    at[bytes.size()] = '\r';
    at[bytes.size() + 1] = '\n';
    channel.bufferPos += static_cast<std::uint32_t>(bytes.size() + 2);
    channel.column = 0;
    return;
  }
  writeBytes(channel.number, bytes, site);
  writeBytes(channel.number, "\r\n", site);
}

}  // namespace

void writeLine(int number, std::string_view bytes, CallSite site) {
  FileChannel& channel = channelOfMode(number, FileMode::output, site);
  // Mostly both fit in the buffer: one copy without a call, and no byte to
  // count, since the carriage return sets the column to 0 and the line feed
  // leaves it.
  if (!channel.isDevice && bytes.size() <= kSmallCopy &&
      bytes.size() + 2 <= channel.bufferSize - channel.bufferPos) {
    std::uint8_t* const at = channel.buffer.get() + channel.bufferPos;
    copySmall(at, bytes.data(), bytes.size());  // most lines of a report
    at[bytes.size()] = '\r';
    at[bytes.size() + 1] = '\n';
    channel.bufferPos += static_cast<std::uint32_t>(bytes.size() + 2);
    channel.column = 0;
    return;
  }
  writeLineSlowly(channel, bytes, site);
}

std::uint8_t writeBytesToZone(int number, std::string_view bytes, int zoneWidth, CallSite site) {
  return writeEachToZone(number, std::span(&bytes, 1), zoneWidth, site);
}

namespace {

// The common case of a run, without a call: items of at most 16 bytes
// without a control byte, each with room for it and its zone's blanks.
// Returns how many items from the first it stored; the one it stops at (if
// any) is left as it was, whatever bytes past the held ones it overwrote.
inline std::size_t storeShortItemsToZone(FileChannel& channel,
                                         std::span<const std::string_view> items,
                                         const ZoneStep& zone) {
  std::uint8_t* const buffer = channel.buffer.get();
  const std::uint32_t size = channel.bufferSize;
  BufferEnd end{channel.bufferPos, channel.column};
  std::size_t i = 0;
  for (; i < items.size(); ++i) {
    const std::string_view bytes = items[i];
    if (bytes.size() > kBlankGroup || bytes.size() + kBlankGroup > size - end.pos) break;
    if (!storePlainShortToZone(buffer, end, bytes, zone)) break;
  }
  channel.bufferPos = end.pos;
  channel.column = end.column;
  return i;
}

// writeEachToZone for every other run, from its first item that the common
// case left.
[[gnu::noinline]] std::uint8_t writeEachToZoneSlowly(FileChannel& channel,
                                                     std::span<const std::string_view> items,
                                                     int zoneWidth, CallSite site) {
  const bool stored =
      !channel.isDevice && zoneWidth >= 1 && zoneWidth <= static_cast<int>(kBlankGroup);
  const ZoneStep zone(stored ? zoneWidth : 1);
  std::uint8_t* const buffer = channel.buffer.get();
  BufferEnd end{channel.bufferPos, channel.column};
  for (const std::string_view bytes : items) {
    // Mostly the item and its blanks fit in the buffer.
    if (stored && bytes.size() + kBlankGroup <= channel.bufferSize - end.pos) {
      storeToZone(buffer, end, bytes, zone);
      continue;
    }
    // A write of the buffer on the way, or a device: the channel stays the
    // same object unless a write fails, and then the error leaves here.
    channel.bufferPos = end.pos;
    channel.column = end.column;
    const std::uint8_t column = writeBytes(channel.number, bytes, site);
    writeBlanks(channel.number, static_cast<std::size_t>(zoneWidth - column % zoneWidth), site);
    end = {channel.bufferPos, channel.column};
  }
  channel.bufferPos = end.pos;
  channel.column = end.column;
  return end.column;
}

}  // namespace

std::uint8_t writeEachToZone(int number, std::span<const std::string_view> items, int zoneWidth,
                             CallSite site) {
  FileChannel& channel = channelOfMode(number, FileMode::output, site);
  std::size_t done = 0;
  if (!channel.isDevice && zoneWidth >= 1 && zoneWidth <= static_cast<int>(kBlankGroup)) {
    done = storeShortItemsToZone(channel, items, ZoneStep(zoneWidth));
    if (done == items.size()) return channel.column;
  }
  return writeEachToZoneSlowly(channel, items.subspan(done), zoneWidth, site);
}

void endOutputStatement(int number, CallSite site) {
  FileChannel& channel = openChannel(number, site);
  if (channel.mode == FileMode::output && channel.isDevice && channel.bufferPos > 0) {
    flushOrFail(channel, site);
  }
}

void flushFile(int number, CallSite site) {
  FileChannel& channel = channelOfMode(number, FileMode::output, site);
  if (channel.bufferPos > 0) flushOrFail(channel, site);
}

bool channelInfo(int number, ChannelInfo* info) noexcept {
  if (number < 1 || number > kMaxFileNumber || !gChannels[number]) return false;
  const FileChannel& channel = *gChannels[number];
  *info = ChannelInfo{channel.mode, channel.isDevice, channel.column, channel.width};
  return true;
}

const FileChannel* findChannel(int number) noexcept {
  if (number < 1 || number > kMaxFileNumber) return nullptr;
  return gChannels[number].get();
}

void closeAll(CallSite site) { closeEvery(site, Waiting::allowed); }

void closeAllWithoutWaiting(CallSite site) { closeEvery(site, Waiting::none); }

void resetChannels() noexcept {
  for (auto& channel : gChannels) {
    if (channel) channel->fileSystem->close(channel->handle);
    channel.reset();
  }
}

}  // namespace folvane

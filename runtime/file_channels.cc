#include "runtime/file_channels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "platform/environment.h"
#include "runtime/file_name.h"

namespace folvane {

namespace {

// ---------------------------------------------------------------------------
// Host errors. One table turns every errno value the host gives into the
// number of the failure, per step: opening for input, opening an existing
// file for output, creating a new output file, reading and writing a disk
// file, and reading or writing a character device. The last row stands for
// every value not listed.

enum class HostStep { openInput, openOutput, create, read, write };

struct HostErrorRow {
  int hostError;
  int openInput;
  int openOutput;
  int create;
  int read;
  int write;
  int onDevice;  // a failed read or write on a character device
};

constexpr int kOtherHostError = -1;

constexpr HostErrorRow kHostErrors[] = {
    // A missing file is found out by the lookup before the open; a missing
    // entry at the open means the path went away under it.
    {ENOENT, 53, 76, 76, 75, 75, 57},
    {ENOTDIR, 76, 76, 76, 75, 75, 57},
    {ELOOP, 76, 76, 76, 75, 75, 57},
    {ENAMETOOLONG, 76, 76, 76, 75, 75, 57},
    // Refused permission, a directory, a read-only file.
    {EACCES, 75, 75, 75, 75, 75, 57},
    {EPERM, 75, 75, 75, 75, 75, 57},
    {EISDIR, 75, 75, 75, 75, 75, 57},
    // Another holder's lock or use, and a write-protected medium.
    {ETXTBSY, 70, 70, 70, 70, 70, 57},
    {EAGAIN, 70, 70, 70, 70, 70, 57},
    {EBUSY, 70, 70, 70, 70, 70, 57},
    {EROFS, 70, 70, 70, 70, 70, 57},
    // No free handle: "File not found" for input as every other failure.
    {EMFILE, 53, 67, 67, 75, 75, 57},
    {ENFILE, 53, 67, 67, 75, 75, 57},
    // A full disk: a full directory when creating, a short write later.
    {ENOSPC, 53, 67, 67, 75, 61, 57},
#ifdef EDQUOT
    {EDQUOT, 53, 67, 67, 75, 61, 57},
#endif
    {EFBIG, 53, 67, 67, 75, 61, 57},
    {EIO, 75, 75, 75, 75, 75, 57},
    // A unit that no driver serves.
    {ENXIO, 68, 68, 68, 57, 57, 57},
    {ENODEV, 68, 68, 68, 57, 57, 57},
#ifdef ENOMEDIUM
    {ENOMEDIUM, 71, 71, 71, 71, 71, 71},
#endif
#ifdef EMEDIUMTYPE
    {EMEDIUMTYPE, 72, 72, 72, 72, 72, 72},
#endif
    {ENOMEM, 7, 7, 7, 75, 75, 57},
    {kOtherHostError, 53, 67, 75, 75, 75, 57},
};

int errorNumber(int hostError, HostStep step, bool onDevice) {
  const HostErrorRow* row = &kHostErrors[std::size(kHostErrors) - 1];
  for (const HostErrorRow& candidate : kHostErrors) {
    if (candidate.hostError == hostError) {
      row = &candidate;
      break;
    }
  }
  switch (step) {
    case HostStep::openInput:
      return row->openInput;
    case HostStep::openOutput:
      return row->openOutput;
    case HostStep::create:
      return row->create;
    case HostStep::read:
      return onDevice ? row->onDevice : row->read;
    case HostStep::write:
      return onDevice ? row->onDevice : row->write;
  }
  return err::deviceIoError;
}

// ---------------------------------------------------------------------------
// The channel table: one slot per file number; slot 0 is never used.

constexpr int kMaxFileNumber = 255;
std::array<std::unique_ptr<FileChannel>, kMaxFileNumber + 1> gChannels;

FileSystem& currentFileSystem() {
  FileSystem* fs = environment().fileSystem;
  return fs != nullptr ? *fs : hostFileSystem();
}

FileChannel& openChannel(int number, CallSite site) {
  if (number < 1 || number > kMaxFileNumber || !gChannels[number]) {
    raiseError(err::badFileNameOrNumber, site);
  }
  return *gChannels[number];
}

FileChannel& channelOfMode(int number, FileMode mode, CallSite site) {
  FileChannel& channel = openChannel(number, site);
  if (channel.mode != mode) raiseError(err::badFileMode, site);
  return channel;
}

// Removes the channel and closes its file; the close's own result is
// returned for the caller to judge.
int removeChannel(int number) {
  std::unique_ptr<FileChannel> channel = std::move(gChannels[number]);
  if (!channel) return 0;
  return channel->fileSystem->close(channel->handle);
}

// ---------------------------------------------------------------------------
// Output.

// Writes the held bytes, cutting away the file's old content first when
// that is still pending. Returns 0 or the error number; a failed channel is
// not touched here.
int flushBlock(FileChannel& channel) {
  FileSystem& fs = *channel.fileSystem;
  if (channel.truncatePending) {
    channel.truncatePending = false;
    if (const int failure = fs.truncate(channel.handle); failure != 0) {
      return errorNumber(failure, HostStep::write, channel.isDevice);
    }
  }
  const std::size_t size = channel.bufferPos;
  std::size_t written = 0;
  const int failure = fs.write(channel.handle, channel.buffer.get(), size, &written);
  channel.bufferPos = 0;
  if (failure != 0) return errorNumber(failure, HostStep::write, channel.isDevice);
  if (written < size) return channel.isDevice ? err::deviceIoError : err::diskFull;
  return 0;
}

// Flushes; on a failure the channel is closed and removed (what the host
// stored stays; the failed block is dropped, never written twice) and the
// error is raised.
void flushOrFail(FileChannel& channel, CallSite site) {
  if (const int failure = flushBlock(channel); failure != 0) {
    removeChannel(channel.number);
    raiseError(failure, site);
  }
}

// The column after one byte: bytes of 32 and above move it on, a CR sets
// it to 0, every other byte leaves it.
constexpr unsigned columnAfter(unsigned column, unsigned char byte) {
  return byte == '\r' ? 0u : column + (byte >= 32 ? 1u : 0u);
}

void noteColumn(FileChannel& channel, std::string_view bytes) {
  // Eight bytes at a time: a group without a byte below 32 moves the column
  // on by eight; only the other groups go byte by byte. The 8-bit column
  // wraps.
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  unsigned column = channel.column;
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t group;
    std::memcpy(&group, p, 8);
    // Nonzero exactly when some byte of the group is below 32.
    if (((group - 32 * kOnes) & ~group & kHighBits) == 0) {
      column += 8;
    } else {
      for (int i = 0; i < 8; ++i) column = columnAfter(column, static_cast<unsigned char>(p[i]));
    }
  }
  for (; n > 0; ++p, --n) column = columnAfter(column, static_cast<unsigned char>(*p));
  channel.column = static_cast<std::uint8_t>(column);
}

// Appends bytes that fit in the rest of the block.
void storeBytes(FileChannel& channel, std::string_view bytes) {
  std::memcpy(channel.buffer.get() + channel.bufferPos, bytes.data(), bytes.size());
  channel.bufferPos += static_cast<std::uint32_t>(bytes.size());
  noteColumn(channel, bytes);
}

// ---------------------------------------------------------------------------
// Input.
//
// The input buffer: buffer[0, bufferFill) holds the block read last and
// bufferPos <= bufferFill is the next byte to hand out; bufferPos ==
// bufferFill means the next take reads a block. kPadding readable bytes
// always follow the bufferSize bytes, so a 16-byte test may run past
// bufferFill; what it sees there is never taken. While moreData is set, a
// byte 26 at bufferPos of a disk file is the end that no take has met yet;
// once it is clear, nothing more is handed out.

constexpr int kEnd = -1;
// Bytes after every buffer that a 16-byte test may read.
constexpr std::uint32_t kPadding = 16;
constexpr std::size_t kMaxItemLength = kMaxTextLength;  // collected bytes that raise 5

// Fills the empty buffer; false (and the end for good) when no byte came.
bool refill(FileChannel& channel, CallSite site) {
  std::size_t got = 0;
  const int failure =
      channel.fileSystem->read(channel.handle, channel.buffer.get(), channel.bufferSize, &got);
  if (failure != 0) raiseError(errorNumber(failure, HostStep::read, channel.isDevice), site);
  channel.bufferPos = 0;
  if (got == 0) {
    channel.bufferFill = 0;
    channel.moreData = false;
    return false;
  }
  channel.bufferFill = static_cast<std::uint32_t>(got);
  return true;
}

// Whether a byte can be taken (after a refill if need be).
inline bool hasByte(FileChannel& channel, CallSite site) {
  if (!channel.moreData) return false;
  return channel.bufferPos != channel.bufferFill || refill(channel, site);
}

// The next byte of the data, or kEnd. A byte 26 ends a disk file's data and
// stays unread.
inline int take(FileChannel& channel, CallSite site) {
  if (!hasByte(channel, site)) return kEnd;
  const std::uint8_t byte = channel.buffer[channel.bufferPos++];
  if (byte == 26 && !channel.isDevice) {
    --channel.bufferPos;
    channel.moreData = false;
    return kEnd;
  }
  return byte;
}

// Leaves the byte just taken unread.
inline void untake(FileChannel& channel) { --channel.bufferPos; }

// The index of the first byte of p[0..n) for which stops(byte) holds, or
// n. stops is written once for a byte and for a vector of 16 bytes (a
// generic lambda of ==, < and |). Sixteen bytes are tested at a time where
// the compiler offers vectors; the last group may reach past n into the
// buffer's padding (kPadding bytes that always follow the buffer), whose
// hits are not taken.
template <typename Stops>
std::size_t findFirst(const std::uint8_t* p, std::size_t n, Stops stops) {
#if defined(__GNUC__)
  if constexpr (std::endian::native == std::endian::little) {
    using Bytes16 = unsigned char __attribute__((vector_size(16)));
    using Mask16 = signed char __attribute__((vector_size(16)));
    for (std::size_t i = 0; i < n; i += 16) {
      Bytes16 v;
      std::memcpy(&v, p + i, sizeof v);
      const Mask16 hits = stops(v);
#if defined(__SSE2__)
      using Char16 = char __attribute__((vector_size(16)));
      const auto bits =
          static_cast<unsigned>(__builtin_ia32_pmovmskb128(reinterpret_cast<Char16>(hits)));
      if (bits != 0) {
        const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(bits));
        return at < n ? at : n;
      }
#else
      std::uint64_t low;
      std::uint64_t high;
      std::memcpy(&low, &hits, 8);
      std::memcpy(&high, reinterpret_cast<const char*>(&hits) + 8, 8);
      if ((low | high) != 0) {
        const std::size_t at =
            i + static_cast<std::size_t>(low != 0 ? std::countr_zero(low)
                                                  : 64 + std::countr_zero(high)) /
                    8;
        return at < n ? at : n;
      }
#endif
    }
    return n;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) {
    if (stops(p[i])) return i;
  }
  return n;
}

// The index of the first byte of p[0..n) that is one of Bytes, or n.
template <unsigned char... Bytes>
std::size_t findAny(const std::uint8_t* p, std::size_t n) {
  return findFirst(p, n, [](auto v) { return ((v == Bytes) | ...); });
}

// The index of the first byte of p[0..n) that is below 32 or a comma, or n:
// the end of a common item, or a byte that the item rule treats apart
// (0, 10, 26; a tab is looked at byte by byte too, to keep this one test).
inline std::size_t findControlOrComma(const std::uint8_t* p, std::size_t n) {
  return findFirst(p, n, [](auto v) { return (v < 32) | (v == 44); });
}

// Appends collected bytes; `already` counts collected bytes not in item.
inline void collect(Text& item, const std::uint8_t* bytes, std::size_t count, std::size_t already,
                    CallSite site) {
  if (item.size() + already + count >= kMaxItemLength) {
    raiseError(err::illegalFunctionCall, site);
  }
  item.append(reinterpret_cast<const char*>(bytes), count);
}

// After a carriage return: a line feed directly after it is consumed.
void afterCarriageReturn(FileChannel& channel, CallSite site) {
  const int next = take(channel, site);
  if (next != 10 && next != kEnd) untake(channel);
}

// A plain item, from its first byte (not yet taken) to a carriage return, a
// comma or the end of the data; line feeds and bytes 0 are not collected.
void readPlain(FileChannel& channel, Text& item, CallSite site) {
  while (hasByte(channel, site)) {
    const std::uint8_t* p = channel.buffer.get() + channel.bufferPos;
    const std::size_t n = channel.bufferFill - channel.bufferPos;
    const std::size_t run = findAny<0, 10, 13, 26, 44>(p, n);
    if (run != 0) {
      collect(item, p, run, 0, site);
      channel.bufferPos += static_cast<std::uint32_t>(run);
    }
    if (run == n) continue;
    const std::uint8_t byte = p[run];
    ++channel.bufferPos;
    switch (byte) {
      case 13:
        afterCarriageReturn(channel, site);
        return;
      case 44:
        return;
      case 0:
        break;
      case 26:
        if (!channel.isDevice) {
          untake(channel);
          channel.moreData = false;
          return;
        }
        collect(item, &byte, 1, 0, site);
        break;
      case 10: {
        // A run of line feeds and one carriage return after it are passed over.
        int next;
        do {
          next = take(channel, site);
        } while (next == 10);
        if (next != 13 && next != kEnd) untake(channel);
        break;
      }
    }
  }
}

// The common case of a plain item, from the channel's next byte: after any
// blanks it lies wholly in the buffer, does not begin with a tab or a
// double quote, holds no byte 0, 10 or 26 and ends at a carriage return or
// a comma. Its value is then the bytes before the end less their trailing
// blanks, handed out as a view into the buffer; a line feed directly after
// the carriage return is consumed in the same step. Only when the carriage
// return is the buffer's last byte is the next block read for that line
// feed, and the value is copied to storage first. False, with nothing
// consumed, in every other case.
inline bool readWithinBuffer(FileChannel& channel, Text& storage, std::string_view& value,
                             CallSite site) {
  if (!channel.moreData) return false;
  const std::uint8_t* const buffer = channel.buffer.get();
  const std::uint8_t* const end = buffer + channel.bufferFill;
  const std::uint8_t* p = buffer + channel.bufferPos;
  while (p != end && *p == ' ') ++p;
  if (p == end || *p == '\t' || *p == '"') return false;
  const std::size_t n = static_cast<std::size_t>(end - p);
  const std::size_t run = findControlOrComma(p, n);
  if (run == n || (p[run] != 13 && p[run] != 44)) return false;
  if (run >= kMaxItemLength) raiseError(err::illegalFunctionCall, site);
  std::size_t length = run;
  while (length > 0 && p[length - 1] == ' ') --length;
  value = std::string_view(reinterpret_cast<const char*>(p), length);
  const std::uint8_t* next = p + run + 1;
  const bool carriageReturn = p[run] == 13;
  const bool lastByteIsCarriageReturn = carriageReturn && next == end;
  if (carriageReturn && next != end && *next == 10) ++next;
  channel.bufferPos = static_cast<std::uint32_t>(next - buffer);
  if (lastByteIsCarriageReturn) {
    storage.assign(value);
    value = storage;
    afterCarriageReturn(channel, site);
  }
  return true;
}

// A quoted item after its opening quote: everything up to the closing quote
// (consumed) or the end of the data, bytes 0 dropped; then blanks, a comma
// or a line end after it. The item gets the bytes inside the quotes.
void readQuoted(FileChannel& channel, Text& item, CallSite site) {
  while (hasByte(channel, site)) {
    const std::uint8_t* p = channel.buffer.get() + channel.bufferPos;
    const std::size_t n = channel.bufferFill - channel.bufferPos;
    const std::size_t run = findAny<0, 26, 34>(p, n);
    if (run != 0) {
      collect(item, p, run, 1, site);
      channel.bufferPos += static_cast<std::uint32_t>(run);
    }
    if (run == n) continue;
    const std::uint8_t byte = p[run];
    ++channel.bufferPos;
    if (byte == 34) break;
    if (byte == 0) continue;
    if (!channel.isDevice) {  // byte 26
      untake(channel);
      channel.moreData = false;
      break;
    }
    collect(item, &byte, 1, 1, site);
  }
  int next;
  do {
    next = take(channel, site);
  } while (next == ' ');
  if (next == 13) {
    afterCarriageReturn(channel, site);
  } else if (next != ',' && next != kEnd) {
    untake(channel);
  }
}

struct ValueBounds {
  std::size_t begin;
  std::size_t end;
  std::size_t rest;  // where the bytes after the value begin
};

ValueBounds valueBounds(std::string_view collected) {
  const std::size_t size = collected.size();
  std::size_t begin = 0;
  while (begin < size &&
         (collected[begin] == ' ' || collected[begin] == '\t' || collected[begin] == '\n')) {
    ++begin;
  }
  if (begin < size && collected[begin] == '"') {
    const std::size_t close = collected.find('"', begin + 1);
    if (close == std::string_view::npos) return {begin + 1, size, size};
    return {begin + 1, close, close + 1};
  }
  const std::size_t comma = collected.find(',', begin);
  const std::size_t stop = comma == std::string_view::npos ? size : comma;
  std::size_t end = stop;
  while (end > begin && collected[end - 1] == ' ') --end;
  return {begin, end, stop};
}

// Every item that readWithinBuffer leaves, by the rule byte by byte. Kept
// out of readItem so that the common case stays a short call.
[[gnu::noinline]] void readByBytes(FileChannel& channel, Text& item, CallSite site) {
  item.clear();
  int first;
  do {
    first = take(channel, site);
  } while (first == ' ');
  if (first == kEnd) raiseError(err::inputPastEnd, site);
  if (first == '"') {
    // The value of a quoted item is exactly the bytes inside its quotes.
    readQuoted(channel, item, site);
    return;
  }
  untake(channel);
  readPlain(channel, item, site);
  // A plain item holds no comma. Unless bytes 0 or line feeds before them
  // let blanks or a quote lead it, or it begins with a tab, its value is the
  // item less its trailing blanks.
  if (!item.empty() && (item.front() == '\t' || item.front() == ' ' || item.front() == '"')) {
    const ValueBounds bounds = valueBounds(item);
    item.resize(bounds.end);
    item.erase(0, bounds.begin);
    return;
  }
  std::size_t end = item.size();
  while (end > 0 && item[end - 1] == ' ') --end;
  item.resize(end);
}

// ---------------------------------------------------------------------------
// Passing over items that hold no marker.
//
// One look at a window of the buffer, 16 starts at a time, finds the first
// place that a passed item must not reach (a stop); the items that end (at
// a carriage return or a comma) before it are passed. A stop is a start at
// which the first two bytes of a marker stand, a byte 0, 26 or 34, or a
// line feed not directly after a carriage return: before a stop every item
// is plain, ends at a carriage return or a comma, and its value is a piece
// of the bytes as they stand, so a marker that is not in the bytes is not
// in any value.

// The bytes one skip looks at. Every item it passes is then far shorter
// than the longest item a read accepts, and a stretch without a stop costs
// one more call every few kilobytes.
constexpr std::size_t kSkipWindow = 4096;
static_assert(kSkipWindow < kMaxItemLength);

// The index of the first stop in p[0..n), or n. p[n] is readable (the
// buffer's padding at worst). K: the markers' count.
template <std::size_t K>
std::size_t firstStop(const std::uint8_t* p, std::size_t n, MarkerLanes markers) {
  if (n != 0 && p[0] == 10) return 0;  // a line feed that no carriage return consumed
#if defined(__GNUC__) && defined(__SSE2__)
  using Bytes16 = unsigned char __attribute__((vector_size(16)));
  using Char16 = char __attribute__((vector_size(16)));
  std::array<Bytes16, K> first;
  std::array<Bytes16, K> second;
  for (std::size_t k = 0; k < K; ++k) {
    std::memcpy(&first[k], markers.first[k].data(), sizeof first[k]);
    std::memcpy(&second[k], markers.second[k].data(), sizeof second[k]);
  }
  for (std::size_t i = 0; i < n; i += 16) {
    Bytes16 here;
    Bytes16 next;
    std::memcpy(&here, p + i, sizeof here);
    std::memcpy(&next, p + i + 1, sizeof next);
    Bytes16 stops = (here == 0) | (here == 26) | (here == 34) | ((next == 10) & (here != 13));
    for (std::size_t k = 0; k < K; ++k) stops |= (here == first[k]) & (next == second[k]);
    const auto lanes =
        static_cast<unsigned>(__builtin_ia32_pmovmskb128(reinterpret_cast<Char16>(stops)));
    if (lanes != 0) return std::min(n, i + static_cast<std::size_t>(std::countr_zero(lanes)));
  }
  return n;
#else
  for (std::size_t j = 0; j < n; ++j) {
    bool stops = p[j] == 0 || p[j] == 26 || p[j] == 34 || (p[j + 1] == 10 && p[j] != 13);
    for (std::size_t k = 0; k < K; ++k) {
      stops = stops || (p[j] == markers.first[k][0] && p[j + 1] == markers.second[k][0]);
    }
    if (stops) return j;
  }
  return n;
#endif
}

std::size_t firstStop(const std::uint8_t* p, std::size_t n, MarkerLanes markers) {
  switch (markers.count) {
    case 1:
      return firstStop<1>(p, n, markers);
    case 2:
      return firstStop<2>(p, n, markers);
    case 3:
      return firstStop<3>(p, n, markers);
    case 4:
      return firstStop<4>(p, n, markers);
    default:
      return 0;  // more markers than a pass tests for: nothing is passed
  }
}

inline bool isItemEnd(std::uint8_t byte) { return byte == 13 || byte == 44; }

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

  if (canonical.drive != kHostDrive) raiseError(err::deviceUnavailable, site);
  const HostPath where = findHostPath(canonical, fs);
  if (where.kind == HostPath::Kind::missingPath) raiseError(err::pathNotFound, site);

  FileHandle handle = -1;
  if (fileMode == FileMode::input) {
    if (where.kind == HostPath::Kind::missingFile) raiseError(err::fileNotFound, site);
    if (const int failure = fs.openForReading(where.path, &handle); failure != 0) {
      raiseError(errorNumber(failure, HostStep::openInput, false), site);
    }
  } else if (where.kind == HostPath::Kind::found) {
    FileStatus status;
    if (fs.statusOfPath(where.path, &status) == 0 && sameAsOpen(status)) {
      raiseError(err::fileAlreadyOpen, site);
    }
    if (const int failure = fs.openForWriting(where.path, false, &handle); failure != 0) {
      raiseError(errorNumber(failure, HostStep::openOutput, false), site);
    }
  } else {
    if (const int failure = fs.openForWriting(where.path, true, &handle); failure != 0) {
      raiseError(errorNumber(failure, HostStep::create, false), site);
    }
  }

  const HostStep openStep =
      fileMode == FileMode::input ? HostStep::openInput : HostStep::openOutput;
  const auto fail = [&](int failure) {
    fs.close(handle);
    raiseError(failure, site);
  };
  FileStatus status;
  if (const int failure = fs.status(handle, &status); failure != 0) {
    fail(errorNumber(failure, openStep, false));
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
                        : fileMode == FileMode::output ? kOutputBlockSize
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

std::string_view readItemView(int number, Text& storage, CallSite site) {
  FileChannel& channel = channelOfMode(number, FileMode::input, site);
  try {
    std::string_view value;
    if (readWithinBuffer(channel, storage, value, site)) return value;
    readByBytes(channel, storage, site);
    return storage;
  } catch (const std::bad_alloc&) {
    raiseError(err::outOfStringSpace, site);
  }
}

void readItem(int number, Text& item, CallSite site) {
  const std::string_view value = readItemView(number, item, site);
  if (value.data() == item.data()) return;
  try {
    item.assign(value);
  } catch (const std::bad_alloc&) {
    raiseError(err::outOfStringSpace, site);
  }
}

Text readItem(int number, CallSite site) {
  Text item;
  readItem(number, item, site);
  return item;
}

int endOfFile(int number, CallSite site) {
  FileChannel& channel = channelOfMode(number, FileMode::input, site);
  // Within the buffer the next byte tells: only a Ctrl-Z ends a disk file's
  // data there.
  if (channel.moreData && channel.bufferPos != channel.bufferFill &&
      (channel.buffer[channel.bufferPos] != 26 || channel.isDevice)) {
    return 0;
  }
  if (take(channel, site) == kEnd) return -1;
  untake(channel);
  return 0;
}

bool skipItemsWithout(int number, MarkerLanes markers, CallSite site) {
  FileChannel& channel = channelOfMode(number, FileMode::input, site);
  // A device is read a byte at a time and its Ctrl-Z is data: it is left to
  // the reads, which look no further than they must.
  if (!channel.moreData || channel.isDevice) return false;
  const std::uint8_t* const p = channel.buffer.get() + channel.bufferPos;
  const std::size_t buffered = channel.bufferFill - channel.bufferPos;
  // The items passed are those that end before the stop.
  std::size_t end = firstStop(p, std::min(buffered, kSkipWindow), markers);
  do {
    if (end == 0) return false;
    --end;
  } while (!isItemEnd(p[end]));
  const std::size_t next = end + 1;
  channel.bufferPos += static_cast<std::uint32_t>(next);
  if (p[end] == 13) {
    // The line end is whole only with the line feed after it, which may be
    // the first byte of the next block.
    if (next == buffered) {
      afterCarriageReturn(channel, site);
    } else if (p[next] == 10) {
      ++channel.bufferPos;
    }
  }
  return true;
}

void writeByte(int number, std::uint8_t byte, CallSite site) {
  FileChannel& channel = channelOfMode(number, FileMode::output, site);
  if (byte == 26 && channel.isDevice) return;
  if (channel.bufferPos == channel.bufferSize) flushOrFail(channel, site);
  channel.buffer[channel.bufferPos++] = byte;
  if (byte == 13) {
    channel.column = 0;
  } else if (byte >= 32) {
    ++channel.column;
  }
}

std::uint8_t writeBytes(int number, std::string_view bytes, CallSite site) {
  FileChannel& channel = channelOfMode(number, FileMode::output, site);
  if (channel.isDevice) {
    for (char c : bytes) writeByte(number, static_cast<std::uint8_t>(c), site);
    return channel.column;
  }
  // Most writes fit in the block being filled: one copy, no flush. A block
  // that they fill exactly is written when the next byte arrives.
  if (bytes.size() <= channel.bufferSize - channel.bufferPos) {
    storeBytes(channel, bytes);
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

std::uint8_t writeBlanks(int number, std::size_t count, CallSite site) {
  FileChannel& channel = channelOfMode(number, FileMode::output, site);
  if (channel.isDevice) {
    for (; count > 0; --count) writeByte(number, ' ', site);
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

void endOutputStatement(int number, CallSite site) {
  FileChannel& channel = openChannel(number, site);
  if (channel.mode == FileMode::output && channel.isDevice && channel.bufferPos > 0) {
    flushOrFail(channel, site);
  }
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

void closeAll(CallSite site) {
  for (int number = 1; number <= kMaxFileNumber; ++number) {
    if (!gChannels[number]) continue;
    FileChannel& channel = *gChannels[number];
    int failure = 0;
    // An output file that received no byte keeps its previous content: it
    // is cut only when real bytes are written.
    if (channel.mode == FileMode::output && channel.bufferPos > 0) failure = flushBlock(channel);
    const bool output = channel.mode == FileMode::output;
    const bool device = channel.isDevice;
    const int closeFailure = removeChannel(number);
    // A host that reports a failure only at the close (a network disk) has
    // lost output bytes.
    if (failure == 0 && output && closeFailure != 0) {
      failure = errorNumber(closeFailure, HostStep::write, device);
    }
    if (failure != 0) raiseError(failure, site);
  }
}

void resetChannels() noexcept {
  for (auto& channel : gChannels) {
    if (channel) channel->fileSystem->close(channel->handle);
    channel.reset();
  }
}

Text itemValue(std::string_view collected, CallSite site) {
  const ValueBounds bounds = valueBounds(collected);
  return makeText(collected.substr(bounds.begin, bounds.end - bounds.begin), site);
}

bool onlyBlanksFollowValue(std::string_view collected) noexcept {
  const ValueBounds bounds = valueBounds(collected);
  for (std::size_t i = bounds.rest; i < collected.size(); ++i) {
    const char c = collected[i];
    if (c != ' ' && c != '\t' && c != '\n') return false;
  }
  return true;
}

}  // namespace folvane

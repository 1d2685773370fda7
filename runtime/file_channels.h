// Numbered file channels: the callers log read item by item, the report
// written in blocks. Every failure raises a RunTimeError.
//
// Files are reached through environment().fileSystem. Input from a disk
// file is read in large blocks; output to a disk file is written in blocks
// of 512 bytes, one write per block, the last partial block at the close. A
// name that the host resolves to a character device opens a device channel:
// a 1-byte buffer, byte 26 dropped on output, a flush at every statement end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/file_system.h"
#include "runtime/run_time_error.h"
#include "runtime/text.h"

namespace folvane {

enum class FileMode { input, output };

inline constexpr std::uint32_t kOutputBlockSize = 512;
inline constexpr std::uint32_t kInputBlockSize = 128 * 1024;

// Channel buffers start on a 64-byte boundary: the host copies a block read
// into an aligned address several times faster than into an unaligned one.
inline constexpr std::size_t kBufferAlignment = 64;
struct ChannelBufferDelete {
  void operator()(std::uint8_t* bytes) const noexcept;
};
using ChannelBuffer = std::unique_ptr<std::uint8_t[], ChannelBufferDelete>;

// One open file under its number. Kept in the run's channel table.
struct FileChannel {
  std::uint8_t number = 0;
  FileMode mode = FileMode::input;
  FileHandle handle = -1;
  FileSystem* fileSystem = nullptr;  // the one it was opened with
  bool isDevice = false;             // the host reports a character device
  bool moreData = true;              // input: cleared for good at the end of the data
  bool truncatePending = false;      // output to a disk file: the old content is still there
  std::uint32_t bufferSize = 0;
  std::uint32_t bufferFill = 0;  // input: valid bytes in the buffer
  std::uint32_t bufferPos = 0;   // input: next byte; output: bytes held
  std::uint8_t column = 0;       // output: bytes >= 32 since the last CR
  std::uint8_t width = 255;      // 255: no line width
  ChannelBuffer buffer;
  Text name;                 // canonical, for the already-open test
  std::uint64_t device = 0;  // the host file's identity, for the same-file test
  std::uint64_t inode = 0;
};

// What the print layer needs of an open channel.
struct ChannelInfo {
  FileMode mode;
  bool isDevice;
  std::uint8_t column;  // bytes >= 32 since the last CR, wrapping at 256
  std::uint8_t width;   // 255: no line width
};

// mode "I" or "O" (first letter, any case); number 1..255; name as typed.
void openFile(std::string_view mode, int number, std::string_view name,
              CallSite site = CallSite::current());

// The next item of an input channel; 62 when no item is left.
Text readItem(int number, CallSite site = CallSite::current());
// The same into a caller's text, whose storage is reused from item to item.
void readItem(int number, Text& item, CallSite site = CallSite::current());
// The next item as a view without a copy where it can be had: into the
// channel's buffer when the item lies there whole, else into storage, which
// then holds it. Valid until the next read, end-of-file test or close on
// the channel.
std::string_view readItemView(int number, Text& storage, CallSite site = CallSite::current());

// -1 when the input channel is at its end, 0 otherwise; consumes nothing.
int endOfFile(int number, CallSite site = CallSite::current());

// Passes over the items of an input channel, from its next one, that are
// certainly plain and hold none of the markers (up to 4; with more, nothing
// is passed), as far as the bytes already read show. They are consumed
// exactly as as many reads would consume them, and the end-of-file test
// after each would give 0 but perhaps after the last. True when at least
// one item was passed; false, with nothing consumed, where the next item
// may hold a marker, is not plain, or is not whole in the buffer.
bool skipItemsWithout(int number, MarkerLanes markers, CallSite site = CallSite::current());
template <std::size_t N>
bool skipItemsWithout(int number, const MarkerSet<N>& markers,
                      CallSite site = CallSite::current()) {
  static_assert(N <= 4, "items are passed over for up to 4 markers");
  return skipItemsWithout(number, markers.lanes(), site);
}

// Appends bytes to an output channel (a buffered block, flushed when full).
void writeByte(int number, std::uint8_t byte, CallSite site = CallSite::current());
// The same for several bytes; returns the channel's column after them.
std::uint8_t writeBytes(int number, std::string_view bytes, CallSite site = CallSite::current());
// Appends count blanks; returns the channel's column after them.
std::uint8_t writeBlanks(int number, std::size_t count, CallSite site = CallSite::current());

// End of an output statement on this channel: a device channel is flushed.
void endOutputStatement(int number, CallSite site = CallSite::current());

// The open channel under number, or false when there is none.
bool channelInfo(int number, ChannelInfo* info) noexcept;

// The open channel under number, or null; for tests and diagnostics.
const FileChannel* findChannel(int number) noexcept;

// Flushes and closes every channel; an output file that received no byte
// keeps its previous content. A failed flush raises its error after its
// channel is closed; the channels after it stay open for the next call.
void closeAll(CallSite site = CallSite::current());

// Closes every channel without writing anything: a clean table for a test.
void resetChannels() noexcept;

// The value of a collected item or of a typed line: leading blanks, tabs and
// line feeds dropped; then either the bytes inside a leading double quote,
// or the bytes up to the first comma less their trailing blanks.
Text itemValue(std::string_view collected, CallSite site = CallSite::current());

// Whether only blanks, tabs and line feeds follow that value in the line
// (after its closing quote, or from the comma or end where a plain value
// stops). A typed line that fails this holds more than one item.
bool onlyBlanksFollowValue(std::string_view collected) noexcept;

}  // namespace folvane

// Numbered file channels: their opening (runtime/channel_open.h), output
// in blocks and closing. Every failure raises a RunTimeError. Input is read
// item by item through runtime/item_reader.h. The open channels are in the
// channel table of the run's state (runtime/channel_table.h).
//
// Files are reached through environment().fileSystem. Input from a disk
// file is read in large blocks. Output to a disk file is gathered and
// written kOutputWriteSize bytes at a time (when one more byte arrives),
// the rest at the close; the file's old content is cut just before the
// first write. A failed write leaves what the host stored, a prefix of the
// bytes written to the channel, and raises the number the failure's kind
// gives wherever the write is cut. A write that waits (a pipe, a FIFO, a
// device) and is cut short by a signal goes on where it stopped, unless a
// break was requested: the break is raised, the unwritten bytes held. A
// name that the host resolves to a character device opens a device
// channel: a 1-byte buffer, byte 26 dropped on output, a flush at every
// statement end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/channel_open.h"
#include "runtime/run_time_error.h"

namespace folvane {

enum class FileMode { input, output };

// Larger than the 512-byte blocks of the first implementation: a write per
// 512 bytes cost about a third of the time of writing a report.
inline constexpr std::uint32_t kOutputWriteSize = 64 * 1024;
// 64 KiB rather than 128: as fast (the block stays in the core's cache
// while it is scanned), and it pays for the larger output buffer in peak
// memory.
inline constexpr std::uint32_t kInputBlockSize = 64 * 1024;

// What the print layer needs of an open channel.
struct ChannelInfo {
  FileMode mode;
  bool isDevice;
  std::uint8_t column;  // bytes >= 32 since the last CR, wrapping at 256
  std::uint8_t width;   // 255: no line width
};

// Appends bytes to an output channel (a buffered block, flushed when full).
void writeByte(int number, std::uint8_t byte, CallSite site = CallSite::current());
// The same for several bytes; returns the channel's column after them.
std::uint8_t writeBytes(int number, std::string_view bytes, CallSite site = CallSite::current());
// Appends count blanks; returns the channel's column after them.
std::uint8_t writeBlanks(int number, std::size_t count, CallSite site = CallSite::current());

// Appends bytes and a line end (CR LF): a print item that ends its line.
// The column is then 0, whatever the bytes were.
void writeLine(int number, std::string_view bytes, CallSite site = CallSite::current());

// Appends bytes, then the blanks (1 to zoneWidth) that take the column to
// the next multiple of zoneWidth: a print item and its zone advance on a
// channel without a line width, with one lookup. zoneWidth is 1 to 16.
// Returns the channel's column after them.
std::uint8_t writeBytesToZone(int number, std::string_view bytes, int zoneWidth,
                              CallSite site = CallSite::current());
// writeBytesToZone for each item in turn, with one lookup: the file names of
// a report line. Returns the channel's column after the last.
std::uint8_t writeEachToZone(int number, std::span<const std::string_view> items, int zoneWidth,
                             CallSite site = CallSite::current());

// End of an output statement on this channel: a device channel is flushed.
void endOutputStatement(int number, CallSite site = CallSite::current());

// Writes out the bytes an output channel holds, as its close would (the old
// content of a file is cut first), and keeps the channel open. A failure
// closes and removes the channel and raises its error, as a failed block
// write does. Nothing happens when no byte is held.
void flushFile(int number, CallSite site = CallSite::current());

// The open channel under number, or false when there is none.
bool channelInfo(int number, ChannelInfo* info) noexcept;

// Flushes and closes every channel; an output file that received no byte
// keeps its previous content. A failed flush raises its error after its
// channel is closed; the channels after it stay open for the next call.
void closeAll(CallSite site = CallSite::current());
// closeAll for a break stop: a file that would make a write wait (a pipe
// nobody reads, a stalled device) gets only what it takes at once, and the
// rest of its bytes is dropped; disk files are written out as by closeAll.
void closeAllWithoutWaiting(CallSite site = CallSite::current());

}  // namespace folvane

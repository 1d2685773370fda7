// One open file under its number (FileChannel), and the table of them
// (ChannelTable), one slot per file number. The run keeps its one table in
// its state (runtime/run_state.h); the lookups by number that raise the
// file errors are in runtime/file_channel.h. Not for app/: the program
// reaches channels through runtime/file_channels.h and
// runtime/item_reader.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/file_system.h"
#include "runtime/file_channels.h"
#include "runtime/output_buffer.h"
#include "runtime/text.h"

namespace folvane {

// Input buffers start on a 64-byte boundary: the host copies a block read
// into an aligned address several times faster than into an unaligned one.
inline constexpr std::size_t kBufferAlignment = 64;
struct ChannelBufferDelete {
  void operator()(std::uint8_t* bytes) const noexcept;
};
using ChannelBuffer = std::unique_ptr<std::uint8_t[], ChannelBufferDelete>;

// Bytes after every input buffer's bufferSize bytes, so that a test of a
// group (up to 32 bytes and the byte after them) may run past the bytes
// read; what is there is never taken. (An output channel's bytes have their
// own padding: runtime/output_buffer.h.)
inline constexpr std::uint32_t kPadding = 64;

struct FileChannel {
  std::uint8_t number = 0;
  FileMode mode = FileMode::input;
  FileHandle handle = -1;
  FileSystem* fileSystem = nullptr;  // the one it was opened with
  bool isDevice = false;             // the host reports a character device
  bool moreData = true;              // input: cleared for good at the end of the data
  bool truncatePending = false;      // output to a disk file: the old content is still there
  std::uint8_t width = 255;          // 255: no line width; fixed from open to close
  // Input: the block read last (runtime/item_reader.cc).
  std::uint32_t bufferSize = 0;
  std::uint32_t bufferFill = 0;  // valid bytes in the buffer
  std::uint32_t bufferPos = 0;   // the next byte
  ChannelBuffer buffer;
  // Output: the bytes held until they are written, and the line's column.
  OutputBuffer output;
  Text name;                 // canonical, for the already-open test
  std::uint64_t device = 0;  // the host file's identity, for the same-file test
  std::uint64_t inode = 0;
};

inline constexpr int kMaxFileNumber = 255;

// The open channels by number; slot 0 is never used.
class ChannelTable {
 public:
  // The channel under number, or null when there is none (any number).
  // Inline: the item reader and the print layer ask for every item.
  FileChannel* find(int number) const noexcept {
    if (number < 1 || number > kMaxFileNumber) return nullptr;
    return slots_[static_cast<std::size_t>(number)].get();
  }

  // Whether an open disk channel has this canonical name.
  bool holdsName(const Text& name) const noexcept;
  // Whether an open disk channel is this host file (its device and inode):
  // the same file under another name. Never for a character device.
  bool holdsFile(const FileStatus& status) const noexcept;

  // Puts the channel under its number, which has none.
  void add(std::unique_ptr<FileChannel> channel) noexcept;
  // Takes the channel under number out of the table (null when none); its
  // file stays open.
  std::unique_ptr<FileChannel> take(int number) noexcept;
  // Closes every channel's file without writing anything and empties the
  // table.
  void closeWithoutWriting() noexcept;

 private:
  std::array<std::unique_ptr<FileChannel>, kMaxFileNumber + 1> slots_;
};

}  // namespace folvane

// The table of the open file channels, one slot per file number. The run
// keeps its one table in its state (runtime/run_state.h); the channel
// itself and the lookups by number that raise the file errors are in
// runtime/file_channel.h. Not for app/: the program reaches channels
// through runtime/file_channels.h and runtime/item_reader.h.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "platform/file_system.h"
#include "runtime/text.h"

namespace folvane {

// One open file (runtime/file_channel.h).
struct FileChannel;

// The highest file number; a table has a slot for each from 1 up.
inline constexpr int kMaxFileNumber = 255;

// The open channels by number; slot 0 is never used.
class ChannelTable {
 public:
  // The channel under number, or null when there is none (any number).
  // Inline: the item reader and the print layer ask for every item; a
  // FileChannel need not be whole for it.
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

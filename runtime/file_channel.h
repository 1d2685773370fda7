// One open file under its number, as the channel table keeps it
// (runtime/channel_table.h), and the lookups that the channel operations
// and the item reader share. Not for app/: the program reaches channels
// through runtime/file_channels.h and runtime/item_reader.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/file_system.h"
#include "runtime/block_scan.h"
#include "runtime/console.h"
#include "runtime/file_channels.h"
#include "runtime/input_buffer.h"
#include "runtime/output_buffer.h"
#include "runtime/run_state.h"
#include "runtime/run_time_error.h"
#include "runtime/text.h"

namespace folvane {

// Makes the host call again while a wait in it (a FIFO, a device) is cut
// short by a signal; a break requested meanwhile is raised instead.
template <class Call>
FileFailure untilNotInterrupted(Call call, const CallSite& site) {
  for (;;) {
    const FileFailure failure = call();
    if (failure != FileFailure::interrupted) return failure;
    checkTerminalRequests(site);
  }
}

struct FileChannel {
  std::uint8_t number = 0;
  FileMode mode = FileMode::input;
  FileHandle handle = -1;
  FileSystem* fileSystem = nullptr;  // the one it was opened with
  bool isDevice = false;             // the host reports a character device
  bool moreData = true;              // input: cleared for good at the end of the data
  bool truncatePending = false;      // output to a disk file: the old content is still there
  std::uint8_t width = 255;          // 255: no line width; fixed from open to close
  // Input: the block read last (its padding: runtime/input_buffer.h), and
  // what the block scan found in it.
  InputBuffer input;
  BlockMaps maps;
  // Output: the bytes held until they are written, and the line's column.
  OutputBuffer output;
  Text name;                 // canonical, for the already-open test
  std::uint64_t device = 0;  // the host file's identity, for the same-file test
  std::uint64_t inode = 0;
};

// The open channel under number; error 52 when there is none. Inline: the
// item reader asks for every item.
inline FileChannel& openChannel(int number, CallSite site) {
  FileChannel* channel = runState().channels.find(number);
  if (channel == nullptr) raiseError(err::badFileNameOrNumber, site);
  return *channel;
}

// The same, and error 54 when it is not open in mode.
inline FileChannel& channelOfMode(int number, FileMode mode, CallSite site) {
  FileChannel& channel = openChannel(number, site);
  if (channel.mode != mode) raiseError(err::badFileMode, site);
  return channel;
}

}  // namespace folvane

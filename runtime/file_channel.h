// The lookups of an open channel by its number that the channel table's
// operations and the item reader share, with the errors they raise, and the
// retry of a host call that a signal cuts short. The channel and the table
// are in runtime/channel_table.h. Not for app/: the program reaches
// channels through runtime/file_channels.h and runtime/item_reader.h.
#pragma once

#include "platform/file_system.h"
#include "runtime/channel_table.h"
#include "runtime/console.h"
#include "runtime/file_channels.h"
#include "runtime/run_state.h"
#include "runtime/run_time_error.h"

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

// Numbered file channels: the callers log read item by item, the report
// written in blocks. Every failure raises a RunTimeError.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/run_time_error.h"
#include "runtime/text.h"

namespace folvane {

enum class FileMode { input, output };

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

// -1 when the input channel is at its end, 0 otherwise; consumes nothing.
int endOfFile(int number, CallSite site = CallSite::current());

// Appends bytes to an output channel (a buffered block, flushed when full).
void writeByte(int number, std::uint8_t byte, CallSite site = CallSite::current());
void writeBytes(int number, std::string_view bytes, CallSite site = CallSite::current());

// End of an output statement on this channel: a device channel is flushed.
void endOutputStatement(int number, CallSite site = CallSite::current());

// The open channel under number, or false when there is none.
bool channelInfo(int number, ChannelInfo* info) noexcept;

// Flushes and closes every channel; an output file that received no byte
// keeps its previous content.
void closeAll(CallSite site = CallSite::current());

}  // namespace folvane

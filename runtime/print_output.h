// Print items on the console and on file channels: texts, numbers, zones,
// tabs and line ends, with the fit rule that breaks console lines.
//
// An output statement's channel is looked up once, by selectOutput, and
// the route its items take (the console, a device, a file with or without
// a line width) is chosen then and kept to the statement's end. That cannot
// go stale: the choice follows from the channel's line width and device
// flag, which are fixed from its open to its close, and a channel stays
// open to the end of a statement on it (closeAll and resetRunState come
// between statements, and a failed write, which closes its channel, raises
// an error that abandons the statement). Builds with assertions (the
// sanitizer build) check it at every item and at the statement's end.
#pragma once

#include <span>
#include <string_view>

#include "runtime/number.h"
#include "runtime/run_time_error.h"
#include "runtime/text.h"

namespace folvane {

enum class ItemSeparator { endOfLine, none, nextZone };

inline constexpr int kZoneWidth = 14;

// Makes open file n the current output channel until the statement ends.
void selectOutput(int n, CallSite site = CallSite::current());

void printText(std::string_view text, ItemSeparator separator, CallSite site = CallSite::current());
void printNumber(Number value, ItemSeparator separator, CallSite site = CallSite::current());
// A whole count: the same item as printNumber for counts up to 9,999,999,
// and all its digits beyond (a Number would round them to seven).
void printCount(long long count, ItemSeparator separator, CallSite site = CallSite::current());
// Each item to its next zone on file n, each a statement of its own: what
// selectOutput(n), printText(item, nextZone) and endStatement() do for each
// in turn, in one step on a disk file without a line width.
void printEachToZone(int n, std::span<const std::string_view> items,
                     CallSite site = CallSite::current());
void tabTo(int n, CallSite site = CallSite::current());
// A tab as an item of its own: tabTo(n), then the empty text with no
// separator, so the next item starts in column n.
void printTab(int n, CallSite site = CallSite::current());
void endStatement(CallSite site = CallSite::current());

// The error stop abandons the statement in progress: the console is the
// current channel again. Returns the file number that was selected (0: the
// console), so that a device's pending output can be written out.
int abandonOutputStatement() noexcept;

// Blanks the screen, cursor to row 1, column 1; nothing on a redirected output.
void clearScreen();

}  // namespace folvane

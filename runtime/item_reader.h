// Reading an input channel item by item, by the item rule: blanks before an
// item are dropped; a quoted item runs to its closing quote; any other item
// runs to a carriage return (with the line feed after it) or a comma, less
// its trailing blanks; a byte 26 ends a disk file's data. Every failure
// raises a RunTimeError.
#pragma once

#include <cstddef>
#include <string_view>

#include "runtime/byte_groups.h"
#include "runtime/run_time_error.h"
#include "runtime/text.h"

namespace folvane {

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

namespace item_reader_detail {
bool skipItemsWithout(int number, groups::MarkerLanes markers, CallSite site);
}

// Passes over the items of an input channel, from its next one, that are
// certainly plain and hold none of the markers (up to 4), as far as the
// bytes already read show. They are consumed exactly as as many reads
// would consume them, and the end-of-file test after each would give 0 but
// perhaps after the last. True when at least one item was passed; false,
// with nothing consumed, where the next item may hold a marker, is not
// plain, or is not whole in the buffer.
template <std::size_t N>
bool skipItemsWithout(int number, const MarkerSet<N>& markers,
                      CallSite site = CallSite::current()) {
  static_assert(N <= 4, "items are passed over for up to 4 markers");
  return item_reader_detail::skipItemsWithout(number, markers.lanes(), site);
}

}  // namespace folvane

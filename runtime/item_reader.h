// Reading an input channel item by item, by the item rule: blanks before an
// item are dropped; a quoted item runs to its closing quote; any other item
// runs to a carriage return (with the line feed after it) or a comma, less
// its trailing blanks; a byte 26 ends a disk file's data. Every failure
// raises a RunTimeError.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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
// Whether the passes and the marked reads below use the block's maps (as
// they do unless told otherwise). Without them they consume nothing, and
// every item of a scan goes by the byte rule: the tests and the fuzz target
// hold the two kinds of scan against each other.
void useBlockMaps(bool used) noexcept;
bool skipItemsWithout(int number, groups::MarkerLanes markers, CallSite site);
}  // namespace item_reader_detail

// Passes over the items of an input channel, from its next one, that are
// certainly plain and hold none of the markers (up to 4), as far as the
// bytes already read show (runtime/block_scan.h). They are consumed exactly
// as that many reads would consume them, and the end-of-file test after
// each would give 0 but perhaps after the last. True when at least one item
// was passed; false, with nothing consumed, where the next item may hold a
// marker, is not plain, or is not whole in the buffer.
template <std::size_t N>
bool skipItemsWithout(int number, const MarkerSet<N>& markers,
                      CallSite site = CallSite::current()) {
  static_assert(N <= 4, "items are passed over for up to 4 markers");
  return item_reader_detail::skipItemsWithout(number, markers.lanes(), site);
}

// An item and the markers of a set that it holds: bit k of held for the
// k-th marker, and at[k] its position in the value (as position() gives it)
// where that bit is set. A marked read may also cut the item after it
// (next, where nextCut is set) and tell that the end-of-file test after its
// last item would give 0 (moreFollows; false says nothing).
struct MarkedItem {
  std::string_view value;
  unsigned held = 0;
  std::array<int, 4> at{};
  std::string_view next;
  bool nextCut = false;
  bool moreFollows = false;
};

// The items that skipItemsWithout would pass, passed, with the items that
// hold only candidates of markers (their first two bytes where the rest
// does not follow), and the one after them read, when the block's maps
// show it plain, whole in the buffer and holding a marker: the same value
// as readItemView gives, and the markers it holds, looked for only where
// the maps flag them. The value views the buffer until the next read,
// end-of-file test or close on the channel. False, with nothing consumed,
// in every other case: the caller then passes and reads by the calls
// above, which follow the byte rule. When the item holds a marker of the
// mask takesNext, the item after it is cut too where the maps vouch for
// it: next then holds the value a read would give, and the channel stands
// after it. Defined for sets of 1 to 4 markers.
template <std::size_t N>
bool readMarkedItem(int number, const MarkerSet<N>& markers, MarkedItem& item,
                    unsigned takesNext = 0, CallSite site = CallSite::current());

// The marked items that readMarkedItem would give one after another (with
// the items passed before each), cut at once: item[0, count), of which the
// first `taken` were taken. The values view the buffer until the next read,
// end-of-file test or close on the channel.
struct MarkedItems {
  std::array<MarkedItem, 16> item;
  std::size_t count = 0;
  std::size_t taken = 0;
  // The next item not yet taken; nullptr when all were.
  const MarkedItem* take() noexcept { return taken == count ? nullptr : &item[taken++]; }
};

// Up to 16 marked items read as that many calls of readMarkedItem would
// read them, into items (count of them, none taken yet). After an item that
// holds a marker of the mask needsNext, the item after it is the caller's
// to read: it is cut with the item where cutsNext is set and the maps vouch
// for it (as readMarkedItem's takesNext), and the items end there
// otherwise. They also end after an item whose end-of-file test the maps
// cannot answer (moreFollows clear). False, with nothing consumed, where
// readMarkedItem would give none. Defined for sets of 3 and 4 markers.
template <std::size_t N>
bool readMarkedItems(int number, const MarkerSet<N>& markers, MarkedItems& items,
                     unsigned needsNext, bool cutsNext, CallSite site = CallSite::current());

}  // namespace folvane
